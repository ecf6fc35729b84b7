"""Runs test modules as `python3 -m unittest -v MODULE...` does, and after them prints the
seconds each test took, longest first: what a module's time goes to, in every CTest log.

    /usr/bin/python3 timed_tests.py MODULE...   (from the modules' folder)

The exit status is unittest's: 0 when every test passed."""

import os
import sys
import time
import unittest


class TimedResult(unittest.TextTestResult):
    def __init__(self, *arguments, **keywords):
        super().__init__(*arguments, **keywords)
        self.seconds = []

    def startTest(self, test):
        self.began = time.monotonic()
        super().startTest(test)

    def stopTest(self, test):
        super().stopTest(test)
        self.seconds.append((time.monotonic() - self.began, test.id()))


def main(names):
    sys.path.insert(0, os.getcwd())  # the modules and their fixture, as `python3 -m` finds them
    began = time.monotonic()
    suite = unittest.defaultTestLoader.loadTestsFromNames(names)
    runner = unittest.TextTestRunner(verbosity=2, resultclass=TimedResult)
    result = runner.run(suite)
    total = time.monotonic() - began
    print("\nSeconds per test (%.1f s in all, %.1f s outside the tests: servers and set-up):"
          % (total, total - sum(seconds for seconds, _ in result.seconds)))
    for seconds, name in sorted(result.seconds, reverse=True):
        print("%8.1f  %s" % (seconds, name))
    sys.stdout.flush()
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""A server of a test's or a benchmark's own, started one way: its output in a log of its own,
waited for until it is ready, stopped on every way out. Xvfb and weston are started so."""

import os
import subprocess
import time

READY_WITHIN = 30  # seconds a server has to come up
LOOK_EVERY = 0.1   # seconds between looks at whether it is up


class Server:
    """`command`, its standard output and error in `logdir`/`name`.log; `process` is its Popen."""

    def __init__(self, name, logdir, command, env=None, pass_fds=()):
        self.name = name
        self.log = open(os.path.join(logdir, name + ".log"), "wb")
        self.process = subprocess.Popen(command, env=env, pass_fds=pass_fds,
                                        stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def wait_until_ready(self, ready, failure):
        """Asks `ready()` until it is true. When the server ends first, or READY_WITHIN seconds
        pass, stops it and raises RuntimeError: `failure`, then the end of its log."""
        deadline = time.monotonic() + READY_WITHIN
        while not ready():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                with open(self.log.name, "rb") as log:
                    raise RuntimeError(failure + ":\n"
                                       + log.read().decode("utf-8", "replace")[-2000:])
            time.sleep(LOOK_EVERY)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

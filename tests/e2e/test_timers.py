"""End-to-end: the running timers' one-shot commands, run as a user runs them: --add-timer,
--timers and --remove-timer print what they did and exit, opening no window; the timers are the
plain text file in the test's own $XDG_STATE_HOME. With no session bus (as from a terminal with
none) no clock is started; on a private bus with no clock on it, adding a timer starts the
session's clock, which takes the clock's name."""

import os
import re
import signal
import subprocess

from program import BINARY, ProgramTestCase, make_workdir, wait_until, setUpModule  # noqa: F401
from sessionbus import SessionBus

NAME = "io.github.brindle.AlarmClock"
VERSION_LINE = "brindle-alarm-clock timers 1\n"
LEFT = r"\d\d:\d\d:\d\d"
TIME = r"\d\d:\d\d(?::\d\d)?"
END = r"(?:\w\w\w )?" + TIME  # a time of day today, or on a weekday to come
ENDS = r"ends (?:at %s|\w\w\w %s)" % (TIME, TIME)  # as a timer started says it
STARTED = "The background clock is started: the timer rings with no window open.\n"
# Where the session has no bus (these tests' own, unless one names a bus): kept, and said.
NO_BUS = ("brindle-alarm-clock: the timer rings only in a clock that runs, and this session has "
          "no bus to start one on: start 'brindle-alarm-clock --desktop'\n")


class TimersTest(ProgramTestCase):

    def setUp(self):
        super().setUp()
        self.state = os.path.join(self.scratch, "state")
        self.timers_file = os.path.join(self.state, "brindle-alarm-clock", "timers")
        self.workdir = make_workdir(self.tmp)

    def command(self, *arguments, **environment):
        """Runs the program with `arguments`: its exit status, standard output and standard
        error."""
        environment.setdefault("XDG_CONFIG_HOME", os.path.join(self.scratch, "config"))
        result = subprocess.run([BINARY] + list(arguments), cwd=self.workdir,
                                env=self.environment(**environment), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=20)
        self.assertFalse(self.window_exists(), "a command opened a window")
        return result.returncode, result.stdout, result.stderr

    def assertDone(self, arguments, printed, said=""):
        """The command ends well, saying `said` on standard error (nothing, as a rule) and
        printing lines that match the patterns `printed`, one a line."""
        status, out, err = self.command(*arguments)
        self.assertEqual((status, err), (0, said), out)
        lines = out.splitlines()
        self.assertEqual(len(lines), len(printed), out)
        for line, pattern in zip(lines, printed):
            self.assertRegex(line, "^" + pattern + "$")
        return out

    def timers_text(self):
        with open(self.timers_file, encoding="utf-8") as kept:
            return kept.read()

    def test_add_list_and_remove(self):
        self.assertDone(["--timers"], [re.escape("No timer runs.")])
        self.assertDone(["--add-timer", "9m", "--label", "Pasta"],
                        [r"Timer 1 started: 00:09:00 Pasta, %s\." % ENDS], said=NO_BUS)
        self.assertDone(["--add-timer", "40:00", "--label", "Oven ☕"],
                        [r"Timer 2 started: 00:40:00 Oven ☕, %s\." % ENDS], said=NO_BUS)
        self.assertDone(["--add-timer", "1h2m3s"],
                        [r"Timer 3 started: 01:02:03, %s\." % ENDS], said=NO_BUS)
        lines = self.timers_text().splitlines()
        self.assertEqual(lines[0] + "\n", VERSION_LINE)
        self.assertEqual(len(lines), 4)
        self.assertTrue(lines[1].startswith("running 540 ") and lines[1].endswith(" Pasta"),
                        lines[1])
        self.assertTrue(lines[3].startswith("running 3723 "), lines[3])
        self.assertDone(["--timers"], [r" 1  (00:09:00|00:08:[0-5]\d)  ends %s +Pasta" % END,
                                       r" 2  (00:40:00|00:39:[0-5]\d)  ends %s +Oven ☕" % END,
                                       r" 3  (01:02:03|01:0[12]:[0-5]\d)  ends %s" % END])
        self.assertDone(["--remove-timer", "2"],
                        [re.escape("Timer 2 removed: 00:40:00 Oven ☕.")])
        self.assertDone(["--timers"], [r" 1  %s  ends %s +Pasta" % (LEFT, END),
                                       r" 2  %s  ends %s" % (LEFT, END)])
        self.assertDone(["--remove-timer", "1"], [re.escape("Timer 1 removed: 00:09:00 Pasta.")])
        self.assertDone(["--remove-timer", "1"], [re.escape("Timer 1 removed: 01:02:03.")])
        self.assertDone(["--timers"], [re.escape("No timer runs.")])
        self.assertEqual(self.timers_text(), VERSION_LINE)

    def test_wrong_values_are_one_line_and_64(self):
        self.assertDone(["--add-timer", "5m"], [r"Timer 1 started: 00:05:00, %s\." % ENDS],
                        said=NO_BUS)
        before = self.timers_text()
        for arguments, says in [
            (["--add-timer", "0"], "--add-timer takes a duration"),
            (["--add-timer", "100h"], "not '100h'"),
            (["--add-timer", "5m", "--label", "x" * 65], "up to 64 characters"),
            (["--add-timer", "5m", "--label", "\x1b]0;owned\x07"], "without control characters"),
            (["--add-timer", "5m", "--label", "  "], "not spaces alone"),
            (["--add-timer", "5m", "--days", "daily"], "a timer has no days"),
            (["--remove-timer", "2"], "there is no timer 2 (1 kept)"),
            (["--remove-timer", "first"], "--remove-timer takes the number of a timer"),
            (["--timers", "--add-timer", "5m"], "one command at a time"),
            (["--timers", "--max-fps", "5"], "cannot go with '--max-fps'"),
        ]:
            with self.subTest(arguments=arguments):
                status, out, err = self.command(*arguments)
                self.assertEqual((status, out), (64, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(says, err)
                self.assertNotIn("\x1b", err, "the label reached the terminal")
        self.assertEqual(self.timers_text(), before)

    def test_the_thirty_third_timer_is_refused_in_one_line(self):
        for number in range(1, 33):
            status, out, err = self.command("--add-timer", "%dm" % number)
            self.assertEqual((status, err), (0, NO_BUS))
            self.assertTrue(out.startswith("Timer %d started: " % number), out)
        full = self.timers_text()
        self.assertEqual(len(full.splitlines()), 33)
        status, out, err = self.command("--add-timer", "5m", "--label", "Tea")
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, "brindle-alarm-clock: 32 timers run already, as many as the clock "
                         "keeps; remove one first (see 'brindle-alarm-clock --timers')\n")
        self.assertEqual(self.timers_text(), full)

    def test_a_line_it_cannot_read_is_named_and_dropped_at_the_next_change(self):
        os.makedirs(os.path.dirname(self.timers_file))
        with open(self.timers_file, "w", encoding="utf-8") as kept:
            kept.write(VERSION_LINE + "running nine minutes Pasta\n")
        status, out, err = self.command("--timers")
        self.assertEqual((status, out), (0, "No timer runs.\n"))
        self.assertEqual(err, "brindle-alarm-clock: line 2 of '%s' is no timer this clock can "
                         "read; it is dropped\n" % self.timers_file)
        status, out, err = self.command("--add-timer", "25m")
        self.assertEqual((status, err.splitlines()[1:]), (0, [NO_BUS.rstrip("\n")]), err)
        self.assertNotIn("nine minutes", self.timers_text())
        self.assertEqual(self.command("--timers")[2], "", "said again after the change")

    def test_another_versions_file_is_left_as_it_is(self):
        os.makedirs(os.path.dirname(self.timers_file))
        text = "brindle-alarm-clock timers 2\nrunning 540 in a newer form\n"
        with open(self.timers_file, "w", encoding="utf-8") as kept:
            kept.write(text)
        for arguments in (["--timers"], ["--add-timer", "5m"], ["--remove-timer", "1"]):
            with self.subTest(arguments=arguments):
                status, out, err = self.command(*arguments)
                self.assertEqual((status, out), (1, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn("another version", err)
        self.assertEqual(self.timers_text(), text)

    def test_a_timer_added_where_no_clock_runs_starts_the_sessions_clock(self):
        bus = SessionBus(self.scratch, service=False)
        self.addCleanup(bus.stop)
        status, out, err = self.command("--add-timer", "10m", "--label", "Tea",
                                        DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out, r"^Timer 1 started: 00:10:00 Tea, %s\.\n%s$"
                         % (ENDS, re.escape(STARTED)))
        self.assertTrue(wait_until(lambda: bus.connection.name_has_owner(NAME)),
                        "no clock took the session's name")
        pid = bus.owner_pid(NAME)
        self.addCleanup(lambda: os.kill(pid, signal.SIGKILL)
                        if bus.connection.name_has_owner(NAME) else None)
        with open("/proc/%d/cmdline" % pid, "rb") as words:
            self.assertIn(b"--background", words.read().split(b"\0"))
        # The next timer finds the clock there: none is started beside it.
        status, out, err = self.command("--add-timer", "5m",
                                        DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.assertEqual((status, err), (0, ""))
        self.assertNotIn(STARTED, out)
        # Listing and removing start nothing.
        os.kill(pid, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: not bus.connection.name_has_owner(NAME)))
        for arguments in (["--timers"], ["--remove-timer", "2"]):
            status, out, err = self.command(*arguments, DBUS_SESSION_BUS_ADDRESS=bus.address)
            self.assertEqual((status, err), (0, ""))
            self.assertNotIn(STARTED, out)
        self.assertFalse(bus.connection.name_has_owner(NAME))


if __name__ == "__main__":
    import unittest
    unittest.main()

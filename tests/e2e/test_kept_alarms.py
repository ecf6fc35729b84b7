"""End-to-end: the kept alarms' one-shot commands, run as a user runs them: --add-alarm,
--alarms, --alarm-off, --alarm-on and --remove-alarm print what they did and exit, opening no
window; the list is the plain text file in the test's own $XDG_CONFIG_HOME. Debian's
libfaketime starts the program's wall clock at a chosen moment, in a zone TZ names, so that
"when it rings next" is known."""

import os
import subprocess

from program import BINARY, ProgramTestCase, make_workdir, one_shot, setUpModule  # noqa: F401
from desktop_entry import entry_value, exec_words, read_entry
from identity import AUTOSTART_ENTRY

VERSION_LINE = "brindle-alarm-clock alarms 1\n"
# Friday 1 January 2027, six in the evening in Berlin.
FRIDAY_EVENING = "2027-01-01 18:00:00"


class KeptAlarmsTest(ProgramTestCase):

    def setUp(self):
        super().setUp()
        self.config = os.path.join(self.scratch, "config")
        self.list_file = os.path.join(self.config, "brindle-alarm-clock", "alarms")
        self.workdir = make_workdir(self.tmp)

    def command(self, *arguments, moment=FRIDAY_EVENING):
        """Runs the program with `arguments` at `moment` on the wall clock; its exit status,
        standard output and standard error."""
        result = one_shot(arguments, self.workdir,
                          self.at_moment(moment, XDG_CONFIG_HOME=self.config))
        self.assertFalse(self.window_exists(), "a command opened a window")
        return result.returncode, result.stdout, result.stderr

    def assertDone(self, arguments, printed, moment=FRIDAY_EVENING):
        status, out, err = self.command(*arguments, moment=moment)
        self.assertEqual((status, out, err), (0, printed, ""))

    def list_text(self):
        with open(self.list_file, encoding="utf-8") as kept:
            return kept.read()

    def test_add_list_switch_off_and_remove(self):
        self.assertDone(["--alarms"], "No alarms kept.\n")
        self.assertDone(["--add-alarm", "7:30", "--days", "mon-fri", "--label", "Stand-up"],
                        "Alarm 1 kept: 07:30 weekdays Stand-up, rings Mon 07:30, in 2 days 13 h.\n")
        self.assertDone(["--add-alarm", "6:00"],
                        "Alarm 2 kept: 06:00 once, rings Sat 06:00, in 12 h.\n")
        self.assertDone(["--add-alarm", "9:15", "--days", "sat,sun", "--label", "Café ☕"],
                        "Alarm 3 kept: 09:15 weekends Café ☕, rings Sat 09:15, in 15 h 15 min.\n")
        self.assertEqual(self.list_text(), VERSION_LINE + "07:30 weekdays on Stand-up\n"
                         "06:00 once on\n09:15 weekends on Café ☕\n")
        # Saturday morning: the next rings move on with the wall clock.
        self.assertDone(["--alarms"],
                        " 1  07:30     weekdays   on   Mon 07:30, in 1 day 23 h      Stand-up\n"
                        " 2  06:00     once       on   Sun 06:00, in 21 h 30 min\n"
                        " 3  09:15     weekends   on   Sat 09:15, in 45 min          Café ☕\n",
                        moment="2027-01-02 08:30:00")
        self.assertDone(["--alarm-off", "1"], "Alarm 1 switched off: 07:30 weekdays Stand-up.\n")
        self.assertDone(["--remove-alarm", "2"], "Alarm 2 removed: 06:00 once.\n")
        self.assertDone(["--alarms"],
                        " 1  07:30     weekdays   off  -                             Stand-up\n"
                        " 2  09:15     weekends   on   Sat 09:15, in 15 h 15 min     Café ☕\n")
        self.assertDone(["--alarm-on", "1"], "Alarm 1 switched on: 07:30 weekdays Stand-up, "
                        "rings Mon 07:30, in 2 days 13 h.\n")
        self.assertEqual(self.list_text(), VERSION_LINE + "07:30 weekdays on Stand-up\n"
                         "09:15 weekends on Café ☕\n")

    def test_the_autostart_entry_comes_with_the_first_alarm_on_and_goes_with_the_last(self):
        entry = os.path.join(self.config, "autostart", AUTOSTART_ENTRY)
        self.assertDone(["--alarms"], "No alarms kept.\n")
        self.assertFalse(os.path.exists(entry))
        self.command("--add-alarm", "7:30", "--days", "weekdays")
        validated = subprocess.run(["desktop-file-validate", entry], capture_output=True,
                                   text=True, timeout=20)
        self.assertEqual((validated.returncode, validated.stdout), (0, ""), validated.stderr)
        keys = read_entry(entry)
        words = exec_words(entry_value(keys["Exec"]))
        self.assertEqual(words[:2], [BINARY, "--background"])
        self.assertEqual(words[-2:], ["--data-dir", self.workdir])
        self.assertEqual(entry_value(keys["TryExec"]), BINARY)
        self.assertEqual((keys["Type"], keys["NoDisplay"]), ("Application", "true"))
        with open(entry) as written:
            first = written.read()
        self.command("--add-alarm", "8:00")
        self.command("--alarm-off", "1")
        self.assertTrue(os.path.exists(entry), "an alarm is still on")
        self.command("--alarm-off", "2")
        self.assertFalse(os.path.exists(entry), "no alarm is on")
        self.command("--alarm-on", "2")
        with open(entry) as written:
            self.assertEqual(written.read(), first)
        self.command("--remove-alarm", "2")
        self.assertFalse(os.path.exists(entry))
        # One the user removed (to keep the clock from starting at login) is not brought back
        # while alarms stay on; only the first alarm switched on again writes it.
        self.command("--alarm-on", "1")
        self.assertTrue(os.path.exists(entry))
        os.unlink(entry)
        self.command("--add-alarm", "10:00")
        self.assertFalse(os.path.exists(entry), "the user's removal was undone")
        self.command("--remove-alarm", "2")
        self.command("--alarm-off", "1")
        # An entry the user switched off in the desktop's settings stays theirs.
        self.command("--alarm-on", "1")
        with open(entry, "a") as edited:
            edited.write("Hidden=true\n")
        self.command("--add-alarm", "9:00")
        self.command("--remove-alarm", "1")
        self.command("--remove-alarm", "1")
        with open(entry) as kept:
            self.assertEqual(kept.read(), first + "Hidden=true\n")

    def test_a_line_the_user_mistyped_is_named_and_kept(self):
        os.makedirs(os.path.dirname(self.list_file))
        with open(self.list_file, "w", encoding="utf-8") as kept:
            kept.write(VERSION_LINE + "# my alarms\n7:30 someday on Typo\n08:00 daily on\n")
        status, out, err = self.command("--alarms")
        self.assertEqual((status, out), (0, " 1  08:00     daily      on   Sat 08:00, in 14 h\n"))
        self.assertEqual(err, "brindle-alarm-clock: line 3 of '%s' is no alarm this clock can "
                         "read (\"7:30 someday on Typo\"); it is kept as it stands\n"
                         % self.list_file)
        status, out, err = self.command("--add-alarm", "21:00", "--days", "fri")
        self.assertEqual((status, out), (0, "Alarm 2 kept: 21:00 fri, rings Fri 21:00, in 3 h.\n"))
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertEqual(self.list_text(), VERSION_LINE + "# my alarms\n7:30 someday on Typo\n"
                         "08:00 daily on\n21:00 fri on\n")

    def test_a_list_an_editor_saved_with_cr_lf_line_ends_is_read_and_kept_so(self):
        os.makedirs(os.path.dirname(self.list_file))
        with open(self.list_file, "w", encoding="utf-8", newline="\r\n") as kept:
            kept.write(VERSION_LINE + "# my alarms\n08:00 daily on Tea\n")
        self.assertDone(["--alarms"],
                        " 1  08:00     daily      on   Sat 08:00, in 14 h            Tea\n")
        self.assertDone(["--add-alarm", "21:00", "--days", "fri"],
                        "Alarm 2 kept: 21:00 fri, rings Fri 21:00, in 3 h.\n")
        with open(self.list_file, "rb") as kept:
            self.assertEqual(kept.read(), (VERSION_LINE + "# my alarms\n08:00 daily on Tea\n"
                                           "21:00 fri on\n").replace("\n", "\r\n").encode())

    def test_wrong_values_are_one_line_and_64(self):
        self.assertDone(["--add-alarm", "7:30"],
                        "Alarm 1 kept: 07:30 once, rings Sat 07:30, in 13 h 30 min.\n")
        before = self.list_text()
        for arguments, says in [
            (["--add-alarm", "24:00"], "--add-alarm takes a time of day"),
            (["--add-alarm", "7:30", "--days", "someday"], "--days takes"),
            (["--add-alarm", "7:30", "--label", "x" * 65], "up to 64 characters"),
            (["--add-alarm", "7:30", "--label", "   "], "not spaces alone"),
            (["--remove-alarm", "2"], "there is no alarm 2"),
            (["--alarm-off", "first"], "--alarm-off takes the number of an alarm"),
            (["--days", "daily"], "there is no alarm to add"),
            (["--alarms", "--count-down", "5m"], "cannot go with '--count-down'"),
        ]:
            with self.subTest(arguments=arguments):
                status, out, err = self.command(*arguments)
                self.assertEqual((status, out), (64, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(says, err)
        self.assertEqual(self.list_text(), before)


if __name__ == "__main__":
    import unittest
    unittest.main()

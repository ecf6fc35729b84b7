"""End-to-end: the kept alarms from the window, as a desktop user meets them: the clock as the
menu runs it (--desktop, the session's clock on a private session bus, a configuration folder
of the test's own), driven with real keys. `a` shows the kept alarms in the message panel;
`n` sets a new one, its time on the face in set mode, `d` its days and `t` its label typed in
the panel, Enter keeps it in the list as --add-alarm would; Space switches the chosen one off
and on, Delete removes it; an alarm kept from a terminal while the page is open shows on it;
days and labels the list cannot keep are refused in the panel with the reason, and nothing is
written. Each state is judged on the screenshot and in the list file and --alarms."""

import os
import re

import numpy as np

from program import (ProgramTestCase, grab_window, make_workdir, one_shot, read_face,
                     title_width, up_arrows_area, wait_until, setUpModule)  # noqa: F401
from identity import APP_ID
from sessionbus import InPrivateSession

# The menu's options in one word; paced so that each frame waits for the user, as the menu's.
MENU = ("--desktop",)
# Friday 1 January 2027, six in the evening in Berlin: the moment the commands list at.
FRIDAY_EVENING = "2027-01-01 18:00:00"
VERSION_LINE = "brindle-alarm-clock alarms 1\n"

# The panel's lines as the page draws them: the alarms' rows, the chosen one's next ring (or
# what a key did), the keys' hints; a prompt's question, field and reason.
PANEL_LEFT, PANEL_RIGHT = 60, 300


def line_top(line):
    return 336 + 25 * line // 2


def row_box(image, line):
    top = line_top(line) + 2
    return image[top:top + 11, PANEL_LEFT:PANEL_RIGHT, :3].astype(int)


def dark_ink(image, line):
    """Pixels of the line that are text in the panel's black ink."""
    return int((row_box(image, line).max(axis=2) < 100).sum())


def rows_with_ink(image):
    """How many of the page's six alarm rows hold an alarm in black ink (one switched on)."""
    return sum(1 for line in range(6) if dark_ink(image, line) > 0)


def chosen_rows(image):
    """The rows behind which the chosen alarm's copper band lies."""
    band = np.array([232, 206, 166])
    return [line for line in range(6)
            if (np.abs(row_box(image, line) - band).max(axis=2) < 8).sum() > 100]


def reason_shown(image):
    """Red ink in the prompt's reason lines."""
    box = image[line_top(4):line_top(6) + 13, PANEL_LEFT:PANEL_RIGHT, :3].astype(int)
    red = (box[:, :, 0] > 120) & (box[:, :, 1] < 90) & (box[:, :, 2] < 80)
    return int(red.sum()) > 20


def field_shown(image):
    """The prompt's white field under its question."""
    box = image[line_top(2) + 4:line_top(2) + 16, 70:290, :3].astype(int)
    return (np.abs(box - np.array([252, 251, 244])).max(axis=2) < 3).mean() > 0.5


def arrows_shown(image):
    """The face is in set mode: its arrows are lit."""
    area = up_arrows_area(image).astype(int)
    return ((area[:, :, 0] > 200) & (area[:, :, 1] < 120)).sum() > 50


# Key names for the characters the tests type.
KEY_NAMES = {",": "comma", "-": "minus", " ": "space", "é": "eacute"}


class WindowAlarmsTest(InPrivateSession, ProgramTestCase):
    arguments = MENU

    def setUp(self):
        super().setUp()
        self.workdir = make_workdir(self.tmp)
        self.list_file = os.path.join(self.config, "brindle-alarm-clock", "alarms")
        self.shots = os.environ.get("BRINDLE_KEEP_SHOTS")
        self.actions = 0  # the user's, by keyboard

    def clock(self):
        run = self.start(workdir=self.workdir, arguments=MENU, window=False)
        run.find_window()
        self.assertStartedUp(run)
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
        self.run_ = run
        return run

    def shot(self, name):
        """The window's picture; kept as a PNG where BRINDLE_KEEP_SHOTS names a folder."""
        image = self.run_.screenshot()
        if self.shots:
            from PIL import Image
            Image.fromarray(image).save(os.path.join(self.shots, "%s-%s.png" % (
                self._testMethodName, name)))
        return image

    def type(self, text):
        """A number or a word: one action, as the issue counts them."""
        self.actions += 1
        for character in text:
            self.run_.key(KEY_NAMES.get(character, character))

    def key(self, name):
        self.actions += 1
        self.run_.key(name)

    def command(self, *arguments, config=None):
        result = one_shot(arguments, self.workdir,
                          self.at_moment(FRIDAY_EVENING, XDG_CONFIG_HOME=config or self.config,
                                         DBUS_SESSION_BUS_ADDRESS="disabled:"))
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def list_text(self, path=None):
        try:
            with open(path or self.list_file, encoding="utf-8") as kept:
                return kept.read()
        except FileNotFoundError:
            return None

    def set_time(self, hours, minutes):
        """The new alarm's time of day, typed as a microwave takes it: 0 7 0 0 is 07:00."""
        self.type("%02d%02d" % (hours, minutes))
        self.assertEqual(read_face(self.shot("typed")), "%02d:%02d:00" % (hours, minutes))

    def page(self):
        """`a`: the page, with no alarm kept yet, in place of the messages."""
        counting = title_width(self.shot("messages"))
        self.key("a")
        image = self.shot("page")
        self.assertNotEqual(title_width(image), counting)
        return image

    def test_a_timer_that_ends_while_an_alarm_is_set_rings_on_time(self):
        # Twenty seconds: time enough for the keys below to come first on a busy machine.
        run = self.start(workdir=self.workdir, arguments=MENU + ("--count-down", "0:20", "--start"),
                         window=False)
        run.find_window()
        self.run_ = run
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
        self.key("a")
        self.key("n")
        self.type("0700")
        # Read off the screen, not with F12, which answers an end that may come meanwhile.
        self.assertTrue(wait_until(lambda: read_face(grab_window(run)) == "07:00:00"))
        self.assertNotIn("Timer has reached 0.", run.output(), "the keys came after the end")
        # The face holds the alarm's time; its timer goes on beside it, and rings at its end.
        self.assertTrue(run.wait_for_line("Timer has reached 0.", timeout=60), run.output())
        self.key("Shift_L")  # answers the end, which rings until then; F12 then saves
        self.assertEqual(read_face(self.shot("setting")), "07:00:00")
        self.key("Escape")   # the alarm is not kept: the face is the timer's again, ended
        self.assertTrue(wait_until(lambda: read_face(self.shot("back")) == "00:00:20"))
        self.assertEqual(run.output().count("Timer has reached 0."), 1, run.output())

    def test_an_alarm_at_seven_on_weekdays_labelled_work_from_the_keyboard(self):
        self.clock()
        image = self.page()  # a
        self.assertEqual(chosen_rows(image), [])
        self.key("n")
        image = self.shot("new")
        self.assertTrue(arrows_shown(image), "the face is not in set mode")
        self.assertEqual(read_face(image), "00:00:00")
        self.set_time(7, 0)
        self.key("d")
        self.assertTrue(field_shown(self.shot("days")), "no prompt for the days")
        self.type("weekdays")
        self.key("Return")
        self.assertFalse(field_shown(self.shot("days-kept")), "the prompt stays")
        self.key("t")
        self.type("Work")
        self.assertTrue(field_shown(self.shot("label")), "no prompt for the label")
        self.key("Return")
        self.assertIsNone(self.list_text(), "written before Enter kept it")
        self.key("Return")
        self.assertTrue(wait_until(lambda: self.list_text() is not None), "nothing written")
        # Written as the command writes the same alarm into a list of its own.
        by_command = os.path.join(self.scratch, "by-command")
        self.command("--add-alarm", "7:00", "--days", "weekdays", "--label", "Work",
                     config=by_command)
        self.assertEqual(self.list_text(),
                         self.list_text(os.path.join(by_command, "brindle-alarm-clock",
                                                     "alarms")))
        self.assertEqual(self.list_text(), VERSION_LINE + "07:00 weekdays on Work\n")
        self.assertEqual(self.command("--alarms"), self.command("--alarms", config=by_command))
        # The face is back as it was, out of set mode; the page shows the alarm, chosen.
        image = self.shot("kept")
        self.assertFalse(arrows_shown(image), "the face stays in set mode")
        self.assertTrue(wait_until(lambda: chosen_rows(self.shot("listed")) == [0]))
        self.assertEqual(rows_with_ink(self.shot("listed")), 1)
        # The session's clock holds it as the next to ring.
        # a, n, 0700, d, weekdays, Enter, t, Work, Enter, Enter: ten, where the issue allows 12.
        self.assertEqual(self.actions, 10)
        self.assertTrue(wait_until(lambda: re.search(r"^Next alarm: 07:00 Work, .*\.$",
                                                     self.run_.output(), re.M)),
                        self.run_.output())

    def test_space_switches_the_chosen_alarm_off_and_on_and_delete_removes_it(self):
        self.command("--add-alarm", "6:30", "--days", "weekdays", "--label", "Early")
        self.command("--add-alarm", "8:15", "--days", "sat,sun", "--label", "Late")
        self.clock()
        self.run_.key("a")
        self.assertTrue(wait_until(lambda: rows_with_ink(self.shot("page")) == 2))
        self.assertEqual(chosen_rows(self.shot("page")), [0])
        self.run_.key("Down")
        self.assertEqual(chosen_rows(self.shot("down")), [1])
        self.run_.key("space")
        self.assertTrue(wait_until(lambda: "08:15 weekends off Late" in self.list_text()),
                        self.list_text())
        self.assertRegex(self.command("--alarms"), r" 2  08:15 +weekends +off +- +Late\n")
        image = self.shot("off")
        self.assertEqual((dark_ink(image, 0) > 0, dark_ink(image, 1) > 0), (True, False),
                         "the alarm switched off is not drawn dimmed")
        self.run_.key("space")
        self.assertTrue(wait_until(lambda: "08:15 weekends on Late" in self.list_text()),
                        self.list_text())
        self.run_.key("Up")
        self.run_.key("Delete")
        self.assertTrue(wait_until(lambda: self.list_text() ==
                                   VERSION_LINE + "08:15 weekends on Late\n"), self.list_text())
        self.assertRegex(self.command("--alarms"), r"^ 1  08:15 +weekends +on .* Late\n$")
        image = self.shot("removed")
        self.assertEqual((rows_with_ink(image), chosen_rows(image)), (1, [0]))

    def test_an_alarm_kept_from_a_terminal_shows_on_the_open_page(self):
        self.clock()
        self.run_.key("a")
        self.assertEqual(rows_with_ink(self.shot("empty")), 1)  # "No alarms kept."
        self.assertEqual(chosen_rows(self.shot("empty")), [])
        self.command("--add-alarm", "6:00", "--label", "Gym")
        self.assertTrue(wait_until(lambda: chosen_rows(self.shot("one")) == [0]),
                        "the alarm kept from the terminal does not show")
        self.command("--add-alarm", "21:00", "--days", "daily")
        self.assertTrue(wait_until(lambda: rows_with_ink(self.shot("two")) == 2),
                        "the second alarm does not show")
        # An editor's change shows too: the list written whole by hand, one alarm off.
        with open(self.list_file, "w", encoding="utf-8") as edited:
            edited.write(VERSION_LINE + "06:00 once off Gym\n21:00 daily on\n")
        self.assertTrue(wait_until(lambda: dark_ink(self.shot("edited"), 0) == 0),
                        "the editor's change does not show")

    def assertNothingWritten(self, before):
        self.assertEqual(self.list_text(), before)

    def test_days_and_labels_the_list_cannot_keep_are_refused_with_the_reason(self):
        self.command("--add-alarm", "6:30", "--label", "Kept")
        before = self.list_text()
        self.clock()
        self.run_.key("a")
        self.run_.key("d")
        self.type("someday")
        self.run_.key("Return")
        image = self.shot("bad-days")
        self.assertTrue(field_shown(image), "the prompt went with a bad days text")
        self.assertTrue(reason_shown(image), "no reason for the bad days text")
        self.run_.key("Escape")
        self.assertFalse(field_shown(self.shot("days-cancelled")))
        # A control character is refused as it is typed, with its reason; the label's 65th
        # character too. Escape cancels: the clock stays.
        self.run_.key("t")
        self.run_.key("BackSpace")  # the label "Kept" is there to edit
        self.assertFalse(reason_shown(self.shot("label")))
        self.run_.key("Tab")
        self.assertTrue(reason_shown(self.shot("control")), "no reason for a control character")
        self.run_.key("Escape")
        self.run_.key("n")
        self.run_.key("t")
        self.type("ab" * 32)
        self.assertFalse(reason_shown(self.shot("64")), "the 64th character refused")
        self.type("c")
        self.assertTrue(reason_shown(self.shot("65")), "no reason for the 65th character")
        self.run_.key("Escape")
        self.run_.key("Escape")  # the new alarm is dropped
        self.assertFalse(arrows_shown(self.shot("dropped")), "the face stays in set mode")
        self.assertIsNone(self.run_.process.poll(), "Escape quit the clock")
        self.assertNothingWritten(before)
        self.assertRegex(self.command("--alarms"), r"^ 1  06:30 +once +on .* Kept\n$")

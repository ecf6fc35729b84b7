"""End-to-end: the counts on the face from the keyboard, in the clock the menu opens (--desktop,
on a private session bus with python3-dbusmock's stand-in notification service). n is a new
timer in set mode, its time typed from the right as a microwave takes it; Space starts it, on a
face that counts nothing or beside the count the face shows; Tab brings the next running timer
onto the face (the stopwatch, held off the face meanwhile, at its turn); Delete stops and
removes the timer shown. What the tests read: the face's digits and the panel's last lines in
F12's picture, the window's title, the log, --timers and the timers' file. Without the desktop
options the same keys change nothing."""

import os
import re

from program import (NORMAL_LOG, SET_BUTTON, WAYLAND, ProgramTestCase, make_workdir,
                     note_line_width, one_shot, read_face, seconds_left, seconds_of,
                     up_arrows_area, wait_until, setUpModule)  # noqa: F401
from identity import APP_ID
from sessionbus import InPrivateSession

# On Wayland the tests close the window with the button of its frame, which the fixture finds
# where a picture of 640 x 480 puts it: the window is not enlarged there, whatever the
# compositor's output (--scale auto takes 1.5 on a large one; test_scale tests that).
MENU = ("--desktop",) + (("--scale", "1") if WAYLAND else ())
LISTED = re.compile(r" *\d+  (\d\d:\d\d:\d\d|ended)  .*")
BESIDE = "A timer of 00:02:00 runs beside the one shown."
REMOVED = "The timer shown is removed."


def listed_in_panel(picture):
    """A timer beside the face is in the panel's last line, wider than the free line above."""
    return note_line_width(picture, 7) > note_line_width(picture, 6)


def ink(area):
    """How much the area differs from black: the arrows of set mode are drawn there."""
    return int(area.astype(int).sum())


class WindowCountsTest(InPrivateSession, ProgramTestCase):
    arguments = MENU

    def setUp(self):
        super().setUp()
        self.workdir = make_workdir(self.tmp)
        self.timers_file = os.path.join(self.scratch, "state", "brindle-alarm-clock", "timers")

    def clock(self, *arguments):
        """The clock as the menu opens it, once it owns the session's name."""
        run = self.start(workdir=self.workdir, arguments=MENU + arguments)
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
        return run

    def listed(self):
        """What --timers lists: each timer's time left, in seconds ("ended" as -1)."""
        result = one_shot(["--timers"], self.workdir, self.environment())
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        if lines == ["No timer runs."]:
            return []
        return sorted(-1 if left == "ended" else seconds_of(left)
                      for left in (LISTED.fullmatch(line).group(1) for line in lines))

    def kept_lines(self):
        """The timers' lines in their file, without its version line."""
        with open(self.timers_file, encoding="utf-8") as kept:
            return kept.read().splitlines()[1:]

    def face(self, run):
        return seconds_of(read_face(run.screenshot()))

    def shown_when(self, run, probe, what):
        """The first picture whose face's seconds `probe` takes."""
        pictures = []

        def shown():
            pictures.append(run.screenshot())
            return probe(seconds_of(read_face(pictures[-1])))

        self.assertTrue(wait_until(shown), what)
        return pictures[-1]

    def assertTitleCounts(self, run, most, least):
        """The window's title shows the count running, `least` to `most` seconds left (X11,
        where the test reads the window's names)."""
        if WAYLAND:
            return
        self.assertTrue(wait_until(lambda: (lambda left: left is not None and
                                            least < left <= most)(seconds_left(run))),
                        "the title shows no count of %d to %d s" % (least, most))

    def type_timer(self, run, digits):
        """n, the digits, Space: a new timer started."""
        run.key("n")
        for digit in digits:
            run.key(digit)
        run.key("space")

    def two_timers(self):
        """The menu's five minutes on the face, and two minutes typed beside them."""
        run = self.clock("--count-down", "5m", "--start")
        self.assertTrue(wait_until(lambda: len(self.listed()) == 1), self.listed())
        self.type_timer(run, "200")
        self.assertTrue(run.wait_for_line(BESIDE), run.output())
        self.assertTrue(wait_until(lambda: len(self.listed()) == 2), self.listed())
        return run

    # A ten-minute timer from a fresh window: n, "1000" and Space, three actions (a typed
    # number counted as one, as issue 38 counts them), six keys.
    def test_a_ten_minute_timer_is_n_the_digits_and_space(self):
        run = self.clock()
        before = run.screenshot()
        run.key("n")
        shot = run.screenshot()
        self.assertEqual(read_face(shot), "00:00:00")
        self.assertGreater(ink(up_arrows_area(shot)), ink(up_arrows_area(before)),
                           "no set mode's arrows")
        for digit, shown in zip("1000", ("00:00:01", "00:00:10", "00:01:00", "00:10:00")):
            run.key(digit)
            self.assertEqual(read_face(run.screenshot()), shown)
        self.assertEqual(self.listed(), [])  # typed, not started
        run.key("space")
        self.assertTrue(wait_until(lambda: self.face(run) < 600), "the timer does not count")
        self.assertGreater(self.face(run), 540)
        self.assertEqual(ink(up_arrows_area(run.screenshot())), ink(up_arrows_area(before)))
        self.assertTitleCounts(run, 600, 540)
        self.assertTrue(wait_until(lambda: len(self.listed()) == 1), self.listed())
        self.assertGreater(self.listed()[0], 540)

    # Typed seconds past 59 count as the time they say: 90 is a minute and a half. Typed on
    # the keypad.
    def test_ninety_seconds_typed_count_a_minute_and_a_half(self):
        run = self.clock()
        run.key("n")
        run.key("KP_9")
        run.key("KP_0")
        self.assertEqual(read_face(run.screenshot()), "00:00:90")
        run.key("space")
        self.assertTrue(wait_until(lambda: self.face(run) < 90), "the timer does not count")
        self.assertGreater(self.face(run), 60)

    # Escape leaves the new timer unstarted and the face's count as it went on; the next
    # Escape closes the window as ever.
    def test_escape_leaves_the_new_timer_and_the_count_goes_on(self):
        run = self.clock("--count-down", "5m", "--start")
        run.key("n")
        run.key("3")
        run.key("Escape")
        self.assertTrue(wait_until(lambda: 240 < self.face(run) < 300))
        self.assertEqual(len(self.listed()), 1, self.listed())
        self.assertIsNone(run.process.poll())
        run.key("Escape", may_end=True)
        self.assertTrue(wait_until(lambda: not self.window_exists()), "the window stays")

    # The window closed while a new timer is typed: the stopwatch it held off the face goes
    # on without the window, as a running count does.
    def test_closed_while_a_new_timer_is_set_the_count_goes_on(self):
        run = self.clock("--start")
        run.key("n")
        run.key("5")
        run.request_close()
        self.assertTrue(run.wait_for_line("The stopwatch goes on with the window closed."),
                        run.output())
        self.assertTrue(wait_until(lambda: not self.window_exists()), "the window stays")
        self.assertIsNone(run.process.poll(), "the clock ended with its window")

    def test_n_with_a_count_running_starts_one_beside(self):
        run = self.two_timers()
        left = self.listed()
        self.assertTrue(60 < left[0] <= 120 and 240 < left[1] <= 300, left)
        # The face goes on with its five minutes, the title too; the two are in the panel.
        shot = self.shown_when(run, lambda left: left > 240, "the face lost its count")
        self.assertTrue(listed_in_panel(shot), "the new timer is not listed beside the face")
        self.assertTitleCounts(run, 300, 240)
        self.assertEqual(len(self.kept_lines()), 2, self.kept_lines())

    def test_tab_swaps_the_timer_the_face_shows(self):
        run = self.two_timers()
        run.key("Tab")
        # The two minutes on the face, the five in the panel: in the same picture.
        shot = self.shown_when(run, lambda left: 60 < left <= 120, "Tab shows no other timer")
        self.assertTrue(listed_in_panel(shot), "the face's own is not listed beside it")
        self.assertTitleCounts(run, 120, 60)
        run.key("Tab")
        shot = self.shown_when(run, lambda left: left > 240, "Tab again shows no first")
        self.assertTrue(listed_in_panel(shot))
        self.assertEqual(len(self.listed()), 2, self.listed())

    # The stopwatch, which has no place in the timers' list, is held off the face while Tab
    # shows a timer, and listed in the panel; Tab gives it the face again, counted on; and a
    # window closed while it is held gives it the face to go on without the window.
    def test_tab_from_the_stopwatch_and_back(self):
        run = self.clock("--start")
        result = one_shot(["--add-timer", "5m"], self.workdir, self.environment())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(wait_until(lambda: listed_in_panel(run.screenshot())),
                        "the timer is not listed beside the stopwatch")
        run.key("Tab")
        shot = self.shown_when(run, lambda left: 240 < left <= 300, "Tab shows no timer")
        self.assertTrue(listed_in_panel(shot), "the stopwatch is not listed beside the timer")
        self.assertEqual(len(self.listed()), 1, self.listed())
        run.key("Tab")
        counted = seconds_of(read_face(self.shown_when(run, lambda shown: shown < 120,
                                                       "Tab shows no stopwatch")))
        self.assertTrue(wait_until(lambda: self.face(run) > counted), "it does not count up")
        run.key("Tab")
        self.shown_when(run, lambda left: 240 < left <= 300, "Tab shows no timer again")
        run.request_close()
        self.assertTrue(run.wait_for_line("The stopwatch goes on with the window closed."),
                        run.output())
        self.assertEqual(len(self.listed()), 1, self.listed())

    def test_delete_removes_the_timer_shown_and_the_next_comes_on(self):
        run = self.two_timers()
        run.key("Delete")
        self.assertTrue(run.wait_for_line(REMOVED), run.output())
        self.assertTrue(wait_until(lambda: len(self.listed()) == 1), self.listed())
        self.assertLessEqual(self.listed()[0], 120)
        # The two minutes come onto the face, and the panel lists none beside them.
        shot = self.shown_when(run, lambda left: 60 < left <= 120, "the next is not shown")
        self.assertFalse(listed_in_panel(shot), "the timer shown is listed beside itself")
        shown = seconds_of(read_face(shot))
        self.assertTrue(wait_until(lambda: self.face(run) < shown), "the next does not count")
        self.assertTrue(wait_until(lambda: len(self.kept_lines()) == 1), self.kept_lines())
        run.key("Delete")
        self.assertTrue(wait_until(lambda: self.listed() == []), self.listed())
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        self.assertTrue(wait_until(lambda: self.kept_lines() == []), self.kept_lines())
        if not WAYLAND:
            self.assertIsNone(seconds_left(run))


class WithoutTheDesktopOptionsTest(ProgramTestCase):
    """The plain run: the same keys are among those it leaves without effect."""

    def test_the_keys_change_nothing(self):
        run = self.start()
        before = run.screenshot()
        for key in ("n", "1", "0", "Tab", "Delete", "BackSpace"):
            run.key(key)
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        run.click(*SET_BUTTON)
        shot = run.screenshot()
        self.assertGreater(ink(up_arrows_area(shot)), ink(up_arrows_area(before)),
                           "no set mode")
        for key in ("1", "0", "KP_0", "0", "BackSpace", "n", "Tab", "Delete"):
            run.key(key)
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        self.assertEnds(run, NORMAL_LOG)

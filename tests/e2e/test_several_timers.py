"""End-to-end: several timers at once in the session's clock (--unique). A timer started while
the face counts (the menu's actions, --add-timer from a terminal) runs beside the face's count
instead of replacing it; each ends on its own, named after its label in the log, the message
panel and its own notification (python3-dbusmock's stand-in service on a private bus); the
others are listed in the panel's last lines; one whose window was closed opens it again and
rings there; and a clock killed and started again carries them on from the timers' file."""

import os
import re
import signal

from program import (ProgramTestCase, find_windows, make_workdir, note_line_width,
                     one_shot, read_face, seconds_of, wait_until, setUpModule)  # noqa: F401
from identity import APP_ID
from sessionbus import InPrivateSession

# The clock as the menu starts it, paced so that the waits are the program's own.
MENU = ("--max-fps", "5", "--notify", "--keep-ringing", "--unique")
TIMER_BUTTONS = ["stop", "Stop", "add-minute", "+1 minute", "again", "Again"]
LISTED = r" *(\d+)  (\d\d:\d\d:\d\d|ended)  .*"
NO_PARAMETER, NO_PLATFORM_DATA = [], {}


class SeveralTimersTest(InPrivateSession, ProgramTestCase):
    arguments = MENU

    def setUp(self):
        super().setUp()
        self.workdir = make_workdir(self.tmp)

    def clock(self, *arguments, log_checked=True):
        """The session's clock, started as the menu starts it; with `log_checked`, once its
        start-up log is whole (a clock that rings at once says more)."""
        run = self.start(workdir=self.workdir, arguments=MENU + arguments, window=False)
        self.addCleanup(run.kill)
        run.find_window()
        if log_checked:
            self.assertStartedUp(run)
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
        return run

    def command(self, *arguments):
        result = one_shot(arguments, self.workdir, self.environment())
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def listed(self):
        """The timers as --timers lists them: (time left or "ended", the line)."""
        lines = self.command("--timers").splitlines()
        if lines == ["No timer runs."]:
            return []
        return [re.fullmatch(LISTED, line).group(2) for line in lines]

    def summaries(self, since=0):
        return [arguments[3] for method, arguments in self.bus.calls()[since:]
                if method == "Notify"]

    def test_two_timers_from_the_menu_both_run_beside_each_other(self):
        run = self.clock("--count-down", "0:30")
        application = self.bus.application()
        application.ActivateAction("five-minutes", NO_PARAMETER, NO_PLATFORM_DATA)
        self.assertTrue(wait_until(lambda: len(self.listed()) == 1), self.listed())
        application.ActivateAction("twenty-five-minutes", NO_PARAMETER, NO_PLATFORM_DATA)
        self.assertTrue(run.wait_for_line("A timer of 00:25:00 runs beside the one shown."),
                        run.output())
        self.assertTrue(wait_until(lambda: len(self.listed()) == 2), self.listed())
        left = sorted(seconds_of(time) for time in self.listed())
        self.assertLessEqual(left[0], 5 * 60)
        self.assertGreater(left[0], 4 * 60)
        self.assertLessEqual(left[1], 25 * 60)
        self.assertGreater(left[1], 24 * 60)
        # The face still counts the first one down; the other is in the panel's last line,
        # which its next second shows, wider than the free line above it.
        self.assertGreater(seconds_of(read_face(run.screenshot())), 4 * 60)
        self.assertTrue(wait_until(lambda: (lambda picture: note_line_width(picture, 7) >
                                            note_line_width(picture, 6))(run.screenshot())),
                        "no timer in the panel's last line")

    def test_each_timer_rings_at_its_own_end_with_its_own_name(self):
        run = self.clock("--count-down", "10:00", "--start")
        self.command("--add-timer", "3s", "--label", "Pasta")
        self.command("--add-timer", "6s", "--label", "Oven")
        self.assertTrue(run.wait_for_line("Pasta: timer has reached 0.", timeout=30),
                        run.output())
        self.assertTrue(run.wait_for_line("Oven: timer has reached 0.", timeout=30),
                        run.output())
        output = run.output()
        self.assertLess(output.index("Pasta: timer"), output.index("Oven: timer"))
        self.assertTrue(wait_until(lambda: len(self.summaries()) >= 2))
        self.assertEqual(self.summaries()[:2], ["Pasta: timer has reached 0",
                                                "Oven: timer has reached 0"])
        buttons = [arguments[5] for method, arguments in self.bus.calls()
                   if method == "Notify"]
        self.assertEqual(buttons[0], TIMER_BUTTONS)
        # The face's own ten minutes went on through both ends, and are the one listed left.
        run.key("Shift_L")  # answers the ends, which ring until then
        self.assertGreater(seconds_of(read_face(run.screenshot())), 9 * 60)
        self.assertTrue(wait_until(lambda: len(self.listed()) == 1), self.listed())

    def test_removing_the_faces_timer_from_a_terminal_stops_the_face(self):
        run = self.clock("--count-down", "10:00", "--start")
        self.command("--add-timer", "20m", "--label", "Bread")
        self.assertTrue(wait_until(lambda: len(self.listed()) == 2), self.listed())
        # The face's count-down is the line without a label; which number it has depends on
        # whether the window mirrored it before the command wrote Bread.
        face = [line.split()[0] for line in self.command("--timers").splitlines()
                if "Bread" not in line]
        self.assertEqual(len(face), 1, face)
        self.assertEqual(self.command("--remove-timer", face[0]),
                         "Timer %s removed: 00:10:00.\n" % face[0])
        self.assertTrue(run.wait_for_line("The timer on the face was removed."), run.output())
        self.assertTrue(wait_until(lambda: seconds_of(read_face(run.screenshot())) == 10 * 60),
                        "the face goes on counting")
        self.assertEqual(len(self.listed()), 1, "the face's count came back to the list")
        self.assertIn("Bread", self.command("--timers"))

    def test_a_timer_whose_window_was_closed_opens_it_and_rings_there(self):
        run = self.clock("--count-down", "10:00", "--start")
        self.command("--add-timer", "4s", "--label", "Tea")
        run.key("Escape", may_end=True)
        self.assertTrue(wait_until(lambda: not find_windows(run.env)), "the window stays")
        self.assertIsNone(run.process.poll(), "the clock ended with its window")
        self.assertTrue(run.wait_for_line("Tea: timer has reached 0.", timeout=30),
                        run.output())
        self.assertTrue(wait_until(lambda: find_windows(run.env)), "no window for the end")
        self.assertEqual(self.bus.owner_pid(APP_ID), run.process.pid)
        self.assertTrue(wait_until(lambda: "Tea: timer has reached 0" in self.summaries()))

    def test_a_clock_killed_and_started_again_carries_its_timers_on(self):
        run = self.clock("--count-down", "0:50", "--start")
        self.command("--add-timer", "1h", "--label", "Bread")
        self.command("--add-timer", "3s", "--label", "Eggs")
        self.assertTrue(wait_until(lambda: len(self.listed()) == 3), self.listed())
        os.kill(run.process.pid, signal.SIGKILL)
        run.process.wait(20)
        self.assertTrue(wait_until(lambda: not self.bus.connection.name_has_owner(APP_ID)))
        # Eggs ends while no clock runs: the next clock rings it, late.
        self.assertTrue(wait_until(lambda: "ended" in self.listed() or
                                   any(seconds_of(left) == 0 for left in self.listed()
                                       if left != "ended"), timeout=30), self.listed())
        again = self.clock(log_checked=False)
        self.assertTrue(again.wait_for_line("Eggs: timer has reached 0.", timeout=30),
                        again.output())
        # The face's fifty seconds of the killed clock and Bread run on, beside the new face.
        left = sorted(seconds_of(time) for time in self.listed() if time != "ended")
        self.assertEqual(len(left), 2, self.listed())
        self.assertLessEqual(left[1], 3600)
        self.assertGreater(left[1], 3500)

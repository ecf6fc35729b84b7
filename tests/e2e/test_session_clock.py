"""End-to-end: the session's clock, as the menu entry opens it (its Exec: --unique with the rest
of the desktop's options). The window that owns the session's bus name rings the kept alarms
while it is open; closed with an alarm on or a count running, the same process waits with no
window, and an alarm's moment, a count-down's end or the desktop asking (a later start from the
menu, Activate) opens its window again, where the count shows as far as it has got. With nothing
running and no alarm on, closing ends it as a run ends.

A private session bus with python3-dbusmock's stand-in notification service; the real wall
clock in UTC, so that a command from a terminal and the clock agree on the moment an alarm is
kept for; the disk audio is the ring (opened afresh, from its start, by each window)."""

import os
import re
import signal
import subprocess
import time

import dbus
import numpy as np

from program import (AUDIO_RATE, BINARY, COUNT_GOES_ON, KEPT_ALARMS_TIMER, LOUD, NO_ALARM_ON,
                     NORMAL_LOG, RING_SECONDS, SESSION_ENDS, SHUT_DOWN, SOURCE_DIR,
                     TEXTURES_LOADED, ProgramTestCase, find_windows, first_loud_frame,
                     grab_window, heard, make_workdir, may_have_counted, one_shot, read_face,
                     seconds_of, wait_until, setUpModule)  # noqa: F401
from desktop_entry import entry_value, exec_words, read_entry
from identity import APP_ID
from sessionbus import InPrivateSession
from times_of_day import time_of_day_label

MENU_ENTRY = os.path.join(SOURCE_DIR, "docs", APP_ID + ".desktop")
NO_PLATFORM_DATA = dbus.Dictionary({}, signature="sv")
STARTED_ONE = "The background clock is started"
ALARM_BUTTONS = ["stop", "Stop", "snooze", "Snooze", "again", "Again"]
TIMER_BUTTONS = ["stop", "Stop", "add-minute", "+1 minute", "again", "Again"]
# A window the session's clock opens again: the engine and the media as the first window's,
# without the constructors' lines of the process's start.
WINDOW_AGAIN = NORMAL_LOG[3:-len(SHUT_DOWN)]
FIRST_WINDOW = TEXTURES_LOADED + ["All resources loaded."]


def next_alarm(moment, label):
    """The line that says which kept alarm rings next."""
    return re.compile(re.escape("Next alarm: %s %s, " % (moment, label)) + r".*\.")


def menu_options(group="Desktop Entry"):
    """The options the menu entry (or one of its actions) starts the clock with."""
    words = exec_words(entry_value(read_entry(MENU_ENTRY, group)["Exec"]))
    return tuple(words[1:])


MENU = menu_options()
FIVE_MINUTES = menu_options("Desktop Action five-minutes")
STOPWATCH = menu_options("Desktop Action stopwatch")


class SessionClockTest(InPrivateSession, ProgramTestCase):
    arguments = MENU

    def setUp(self):
        super().setUp()
        self.workdir = make_workdir(self.tmp)

    def environment(self, **changes):
        changes.setdefault("TZ", "UTC")
        return super().environment(**changes)

    # --- the clock and the commands beside it ---------------------------------------------------

    def menu_clock(self, arguments=MENU):
        """The clock the menu opens, once its window is up and it owns the session's name."""
        run = self.start(workdir=self.workdir, arguments=arguments)
        self.began_by = time.monotonic()  # its count, if any, was set going by now
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)),
                        "the clock does not own the session's name")
        self.assertEqual(self.bus.owner_pid(APP_ID), run.process.pid)
        return run

    def keep_alarm(self, seconds_ahead, label):
        """Keeps an alarm `seconds_ahead` from now from a terminal of the session: the clock
        that holds the name is there, so the command starts none. Its time of day."""
        due = time.gmtime(time.time() + seconds_ahead)
        moment = time_of_day_label(due)
        result = one_shot(["--add-alarm", moment, "--label", label], self.workdir,
                          self.environment())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(STARTED_ONE, result.stdout)
        # Kept before its moment, however slow the command was: it rings on that day.
        self.assertIn("rings %s %s, in " % (time.strftime("%a", due), moment), result.stdout)
        return moment

    def later_menu_start(self, arguments=MENU):
        """The menu entry started again: it hands the clock that runs Activate and ends, silent."""
        result = subprocess.run([BINARY] + list(arguments), cwd=self.workdir,
                                env=self.environment(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def activate(self):
        self.bus.application().Activate(NO_PLATFORM_DATA)

    def notified(self, count):
        """(summary, body, buttons) of the first `count` notifications, waited for."""
        calls = self.bus.wait_for_calls(count)
        shown = [(arguments[3], arguments[4], arguments[5]) for method, arguments in calls
                 if method == "Notify"]
        self.assertGreaterEqual(len(shown), count, calls)
        return shown

    # --- what the tests see of it ---------------------------------------------------------------

    def assertClosedAndWaiting(self, run, windows_before):
        """The window went, the log says what goes on, and the same process waits with none."""
        self.assertTrue(run.wait_for_line(SHUT_DOWN[-1]), run.output())
        self.assertTrue(wait_until(lambda: not find_windows(run.env) or
                                   run.output().count("Starting SDL.") > windows_before),
                        "the window stays")
        self.assertIsNone(run.process.poll(), "the process ended with its window")
        self.assertEqual(self.bus.owner_pid(APP_ID), run.process.pid)

    def assertWindowAgain(self, run):
        """A window of the same process is on the screen again."""
        run.find_window()
        self.assertIsNone(run.process.poll())
        self.assertEqual(self.bus.owner_pid(APP_ID), run.process.pid)

    def assertRings(self, run, alarm_line):
        """The alarm is said, and its ring is in the audio of the window opened last: the disk
        audio is written afresh from its start as that window's sound opens, before the alarm
        is said."""
        self.assertTrue(run.wait_for_line(alarm_line, timeout=30), run.output())
        self.assertIsNotNone(first_loud_frame(self.audio, timeout=30), "no ring")

    def assertKeepsRinging(self, run):
        """With --keep-ringing the end rings on past one ring, until it is answered (by a key
        too: no key is sent while it rings)."""
        samples = heard(self, run, listen=RING_SECONDS + 1.5)
        tail = samples[int((RING_SECONDS + 0.5) * AUDIO_RATE):]
        self.assertGreater(int(np.abs(tail).max()), LOUD, "the ring stopped unanswered")

    def assertEndsWithTheSession(self, run, expected_log):
        run.process.send_signal(signal.SIGTERM)
        status, output = run.wait()
        self.assertLog(output, expected_log + [SESSION_ENDS], run)
        self.assertEqual(status, 0, output)

    def face_elapsed(self, run):
        """The seconds the face shows, on a picture the program saved."""
        face = read_face(run.screenshot())
        self.assertNotIn("?", face)
        return face

    # --- the cases ----------------------------------------------------------------------------

    def test_a_kept_alarm_rings_in_the_menus_window_and_closed_the_next_from_the_background(self):
        run = self.menu_clock()
        window = run.window
        later = self.keep_alarm(3600, "Later")
        soon = self.keep_alarm(5, "Stand-up")
        # In the window the menu opened: the log, the notification, the ring, the face.
        self.assertRings(run, "Alarm %s Stand-up." % soon)
        self.assertEqual(self.notified(1), [("Alarm %s Stand-up" % soon, "Snooze: 10 minutes",
                                             ALARM_BUTTONS)])
        self.assertEqual(find_windows(run.env), [window])
        self.assertEqual(self.bus.owner_pid(APP_ID), run.process.pid)
        self.assertEqual(read_face(grab_window(run)), "00:00:00")  # a key would answer the ring
        # Closed with an alarm on: the same process waits for it with no window.
        run.key("Escape", may_end=True)
        self.assertClosedAndWaiting(run, 1)
        self.assertTrue(wait_until(lambda: "Next alarm: %s Later, " % later in run.output()),
                        run.output())
        self.assertEqual(find_windows(run.env), [])
        # The next alarm kept rings from the background: the window, the notification, the ring.
        then = self.keep_alarm(5, "Tea")
        self.assertTrue(run.wait_for_line("Alarm %s Tea." % then, timeout=30), run.output())
        self.assertWindowAgain(run)
        self.assertRings(run, "Alarm %s Tea." % then)
        self.assertEqual(self.notified(2)[1:], [("Alarm %s Tea" % then, "Snooze: 10 minutes",
                                                 ALARM_BUTTONS)])
        self.assertKeepsRinging(run)
        self.assertEqual(read_face(grab_window(run)), "00:00:00")
        run.key("Escape", may_end=True)
        self.assertClosedAndWaiting(run, 2)
        self.assertEndsWithTheSession(run, [
            *FIRST_WINDOW, next_alarm(later, "Later"), next_alarm(soon, "Stand-up"),
            "Alarm %s Stand-up." % soon, next_alarm(later, "Later"), *SHUT_DOWN,
            KEPT_ALARMS_TIMER, next_alarm(then, "Tea"), *WINDOW_AGAIN, "Alarm %s Tea." % then,
            next_alarm(later, "Later"), *SHUT_DOWN])

    def test_a_timer_goes_on_with_its_window_closed_and_its_end_opens_the_window_and_rings(self):
        run = self.menu_clock(MENU + ("--count-down", "10s", "--start"))
        run.key("Escape", may_end=True)
        self.assertTrue(wait_until(lambda: COUNT_GOES_ON.search(run.output())), run.output())
        self.assertRegex(run.output(),
                         r"The timer goes on with the window closed: 00:00:(0\d|10) left")
        self.assertClosedAndWaiting(run, 1)
        # No window while it counts: the next one is the end's.
        self.assertEqual(run.output().count("Starting SDL."), 1, run.output())
        self.assertEqual(self.notified(1), [("Timer has reached 0.", "Counted down from 00:00:10",
                                             TIMER_BUTTONS)])
        self.assertWindowAgain(run)
        self.assertKeepsRinging(run)
        self.assertEqual(read_face(grab_window(run)), "00:00:00")
        # Answered with Stop, and closed with nothing left: the process ends.
        self.bus.emit("ActionInvoked", "us", [1, "stop"])
        self.assertTrue(wait_until(lambda: len(self.bus.calls()) >= 2), self.bus.calls())
        status, output = run.finish("Escape")
        self.assertLog(output, [*FIRST_WINDOW, *SHUT_DOWN, COUNT_GOES_ON, KEPT_ALARMS_TIMER,
                                NO_ALARM_ON, *WINDOW_AGAIN, *SHUT_DOWN,
                                SESSION_ENDS], run)
        self.assertEqual(status, 0, output)

    def test_a_window_opened_again_shows_the_count_where_it_has_got_to(self):
        cases = [
            # (the menu's start, how the desktop asks for the window again, the count's first
            # face, whether it counts up)
            ("5-minute timer", FIVE_MINUTES, 300, False),
            ("stopwatch", STOPWATCH, 0, True),
        ]
        for name, arguments, first, counting_up in cases:
            with self.subTest(name):
                run = self.menu_clock(arguments)
                expected = list(FIRST_WINDOW)
                for number, (how, ask) in enumerate([("from the menu", self.later_menu_start),
                                                     ("Activate", self.activate)]):
                    with self.subTest(how):
                        run.key("Escape", may_end=True)
                        self.assertClosedAndWaiting(run, number + 1)
                        self.assertEqual(find_windows(run.env), [])
                        ask()
                        self.assertWindowAgain(run)
                        face = self.face_elapsed(run)
                        shown = seconds_of(face)
                        elapsed = shown - first if counting_up else first - shown
                        self.assertIn(elapsed, may_have_counted(run, run.launched, self.began_by),
                                      "the face shows %s" % face)
                        self.assertNotEqual(run.next_face(face), face, "the count stands")
                        expected += [*SHUT_DOWN, COUNT_GOES_ON]
                        if number == 0:  # said as the first wait begins
                            expected += [KEPT_ALARMS_TIMER, NO_ALARM_ON]
                        expected += WINDOW_AGAIN
                run.key("Escape", may_end=True)
                self.assertTrue(wait_until(lambda: run.output().count(SHUT_DOWN[-1] + "\n") == 3))
                expected += [*SHUT_DOWN, COUNT_GOES_ON]
                self.assertEndsWithTheSession(run, expected)
                run.kill()
                self.assertTrue(wait_until(lambda: not self.bus.connection.name_has_owner(APP_ID)))
    def test_a_timer_that_goes_on_still_ends_after_a_kept_alarm_rang_over_it(self):
        # The window closed on a timer; a kept alarm falls due before the timer's end and opens
        # the window to ring. Answered, the alarm leaves the timer counting: its end still comes.
        run = self.menu_clock(MENU + ("--count-down", "25s", "--start"))
        run.key("Escape", may_end=True)
        self.assertClosedAndWaiting(run, 1)
        self.assertTrue(wait_until(lambda: COUNT_GOES_ON.search(run.output())), run.output())
        soon = self.keep_alarm(5, "Tea")
        self.assertRings(run, "Alarm %s Tea." % soon)
        self.assertWindowAgain(run)
        self.assertEqual([summary for summary, _, _ in self.notified(1)], ["Alarm %s Tea" % soon])
        self.bus.emit("ActionInvoked", "us", [1, "stop"])
        calls = wait_until(lambda: [arguments[3] for method, arguments in self.bus.calls()
                                    if method == "Notify"][1:], timeout=60)
        self.assertEqual(calls, ["Timer has reached 0."], "the timer was lost to the alarm; "
                         "log:\n" + run.output())

    def test_sigterm_ends_the_clock_with_its_window_open(self):
        # A session that logs out, or a user's kill, ends the clock whatever it waits for; with
        # its window open too, not only in the wait.
        cases = [
            # (the case, the clock's options beyond the menu's, an alarm kept)
            ("an alarm on", (), True),
            ("a timer running", ("--count-down", "5m", "--start"), False),
        ]
        for number, (name, options, alarm) in enumerate(cases):
            with self.subTest(name):
                self.config = os.path.join(self.scratch, "config-%d" % number)  # a list its own
                run = self.menu_clock(MENU + options)
                if alarm:
                    later = self.keep_alarm(3600, "Later")
                    self.assertTrue(wait_until(lambda: "Next alarm: %s " % later in run.output()))
                run.process.send_signal(signal.SIGTERM)
                try:
                    status = run.process.wait(30)
                except subprocess.TimeoutExpired:
                    status = None
                run.kill()
                self.assertEqual(status, 0, "SIGTERM left it waiting with no window; log:\n"
                                 + run.output())
                self.assertTrue(run.output().endswith((SHUT_DOWN[-1] + "\n", SESSION_ENDS + "\n")),
                                run.output())
                self.assertTrue(wait_until(lambda: not self.bus.connection.name_has_owner(APP_ID)))
                self.assertTrue(wait_until(lambda: not find_windows(run.env)))

    def test_with_nothing_running_and_no_alarm_on_closing_ends_the_process(self):
        cases = [
            # (the case, the clock's options beyond the menu's, commands before, how it closes)
            ("Escape", (), [], "Escape"),
            ("the close request", (), [], None),
            ("a timer set but stopped", ("--count-down", "5m"), [], "Escape"),
            ("an alarm kept and switched off", (),
             [["--add-alarm", "12:00", "--label", "Lunch"], ["--alarm-off", "1"]], "Escape"),
        ]
        for number, (name, options, commands, key) in enumerate(cases):
            with self.subTest(name):
                self.config = os.path.join(self.scratch, "config-%d" % number)  # a list its own
                for command in commands:  # from a terminal with no bus: they start no clock
                    result = one_shot(command, self.workdir,
                                      self.environment(DBUS_SESSION_BUS_ADDRESS="disabled:"))
                    self.assertEqual(result.returncode, 0, result.stderr)
                run = self.menu_clock(MENU + options)
                if key:
                    status, output = run.finish(key)
                else:
                    run.request_close()
                    status, output = run.wait()
                self.assertLog(output, NORMAL_LOG, run)
                self.assertEqual(status, 0, output)
                self.assertTrue(wait_until(lambda: not self.bus.connection.name_has_owner(APP_ID)))


if __name__ == "__main__":
    import unittest
    unittest.main()

"""End-to-end: --unique. One clock per session bus: the clock owns io.github.brindle.AlarmClock
and takes the freedesktop Application interface's calls, each done as the user would do it in
the window; a later start hands its --count-down and --start, or its whole alarm, over and ends
at once, silently.
Without a bus, or with one that hangs, the clock runs on its own; a bus that comes back gets
the name again."""

import os
import signal
import time

import dbus
import numpy as np

from program import (AUDIO_RATE, FRAME_BYTES, FRAME_PROBE, PACED, SILENCE, ProgramTestCase,
                     audio_size, faces_counted, find_windows, first_loud_frame, read_face,
                     read_samples, runs_on_sdl2, seconds_left, seconds_of, wait_until,
                     setUpModule)  # noqa: F401
from identity import APP_ID
from probe_records import PUSH, read_records
from sessionbus import OnPrivateBus, SessionBus

NO_PARAMETER = dbus.Array([], signature="v")
NO_PLATFORM_DATA = dbus.Dictionary({}, signature="sv")
WAITING = "brindle-alarm-clock: waiting for the clock that runs to take this start's timer\n"


class UniqueTest(OnPrivateBus, ProgramTestCase):
    arguments = ("--unique",) + PACED

    def start_clock(self, *arguments):
        """The first clock, once it owns the name."""
        run = self.start(arguments=self.arguments + arguments)
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)),
                        "the clock does not own its name")
        return run

    def later_start(self, *arguments):
        """A second start with --unique: it must end by itself, silently but for the line of a
        start that waited a while for the clock that runs (a busy machine)."""
        self.commanded = time.monotonic()
        later = self.start(arguments=self.arguments + arguments, window=False)
        status = later.process.wait(60)
        later.reader.join(10)
        self.assertEqual((status, later.output()), (0, ""))
        self.assertIn(later.own_errors(), ("", WAITING))

    def test_a_clock_that_sleeps_still_takes_the_hand_over_alone(self):
        """The clock that holds the name is stopped (SIGSTOP) when a later start comes: the
        start waits for it, however long, and never runs beside it; resumed, the clock takes
        the timer. One that dies instead frees the name, and the start becomes the clock."""
        for resumed in (True, False):
            with self.subTest("resumed" if resumed else "killed"):
                self.forget_kept_timers()  # the count the case before left for the next clock
                run = self.start_clock()
                os.kill(run.process.pid, signal.SIGSTOP)
                later = self.start(arguments=self.arguments + ("--count-down", "0:05", "--start"),
                                   window=False)
                waiting = wait_until(lambda: later.own_errors() or len(find_windows(run.env)) > 1
                                     or later.process.poll() is not None, timeout=30)
                self.assertEqual(waiting, WAITING, "the later start does not wait for the clock")
                self.assertEqual(find_windows(run.env), [run.window])
                if resumed:
                    self.commanded = time.monotonic()
                    os.kill(run.process.pid, signal.SIGCONT)
                    self.assertEqual(later.process.wait(60), 0)
                    later.reader.join(10)
                    self.assertEqual((later.output(), later.own_errors()), ("", WAITING))
                    self.running_face(run, ("00:00:05", "00:00:04", "00:00:03"))
                    self.assertEqual(find_windows(run.env), [run.window])
                    self.assertEndsOrGoesOn(run)
                else:
                    self.commanded = time.monotonic()
                    run.kill()
                    # The X server may give the new window the id the dead clock's had.
                    self.assertTrue(later.wait_for_line("All resources loaded."))
                    later.others = set()
                    later.find_window()
                    self.assertStartedUp(later)
                    self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
                    self.running_face(later, ("00:00:05", "00:00:04", "00:00:03"))
                    self.assertEndsOrGoesOn(later)
                    self.assertEqual(later.own_errors(), WAITING)

    def running_face(self, run, faces, since=None):
        """The face is one of `faces` (the first shown, and on), or as far on from the first
        as the seconds since `since` allow (the last later start's, by default), and moves on:
        the clock runs."""
        face = read_face(run.screenshot())
        since = self.commanded if since is None else since
        self.assertIn(face, set(faces) | set(faces_counted(faces[0], faces[1] > faces[0],
                                                           since, run)))
        self.assertNotEqual(run.next_face(face), face)

    def test_a_later_start_hands_over_and_leaves_one_window(self):
        run = self.start_clock()
        self.later_start("--count-down", "0:05", "--start")
        self.running_face(run, ("00:00:05", "00:00:04", "00:00:03"))
        self.assertEqual(find_windows(run.env), [run.window])
        self.later_start("--count-down", "2:00")  # shown, stopped
        self.assertEqual(read_face(run.screenshot()), "00:02:00")
        self.later_start()  # only raises the window
        self.assertEqual(read_face(run.screenshot()), "00:02:00")
        self.later_start("--start")  # the stopwatch
        self.running_face(run, ("00:00:00", "00:00:01", "00:00:02"))
        self.assertEqual(find_windows(run.env), [run.window])
        self.assertGoesOnThenEnds(run)  # the stopwatch goes on
        self.assertEqual(run.own_errors(), "")

    def test_activate_action_takes_every_action_as_the_user_would(self):
        cases = [
            # (action on a clock showing 00:00:30 stopped, the faces it may show a moment
            # later, running)
            ("five-minutes", ("00:05:00", "00:04:59", "00:04:58")),
            ("twenty-five-minutes", ("00:25:00", "00:24:59", "00:24:58")),
            ("stopwatch", ("00:00:00", "00:00:01", "00:00:02")),
            ("start-stop", ("00:00:30", "00:00:29", "00:00:28")),
            ("add-minute", ("00:01:30", "00:01:29", "00:01:28")),
            ("again", ("00:00:30", "00:00:29", "00:00:28")),
        ]
        for action, faces in cases:
            with self.subTest(action):
                run = self.start_clock("--count-down", "0:30")
                try:
                    self.commanded = time.monotonic()
                    self.bus.application().ActivateAction(action, NO_PARAMETER, NO_PLATFORM_DATA)
                    self.running_face(run, faces)
                    self.assertGoesOnThenEnds(run)
                finally:
                    run.kill()
                    wait_until(lambda: not self.bus.connection.name_has_owner(APP_ID))
                    self.forget_kept_timers()

    def test_start_stop_during_a_ring_only_answers_it(self):
        """A desktop shortcut bound to start-stop, pressed to silence the alarm, is Space: the
        ring stops and the clock stays at 00:00:00, with no new end a second later."""
        run = self.start_clock("--count-down", "0:01", "--start", "--keep-ringing")
        self.assertIsNotNone(first_loud_frame(self.audio, timeout=15), "no ring")
        self.bus.application().ActivateAction("start-stop", NO_PARAMETER, NO_PLATFORM_DATA)
        answered = audio_size(self.audio) // FRAME_BYTES
        # The audio file runs a few buffers ahead of what the program has mixed; a clock
        # started again would end and ring anew a second after the answer.
        quiet_from = answered + AUDIO_RATE // 2
        self.assertTrue(wait_until(lambda: audio_size(self.audio) // FRAME_BYTES
                                   > quiet_from + 3 * AUDIO_RATE, timeout=30))
        self.assertLessEqual(int(np.abs(read_samples(self.audio)[quiet_from:]).max()), SILENCE,
                             "a ring after start-stop answered the end")
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        self.assertEnds(run)

    def test_a_flood_of_calls_costs_no_more_frames_than_the_pace(self):
        """A stuck shortcut or a script calling thousands of times a second: Activate, which
        changes nothing on the face, starts no frame; start-stop, which does, at most one a
        frame period beside the paced ones. Counted in the program's own record of pushes, of
        a clock that runs: a stopped one draws no paced frames of its own."""
        if not FRAME_PROBE:
            self.skipTest("set BRINDLE_FRAME_PROBE (CTest does)")
        records = os.path.join(self.scratch, "probe.bin")
        run = self.start(arguments=("--unique", "--max-fps", "1", "--start"),
                         env=self.environment(LD_PRELOAD=FRAME_PROBE, BRINDLE_PROBE_FILE=records))
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
        application = self.bus.application()
        seconds = 3
        cases = [
            # (call, frames at most in `seconds` of the flood)
            ("Activate", lambda: application.Activate(NO_PLATFORM_DATA), seconds + 1),
            ("start-stop", lambda: application.ActivateAction("start-stop", NO_PARAMETER,
                                                                NO_PLATFORM_DATA),
             2 * (seconds + 1)),
        ]
        for name, call, most in cases:
            with self.subTest(name):
                calls = 0
                began = time.monotonic_ns()
                refused = 0
                while time.monotonic_ns() < began + seconds * 10**9:
                    try:
                        call()
                    except dbus.DBusException as error:  # more at once than the clock queues
                        self.assertEqual(error.get_dbus_name(),
                                         "org.freedesktop.DBus.Error.LimitsExceeded")
                        refused += 1
                    calls += 1
                ended = time.monotonic_ns()
                pushes = sum(arg for ns, _, kind, arg in read_records(records)
                             if kind == PUSH and began <= ns < ended)
                self.assertGreater(calls, 100 * seconds, "no flood")
                self.assertLessEqual(pushes, most, "frames pushed during %d calls" % calls)
                # The frames go on: the flood does not hold the frame loop. How many of them a
                # busy machine lets through is its own affair: one at least. (After the flood
                # of start-stop the clock may be left stopped, which draws none.)
                self.assertGreaterEqual(pushes, 1, "no frame pushed during the flood")
                self.assertLess(refused, calls)
        self.assertEndsOrGoesOn(run)  # start-stop may have left it running

    def test_activate_raises_and_an_unknown_action_is_refused(self):
        run = self.start_clock("--count-down", "0:30")
        self.bus.application().Activate(NO_PLATFORM_DATA)
        self.bus.application().Open(dbus.Array([], signature="s"), NO_PLATFORM_DATA)  # raises
        with self.assertRaises(dbus.DBusException) as refused:  # opens no files
            self.bus.application().Open(["file:///tmp/timer.txt"], NO_PLATFORM_DATA)
        self.assertEqual(refused.exception.get_dbus_name(),
                         "org.freedesktop.DBus.Error.NotSupported")
        for wrong in ("quit", "", "Five-Minutes"):
            with self.assertRaises(dbus.DBusException) as refused:
                self.bus.application().ActivateAction(wrong, NO_PARAMETER, NO_PLATFORM_DATA)
            self.assertEqual(refused.exception.get_dbus_name(),
                             "org.freedesktop.DBus.Error.InvalidArgs")
        with self.assertRaises(dbus.DBusException) as refused:  # a name of a megabyte
            self.bus.application().ActivateAction("x" * 2**20, NO_PARAMETER, NO_PLATFORM_DATA)
        self.assertEqual(refused.exception.get_dbus_message(),
                         "no action '%s\u2026'" % ("x" * 64), "the name is echoed whole")
        with self.assertRaises(dbus.DBusException):  # out of range: 100 hours
            self.bus.application().ActivateAction(
                "start-options", dbus.Array([dbus.UInt32(360000), dbus.Boolean(True)],
                                            signature="v"), NO_PLATFORM_DATA)
        # Each action takes its parameter exactly: one more or one fewer is no call it knows.
        for action, parameter in (
                ("alarm-at", [dbus.String("7:30"), dbus.String("8:00")]),
                ("alarm-at", []),
                ("snooze", [dbus.UInt32(5)]),
                ("five-minutes", [dbus.Boolean(True)]),
                ("start-options", [dbus.UInt32(5), dbus.Boolean(True), dbus.Boolean(True)])):
            with self.subTest(action=action, parameter=parameter):
                with self.assertRaises(dbus.DBusException) as refused:
                    self.bus.application().ActivateAction(
                        action, dbus.Array(parameter, signature="v"), NO_PLATFORM_DATA)
                self.assertEqual(refused.exception.get_dbus_name(),
                                 "org.freedesktop.DBus.Error.InvalidArgs")
        self.assertEqual(read_face(run.screenshot()), "00:00:30")
        self.assertEnds(run)

    def test_snooze_is_refused_while_no_end_waits(self):
        """Snooze follows an end: over a timer that runs, or a clock at rest, it is refused
        and the timer goes on as it was."""
        cases = [
            # (the clock's timer, the seconds it may show, whether it runs)
            (("--count-down", "53:33:18", "--start"), 53 * 3600 + 33 * 60 + 18, True),
            (("--count-down", "0:30"), 30, False),
        ]
        for timer, highest, runs in cases:
            with self.subTest(timer=timer):
                run = self.start_clock(*timer)
                try:
                    with self.assertRaises(dbus.DBusException) as refused:
                        self.bus.application().ActivateAction("snooze", NO_PARAMETER,
                                                          NO_PLATFORM_DATA)
                    self.assertEqual(refused.exception.get_dbus_name(),
                                     "org.freedesktop.DBus.Error.Failed")
                    face = read_face(run.screenshot())
                    # A busy machine may have counted a while; a snooze would show ten minutes.
                    self.assertIn(seconds_of(face), range(highest - 60, highest + 1) if runs
                                  else (highest,))
                    if runs:
                        self.assertNotEqual(run.next_face(face, timeout=30), face,
                                            "the timer stopped")
                    self.assertGoesOnThenEnds(run) if runs else self.assertEnds(run)
                finally:
                    run.kill()
                    wait_until(lambda: not self.bus.connection.name_has_owner(APP_ID))
                    self.forget_kept_timers()

    def test_without_a_bus_it_runs_as_a_clock_of_its_own(self):
        env = self.environment(DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/brindle-bus")
        first = self.start(env=env)
        second = self.start(env=env)
        self.assertEqual(len(find_windows(env)), 2)
        for run in (first, second):
            self.assertEnds(run)
            self.assertTrue(run.own_errors().startswith(
                "brindle-alarm-clock: not one clock per session: no session bus:"),
                            run.own_errors())
            self.assertEqual(len(run.own_errors().splitlines()), 1)

    def test_a_bus_that_goes_away_and_comes_back_gets_the_name_again(self):
        run = self.start_clock()
        self.bus.stop()
        face = read_face(run.screenshot())
        self.bus = SessionBus(self.scratch, service=False)
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)),
                        "the name is not claimed again")
        self.later_start("--count-down", "0:05", "--start")
        self.running_face(run, ("00:00:05", "00:00:04", "00:00:03"))
        self.assertNotEqual(face, "00:00:05")
        self.assertEndsOrGoesOn(run)

    def test_a_bus_that_hangs_at_the_start_costs_a_moment(self):
        if runs_on_sdl2():
            self.skipTest("SDL 2 waits for a hung session bus itself while it opens the window")
        self.bus.hang()
        run = self.start()  # its window opens while the bus still hangs
        self.assertEqual(run.own_errors(), "brindle-alarm-clock: not one clock per session: "
                         "the session bus does not answer; this clock runs on its own\n")
        self.commanded = time.monotonic()
        run.key("space")  # the stopwatch
        self.running_face(run, ("00:00:00", "00:00:01", "00:00:02"))
        self.bus.resume()  # the claim made at the start is answered now
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
        self.later_start("--count-down", "0:05")
        self.assertEqual(read_face(run.screenshot()), "00:00:05")
        self.assertEnds(run)


class UniqueAlarmTest(ProgramTestCase):
    """The clock that runs takes a later start's alarm whole: its time, --daily and --snooze,
    as its notification and its title show them (a stand-in notification service on a private
    bus; libfaketime's wall clock)."""
    arguments = ("--unique", "--notify", "--progress") + PACED

    def setUp(self):
        super().setUp()
        self.bus = SessionBus(self.scratch)
        self.addCleanup(self.bus.stop)

    def environment(self, **changes):
        changes.setdefault("DBUS_SESSION_BUS_ADDRESS", self.bus.address)
        return super().environment(**changes)

    def test_a_handed_over_alarm_keeps_its_daily_and_its_snooze(self):
        cases = [
            # (the later start's alarm options, the notification's body, whether the clock
            # counts to tomorrow by itself after the end)
            (("--daily", "--snooze", "3"), "Rings again tomorrow", True),
            (("--snooze", "3"), "Snooze: 3 minutes", False),
        ]
        for options, body, daily in cases:
            with self.subTest(options=options):
                # The alarm is 18 s after the clock's start: time enough for the hand-over.
                run = self.start(env=self.at_moment("2026-06-10 11:59:52"))
                try:
                    self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID),
                                               timeout=30))
                    before = len(self.bus.calls())
                    later = self.start(arguments=self.arguments + ("--at", "12:00:10") + options,
                                       window=False)
                    self.assertEqual(later.process.wait(60), 0)
                    later.reader.join(10)
                    self.assertEqual((later.output(), later.own_errors()), ("", ""))
                    calls = self.bus.wait_for_calls(before + 1, timeout=60)[before:]
                    self.assertTrue(calls, "the alarm did not ring")
                    method, arguments = calls[0]
                    self.assertEqual((method, arguments[3], arguments[4]),
                                     ("Notify", "Alarm 12:00:10", body))
                    if daily:
                        self.assertTrue(wait_until(lambda: (seconds_left(run) or 0) > 3600,
                                                   timeout=30),
                                        "the daily alarm does not count to tomorrow")
                    # The alarm's Snooze over the bus, while its end waits: its own minutes.
                    application = self.bus.application()  # bound to this clock
                    application.ActivateAction("snooze", NO_PARAMETER, NO_PLATFORM_DATA)
                    snoozed = wait_until(lambda: (lambda left: left is not None and left <= 180
                                                  and left)(seconds_left(run)), timeout=30)
                    self.assertTrue(snoozed, "no snooze of three minutes: %s left"
                                    % seconds_left(run))
                    self.assertGreater(snoozed, 120)
                    self.assertGoesOnThenEnds(run)  # the snooze counts on
                    self.assertEqual(run.own_errors(), "")
                finally:
                    run.kill()
                    wait_until(lambda: not self.bus.connection.name_has_owner(APP_ID))
                    self.forget_kept_timers()


if __name__ == "__main__":
    import unittest
    unittest.main()

"""End-to-end: --at, an alarm at a time of day. Debian's libfaketime starts the program's clocks
at a chosen moment (its monotonic clock too, from which the steps are timed), in a zone TZ
names; the title (--progress) carries the time left, the disk audio the ring. The notification's
Snooze and Again come through python3-dbusmock's stand-in service on a private bus, and a later
start with --unique hands its --at over.

The clock sets and suspends during a count are the component tests' (tests/unit), where the
wall clock is the test's own."""

import time

import dbus

from program import (PACED, ProgramTestCase, first_loud_frame, grab_window, read_face,
                     seconds_left, wait_until, setUpModule)  # noqa: F401
from identity import APP_ID
from sessionbus import OnPrivateBus, SessionBus

NO_PLATFORM_DATA = dbus.Dictionary({}, signature="sv")
ALARM_BUTTONS = ["stop", "Stop", "snooze", "Snooze", "again", "Again"]


class AlarmTest(OnPrivateBus, ProgramTestCase):
    arguments = ("--progress",) + PACED

    def first_seconds_left(self, run):
        """The first time left the title shows, and an upper bound of the seconds the program
        had run by then: the test's own since it launched the program."""
        left = wait_until(lambda: seconds_left(run))
        return left, time.monotonic() - run.launched

    def assertLeftSince(self, left, ran, expected):
        """`left` is what a program that started `expected` seconds before its moment shows
        after running at most `ran` seconds: the whole seconds left, the last as 0."""
        self.assertLessEqual(left, expected)
        self.assertGreaterEqual(left, expected - ran - 1)

    def test_a_time_twelve_seconds_ahead_rings_twelve_seconds_later(self):
        run = self.start(env=self.at_moment("2026-06-10 07:29:48"),
                         arguments=self.arguments + ("--at", "7:30"))
        left, ran = self.first_seconds_left(run)
        self.assertLeftSince(left, ran, 12)
        self.assertIsNone(first_loud_frame(self.audio, timeout=0), "rang at once")
        # Silent while the title counts down; the ring once the clock's own 12 s have passed.
        counted = wait_until(lambda: (lambda s: s is not None and s < left and s)(seconds_left(run)))
        self.assertTrue(counted, "the title keeps %d" % left)
        self.assertIsNone(first_loud_frame(self.audio, timeout=0), "rang while counting")
        rang = first_loud_frame(self.audio, timeout=30)
        self.assertIsNotNone(rang, "no ring")
        self.assertGreaterEqual(time.monotonic() - run.launched, 12.0, "rang before its time")
        # A key now would only answer the end: the window is read from the X server.
        self.assertEqual(read_face(grab_window(run)), "00:00:00")
        run.key("Shift_L")
        self.assertEnds(run)
        self.assertEqual(run.own_errors(), "")

    def test_the_spring_night_is_an_hour_shorter(self):
        # 02:00 becomes 03:00 that night: from 01:59 to 03:30 is 31 minutes.
        run = self.start(env=self.at_moment("2026-03-29 01:59:00"),
                         arguments=self.arguments + ("--at", "03:30"))
        left, ran = self.first_seconds_left(run)
        self.assertLeftSince(left, ran, 31 * 60)
        self.assertIn(read_face(run.screenshot())[:5], ("00:31", "00:30"))
        self.assertEnds(run)

    def test_a_southern_zone_and_a_time_passed_today(self):
        # 08:00 in Sydney has passed at 09:00: the alarm is tomorrow's.
        run = self.start(env=self.at_moment("2026-06-10 09:00:00", zone="Australia/Sydney"),
                         arguments=self.arguments + ("--at", "8:00"))
        left, ran = self.first_seconds_left(run)
        self.assertLeftSince(left, ran, 23 * 3600)
        self.assertEnds(run)

    def test_a_wrong_time_or_two_timers_are_one_line_and_64(self):
        for arguments, says in [
            (("--at", "24:00"), "--at takes a time of day"),
            (("--at", "7.30"), "--at takes a time of day"),
            (("--at", "7:30", "--count-down", "5m"), "one timer at a time"),
        ]:
            with self.subTest(arguments=arguments):
                run = self.start(arguments=arguments, window=False)
                self.assertEqual(run.process.wait(20), 64)
                run.reader.join(10)
                self.assertEqual(run.output(), "")
                self.assertEqual(len(run.own_errors().splitlines()), 1, run.own_errors())
                self.assertIn(says, run.own_errors())


class AlarmNotificationTest(ProgramTestCase):
    arguments = ("--progress", "--notify") + PACED

    def setUp(self):
        super().setUp()
        self.bus = SessionBus(self.scratch)
        self.addCleanup(self.bus.stop)

    def alarm_rings(self, *arguments):
        """A clock whose alarm at 07:30 rings three seconds after it starts, once the
        notification of its end has come: it names the alarm and offers Snooze and Again."""
        env = self.at_moment("2026-06-10 07:29:57", DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        run = self.start(env=env, arguments=self.arguments + ("--at", "7:30") + arguments)
        calls = self.bus.wait_for_calls(1, timeout=30)
        self.assertEqual(len(calls), 1, calls)
        method, (app, replaces, icon, summary, body, buttons, hints, expire) = calls[0]
        self.assertEqual((method, summary, buttons, hints["urgency"]),
                         ("Notify", "Alarm 07:30", ALARM_BUTTONS, 2))
        self.assertIsNotNone(first_loud_frame(self.audio), "no ring")
        return run, body

    def test_snooze_counts_its_minutes(self):
        run, body = self.alarm_rings("--snooze", "2")
        self.assertEqual(body, "Snooze: 2 minutes")
        self.bus.emit("ActionInvoked", "us", [1, "snooze"])
        self.assertEqual(self.bus.wait_for_calls(2)[1:], [("CloseNotification", [1])])
        left = wait_until(lambda: seconds_left(run))
        self.assertIn(left, (120, 119, 118))
        self.assertEnds(run)

    def test_again_is_the_same_time_tomorrow(self):
        run, body = self.alarm_rings()
        self.assertEqual(body, "Snooze: 10 minutes")
        self.bus.emit("ActionInvoked", "us", [1, "again"])
        self.assertEqual(self.bus.wait_for_calls(2)[1:], [("CloseNotification", [1])])
        left = wait_until(lambda: seconds_left(run))
        self.assertGreater(left, 24 * 3600 - 60)
        self.assertLess(left, 24 * 3600)
        self.assertEnds(run)

    def test_daily_counts_to_tomorrow_by_itself(self):
        run, body = self.alarm_rings("--daily")
        self.assertEqual(body, "Rings again tomorrow")
        later = wait_until(lambda: (lambda s: s is not None and s > 3600 and s)(seconds_left(run)))
        self.assertTrue(later, "the clock does not count to tomorrow")
        self.assertLess(later, 24 * 3600)
        run.key("Shift_L")  # answers the end
        self.assertEnds(run)


class AlarmHandOverTest(OnPrivateBus, ProgramTestCase):
    arguments = ("--unique", "--progress") + PACED

    def test_a_later_start_hands_its_alarm_over_and_alarm_at_is_checked(self):
        env = self.at_moment("2026-06-10 07:00:00")
        run = self.start(env=env)
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
        later = self.start(env=env, arguments=self.arguments + ("--at", "7:30"), window=False)
        self.assertEqual(later.process.wait(20), 0)
        later.reader.join(10)
        self.assertEqual((later.output(), later.errors()), ("", ""))
        left = wait_until(lambda: seconds_left(run))
        ran = time.monotonic() - run.launched
        self.assertLessEqual(left, 30 * 60)
        self.assertGreaterEqual(left, 30 * 60 - ran - 1)
        for wrong in ["24:00", "7:60", "", "soon"]:
            with self.subTest(wrong=wrong):
                with self.assertRaises(dbus.DBusException) as refused:
                    self.bus.application().ActivateAction(
                        "alarm-at", dbus.Array([dbus.String(wrong)], signature="v"),
                        NO_PLATFORM_DATA)
                self.assertEqual(refused.exception.get_dbus_name(),
                                 "org.freedesktop.DBus.Error.InvalidArgs")
        self.bus.application().ActivateAction("alarm-at", dbus.Array([dbus.String("7:45")],
                                                                 signature="v"),
                                          NO_PLATFORM_DATA)
        moved = wait_until(lambda: (lambda s: s is not None and s > 30 * 60 and s)(
            seconds_left(run)))
        self.assertTrue(moved, "alarm-at did not move the alarm")
        self.assertLessEqual(moved, 45 * 60)
        # Snooze follows an end: with none, it is refused, and the alarm stays as it was.
        with self.assertRaises(dbus.DBusException) as refused:
            self.bus.application().ActivateAction("snooze", dbus.Array([], signature="v"),
                                              NO_PLATFORM_DATA)
        self.assertEqual(refused.exception.get_dbus_name(), "org.freedesktop.DBus.Error.Failed")
        self.assertGreater(seconds_left(run), 30 * 60, "the refused snooze replaced the alarm")
        self.assertGoesOnThenEnds(run)  # the alarm counts on with its window closed


if __name__ == "__main__":
    import unittest
    unittest.main()

"""End-to-end: --notify. The end of a count-down reaches the desktop through a real session bus
(a private dbus-daemon) with python3-dbusmock's stand-in notification service, and the window
asks for attention through its WM_HINTS; with --keep-ringing the notification's Stop and its
dismissal end the ring; the timer's "+1 minute" and "Again" count down anew at once. A missing
bus or service costs one line on standard error, nothing else."""

import os
import re
import signal
import subprocess
import time

import dbus
import numpy as np

from program import (AUDIO_RATE, FRAME_BYTES, LOUD, PACED, SILENCE, WM_CLOSE,
                     ProgramTestCase, audio_size, faces_counted, falls_quiet, first_loud_frame,
                     grab_window,
                     may_have_counted, note_line_width, read_face, read_samples, seconds_of,
                     wait_until, setUpModule)  # noqa: F401
from identity import APP_ID
from sessionbus import SessionBus


SERVICE = "org.freedesktop.Notifications"
OBJECT = "/org/freedesktop/Notifications"
TIMER_END = ("Timer has reached 0.", "Counted down from 00:00:00")
COUNTER_END = ("Counter has reached 100 hours.", "Passed 99:59:59 counting up")
ICON = "docs/icons/hicolor/256x256/apps/%s.png" % APP_ID
DISMISSED_BY_USER = 2
# The buffers the mixer may have mixed of the ring before it stopped, not yet in the audio file.
MIXED_AHEAD = int(0.4 * AUDIO_RATE)


def own_errors(run):
    """The program's lines on standard error, without SDL's notice of its disk writer."""
    return run.own_errors().splitlines()


def root_window(run):
    info = subprocess.run(["xwininfo", "-root"], env=run.env, capture_output=True, text=True,
                          check=True, timeout=20).stdout
    return str(int(re.search(r"Window id: (0x[0-9a-f]+)", info).group(1), 16))


# The timer's end offers to count down again, besides any Stop.
RESTARTS = ["add-minute", "+1 minute", "again", "Again"]


def notify_call(replaces, summary_body, critical=True, actions=(), workdir=None):
    """The Notify call the program makes; `workdir` is the run's, whose docs/ has the icon.
    The timer's (critical) offers the restarts after `actions`."""
    summary, body = summary_body
    hints = {"urgency": 2 if critical else 1, "desktop-entry": APP_ID}
    if workdir:
        hints["image-path"] = os.path.join(workdir, ICON)
    buttons = list(actions) + (RESTARTS if critical else [])
    return ("Notify", ["Brindle Alarm Clock", replaces, APP_ID, summary, body, buttons,
                       hints, -1])


class NotifyTest(ProgramTestCase):
    arguments = ("--notify",)

    def setUp(self):
        super().setUp()
        self.bus = None

    def start_bus(self, service=True):
        self.bus = SessionBus(self.scratch, service)
        self.addCleanup(self.bus.stop)
        return self.bus

    def environment(self, **changes):
        if self.bus and "DBUS_SESSION_BUS_ADDRESS" not in changes:
            changes["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return super().environment(**changes)

    def count_down_to_the_end(self, run):
        """From a fresh start: counting down from 00:00:00, the first step ends the timer.
        Returns once the end is shown: a key before it would stop the count instead of
        answering the end."""
        free_line = note_line_width(run.screenshot(), 0)
        run.key("Return")
        run.key("space")
        self.assertEndShown(run, free_line, 1)
        return free_line

    def assertEndShown(self, run, free_line, ends):
        """The message panel shows `ends` ends, at once or within a few seconds."""
        self.assertTrue(wait_until(
            lambda: note_line_width(grab_window(run), ends - 1) > 3 * free_line),
            "the panel does not show end %d" % ends)

    def assertCleanEnd(self, run):
        run.key("Shift_L")  # answers an end still waiting; otherwise it does nothing
        self.assertEnds(run)
        self.assertEqual(own_errors(run), [])

    def test_each_end_notifies_replacing_the_last_and_a_key_withdraws_it(self):
        bus = self.start_bus()
        run = self.start()
        self.count_down_to_the_end(run)
        calls = bus.wait_for_calls(1)
        self.assertEqual(calls, [notify_call(0, TIMER_END, workdir=run.workdir)])
        self.assertTrue(os.path.isfile(calls[0][1][6]["image-path"]), "no icon at image-path")
        run.key("space")  # answers, and only that
        self.assertEqual(bus.wait_for_calls(2)[1:], [("CloseNotification", [1])])
        time.sleep(1.5)
        self.assertEqual(len(bus.calls()), 2, "the answer started the clock into a new end")
        run.key("space")  # starts the clock again: a second end a second later
        calls = bus.wait_for_calls(3)
        self.assertEqual(calls[2:], [notify_call(1, TIMER_END, workdir=run.workdir)])
        run.key("f")
        self.assertEqual(bus.wait_for_calls(4)[3:], [("CloseNotification", [1])])
        run.key("f")  # answered already: nothing more goes to the desktop
        time.sleep(0.5)
        self.assertEqual(len(bus.calls()), 4)
        self.assertCleanEnd(run)

    def test_the_window_asks_for_attention_while_in_the_background_until_a_key(self):
        cases = [
            # (where the focus and the pointer are at the end; urgent after the end; what the
            # user does then)
            ("elsewhere, then a key", "root", (1000, 700), True, "key"),
            ("elsewhere, then the focus", "root", (1000, 700), True, "focus"),
            ("on the window", "window", (320, 100), False, "key"),
        ]
        self.start_bus()
        for where, focus, pointer, urgent, then in cases:
            with self.subTest(where):
                run = self.start()
                run.xdotool("mousemove", *(str(v) for v in pointer))
                run.xdotool("windowfocus", root_window(run) if focus == "root" else run.window)
                self.assertFalse(self.urgent(run), "urgent before the end")
                self.count_down_to_the_end(run)
                self.assertEqual(self.urgent(run), urgent, "urgency hint after the end")
                if then == "key":
                    run.key("f")
                else:
                    run.xdotool("windowfocus", run.window)
                self.assertFalse(self.urgent(run), "the urgency hint stays after the %s" % then)
                self.assertCleanEnd(run)

    def urgent(self, run):
        hints = subprocess.run(["xprop", "-id", run.window, "WM_HINTS"], env=run.env,
                               capture_output=True, text=True, check=True, timeout=20).stdout
        return "urgency hint bit is set" in hints

    def test_stop_and_dismissal_on_the_desktop_end_a_kept_ring(self):
        cases = [
            # (how, signal, signature, arguments, calls that follow it)
            ("Stop", "ActionInvoked", "us", [1, "stop"], [("CloseNotification", [1])]),
            ("dismissed", "NotificationClosed", "uu", [1, DISMISSED_BY_USER], []),
        ]
        for how, member, signature, arguments, after in cases:
            with self.subTest(how):
                bus = self.start_bus()
                run = self.start(arguments=("--notify", "--keep-ringing"))
                self.count_down_to_the_end(run)
                self.assertEqual(bus.wait_for_calls(1),
                                 [notify_call(0, TIMER_END, actions=["stop", "Stop"],
                                              workdir=run.workdir)])
                # Well past one ring, in seconds of sound: the disk writer falls behind a busy
                # machine's clock.
                first = first_loud_frame(self.audio)
                self.assertIsNotNone(first, "no ring")
                self.assertTrue(wait_until(
                    lambda: audio_size(self.audio) // FRAME_BYTES - first >= 4 * AUDIO_RATE,
                    timeout=30), "the ring's four seconds were never written")
                bus.emit(member, signature, arguments)
                emitted = audio_size(self.audio) // FRAME_BYTES
                # The ring stops at some moment after the signal, whenever a busy machine lets
                # the program take it, and stays stopped.
                self.assertTrue(falls_quiet(self.audio, emitted, 1.0),
                                "the ring goes on after %s" % how)
                samples = read_samples(self.audio)
                loud = np.nonzero(np.abs(samples).max(axis=1) > LOUD)[0]
                self.assertTrue(loud.size, "no ring")
                rang = (emitted - loud[0]) / AUDIO_RATE
                self.assertGreater(rang, 3.5, "the ring stopped %.1f s after it began" % rang)
                self.assertEqual(bus.wait_for_calls(1 + len(after))[1:], after)
                self.assertCleanEnd(run)
                run.kill()
                self.bus.stop()
                os.unlink(self.audio)

    def test_plus_one_minute_and_again_answer_the_end_and_count_down_at_once(self):
        cases = [
            # (how, the notification's button or the application's action, the faces a
            # moment later)
            ("+1 minute", "add-minute", ("00:01:00", "00:00:59", "00:00:58")),
            ("Again", "again", ("00:00:03", "00:00:02", "00:00:01")),
            ("again over the bus", "ActivateAction again", ("00:00:03", "00:00:02", "00:00:01")),
        ]
        ended = ("Timer has reached 0.", "Counted down from 00:00:03")
        for how, action, faces in cases:
            with self.subTest(how):
                bus = self.start_bus()
                run = self.start(arguments=("--notify", "--keep-ringing", "--unique",
                                            "--count-down", "0:03", "--start") + PACED)
                self.assertEqual(bus.wait_for_calls(1),
                                 [notify_call(0, ended, actions=["stop", "Stop"],
                                              workdir=run.workdir)])
                self.assertTrue(first_loud_frame(self.audio) is not None, "no ring")
                answered = time.monotonic()
                if action.startswith("ActivateAction"):
                    bus.application().ActivateAction(action.split()[1],
                                                     dbus.Array([], signature="v"),
                                                     dbus.Dictionary({}, signature="sv"))
                else:
                    bus.emit("ActionInvoked", "us", [1, action])
                self.assertEqual(bus.wait_for_calls(2)[1:], [("CloseNotification", [1])])
                # The program stops the ring in the frame that withdraws the notification: what
                # was written once the withdrawal is seen holds the ring but for the buffers the
                # mixer had begun. Only the half second after that is judged, well before the
                # count started again could end and ring anew.
                quiet_from = audio_size(self.audio) // FRAME_BYTES + MIXED_AHEAD
                heard_until = quiet_from + AUDIO_RATE // 2
                face = read_face(run.screenshot())
                self.assertIn(face, set(faces) | set(faces_counted(faces[0], False, answered, run)))
                self.assertNotEqual(run.next_face(face), face, "the count does not run")
                self.assertTrue(wait_until(lambda: audio_size(self.audio) // FRAME_BYTES
                                           >= heard_until, timeout=30), "the writer stalled")
                heard = read_samples(self.audio)[quiet_from:heard_until]
                self.assertLessEqual(int(np.abs(heard).max()), SILENCE,
                                     "the ring goes on after %s" % how)
                run.key("space")  # stops the count, or answers the end it has reached since
                self.assertCleanEnd(run)
                run.kill()
                self.bus.stop()
                os.unlink(self.audio)

    def test_a_service_that_never_answers_costs_nothing_visible(self):
        bus = self.start_bus(service=False)
        bus.connection.request_name(SERVICE)  # the name is owned; nobody reads its calls
        # The desktop's other options meet the same bus: the taskbar's updates, the name.
        run = self.start(arguments=("--notify", "--progress", "--unique") + PACED)
        free_line = self.count_down_to_the_end(run)
        run.key("space")  # answers
        run.key("space")  # a second end, while the first call still waits for its answer
        self.assertEndShown(run, free_line, 2)
        run.key("Shift_L")  # answers the second end
        # Keys still act, and the clock still counts on time, while the calls still wait: a
        # clock that waited for the answer would stall until the call timed out, 25 s; how
        # fast a key acts when paced is test_paced's to judge.
        for _ in range(3):
            run.screenshot_round_trip()
        run.key("Return")  # counting up
        started = time.monotonic()
        run.key("space")
        time.sleep(max(0.0, started + 2.5 - time.monotonic()))
        self.assertIn(seconds_of(read_face(run.screenshot())), may_have_counted(run, started))
        run.key("space")  # stopped: with nothing running, Escape ends the one clock
        self.assertCleanEnd(run)  # the run ends while the calls still wait

    def test_without_bus_or_service_one_line_on_standard_error(self):
        cases = [
            # (what is missing, whether a bus runs, the bus address the program gets)
            ("no session bus", False, "unix:path=/nonexistent/brindle-bus"),
            ("no notification service", True, None),
        ]
        for missing, bus_runs, address in cases:
            with self.subTest(missing):
                self.bus = self.start_bus(service=False) if bus_runs else None
                env = self.environment(DBUS_SESSION_BUS_ADDRESS=address) if address else None
                run = self.start(env=env)
                free_line = self.count_down_to_the_end(run)
                run.key("space")  # answers
                run.key("space")  # a second end says nothing more
                self.assertEndShown(run, free_line, 2)
                samples = read_samples(self.audio)
                self.assertGreater(int(np.abs(samples).max()), LOUD, "no ring")
                run.key("Shift_L")  # answers the second end
                self.assertEnds(run)
                errors = own_errors(run)
                self.assertEqual(len(errors), 1, "standard error: %s" % errors)
                self.assertTrue(errors[0].startswith("brindle-alarm-clock: "), errors)
                if self.bus:
                    self.bus.stop()
                    self.bus = None
                os.unlink(self.audio)

    def test_every_way_the_run_ends_withdraws_the_notification(self):
        ways = [
            # (how, what ends the run)
            ("Escape", "Escape"),
            ("close request", "close"),
            ("hang-up", signal.SIGHUP),
            ("SIGTERM", signal.SIGTERM),
            ("SIGINT", signal.SIGINT),
        ]
        bus = self.start_bus()
        for how, end in ways:
            with self.subTest(how):
                before = len(bus.calls())
                run = self.start()
                self.count_down_to_the_end(run)
                calls = bus.wait_for_calls(before + 1)
                self.assertEqual(calls[before][0], "Notify")
                if end == "Escape":
                    # The end still waits: Escape quits all the same, and the window is gone
                    # at once.
                    run.key("Escape", may_end=True)
                elif end == "close":
                    subprocess.run([WM_CLOSE, run.window], env=run.env, check=True,
                                   timeout=20)
                else:
                    run.process.send_signal(end)
                status, _ = run.wait()
                self.assertEqual(status, 0, how)
                time.sleep(0.5)  # anything more the desktop is sent
                self.assertEqual([call[0] for call in bus.calls()][before:],
                                 ["Notify", "CloseNotification"], how)
                self.assertEqual(own_errors(run), [], how)

    def test_a_session_bus_started_again_is_used_at_the_next_end(self):
        bus = self.start_bus()
        # As a desktop gives it: the socket alone, no guid that only the first bus has.
        address = "unix:path=" + os.path.join(self.scratch, "bus")
        run = self.start(env=self.environment(DBUS_SESSION_BUS_ADDRESS=address))
        self.count_down_to_the_end(run)
        self.assertEqual(bus.wait_for_calls(1), [notify_call(0, TIMER_END, workdir=run.workdir)])
        run.key("f")  # answers
        bus.wait_for_calls(2)
        bus.stop()
        if os.path.exists(os.path.join(self.scratch, "bus")):
            os.unlink(os.path.join(self.scratch, "bus"))
        time.sleep(0.5)  # the clock notices the bus went away as it comes
        bus = self.start_bus()  # again, at the same address
        run.key("space")  # a second end
        calls = bus.wait_for_calls(1)
        self.assertEqual([call[0] for call in calls], ["Notify"],
                         "nothing reached the new bus: %s" % own_errors(run))
        self.assertEqual(calls[0][1][3:5], list(TIMER_END))
        run.key("f")
        self.assertEqual(bus.wait_for_calls(2)[1][0], "CloseNotification")
        self.assertEnds(run)
        errors = own_errors(run)
        self.assertLessEqual(len(errors), 1, "the bus that went away: %s" % errors)

    def test_the_counters_end_says_it_passed_99_59_59(self):
        bus = self.start_bus()
        run = self.start(arguments=("--notify", "--count-down", "99:59:57"))
        run.key("Return")  # counting up from 99:59:57: the end three seconds on
        run.key("space")
        calls = bus.wait_for_calls(1)
        self.assertEqual(calls, [notify_call(0, COUNTER_END, critical=False,
                                             workdir=run.workdir)])
        self.assertCleanEnd(run)


if __name__ == "__main__":
    import unittest
    unittest.main()

"""End-to-end: --count-suspend counts the time the machine is suspended. A suspend is played by
the boot-jump library preloaded into the program: each SIGUSR1 moves the boot clock forward as
the time asleep does, while the monotonic clock, and SDL's tick count with it, stands still."""

import os
import signal
import time

from program import (FRAME_BYTES, SET_BUTTON, ProgramTestCase, audio_size, first_loud_frame,
                     grab_window, may_have_counted, note_line_width, read_face, seconds_of,
                     sleep_until, setUpModule)  # noqa: F401

BOOT_JUMP = os.environ.get("BRINDLE_BOOT_JUMP", "")
SECONDS_TENS_UP = (375, 218)  # inside the up arrow over the tens of the seconds
JUMP_MS = 10 * 60 * 1000      # ten minutes asleep


class SuspendTest(ProgramTestCase):
    """At one frame a second, where a wait before the next frame lasts up to a second."""

    def start_with_jumps(self, *options):
        if not BOOT_JUMP:
            raise RuntimeError("set BRINDLE_BOOT_JUMP (CTest does)")
        env = self.environment(LD_PRELOAD=BOOT_JUMP, BRINDLE_BOOT_JUMP_MS=str(JUMP_MS))
        return self.start(env=env, arguments=("--max-fps", "1") + options)

    def suspend(self, run):
        run.process.send_signal(signal.SIGUSR1)
        return time.monotonic()

    def start_timer_of_thirty_seconds(self, run):
        """Sets 00:00:30 with clicks, counts down and starts; returns when it started."""
        run.click(*SET_BUTTON)
        for _ in range(3):
            run.click(*SECONDS_TENS_UP)
        run.click(*SET_BUTTON)
        run.key("Return")
        started = time.monotonic()
        run.key("space")
        return started

    def test_a_timer_that_runs_out_asleep_ends_at_once_on_waking(self):
        run = self.start_with_jumps("--count-suspend")
        free_line = note_line_width(run.screenshot(), 0)
        silent_until = audio_size(self.audio)
        started = self.start_timer_of_thirty_seconds(run)
        # Just after a step the program sleeps towards the next one, nearly a second away: the
        # frame after the wake must not wait for it.
        sleep_until(started + 2.15)
        before = grab_window(run)
        self.assertIn(30 - seconds_of(read_face(before)), may_have_counted(run, started))
        woke = self.suspend(run)
        sleep_until(woke + 0.4)
        after = grab_window(run)
        self.assertEqual(read_face(after), "00:00:00",
                         "the timer had not ended 0.4 s after the wake")
        self.assertGreater(note_line_width(after, 0), 3 * free_line, "no message at the end")
        self.assertEqual(note_line_width(after, 1), free_line, "more than one message")
        # It rings from the wake on, and does not count again after the end.
        self.assertIsNotNone(first_loud_frame(self.audio, silent_until // FRAME_BYTES), "no ring")
        sleep_until(woke + 1.9)
        later = grab_window(run)
        self.assertEqual(read_face(later), "00:00:00")
        self.assertEqual(note_line_width(later, 1), free_line, "a second message")
        self.assertEnds(run)

    def test_a_stopwatch_shows_the_time_asleep(self):
        run = self.start_with_jumps("--count-suspend")
        started = time.monotonic()
        run.key("space")
        sleep_until(started + 1.6)
        self.suspend(run)
        sleep_until(started + 2.5)
        shown = seconds_of(read_face(grab_window(run)))
        self.assertIn(shown - 600, may_have_counted(run, started), "shows %d s" % shown)
        self.assertEnds(run)

    def test_without_the_option_a_suspend_is_not_counted(self):
        run = self.start_with_jumps()
        started = self.start_timer_of_thirty_seconds(run)
        sleep_until(started + 2.15)
        self.suspend(run)
        sleep_until(started + 3.5)
        face = read_face(grab_window(run))
        self.assertIn(30 - seconds_of(face), may_have_counted(run, started), face)
        self.assertEnds(run)


class CountSuspendOptionTest(ProgramTestCase):
    """--count-suspend takes no value."""

    def test_a_value_is_refused(self):
        run = self.start(arguments=("--count-suspend=yes",), window=False)
        status, output = run.wait()
        self.assertEqual(status, 64)
        self.assertIn("--count-suspend", run.errors())

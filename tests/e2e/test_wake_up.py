"""End-to-end: --wake-up. Refused (a preloaded library refuses the waking clock as the kernel
does for a user without CAP_WAKE_ALARM), it says so in one line, once a run, and the timer still
rings; with a suspend past the end, played by the boot-jump library, the end rings once.

Waking a really suspended machine cannot be tried here (no suspend); the component tests check
the waking timer's arming, operation by operation."""

import os
import signal
import time

import numpy as np

from program import (AUDIO_RATE, NORMAL_LOG, RING_SECONDS, SILENCE, TENTH, ProgramTestCase,
                     audio_size, grab_window, heard, note_line_width, read_face,
                     setUpModule)  # noqa: F401

BOOT_JUMP = os.environ.get("BRINDLE_BOOT_JUMP", "")
ALARM_REFUSED = os.environ.get("BRINDLE_ALARM_REFUSED", "")
REFUSED = ("brindle-alarm-clock: --wake-up: the computer will not be woken for the timer's "
           "end: this session may not set waking alarms (it lacks CAP_WAKE_ALARM)\n")


class WakeUpTest(ProgramTestCase):
    """At one frame a second, as the menu entry runs the clock."""

    def test_refused_one_line_once_and_the_timer_still_rings(self):
        if not ALARM_REFUSED:
            raise RuntimeError("set BRINDLE_ALARM_REFUSED (CTest does)")
        env = self.environment(LD_PRELOAD=ALARM_REFUSED)
        run = self.start(env=env, arguments=("--max-fps", "1", "--wake-up", "--count-down",
                                             "0:01", "--start"))
        heard(self, run, listen=RING_SECONDS + 0.2)  # the whole ring, then silence
        # A second count-down: Space counts down from 00:00:00 and rings again, with no line.
        after = audio_size(self.audio)
        run.key("space")
        heard(self, run, after=after, listen=1.0)
        self.assertEqual(run.own_errors(), REFUSED)
        self.assertEnds(run, NORMAL_LOG)

    def test_a_suspend_past_the_end_rings_once(self):
        if not BOOT_JUMP:
            raise RuntimeError("set BRINDLE_BOOT_JUMP (CTest does)")
        env = self.environment(LD_PRELOAD=BOOT_JUMP, BRINDLE_BOOT_JUMP_MS=str(10 * 60 * 1000))
        run = self.start(env=env, arguments=("--max-fps", "1", "--wake-up", "--count-down",
                                             "0:30", "--start"))
        free_line = note_line_width(run.screenshot(), 0)
        time.sleep(1.5)
        silent_until = audio_size(self.audio)
        run.process.send_signal(signal.SIGUSR1)  # ten minutes asleep
        samples = heard(self, run, after=silent_until, listen=RING_SECONDS + 2)
        ring = int(RING_SECONDS * AUDIO_RATE)
        self.assertLessEqual(int(np.abs(samples[ring + TENTH:]).max()), SILENCE, "a second ring")
        after = grab_window(run)
        self.assertEqual(read_face(after), "00:00:00")
        self.assertGreater(note_line_width(after, 0), 3 * free_line, "no message at the end")
        self.assertEqual(note_line_width(after, 1), free_line, "more than one message")
        # Root may set waking timers; a user without the capability is told so, once.
        self.assertIn(run.own_errors(), ("", REFUSED))
        self.assertEnds(run)


if __name__ == "__main__":
    import unittest
    unittest.main()

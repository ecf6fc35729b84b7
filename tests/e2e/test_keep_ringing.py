"""End-to-end: --keep-ringing. The timer's ring goes on until a key or a click in the window,
which answers it and does nothing else; the next key acts. Escape quits, ringing or not.
Without the option it rings once. Heard in SDL's disk audio file, busy and paced, and with the
mixer wrapping the ring many times a second."""

import os
import time

import numpy as np

from program import (AUDIO_RATE, FRAME_BYTES, LOUD, PACED, RING_SECONDS, SILENCE, TENTH,
                     ProgramTestCase, audio_size, falls_quiet, first_loud_frame, read_samples,
                     tail_samples, wait_until, setUpModule)  # noqa: F401

WRAPS = 100  # of the looping ring at the fast writer's pace, any of which may read as silent


class KeepRingingTest(ProgramTestCase):
    extra = ()  # frames back to back

    def ring_after(self, arguments, listen, answer=None):
        """Counts down to the end, listens `listen` seconds into the ring, answers with the
        key `answer` (or not), listens two seconds more. Returns the samples from the start of
        the ring, the frame at which the answer was sent, and the run."""
        run = self.start(arguments=self.extra + arguments)
        run.key("Return")
        run.key("space")  # counting down from 00:00:00: the first step ends the timer
        began = self.ring_began = first_loud_frame(self.audio)
        self.assertIsNotNone(began, "no ring")

        # Seconds of sound, not of the wall clock: a busy machine lets the audio thread fall
        # behind it.
        def heard_for(seconds):
            return wait_until(lambda: audio_size(self.audio) // FRAME_BYTES - began >=
                              seconds * AUDIO_RATE, timeout=seconds + 10)
        heard_for(listen)
        if answer:
            run.key(answer, settle=False)
        # The key is with the X server now: the ring may stop from here on.
        answered = audio_size(self.audio) // FRAME_BYTES - began
        heard_for(answered / AUDIO_RATE + 2.0)
        return read_samples(self.audio)[began:], answered, run

    def loud_tenths(self, samples):
        return [int(np.abs(samples[i:i + TENTH]).max()) > LOUD
                for i in range(0, len(samples) - TENTH, TENTH)]

    def test_rings_until_a_key_that_only_answers_and_the_next_key_acts(self):
        samples, answered, run = self.ring_after(("--keep-ringing",), listen=6.0, answer="space")
        heard = self.loud_tenths(samples[:answered])
        self.assertGreater(answered / AUDIO_RATE, 2 * RING_SECONDS)
        self.assertTrue(all(heard[:-2]), "the ring breaks off before the key: %s" % heard)
        # The key answered and did nothing else: space did not start the count-down from
        # 00:00:00 again, which would have ended a second later with a ring of its own. When
        # the program took the key is its own affair on a busy machine: the ring stops at some
        # moment after it, and two seconds of silence follow.
        self.assertTrue(falls_quiet(self.audio, self.ring_began + answered, 2.0),
                        "the ring goes on after the key, or space started the clock")
        # The next space acts: counting down from 00:00:00, a new end rings a second later.
        heard_until = audio_size(self.audio) // FRAME_BYTES
        run.key("space")
        self.assertTrue(self.rings_after(heard_until, timeout=30),
                        "space after the answer did not start the clock")
        run.key("space")  # answers the new end
        self.assertEnds(run)

    def test_escape_during_the_ring_quits(self):
        """Escape is not taken for an answer: while the kept ring plays it quits, with the whole
        log and status 0, and the ring ends with the run."""
        run = self.start(arguments=self.extra + ("--keep-ringing",))
        run.key("Return")
        run.key("space")  # counting down from 00:00:00: the first step ends the timer
        began = first_loud_frame(self.audio, timeout=30)
        self.assertIsNotNone(began, "no ring")
        # Past the first ring, in seconds of sound: the ring is the kept one.
        self.assertTrue(wait_until(lambda: audio_size(self.audio) // FRAME_BYTES - began
                                   >= 1.5 * RING_SECONDS * AUDIO_RATE, timeout=30))
        self.assertEnds(run)  # Escape; a run that only answered it would not end
        self.assertEqual(run.own_errors(), "")

    def rings_after(self, frame, timeout):
        """The disk audio file is loud somewhere past `frame` within `timeout` seconds."""
        return first_loud_frame(self.audio, frame, timeout) is not None

    def test_rings_once_without_the_option(self):
        samples, _, run = self.ring_after((), listen=5.0)
        ring = int(RING_SECONDS * AUDIO_RATE)
        self.assertTrue(all(self.loud_tenths(samples[:ring - TENTH])), "the ring is cut short")
        self.assertLessEqual(int(np.abs(samples[ring + TENTH:]).max()), SILENCE,
                             "a second ring")
        self.assertEnds(run)


class PacedKeepRingingTest(KeepRingingTest):
    extra = PACED


class FastWrapKeepRingingTest(ProgramTestCase):
    """The disk writer at a 1 ms delay: the mixer runs many times faster than real time and wraps
    the looping ring dozens of times a second, where SDL_mixer 1.2 may read the channel as
    silent. The first answer still stops the ring."""

    def environment(self, **changes):
        # SDL 3 (beneath sdl2-compat) takes the pace as a scale of real time instead: a
        # hundredth is about SDL 2's millisecond a buffer.
        return super().environment(SDL_DISKAUDIODELAY="1", SDL_AUDIO_DISK_TIMESCALE="0.01",
                                   **changes)

    def tail_is(self, loud, timeout):
        """Within `timeout` seconds, the newest second of audio is loud (or silent) throughout."""
        deadline = time.monotonic() + timeout
        while True:
            peak = int(np.abs(tail_samples(self.audio, AUDIO_RATE)).max(initial=0))
            if (peak > LOUD) == loud and (loud or peak <= SILENCE):
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.05)

    def test_rings_until_a_key_that_only_answers_and_the_next_key_acts(self):
        for number, extra in enumerate(((), PACED) * 2):
            with self.subTest(run=number, extra=extra):
                run = self.start(arguments=extra + ("--keep-ringing",))
                run.key("Return")
                run.key("space")  # counting down from 00:00:00: the first step ends the timer
                self.assertTrue(self.tail_is(loud=True, timeout=30), "no ring")
                # A hundred wraps of the ring, in seconds of sound: the writer's pace is the
                # machine's.
                rung = audio_size(self.audio)
                self.assertTrue(wait_until(lambda: audio_size(self.audio) - rung >=
                                           WRAPS * RING_SECONDS * AUDIO_RATE * FRAME_BYTES,
                                           timeout=120), "the writer stalled")
                self.assertTrue(self.tail_is(loud=True, timeout=0), "the ring stopped alone")
                run.key("f")
                self.assertTrue(self.tail_is(loud=False, timeout=30),
                                "the ring goes on after the key")
                time.sleep(1.0)
                self.assertTrue(self.tail_is(loud=False, timeout=0), "the ring came back")
                self.assertEnds(run)
                os.unlink(self.audio)


if __name__ == "__main__":
    import unittest
    unittest.main()

"""End-to-end: --keep-ringing. The timer's ring goes on until a key or a click in the window,
which then still does what it does; without the option it rings once. Heard in SDL's disk
audio file, busy and paced."""

import time

import numpy as np

from program import (AUDIO_RATE, FRAME_BYTES, LOUD, PACED, SILENCE, ProgramTestCase,
                     audio_size, read_samples, setUpModule)  # noqa: F401

RING_SECONDS = 2.8
TENTH = AUDIO_RATE // 10
HUNDREDTH = AUDIO_RATE // 100
# After the key, the second it takes the count-down to end again, as sound: less the disk
# writer's buffers, which it runs up to a couple of ahead of what the program has mixed.
SECOND_COUNT_SILENCE = 0.6


class KeepRingingTest(ProgramTestCase):
    extra = ()  # frames back to back

    def ring_after(self, arguments, listen, answer=None):
        """Counts down to the end, listens `listen` seconds of sound into the ring, answers
        with the key `answer` (or not), listens three seconds more. Returns the samples from the start of
        the ring, the frame at which the answer was sent, and the run."""
        run = self.start(arguments=self.extra + arguments)
        run.key("Return")
        run.key("space")  # counting down from 00:00:00: the first step ends the timer
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            loud = np.nonzero(np.abs(read_samples(self.audio)).max(axis=1) > LOUD)[0]
            if loud.size:
                break
            time.sleep(0.05)
        self.assertTrue(loud.size, "no ring")
        began = int(loud[0])
        self.wait_for_audio(began + int(listen * AUDIO_RATE))
        answered = audio_size(self.audio) // FRAME_BYTES - began
        if answer:
            run.key(answer)
        self.wait_for_audio(began + answered + 3 * AUDIO_RATE)
        return read_samples(self.audio)[began:], answered, run

    def wait_for_audio(self, frames, timeout=30):
        """Waits until the disk writer has written `frames` frames. Seconds of sound are
        counted in samples, not on the wall clock: on a busy machine the writer falls behind."""
        deadline = time.monotonic() + timeout
        while audio_size(self.audio) // FRAME_BYTES < frames:
            self.assertLess(time.monotonic(), deadline, "the sound stopped coming")
            time.sleep(0.05)

    def loud_tenths(self, samples):
        return [int(np.abs(samples[i:i + TENTH]).max()) > LOUD
                for i in range(0, len(samples) - TENTH, TENTH)]

    def test_rings_until_a_key_that_then_acts(self):
        samples, answered, run = self.ring_after(("--keep-ringing",), listen=6.0, answer="space")
        heard = self.loud_tenths(samples[:answered])
        self.assertGreater(answered / AUDIO_RATE, 2 * RING_SECONDS)
        self.assertTrue(all(heard[:-2]), "the ring breaks off before the key: %s" % heard)
        # The key still did what it does: space started the count-down again, from 00:00:00,
        # which ends a second later with a ring of its own; silence in between, wherever in
        # the sound the key's frame fell (a busy machine delivers the key late).
        hundredths = samples[answered:]
        hundredths = hundredths[:len(hundredths) // HUNDREDTH * HUNDREDTH]
        quiet = np.abs(hundredths).reshape(-1, HUNDREDTH * 2).max(axis=1) <= SILENCE
        self.assertTrue(quiet.any(), "the ring goes on after the key")
        stopped = int(np.argmax(quiet))
        self.assertFalse(quiet[stopped:].all(), "space after the ring did not start the clock")
        silence = int(np.argmin(quiet[stopped:]))
        self.assertGreater(silence / 100, SECOND_COUNT_SILENCE,
                           "the silence between the rings, in seconds")
        second_ring = hundredths[(stopped + silence) * HUNDREDTH:]
        self.assertGreater(int(np.abs(second_ring).max()), LOUD,
                           "space after the ring did not start the clock")
        self.assertEnds(run)

    def test_rings_once_without_the_option(self):
        samples, _, run = self.ring_after((), listen=5.0)
        ring = int(RING_SECONDS * AUDIO_RATE)
        self.assertTrue(all(self.loud_tenths(samples[:ring - TENTH])), "the ring is cut short")
        self.assertLessEqual(int(np.abs(samples[ring + TENTH:]).max()), SILENCE,
                             "a second ring")
        self.assertEnds(run)


class PacedKeepRingingTest(KeepRingingTest):
    extra = PACED


if __name__ == "__main__":
    import unittest
    unittest.main()

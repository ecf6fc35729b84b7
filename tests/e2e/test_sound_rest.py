"""End-to-end: with --max-fps the sound device rests. Against a PulseAudio of the test's own
with a null sink, a paced clock keeps no playback stream open while it is silent, stopped or
running; at the end of a count-down one opens, the ring that reaches the sink is
media/ring.wav, and the stream goes away after it. The log is that of any run."""

import os
import sys
import time
import wave

import numpy as np

from program import (HERE, LOUD, NORMAL_LOG, PACED, SECONDS_ONES_UP, SET_BUTTON, SOURCE_DIR,
                     ProgramTestCase, read_samples, setUpModule)  # noqa: F401

sys.path.insert(0, os.path.join(HERE, "..", "support"))
from soundserver import SoundServer, stop_process  # noqa: E402

RATE = 44100


def ring_samples():
    with wave.open(os.path.join(SOURCE_DIR, "media", "ring.wav")) as ring:
        frames = ring.readframes(ring.getnframes())
    return np.frombuffer(frames, dtype="<i2").reshape(-1, 2)


def first_loud(samples):
    loud = np.nonzero(np.abs(samples).max(axis=1) > LOUD)[0]
    return int(loud[0]) if loud.size else None


class SoundRestTest(ProgramTestCase):
    arguments = PACED

    def setUp(self):
        super().setUp()
        self.server = SoundServer(self.scratch)
        self.addCleanup(self.server.stop)

    def environment(self, **changes):
        env = super().environment(**changes)
        for name in ("XDG_RUNTIME_DIR", "PULSE_SERVER", "HOME"):
            env[name] = self.server.env[name]
        env["SDL_AUDIODRIVER"] = "pulse"
        return env

    def assertStreams(self, expected, what, timeout=0.0):
        """The program has `expected` playback streams open, at once or within `timeout`."""
        deadline = time.monotonic() + timeout
        while True:
            streams = self.server.sink_inputs()
            if len(streams) == expected or time.monotonic() >= deadline:
                break
            time.sleep(0.05)
        self.assertEqual(len(streams), expected, "%s: streams %s" % (what, streams))

    def test_no_stream_while_silent_and_the_ring_reaches_the_sink_whole(self):
        run = self.start()
        self.assertStreams(0, "stopped after the start", timeout=2)
        run.click(*SET_BUTTON)
        for _ in range(3):
            run.click(*SECONDS_ONES_UP)
        run.click(*SET_BUTTON)
        run.key("Return")  # counting down from 00:00:03
        recording = os.path.join(self.scratch, "sink.raw")
        recorder = self.server.record(recording)
        self.addCleanup(stop_process, recorder)
        started = time.monotonic()
        run.key("space")
        time.sleep(1.5)
        self.assertStreams(0, "running, two seconds before the end")
        self.assertStreams(1, "at the end", timeout=5)
        time.sleep(max(0.0, started + 8.5 - time.monotonic()))  # the end at 4 s, the ring 2.8 s
        self.assertStreams(0, "after the ring", timeout=2)
        stop_process(recorder)

        # The ring's first half second arrives sample for sample; after it, every tenth of a
        # second is loud to the end of the ring, as in the disk audio checks: a loaded machine
        # may let the stream run dry for a moment.
        ring = ring_samples()
        heard = read_samples(recording)
        start = first_loud(heard)
        self.assertIsNotNone(start, "nothing reached the sink")
        sent = heard[start - first_loud(ring):][:len(ring)]
        self.assertEqual(len(sent), len(ring), "the ring is cut short at the sink")
        exact = RATE // 2
        difference = np.abs(sent[:exact].astype(int) - ring[:exact].astype(int)).max()
        self.assertLessEqual(difference, 2, "what reached the sink is not media/ring.wav")
        tenth = RATE // 10
        peaks = [int(np.abs(sent[i:i + tenth]).max()) for i in range(0, len(ring) - tenth, tenth)]
        self.assertGreater(min(peaks), LOUD, "the ring breaks off: peaks per 0.1 s %s" % peaks)
        self.assertEnds(run, NORMAL_LOG)

    def test_a_device_that_cannot_be_taken_again_costs_one_line(self):
        run = self.start()
        self.assertStreams(0, "stopped after the start", timeout=2)
        self.server.stop()  # the sound server goes away while the device rests
        run.key("Return")
        run.key("space")  # counting down from 00:00:00: the end comes a second later
        time.sleep(2.0)
        run.key("space")  # and a second end
        time.sleep(2.0)
        self.assertEnds(run, NORMAL_LOG)
        errors = [line for line in run.errors().splitlines() if "brindle-alarm-clock" in line]
        self.assertEqual(len(errors), 1, "standard error:\n" + run.errors())
        self.assertIn("sound device", errors[0])

    def test_a_device_that_failed_to_open_is_tried_again_at_the_next_end(self):
        run = self.start()
        self.assertStreams(0, "stopped after the start", timeout=2)
        self.server.stop()  # the sound server goes away while the device rests
        run.key("Return")
        run.key("space")  # counting down from 00:00:00: the end comes a second later
        deadline = time.monotonic() + 10
        while "sound device" not in run.errors() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn("sound device", run.errors(), "no line for the end without its device")
        self.server = SoundServer(self.scratch)  # back, at the same place
        self.addCleanup(self.server.stop)
        run.key("space")  # a second end, a second later
        self.assertStreams(1, "at the end after the server came back (%s)" % run.errors(),
                           timeout=10)
        self.assertStreams(0, "after the ring", timeout=8)
        run.key("space")  # and a third, as the second: no line more
        self.assertStreams(1, "at the third end", timeout=10)
        self.assertEnds(run, NORMAL_LOG)
        errors = [line for line in run.errors().splitlines() if "brindle-alarm-clock" in line]
        self.assertEqual(len(errors), 1, "standard error:\n" + run.errors())


if __name__ == "__main__":
    import unittest
    unittest.main()

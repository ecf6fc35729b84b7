"""End-to-end: with --max-fps the sound device rests. Against a PulseAudio of the test's own
with a null sink, a paced clock keeps no playback stream open while it is silent, stopped or
running; at the end of a count-down one opens, the ring that reaches the sink is
media/ring.wav, and the stream goes away after it. The log is that of any run."""

import os
import signal
import time
import wave

import numpy as np

from program import (NORMAL_LOG, PACED, SECONDS_ONES_UP, SET_BUTTON, SOURCE_DIR,
                     SoundServerTestCase, grab_window, note_line_width, read_face,
                     read_samples, wait_until, setUpModule)  # noqa: F401
from soundserver import SoundServer, stop_process

RATE = 44100


def ring_samples():
    with wave.open(os.path.join(SOURCE_DIR, "media", "ring.wav")) as ring:
        frames = ring.readframes(ring.getnframes())
    return np.frombuffer(frames, dtype="<i2").reshape(-1, 2)


def sounding(samples):
    """From the first frame that is not silent to the last."""
    sound = np.flatnonzero(samples.any(axis=1))
    return samples[sound[0]:sound[-1] + 1] if sound.size else samples[:0]


def pieces(samples, longest=8):
    """The stretches of sound between silences of more than `longest` frames. Where a busy
    machine lets a stream run dry, the sink plays silence that was never sent, and what comes
    after it follows the silence whole (the sink never rewinds); the ring is never silent for
    more than a few frames once begun."""
    silent = np.concatenate(([0], (samples == 0).all(axis=1).astype(np.int8), [0]))
    edges = np.flatnonzero(np.diff(silent))
    cuts = [0] + [edge for begin, end in zip(edges[::2], edges[1::2]) if end - begin > longest
                  for edge in (begin, end)] + [len(samples)]
    return [samples[begin:end] for begin, end in zip(cuts[::2], cuts[1::2]) if end > begin]


def place(piece, ring, start):
    """The first frame of `ring` from `start` on where `piece` stands, sample for sample (within
    2 of each); None where it stands nowhere."""
    if len(piece) > len(ring) - start:
        return None
    close = (np.abs(ring[start:len(ring) - len(piece) + 1].astype(int) - piece[0]) <= 2)
    for offset in start + np.flatnonzero(close.all(axis=1)):
        if np.abs(ring[offset:offset + len(piece)].astype(int) - piece).max() <= 2:
            return int(offset)
    return None


def stop_and_wait(pid):
    """Stops the process with SIGSTOP and returns once every thread of it has stopped."""
    os.kill(pid, signal.SIGSTOP)

    def stopped():
        tasks = os.listdir("/proc/%d/task" % pid)
        states = []
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/stat" % (pid, task)) as stat:
                    states.append(stat.read().rsplit(")", 1)[1].split()[0])
            except FileNotFoundError:  # a thread that has just ended
                pass
        return all(state in "tT" for state in states)
    if not wait_until(stopped, timeout=20, interval=0.005):
        raise AssertionError("the program did not stop")


class SoundRestTest(SoundServerTestCase):
    arguments = PACED

    rewinds = False

    def assertStreams(self, expected, what, timeout=0.0):
        """The program has `expected` playback streams open, at once or within `timeout`."""
        deadline = time.monotonic() + timeout
        while True:
            streams = self.server.sink_inputs()
            if len(streams) == expected or time.monotonic() >= deadline:
                break
            time.sleep(0.05)
        self.assertEqual(len(streams), expected, "%s: streams %s" % (what, streams))

    def assertNoStreamWhileMoreThanASecondToGo(self, run):
        """Counting down from 00:00:03: once the face shows the count under way with a second
        or more still on it, no playback stream is open. The program is stopped while it is
        looked at, so that the face and the streams are of one moment however slowly a busy
        machine lets the test look; the face is pushed in the frame before the one that
        takes the device again."""
        while True:
            stop_and_wait(run.process.pid)
            try:
                face = read_face(grab_window(run))
                streams = (self.server.sink_inputs() if face in ("00:00:02", "00:00:01")
                           else None)
            finally:
                os.kill(run.process.pid, signal.SIGCONT)
            if streams is not None:
                self.assertEqual(streams, [], "running, %s on the face: streams" % face)
                return
            self.assertEqual(face, "00:00:03", "the count's last seconds went by unseen")
            time.sleep(0.05)

    @staticmethod
    def placed(ring, recording):
        """Where each piece of what the sink has heard so far stands in the ring: (first, end)
        frames, or (None, None) from the first piece that stands nowhere."""
        places = []
        for piece in pieces(sounding(read_samples(recording))):
            at = place(piece, ring, places[-1][1] if places else 0)
            if at is None:
                return places + [(None, None)]
            places.append((at, at + len(piece)))
        return places

    def test_no_stream_while_silent_and_the_ring_reaches_the_sink_whole(self):
        run = self.start()
        self.assertStreams(0, "stopped after the start", timeout=30)
        run.click(*SET_BUTTON)
        for _ in range(3):
            run.click(*SECONDS_ONES_UP)
        run.click(*SET_BUTTON)
        run.key("Return")  # counting down from 00:00:03
        recording = os.path.join(self.scratch, "sink.raw")
        recorder = self.server.record(recording)
        self.addCleanup(stop_process, recorder)
        run.key("space")
        self.assertNoStreamWhileMoreThanASecondToGo(run)
        self.assertStreams(1, "at the end", timeout=30)
        self.assertStreams(0, "after the ring", timeout=30)  # the ring lasts 2.8 s

        # What reached the sink is the ring, sample for sample, from its first frame to its
        # last, in order, with nothing left out between silences. The recorder gets the sink's last fragments a little after the
        # stream has gone.
        ring = sounding(ring_samples())

        def to_its_end():
            places = self.placed(ring, recording)
            return bool(places) and places[-1][1] == len(ring)
        wait_until(to_its_end)
        stop_process(recorder)
        places = self.placed(ring, recording)
        self.assertTrue(places, "nothing reached the sink")
        self.assertTrue(all(at is not None for at, _ in places),
                        "what reached the sink is not media/ring.wav; in order: %s" % places)
        self.assertEqual(places[0][0], 0, "the ring's beginning did not reach the sink")
        self.assertEqual([at for at, _ in places[1:]], [end for _, end in places[:-1]],
                         "pieces of the ring did not reach the sink: %s" % places)
        self.assertEqual(places[-1][1], len(ring), "the ring is cut short at the sink: %s" % places)
        self.assertEnds(run, NORMAL_LOG)

    def end_while_the_server_is_away(self):
        """Starts the clock, stops the sound server while the device rests and sets a count
        down from 00:00:00 going: its end comes a second later, and the device is tried as
        it starts. Returns the run and the width of an empty message line."""
        run = self.start()
        free_line = note_line_width(run.screenshot(), 0)  # a frame the program has drawn
        self.assertStreams(0, "stopped after the start", timeout=30)
        self.server.stop()
        run.key("Return")
        run.key("space")
        return run, free_line

    def assertEndsShown(self, run, free_line, ends):
        """The message panel shows `ends` ends, at once or within a few seconds: until then a
        Space would stop the count rather than start the next."""
        self.assertTrue(wait_until(
            lambda: note_line_width(grab_window(run), ends - 1) > 3 * free_line),
            "the panel does not show end %d" % ends)

    def test_a_device_that_cannot_be_taken_again_costs_one_line(self):
        run, free_line = self.end_while_the_server_is_away()
        self.assertEndsShown(run, free_line, 1)
        run.key("space")  # and a second end
        self.assertEndsShown(run, free_line, 2)
        self.assertEnds(run, NORMAL_LOG)
        errors = [line for line in run.errors().splitlines() if "brindle-alarm-clock" in line]
        self.assertEqual(len(errors), 1, "standard error:\n" + run.errors())
        self.assertIn("sound device", errors[0])

    def test_a_device_that_failed_to_open_is_tried_again_at_the_next_end(self):
        run, free_line = self.end_while_the_server_is_away()
        self.assertEndsShown(run, free_line, 1)
        self.assertIn("sound device", run.errors(), "no line for the end without its device")
        self.server = SoundServer(self.scratch)  # back, at the same place
        self.addCleanup(self.server.stop)
        run.key("space")  # a second end, a second later
        self.assertStreams(1, "at the end after the server came back (%s)" % run.errors(),
                           timeout=30)
        self.assertStreams(0, "after the ring", timeout=30)
        run.key("space")  # and a third, as the second: no line more
        self.assertStreams(1, "at the third end", timeout=30)
        # Ended once the ring has played: SDL waits for a playing stream at the close, which
        # is not this test's to time.
        self.assertStreams(0, "after the third ring", timeout=30)
        self.assertEnds(run, NORMAL_LOG)
        errors = [line for line in run.errors().splitlines() if "brindle-alarm-clock" in line]
        self.assertEqual(len(errors), 1, "standard error:\n" + run.errors())


if __name__ == "__main__":
    import unittest
    unittest.main()

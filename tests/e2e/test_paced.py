"""End-to-end: --max-fps paces the frames, yet a key is acted on at once; the frame count
shows the frames drawn."""

import os
import statistics
import struct
import subprocess
import time

from program import (FRAME_SLOT, FrameCountReader, PACED, ProgramTestCase,
                     setUpModule)  # noqa: F401

# The frame probe (tests/bench/frame_probe.c), preloaded: it notes each push of the screen and
# each key-down the program polls, with the CLOCK_MONOTONIC time that Python's monotonic reads.
PROBE = os.environ.get("BRINDLE_FRAME_PROBE", "")
PROBE_RECORD = struct.Struct("<QIII")  # ns, ticks, kind, argument
PROBE_PUSH, PROBE_KEY_DOWN = 1, 2
POINTER_MOVES = 50  # a second, as a hand moving the mouse


class PacedModeTest(ProgramTestCase):
    """--max-fps 5: at most five frames a second, yet a key is acted on at once."""
    arguments = PACED

    def test_a_key_is_acted_on_at_once(self):
        run = self.start()
        trips = []
        for phase in (0.05, 0.11, 0.17, 0.02, 0.08):
            time.sleep(0.4 + phase)  # at different moments of the frame slot
            trips.append(run.screenshot_round_trip())
        # Waiting for the next slot would add 100 ms on average; sending the key and writing
        # the file take a few tens of milliseconds.
        self.assertLess(statistics.median(trips), FRAME_SLOT / 2,
                        "F12 round trips (s): %s" % ["%.3f" % trip for trip in trips])
        self.assertEnds(run)

    def test_frame_count_shows_the_frames_drawn(self):
        reader = FrameCountReader()
        run = self.start()
        run.key("f")
        time.sleep(3.0)  # no input: only paced frames
        count = reader.read(run.screenshot())
        # A window of a little more than a second holds at most six frames 200 ms apart.
        self.assertIsNotNone(count, "the overlay shows no frame count")
        self.assertTrue(1 <= count <= 6, "the overlay shows %d frames" % count)
        self.assertEnds(run)


def read_probe(path):
    with open(path, "rb") as records:
        data = records.read()
    return [PROBE_RECORD.unpack_from(data, offset)
            for offset in range(0, len(data) - PROBE_RECORD.size + 1, PROBE_RECORD.size)]


def move_pointer(run, seconds):
    """Moves the real pointer over the window for `seconds`; returns the xdotool doing it."""
    steps = []
    for move in range(int(seconds * POINTER_MOVES)):
        steps += ["mousemove", "--window", run.window, str(run.origin[0] + 100 + move * 7 % 440),
                  str(run.origin[1] + 100 + move * 5 % 280), "sleep", "%g" % (1.0 / POINTER_MOVES)]
    return subprocess.Popen(["xdotool"] + steps, env=run.env, stdin=subprocess.DEVNULL)


class PacedPointerTest(ProgramTestCase):
    """--max-fps 1: a pointer moving over the window draws no frames of its own, and a key
    pressed meanwhile is acted on at once."""
    arguments = ("--max-fps", "1")

    def test_pointer_motion_draws_no_frames(self):
        if not PROBE:
            self.skipTest("set BRINDLE_FRAME_PROBE (CTest does)")
        records = os.path.join(self.scratch, "probe.bin")
        run = self.start(env=self.environment(LD_PRELOAD=PROBE, BRINDLE_PROBE_FILE=records))
        time.sleep(1.5)
        mover = move_pointer(run, 5.0)
        time.sleep(0.2)
        began = time.monotonic_ns()
        time.sleep(3.0)
        ended = time.monotonic_ns()
        sent = time.monotonic_ns()
        subprocess.run(["xdotool"] + run.key_command("f"), env=run.env,
                       stdin=subprocess.DEVNULL, check=True, timeout=20)
        mover.wait(20)
        self.assertEnds(run)

        probed = read_probe(records)
        pushes = sum(arg for ns, _, kind, arg in probed
                     if kind == PROBE_PUSH and began <= ns < ended)
        self.assertLessEqual(pushes, 3 + 1, "frames pushed in 3 s of pointer motion")
        keys = [ns for ns, _, kind, arg in probed
                if kind == PROBE_KEY_DOWN and ns >= sent and arg == ord("f")]
        self.assertTrue(keys, "the key was never polled")
        self.assertLess((keys[0] - sent) / 1e9, 0.25, "the key waited for the next frame")

    def test_frame_count_shows_one_frame_a_second(self):
        reader = FrameCountReader()
        run = self.start()
        run.key("f")
        time.sleep(4.5)  # windows since the key hold only paced frames
        self.assertEqual(reader.read(run.screenshot()), 1)
        self.assertEnds(run)


class BusyFrameCountTest(ProgramTestCase):
    """The reader of the frame count tells the busy loop's many frames from paced ones."""

    def test_busy_loop_draws_many_more_frames(self):
        reader = FrameCountReader()
        run = self.start()
        run.key("f")
        time.sleep(2.5)
        self.assertNotIn(reader.read(run.screenshot(), largest=20), range(21))
        self.assertEnds(run)

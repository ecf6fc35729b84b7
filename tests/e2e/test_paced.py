"""End-to-end: --max-fps paces the frames, yet a key is acted on at once; the frame count
shows the frames drawn."""

import os
import subprocess
import time

from program import (FRAME_PROBE, FrameCountReader, PACED, ProgramTestCase, sleep_until,
                     wait_until, setUpModule)  # noqa: F401
from probe_records import KEY_DOWN, PUSH, read_records
from procstatus import status

POINTER_MOVES = 50  # a second, as a hand moving the mouse
MAX_FPS = 1  # a slot long enough that a busy machine delays no key past it
SEND_LATE = 0.2  # s past its moment: a key sent later may meet the next paced frame
SEND_TRIES = 5
WAKE_COUNT_SECONDS = 10  # the wake-ups of a running and of a stopped clock are counted this long


class PacedModeTest(ProgramTestCase):
    """--max-fps 5: at most five frames a second, yet a key is acted on at once."""
    arguments = PACED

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


def main_thread_wakeups(run, seconds):
    """The times the program's main thread went to sleep and was woken again, in `seconds`."""
    def switches():
        return int(status(run.process.pid)["voluntary_ctxt_switches"])
    before = switches()
    time.sleep(seconds)
    return switches() - before


def move_pointer(run, seconds):
    """Moves the real pointer over the window for `seconds`; returns the xdotool doing it."""
    steps = []
    for move in range(int(seconds * POINTER_MOVES)):
        steps += ["mousemove", "--window", run.window, str(run.origin[0] + 100 + move * 7 % 440),
                  str(run.origin[1] + 100 + move * 5 % 280), "sleep", "%g" % (1.0 / POINTER_MOVES)]
    return subprocess.Popen(["xdotool"] + steps, env=run.env, stdin=subprocess.DEVNULL)


class PacedPointerTest(ProgramTestCase):
    """--max-fps 1, the clock running: a key is acted on at once, whenever it comes in the frame
    slot; a pointer moving over the window draws no frames of its own, and a key pressed
    meanwhile is acted on at once too. Stopped, the clock sleeps until woken."""
    arguments = ("--max-fps", str(MAX_FPS))

    def probed_run(self):
        if not FRAME_PROBE:
            self.skipTest("set BRINDLE_FRAME_PROBE (CTest does)")
        records = os.path.join(self.scratch, "probe.bin")
        run = self.start(env=self.environment(LD_PRELOAD=FRAME_PROBE,
                                              BRINDLE_PROBE_FILE=records))
        run.key("space")  # a running clock draws its paced frames; a stopped one sleeps
        return run, records

    def assertKeyTakenAtOnce(self, run, records, delay):
        """Sends f `delay` seconds after a paced frame was pushed; the program must poll it
        before the next paced frame was due: a frame of its own, not the next slot's. Judged
        in the program's records, so that a busy machine that is slow to deliver the key
        (xdotool started, the X server scheduled) does not count."""
        # A test starved of the processor can wake from its sleep near the next frame, where
        # the key would meet that frame's own push: the moment is then aimed at again, in the
        # next slot.
        for _ in range(SEND_TRIES):
            asked = time.monotonic_ns()
            pushed = wait_until(lambda: [ns for ns, _, kind, _ in read_records(records)
                                         if kind == PUSH and ns > asked], interval=0.01)
            self.assertTrue(pushed, "no frame pushed")
            sleep_until(pushed[0] / 1e9 + delay)
            sent = time.monotonic_ns()
            if sent < pushed[0] + (delay + SEND_LATE) * 1e9:
                break
        else:
            self.skipTest("the test never sent its key in time on this busy machine")
        run.key("f", settle=False)
        keys = wait_until(lambda: [ns for ns, _, kind, arg in read_records(records)
                                   if kind == KEY_DOWN and ns >= sent and arg == ord("f")])
        self.assertTrue(keys, "the key was never polled")
        frames = [ns for ns, _, kind, _ in read_records(records) if kind == PUSH]
        last_paced = max(ns for ns in frames if ns < sent)
        self.assertLess(keys[0], last_paced + 10**9 // MAX_FPS,
                        "the key waited for the next frame: polled %.3f s after the frame "
                        "before it" % ((keys[0] - last_paced) / 1e9))

    def test_a_key_is_acted_on_at_once(self):
        run, records = self.probed_run()
        for delay in (0.05, 0.3, 0.55, 0.1, 0.45):  # at different moments of the frame slot
            with self.subTest(delay=delay):
                self.assertKeyTakenAtOnce(run, records, delay)
        self.assertEnds(run)

    def test_pointer_motion_draws_no_frames(self):
        run, records = self.probed_run()
        # The pointer comes into the window before the motion that is counted: its coming in
        # acts (the window has the mouse now) and may draw frames, which must fall before the
        # count however late a busy machine lets the mover begin.
        run.xdotool("mousemove", "--window", run.window, str(run.origin[0] + 100),
                    str(run.origin[1] + 100))
        time.sleep(1.5)
        mover = move_pointer(run, 5.0)
        time.sleep(0.2)
        began = time.monotonic_ns()
        time.sleep(3.0)
        ended = time.monotonic_ns()
        self.assertKeyTakenAtOnce(run, records, 0.2)
        mover.wait(20)
        self.assertEnds(run)
        pushes = sum(arg for ns, _, kind, arg in read_records(records)
                     if kind == PUSH and began <= ns < ended)
        self.assertLessEqual(pushes, 3 + 1, "frames pushed in 3 s of pointer motion")

    def test_a_stopped_clock_sleeps_until_woken(self):
        """Stopped, nothing on the face moves: the clock sleeps until an event comes, while a
        running one wakes for its frames. Counted from the program's own thread, over the same
        time for each."""
        run = self.start()
        run.key("space")
        running = main_thread_wakeups(run, WAKE_COUNT_SECONDS)
        run.key("space")
        stopped = main_thread_wakeups(run, WAKE_COUNT_SECONDS)
        self.assertLess(stopped, running, "wake-ups in %d s stopped, against %d s running"
                        % (WAKE_COUNT_SECONDS, WAKE_COUNT_SECONDS))
        self.assertEnds(run)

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

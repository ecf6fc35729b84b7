"""End-to-end: --max-fps paces the frames, yet a key is acted on at once; the frame count
shows the frames drawn."""

import os
import statistics
import subprocess
import time

from program import (FRAME_SLOT, FrameCountReader, PACED, ProgramTestCase, SCREENSHOT,
                     setUpModule)  # noqa: F401


class PacedModeTest(ProgramTestCase):
    """--max-fps 5: at most five frames a second, yet a key is acted on at once."""
    arguments = PACED

    def screenshot_round_trip(self, run):
        """Seconds from sending F12 to the new screenshot lying complete in the folder."""
        path = os.path.join(run.workdir, SCREENSHOT)
        if os.path.exists(path):
            os.unlink(path)
        sent = time.monotonic()
        subprocess.run(["xdotool", "key", "--window", run.window, "F12"], env=run.env,
                       stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=20)
        while not os.path.exists(path):
            self.assertLess(time.monotonic() - sent, 10, "F12 wrote no screenshot")
            time.sleep(0.002)
        return time.monotonic() - sent

    def test_a_key_is_acted_on_at_once(self):
        run = self.start()
        trips = []
        for phase in (0.05, 0.11, 0.17, 0.02, 0.08):
            time.sleep(0.4 + phase)  # at different moments of the frame slot
            trips.append(self.screenshot_round_trip(run))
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


class BusyFrameCountTest(ProgramTestCase):
    """The reader of the frame count tells the busy loop's many frames from paced ones."""

    def test_busy_loop_draws_many_more_frames(self):
        reader = FrameCountReader()
        run = self.start()
        run.key("f")
        time.sleep(2.5)
        self.assertNotIn(reader.read(run.screenshot(), largest=20), range(21))
        self.assertEnds(run)

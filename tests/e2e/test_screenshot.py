"""End-to-end: F12 saves the window as screenshot.bmp in the working directory."""

import os
import shutil
import subprocess

import numpy as np
from PIL import Image

from program import (BINARY, PACED, ProgramTestCase, SCREENSHOT, SCREEN_SIZE, file_state,
                     grab_window, make_workdir, overlay_area, read_face, wait_until,
                     setUpModule)  # noqa: F401


class ScreenshotTest(ProgramTestCase):
    """F12 saves the frame as screenshot.bmp in the working directory."""

    def test_f12_writes_the_frame_and_a_second_f12_replaces_it(self):
        run = self.start()
        path = os.path.join(run.workdir, SCREENSHOT)
        first = run.screenshot()
        with Image.open(path) as picture:
            self.assertEqual((picture.format, picture.size), ("BMP", SCREEN_SIZE))
        self.assertEqual(read_face(first), "00:00:00")
        first_state = file_state(path)
        run.key("f")
        second = run.screenshot()
        self.assertNotEqual(file_state(path)[0], first_state[0])
        self.assertFalse(np.array_equal(overlay_area(first), overlay_area(second)),
                         "the second screenshot does not show the overlay")
        self.assertEqual(read_face(second), "00:00:00")
        self.assertEnds(run)

    def test_a_disk_slow_to_sync_holds_up_nothing(self):
        # Every wait for the disk takes five seconds: the screenshot is there long before, and
        # the clock goes on at once, busy and paced.
        slow = os.environ.get("BRINDLE_SLOW_SYNC", "")
        if not slow:
            self.skipTest("set BRINDLE_SLOW_SYNC (CTest does)")
        for arguments in ((), PACED):
            with self.subTest(arguments=arguments):
                run = self.start(env=self.environment(LD_PRELOAD=slow), arguments=arguments)
                trips = [run.screenshot_round_trip() for _ in range(2)]
                self.assertLess(max(trips), 2.5, "F12 round trips (s): %s" % trips)
                self.assertEnds(run)

    def test_unwritable_directory_keeps_the_folder_and_says_so(self):
        workdir = make_workdir(self.tmp)
        prefix = ()
        if os.geteuid() == 0:
            # Root writes anywhere: the program runs as nobody in a directory root owns.
            if shutil.which("setpriv") is None:
                self.skipTest("needs setpriv (util-linux) to run the program as nobody")
            prefix = ("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--")
        os.chmod(workdir, 0o555)
        self.addCleanup(os.chmod, workdir, 0o755)
        probe = subprocess.run(
            list(prefix) + ["sh", "-c", 'test -r media/BG.png && test -r docs/icon.bmp && '
                            'test -x "$1" && test -w "$2" && ! test -w .', "probe", BINARY,
                            self.scratch],
            cwd=workdir, stdin=subprocess.DEVNULL, timeout=20)
        if probe.returncode != 0:
            self.skipTest("the user running the program cannot read the media and the program, "
                          "or can write its working directory")
        run = self.start(workdir, command_prefix=prefix)
        before = grab_window(run)
        run.key("F12")
        run.key("f")  # the program goes on and still answers keys
        run.key("F12")
        self.assertTrue(wait_until(lambda: not np.array_equal(overlay_area(before),
                                                              overlay_area(grab_window(run)))),
                        "the overlay did not appear after a failed screenshot")
        self.assertEqual(sorted(os.listdir(workdir)), ["docs", "media"])
        self.assertEqual(run.own_errors(), 2 * "brindle-alarm-clock: screenshot.bmp was not saved: "
                         "Permission denied\n", "one line on standard error for each F12")
        self.assertEnds(run)

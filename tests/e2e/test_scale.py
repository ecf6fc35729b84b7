"""End-to-end: --scale N and --scale auto enlarge the window by whole pixels; the clock inside it
is the same 640 x 480 picture, answers clicks as at N = 1 and saves the same screenshots."""

import os
import re
import subprocess

import numpy as np

from program import (BINARY, ProgramTestCase, SCREENSHOT, SCREEN_SIZE,
                     SECONDS_ONES_UP, SET_BUTTON, grab_window, make_workdir, read_face,
                     up_arrows_area, setUpModule)  # noqa: F401

# The set button's box starts after its picture's first column, x = 463 (strict hit test).
SET_BUTTON_LEFT = 463


def window_size(run):
    info = subprocess.run(["xwininfo", "-id", run.window], env=run.env, capture_output=True,
                          text=True, check=True, timeout=20).stdout
    return (int(re.search(r"Width: (\d+)", info).group(1)),
            int(re.search(r"Height: (\d+)", info).group(1)))


def enlarged(picture, n):
    return picture.repeat(n, axis=0).repeat(n, axis=1)


class ScaleTest(ProgramTestCase):
    """--scale 1, 2 and 3 on a screen large enough for all of them."""
    screen = "3840x2160x24"

    def click_picture(self, run, n, x, y, corner):
        """A real click on the window pixel of the picture's pixel (x, y): its top left one, or
        with `corner` its bottom right one."""
        offset = n - 1 if corner else 0
        run.click(x * n + offset, y * n + offset)

    def screenshot_bytes(self, run):
        run.screenshot()
        with open(os.path.join(run.workdir, SCREENSHOT), "rb") as saved:
            return saved.read()

    def session(self, n):
        """Runs the clock at scale n (None: no option) through set mode; returns the F12 files
        of each stage and checks the window against the pictures."""
        run = self.start(arguments=() if n is None else ("--scale", str(n)))
        try:
            return self.walk_through_set_mode(run, n or 1)
        finally:
            run.kill()  # a failed scale leaves no window behind for the next one

    def walk_through_set_mode(self, run, n):
        self.assertEqual(window_size(run), (SCREEN_SIZE[0] * n, SCREEN_SIZE[1] * n))
        files = [self.screenshot_bytes(run)]
        shot = run.screenshot()
        self.assertTrue(np.array_equal(grab_window(run), enlarged(shot, n)),
                        "the window is not the %d-fold enlargement of the screenshot" % n)
        # The last window pixel of the column left of the box, then the first one inside it.
        self.click_picture(run, n, SET_BUTTON_LEFT, SET_BUTTON[1], corner=True)
        files.append(self.screenshot_bytes(run))
        self.click_picture(run, n, SET_BUTTON_LEFT + 1, SET_BUTTON[1], corner=False)
        for corner in (False, True):
            self.click_picture(run, n, *SECONDS_ONES_UP, corner=corner)
        preset = run.screenshot()
        self.assertEqual(read_face(preset), "00:00:02")
        self.assertFalse(np.array_equal(up_arrows_area(preset), up_arrows_area(shot)),
                         "no arrows in set mode")
        files.append(self.screenshot_bytes(run))
        self.click_picture(run, n, *SET_BUTTON, corner=True)
        files.append(self.screenshot_bytes(run))
        shot = run.screenshot()
        self.assertTrue(np.array_equal(grab_window(run), enlarged(shot, n)),
                        "the window is not the %d-fold enlargement of the screenshot" % n)
        self.assertEnds(run)
        return files

    def test_scaled_window_acts_and_saves_as_unscaled(self):
        unscaled = self.session(None)
        self.assertEqual(unscaled[0], unscaled[1], "a click outside the set button acted")
        self.assertNotEqual(unscaled[1], unscaled[2], "the clicks did nothing")
        for n in (1, 2, 3):
            with self.subTest(scale=n):
                files = self.session(n)
                for stage, (scaled, plain) in enumerate(zip(files, unscaled)):
                    self.assertEqual(scaled, plain, "screenshot %d differs from unscaled" % stage)


class AutoScale:
    """--scale auto: the largest N whose window fits in three quarters of the screen."""
    arguments = ("--scale", "auto")

    def test_auto_chooses_by_the_screen(self):
        run = self.start()
        self.assertEqual(window_size(run), (SCREEN_SIZE[0] * self.n, SCREEN_SIZE[1] * self.n))
        shot = run.screenshot()  # first: the window may not show a frame yet right at the start
        self.assertTrue(np.array_equal(grab_window(run), enlarged(shot, self.n)))
        self.assertEnds(run)


class AutoScaleOnSmallScreenTest(AutoScale, ProgramTestCase):
    screen, n = "1024x768x24", 1


class AutoScaleOnLargeScreenTest(AutoScale, ProgramTestCase):
    screen, n = "3840x2160x24", 3


class BadScaleTest(ProgramTestCase):
    """A wrong --scale starts nothing and ends with status 64."""

    def test_wrong_values(self):
        for value in ("0", "5", "2.5", "big", "", "-1", "22", "auto2", " 2"):
            with self.subTest(value=value):
                result = subprocess.run([BINARY, "--scale", value], cwd=make_workdir(self.tmp),
                                        env=self.environment(), stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, 64)
                self.assertEqual(result.stdout, "", "something was started")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn("--scale", result.stderr)
                self.assertFalse(self.window_exists())

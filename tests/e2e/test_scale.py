"""End-to-end: --scale N and --scale auto enlarge the window, by whole pixels or smoothed at 1.5;
the clock inside it is the same 640 x 480 picture, answers clicks as at N = 1 and saves the same
screenshots.

On Wayland the window is found, measured and read on weston's composited screen: where the
background's top left corner, enlarged, shows is where the window's picture begins, and where
its bottom right corner ends, the picture ends."""

import math
import os
import re
import subprocess

import numpy as np

from program import (BINARY, CORNER, ProgramTestCase, SCREENSHOT, SCREEN_SIZE,
                     SECONDS_ONES_UP, SET_BUTTON, SOURCE_DIR, WAYLAND, WESTON_POINTER_ONTO_X,
                     frame_active, grab_screen, grab_window, load_image, make_workdir,
                     read_face, up_arrows_area, wait_until, weston_output,
                     setUpModule)  # noqa: F401

# The set button's box starts after its picture's first column, x = 463 (strict hit test).
SET_BUTTON_LEFT = 463


def smoothed(picture, axis):
    """Every two pixels along `axis` over three: the first, their mean rounded down, the
    second."""
    first = np.take(picture, range(0, picture.shape[axis], 2), axis=axis).astype(int)
    second = np.take(picture, range(1, picture.shape[axis], 2), axis=axis).astype(int)
    shape = list(picture.shape)
    shape[axis] = shape[axis] * 3 // 2
    spread = np.empty(shape, dtype=np.uint8)
    for offset, part in enumerate((first, (first + second) // 2, second)):
        index = [slice(None)] * picture.ndim
        index[axis] = slice(offset, None, 3)
        spread[tuple(index)] = part
    return spread


def enlarged(picture, scale):
    """The window's picture for `picture` at `scale`: each pixel an n x n square, or at 1.5
    each window pixel the mean of the picture pixels it covers (across, then down)."""
    if scale == 1.5:
        return smoothed(smoothed(picture, 1), 0)
    return picture.repeat(scale, axis=0).repeat(scale, axis=1)


def window_pixels(scale):
    return (int(SCREEN_SIZE[0] * scale), int(SCREEN_SIZE[1] * scale))


def first_over(c, scale):
    """The first window pixel (column or row) that lands on the picture's pixel c."""
    return math.ceil(c * scale)


def last_over(c, scale):
    return math.ceil((c + 1) * scale) - 1


# --- the window on X11 and on Wayland ------------------------------------------------------------

_background = []


def background():
    if not _background:
        _background.append(load_image(os.path.join(SOURCE_DIR, "media", "BG.png")))
    return _background[0]


def find_block(screen, block):
    """The top left corner of the first place on `screen` that shows `block`; None if none."""
    height, width = block.shape[:2]
    ys, xs = np.nonzero((screen[:-height, :-width] == block[0, 0]).all(axis=2))
    for y, x in zip(ys, xs):
        if (screen[y:y + height, x:x + width] == block).all():
            return (int(x), int(y))
    return None


def corners(scale):
    """The background's top left and bottom right corners as the window shows them."""
    window = enlarged(background(), scale)
    side = int(CORNER * scale)
    return window[:side, :side], window[-side:, -side:]


def locate_scaled(env, scale):
    """Where the picture at `scale` begins on weston's screen, once its window has the focus."""
    screen = grab_screen(env)
    origin = find_block(screen, corners(scale)[0])
    if origin is None or not frame_active(screen, *origin):
        return None
    return origin


def find_scaled_window(run, scale):
    if not WAYLAND:
        return run.find_window()
    origin = wait_until(lambda: run.process.poll() is None and locate_scaled(run.env, scale))
    if not origin:
        raise AssertionError("no window at scale %s; the program's output:\n%s\nits errors:\n%s"
                             % (scale, run.output(), run.errors()))
    run.window, run.origin = weston_output(run.env), origin
    run.xdotool(*WESTON_POINTER_ONTO_X, settle=False)  # out of the picture
    return run.window


def window_size(run, scale):
    """The window's width and height: as the X server holds it, or on Wayland from its
    picture's top left corner to where its bottom right corner ends."""
    if WAYLAND:
        bottom_right = corners(scale)[1]
        end = find_block(grab_screen(run.env), bottom_right)
        if end is None:
            return None
        return (end[0] + bottom_right.shape[1] - run.origin[0],
                end[1] + bottom_right.shape[0] - run.origin[1])
    info = subprocess.run(["xwininfo", "-id", run.window], env=run.env, capture_output=True,
                          text=True, check=True, timeout=20).stdout
    return (int(re.search(r"Width: (\d+)", info).group(1)),
            int(re.search(r"Height: (\d+)", info).group(1)))


def grab_scaled(run, scale):
    """The window's picture as the X server (or weston's screen) holds it."""
    if not WAYLAND:
        return grab_window(run)
    run.xdotool(*WESTON_POINTER_ONTO_X, settle=False)  # weston draws it into its screen
    width, height = window_pixels(scale)
    left, top = run.origin
    return grab_screen(run.env, run.window)[top:top + height, left:left + width].copy()


class ScaledTestCase(ProgramTestCase):

    def start_scaled(self, scale, arguments):
        run = self.start(arguments=arguments, window=False)
        find_scaled_window(run, scale)
        self.assertStartedUp(run)
        return run

    def assertShows(self, run, scale, shot):
        """The window comes to hold exactly the screenshot enlarged at `scale`: at once on X11;
        on Wayland once weston has drawn its screen again without the pointer."""
        expected = enlarged(shot, scale)
        self.assertTrue(wait_until(lambda: np.array_equal(grab_scaled(run, scale), expected),
                                   timeout=10),
                        "the window is not the screenshot enlarged %s times" % scale)

    def click_picture(self, run, scale, x, y, corner):
        """A real click on the window pixel over the picture's pixel (x, y): the first one, or
        with `corner` the last one, across and down."""
        over = last_over if corner else first_over
        run.click(over(x, scale), over(y, scale))


class ScaleTest(ScaledTestCase):
    """--scale 1, 1.5, 2 and 3 on a screen large enough for all of them."""
    screen = "3840x2160x24"

    def screenshot_bytes(self, run):
        run.screenshot()
        with open(os.path.join(run.workdir, SCREENSHOT), "rb") as saved:
            return saved.read()

    def session(self, scale):
        """Runs the clock at `scale` (None: no option) through set mode; returns the F12 files
        of each stage and checks the window against the pictures."""
        arguments = () if scale is None else ("--scale", str(scale))
        run = self.start_scaled(scale or 1, arguments)
        try:
            return self.walk_through_set_mode(run, scale or 1)
        finally:
            run.kill()  # a failed scale leaves no window behind for the next one

    def walk_through_set_mode(self, run, scale):
        self.assertEqual(window_size(run, scale), window_pixels(scale))
        files = [self.screenshot_bytes(run)]
        shot = run.screenshot()
        self.assertShows(run, scale, shot)
        # The last window pixel of the column left of the box, then the first one inside it.
        self.click_picture(run, scale, SET_BUTTON_LEFT, SET_BUTTON[1], corner=True)
        files.append(self.screenshot_bytes(run))
        self.click_picture(run, scale, SET_BUTTON_LEFT + 1, SET_BUTTON[1], corner=False)
        for corner in (False, True):
            self.click_picture(run, scale, *SECONDS_ONES_UP, corner=corner)
        preset = run.screenshot()
        self.assertEqual(read_face(preset), "00:00:02")
        self.assertFalse(np.array_equal(up_arrows_area(preset), up_arrows_area(shot)),
                         "no arrows in set mode")
        files.append(self.screenshot_bytes(run))
        self.click_picture(run, scale, *SET_BUTTON, corner=True)
        files.append(self.screenshot_bytes(run))
        shot = run.screenshot()
        self.assertShows(run, scale, shot)
        self.assertEnds(run)
        return files

    def test_scaled_window_acts_and_saves_as_unscaled(self):
        unscaled = self.session(None)
        self.assertEqual(unscaled[0], unscaled[1], "a click outside the set button acted")
        self.assertNotEqual(unscaled[1], unscaled[2], "the clicks did nothing")
        for scale in (1, 1.5, 2, 3):
            with self.subTest(scale=scale):
                files = self.session(scale)
                for stage, (scaled, plain) in enumerate(zip(files, unscaled)):
                    self.assertEqual(scaled, plain, "screenshot %d differs from unscaled" % stage)


class AutoScale:
    """--scale auto: the largest of 1, 1.5, 2, 3 and 4 whose window fits in three quarters of
    the screen."""
    arguments = ("--scale", "auto")

    def test_auto_chooses_by_the_screen(self):
        run = self.start_scaled(self.scale, self.arguments)
        self.assertEqual(window_size(run, self.scale), window_pixels(self.scale))
        shot = run.screenshot()  # first: the window may not show a frame yet right at the start
        self.assertShows(run, self.scale, shot)
        self.assertEnds(run)


class AutoScaleOnSmallScreenTest(AutoScale, ScaledTestCase):
    screen, scale = "1024x768x24", 1


class AutoScaleOnLargeScreenTest(AutoScale, ScaledTestCase):
    screen, scale = "3840x2160x24", 3


class AutoScaleOnFullHdTest(AutoScale, ScaledTestCase):
    """The most common screen: 960 x 720, smoothed, and a real click on the set button where
    the window shows it enters set mode."""
    screen, scale = "1920x1080x24", 1.5

    def test_the_set_button_is_clicked_where_it_shows(self):
        run = self.start_scaled(self.scale, self.arguments)
        self.assertEqual(window_size(run, self.scale), (960, 720))
        before = run.screenshot()
        self.assertEqual(before.shape, (SCREEN_SIZE[1], SCREEN_SIZE[0], 3))
        self.assertShows(run, self.scale, before)
        run.click(*(int(c * self.scale) for c in SET_BUTTON))
        after = run.screenshot()
        self.assertEqual(after.shape, (SCREEN_SIZE[1], SCREEN_SIZE[0], 3), "F12's picture")
        self.assertFalse(np.array_equal(up_arrows_area(after), up_arrows_area(before)),
                         "no arrows: the click did not enter set mode")
        self.assertShows(run, self.scale, after)
        self.assertEnds(run)


class BadScaleTest(ProgramTestCase):
    """A wrong --scale starts nothing and ends with status 64."""

    def test_wrong_values(self):
        for value in ("0", "5", "2.5", "0.5", "1.50", "1,5", "big", "", "-1", "22", "auto2",
                      " 2"):
            with self.subTest(value=value):
                result = subprocess.run([BINARY, "--scale", value], cwd=make_workdir(self.tmp),
                                        env=self.environment(), stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, 64)
                self.assertEqual(result.stdout, "", "something was started")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn("--scale", result.stderr)
                self.assertFalse(self.window_exists())

"""End-to-end tests of Brindle Alarm Clock.

The real program runs in an Xvfb server of its own, is driven with xdotool (keys sent to its
window, clicks made with the real pointer), and is read through what a person or a script would
see of it: its log on standard output, its exit status, the screenshots F12 writes, and the
samples SDL's disk audio driver writes in place of a sound card.

Environment (set by CTest): BRINDLE_BINARY, the program; BRINDLE_WM_CLOSE, the helper that asks
a window to close as a desktop's close button does; BRINDLE_SOURCE_DIR, the repository root
with media/ and docs/. BRINDLE_SDL_LIBRARY, when set, is the SDL 1.2 library the program must
load (sdl12-compat, chosen with LD_LIBRARY_PATH); the suite checks that it does.
"""

import ctypes
import io
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb import Xvfb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.environ.get("BRINDLE_BINARY", "")
WM_CLOSE = os.environ.get("BRINDLE_WM_CLOSE", "")
SOURCE_DIR = os.environ.get("BRINDLE_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
SDL_LIBRARY = os.environ.get("BRINDLE_SDL_LIBRARY", "")

WINDOW_TITLE = "Brindle Alarm Clock"
SCREEN_SIZE = (640, 480)
SCREENSHOT = "screenshot.bmp"
STEP = 0.3  # the program takes one event per frame: leave it time between input steps

# --- the log ---------------------------------------------------------------------------------


def wrapped(prefix):
    """A log line "***<prefix>: <any text>***" whose text comes from a library."""
    return re.compile(re.escape("***" + prefix + ": ") + ".*" + re.escape("***"))


SDL_STARTING = [
    "FPS class constructed.",
    "DigiClock class constructed.",
    "Note class constructed.",
    "",
    "Starting the engine. Vroom, vroom.",
    "",
    "Starting SDL.",
]
SDL_STARTED = SDL_STARTING + ["SDL initalized."]
ENGINE_STARTED = SDL_STARTED + [
    "",
    "Starting the audio system.",
    "SDL_mixer initalized.",
    "Freq=44100",
    "Frmt=AUDIO_S16LSB",
    "Channels=2",
    "All channels allocated successfully.",
    "",
    "Starting SDL_ttf.",
    "SDL_ttf initalized.",
    "",
    "Engine started.",
    "",
    "Setting up video...",
    "Video setup.",
    "Width=640,Height=480,BPP=32",
    "",
]
PICTURES = ["BG.png", "colon.png", "cover.png", "second.png", "secondhand_cover.png",
            "arrow_up.png", "arrow_down.png", "light_on.png", "button_on.png",
            "button_off.png", "logo.png"]
TEXTURES_LOADED = ENGINE_STARTED + ["Loaded media/%s." % name for name in PICTURES] + [
    "All textures loaded.",
    "Loaded fonts.",
]
SHUT_DOWN = ["", "SDL_ttf shutdown.", "SDL_mix closed.", "SDL closed."]
LOADING_FAILED = ["***Resources failed to open.***"] + SHUT_DOWN
NORMAL_LOG = TEXTURES_LOADED + ["All resources loaded."] + SHUT_DOWN
# After a failed start the mixer was never opened, and says so while it is closed.
FAILED_START_SHUT_DOWN = [
    "",
    "SDL_ttf shutdown.",
    "***Error getting number of times audio opened.***",
    "***SDL_mix not even open.***",
    "SDL_mix closed.",
    "SDL closed.",
]

# --- reading the picture ---------------------------------------------------------------------

# Each digit's ink: 22 columns from these left edges, rows 228 to 259 (hh:mm:ss).
DIGIT_LEFT = (232, 263, 298, 329, 364, 395)
DIGIT_TOP = 228
# The middle of each seven-segment bar, relative to the digit's top left corner.
SEGMENT_CENTRES = {
    "a": (11, 1),   # top
    "b": (20, 8),   # top right
    "c": (20, 23),  # bottom right
    "d": (11, 30),  # bottom
    "e": (1, 23),   # bottom left
    "f": (1, 8),    # top left
    "g": (11, 15),  # middle
}
SEGMENTS_OF_DIGIT = {
    "abcdef": "0", "bc": "1", "abdeg": "2", "abcdg": "3", "bcfg": "4",
    "acdfg": "5", "acdefg": "6", "abc": "7", "abcdefg": "8", "abcdfg": "9",
}


def is_lit(pixel):
    """A lit segment is bright red ink; an unlit one shows as a faint dark red."""
    red, green, blue = (int(v) for v in pixel[:3])
    return red >= 200 and green <= 80 and blue <= 80


def read_digit(image, left):
    lit = "".join(segment for segment, (dx, dy) in sorted(SEGMENT_CENTRES.items())
                  if is_lit(image[DIGIT_TOP + dy, left + dx]))
    return SEGMENTS_OF_DIGIT.get(lit, "?")


def read_face(image):
    """The time the clock face shows, as "hh:mm:ss"; "?" for a digit that reads as none."""
    digits = [read_digit(image, left) for left in DIGIT_LEFT]
    return "%s%s:%s%s:%s%s" % tuple(digits)


def seconds_of(face):
    hours, minutes, seconds = (int(part) for part in face.split(":"))
    return 3600 * hours + 60 * minutes + seconds


def dark_ink_width(image, left, top, right, bottom):
    """Columns holding dark (text) pixels in the box, from the first to the last."""
    box = image[top:bottom, left:right, :3].astype(int)
    columns = np.nonzero((box.max(axis=2) < 100).any(axis=0))[0]
    return 0 if columns.size == 0 else int(columns[-1] - columns[0] + 1)


def title_width(image):
    return dark_ink_width(image, 60, 315, 300, 338)


def note_line_width(image, line):
    """Lines start at y = 336, alternately 12 and 13 pixels apart; the ink starts two rows
    down, below the descenders of the line above."""
    top = 336 + 25 * line // 2 + 2
    return dark_ink_width(image, 60, top, 300, top + 10)


def overlay_area(image):
    return image[20:115, 480:630]


def load_image(path):
    with Image.open(path) as picture:
        return np.asarray(picture.convert("RGB")).copy()


# --- one run of the program ------------------------------------------------------------------


def make_workdir(parent, missing=None, fifo=None):
    """A fresh working directory as the program expects it: media/ and docs/ beside it. With
    `missing` (a media file's name), media/ is a folder of links to every media file but that
    one; with `fifo` (a path such as "media/BG.png" or "docs/icon.bmp"), that file is a named
    pipe that nobody writes."""
    workdir = tempfile.mkdtemp(dir=parent)
    os.chmod(workdir, 0o755)
    odd = {os.path.join("media", missing)} if missing else set()
    if fifo:
        odd.add(fifo)
    for folder in ("media", "docs"):
        source = os.path.join(SOURCE_DIR, folder)
        if not any(path.startswith(folder + "/") for path in odd):
            os.symlink(source, os.path.join(workdir, folder))
            continue
        os.mkdir(os.path.join(workdir, folder))
        for name in os.listdir(source):
            if os.path.join(folder, name) not in odd:
                os.symlink(os.path.join(source, name), os.path.join(workdir, folder, name))
    if fifo:
        os.mkfifo(os.path.join(workdir, fifo))
    return workdir


class Run:
    """The program running in `workdir`. Its standard output is read line by line as it comes,
    so a test can tell what was printed before it acts."""

    def __init__(self, workdir, env, command_prefix=(), arguments=(), read_lines=None,
                 binary=None):
        """With `read_lines`, the reader closes the pipe after that many lines, as a log
        reader that goes away does. `binary` is the program to run, BINARY by default."""
        self.workdir = workdir
        self.read_lines = read_lines
        self.env = env
        self.window = None
        self.lines = []
        self.changed = threading.Condition()
        self.stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            list(command_prefix) + [binary or BINARY] + list(arguments), cwd=workdir, env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in iter(self.process.stdout.readline, b""):
            with self.changed:
                self.lines.append(raw.decode("utf-8", "replace"))
                self.changed.notify_all()
            if self.read_lines is not None and len(self.lines) >= self.read_lines:
                self.process.stdout.close()
                break
        with self.changed:
            self.lines.append(None)  # end of output
            self.changed.notify_all()

    def output(self):
        with self.changed:
            return "".join(line for line in self.lines if line is not None)

    def wait_for_line(self, text, timeout=20):
        """True once `text` was printed as a whole line; False at the end of output or on
        timeout."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                if text + "\n" in self.lines:
                    return True
                if None in self.lines or not self.changed.wait(deadline - time.monotonic()):
                    return text + "\n" in self.lines

    def find_window(self, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            windows = find_windows(self.env)
            if windows:
                self.window = windows[0]
                return self.window
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("no window; the program's status: %s; its output:\n%s"
                                     "\nits errors:\n%s"
                                     % (self.process.poll(), self.output(), self.errors()))
            time.sleep(0.1)

    def xdotool(self, *arguments, may_end=False):
        """Runs xdotool on the program's display. With `may_end`, the command may fail because
        the program ended on it: it quits on a key's press, and its window can be gone before
        xdotool sends the release."""
        result = subprocess.run(["xdotool"] + list(arguments), env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=20)
        if result.returncode != 0 and may_end:
            try:
                self.process.wait(5)
                return
            except subprocess.TimeoutExpired:
                pass
        if result.returncode != 0:
            raise AssertionError("xdotool %s failed (%s); the program's status: %s; its output:\n%s"
                                 "\nits errors:\n%s" % (" ".join(arguments), result.stderr.strip(),
                                                       self.process.poll(), self.output(),
                                                       self.errors()))
        time.sleep(STEP)

    def key(self, name, may_end=False):
        self.xdotool("key", "--window", self.window, name, may_end=may_end)

    def click(self, x, y):
        """A left click with the real pointer at (x, y) in the window."""
        self.xdotool("mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def screenshot(self, timeout=10):
        """Presses F12 and returns the picture the program wrote, as an RGB array."""
        path = os.path.join(self.workdir, SCREENSHOT)
        before = file_state(path)
        self.key("F12")
        deadline = time.monotonic() + timeout
        while True:
            now = file_state(path)
            if now is not None and now != before and now[1] == bmp_size(*SCREEN_SIZE):
                break
            if time.monotonic() > deadline:
                raise AssertionError("F12 wrote no new %s" % SCREENSHOT)
            time.sleep(0.05)
        time.sleep(0.2)  # the header is completed last
        return load_image(path)

    def wait(self, timeout=20):
        """Waits for the end of the run; returns (exit status, standard output)."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("the program did not end within %s s" % timeout)
        self.kill()  # closes the pipe and the error file
        return status, self.output()

    def finish(self, key="Escape"):
        self.key(key, may_end=True)
        return self.wait()

    def errors(self):
        """What the program wrote to standard error so far."""
        if self.stderr.closed:
            return self.error_text
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(10)
        self.process.stdout.close()
        if not self.stderr.closed:
            self.error_text = self.errors()
            self.stderr.close()


def find_windows(env):
    """The ids of the windows titled like the program's on the display in `env`."""
    result = subprocess.run(
        ["xdotool", "search", "--name", "^%s$" % re.escape(WINDOW_TITLE)], env=env,
        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
    return result.stdout.split()


def file_state(path):
    try:
        info = os.stat(path)
    except FileNotFoundError:
        return None
    return (info.st_mtime_ns, info.st_size, info.st_ino)


def bmp_size(width, height):
    """A 24-bit BMP: 54 bytes of header, rows padded to 4 bytes."""
    return 54 + height * ((3 * width + 3) // 4 * 4)


# --- the disk audio --------------------------------------------------------------------------

AUDIO_RATE = 44100
FRAME_BYTES = 4  # signed 16-bit little-endian, two channels
SILENCE = 16     # the largest sample still taken for silence
LOUD = 3000      # a sample the ring reaches many times in every tenth of a second


def read_samples(path):
    """The disk audio file's whole frames so far, as an array of (left, right) samples."""
    with open(path, "rb") as audio:
        data = audio.read()
    data = data[:len(data) // FRAME_BYTES * FRAME_BYTES]
    return np.frombuffer(data, dtype="<i2").reshape(-1, 2)


def audio_size(path):
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


# --- the test classes ------------------------------------------------------------------------


def setUpModule():
    missing = [name for name, value in (("BRINDLE_BINARY", BINARY), ("BRINDLE_WM_CLOSE", WM_CLOSE))
               if not value]
    if missing:
        raise RuntimeError("set %s (CTest does)" % " and ".join(missing))
    if SDL_LIBRARY:
        linked = subprocess.run(["ldd", BINARY], capture_output=True, text=True, check=True).stdout
        if "libSDL-1.2.so.0 => %s " % SDL_LIBRARY not in linked:
            raise RuntimeError("the program does not load %s:\n%s" % (SDL_LIBRARY, linked))


class ProgramTestCase(unittest.TestCase):
    """One Xvfb for the class; each test starts the program in fresh directories of its own."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="brindle-e2e-")
        os.chmod(cls.tmp, 0o755)  # a program run as another user must reach its directories
        try:
            cls.xvfb = Xvfb(cls.tmp)
        except BaseException:
            shutil.rmtree(cls.tmp, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        # The disk audio file goes where any user may write it.
        self.scratch = tempfile.mkdtemp(dir=self.tmp)
        os.chmod(self.scratch, 0o777)
        self.audio = os.path.join(self.scratch, "audio.raw")

    def environment(self, **changes):
        """The program's environment: this class's display and the disk audio driver; a change
        to None removes the variable."""
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("SDL_") and name not in ("DISPLAY", "XAUTHORITY")}
        env.update(DISPLAY=self.xvfb.display, SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=self.audio, SDL_DISKAUDIODELAY="90")
        for name, value in changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    arguments = ()  # the program's command line in this class's runs

    def start(self, workdir=None, env=None, command_prefix=(), window=True, arguments=None,
              read_lines=None):
        """Starts the program; with `window`, waits for its window and its whole start-up log."""
        run = Run(workdir or make_workdir(self.tmp), env or self.environment(), command_prefix,
                  self.arguments if arguments is None else arguments, read_lines)
        self.addCleanup(run.kill)
        if window:
            run.find_window()
            self.assertStartedUp(run)
        return run

    def assertStartedUp(self, run):
        """The start-up log has come through the pipe while the program still runs."""
        self.assertTrue(run.wait_for_line("All resources loaded."),
                        "no 'All resources loaded.' line came while the program runs; so far:\n"
                        + run.output())
        self.assertIsNone(run.process.poll(), "the program ended")
        self.assertLog(run.output(), TEXTURES_LOADED + ["All resources loaded."], run)

    def assertLog(self, output, expected, run):
        """The whole output, line by line: strings match exactly, patterns as a whole line."""
        details = "; whole log:\n%s\nstandard error:\n%s" % (output, run.errors())
        self.assertTrue(output.endswith("\n"), "the log does not end with a newline" + details)
        actual = output[:-1].split("\n")
        for number, (line, want) in enumerate(zip(actual, expected), 1):
            matches = want.fullmatch(line) if isinstance(want, re.Pattern) else line == want
            self.assertTrue(matches, "log line %d is %r, expected %r%s"
                            % (number, line, getattr(want, "pattern", want), details))
        self.assertEqual(len(actual), len(expected), "wrong number of log lines" + details)

    def assertEnds(self, run, expected_log=NORMAL_LOG, expected_status=0, key="Escape"):
        """Ends the run with `key` (None: waits for it to end by itself), then checks the whole
        log and the exit status."""
        status, output = run.finish(key) if key else run.wait()
        self.assertLog(output, expected_log, run)
        self.assertEqual(status, expected_status, "exit status; log:\n" + output)

    def window_exists(self):
        return bool(find_windows(self.environment()))


class RunLogTest(ProgramTestCase):
    """The log of a run on standard output, and how a run ends."""

    def test_normal_run_logs_as_it_goes_and_escape_ends_it(self):
        # start() reads the start-up log through the pipe while the program still runs:
        # nothing may be held back until the end.
        run = self.start()
        self.assertEnds(run)
        self.assertFalse(self.window_exists())

    def test_close_request_ends_the_run_like_escape(self):
        run = self.start()
        subprocess.run([WM_CLOSE, run.window], env=self.environment(), check=True, timeout=20,
                       stdin=subprocess.DEVNULL)
        self.assertEnds(run, key=None)

    def test_start_up_failures(self):
        loading_failed = LOADING_FAILED
        picture_missing = [wrapped("Image not loaded"), "***Error loading textures.***"]
        cases = [
            # (what is wrong, missing media file, environment changes, log, exit status)
            ("first picture missing", "BG.png", {},
             ENGINE_STARTED + picture_missing + loading_failed, 2),
            ("a picture missing", "cover.png", {},
             ENGINE_STARTED + ["Loaded media/BG.png.", "Loaded media/colon.png."]
             + picture_missing + loading_failed, 2),
            ("last picture missing", "logo.png", {},
             ENGINE_STARTED + ["Loaded media/%s." % name for name in PICTURES[:-1]]
             + picture_missing + loading_failed, 2),
            ("sound missing", "ring.wav", {},
             TEXTURES_LOADED + [wrapped("Failed to load sound"), "***Error loading sounds.***"]
             + loading_failed, 2),
            ("no display", None, {"SDL_VIDEODRIVER": "x11", "DISPLAY": None},
             SDL_STARTING + [wrapped("SDL failed to init"), "***SDL_Init_Fail***"]
             + FAILED_START_SHUT_DOWN, 1),
            ("mixer cannot open", None, {"SDL_DISKAUDIOFILE": "/nonexistent-dir/audio.raw"},
             SDL_STARTED + ["", "Starting the audio system.", wrapped("SDL_mixer failed to init"),
                            "***Quitting because of failed SDL_mix init.***",
                            "***Mix_Init_Fail***"] + FAILED_START_SHUT_DOWN, 1),
        ]
        for case, missing, changes, log, exit_status in cases:
            with self.subTest(case):
                run = self.start(make_workdir(self.tmp, missing), self.environment(**changes),
                                 window=False)
                self.assertEnds(run, log, exit_status, key=None)
                self.assertFalse(self.window_exists(), "a window stays after the failed start")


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

    def test_unwritable_directory_changes_nothing(self):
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
        time.sleep(0.5)
        self.assertFalse(np.array_equal(overlay_area(before), overlay_area(grab_window(run))),
                         "the overlay did not appear after a failed screenshot")
        self.assertEqual(sorted(os.listdir(workdir)), ["docs", "media"])
        self.assertEnds(run)


def grab_window(run):
    """The window's picture as the X server holds it, for when the program cannot save one."""
    png = subprocess.run(["import", "-window", run.window, "png:-"], env=run.env,
                         stdin=subprocess.DEVNULL, capture_output=True, check=True,
                         timeout=20).stdout
    return load_image(io.BytesIO(png))


# Where to click: the middle of the set button, and inside the seconds-ones up arrow.
SET_BUTTON = (485, 249)
SECONDS_ONES_UP = (406, 218)
FACE_TIME = re.compile(r"\d\d:\d\d:\d\d")


def up_arrows_area(image):
    return image[212:224, 233:416]


def dial_area(image):
    return image[60:190, 30:160]


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.monotonic()))


class ClockTest(ProgramTestCase):
    """The clock as a person uses it: keys, clicks, what the window shows and what it plays."""

    def assertFace(self, image, expected):
        self.assertEqual(read_face(image), expected)

    def test_count_down_from_a_clicked_preset_rings_after_zero(self):
        run = self.start()
        fresh = run.screenshot()
        free_line = note_line_width(fresh, 0)
        run.click(*SET_BUTTON)
        for _ in range(3):
            run.click(*SECONDS_ONES_UP)
        preset = run.screenshot()
        self.assertFalse(np.array_equal(up_arrows_area(preset), up_arrows_area(fresh)),
                         "no arrows in set mode")
        self.assertFace(preset, "00:00:03")
        run.click(*SET_BUTTON)
        run.key("Return")
        ready = run.screenshot()
        self.assertTrue(np.array_equal(up_arrows_area(ready), up_arrows_area(fresh)),
                        "arrows still shown after set mode")
        self.assertFace(ready, "00:00:03")
        self.assertGreater(title_width(ready), title_width(fresh) + 20,
                           "the title does not read Counting: DOWN")

        silent_until = audio_size(self.audio)
        started = time.monotonic()
        run.key("space")
        sleep_until(started + 1.5)
        running = run.screenshot()
        self.assertIn(read_face(running), ("00:00:03", "00:00:02", "00:00:01"))
        self.assertEqual(note_line_width(running, 0), free_line, "a message before the end")
        sleep_until(started + 5.0)
        ended = run.screenshot()
        self.assertFace(ended, "00:00:00")
        self.assertGreater(note_line_width(ended, 0), 3 * free_line, "no message at the end")

        # Silence until space; the ring once the timer has passed 00:00:00, about four seconds
        # later, and then the whole ring rather than a short beep.
        start_frame = silent_until // FRAME_BYTES
        samples = read_samples(self.audio)
        self.assertGreater(start_frame, 0, "no audio written before space")
        self.assertLessEqual(int(np.abs(samples[:start_frame]).max()), SILENCE,
                             "sound before the timer started")
        loud = np.nonzero(np.abs(samples[start_frame:]).max(axis=1) > LOUD)[0]
        self.assertTrue(loud.size, "no ring in the audio")
        ring_frame = start_frame + int(loud[0])
        self.assertTrue(3.5 <= (ring_frame - start_frame) / AUDIO_RATE <= 5.5,
                        "the ring starts %.2f s of audio after space"
                        % ((ring_frame - start_frame) / AUDIO_RATE))
        ring_end = ring_frame + int(2.5 * AUDIO_RATE)
        deadline = time.monotonic() + 10
        while len(samples) < ring_end and time.monotonic() < deadline:
            time.sleep(0.2)
            samples = read_samples(self.audio)
        window = AUDIO_RATE // 10
        peaks = [int(np.abs(samples[frame:frame + window]).max())
                 for frame in range(ring_frame, ring_end, window)]
        self.assertTrue(len(samples) >= ring_end and min(peaks) > LOUD,
                        "the ring is cut short: peaks per 0.1 s %s" % peaks)

        self.assertEnds(run)

    def test_count_up_advances_and_space_stops_it(self):
        run = self.start()
        fresh = run.screenshot()
        started = time.monotonic()
        run.key("space")
        sleep_until(started + 2.5)
        counting = run.screenshot()
        face = read_face(counting)
        self.assertRegex(face, FACE_TIME)
        self.assertTrue(2 <= seconds_of(face) <= 4, "counted %s in about 2.5 s" % face)
        self.assertFalse(np.array_equal(dial_area(counting), dial_area(fresh)),
                         "the second hand did not move")
        run.key("space")
        stopped = run.screenshot()
        time.sleep(1.5)
        still = run.screenshot()
        self.assertRegex(read_face(stopped), FACE_TIME)
        self.assertGreaterEqual(seconds_of(read_face(stopped)), seconds_of(face))
        self.assertEqual(read_face(still), read_face(stopped), "the count goes on after space")
        self.assertTrue(np.array_equal(dial_area(still), dial_area(stopped)),
                        "the second hand goes on after space")
        run.key("r")
        self.assertFace(run.screenshot(), "00:00:00")
        self.assertEnds(run)

    def test_f_shows_and_hides_the_overlay(self):
        run = self.start()
        fresh = run.screenshot()
        run.key("f")
        shown = run.screenshot()
        run.key("f")
        hidden = run.screenshot()
        self.assertFalse(np.array_equal(overlay_area(shown), overlay_area(hidden)),
                         "f shows no overlay")
        self.assertTrue(np.array_equal(overlay_area(hidden), overlay_area(fresh)),
                        "the overlay stays after a second f")
        self.assertFace(shown, "00:00:00")
        self.assertEnds(run)

    def test_return_switches_the_panel_title(self):
        run = self.start()
        up = title_width(run.screenshot())
        run.key("Return")
        down = title_width(run.screenshot())
        run.key("Return")
        self.assertGreater(down, up + 20, "Return did not switch to Counting: DOWN")
        self.assertEqual(title_width(run.screenshot()), up, "a second Return did not switch back")
        self.assertEnds(run)


def not_regular(prefix):
    """A failure line "***<prefix>: <text>***" whose text names a file that is not a regular
    file."""
    return re.compile(re.escape("***" + prefix + ": ") + ".*not a regular file" + re.escape("***"))


class HostileStartTest(ProgramTestCase):
    """Started the way launchers, services and scripts sometimes start programs, the clock
    neither hangs nor loses a file, and ends its run cleanly."""

    def test_closed_standard_output(self):
        # Some launchers start programs with standard output closed: the clock still opens
        # its window, counts and ends normally, with nothing to log to.
        run = self.start(command_prefix=("sh", "-c", 'exec "$0" "$@" >&-'), window=False)
        run.find_window()
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        started = time.monotonic()
        run.key("space")
        sleep_until(started + 2.5)
        face = read_face(run.screenshot())
        self.assertRegex(face, FACE_TIME)
        self.assertTrue(2 <= seconds_of(face) <= 4, "counted %s in about 2.5 s" % face)
        status, output = run.finish()
        self.assertEqual((status, output), (0, ""))

    def test_data_file_that_is_a_named_pipe_fails_like_a_missing_one(self):
        pictures_loaded = TEXTURES_LOADED[:-1]
        cases = [
            ("media/BG.png", ENGINE_STARTED + [not_regular("Image not loaded"),
                                               "***Error loading textures.***"]),
            ("media/DS_DIGI.TTF", pictures_loaded + [not_regular("Error opening font"),
                                                     "***Error loading fonts.***"]),
            ("media/ring.wav", TEXTURES_LOADED + [not_regular("Failed to load sound"),
                                                  "***Error loading sounds.***"]),
        ]
        for fifo, log in cases:
            with self.subTest(fifo):
                run = self.start(make_workdir(self.tmp, fifo=fifo), window=False)
                status, output = run.wait(timeout=10)
                self.assertLog(output, log + LOADING_FAILED, run)
                self.assertEqual(status, 2)

    def test_icon_that_is_a_named_pipe_is_left_out(self):
        run = self.start(make_workdir(self.tmp, fifo="docs/icon.bmp"))
        self.assertEnds(run)

    def test_screenshot_on_a_full_disk_keeps_the_previous_one(self):
        workdir = make_workdir(self.tmp)
        path = os.path.join(workdir, SCREENSHOT)
        previous = bytes(range(256)) * 100
        with open(path, "wb") as earlier:
            earlier.write(previous)
        # Room for half a screenshot; the write then fails as on a full disk (SIGXFSZ ignored,
        # as the shell's trap passes it on). The sound goes where no size limit applies.
        limited = ("prlimit", "--fsize=%d" % (bmp_size(*SCREEN_SIZE) // 2), "--",
                   "sh", "-c", 'trap "" XFSZ; exec "$0" "$@"')
        run = self.start(workdir, self.environment(SDL_DISKAUDIOFILE=os.devnull),
                         command_prefix=limited)
        before = grab_window(run)
        run.key("F12")
        run.key("f")  # acted on only after the frame that took F12
        deadline = time.monotonic() + 10
        while np.array_equal(overlay_area(before), overlay_area(grab_window(run))):
            self.assertLess(time.monotonic(), deadline, "the overlay never appeared after F12")
            time.sleep(0.1)
        with open(path, "rb") as kept:
            self.assertEqual(kept.read(), previous, "the previous screenshot was changed")
        self.assertEqual(sorted(os.listdir(workdir)), ["docs", "media", SCREENSHOT],
                         "a temporary file was left behind")
        self.assertEnds(run)

    def test_hang_up_ends_the_run_like_the_close_request(self):
        run = self.start()
        run.process.send_signal(signal.SIGHUP)
        self.assertEnds(run, key=None)

    def test_log_reader_that_goes_away(self):
        # As `brindle-alarm-clock | head -3`: later lines are lost, the clock runs on.
        run = self.start(window=False, read_lines=3)
        run.find_window()
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        status, output = run.finish()
        self.assertEqual(status, 0, "the run did not end normally; its output:\n" + output)
        self.assertEqual(output, "".join(line + "\n" for line in SDL_STARTING[:3]))


# --- paced mode ------------------------------------------------------------------------------

PACED = ("--max-fps", "5")
FRAME_SLOT = 0.2  # seconds between paced frames at five a second
INFO_COLOR = (220, 220, 230)


class PacedRunLogTest(RunLogTest):
    """Paced, a run starts, fails and ends with exactly the same log and status."""
    arguments = PACED


class PacedClockTest(ClockTest):
    """Paced, the clock counts, rings and answers keys and clicks as it does unpaced."""
    arguments = PACED


class _Surface(ctypes.Structure):
    """The first fields of SDL 1.2's SDL_Surface."""
    _fields_ = [("flags", ctypes.c_uint32), ("format", ctypes.c_void_p), ("w", ctypes.c_int),
                ("h", ctypes.c_int), ("pitch", ctypes.c_uint16), ("pixels", ctypes.c_void_p)]


class _Color(ctypes.Structure):
    _fields_ = [("r", ctypes.c_uint8), ("g", ctypes.c_uint8), ("b", ctypes.c_uint8),
                ("unused", ctypes.c_uint8)]


class FrameCountReader:
    """Reads the overlay's frame count from a screenshot by rendering candidate numbers with
    SDL_ttf itself, in the program's font and size, and comparing the ink pixel for pixel."""

    def __init__(self):
        ttf = ctypes.CDLL("libSDL_ttf-2.0.so.0")
        ttf.TTF_OpenFont.restype = ctypes.c_void_p
        ttf.TTF_OpenFont.argtypes = [ctypes.c_char_p, ctypes.c_int]
        ttf.TTF_RenderText_Solid.restype = ctypes.POINTER(_Surface)
        ttf.TTF_RenderText_Solid.argtypes = [ctypes.c_void_p, ctypes.c_char_p, _Color]
        if ttf.TTF_WasInit() == 0 and ttf.TTF_Init() != 0:
            raise RuntimeError("SDL_ttf did not start")
        path = os.path.join(SOURCE_DIR, "media", "LiberationSans-Bold.ttf").encode()
        self.ttf = ttf
        self.font = ttf.TTF_OpenFont(path, 20)
        if not self.font:
            raise RuntimeError("SDL_ttf cannot open %s" % path)

    def ink(self, text):
        surface = self.ttf.TTF_RenderText_Solid(self.font, text.encode(), _Color(255, 255, 255, 0))
        s = surface.contents
        pixels = np.frombuffer(ctypes.string_at(s.pixels, s.pitch * s.h), dtype=np.uint8)
        return trim(pixels.reshape(s.h, s.pitch)[:, :s.w] != 0)

    def read(self, image, largest=200):
        """The count shown, or None when it is no number up to `largest`."""
        shown = trim((image[20:60, 540:640, :3] == INFO_COLOR).all(axis=2))
        for number in range(largest + 1):
            candidate = self.ink(str(number))
            if candidate.shape == shown.shape and (candidate == shown).all():
                return number
        return None


def trim(mask):
    rows = np.nonzero(mask.any(axis=1))[0]
    columns = np.nonzero(mask.any(axis=0))[0]
    if rows.size == 0:
        return mask[:0, :0]
    return mask[rows[0]:rows[-1] + 1, columns[0]:columns[-1] + 1]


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


class CommandLineTest(ProgramTestCase):
    """What the command line does before anything starts."""

    CONSTRUCTED = "".join(line + "\n" for line in SDL_STARTING[:3])

    def run_command(self, *arguments):
        result = subprocess.run([BINARY] + list(arguments), cwd=make_workdir(self.tmp),
                                env=self.environment(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=20)
        self.assertFalse(self.window_exists())
        return result

    def test_help_and_version_print_and_exit(self):
        help_text = self.run_command("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertTrue(help_text.stdout.startswith(self.CONSTRUCTED + "Usage: brindle-alarm-clock"))
        for mention in ("--max-fps N", "--data-dir DIR", "--help", "--version", "Space", "F12",
                        "Escape", "64"):
            self.assertIn(mention, help_text.stdout)
        version = self.run_command("--version")
        self.assertEqual((version.returncode, version.stderr), (0, ""))
        self.assertRegex(version.stdout,
                         "^" + re.escape(self.CONSTRUCTED) + r"brindle-alarm-clock \d+\.\d+\.\d+\n$")

    def test_wrong_command_line_starts_nothing(self):
        for arguments in (["--max-fps", "0"], ["--max-fps=1001"], ["--max-fps"], ["--fast"],
                          ["now"], ["--data-dir", "/nonexistent"]):
            with self.subTest(arguments):
                result = self.run_command(*arguments)
                self.assertEqual(result.returncode, 64)
                self.assertEqual(result.stdout, self.CONSTRUCTED, "something was started")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn("--help", result.stderr)

"""The fixture of the end-to-end tests of Brindle Alarm Clock: one run of the real program and
what the tests read of it. Each test_*.py module beside it tests one capability.

The real program runs in an Xvfb server of its own, is driven with xdotool (keys sent to its
window, clicks made with the real pointer), and is read through what a person or a script would
see of it: its log on standard output, its exit status, the screenshots F12 writes, and the
samples SDL's disk audio driver writes in place of a sound card.

Environment (set by CTest): BRINDLE_BINARY, the program; BRINDLE_WM_CLOSE, the helper that asks
a window to close as a desktop's close button does; BRINDLE_FRAME_PROBE, the library that,
preloaded, records the program's pushes, keys and turns of the hand; BRINDLE_SOURCE_DIR, the
repository root with media/ and docs/. BRINDLE_SDL_LIBRARY, when set, is the SDL 1.2 library
the program must load (sdl12-compat, chosen with LD_LIBRARY_PATH); the suite checks that it
does.
BRINDLE_WINDOW_SYSTEM=wayland runs the program on Wayland instead: in a weston of the class's
own, nested in its Xvfb, with SDL's Wayland driver. xdotool still types and clicks into the
Xvfb, where weston hands the input to the focused window; the program's window is found, and
its picture read, on the composited screen.
"""

import ctypes
import io
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy as np
from PIL import Image

# The fixture's other half, tests/support: what the tests share that is not a run of the
# program. A test module imports program first, and then any of them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from soundserver import SoundServer  # noqa: E402
from weston import Weston  # noqa: E402
from xvfb import Xvfb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.environ.get("BRINDLE_BINARY", "")
WM_CLOSE = os.environ.get("BRINDLE_WM_CLOSE", "")
# The frame probe (tests/bench/frame_probe.c), preloaded: it notes each push of the screen, each
# key-down the program polls and each turn of the hand, with the CLOCK_MONOTONIC time that
# Python's monotonic reads (see probe_records).
FRAME_PROBE = os.environ.get("BRINDLE_FRAME_PROBE", "")
# Debian's libfaketime, which starts a program's clocks at a chosen moment: see at_moment.
LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
SOURCE_DIR = os.environ.get("BRINDLE_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
SDL_LIBRARY = os.environ.get("BRINDLE_SDL_LIBRARY", "")
WAYLAND = os.environ.get("BRINDLE_WINDOW_SYSTEM", "x11") == "wayland"

WINDOW_TITLE = "Brindle Alarm Clock"
RUNNING_TIME = "[0-9]{2}:[0-9]{2}:[0-9]{2}"  # before the name in the title, with --progress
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
# The session's clock (--unique) whose window closed while a count ran: it says the count goes
# on, waits with no window, and ends on SIGTERM or with the session.
COUNT_GOES_ON = re.compile(r"The (timer goes on with the window closed: \d\d:\d\d:\d\d left"
                           r"|stopwatch goes on with the window closed)\.")
KEPT_ALARMS_TIMER = re.compile(r"Kept alarms (wake a suspended computer|ring when a suspended "
                               r"computer wakes \(no CAP_WAKE_ALARM\))\.")
NO_ALARM_ON = "No kept alarm is on."
SESSION_ENDS = "The background clock ends."
SESSION_GOES_ON = [COUNT_GOES_ON, KEPT_ALARMS_TIMER, NO_ALARM_ON, SESSION_ENDS]
# After a failed start the mixer was never opened, and says so while it is closed.
FAILED_START_SHUT_DOWN = [
    "",
    "SDL_ttf shutdown.",
    "***Error getting number of times audio opened.***",
    "***SDL_mix not even open.***",
    "SDL_mix closed.",
    "SDL closed.",
]

# --- waiting ----------------------------------------------------------------------------------


def wait_until(probe, timeout=30, interval=0.05):
    """Asks `probe` until its answer is true or `timeout` seconds have passed, and returns its
    last answer: for what the program does on its own time (a file its writer thread renames
    into place, a bus call, a frame after a key, a sound after a step)."""
    deadline = time.monotonic() + timeout
    while True:
        answer = probe()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(interval)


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


def make_workdir(parent, missing=None, fifo=None, copied=False):
    """A fresh working directory as the program expects it: media/ and docs/ beside it. With
    `missing` (a media file's name), media/ is a folder of links to every media file but that
    one; with `fifo` (a path such as "media/BG.png" or "docs/icon.bmp"), that file is a named
    pipe that nobody writes. With `copied`, media/ and docs/ are copies, readable by everyone,
    for a program run as another user, who may not reach the repository behind a link (a
    clone in root's home folder, say)."""
    workdir = tempfile.mkdtemp(dir=parent)
    os.chmod(workdir, 0o755)
    if copied:
        for folder in ("media", "docs"):
            shutil.copytree(os.path.join(SOURCE_DIR, folder), os.path.join(workdir, folder))
        for root, folders, files in os.walk(workdir):
            for name in folders + files:
                os.chmod(os.path.join(root, name), 0o755 if name in folders else 0o644)
        return workdir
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


# SDL 1.2, sdl12-compat through SDL 2 and SDL 3 (under sdl2-compat) each say so in their own
# words, each time the device opens.
DISK_AUDIO_WARNING = re.compile(r"WARNING: You are using the SDL disk writer audio driver!\n"
                                r" Writing to file \[.*\]\.\n"
                                r"|CRITICAL: You are using the SDL disk i/o audio driver!\n"
                                r"CRITICAL:  Writing to file \[.*\]\.\n"
                                r"|CRITICAL: You are using the SDL disk i/o audio driver!\n"
                                r"CRITICAL:  Writing to file \[.*\], format=\w+ channels=\d+"
                                r" freq=\d+\.\n")


def release_held_keys(display):
    """Releases every key the X server on `display` holds down. A key whose window went away
    between its press and its release (the clock quits on the press) stays down in the server,
    and SDL 2 (sdl12-compat) hands a key held down to the next window that takes the focus as a
    fresh press: the next run on the shared server would act on a key no one pressed, and quit
    at once on an Escape. So every run starts with no key down."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XQueryKeymap", "XSync", "XCloseDisplay"):
        getattr(x11, name).argtypes = [ctypes.c_void_p] + (
            [ctypes.c_void_p] if name == "XQueryKeymap" else
            [ctypes.c_int] if name == "XSync" else [])
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return
    try:
        keys = (ctypes.c_ubyte * 32)()
        x11.XQueryKeymap(connection, keys)
        for code in range(8, 256):
            if keys[code // 8] >> (code % 8) & 1:
                xtst.XTestFakeKeyEvent(connection, code, False, 0)
        x11.XSync(connection, False)
    finally:
        x11.XCloseDisplay(connection)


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
        # Where the window's picture lies on the X window `window`: on Wayland, weston's output.
        self.origin = (0, 0)
        # (asked, got) of the last picture of the window, F12's or a grab's: it shows a frame
        # drawn at some moment between the two.
        self.taken = None
        # The last key sent and when: see apart_from_the_last.
        self.last_key = None
        self.last_key_sent = 0.0
        if env.get("DISPLAY"):
            release_held_keys(env["DISPLAY"])
        self.launched = time.monotonic()
        # A window of a run that has just ended can linger on the X server for a moment, and
        # another clock may be open beside this one: neither is this run's.
        self.others = set(find_windows(env))
        self.lines = []
        self.changed = threading.Condition()
        # The program appends to the file through an opening of its own: reading it from the
        # start while the program writes moves no offset the program writes at.
        self.stderr = tempfile.TemporaryFile()
        with open("/proc/self/fd/%d" % self.stderr.fileno(), "ab") as appended:
            self.process = subprocess.Popen(
                list(command_prefix) + [binary or BINARY] + list(arguments), cwd=workdir,
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=appended)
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
            if WAYLAND:
                origin = locate_picture(self.env, focused=True)
                if origin is not None:
                    self.window, self.origin = weston_output(self.env), origin
                    # weston draws the pointer into the screen it composes: out of the way,
                    # where weston's pointer is X's again.
                    self.xdotool(*WESTON_POINTER_ONTO_X, settle=False)
                    return self.window
            else:
                windows = [window for window in find_windows(self.env)
                           if window not in self.others]
                if windows:
                    self.window = windows[0]
                    return self.window
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("no window; the program's status: %s; its output:\n%s"
                                     "\nits errors:\n%s"
                                     % (self.process.poll(), self.output(), self.errors()))
            time.sleep(0.1)

    def xdotool(self, *arguments, may_end=False, settle=True):
        """Runs xdotool on the program's display. With `may_end`, the command may fail because
        the program ended on it, or closed its window: it quits on a key's press, and its
        window can be gone before xdotool sends the release. With `settle`, leaves the program time to take the input
        before the next step; without, returns as soon as the X server has it."""
        result = subprocess.run(["xdotool"] + list(arguments), env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=20)
        if result.returncode != 0 and may_end:
            # The session's clock closes its window on the key and goes on without it.
            if not WAYLAND and self.window not in find_windows(self.env):
                if arguments[0] == "key":
                    self.release_key(arguments[-1])
                return
            try:
                self.process.wait(5)
                if arguments[0] == "key":
                    self.release_key(arguments[-1])
                return
            except subprocess.TimeoutExpired:
                pass
        if result.returncode != 0:
            raise AssertionError("xdotool %s failed (%s); the program's status: %s; its output:\n%s"
                                 "\nits errors:\n%s" % (" ".join(arguments), result.stderr.strip(),
                                                       self.process.poll(), self.output(),
                                                       self.errors()))
        if settle:
            time.sleep(STEP)

    def release_key(self, name):
        """After a key whose window went away between its press and its release: xdotool
        pressed the focused window's key in the X server itself and could not release it, so
        the key stays down there, and SDL 2 (sdl12-compat) hands a key held down to the next
        window that takes the focus as a fresh press: the next run would quit on it."""
        subprocess.run(["xdotool", "keyup", name], env=self.env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=20)

    def key(self, name, may_end=False, settle=True):
        self.apart_from_the_last(name)
        self.xdotool(*self.key_command(name), may_end=may_end, settle=False)
        self.last_key_sent = time.monotonic()
        if settle:
            time.sleep(STEP)

    def apart_from_the_last(self, name):
        """SDL 1.2 on X11 takes a key's release followed at once by a press of the same key
        for the keyboard's repeat, and drops both: the same key twice running (two F12s, say)
        is sent a step apart, whatever else the test waited for."""
        if self.last_key == name:
            sleep_until(self.last_key_sent + STEP)
        self.last_key = name

    def key_command(self, name):
        """xdotool's arguments for a key to the window. On Wayland the key goes through the X
        server's input (XTEST) to weston's output, which covers the screen, and weston hands it
        to the focused window: a key sent to weston's window as an event of its own
        (XSendEvent, which xdotool uses for a window without the X focus) is not taken."""
        if WAYLAND:
            return ["key", name]
        return ["key", "--window", self.window, name]

    def click(self, x, y):
        """A left click with the real pointer at (x, y) in the window."""
        self.xdotool("mousemove", "--window", self.window, str(x + self.origin[0]),
                     str(y + self.origin[1]), "click", "1")

    def request_close(self):
        """Asks the window to close, as the close button of its frame does: on X11 with the
        message a window manager sends; on Wayland with a click on the button of the frame
        that libdecor draws, at the right end of its title bar above the picture."""
        if WAYLAND:
            x = self.origin[0] + SCREEN_SIZE[0] - FRAME_CLOSE_BUTTON[0]
            y = self.origin[1] - FRAME_CLOSE_BUTTON[1]
            # The press waits for the frame, which libdecor draws after the picture, and the
            # pointer comes onto the button before it presses, as a hand's does. The button's
            # look under the pointer is not waited for: libdecor 0.2 draws it only with the
            # window's next picture, which a paced clock at rest does not draw.
            if not wait_until(lambda: frame_active(grab_screen(self.env, self.window),
                                                   *self.origin)):
                raise AssertionError("no frame drawn above the picture at %s" % (self.origin,))
            self.xdotool("mousemove", "--window", self.window, str(x), str(y))
            self.xdotool("click", "1")
        else:
            subprocess.run([WM_CLOSE, self.window], env=self.env, check=True, timeout=20,
                           stdin=subprocess.DEVNULL)

    def screenshot(self, timeout=30):
        """Presses F12 and returns the picture the program wrote, as an RGB array. How soon it
        comes is for the tests that time a key: a machine busy elsewhere may take seconds."""
        path = os.path.join(self.workdir, SCREENSHOT)
        before = file_state(path)
        asked = time.monotonic()
        self.key("F12", settle=False)  # the new file is the sign it was taken
        deadline = time.monotonic() + timeout
        while True:
            now = file_state(path)
            if now is not None and now != before and now[1] == bmp_size(*SCREEN_SIZE):
                break
            if time.monotonic() > deadline:
                raise AssertionError("F12 wrote no new %s; the program's status: %s; its output:"
                                     "\n%s\nits errors:\n%s" % (SCREENSHOT, self.process.poll(),
                                                                self.output(), self.errors()))
            time.sleep(0.05)
        self.taken = (asked, time.monotonic())
        return load_image(path)  # whole: the program renames it into place

    def next_face(self, shown, timeout=30):
        """The time on the face once it no longer shows `shown`: the step after a moment,
        whenever the machine lets the program draw it. Read from the window as the X server
        holds it, a few times a second, so that no step goes by unseen."""
        faces = wait_until(lambda: [face for face in [read_face(grab_window(self))]
                                    if face != shown], timeout, interval=0.02)
        return faces[0] if faces else shown

    def screenshot_round_trip(self):
        """Seconds from sending F12 to the new screenshot lying in the folder: how soon the
        program acts on a key."""
        path = os.path.join(self.workdir, SCREENSHOT)
        if os.path.exists(path):
            os.unlink(path)
        self.apart_from_the_last("F12")
        sent = time.monotonic()
        subprocess.run(["xdotool"] + self.key_command("F12"), env=self.env,
                       stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=20)
        self.last_key_sent = time.monotonic()
        while not os.path.exists(path):
            if time.monotonic() - sent > 10:
                raise AssertionError("F12 wrote no screenshot")
            time.sleep(0.002)
        return time.monotonic() - sent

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

    def own_errors(self):
        """What the program itself wrote to standard error, without the two lines SDL's disk
        audio driver writes there when it opens."""
        return DISK_AUDIO_WARNING.sub("", self.errors())

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(10)
        self.process.stdout.close()
        if not self.stderr.closed:
            self.error_text = self.errors()
            self.stderr.close()


# The close button of libdecor's frame: its middle, left of the picture's right edge and above
# its top.
FRAME_CLOSE_BUTTON = (16, 12)
# The background's top left corner, which the clock never draws over: where it shows on the
# composited screen is where the picture lies.
CORNER = 16


# weston's x11 backend moves its own pointer by the X pointer's motion, not to where the X
# pointer is, and holds it inside its output: once the two have parted (weston's held at an edge
# that X's was not held at, say), weston's pointer stays that far off, so that a move over the
# window can cross its frame in weston and a click land beside it, on the desktop that then takes
# the keyboard away. Pressed into two opposite corners, which hold both, they meet again; the
# second corner keeps the pointer out of the picture.
WESTON_POINTER_ONTO_X = ["mousemove", "0", "0", "mousemove", "9999", "9999"]


def locate_picture(env, focused=False):
    """The position of the program's picture on the composited screen of `env`'s display, or
    None while it shows nowhere. With `focused`, None too while its frame is drawn inactive:
    keys go to the focused window, which weston makes the new one only once it is mapped."""
    corner = background_corner()
    screen = grab_screen(env)
    ys, xs = np.nonzero((screen[:-CORNER, :-CORNER] == corner[0, 0]).all(axis=2))
    for y, x in zip(ys, xs):
        if (screen[y:y + CORNER, x:x + CORNER] == corner).all():
            if focused and not frame_active(screen, x, y):
                return None
            return (int(x), int(y))
    return None


def frame_active(screen, left, top):
    """libdecor draws the title bar of the focused window near black, of another light grey."""
    return top >= FRAME_CLOSE_BUTTON[1] and max(screen[top - FRAME_CLOSE_BUTTON[1], left + 8]) < 60


_corner = []


def background_corner():
    if not _corner:
        _corner.append(load_image(os.path.join(SOURCE_DIR, "media", "BG.png"))[:CORNER, :CORNER])
    return _corner[0]


def grab_screen(env, window="root"):
    png = subprocess.run(["import", "-window", window, "png:-"], env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, check=True,
                         timeout=20).stdout
    return load_image(io.BytesIO(png))


def weston_output(env):
    """The X window weston shows its output in."""
    result = subprocess.run(["xdotool", "search", "--class", "^Weston Compositor$"], env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
    return result.stdout.split()[0]


def find_windows(env):
    """The ids of the windows titled like the program's on the display in `env`: its name, and
    while it runs with --progress the time before it."""
    result = subprocess.run(
        ["xdotool", "search", "--name", "^(%s .{1,3} )?%s$" % (RUNNING_TIME, re.escape(WINDOW_TITLE))],
        env=env,
        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
    return result.stdout.split()


def window_names(run):
    """WM_NAME and _NET_WM_NAME of the run's window."""
    text = subprocess.run(["xprop", "-id", run.window, "WM_NAME", "_NET_WM_NAME"],
                          env=dict(run.env, LC_ALL="C.UTF-8"),
                          capture_output=True, text=True, check=True, timeout=20).stdout
    return re.findall(r'= "(.*)"', text)


# The two names while the clock runs with --progress: the face's time before the title.
RUNNING_NAMES = re.compile(r"(\d\d:\d\d:\d\d) - %s\n\1 \u2013 %s" % (WINDOW_TITLE, WINDOW_TITLE))


def seconds_left(run):
    """The time left the title shows while the clock runs; None while it shows none."""
    match = RUNNING_NAMES.fullmatch("\n".join(window_names(run)))
    return seconds_of(match.group(1)) if match else None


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
RING_SECONDS = 2.8  # the clock's own ring
TENTH = AUDIO_RATE // 10
ANALYSED = int(0.4 * AUDIO_RATE)  # the first 0.4 s of a sound: a 2.5 Hz resolution


def read_samples(path):
    """The disk audio file's whole frames so far, as an array of (left, right) samples."""
    with open(path, "rb") as audio:
        data = audio.read()
    data = data[:len(data) // FRAME_BYTES * FRAME_BYTES]
    return np.frombuffer(data, dtype="<i2").reshape(-1, 2)


def first_loud_frame(path, after=0, timeout=30):
    """The first frame from `after` on that is louder than LOUD in the disk audio, waited for
    against a deadline as the audio thread writes it; None when none came."""
    def find():
        samples = read_samples(path)[after:]
        loud = np.nonzero(np.abs(samples).max(axis=1) > LOUD)[0] if len(samples) else []
        return [after + int(loud[0])] if len(loud) else None
    found = wait_until(find, timeout)
    return found[0] if found else None


def audio_size(path):
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


def tail_samples(path, frames):
    """The last `frames` frames of the disk audio file, without reading the whole of it."""
    with open(path, "rb") as audio:
        audio.seek(0, os.SEEK_END)
        size = audio.tell() - audio.tell() % FRAME_BYTES
        audio.seek(max(0, size - frames * FRAME_BYTES))
        data = audio.read(frames * FRAME_BYTES)
    return np.frombuffer(data[:len(data) - len(data) % FRAME_BYTES], dtype="<i2").reshape(-1, 2)


def falls_quiet(path, after, seconds, timeout=30):
    """True once the disk audio written since frame `after` ends in `seconds` of silence: a
    sound that was playing at `after` has stopped. Judged in seconds of sound, whenever the
    program and its audio thread get to them on a busy machine; False when the sound goes on
    for `timeout` seconds of the wall clock."""
    frames = int(seconds * AUDIO_RATE)
    return wait_until(lambda: audio_size(path) // FRAME_BYTES - after >= frames and
                      int(np.abs(tail_samples(path, frames)).max(initial=0)) <= SILENCE,
                      timeout)


def peak_frequency(samples):
    """The strongest frequency of the left channel, in Hz."""
    left = samples[:, 0].astype(float)
    spectrum = np.abs(np.fft.rfft(left * np.hanning(len(left))))
    return np.argmax(spectrum) * AUDIO_RATE / len(left)


def heard(test, run, after=0, listen=RING_SECONDS + 0.5):
    """The samples from the first loud one after the byte `after` of the test's disk audio,
    once `listen` seconds of them have been written."""
    deadline = time.monotonic() + 30
    began = None
    while time.monotonic() < deadline:
        samples = read_samples(test.audio)[after // FRAME_BYTES:]
        if began is None:
            loud = np.nonzero(np.abs(samples).max(axis=1) > LOUD)[0]
            began = int(loud[0]) if loud.size else None
            if began is not None:
                # Seconds of sound from here on: a busy machine's disk writer falls behind
                # the wall clock.
                deadline = time.monotonic() + listen + 30
        if began is not None and len(samples) - began >= listen * AUDIO_RATE:
            return samples[began:]
        time.sleep(0.05)
    test.fail("%s; errors:\n%s" % ("no sound within 30 s" if began is None else
                                     "the sound stopped coming", run.errors()))


# --- the test classes ------------------------------------------------------------------------


def runs_on_sdl2(env=None):
    """True when the SDL 1.2 the program loads (with `env`, else this environment) is
    sdl12-compat, SDL 1.2 over SDL 2: a library of its own beside classic SDL 1.2 (Debian 12),
    or the only SDL 1.2 there is (Debian 13)."""
    linked = subprocess.run(["ldd", BINARY], env=env, capture_output=True, text=True,
                            check=True, timeout=20).stdout
    library = re.search(r"libSDL-1\.2\.so\.0 => (\S+)", linked).group(1)
    with open(library, "rb") as code:
        return b"SDL12COMPAT_" in code.read()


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

    screen = "1024x768x24"  # the X server's screen, WIDTHxHEIGHTxDEPTH

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="brindle-e2e-")
        os.chmod(cls.tmp, 0o755)  # a program run as another user must reach its directories
        try:
            cls.xvfb = Xvfb(cls.tmp, cls.screen)
            if WAYLAND:
                width, height = (int(size) for size in cls.screen.split("x")[:2])
                try:
                    cls.weston = Weston(cls.tmp, cls.xvfb.display, width, height)
                except BaseException:
                    cls.xvfb.stop()
                    raise
        except BaseException:
            shutil.rmtree(cls.tmp, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        if WAYLAND:
            cls.weston.stop()
        cls.xvfb.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        # The disk audio file goes where any user may write it.
        self.scratch = tempfile.mkdtemp(dir=self.tmp)
        os.chmod(self.scratch, 0o777)
        self.audio = os.path.join(self.scratch, "audio.raw")

    def environment(self, **changes):
        """The program's environment: this class's display, the disk audio driver and a state
        folder of the test's own, never the user's; no session bus unless the test names one
        (left unset, SDL 2 would start one for the display through dbus-launch, which outlives
        the test); a change to None removes the variable."""
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("SDL_") and name not in ("DISPLAY", "XAUTHORITY")}
        env.update(DISPLAY=self.xvfb.display, SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=self.audio, SDL_DISKAUDIODELAY="90",
                   XDG_STATE_HOME=os.path.join(self.scratch, "state"),
                   DBUS_SESSION_BUS_ADDRESS="disabled:")
        if WAYLAND:
            # A desktop session sets both displays; SDL 2 takes X11 unless told otherwise.
            env.update(WAYLAND_DISPLAY=self.weston.socket, SDL_VIDEODRIVER="wayland")
        for name, value in changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def at_moment(self, moment, zone="Europe/Berlin", **changes):
        """The environment of a program whose clocks start at `moment` ("2027-01-04 07:29:56"),
        local time in `zone`."""
        return self.environment(LD_PRELOAD=LIBFAKETIME, FAKETIME="@" + moment, TZ=zone,
                                **changes)

    def drained_pipe(self):
        """A named pipe that a thread of the test empties as the program writes: somewhere for
        the sound to go that no file-size limit applies to (SDL 2's disk writer refuses
        /dev/null, which is no regular file or pipe). Removed at the test's end, after the
        program has gone."""
        path = os.path.join(self.scratch, "audio.pipe")
        os.mkfifo(path, 0o666)
        # Open for reading without waiting for a writer, so that the program's open does not
        # wait either; the test's own write end keeps the reads from ending before the
        # program has opened the pipe.
        read_end = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        own_write_end = os.open(path, os.O_WRONLY)
        os.set_blocking(read_end, True)

        def drain():
            while os.read(read_end, 65536):
                pass

        thread = threading.Thread(target=drain, daemon=True)
        thread.start()

        def close():
            os.close(own_write_end)  # the reads now end once the program's end is closed too
            thread.join(10)
            if not thread.is_alive():
                os.close(read_end)

        self.addCleanup(close)
        return path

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

    def assertGoesOnThenEnds(self, run, expected_log=NORMAL_LOG, ending=signal.SIGTERM):
        """Escape closes the window of the session's clock while its count runs: the count goes
        on with no window, in the same process, until `ending` ends it well. Checks the whole
        log, `expected_log` then the lines of the wait, and the exit status."""
        run.key("Escape", may_end=True)
        self.assertTrue(run.wait_for_line(NO_ALARM_ON), run.output())
        self.assertIsNone(run.process.poll(), "the process ended with its window")
        run.process.send_signal(ending)
        status, output = run.wait()
        self.assertLog(output, expected_log + SESSION_GOES_ON, run)
        self.assertEqual(status, 0, "exit status; log:\n" + output)

    def forget_kept_timers(self):
        """The session's clock keeps its running timers for the next clock, also after SIGTERM
        (a logout) or a crash: a case that starts a clock of its own after another removes
        what that one kept."""
        kept = os.path.join(self.scratch, "state", "brindle-alarm-clock", "timers")
        if os.path.exists(kept):
            os.unlink(kept)

    def assertEndsOrGoesOn(self, run, expected_log=NORMAL_LOG):
        """For a short count that may have reached its end by the time Escape comes: the run
        ends there, or, when the count still ran, goes on until SIGTERM. Either way the whole
        log and the exit status are checked."""
        run.key("Escape", may_end=True)
        if run.wait_for_line(NO_ALARM_ON, timeout=30):
            run.process.send_signal(signal.SIGTERM)
            expected_log = expected_log + SESSION_GOES_ON
        status, output = run.wait()
        self.assertLog(output, expected_log, run)
        self.assertEqual(status, 0, "exit status; log:\n" + output)

    def window_exists(self):
        if WAYLAND:
            return locate_picture(self.environment()) is not None
        return bool(find_windows(self.environment()))


def one_shot(arguments, workdir, env):
    """Runs the program as a command that prints what it did and exits (--add-alarm,
    --alarms...), in `workdir` with `env`; its subprocess.CompletedProcess."""
    return subprocess.run([BINARY] + list(arguments), cwd=workdir, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)


def grab_window(run):
    """The window's picture as the X server holds it, for when the program cannot save one."""
    asked = time.monotonic()
    picture = grab_screen(run.env, run.window)
    run.taken = (asked, time.monotonic())
    if not WAYLAND:
        return picture
    left, top = run.origin
    return picture[top:top + SCREEN_SIZE[1], left:left + SCREEN_SIZE[0]].copy()


def may_have_counted(run, started, began_by=None):
    """The whole seconds that a count set going at `started` (a key sent then, which may take up
    to a second to act), or at some moment from `started` to `began_by`, may show in `run`'s
    last picture: the picture is of a moment between asking for it and getting it, which a
    busy machine may draw apart."""
    asked, got = run.taken
    latest = started if began_by is None else began_by
    return range(max(0, int(asked - latest) - 1), math.ceil(got - started) + 1)


def faces_counted(first, counting_up, since, run):
    """The faces a count from `first` ("hh:mm:ss"), set going at some moment from `since` on,
    may show in `run`'s last picture, however late a busy machine took the picture: from
    `first` on by no more seconds than had passed when the picture came, and one for the step
    under way."""
    _, got = run.taken
    start = seconds_of(first)
    steps = range(math.ceil(got - since) + 2)
    shown = [start + step if counting_up else start - step for step in steps]
    return ["%02d:%02d:%02d" % (value // 3600, value // 60 % 60, value % 60)
            for value in shown if value >= 0]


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


def not_regular(prefix):
    """A failure line "***<prefix>: <text>***" whose text names a file that is not a regular
    file."""
    return re.compile(re.escape("***" + prefix + ": ") + ".*not a regular file" + re.escape("***"))


# --- paced mode ------------------------------------------------------------------------------

PACED = ("--max-fps", "5")
FRAME_SLOT = 0.2  # seconds between paced frames at five a second
INFO_COLOR = (220, 220, 230)


class SoundServerTestCase(ProgramTestCase):
    """A clock that plays to a PulseAudio of the test's own, with a null sink: `self.server`.
    A sink that never rewinds (`rewinds = False`) keeps every sample it is sent in what its
    monitor records, for tests that compare the recording sample for sample."""
    rewinds = True

    def setUp(self):
        super().setUp()
        self.server = SoundServer(self.scratch, rewinds=self.rewinds)
        self.addCleanup(self.server.stop)

    def environment(self, **changes):
        env = super().environment(**changes)
        for name in ("XDG_RUNTIME_DIR", "PULSE_SERVER", "HOME"):
            env[name] = self.server.env[name]
        env["SDL_AUDIODRIVER"] = "pulse"
        return env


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

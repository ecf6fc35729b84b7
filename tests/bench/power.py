#!/usr/bin/python3
"""Power and latency benchmark of Brindle Alarm Clock.

For the busy loop (no option) and for --max-fps 1, 30 and 60, the real program runs in an Xvfb
of its own (a fresh one each time, with no window manager, so the X server's CPU time belongs
to that clock alone), and the script prints side by side:

- the CPU time (utime + stime from /proc/<pid>/stat) of the clock process and of the X server,
  as % of one core, with the clock stopped and then running (Space sent with xdotool); then
  the same to the ns, thread by thread (schedstat), with each thread's wake-ups a second;
- the key latency: from a key sent to the window (tests/bench/send_key.c) to the first push of
  the screen after the SDL_PollEvent call that returned it, the key released at once (as
  xdotool does) or held 100 ms (as a hand does);
- the steps' lateness: from the tick a one-second step falls due to the push of the frame that
  turned the second hand for it;
- the gaps between frames in the paced modes, where a frame that starts late shows;
- with a real sound server (a PulseAudio of its own with a null sink, tests/support/
  soundserver.py), on each SDL 1.2 there is (classic SDL 1.2 and sdl12-compat on Debian 12;
  sdl12-compat alone where it is the installed one), busy and --max-fps 1 (and paced on
  sdl12-compat through OpenGL, as SDL 2 shows a window when nobody chooses): the CPU time of
  clock, X server and sound server with the clock running, the clock's resident memory,
  threads and playback streams while it is silent, its wake-ups a second, thread by thread by
  name (SDL 3's Wayland cursor thread apart), and the time from the step that ends a
  count-down to the ring's first sample at the sink. On Wayland also with --progress, whose
  title changes every step.

The pushes, the polled key-downs and the turns of the hand are read from the program itself by
tests/bench/frame_probe.c, preloaded into it. Figures are printed beside their goals, never
judged: the script fails only when it cannot run (no window, the program died).

By hand, from the repository root, once the helpers are built (the power-benchmark test of
CTest does the same with its own paths):

    cmake -S . -B build-power && cmake --build build-power -j2 \\
        --target brindle-alarm-clock frame-probe send-key
    /usr/bin/python3 tests/bench/power.py build-power/brindle-alarm-clock \\
        build-power/tests/frame-probe.so build-power/tests/send-key
    /usr/bin/python3 tests/bench/power.py --quick ...        # a short run, 2 s a state
    /usr/bin/python3 tests/bench/power.py --modes 1,60 ...   # only these configurations

Without CMake the helpers build as

    gcc -O2 -fPIC -shared -o /tmp/frame-probe.so tests/bench/frame_probe.c -ldl
    gcc -O2 -o /tmp/send-key tests/bench/send_key.c -lX11

The three paths may come from BRINDLE_BINARY, BRINDLE_PROBE and BRINDLE_SEND_KEY instead. It
needs Xvfb, xdotool, pulseaudio and pactl/parec (Debian: xvfb, xdotool, pulseaudio,
pulseaudio-utils, libsdl1.2-compat) and runs the program from the repository root, where it
finds media/ and docs/; the whole run takes about five minutes (--sound none: three).
"""

import argparse
import bisect
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from probe_records import KEY_DOWN, PUSH, TURN, read_records  # noqa: E402
from procstatus import status  # noqa: E402
from soundserver import SoundServer, stop_process  # noqa: E402
from weston import Weston  # noqa: E402
from xvfb import Xvfb  # noqa: E402

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINDOW_TITLE = "Brindle Alarm Clock"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# The keys the key sender sends, as the probe notes them.
SDLK_SPACE, SDLK_F = 32, 102

STEP_MS = 1000      # the clock steps once a second...
STEP_DUE_MS = 1     # ...when more than that has passed since its last tick

# Goals, printed beside the figures.
GOAL_IDLE_RUNNING = 0.5     # % of a core, clock + X, --max-fps 1 with the clock running
GOAL_SMOOTH_RUNNING = 5.0   # % of a core, clock + X, --max-fps 60 with the clock running
GOAL_IDLE_POINTER = 1.0     # % of a core, clock + X, --max-fps 1, running, the pointer moving
POINTER_MOVES = 50          # a second, as a hand moving the mouse over the window
GOAL_KEY_MS = 5.0           # every key press shown within this
GOAL_STEP_MS = 2            # every step pushed within this of its due tick

# Half the presses release the key at once, as xdotool does; the other half hold it down as a
# hand does, so that the release, an event of its own, cannot be what wakes the clock.
HOLD_MS = 100
RELEASES = ("at once", "after %d ms" % HOLD_MS)


class HarnessError(Exception):
    """The benchmark cannot run: no X server, no window, the program died."""


def progress(text):
    print(text, file=sys.stderr, flush=True)


# --- processes -------------------------------------------------------------------------------


class Clock:
    """The program on `display`, with the probe preloaded and writing to `records`."""

    def __init__(self, binary, probe, display, mode, workdir, env=None, extra=()):
        """`env`: changes to the environment, such as another sound driver; `extra`: more
        options."""
        self.records = os.path.join(workdir, "records.bin")
        self.env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy",
                        LD_PRELOAD=probe, BRINDLE_PROBE_FILE=self.records,
                        BRINDLE_PROBE_PUSHES="marked" if mode is None else "all")
        self.env.pop("SDL_VIDEODRIVER", None)
        self.env.pop("XAUTHORITY", None)
        self.env.update(env or {})
        arguments = [binary] if mode is None else [binary, "--max-fps", str(mode)]
        arguments += list(extra)
        self.output = open(os.path.join(workdir, "output.log"), "wb")
        self.process = subprocess.Popen(arguments, cwd=REPOSITORY, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        self.window = None

    def tail(self, lines=15):
        self.output.flush()
        with open(self.output.name, "rb") as log:
            text = log.read().decode("utf-8", "replace").splitlines()
        return "\n".join(text[-lines:])

    def died(self, when):
        return HarnessError("the program ended %s, status %s; the end of its output:\n%s"
                            % (when, self.process.returncode, self.tail()))

    def check_alive(self, when):
        if self.process.poll() is not None:
            raise self.died(when)

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool"] + list(arguments), env=self.env_without_probe(),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=20)

    def env_without_probe(self):
        env = dict(self.env)
        for name in ("LD_PRELOAD", "BRINDLE_PROBE_FILE", "BRINDLE_PROBE_PUSHES",
                     "LD_LIBRARY_PATH"):
            env.pop(name, None)
        return env

    def find_window(self, timeout=20):
        """On Wayland the window is weston's output, which hands the keys to the focused window:
        the clock's, once its start-up log is complete."""
        deadline = time.monotonic() + timeout
        while True:
            if "WAYLAND_DISPLAY" in self.env:
                found = self.xdotool("search", "--class", "^Weston Compositor$")
                if "All resources loaded." not in self.tail():
                    found.returncode = 1
            else:
                found = self.xdotool("search", "--name", "^%s$" % WINDOW_TITLE)
            if found.returncode == 0 and found.stdout.split():
                self.window = found.stdout.split()[0]
                return
            self.check_alive("before its window appeared")
            if time.monotonic() > deadline:
                raise HarnessError("no window after %d s; the end of its output:\n%s"
                                   % (timeout, self.tail()))
            time.sleep(0.1)

    def key(self, name):
        """Sends a key with xdotool; returns the monotonic time (ns) just before."""
        sent = time.monotonic_ns()
        result = self.xdotool("key", "--window", self.window, name)
        if result.returncode != 0:
            self.check_alive("on the key %s" % name)
            raise HarnessError("xdotool key %s failed: %s" % (name, result.stderr.strip()))
        return sent

    def quit(self):
        """Escape, then the status; the probe writes its last records on the way out."""
        if self.process.poll() is None:
            self.xdotool("key", "--window", self.window, "Escape")
            # The session's clock (--unique) closes its window on a running count and goes on
            # without it: SIGTERM ends it then, well.
            deadline = time.monotonic() + 10
            while self.process.poll() is None and time.monotonic() < deadline:
                if "goes on with the window closed" in self.tail():
                    stop_process(self.process)
                    break
                time.sleep(0.1)
            if self.process.poll() is None:
                progress("  the program did not quit on Escape; terminated")
                stop_process(self.process)
            # The window goes at the press, before xdotool sends the release to it: the X
            # server would keep Escape down and SDL 2 hand it to the next run as a press.
            self.xdotool("keyup", "Escape")
        self.output.close()
        return self.process.returncode


# --- CPU time --------------------------------------------------------------------------------


def cpu_ticks(stat_path):
    """utime + stime from a /proc stat file, in clock ticks; 0 for a thread gone."""
    try:
        with open(stat_path) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0
    return int(fields[11]) + int(fields[12])  # fields 14 and 15, after pid and (comm)


def threads(pid):
    """{thread id: (ns on a CPU, voluntary context switches)} for each thread of `pid`. The ns
    come from schedstat, exact where /proc/<pid>/stat counts whole ticks."""
    found = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        folder = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(folder + "schedstat") as schedstat:
                ns = int(schedstat.read().split()[0])
            with open(folder + "status") as status:
                switches = next(int(line.split()[1]) for line in status
                                if line.startswith("voluntary_ctxt_switches:"))
        except (OSError, StopIteration):
            continue  # a thread that just ended
        found[int(tid)] = (ns, switches)
    return found


class Sample:
    def __init__(self, clock_pid, x_pid):
        self.ns = time.monotonic_ns()
        self.clock = cpu_ticks("/proc/%d/stat" % clock_pid)
        self.x = cpu_ticks("/proc/%d/stat" % x_pid)
        self.clock_threads = threads(clock_pid)
        self.x_threads = threads(x_pid)


def thread_growth(before, after, keep):
    """The ns and the switches that the threads chosen by `keep` added between two samples; a
    thread born in between counts from zero."""
    ns = switches = 0
    for tid, (now_ns, now_switches) in after.items():
        if keep(tid):
            then_ns, then_switches = before.get(tid, (0, 0))
            ns += now_ns - then_ns
            switches += now_switches - then_switches
    return ns, switches


class Window:
    """One measured state: CPU shares over [start, end] and the frames pushed in it."""

    def __init__(self, before, after, clock_pid):
        self.start, self.end = before.ns, after.ns
        self.seconds = seconds = (after.ns - before.ns) / 1e9

        def share(ticks):
            return 100.0 * ticks / CLOCK_TICKS / seconds

        def exact(ns):
            return 100.0 * ns / 1e9 / seconds

        self.clock = share(after.clock - before.clock)
        self.x = share(after.x - before.x)
        main_ns, main_switches = thread_growth(before.clock_threads, after.clock_threads,
                                               lambda tid: tid == clock_pid)
        other_ns, other_switches = thread_growth(before.clock_threads, after.clock_threads,
                                                 lambda tid: tid != clock_pid)
        x_ns, _ = thread_growth(before.x_threads, after.x_threads, lambda tid: True)
        self.main_exact = exact(main_ns)
        self.other_exact = exact(other_ns)
        self.x_exact = exact(x_ns)
        self.main_wakeups = main_switches / seconds
        self.other_wakeups = other_switches / seconds
        self.frames = None

    @property
    def together(self):
        return self.clock + self.x

    @property
    def together_exact(self):
        return self.main_exact + self.other_exact + self.x_exact


def measure(clock, xvfb, seconds, state):
    before = Sample(clock.process.pid, xvfb.process.pid)
    time.sleep(seconds)
    after = Sample(clock.process.pid, xvfb.process.pid)
    clock.check_alive("while measured %s" % state)
    return Window(before, after, clock.process.pid)


# --- the probe's records ---------------------------------------------------------------------


class Records:
    def __init__(self, path):
        self.all = read_records(path)
        # (index, ns, ticks, arg) per kind, in order
        self.pushes = [(i, r[0], r[1], r[3]) for i, r in enumerate(self.all) if r[2] == PUSH]
        self.keys = [(i, r[0], r[1], r[3]) for i, r in enumerate(self.all) if r[2] == KEY_DOWN]
        self.turns = [(i, r[0], r[1], r[3]) for i, r in enumerate(self.all) if r[2] == TURN]
        self.push_indexes = [push[0] for push in self.pushes]

    def frames_per_second(self, window):
        """Pushes per second in the window; each push record counts those before it."""
        counted = sum(arg for _, ns, _, arg in self.pushes if window.start < ns <= window.end)
        return counted / window.seconds

    def push_after(self, index):
        at = bisect.bisect_right(self.push_indexes, index)
        return self.pushes[at] if at < len(self.pushes) else None

    def key_after(self, sym, ns, taken):
        for key in self.keys:
            if key[3] == sym and key[1] >= ns and key[0] not in taken:
                return key
        return None

    def frame_gaps_ms(self, window):
        """The gaps between pushes in the window, when every push was written."""
        times = [ns for _, ns, _, _ in self.pushes if window.start < ns <= window.end]
        return [(b - a) / 1e6 for a, b in zip(times, times[1:])]


def key_latencies(records, presses):
    """(release, polled, shown) for each press, in ms from the send to the poll that returned
    it and to the first push after that poll; both None for a press never polled."""
    latencies, taken = [], set()
    for release, sent in presses:
        key = records.key_after(SDLK_F, sent, taken)
        push = records.push_after(key[0]) if key else None
        if key is None or push is None:
            latencies.append((release, None, None))
            continue
        taken.add(key[0])
        latencies.append((release, (key[1] - sent) / 1e6, (push[1] - sent) / 1e6))
    return latencies


def step_lateness(records, space_sent, window):
    """(lateness, turn tick - due, turn to push in ms) of each step due inside the running
    window; None for a step whose turn never came. None when the program never polled the
    Space that started it."""
    space = records.key_after(SDLK_SPACE, space_sent, set())
    if space is None:
        return None
    start_ticks, start_ns = space[2], space[1]
    lateness, step = [], 1
    while True:
        due = start_ticks + STEP_MS * step + STEP_DUE_MS
        if start_ns + (due - start_ticks) * 1_000_000 > window.end:
            return lateness
        turn = next((t for t in records.turns if t[0] > space[0] and t[2] >= due), None)
        push = records.push_after(turn[0]) if turn else None
        lateness.append((push[2] - due, turn[2] - due, (push[1] - turn[1]) / 1e6)
                        if push else None)
        step += 1


# --- one configuration -----------------------------------------------------------------------


class Result:
    def __init__(self, mode):
        self.mode = mode
        self.windows = {}     # state -> Window
        self.latencies = []   # (release, polled ms, shown ms) per press; see key_latencies
        self.lateness = None  # (late, turned after due, turn to push) per step; see step_lateness
        self.gaps = {}        # state -> frame gaps in ms (paced modes)
        self.x_alone_pointer = None  # % of a core: X with the pointer moving and no clock
        self.status = None

    @property
    def name(self):
        return "busy loop" if self.mode is None else "--max-fps %d" % self.mode


def press_keys(clock, send_key, presses, rng):
    """`presses` presses of f, 300 to 700 ms apart, so they fall at every phase of the frames;
    an even count leaves the overlay as it was. Returns (release, sent ns) for each."""
    sent = []
    for press in range(presses):
        time.sleep(rng.uniform(0.3, 0.7))
        release = RELEASES[press % 2]
        hold = "0" if release == RELEASES[0] else str(HOLD_MS)
        result = subprocess.run([send_key, clock.window, "f", hold],
                                env=clock.env_without_probe(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            clock.check_alive("on a key press")
            raise HarnessError("send-key failed: %s" % result.stderr.strip())
        sent.append((release, int(result.stdout.split()[0])))
    time.sleep(0.3)  # the last press's frames
    return sent


def move_pointer(env, window, seconds):
    """Starts moving the real pointer over `window` (None: the same places on the screen,
    where the clock's window would be), POINTER_MOVES times a second for `seconds`; returns
    the xdotool process doing it."""
    steps = []
    for move in range(int(seconds * POINTER_MOVES)):
        x, y = 100 + move * 7 % 440, 100 + move * 5 % 280
        steps += ["mousemove"] + (["--window", window] if window else []) + [str(x), str(y)]
        steps += ["sleep", "%g" % (1.0 / POINTER_MOVES)]
    return subprocess.Popen(["xdotool"] + steps, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def x_alone_with_pointer(xvfb, seconds):
    """The X server's CPU (% of one core, exact) while the pointer moves and no clock runs:
    what the motion costs the server whatever the clients do."""
    env = dict(os.environ, DISPLAY=xvfb.display)
    mover = move_pointer(env, None, seconds + 1)
    time.sleep(0.5)
    before = threads(xvfb.process.pid)
    started = time.monotonic_ns()
    time.sleep(seconds)
    ns, _ = thread_growth(before, threads(xvfb.process.pid), lambda tid: True)
    elapsed = time.monotonic_ns() - started
    mover.wait(30)
    return 100.0 * ns / elapsed


def run_configuration(mode, options, rng, scratch):
    result = Result(mode)
    workdir = tempfile.mkdtemp(prefix="fps-%s-" % ("busy" if mode is None else mode), dir=scratch)
    progress("%s: starting" % result.name)
    try:
        xvfb = Xvfb(workdir)
    except RuntimeError as error:
        raise HarnessError(str(error))
    clock = None
    try:
        if mode == 1:
            progress("%s: X server alone, pointer moving, %g s" % (result.name, options.seconds))
            result.x_alone_pointer = x_alone_with_pointer(xvfb, options.seconds)
        clock = Clock(options.binary, options.probe, xvfb.display, mode, workdir)
        clock.find_window()
        time.sleep(options.settle)
        clock.check_alive("while settling")

        progress("%s: clock stopped, %g s" % (result.name, options.seconds))
        result.windows["stopped"] = measure(clock, xvfb, options.seconds, "stopped")
        stopped_presses = press_keys(clock, options.send_key, options.presses, rng)

        space_sent = clock.key("space")
        time.sleep(0.1)
        progress("%s: clock running, %g s" % (result.name, options.seconds))
        result.windows["running"] = measure(clock, xvfb, options.seconds, "running")
        running_presses = press_keys(clock, options.send_key, options.presses, rng)

        progress("%s: clock running, pointer moving, %g s" % (result.name, options.seconds))
        mover = move_pointer(clock.env_without_probe(), clock.window, options.seconds + 1)
        time.sleep(0.5)
        result.windows["pointer moving"] = measure(clock, xvfb, options.seconds, "pointer moving")
        mover.wait(30)
        result.status = clock.quit()
    finally:
        if clock is not None and clock.process.poll() is None:
            stop_process(clock.process)
        xvfb.stop()

    if not os.path.exists(clock.records) or os.path.getsize(clock.records) == 0:
        raise HarnessError("the probe wrote no records: was %s preloaded?" % options.probe)
    records = Records(clock.records)
    for state, window in result.windows.items():
        window.frames = records.frames_per_second(window)
        if mode is not None:
            result.gaps[state] = records.frame_gaps_ms(window)
    result.latencies = key_latencies(records, stopped_presses + running_presses)
    result.lateness = step_lateness(records, space_sent, result.windows["running"])
    if result.status not in (0, None):
        progress("%s: the program ended with status %s on Escape" % (result.name, result.status))
    return result


# --- the report ------------------------------------------------------------------------------


def met(condition):
    return "met" if condition else "**not met**"


def figure(value, digits=1):
    return "n/a" if value is None else "%.*f" % (digits, value)


def median_max(values, digits=1):
    if not values:
        return "n/a", "n/a"
    return figure(statistics.median(values), digits), figure(max(values), digits)


def print_power(results, options):
    print("### CPU time over %g s, %% of one core\n" % options.seconds)
    print("| configuration | clock | clock process | X server | clock + X | frames/s |")
    print("| --- | --- | ---: | ---: | ---: | ---: |")
    for result in results:
        for state in result.windows:
            window = result.windows[state]
            print("| %s | %s | %.2f | %.2f | %.2f | %.0f |"
                  % (result.name, state, window.clock, window.x, window.together,
                     window.frames))
    print("\nutime + stime of /proc/<pid>/stat, counted in ticks of %g ms: each figure is "
          "within %.2f %%.\n" % (1000.0 / CLOCK_TICKS, 100.0 / CLOCK_TICKS / options.seconds))
    print("### Where the time goes: exact CPU time (% of one core) and wake-ups a second\n")
    print("| configuration | clock | program thread | other threads | X server | clock + X "
          "| wake-ups/s: program thread | wake-ups/s: other threads |")
    print("| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |")
    for result in results:
        for state in result.windows:
            window = result.windows[state]
            print("| %s | %s | %.3f | %.3f | %.3f | %.3f | %.0f | %.0f |"
                  % (result.name, state, window.main_exact, window.other_exact,
                     window.x_exact, window.together_exact, window.main_wakeups,
                     window.other_wakeups))
    print("\nThe run time in ns of each thread (/proc/<pid>/task/*/schedstat) and its voluntary "
          "context switches. The other threads are SDL's: its audio thread and, while its timer "
          "subsystem runs, its timer thread, which wakes about every millisecond.\n")


def print_latency(results, options):
    print("### Key latency, ms\n")
    print("| configuration | key released | presses | polled: median | polled: max "
          "| shown: median | shown: max | presses lost |")
    print("| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |")
    for result in results:
        for release in RELEASES:
            presses = [latency for latency in result.latencies if latency[0] == release]
            found = [latency for latency in presses if latency[1] is not None]
            polled = median_max([latency[1] for latency in found], 2)
            shown = median_max([latency[2] for latency in found], 2)
            print("| %s | %s | %d | %s | %s | %s | %s | %d |"
                  % ((result.name, release, len(presses)) + polled + shown
                     + (len(presses) - len(found),)))
    print("\nf pressed %d times with the clock stopped, then %d times running, 300 to 700 ms "
          "apart; from the press sent to the window to the SDL_PollEvent that returned it "
          "(polled), and to the first push of the screen after that poll (shown).\n"
          % (options.presses, options.presses))


def print_steps(results):
    print("### Step lateness with the clock running, ms\n")
    print("| configuration | steps | late: median | late: max | turned after due: max "
          "| turn to push: median | turn to push: max | steps never turned |")
    print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    for result in results:
        if result.lateness is None:
            print("| %s | n/a: Space never polled | | | | | | |" % result.name)
            continue
        found = [step for step in result.lateness if step is not None]
        late = median_max([step[0] for step in found], 0)
        turned = median_max([step[1] for step in found], 0)[1]
        frame = median_max([step[2] for step in found], 2)
        print("| %s | %d | %s | %s | %s | %s | %s | %d |"
              % ((result.name, len(found)) + late + (turned,) + frame
                 + (len(result.lateness) - len(found),)))
    print("\nStep k is due at tick S + %d k + %d, S the ticks of the poll that returned Space. "
          "Late: the ticks of the push of the frame that turned the hand at or after the due "
          "tick, less the due tick. Turned after due: that frame's ticks at the turn, less the "
          "due tick (how late the loop woke). Turn to push: the rest of that frame, drawing "
          "and pushing.\n"
          % (STEP_MS, STEP_DUE_MS))


def print_frame_gaps(results):
    paced = [result for result in results if result.mode is not None]
    if not paced:
        return
    print("### Gaps between pushes in the paced modes, ms\n")
    print("| configuration | clock | 1/N | median | 90th percentile | max "
          "| frames late (gap over 1.5/N) |")
    print("| --- | --- | ---: | ---: | ---: | ---: | ---: |")
    for result in paced:
        period = 1000.0 / result.mode
        for state in result.windows:
            gaps = sorted(result.gaps[state])
            ninetieth = gaps[int(0.9 * (len(gaps) - 1))] if gaps else None
            late = sum(1 for gap in gaps if gap > 1.5 * period)
            print("| %s | %s | %.1f | %s | %s | %s | %d of %d |"
                  % ((result.name, state, period) + (median_max(gaps, 1)[0], figure(ninetieth),
                     median_max(gaps, 1)[1], late, len(gaps))))
    print("\nWith the clock stopped and no input there should be no frames at all: a stopped "
          "paced clock sleeps until it is woken. With it running, every gap should be 1/N, and "
          "a step's frame may come between two.\n")


def print_goals(results):
    by_mode = {result.mode: result for result in results}
    rows = []

    def power_goal(mode, limit, state="running"):
        if mode in by_mode:
            window = by_mode[mode].windows[state]
            what = "clock running" if state == "running" else "clock running, " + state
            measured = "%.2f %% (exact: %.3f %%)" % (window.together, window.together_exact)
            alone = by_mode[mode].x_alone_pointer
            if state == "pointer moving" and alone is not None:
                measured += "; X alone with the same motion, no clock: %.3f %%" % alone
            rows.append(("--max-fps %d, %s: clock + X <= %g %%" % (mode, what, limit), measured,
                         met(window.together <= limit)))

    power_goal(1, GOAL_IDLE_RUNNING)
    power_goal(60, GOAL_SMOOTH_RUNNING)
    power_goal(1, GOAL_IDLE_POINTER, "pointer moving")
    for result in results:
        if result.mode is None:
            continue
        shown = [latency[2] for latency in result.latencies if latency[1] is not None]
        lost = len(result.latencies) - len(shown)
        worst = max(shown) if shown else None
        worst_of = {release: max((latency[2] for latency in result.latencies
                                  if latency[0] == release and latency[1] is not None),
                                 default=None)
                    for release in RELEASES}
        detail = "; ".join("released %s: %s" % (release, figure(worst_of[release], 2))
                           for release in RELEASES)
        rows.append(("%s: every key shown within %g ms" % (result.name, GOAL_KEY_MS),
                     "max %s ms (%s)%s" % (figure(worst, 2), detail,
                                           ", %d lost" % lost if lost else ""),
                     met(worst is not None and not lost and worst <= GOAL_KEY_MS)))
    for result in results:
        if result.mode is None:
            continue
        steps = result.lateness or []
        found = [step[0] for step in steps if step is not None]
        missing = len(steps) - len(found)
        worst = max(found) if found else None
        rows.append(("%s: every step within %d ms of its due tick" % (result.name, GOAL_STEP_MS),
                     "max %s ms%s" % (figure(worst, 0), ", %d never turned" % missing
                                      if missing else ""),
                     met(worst is not None and not missing and worst <= GOAL_STEP_MS)))
    print("### Goals\n")
    print("| goal | measured | |")
    print("| --- | --- | --- |")
    for row in rows:
        print("| %s | %s | %s |" % row)
    print()


def print_notes(results):
    for result in results:
        frames = result.windows["stopped"].frames
        if result.mode is not None and frames > 3 * result.mode + 5:
            print("Note: %s pushed %.0f frames/s with the clock stopped; this build seems to "
                  "ignore --max-fps.\n" % (result.name, frames))


# --- with a real sound server ----------------------------------------------------------------
#
# The dummy sound driver above hides what a sound server spends mixing the silence of a stream
# that stays open all day. Here the clock plays to a PulseAudio of the benchmark's own (no card,
# one null sink), on classic SDL 1.2 and on sdl12-compat, busy and with --max-fps 1: the CPU time
# of clock, X server and sound server while the clock runs, the clock's resident memory, threads
# and playback streams then, and the time from the step that ends a count-down to the first ring
# sample at the sink. On sdl12-compat the paced clock runs once more the way SDL 2 shows a
# window when nobody chooses (through OpenGL), for the difference the clock's own choice makes.
# On classic SDL the paced clock runs once more with the menu entry's desktop options,
# --progress --unique, on a session bus of the benchmark's own (dbus-daemon) and with a
# count-down running, which sends the taskbar an update and sets the title once a second; the
# bus daemon's time counts with the rest. And once more with an alarm an hour ahead (--at), which
# compares the wall clock with its time at every step.

SDL12_COMPAT = "/usr/lib/x86_64-linux-gnu/sdl12-compat"
DESKTOP_OPTIONS = ("--progress", "--unique", "--count-down", "1h")


def alarm_options():
    """An alarm an hour from now, running from the first frame."""
    return ("--at", time.strftime("%H:%M", time.localtime(time.time() + 3600)))


class SoundVariant:
    def __init__(self, name, env, paced_only=False, judged=True, desktop=False, alarm=False,
                 wayland=False):
        self.name, self.env = name, env
        self.paced_only = paced_only  # run with --max-fps only
        self.judged = judged          # held against the goals
        self.desktop = desktop        # with the desktop options, on a bus of its own
        self.alarm = alarm            # with --at, running from the first frame
        self.wayland = wayland        # in a weston nested in the Xvfb, WAYLAND_DISPLAY set


def sdl3_underneath():
    """True where SDL 2 is sdl2-compat over SDL 3 (Debian unstable)."""
    listed = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True,
                            timeout=20).stdout
    return "libSDL3.so.0 " in listed


def loads_sdl12_compat(binary, env):
    """True when the SDL 1.2 the program loads with `env` is sdl12-compat."""
    linked = subprocess.run(["ldd", binary], env=dict(os.environ, **env), capture_output=True,
                            text=True, check=True, timeout=20).stdout
    for line in linked.splitlines():
        if line.strip().startswith("libSDL-1.2.so.0 => "):
            with open(line.split()[2], "rb") as code:
                return b"SDL12COMPAT_" in code.read()
    raise HarnessError("the program loads no libSDL-1.2.so.0:\n" + linked)


def sound_variants(binary):
    """The SDLs to play on, named for what they are: where the installed SDL 1.2 is classic
    (Debian 12), it and sdl12-compat beside it; where it is sdl12-compat itself (Debian 13),
    that one alone. sdl12-compat also through OpenGL, the way SDL 2 shows a window when nobody
    chooses (not judged); the installed SDL once more with the desktop options."""
    compat_env = {"LD_LIBRARY_PATH": SDL12_COMPAT}
    opengl = {"SDL_RENDER_DRIVER": "opengl"}
    wayland = {"SDL_VIDEODRIVER": "wayland"}
    if loads_sdl12_compat(binary, {}):
        if sdl3_underneath():
            # SDL 3 takes Wayland by itself where a desktop session sets both displays.
            return [SoundVariant("sdl12-compat on SDL 3, X11", {"SDL_VIDEODRIVER": "x11"},
                                 True, False),
                    SoundVariant("sdl12-compat on SDL 3, Wayland (SDL's choice)", {}, True,
                                 False, wayland=True),
                    SoundVariant("sdl12-compat on SDL 3, --progress --unique",
                                 {"SDL_VIDEODRIVER": "x11"}, True, False, True),
                    SoundVariant("sdl12-compat on SDL 3, Wayland, --progress --unique", {}, True,
                                 False, True, wayland=True)]
        return [SoundVariant("sdl12-compat", {}),
                SoundVariant("sdl12-compat through OpenGL", opengl, True, False),
                SoundVariant("sdl12-compat on Wayland", wayland, True, False, wayland=True),
                SoundVariant("sdl12-compat, --progress --unique", {}, True, True, True),
                SoundVariant("sdl12-compat, --at", {}, True, True, alarm=True)]
    variants = [SoundVariant("classic SDL 1.2", {})]
    if os.path.exists(os.path.join(SDL12_COMPAT, "libSDL-1.2.so.0")) and \
            loads_sdl12_compat(binary, compat_env):
        variants += [SoundVariant("sdl12-compat", compat_env),
                     SoundVariant("sdl12-compat through OpenGL", dict(compat_env, **opengl),
                                  True, False),
                     SoundVariant("sdl12-compat on Wayland", dict(compat_env, **wayland),
                                  True, False, wayland=True),
                     SoundVariant("sdl12-compat on Wayland, --progress --unique",
                                  dict(compat_env, **wayland), True, False, True, wayland=True)]
    return variants + [SoundVariant("classic SDL 1.2, --progress --unique", {}, True, True, True),
                       SoundVariant("classic SDL 1.2, --at", {}, True, True, alarm=True)]


GOAL_SOUND_RUNNING = 0.5  # % of a core, clock + X + sound server, --max-fps 1, clock running
GOAL_RING_MS = 100        # from the ending step to the ring's first sample at the sink
GOAL_CLOCK_MB = 30        # the paced clock's resident memory at its peak
LOUD = 1000


class SoundResult:
    def __init__(self, variant, mode):
        self.variant, self.mode = variant, mode  # a SoundVariant
        self.clock = self.x = self.server = None  # exact % of one core while running
        self.bus = 0.0         # the session bus daemon's, with the desktop options
        self.streams = []      # the clock's playback streams, counted while it runs
        self.rss_mb = self.peak_mb = None  # the clock's VmRSS then, and its VmHWM
        self.threads = None    # the clock's threads then
        self.wakeups = None    # the clock's voluntary context switches a second, all threads
        self.wakeups_by_thread = {}  # the same by thread name (comm), as SDL names its threads
        self.opengl = None     # the clock maps libGL, libEGL or a Mesa driver
        self.ring_ms = None    # from the ending step to the first loud sample at the sink

    @property
    def name(self):
        return "%s, %s" % (self.variant.name, "busy loop" if self.mode is None
                           else "--max-fps %d" % self.mode)

    @property
    def together(self):
        return self.clock + self.x + self.server + self.bus


def thread_names(pid):
    """{thread id: its name} for each thread of `pid`, as /proc has it (15 bytes at most)."""
    names = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as comm:
                names[int(tid)] = comm.read().strip()
        except OSError:
            continue  # a thread that just ended
    return names


def wakeups_by_name(before, after, names, seconds):
    """The voluntary context switches a second of each thread named in `names`, summed by
    name: SDL's own threads (its Wayland cursor thread, "wl_cursor_surface") stand apart."""
    by_name = {}
    for tid, name in names.items():
        switches = thread_growth(before, after, lambda t, tid=tid: t == tid)[1] / seconds
        by_name[name] = by_name.get(name, 0.0) + switches
    return by_name


def exact_percent(before, after, seconds):
    ns, _ = thread_growth(before, after, lambda tid: True)
    return 100.0 * ns / 1e9 / seconds


def memory_mb(pid):
    """The resident memory of `pid` now and at its peak (VmRSS, VmHWM), in MB."""
    fields = status(pid)
    return (int(fields["VmRSS"].split()[0]) / 1024.0,
            int(fields["VmHWM"].split()[0]) / 1024.0)


def watch_recording(path, stop, arrivals):
    """Notes (monotonic ns, bytes) as the recording grows, to date each sample's arrival."""
    size = 0
    while not stop():
        now = os.path.getsize(path)
        if now != size:
            arrivals.append((time.monotonic_ns(), now))
            size = now
        time.sleep(0.002)


def first_loud_arrival(path, arrivals):
    """The monotonic ns at which the first loud sample of the recording had arrived."""
    with open(path, "rb") as recorded:
        data = recorded.read()
    samples = [abs(value) for value in
               struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])]
    loud = next((i for i, value in enumerate(samples) if value > LOUD), None)
    if loud is None:
        return None
    return next((ns for ns, size in arrivals if size > 2 * loud), None)


def start_bus(workdir):
    """A session bus of the benchmark's own: the process and its address."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            "--address=unix:path=" + os.path.join(workdir, "bus")],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    address = bus.stdout.readline().decode().strip()
    if not address:
        stop_process(bus)
        raise HarnessError("dbus-daemon reported no address")
    return bus, address


def run_sound_configuration(variant, mode, options, scratch):
    result = SoundResult(variant, mode)
    workdir = tempfile.mkdtemp(prefix="sound-", dir=scratch)
    progress("%s: starting" % result.name)
    weston = None
    try:
        xvfb = Xvfb(workdir)
        if variant.wayland:
            weston = Weston(workdir, xvfb.display)
        server = SoundServer(workdir, suspend_when_idle=True)
    except RuntimeError as error:
        if weston is not None:
            weston.stop()
        raise HarnessError(str(error))
    env = {name: server.env[name] for name in ("XDG_RUNTIME_DIR", "PULSE_SERVER", "HOME")}
    env["SDL_AUDIODRIVER"] = "pulse"
    if weston is not None:
        env["WAYLAND_DISPLAY"] = weston.socket
    env.update(variant.env)
    desktop = variant.desktop
    clock = recorder = bus = None
    try:
        if desktop:
            bus, env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(workdir)
        extra = DESKTOP_OPTIONS if desktop else alarm_options() if variant.alarm else ()
        clock = Clock(options.binary, options.probe, xvfb.display, mode, workdir, env, extra)
        clock.find_window()
        time.sleep(options.settle)
        if not variant.alarm:  # the alarm runs already; Space would stop it
            clock.key("space")
        time.sleep(0.5)
        progress("%s: clock running, %g s" % (result.name, options.seconds))
        pids = (clock.process.pid, xvfb.process.pid, server.process.pid) + (
            (bus.pid,) if bus else ()) + ((weston.process.pid,) if weston else ())
        before = [threads(pid) for pid in pids]
        started = time.monotonic_ns()
        for _ in range(4):
            time.sleep(options.seconds / 4)
            result.streams.append(len(server.sink_inputs()))
        seconds = (time.monotonic_ns() - started) / 1e9
        after = [threads(pid) for pid in pids]
        clock.check_alive("while measured")
        shares = [exact_percent(b, a, seconds) for b, a in zip(before, after)]
        result.clock, result.x, result.server = shares[:3]
        if weston:
            result.x += shares[-1]  # the compositor draws what the X server draws on X11
        result.rss_mb, result.peak_mb = memory_mb(clock.process.pid)
        result.threads = len(after[0])
        result.wakeups = thread_growth(before[0], after[0], lambda tid: True)[1] / seconds
        result.wakeups_by_thread = wakeups_by_name(before[0], after[0],
                                                   thread_names(clock.process.pid), seconds)
        result.opengl = maps_opengl(clock.process.pid)
        if bus:
            result.bus = shares[3]
        if bus or variant.alarm:
            clock.quit()  # the ring is the same with these options: measured without them
            return result

        # A count-down from 00:00:00 ends at its first step, 1001 ms after Space.
        for key in ("space", "Return", "r"):
            clock.key(key)
            time.sleep(0.3)
        recording = os.path.join(workdir, "sink.raw")
        recorder = server.record(recording)
        arrivals, done = [], []
        watcher = threading.Thread(target=watch_recording,
                                   args=(recording, lambda: done, arrivals))
        watcher.start()
        space_sent = clock.key("space")
        time.sleep(3.0)
        done.append(True)
        watcher.join()
        stop_process(recorder)
        clock.quit()
        records = Records(clock.records)
        space = records.key_after(SDLK_SPACE, space_sent, set())
        heard = first_loud_arrival(recording, arrivals)
        if space is not None and heard is not None:
            result.ring_ms = (heard - (space[1] + (STEP_MS + STEP_DUE_MS) * 1_000_000)) / 1e6
    finally:
        if clock is not None and clock.process.poll() is None:
            stop_process(clock.process)
        if recorder is not None:
            stop_process(recorder)
        if bus is not None:
            stop_process(bus)
        server.stop()
        if weston is not None:
            weston.stop()
        xvfb.stop()
    return result


OPENGL_LIBRARIES = ("libGL.so", "libGLX", "libEGL", "_dri.so", "libLLVM", "libgallium")


def maps_opengl(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return any(name in line for line in maps for name in OPENGL_LIBRARIES)


def print_sound(results):
    print("### With a real sound server (PulseAudio, null sink, idle sinks suspended after "
          "1 s as by a desktop's stock configuration), clock running, exact % of one core\n")
    print("| configuration | clock | X server (+ weston) | sound server | session bus | together "
          "| the clock's streams open | clock's memory: resident | clock's memory: peak "
          "| clock's threads | clock's wake-ups a second | OpenGL mapped "
          "| ending step to first ring sample at the sink |")
    print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- "
          "| ---: |")
    for r in results:
        print("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %s | %.0f MB | %.0f MB | %d | %.1f | %s "
              "| %s ms |"
              % (r.name, r.clock, r.x, r.server, r.bus, r.together,
                 "/".join(str(n) for n in r.streams), r.rss_mb, r.peak_mb, r.threads,
                 r.wakeups, "yes" if r.opengl else "no", figure(r.ring_ms, 0)))
    print("\nThe clock's wake-ups a second by thread (those that woke):\n")
    for r in results:
        woke = sorted((rate, name) for name, rate in r.wakeups_by_thread.items() if rate >= 0.05)
        print("- %s: %s" % (r.name, ", ".join("%s %.1f" % (name, rate)
                                             for rate, name in reversed(woke)) or "none"))
    print("\nThe memory is the clock's VmRSS while it runs and its VmHWM, the most it held "
          "since it started (/proc/<pid>/status), in MB of 2^20 bytes. "
          "The streams are counted four times while the clock runs, silent. The ring's time "
          "runs from the tick the ending step falls due to the moment the recorder of the "
          "sink's monitor (parec, 10 ms fragments) had the first loud sample: an upper bound.\n")
    print("| goal | measured | |")
    print("| --- | --- | --- |")
    for r in results:
        if r.mode is None or not r.variant.judged:
            continue
        together = r.together
        print("| %s: clock + X + sound server (+ bus) <= %g %%, no stream while silent | %.2f %%, "
              "streams %s | %s |" % (r.name, GOAL_SOUND_RUNNING, together,
                                    "/".join(str(n) for n in r.streams),
                                    met(together <= GOAL_SOUND_RUNNING and not any(r.streams))))
        print("| %s: the clock holds at most %d MB | %.0f MB resident, %.0f MB at most | %s |"
              % (r.name, GOAL_CLOCK_MB, r.rss_mb, r.peak_mb, met(r.peak_mb <= GOAL_CLOCK_MB)))
        if r.variant.desktop or r.variant.alarm:
            continue
        print("| %s: ring at the sink within %d ms of the ending step | %s ms | %s |"
              % (r.name, GOAL_RING_MS, figure(r.ring_ms, 0),
                 met(r.ring_ms is not None and r.ring_ms <= GOAL_RING_MS)))
    print()


# --- main ------------------------------------------------------------------------------------


def parse_arguments():
    parser = argparse.ArgumentParser(
        description="CPU time, key latency and step lateness of Brindle Alarm Clock, "
                    "busy and paced.")
    parser.add_argument("binary", nargs="?", default=os.environ.get("BRINDLE_BINARY"),
                        help="the program (or BRINDLE_BINARY)")
    parser.add_argument("probe", nargs="?", default=os.environ.get("BRINDLE_PROBE"),
                        help="the frame probe library (or BRINDLE_PROBE)")
    parser.add_argument("send_key", nargs="?", default=os.environ.get("BRINDLE_SEND_KEY"),
                        help="the key sender (or BRINDLE_SEND_KEY)")
    parser.add_argument("--seconds", type=float, default=10.0,
                        help="seconds each state is measured (default 10)")
    parser.add_argument("--quick", action="store_true",
                        help="a short run: 2 s a state, 4 presses in each")
    parser.add_argument("--presses", type=int, default=10,
                        help="key presses in each state (default 10)")
    parser.add_argument("--modes", default="busy,1,30,60",
                        help="configurations: 'busy' and --max-fps values (default busy,1,30,60)")
    parser.add_argument("--sound", default="busy,1",
                        help="configurations played to a PulseAudio of the benchmark's own, on "
                             "classic SDL and on sdl12-compat ('busy' and --max-fps values; "
                             "'none' for none; default busy,1)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the records and logs, and print where")
    options = parser.parse_args()
    for name in ("binary", "probe", "send_key"):
        path = getattr(options, name)
        if not path or not os.path.isfile(path):
            parser.error("%s: no such file: %r" % (name, path))
        setattr(options, name, os.path.abspath(path))
    if options.quick:
        options.seconds = min(options.seconds, 2.0)
        options.presses = min(options.presses, 4)
    options.settle = 1.0
    try:
        options.modes = [None if mode == "busy" else int(mode)
                         for mode in options.modes.split(",")]
    except ValueError:
        parser.error("--modes: 'busy' or whole numbers, separated by commas")
    try:
        options.sound = [] if options.sound == "none" else [
            None if mode == "busy" else int(mode) for mode in options.sound.split(",")]
    except ValueError:
        parser.error("--sound: 'busy' or whole numbers, separated by commas, or 'none'")
    return options


def main():
    options = parse_arguments()
    for tool in ("Xvfb", "xdotool") + (("pulseaudio", "pactl", "parec") if options.sound else ()):
        if shutil.which(tool) is None:
            print("power.py: %s is missing (Debian packages xvfb, xdotool, pulseaudio, "
                  "pulseaudio-utils)" % tool, file=sys.stderr)
            return 2
    rng = random.Random()
    scratch = tempfile.mkdtemp(prefix="brindle-power-")
    try:
        results = [run_configuration(mode, options, rng, scratch)
                   for mode in options.modes]
        sound_results = [run_sound_configuration(variant, mode, options, scratch)
                         for variant in sound_variants(options.binary)
                         for mode in options.sound if mode is not None or not variant.paced_only]
    except (HarnessError, OSError) as error:
        print("power.py: cannot run: %s" % error, file=sys.stderr)
        if options.keep:
            print("records and logs kept in %s" % scratch, file=sys.stderr)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
        return 1
    print()
    print("## Brindle Alarm Clock: power and latency (%s)\n" % time.strftime("%Y-%m-%d %H:%M"))
    print_power(results, options)
    print_latency(results, options)
    print_steps(results)
    print_frame_gaps(results)
    print_goals(results)
    print_notes(results)
    if sound_results:
        print_sound(sound_results)
    if options.keep:
        print("Records and logs kept in %s" % scratch)
    else:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""What the background clock (--background) costs while it waits, and how soon its alarm comes.

The real program runs as the autostart entry starts it (--background --max-fps 1), in an Xvfb
of its own, on a private session bus (python3-dbusmock's stand-in notification service), playing
to a PulseAudio of the benchmark's own with a null sink, on classic SDL 1.2 and, where it is
there, on sdl12-compat. For each it prints:

- waiting for a kept alarm an hour away: its wake-ups a second over the measured seconds
  (voluntary and involuntary context switches from /proc/PID/status), its threads, and its
  resident memory (VmRSS; beside it the proportional set size, Pss, which shares each library
  page among the processes that map it, and the memory that is its own, Private);
- for alarms a few seconds ahead, from the alarm's moment on the wall clock to the window's
  first frame on the screen (tests/bench/frame_probe.c, preloaded) and to the ring's first loud
  sample at the sink (its monitor recorded with parec in 10 ms fragments, so an upper bound);
- for a window asked for over the bus (Activate) while the clock waits, from the call to the
  window's first frame on the screen;
- for the clock the menu entry opens (its Exec's options) with a timer of a few seconds whose
  window is closed as it counts, from the timer's end to its window's first frame and to its
  ring's first loud sample at the sink. The end is the program's own: the probe's record of a
  step of the hand (the time it turned, and the seconds it shows) plus those seconds and the
  last one, which ends the count.

Figures are printed beside their goals (0 wake-ups a second, 1 thread, 8 MB; 0.5 s; 150 ms),
never judged: the script fails only when it cannot run.

    /usr/bin/python3 tests/bench/background_bench.py BINARY FRAME_PROBE WM_CLOSE [--seconds N]
        [--rings N]

from the repository root (it needs Xvfb, dbus-daemon, python3-dbusmock, pulseaudio, parec).
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dbus  # noqa: E402

from desktop_entry import entry_value, exec_words, read_entry  # noqa: E402
from identity import APP_ID  # noqa: E402
from sessionbus import SessionBus  # noqa: E402
from probe_records import PUSH, TURN, read_records  # noqa: E402
from procstatus import status  # noqa: E402
from soundserver import SoundServer, stop_process  # noqa: E402
from times_of_day import time_of_day_label  # noqa: E402
from xvfb import Xvfb  # noqa: E402

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COMPAT = "/usr/lib/x86_64-linux-gnu/sdl12-compat"
LOUD = 3000
RATE = 44100
FRAME_BYTES = 4
GOAL_WAKEUPS = 0
GOAL_THREADS = 1
GOAL_MEMORY_MB = 8
GOAL_RING_S = 0.5
GOAL_OPEN_MS = 150
MENU_ENTRY = os.path.join(REPOSITORY, "docs", APP_ID + ".desktop")
TIMER_SECONDS = 8
MILLIDEGREES_PER_SECOND = -6000  # the hand's turn for each second shown, clockwise


def rollup(pid):
    """Rss, Pss and the private pages, in kB."""
    fields = {}
    with open("/proc/%d/smaps_rollup" % pid) as lines:
        for line in lines:
            name, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                fields[name] = int(value.split()[0])
    return fields["Rss"], fields["Pss"], fields["Private_Clean"] + fields["Private_Dirty"]


def cpu_seconds(pid):
    """User and system time so far, from /proc/PID/stat (after the command's parentheses)."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def switches(pid):
    fields = status(pid)
    return int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])


def wait_for(probe, timeout, what):
    deadline = time.monotonic() + timeout
    while not probe():
        if time.monotonic() > deadline:
            raise RuntimeError("no " + what)
        time.sleep(0.01)


def first_push_ns(path, after_ns):
    return next((ns for ns, _, kind, _ in read_records(path) if kind == PUSH and ns >= after_ns),
                None)


def last_step(path, shown, before_ns=None):
    """(ns, seconds shown) of the last turn of the hand to fewer seconds than `shown`, the
    count's first face, before `before_ns`: a step of the count, not the face a window opened
    on; or None."""
    steps = [(ns, arg - (1 << 32) if arg >= 1 << 31 else arg)
             for ns, _, kind, arg in read_records(path)
             if kind == TURN and (before_ns is None or ns < before_ns)]
    steps = [(ns, round(angle / MILLIDEGREES_PER_SECOND)) for ns, angle in steps]
    steps = [(ns, seconds) for ns, seconds in steps if seconds < shown]
    return steps[-1] if steps else None


def menu_options():
    words = exec_words(entry_value(read_entry(MENU_ENTRY)["Exec"]))
    return words[1:]


def first_loud_sample(path, after_frame):
    with open(path, "rb") as audio:
        data = audio.read()
    samples = np.frombuffer(data[:len(data) // FRAME_BYTES * FRAME_BYTES], dtype="<i2")
    samples = samples.reshape(-1, 2)[after_frame:]
    loud = np.nonzero(np.abs(samples).max(axis=1) > LOUD)[0] if len(samples) else []
    return after_frame + int(loud[0]) if len(loud) else None


class Background:
    """The background clock with its bus, sound server and list of its own."""

    def __init__(self, binary, probe, wm_close, scratch, display, compat):
        self.binary, self.wm_close, self.scratch = binary, wm_close, scratch
        self.bus = SessionBus(scratch)
        self.sound = SoundServer(scratch)
        self.probe_file = os.path.join(scratch, "probe.bin")
        self.env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="pulse",
                        DBUS_SESSION_BUS_ADDRESS=self.bus.address,
                        XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                        XDG_STATE_HOME=os.path.join(scratch, "state"),
                        LD_PRELOAD=probe, BRINDLE_PROBE_FILE=self.probe_file)
        for name in ("XDG_RUNTIME_DIR", "PULSE_SERVER", "HOME"):
            self.env[name] = self.sound.env[name]
        if compat:
            self.env["LD_LIBRARY_PATH"] = COMPAT
        self.command("--add-alarm", time.strftime("%H:%M", time.localtime(time.time() + 3600)),
                     "--label", "In an hour")
        # The clock appends to the log through an opening of its own: reading it from the
        # start moves no offset the clock writes at.
        self.log = open(os.path.join(scratch, "background.log"), "w+")
        with open(self.log.name, "ab") as appended:
            self.process = subprocess.Popen(
                [binary, "--background", "--max-fps", "1"], cwd=REPOSITORY, env=self.env,
                stdin=subprocess.DEVNULL, stdout=appended, stderr=subprocess.STDOUT)
        wait_for(lambda: "Next alarm: " in self.output(), 30, "start of the background clock")

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def unprobed_env(self):
        """The clock's surroundings for the commands and tools beside it: the probe counts the
        background clock's frames alone."""
        return {name: value for name, value in self.env.items()
                if name not in ("LD_PRELOAD", "BRINDLE_PROBE_FILE")}

    def command(self, *arguments):
        """A one-shot command, with no bus: the clock measured here is the one started here."""
        env = dict(self.unprobed_env(), DBUS_SESSION_BUS_ADDRESS="disabled:")
        subprocess.run([self.binary] + list(arguments), cwd=REPOSITORY, env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=20)

    def keep_three_timers_and_another_alarm(self):
        """Three timers hours away and a second alarm, kept from a terminal: the clock reads
        them as its folders change."""
        for hours, label in ((1, "Bread"), (2, "Stew"), (3, "Beans")):
            self.command("--add-timer", "%dh" % hours, "--label", label)
        said = self.output().count("Next alarm: ")
        self.command("--add-alarm", time.strftime("%H:%M", time.localtime(time.time() + 1800)),
                     "--label", "In half an hour")
        wait_for(lambda: self.output().count("Next alarm: ") > said, 30, "the second alarm")

    def waiting(self, seconds):
        """Wake-ups a second, % of a core, threads, and (Rss, Pss, Private) in kB while it
        waits."""
        time.sleep(1)  # the start-up's own steps are over
        pid = self.process.pid
        before, cpu = switches(pid), cpu_seconds(pid)
        time.sleep(seconds)
        woke = (switches(pid) - before) / seconds
        load = 100 * (cpu_seconds(pid) - cpu) / seconds
        return woke, load, int(status(pid)["Threads"]), rollup(pid)

    def ring(self):
        """Seconds from an alarm's moment to the window's first frame and to the ring's first
        loud sample at the sink; then the window is closed again."""
        audio = os.path.join(self.scratch, "ring.raw")
        recorder = self.sound.record(audio)
        recorded_from = time.monotonic()
        frames_before = os.path.getsize(audio) // FRAME_BYTES
        moment = math.ceil(time.time()) + 3  # a whole second, a few seconds ahead
        moment_mono = time.monotonic() + (moment - time.time())
        self.command("--add-alarm", time_of_day_label(time.localtime(moment)))
        rang_lines = self.output().count("\nAlarm ")
        wait_for(lambda: self.output().count("\nAlarm ") > rang_lines, 30, "alarm")
        wait_for(lambda: first_loud_sample(audio, frames_before) is not None, 20, "ring")
        time.sleep(1.5)  # the probe writes its records once a second
        stop_process(recorder)
        loud = first_loud_sample(audio, frames_before)
        ring_s = recorded_from + (loud - frames_before) / RATE - moment_mono
        push = first_push_ns(self.probe_file, int(moment_mono * 1e9) - 10**9)
        window_s = None if push is None else push / 1e9 - moment_mono
        self.close_window()
        return window_s, ring_s

    def close_window(self):
        """Closes the clock's window as its close button does, and waits for it to be gone."""
        windows = subprocess.run(["xdotool", "search", "--name", "Brindle Alarm Clock"],
                                 env=self.unprobed_env(), capture_output=True,
                                 text=True).stdout.split()
        closed = self.output().count("SDL closed.")
        for window in windows:
            subprocess.run([self.wm_close, window], env=self.unprobed_env(), timeout=20)
        wait_for(lambda: self.output().count("SDL closed.") > closed, 30, "return to the wait")

    def activate(self):
        """Milliseconds from Activate over the bus, to the clock that waits with no window, to
        the first frame of the window it opens; then the window is closed again."""
        application = dbus.Interface(self.bus.connection.get_object(
            APP_ID, "/" + APP_ID.replace(".", "/")), "org.freedesktop.Application")
        asked = time.monotonic_ns()
        application.Activate(dbus.Dictionary({}, signature="sv"))
        wait_for(lambda: first_push_ns(self.probe_file, asked) is not None, 30, "window")
        shown_ms = (first_push_ns(self.probe_file, asked) - asked) / 1e6
        self.close_window()
        return shown_ms

    def timer_end(self):
        """The clock the menu opens, with a timer of TIMER_SECONDS whose window is closed as it
        counts: seconds from the timer's end to its window's first frame and to its ring's first
        loud sample at the sink. The background clock leaves the session to it first."""
        if self.process.poll() is None:
            stop_process(self.process)
        probe_file = os.path.join(self.scratch, "timer-probe.bin")
        if os.path.exists(probe_file):
            os.unlink(probe_file)  # the last timer's records
        env = dict(self.env, BRINDLE_PROBE_FILE=probe_file)
        audio = os.path.join(self.scratch, "timer-ring.raw")
        recorder = self.sound.record(audio)
        recorded_from = time.monotonic()
        frames_before = os.path.getsize(audio) // FRAME_BYTES
        self.log.truncate(0)
        with open(self.log.name, "ab") as appended:
            self.process = subprocess.Popen(
                [self.binary] + menu_options() + ["--count-down", "%ds" % TIMER_SECONDS,
                                                  "--start"],
                cwd=REPOSITORY, env=env, stdin=subprocess.DEVNULL, stdout=appended,
                stderr=subprocess.STDOUT)
        wait_for(lambda: last_step(probe_file, TIMER_SECONDS) is not None, 30, "step")
        closing_ns = time.monotonic_ns()
        self.close_window()
        closed_ns = time.monotonic_ns()
        wait_for(lambda: "The timer goes on with the window closed" in self.output(), 30,
                 "timer that goes on with its window closed")
        wait_for(lambda: first_loud_sample(audio, frames_before) is not None, 30, "ring")
        time.sleep(1.5)  # the probe writes its records once a second
        stop_process(recorder)
        step_ns, shown = last_step(probe_file, TIMER_SECONDS, closing_ns)
        end_mono = step_ns / 1e9 + shown + 1  # the step below 00:00:00 ends it
        loud = first_loud_sample(audio, frames_before)
        ring_s = recorded_from + (loud - frames_before) / RATE - end_mono
        push = first_push_ns(probe_file, closed_ns)
        window_s = None if push is None else push / 1e9 - end_mono
        self.close_window()  # it waits then, for the alarm in an hour, until SIGTERM
        stop_process(self.process)
        return window_s, ring_s

    def stop(self):
        stop_process(self.process)
        self.log.close()
        self.sound.stop()
        self.bus.stop()


def measure(name, arguments, scratch, display, compat):
    clock = Background(arguments.binary, arguments.probe, arguments.wm_close, scratch, display,
                       compat)
    try:
        woke, load, threads, (rss, pss, private) = clock.waiting(arguments.seconds)
        print("%s, waiting for an alarm an hour away (%d s): %.2f wake-ups a second (goal %d), "
              "%.2f %% of a core, "
              "%d thread%s (goal %d), resident %.1f MB (goal %d MB; Pss %.1f MB, its own "
              "%.1f MB)" % (name, arguments.seconds, woke, GOAL_WAKEUPS, load, threads,
                            "" if threads == 1 else "s", GOAL_THREADS, rss / 1024,
                            GOAL_MEMORY_MB, pss / 1024, private / 1024))
        for run in range(arguments.rings):
            window_s, ring_s = clock.ring()
            print("%s, alarm %d: window shown %s after its moment, ring at the sink %.3f s "
                  "(goal %.1f s)" % (name, run + 1,
                                     "?" if window_s is None else "%.3f s" % window_s, ring_s,
                                     GOAL_RING_S))
        woke, load, threads, (rss, pss, private) = clock.waiting(arguments.seconds)
        print("%s, waiting again after %d windows: %.2f wake-ups a second, %.2f %% of a core, "
              "%d thread%s, resident %.1f MB (Pss %.1f MB, its own %.1f MB)"
              % (name, arguments.rings, woke, load, threads, "" if threads == 1 else "s", rss / 1024,
                 pss / 1024, private / 1024))
        clock.keep_three_timers_and_another_alarm()
        woke, load, threads, (rss, pss, private) = clock.waiting(arguments.seconds)
        print("%s, waiting with three timers and two alarms (%d s): %.2f wake-ups a second "
              "(goal %d), %.2f %% of a core, %d thread%s (goal %d), resident %.1f MB (goal %d MB;"
              " Pss %.1f MB, its own %.1f MB)"
              % (name, arguments.seconds, woke, GOAL_WAKEUPS, load, threads,
                 "" if threads == 1 else "s", GOAL_THREADS, rss / 1024, GOAL_MEMORY_MB,
                 pss / 1024, private / 1024))
        for run in range(arguments.rings):
            print("%s, window %d opened over the waiting clock (Activate over the bus): shown "
                  "%.0f ms after the call (goal %d ms)" % (name, run + 1, clock.activate(),
                                                           GOAL_OPEN_MS))
        for run in range(arguments.rings):
            window_s, ring_s = clock.timer_end()
            print("%s, timer %d of %d s, its window closed: window shown %s after its end, ring "
                  "at the sink %.3f s (goal %.1f s)"
                  % (name, run + 1, TIMER_SECONDS,
                     "?" if window_s is None else "%.3f s" % window_s, ring_s, GOAL_RING_S))
        sys.stdout.flush()
    except Exception:
        print("The background clock (exit status %s) said:\n%s"
              % (clock.process.poll(), clock.output()), file=sys.stderr)
        raise
    finally:
        clock.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("probe")
    parser.add_argument("wm_close")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--rings", type=int, default=3)
    arguments = parser.parse_args()
    legs = [("classic SDL 1.2", False)]
    if os.path.exists(os.path.join(COMPAT, "libSDL-1.2.so.0")):
        legs.append(("sdl12-compat", True))
    scratch = tempfile.mkdtemp(prefix="brindle-background-bench-")
    try:
        xvfb = Xvfb(scratch)
        try:
            for name, compat in legs:
                leg = tempfile.mkdtemp(dir=scratch)
                measure(name, arguments, leg, xvfb.display, compat)
        finally:
            xvfb.stop()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

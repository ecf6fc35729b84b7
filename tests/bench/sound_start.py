#!/usr/bin/python3
"""Start-up and memory of Brindle Alarm Clock with a long --sound, beside the plain clock's.

The real program runs in an Xvfb of its own, with the dummy sound driver, alternately without
options and with --sound set to an hour-long file (made here with sox: Ogg Vorbis, 44.1 kHz
stereo, 9.8 MB, which decoded whole would be 635 MB). For each run it prints:

- the window time: from the launch to the first frame pushed to the screen, the moment the
  window stops being black (read from tests/bench/frame_probe.c, preloaded);
- the resident memory at its highest (VmHWM) a second after the first frame, and again after
  a count-down's end has rung for three seconds;
- the longest gap between frames while it rang, where a frame held up by the decoding would
  show (the clock draws frames back to back).

Figures are printed beside their goals (window within 0.2 s of the plain clock's, memory within
15 MB), never judged: the script fails only when it cannot run.

    /usr/bin/python3 tests/bench/sound_start.py BINARY FRAME_PROBE [--runs N] [--sound FILE]

from the repository root (it needs Xvfb, xdotool and sox).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from probe_records import PUSH, read_records  # noqa: E402
from procstatus import status  # noqa: E402
from xvfb import Xvfb  # noqa: E402

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINDOW_TITLE = "Brindle Alarm Clock"
GOAL_WINDOW_MS = 200
GOAL_MEMORY_MB = 15
RING_SECONDS = 3


def vm_hwm_kb(pid):
    return int(status(pid)["VmHWM"].split()[0])


def xdotool(env, *arguments):
    return subprocess.run(["xdotool"] + list(arguments), env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=20)


def one_run(binary, probe, display, scratch, extra):
    """(window ms, VmHWM kB started, VmHWM kB rung, longest frame gap ms while ringing)."""
    record_file = os.path.join(scratch, "records.bin")
    if os.path.exists(record_file):
        os.unlink(record_file)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", LD_PRELOAD=probe,
               BRINDLE_PROBE_FILE=record_file, BRINDLE_PROBE_PUSHES="all")
    for name in ("SDL_VIDEODRIVER", "XAUTHORITY"):
        env.pop(name, None)
    plain_env = {name: value for name, value in env.items()
                 if name not in ("LD_PRELOAD", "BRINDLE_PROBE_FILE", "BRINDLE_PROBE_PUSHES")}
    launched = time.monotonic_ns()
    process = subprocess.Popen([binary] + list(extra), cwd=REPOSITORY, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window = None
        deadline = time.monotonic() + 30
        while window is None:
            found = xdotool(plain_env, "search", "--name", "^%s$" % WINDOW_TITLE)
            if found.returncode == 0 and found.stdout.split():
                window = found.stdout.split()[0]
            elif process.poll() is not None or time.monotonic() > deadline:
                raise SystemExit("the program showed no window (status %s)" % process.poll())
            else:
                time.sleep(0.05)
        time.sleep(1.0)
        started = vm_hwm_kb(process.pid)
        xdotool(plain_env, "key", "--window", window, "Return")
        time.sleep(0.3)
        pressed = time.monotonic_ns()
        xdotool(plain_env, "key", "--window", window, "space")  # the first step ends it
        time.sleep(1.2 + RING_SECONDS)
        rung = vm_hwm_kb(process.pid)
        xdotool(plain_env, "key", "--window", window, "Escape")
        process.wait(20)
        # The window is gone at the press: xdotool fails to send the release to it, and the X
        # server keeps Escape down, which SDL 2 hands to the next run's window as a press.
        xdotool(plain_env, "keyup", "Escape")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    pushes = [ns for ns, _, kind, _ in read_records(record_file) if kind == PUSH]
    if not pushes:
        raise SystemExit("the probe recorded no frame: is %s the frame probe?" % probe)
    ring = [ns for ns in pushes if ns > pressed + 1_000_000_000]
    gaps = [b - a for a, b in zip(ring, ring[1:])]
    return ((pushes[0] - launched) / 1e6, started, rung, max(gaps) / 1e6 if gaps else 0.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("probe")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sound", help="the long sound file; default: made here with sox")
    options = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="brindle-sound-bench-")
    xvfb = None
    try:
        sound = options.sound
        if sound is None:
            sound = os.path.join(scratch, "hour.ogg")
            print("making an hour-long Ogg Vorbis file with sox...", flush=True)
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", sound, "synth", "3600",
                            "sine", "880", "vol", "0.5"], check=True)
        print("sound: %s, %.1f MB" % (sound, os.path.getsize(sound) / 1e6))
        xvfb = Xvfb(scratch)
        results = {"plain": [], "--sound": []}
        for run in range(options.runs):
            for name, extra in (("plain", ()), ("--sound", ("--sound", sound))):
                figures = one_run(options.binary, options.probe, xvfb.display, scratch, extra)
                results[name].append(figures)
                print("run %d %-8s window %6.1f ms  VmHWM %6.1f MB started, %6.1f MB rung  "
                      "longest frame gap while ringing %5.1f ms"
                      % (run + 1, name, figures[0], figures[1] / 1024, figures[2] / 1024,
                         figures[3]), flush=True)
        print()
        print("%-8s %18s %18s %18s %22s" % ("", "window (median)", "VmHWM started", "VmHWM rung",
                                             "longest gap ringing"))
        for name, rows in results.items():
            columns = list(zip(*rows))
            print("%-8s %15.1f ms %15.1f MB %15.1f MB %19.1f ms"
                  % (name, statistics.median(columns[0]), max(columns[1]) / 1024,
                     max(columns[2]) / 1024, max(columns[3])))
        plain, sound_rows = (list(zip(*results[n])) for n in ("plain", "--sound"))
        print()
        print("window: %+.1f ms beside the plain clock (goal: within %d ms)"
              % (statistics.median(sound_rows[0]) - statistics.median(plain[0]), GOAL_WINDOW_MS))
        print("memory: %+.1f MB started, %+.1f MB rung beside the plain clock (goal: within %d MB)"
              % ((max(sound_rows[1]) - max(plain[1])) / 1024,
                 (max(sound_rows[2]) - max(plain[2])) / 1024, GOAL_MEMORY_MB))
    finally:
        if xvfb:
            xvfb.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

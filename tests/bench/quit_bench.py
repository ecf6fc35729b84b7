#!/usr/bin/python3
"""How soon the clock ends while a ring plays: Escape, the window's close request and SIGTERM
during the ring (--count-down 0:01 --start), on PulseAudio (a server of the benchmark's own, null sink)
and on SDL's disk writer, on each SDL 1.2 there is (classic SDL 1.2 and sdl12-compat on Debian
12; sdl12-compat alone where it is the installed one). Prints, for each, the time from the key
(or the request, or the signal) to the window's going and to the process's exit, the median
and the largest of a few runs. Figures only: the script fails only when it cannot run.

By hand, from the repository root:

    /usr/bin/python3 tests/bench/quit_bench.py build/brindle-alarm-clock \\
        build/tests/send-key build/tests/wm-close [--runs N]
"""

import argparse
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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from soundserver import SoundServer  # noqa: E402
from xvfb import Xvfb  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
COMPAT_DIR = "/usr/lib/x86_64-linux-gnu/sdl12-compat"
TITLE = "^Brindle Alarm Clock$"


def sdl_variants(binary):
    linked = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    library = re.search(r"libSDL-1\.2\.so\.0 => (\S+)", linked).group(1)
    with open(library, "rb") as code:
        compat = b"SDL12COMPAT_" in code.read()
    variants = [("sdl12-compat" if compat else "SDL 1.2", {})]
    if not compat and os.path.exists(os.path.join(COMPAT_DIR, "libSDL-1.2.so.0")):
        variants.append(("sdl12-compat", {"LD_LIBRARY_PATH": COMPAT_DIR}))
    return variants


def windows(env):
    return subprocess.run(["xdotool", "search", "--name", TITLE], env=env, capture_output=True,
                          text=True, timeout=20).stdout.split()


def one_end(args, env, workdir, how):
    """Seconds from the end asked for to the window gone and to the exit."""
    process = subprocess.Popen([args.binary, "--count-down", "0:01", "--start"],
                               cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while not windows(env):
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("no window")
            time.sleep(0.05)
        window = windows(env)[0]
        time.sleep(1.6)  # the timer ended a second after the start: its ring plays 2.8 s
        if how == "Escape":
            sent = int(subprocess.run([args.send_key, window, "Escape"], env=env,
                                      capture_output=True, text=True, check=True).stdout) / 1e9
        elif how == "close":
            sent = time.monotonic()
            subprocess.run([args.wm_close, window], env=env, check=True, capture_output=True)
        else:
            sent = time.monotonic()
            process.send_signal(signal.SIGTERM)
        exited = []
        waiter = threading.Thread(target=lambda: exited.append((process.wait(),
                                                                 time.monotonic())[1]))
        waiter.start()
        gone = None
        while gone is None:
            if window not in windows(env):
                gone = time.monotonic()
            elif time.monotonic() - sent > 30:
                raise RuntimeError("the window did not go")
        waiter.join(30)
        if not exited:
            raise RuntimeError("the clock did not end")
        return gone - sent, exited[0] - sent
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("send_key")
    parser.add_argument("wm_close")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    scratch = tempfile.mkdtemp(prefix="brindle-quit-")
    xvfb = Xvfb(scratch)
    sound = SoundServer(scratch)
    workdir = os.path.join(scratch, "run")
    os.mkdir(workdir)
    for folder in ("media", "docs"):
        os.symlink(os.path.join(SOURCE_DIR, folder), os.path.join(workdir, folder))
    try:
        print("%-13s %-6s %-7s %18s %18s" % ("SDL", "sound", "end", "window gone, s",
                                              "exit, s"))
        print("%-13s %-6s %-7s %18s %18s" % ("", "", "", "median / largest",
                                              "median / largest"))
        for name, extra in sdl_variants(args.binary):
            for driver in ("pulse", "disk"):
                env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
                env.update(extra, DISPLAY=xvfb.display, SDL_AUDIODRIVER=driver,
                           DBUS_SESSION_BUS_ADDRESS="disabled:",
                           XDG_STATE_HOME=os.path.join(scratch, "state"))
                if driver == "pulse":
                    env.update(XDG_RUNTIME_DIR=sound.runtime, PULSE_SERVER=sound.env["PULSE_SERVER"])
                else:
                    env.update(SDL_DISKAUDIOFILE=os.path.join(scratch, "audio.raw"))
                for how in ("Escape", "close", "SIGTERM"):
                    times = [one_end(args, env, workdir, how) for _ in range(args.runs)]
                    gone = [t[0] for t in times]
                    ended = [t[1] for t in times]
                    print("%-13s %-6s %-7s %8.3f / %7.3f %8.3f / %7.3f"
                          % (name, driver, how, statistics.median(gone), max(gone),
                             statistics.median(ended), max(ended)), flush=True)
    finally:
        sound.stop()
        xvfb.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Takes the screenshots of the desktop window's states for docs/screens/ with the real program
(the face's own states, the help and the laps come from tools/face_shots.cpp),
as a desktop user meets it: --desktop in an Xvfb of 1920 x 1080, a session bus of its own,
folders of its own, driven by real keys (xdotool), each state saved by F12 and made a PNG.

Usage (from the repository root, after a build): /usr/bin/python3 tools/window_shots.py [FOLDER]
FOLDER defaults to docs/screens. Needs xvfb, xdotool, dbus-daemon and imagemagick (the test
set-up installs them)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BINARY = os.path.join(ROOT, "build", "brindle-alarm-clock")
SCREEN = "1920x1080x24"


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


class Desktop:
    """An X server, a session bus and a home of their own."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="brindle-shots-")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN,
                                      "-nolisten", "tcp"], pass_fds=[write],
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as answer:
            self.display = ":" + answer.readline().strip()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home,
                        DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_STATE_HOME=os.path.join(self.home, "state"),
                        SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(self.home, "audio"))
        self.env.pop("WAYLAND_DISPLAY", None)

    def command(self, *arguments, bus=True):
        """A one-shot command; without `bus` it starts no background clock (an alarm
        switched on would), so that the clock the shots open is the session's."""
        env = self.env if bus else dict(self.env, DBUS_SESSION_BUS_ADDRESS="disabled:")
        subprocess.run([BINARY] + list(arguments), env=env, cwd=self.home, check=True,
                       capture_output=True, timeout=20)

    def stop(self):
        for process in (self.bus, self.xvfb):
            process.terminate()
            process.wait(10)
        shutil.rmtree(self.home, ignore_errors=True)


class Clock:
    """The program as the menu starts it, with `arguments` after --desktop."""

    def __init__(self, desktop, *arguments):
        self.desktop = desktop
        self.process = subprocess.Popen([BINARY, "--desktop", "--data-dir", ROOT] + list(arguments),
                                        env=desktop.env, cwd=desktop.home,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None
        assert wait_for(self.find_window), "no window"
        time.sleep(1.5)  # its first frames

    def find_window(self):
        # By its title: the session's clock (the one the alarms started, or this one) owns it.
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Brindle Alarm Clock$"],
                               env=self.desktop.env, capture_output=True, text=True)
        ids = found.stdout.split()
        self.window = ids[-1] if ids else None
        return self.window is not None

    def keys(self, *names):
        self.find_window()  # SDL may make the window anew as it sets its size
        for name in names:
            subprocess.run(["xdotool", "key", "--window", self.window, name],
                           env=self.desktop.env, check=True)
            time.sleep(0.4)  # paced at one frame a second: each key wakes a frame of its own

    def type(self, text):
        self.keys(*[{" ": "space", "-": "minus", ",": "comma"}.get(c, c) for c in text])

    def shot(self, folder, name):
        picture = os.path.join(self.desktop.home, "screenshot.bmp")
        if os.path.exists(picture):
            os.remove(picture)
        self.keys("F12")
        assert wait_for(lambda: os.path.exists(picture)), "no screenshot"
        time.sleep(0.3)
        subprocess.run(["convert", picture, os.path.join(folder, name + ".png")], check=True)

    def root_shot(self, folder, name):
        """The window as the screen shows it, enlarged, cut from the root window."""
        self.find_window()
        ran = subprocess.run(["xwininfo", "-id", self.window], env=self.desktop.env,
                             capture_output=True, text=True)
        info = ran.stdout
        values = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info))
        crop = "%sx%s+%s+%s" % (values["Width"], values["Height"],
                                values["Absolute upper-left X"], values["Absolute upper-left Y"])
        subprocess.run(["import", "-display", self.desktop.display, "-window", "root",
                        "-crop", crop, "+repage", os.path.join(folder, name + ".png")],
                       env=self.desktop.env, check=True)

    def quit(self):
        """Ends the session's clock, whichever process it is."""
        owner = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                "string:io.github.brindle.AlarmClock"],
                               env=self.desktop.env, capture_output=True, text=True)
        if owner.returncode == 0:
            os.kill(int(owner.stdout.split()[-1]), 15)
        self.process.wait(20)
        assert wait_for(lambda: not self.find_window()), "the window stays"


def main():
    folder = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs",
                                                                               "screens"))
    os.makedirs(folder, exist_ok=True)
    desktop = Desktop()
    try:
        desktop.command("--add-alarm", "6:45", "--days", "weekdays", "--label", "Gym", bus=False)
        desktop.command("--add-alarm", "9:30", "--days", "sat,sun", "--label", "Market",
                        bus=False)
        clock = Clock(desktop)
        clock.root_shot(folder, "desktop-scaled")
        clock.shot(folder, "desktop")
        clock.keys("a")
        clock.shot(folder, "alarms-page")
        clock.keys("n")
        clock.type("0700")
        clock.keys("d")
        clock.type("weekdays")
        clock.keys("Return", "t")
        clock.type("Work")
        clock.keys("Return")
        clock.shot(folder, "alarm-set")
        clock.keys("Return")
        clock.shot(folder, "alarm-kept")
        clock.quit()

        clock = Clock(desktop, "--count-down", "25m", "--start")
        desktop.command("--add-timer", "9m", "--label", "Pasta")
        desktop.command("--add-timer", "40m", "--label", "Oven")
        time.sleep(2)
        clock.shot(folder, "two-timers")
        clock.quit()
    finally:
        desktop.stop()


if __name__ == "__main__":
    main()

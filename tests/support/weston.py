"""A Wayland compositor of a test's or a benchmark's own: Debian's weston, nested in an Xvfb with
its x11 backend, which gives it a real seat (keyboard and pointer), so that xdotool against the
Xvfb types and clicks into the focused Wayland window and `import -window root` sees the
composited screen. (Weston's headless backend has no seat.)"""

import os
import re
import subprocess
import tempfile

from server import Server

SOCKET = "brindle-wayland"


def backend_arguments(version_text):
    """Weston 10 and 11 name the x11 backend by its module and choose pixman with a flag of its
    own; weston 12 and later take --backend=x11 and --renderer=pixman."""
    found = re.search(r"weston (\d+)", version_text)
    if found and int(found.group(1)) >= 12:
        return ["--backend=x11", "--renderer=pixman"]
    return ["--backend=x11-backend.so", "--use-pixman"]


class Weston(Server):
    """Weston on `display` (an Xvfb's ":N"), its output the size of the Xvfb's screen. Clients
    reach it through `socket`, an absolute path, as WAYLAND_DISPLAY. Raises RuntimeError when it
    does not come up."""

    def __init__(self, logdir, display, width=1024, height=768):
        self.runtime = tempfile.mkdtemp(prefix="weston-", dir=logdir)
        os.chmod(self.runtime, 0o700)
        self.socket = os.path.join(self.runtime, SOCKET)
        self.display = display
        version = subprocess.run(["weston", "--version"], capture_output=True, text=True,
                                 timeout=20).stdout
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("WAYLAND_", "SDL_"))}
        env.update(DISPLAY=display, XDG_RUNTIME_DIR=self.runtime)
        super().__init__("weston", logdir,
                         ["weston"] + backend_arguments(version) +
                         ["--socket=" + SOCKET, "--idle-time=0", "--width=%d" % width,
                          "--height=%d" % height],
                         env=env)
        self.wait_until_ready(lambda: os.path.exists(self.socket) and self.output_window(),
                              "weston did not come up")
        # A program the test runs as another user reaches the socket too.
        os.chmod(self.runtime, 0o711)
        os.chmod(self.socket, 0o777)

    def output_window(self):
        """The X window that shows weston's output, as a decimal id; "" before it is there."""
        result = subprocess.run(["xdotool", "search", "--class", "^Weston Compositor$"],
                                env=dict(os.environ, DISPLAY=self.display),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=20)
        windows = result.stdout.split()
        return windows[0] if windows else ""

"""A virtual X server of a test's or a benchmark's own, shared by the end-to-end tests and the
power benchmark."""

import os
import select
import subprocess
import time


class Xvfb:
    """An Xvfb with no window manager: windows open at (0,0) with no frame. No -auth: any local
    user may connect. -noreset: by default the server resets when its last client leaves, and a
    connection made during the reset fails; SDL opens the display, closes it and opens it again
    at once, and would meet that now and then. Raises RuntimeError when the server does not
    report its display."""

    def __init__(self, logdir, screen="1024x768x24"):
        """`screen` is the screen's size and depth, WIDTHxHEIGHTxDEPTH."""
        read_end, write_end = os.pipe()
        self.log = open(os.path.join(logdir, "xvfb.log"), "wb")
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log,
                stderr=subprocess.STDOUT)
        finally:
            os.close(write_end)
        try:
            number = b""
            deadline = time.monotonic() + 30
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    self.stop()
                    raise RuntimeError("Xvfb did not report its display number")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

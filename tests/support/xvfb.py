"""A virtual X server of a test's or a benchmark's own, shared by the end-to-end tests and the
power benchmark."""

import os
import select

from server import Server


class Xvfb(Server):
    """An Xvfb with no window manager: windows open at (0,0) with no frame. No -auth: any local
    user may connect. -noreset: by default the server resets when its last client leaves, and a
    connection made during the reset fails; SDL opens the display, closes it and opens it again
    at once, and would meet that now and then. Raises RuntimeError when the server does not
    report its display."""

    def __init__(self, logdir, screen="1024x768x24"):
        """`screen` is the screen's size and depth, WIDTHxHEIGHTxDEPTH."""
        read_end, write_end = os.pipe()
        try:
            super().__init__("xvfb", logdir,
                             ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                              "-nolisten", "tcp", "-noreset"],
                             pass_fds=(write_end,))
        finally:
            os.close(write_end)
        number = b""

        def reported():
            nonlocal number
            if select.select([read_end], [], [], 0)[0]:
                number += os.read(read_end, 16)
            return number.endswith(b"\n")

        try:
            self.wait_until_ready(reported, "Xvfb did not report its display number")
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

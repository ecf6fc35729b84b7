"""End-to-end: the window bears the menu entry's id, io.github.brindle.AlarmClock, as the
desktop reads it: the X11 class (WM_CLASS) on X11, the app_id the compositor is given on
Wayland. Docks and taskbars match windows to menu entries by it."""

import re
import subprocess

from program import ProgramTestCase, WAYLAND, setUpModule  # noqa: F401

APP_ID = "io.github.brindle.AlarmClock"


def wm_class(run):
    """The window's WM_CLASS: its instance name and its class."""
    text = subprocess.run(["xprop", "-id", run.window, "WM_CLASS"], env=run.env,
                          capture_output=True, text=True, check=True, timeout=20).stdout
    return re.findall(r'"([^"]*)"', text)


class IdentityTest(ProgramTestCase):

    def test_the_window_is_named_after_the_menu_entry(self):
        if WAYLAND:
            # libwayland writes every request the program sends on standard error.
            run = self.start(env=self.environment(WAYLAND_DEBUG="1"))
            self.assertEnds(run)
            # Objects are "@N" in libwayland's words before 1.23, "#N" since.
            self.assertEqual(set(re.findall(r"xdg_toplevel[@#]\d+\.set_app_id\(\"([^\"]*)\"\)",
                                            run.errors())), {APP_ID}, "no app_id or another")
            return
        run = self.start()
        # The class, which the menu entry's StartupWMClass names; the instance name before it
        # is the executable's on SDL 3.
        self.assertEqual(wm_class(run)[1], APP_ID)
        self.assertEnds(run)

    def test_a_class_the_user_gave_is_kept(self):
        if WAYLAND:
            self.skipTest("an X11 class is no Wayland name")
        run = self.start(env=self.environment(SDL_VIDEO_X11_WMCLASS="my-clock",
                                              SDL_APP_ID="my-clock"))
        self.assertEqual(wm_class(run)[1], "my-clock")
        self.assertEnds(run)

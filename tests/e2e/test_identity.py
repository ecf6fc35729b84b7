"""End-to-end: the window bears the menu entry's id, io.github.brindle.AlarmClock, as the
desktop reads it: the X11 class (WM_CLASS) on X11, the app_id the compositor is given on
Wayland. Docks and taskbars match windows to menu entries by it."""

import re
import subprocess

from program import ProgramTestCase, WAYLAND, setUpModule  # noqa: F401

APP_ID = "io.github.brindle.AlarmClock"


class IdentityTest(ProgramTestCase):

    def test_the_window_is_named_after_the_menu_entry(self):
        if WAYLAND:
            # libwayland writes every request the program sends on standard error.
            run = self.start(env=self.environment(WAYLAND_DEBUG="1"))
            self.assertEnds(run)
            self.assertEqual(set(re.findall(r"xdg_toplevel@\d+\.set_app_id\(\"([^\"]*)\"\)",
                                            run.errors())), {APP_ID}, "no app_id or another")
            return
        run = self.start()
        wm_class = subprocess.run(["xprop", "-id", run.window, "WM_CLASS"], env=run.env,
                                  capture_output=True, text=True, check=True, timeout=20).stdout
        self.assertEqual(wm_class.strip(), 'WM_CLASS(STRING) = "%s", "%s"' % (APP_ID, APP_ID))
        self.assertEnds(run)

    def test_a_class_the_user_gave_is_kept(self):
        if WAYLAND:
            self.skipTest("SDL's X11 class is no Wayland name")
        run = self.start(env=self.environment(SDL_VIDEO_X11_WMCLASS="my-clock"))
        wm_class = subprocess.run(["xprop", "-id", run.window, "WM_CLASS"], env=run.env,
                                  capture_output=True, text=True, check=True, timeout=20).stdout
        self.assertIn('"my-clock"', wm_class)
        self.assertEnds(run)

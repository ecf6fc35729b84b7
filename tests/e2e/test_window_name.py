"""End-to-end: the window's names as the desktop reads them. It bears the menu entry's id,
io.github.brindle.AlarmClock, as the X11 class (WM_CLASS) on X11 and as the app_id the
compositor is given on Wayland: docks and taskbars match windows to menu entries by it. With
--progress its title carries the time, set once a step in the one spelling the window system
takes. Raised by the desktop's Activate on Wayland, it hands the desktop's activation token to
the compositor's xdg-activation."""

import re
import subprocess
import threading

import dbus

from program import (ProgramTestCase, WAYLAND, WINDOW_TITLE, seconds_of, wait_until,
                     setUpModule)  # noqa: F401
from identity import APP_ID
from sessionbus import OnPrivateBus

# Objects are "@N" in libwayland's words before 1.23, "#N" since.
WAYLAND_REQUEST = r"xdg_toplevel[@#]\d+\.%s\(\"([^\"]*)\"\)"
RUNNING_TITLE = re.compile(r"(\d\d:\d\d:\d\d) \u2013 %s" % WINDOW_TITLE)


def wm_class(run):
    """The window's WM_CLASS: its instance name and its class."""
    text = subprocess.run(["xprop", "-id", run.window, "WM_CLASS"], env=run.env,
                          capture_output=True, text=True, check=True, timeout=20).stdout
    return re.findall(r'"([^"]*)"', text)


class WindowNameTest(ProgramTestCase):

    def test_the_window_is_named_after_the_menu_entry(self):
        if WAYLAND:
            # libwayland writes every request the program sends on standard error.
            run = self.start(env=self.environment(WAYLAND_DEBUG="1"))
            self.assertEnds(run)
            self.assertEqual(set(re.findall(WAYLAND_REQUEST % "set_app_id", run.errors())),
                             {APP_ID}, "no app_id or another")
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

    def titles_while_counting(self):
        """The titles the window was given, in order, from the first with a time until the
        name came back at the end of a count-down of 0:03: as the taskbar reads them
        (_NET_WM_NAME, watched with xprop -spy) on X11, as the compositor was asked
        (set_title) on Wayland."""
        arguments = ("--progress", "--max-fps", "1", "--count-down", "0:03")
        if WAYLAND:
            run = self.start(env=self.environment(WAYLAND_DEBUG="1"), arguments=arguments)
            titles = lambda: re.findall(WAYLAND_REQUEST % "set_title", run.errors())
        else:
            run = self.start(arguments=arguments)
            spy = subprocess.Popen(["xprop", "-spy", "-id", run.window, "_NET_WM_NAME"],
                                   env=dict(run.env, LC_ALL="C.UTF-8"), stdout=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL, text=True)
            self.addCleanup(spy.wait)
            self.addCleanup(spy.kill)
            seen = []
            threading.Thread(target=lambda: seen.extend(spy.stdout), daemon=True).start()
            self.assertTrue(wait_until(lambda: seen), "xprop saw no name")
            titles = lambda: [re.search(r'= "(.*)"', line).group(1) for line in list(seen)]
        run.key("space")

        def counted():
            given = titles()
            first = next((i for i, title in enumerate(given) if RUNNING_TITLE.fullmatch(title)),
                         None)
            return given[first:] if first is not None and given[-1] == WINDOW_TITLE else None
        given = wait_until(counted, timeout=20)
        self.assertTrue(given, "no time in the title and back: %s" % titles())
        run.key("space")  # answers the end, which the taskbar was asked to show
        self.assertEnds(run)
        return given

    def test_with_progress_the_title_is_set_once_a_step_in_one_spelling(self):
        titles = self.titles_while_counting()
        self.assertEqual(titles[-1], WINDOW_TITLE, titles)
        shown = [RUNNING_TITLE.fullmatch(title) for title in titles[:-1]]
        self.assertTrue(shown and all(shown), "a title in another spelling: %s" % titles)
        seconds = [seconds_of(match.group(1)) for match in shown]
        self.assertEqual(seconds, sorted(set(seconds), reverse=True),
                         "a time set twice or out of order: %s" % titles)


    def test_with_progress_the_title_changes_with_the_picture_in_one_commit(self):
        """On Wayland the title bar is the program's own (libdecor's subsurfaces), and a new
        title shows with the picture's next commit: the step's own push carries it, where a
        frame of its own for the title (and one more for the expose that asks for it) would
        commit the picture three times a step."""
        if not WAYLAND:
            self.skipTest("the window's frame is the window manager's on X11")
        run = self.start(env=self.environment(WAYLAND_DEBUG="1"),
                         arguments=("--progress", "--max-fps", "1", "--count-down", "0:05"))
        run.key("space")
        self.assertTrue(wait_until(lambda: len(running_titles(run.errors())) >= 4, timeout=20),
                        "no title a step: %s" % running_titles(run.errors()))
        requests = run.errors()
        picture = re.search(r"get_xdg_surface\(new id xdg_surface[@#]\d+, wl_surface[@#](\d+)\)",
                            requests)
        self.assertTrue(picture, "no xdg_surface for the picture")
        titles = [m.start() for m in re.finditer(WAYLAND_REQUEST % "set_title", requests)
                  if RUNNING_TITLE.fullmatch(m.group(1))]
        commits = re.findall(r"wl_surface[@#]%s\.commit\(\)" % picture.group(1),
                             requests[titles[0]:titles[-1]])
        steps = len(titles) - 1
        self.assertLess(len(commits), 2 * steps,
                        "%d commits of the picture over %d steps" % (len(commits), steps))
        run.key("space")  # stopped before its end
        self.assertEnds(run)


def running_titles(requests):
    return [title for title in re.findall(WAYLAND_REQUEST % "set_title", requests)
            if RUNNING_TITLE.fullmatch(title)]


class ActivationTest(OnPrivateBus, ProgramTestCase):

    def test_activate_hands_the_desktops_token_to_the_compositor(self):
        if not WAYLAND:
            self.skipTest("xdg-activation is Wayland's")
        run = self.start(env=self.environment(WAYLAND_DEBUG="1"),
                         arguments=("--unique", "--max-fps", "1"))
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
        self.bus.application().Activate(
            dbus.Dictionary({"activation-token": "brindle-test-token"}, signature="sv"))
        if not re.search(r'global\(\d+, "xdg_activation_v1", \d+\)', run.errors()):
            self.skipTest("the compositor offers no xdg-activation")
        activated = wait_until(lambda: re.search(
            r'xdg_activation_v1[@#]\d+\.activate\("([^"]*)", wl_surface[@#]\d+\)', run.errors()))
        self.assertTrue(activated, "the token did not reach the compositor")
        self.assertEqual(activated.group(1), "brindle-test-token")
        self.assertEnds(run)

"""End-to-end: on sdl12-compat (SDL 1.2 over SDL 2) the window's picture reaches the X server
without OpenGL unless the user's environment chooses it; the window shows the saved picture
either way. On Wayland, where SDL can show a window only through OpenGL, Mesa's software
rasterizer draws on the program's own thread unless the user asks for more. Read from the
running program: the libraries it maps and its threads."""

import os

import numpy as np

from program import (ProgramTestCase, WAYLAND, grab_window, runs_on_sdl2,
                     setUpModule)  # noqa: F401

# What OpenGL on Mesa brings into a process: its libraries, a driver and, without a GPU, the
# software rasterizer with its threads.
GL_LIBRARIES = ("libGL.so", "libGLX", "libEGL", "_dri.so", "libLLVM")
GL_THREADS = "llvmpipe"


def mapped_files(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}


def opengl_in(pid):
    """The OpenGL libraries the process maps and its rasterizer threads, by name."""
    found = sorted(os.path.basename(path) for path in mapped_files(pid)
                   if any(name in os.path.basename(path) for name in GL_LIBRARIES))
    for thread in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/comm" % (pid, thread)) as comm:
            name = comm.read().strip()
        if name.startswith(GL_THREADS):
            found.append("thread " + name)
    return found


class PresentPathTest(ProgramTestCase):

    def opengl_of_a_run(self, env, arguments):
        """Runs the clock until its window shows the picture F12 saved; returns what of OpenGL
        it had loaded by then."""
        run = self.start(env=env, arguments=arguments)
        try:
            shot = run.screenshot()
            self.assertTrue(np.array_equal(grab_window(run), shot),
                            "the window does not show the picture F12 saved")
            loaded = opengl_in(run.process.pid)
            self.assertEnds(run)
            return loaded
        finally:
            run.kill()  # a failed case leaves no window behind for the next one

    def test_without_a_choice_no_opengl_is_loaded(self):
        if WAYLAND:
            self.skipTest("SDL's Wayland driver shows a window only through OpenGL")
        for arguments in ((), ("--max-fps", "1")):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.opengl_of_a_run(self.environment(), arguments), [])

    def test_on_wayland_the_rasterizer_starts_no_threads_of_its_own(self):
        if not WAYLAND:
            self.skipTest("on X11 no OpenGL is loaded at all")
        for arguments in ((), ("--max-fps", "1")):
            with self.subTest(arguments=arguments):
                loaded = self.opengl_of_a_run(self.environment(), arguments)
                self.assertEqual([name for name in loaded if name.startswith("thread")], [],
                                 "what of OpenGL the run had: %s" % loaded)

    def test_on_wayland_the_users_thread_count_wins(self):
        if not WAYLAND:
            self.skipTest("on X11 no OpenGL is loaded at all")
        loaded = self.opengl_of_a_run(self.environment(LP_NUM_THREADS="2"), ("--max-fps", "1"))
        self.assertIn("thread %s-1" % GL_THREADS, loaded)

    def test_the_users_own_choice_wins(self):
        if not runs_on_sdl2(self.environment()):
            self.skipTest("classic SDL 1.2 reads no SDL 2 setting")
        for variable, value in (("SDL_RENDER_DRIVER", "opengl"),
                                ("SDL_FRAMEBUFFER_ACCELERATION", "1")):
            with self.subTest(variable=variable):
                loaded = self.opengl_of_a_run(self.environment(**{variable: value}),
                                              ("--max-fps", "1"))
                self.assertNotEqual(loaded, [], "%s=%s drew without OpenGL (is Mesa's OpenGL "
                                    "installed? scripts/setup.sh installs it)" % (variable, value))

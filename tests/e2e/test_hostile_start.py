"""End-to-end: started as launchers, services and scripts sometimes start programs, the
clock neither hangs nor loses a file, and ends its run cleanly."""

import os
import re
import signal
import subprocess
import time

import numpy as np

from program import (BINARY, ENGINE_STARTED, FACE_TIME, FAILED_START_SHUT_DOWN, LOADING_FAILED,
                     NORMAL_LOG, SCREENSHOT, SCREEN_SIZE, SDL_STARTING, TEXTURES_LOADED,
                     ProgramTestCase, bmp_size, grab_window, make_workdir, may_have_counted,
                     not_regular, overlay_area, read_face, seconds_of, sleep_until, setUpModule)  # noqa: F401


def unused_display():
    """A display that names no X server: its socket is not there."""
    number = 99
    while os.path.exists("/tmp/.X11-unix/X%d" % number):
        number += 1
    return ":%d" % number


class HostileStartTest(ProgramTestCase):
    """Started the way launchers, services and scripts sometimes start programs, the clock
    neither hangs nor loses a file, and ends its run cleanly."""

    def test_no_display_is_a_failed_start(self):
        # From an ssh session: no DISPLAY, or one that names no server (a display forwarded
        # once, a server gone), and no SDL_VIDEODRIVER. SDL would go down its list to a driver
        # that draws into the terminal, or run the clock with no window at all; the clock
        # ends as when SDL finds no video device. Started with no controlling terminal, its
        # streams pipes, so that nothing can reach a terminal even if the check failed.
        nowhere = unused_display()
        cases = [
            # (DISPLAY, the start of the line on standard error)
            (None, "brindle-alarm-clock: no display to open the window on: DISPLAY is not set"),
            (nowhere, "brindle-alarm-clock: cannot open the display %s (" % nowhere),
        ]
        for display, line in cases:
            with self.subTest(display):
                env = self.environment(DISPLAY=display, WAYLAND_DISPLAY=None,
                                       SDL_VIDEODRIVER=None)
                result = subprocess.run(["setsid", BINARY], cwd=make_workdir(self.tmp), env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, timeout=20)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(result.stdout.split("\n"), SDL_STARTING + [
                    "***SDL failed to init: No available video device***",
                    "***SDL_Init_Fail***"] + FAILED_START_SHUT_DOWN + [""])
                errors = [line for line in result.stderr.splitlines() if "disk" not in line]
                self.assertEqual(len(errors), 1, result.stderr)
                self.assertTrue(errors[0].startswith(line), errors)

    def test_a_video_driver_given_without_a_display_still_wins(self):
        # SDL's own window-less driver, chosen by the user: the clock runs as ever.
        for display in (None, unused_display()):
            with self.subTest(display):
                env = self.environment(DISPLAY=display, SDL_VIDEODRIVER="dummy")
                run = self.start(env=env, window=False, command_prefix=("setsid",))
                self.assertTrue(run.wait_for_line("All resources loaded."), run.output())
                run.process.send_signal(signal.SIGTERM)
                any_depth = re.compile(r"Width=640,Height=480,BPP=\d+")  # the dummy driver's
                self.assertEnds(run, [any_depth if line.startswith("Width=") else line
                                      for line in NORMAL_LOG], key=None)

    def test_no_sound_server_leaves_alsa_silent(self):
        # The sound server gone: SDL tries ALSA, whose library would write its own lines on
        # standard error around the clock's; the log says what failed, once.
        env = self.environment(SDL_AUDIODRIVER=None, SDL_DISKAUDIOFILE=None,
                               PULSE_SERVER="unix:/nonexistent/native")
        run = self.start(env=env, window=False, command_prefix=("setsid",))
        if run.wait_for_line("All resources loaded."):  # a sound card of the machine's own
            run.find_window()
            run.finish()
        else:
            run.wait()
        self.assertNotIn("ALSA lib", run.errors())

    def test_closed_standard_output(self):
        # Some launchers start programs with standard output closed: the clock still opens
        # its window, counts and ends normally, with nothing to log to.
        run = self.start(command_prefix=("sh", "-c", 'exec "$0" "$@" >&-'), window=False)
        run.find_window()
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        started = time.monotonic()
        run.key("space")
        sleep_until(started + 2.5)
        face = read_face(run.screenshot())
        self.assertRegex(face, FACE_TIME)
        self.assertIn(seconds_of(face), may_have_counted(run, started), face)
        status, output = run.finish()
        self.assertEqual((status, output), (0, ""))

    def test_data_file_that_is_a_named_pipe_fails_like_a_missing_one(self):
        pictures_loaded = TEXTURES_LOADED[:-1]
        cases = [
            ("media/BG.png", ENGINE_STARTED + [not_regular("Image not loaded"),
                                               "***Error loading textures.***"]),
            ("media/DS_DIGI.TTF", pictures_loaded + [not_regular("Error opening font"),
                                                     "***Error loading fonts.***"]),
            ("media/ring.wav", TEXTURES_LOADED + [not_regular("Failed to load sound"),
                                                  "***Error loading sounds.***"]),
        ]
        for fifo, log in cases:
            with self.subTest(fifo):
                run = self.start(make_workdir(self.tmp, fifo=fifo), window=False)
                status, output = run.wait(timeout=10)
                self.assertLog(output, log + LOADING_FAILED, run)
                self.assertEqual(status, 2)

    def test_icon_that_is_a_named_pipe_is_left_out(self):
        run = self.start(make_workdir(self.tmp, fifo="docs/icon.bmp"))
        self.assertEnds(run)

    def test_screenshot_on_a_full_disk_keeps_the_previous_one(self):
        workdir = make_workdir(self.tmp)
        path = os.path.join(workdir, SCREENSHOT)
        previous = bytes(range(256)) * 100
        with open(path, "wb") as earlier:
            earlier.write(previous)
        # Room for half a screenshot: the program itself ignores the signal the limit sends,
        # so the write fails as on a full disk. The sound goes where no size limit applies.
        limited = ("prlimit", "--fsize=%d" % (bmp_size(*SCREEN_SIZE) // 2), "--")
        run = self.start(workdir, self.environment(SDL_DISKAUDIOFILE=self.drained_pipe()),
                         command_prefix=limited)
        before = grab_window(run)
        run.key("F12")
        run.key("f")  # acted on only after the frame that took F12
        deadline = time.monotonic() + 10
        while np.array_equal(overlay_area(before), overlay_area(grab_window(run))):
            self.assertLess(time.monotonic(), deadline, "the overlay never appeared after F12")
            time.sleep(0.1)
        with open(path, "rb") as kept:
            self.assertEqual(kept.read(), previous, "the previous screenshot was changed")
        self.assertEqual(sorted(os.listdir(workdir)), ["docs", "media", SCREENSHOT],
                         "a temporary file was left behind")
        self.assertEqual(run.own_errors(), "brindle-alarm-clock: screenshot.bmp was not saved: "
                         "File too large\n")
        self.assertEnds(run)

    def test_hang_up_ends_the_run_like_the_close_request(self):
        run = self.start()
        run.process.send_signal(signal.SIGHUP)
        self.assertEnds(run, key=None)

    def test_log_reader_that_goes_away(self):
        # As `brindle-alarm-clock | head -3`: later lines are lost, the clock runs on.
        run = self.start(window=False, read_lines=3)
        run.find_window()
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        status, output = run.finish()
        self.assertEqual(status, 0, "the run did not end normally; its output:\n" + output)
        self.assertEqual(output, "".join(line + "\n" for line in SDL_STARTING[:3]))

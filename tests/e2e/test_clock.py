"""End-to-end: the clock as a person uses it, busy and paced: keys, clicks, what the window
shows and what it plays."""

import time

import numpy as np

from program import (AUDIO_RATE, FACE_TIME, FRAME_BYTES, LOUD, PACED, SECONDS_ONES_UP, SET_BUTTON,
                     SILENCE, ProgramTestCase, audio_size, dial_area, first_loud_frame,
                     grab_window, may_have_counted, note_line_width, overlay_area, read_face,
                     read_samples, seconds_of, sleep_until, title_width, up_arrows_area,
                     wait_until, setUpModule)  # noqa: F401


class ClockTest(ProgramTestCase):
    """The clock as a person uses it: keys, clicks, what the window shows and what it plays."""

    def assertFace(self, image, expected):
        self.assertEqual(read_face(image), expected)

    def test_count_down_from_a_clicked_preset_rings_after_zero(self):
        run = self.start()
        fresh = run.screenshot()
        free_line = note_line_width(fresh, 0)
        run.click(*SET_BUTTON)
        for _ in range(3):
            run.click(*SECONDS_ONES_UP)
        preset = run.screenshot()
        self.assertFalse(np.array_equal(up_arrows_area(preset), up_arrows_area(fresh)),
                         "no arrows in set mode")
        self.assertFace(preset, "00:00:03")
        run.click(*SET_BUTTON)
        run.key("Return")
        ready = run.screenshot()
        self.assertTrue(np.array_equal(up_arrows_area(ready), up_arrows_area(fresh)),
                        "arrows still shown after set mode")
        self.assertFace(ready, "00:00:03")
        self.assertGreater(title_width(ready), title_width(fresh) + 20,
                           "the title does not read Counting: DOWN")

        silent_until = audio_size(self.audio)
        started = time.monotonic()
        run.key("space")
        sleep_until(started + 1.5)
        # Everything mixed before this picture was asked for came before the end, which the
        # picture does not show yet.
        mixed_before_end = audio_size(self.audio)
        running = run.screenshot()
        self.assertIn(3 - seconds_of(read_face(running)), may_have_counted(run, started))
        self.assertEqual(note_line_width(running, 0), free_line, "a message before the end")
        # The end's message, waited for: a busy machine may have acted on Space late.
        wait_until(lambda: note_line_width(grab_window(run), 0) > 3 * free_line, 20)
        ended = run.screenshot()
        self.assertFace(ended, "00:00:00")
        self.assertGreater(note_line_width(ended, 0), 3 * free_line, "no message at the end")

        # Silence until space; the ring once the timer has passed 00:00:00, about four seconds
        # later, and then the whole ring rather than a short beep.
        start_frame = silent_until // FRAME_BYTES
        ring_frame = first_loud_frame(self.audio, start_frame)
        samples = read_samples(self.audio)
        self.assertGreater(start_frame, 0, "no audio written before space")
        self.assertLessEqual(int(np.abs(samples[:start_frame]).max()), SILENCE,
                             "sound before the timer started")
        self.assertIsNotNone(ring_frame, "no ring in the audio")
        # The disk writer falls behind a busy machine, never ahead of it: the ring is held to
        # the order of the picture above and to an upper bound in seconds of sound.
        self.assertGreaterEqual(ring_frame, mixed_before_end // FRAME_BYTES,
                                "the ring began while the face still counted")
        self.assertLessEqual((ring_frame - start_frame) / AUDIO_RATE, 5.5,
                             "the ring starts %.2f s of audio after space"
                             % ((ring_frame - start_frame) / AUDIO_RATE))
        ring_end = ring_frame + int(2.5 * AUDIO_RATE)
        deadline = time.monotonic() + 10
        while len(samples) < ring_end and time.monotonic() < deadline:
            time.sleep(0.2)
            samples = read_samples(self.audio)
        window = AUDIO_RATE // 10
        peaks = [int(np.abs(samples[frame:frame + window]).max())
                 for frame in range(ring_frame, ring_end, window)]
        self.assertTrue(len(samples) >= ring_end and min(peaks) > LOUD,
                        "the ring is cut short: peaks per 0.1 s %s" % peaks)

        self.assertEnds(run)

    def test_count_up_advances_and_space_stops_it(self):
        run = self.start()
        fresh = run.screenshot()
        started = time.monotonic()
        run.key("space")
        sleep_until(started + 2.5)
        counting = run.screenshot()
        face = read_face(counting)
        self.assertRegex(face, FACE_TIME)
        self.assertIn(seconds_of(face), may_have_counted(run, started), face)
        self.assertFalse(np.array_equal(dial_area(counting), dial_area(fresh)),
                         "the second hand did not move")
        run.key("space")
        stopped = run.screenshot()
        time.sleep(1.5)
        still = run.screenshot()
        self.assertRegex(read_face(stopped), FACE_TIME)
        self.assertGreaterEqual(seconds_of(read_face(stopped)), seconds_of(face))
        self.assertEqual(read_face(still), read_face(stopped), "the count goes on after space")
        self.assertTrue(np.array_equal(dial_area(still), dial_area(stopped)),
                        "the second hand goes on after space")
        run.key("r")
        self.assertFace(run.screenshot(), "00:00:00")
        self.assertEnds(run)

    def test_f_shows_and_hides_the_overlay(self):
        run = self.start()
        fresh = run.screenshot()
        run.key("f")
        shown = run.screenshot()
        run.key("f")
        hidden = run.screenshot()
        self.assertFalse(np.array_equal(overlay_area(shown), overlay_area(hidden)),
                         "f shows no overlay")
        self.assertTrue(np.array_equal(overlay_area(hidden), overlay_area(fresh)),
                        "the overlay stays after a second f")
        self.assertFace(shown, "00:00:00")
        self.assertEnds(run)

    def test_return_switches_the_panel_title(self):
        run = self.start()
        up = title_width(run.screenshot())
        run.key("Return")
        down = title_width(run.screenshot())
        run.key("Return")
        self.assertGreater(down, up + 20, "Return did not switch to Counting: DOWN")
        self.assertEqual(title_width(run.screenshot()), up, "a second Return did not switch back")
        self.assertEnds(run)



class PacedClockTest(ClockTest):
    """Paced, the clock counts, rings and answers keys and clicks as it does unpaced."""
    arguments = PACED

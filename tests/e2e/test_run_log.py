"""End-to-end: the log of a run on standard output, its exit status and how a run ends,
busy and paced."""

from program import (ENGINE_STARTED, FAILED_START_SHUT_DOWN, LOADING_FAILED, PACED, PICTURES,
                     ProgramTestCase, SDL_STARTED, SDL_STARTING, TEXTURES_LOADED, WAYLAND,
                     make_workdir, wrapped, setUpModule)  # noqa: F401


class RunLogTest(ProgramTestCase):
    """The log of a run on standard output, and how a run ends."""

    def test_normal_run_logs_as_it_goes_and_escape_ends_it(self):
        # start() reads the start-up log through the pipe while the program still runs:
        # nothing may be held back until the end.
        run = self.start()
        self.assertEnds(run)
        self.assertFalse(self.window_exists())

    def test_close_request_ends_the_run_like_escape(self):
        if WAYLAND:
            # The frame and its button are libdecor's, drawn in the program; in the nested
            # weston a click on the button now and then reaches weston's panel instead.
            self.skipTest("the close button of libdecor's frame does not take clicks reliably "
                          "in a nested weston")
        run = self.start()
        run.request_close()
        self.assertEnds(run, key=None)

    def test_start_up_failures(self):
        loading_failed = LOADING_FAILED
        picture_missing = [wrapped("Image not loaded"), "***Error loading textures.***"]
        cases = [
            # (what is wrong, missing media file, environment changes, log, exit status)
            ("first picture missing", "BG.png", {},
             ENGINE_STARTED + picture_missing + loading_failed, 2),
            ("a picture missing", "cover.png", {},
             ENGINE_STARTED + ["Loaded media/BG.png.", "Loaded media/colon.png."]
             + picture_missing + loading_failed, 2),
            ("last picture missing", "logo.png", {},
             ENGINE_STARTED + ["Loaded media/%s." % name for name in PICTURES[:-1]]
             + picture_missing + loading_failed, 2),
            ("sound missing", "ring.wav", {},
             TEXTURES_LOADED + [wrapped("Failed to load sound"), "***Error loading sounds.***"]
             + loading_failed, 2),
            ("no display", None, {"SDL_VIDEODRIVER": "x11", "DISPLAY": None},
             SDL_STARTING + [wrapped("SDL failed to init"), "***SDL_Init_Fail***"]
             + FAILED_START_SHUT_DOWN, 1),
            ("mixer cannot open", None, {"SDL_DISKAUDIOFILE": "/nonexistent-dir/audio.raw"},
             SDL_STARTED + ["", "Starting the audio system.", wrapped("SDL_mixer failed to init"),
                            "***Quitting because of failed SDL_mix init.***",
                            "***Mix_Init_Fail***"] + FAILED_START_SHUT_DOWN, 1),
        ]
        for case, missing, changes, log, exit_status in cases:
            with self.subTest(case):
                run = self.start(make_workdir(self.tmp, missing), self.environment(**changes),
                                 window=False)
                self.assertEnds(run, log, exit_status, key=None)
                self.assertFalse(self.window_exists(), "a window stays after the failed start")



class PacedRunLogTest(RunLogTest):
    """Paced, a run starts, fails and ends with exactly the same log and status."""
    arguments = PACED

"""End-to-end: the end of the run while a ring plays. Escape, the window's close request and
the signals SIGTERM, SIGINT and SIGHUP end the clock at once: the window goes first, then the
sound server's stream, dropped with the process rather than drained; the log ends with the
shut-down lines, in order, and the exit status is 0. The order is the program's own, as a
probe preloaded into it (close_probe.c) records it. How soon, in seconds, is for
tests/bench/quit_bench.py to print."""

import os
import signal
import subprocess
import time

from program import (NORMAL_LOG, WM_CLOSE, SoundServerTestCase, grab_window,
                     read_face, wait_until, setUpModule)  # noqa: F401

CLOSE_PROBE = os.environ.get("BRINDLE_CLOSE_PROBE", "")


class InstantEndTest(SoundServerTestCase):
    arguments = ("--count-down", "0:01", "--start")  # the ring plays 2.8 s from the end


    def ringing(self, closes):
        """A clock whose timer has ended and rings, its stream open on the server; it records
        in `closes` when it closes its connections to the X server and the sound server."""
        env = self.environment(LD_PRELOAD=CLOSE_PROBE, BRINDLE_CLOSE_LOG=closes)
        run = self.start(env=env)
        self.assertTrue(wait_until(lambda: read_face(grab_window(run)) == "00:00:00"),
                        "the timer does not end")
        self.assertEqual(len(self.server.sink_inputs()), 1, "no stream plays the ring")
        return run

    def ask_to_end(self, run, how):
        env = self.environment()  # without the probe, which would record the helpers' closes
        if how == "Escape":
            # Not waited for: xdotool's release may find the window gone.
            return subprocess.Popen(["xdotool", "key", "--window", run.window, "Escape"],
                                    env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if how == "close":
            subprocess.run([WM_CLOSE, run.window], env=env, check=True, timeout=20)
        else:
            run.process.send_signal(getattr(signal, how))
        return None

    def test_every_way_of_ending_drops_the_stream_after_the_window_is_gone(self):
        for how in ("Escape", "close", "SIGTERM", "SIGINT", "SIGHUP"):
            with self.subTest(how):
                closes = os.path.join(self.scratch, "closes-%s.log" % how)
                run = self.ringing(closes)
                asked = time.monotonic_ns()
                sender = self.ask_to_end(run, how)
                status, output = run.wait()
                self.assertLog(output, NORMAL_LOG, run)
                self.assertEqual(status, 0)
                # What the program let go of after the end was asked for, in its own order:
                # the window, and never the stream before it (the process's end drops it).
                with open(closes) as log:
                    after = [kind for kind, ns in (line.split() for line in log)
                             if int(ns) >= asked]
                self.assertIn("window", after, "the window was not closed")
                self.assertEqual(after[:after.index("window")].count("sound"), 0,
                                 "the stream was closed before the window: %s" % after)
                self.assertTrue(wait_until(lambda: not self.server.sink_inputs()),
                                "the stream stays on the server")
                if sender:
                    sender.wait(20)
                    run.release_key("Escape")

if __name__ == "__main__":
    import unittest
    unittest.main()

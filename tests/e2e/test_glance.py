"""End-to-end: --progress. While a count-down runs, the taskbar's Update signals (the launcher
API docks read) carry its progress on a real private session bus, one a step, and ask for
attention after the end until a key answers it; the window's title shows the face's time while
the clock runs. A bus that goes away and comes back gets the updates again; a bus that hangs
costs the clock nothing."""

import time

from program import (PACED, RUNNING_NAMES, ProgramTestCase, WINDOW_TITLE, grab_window,
                     note_line_width, read_face, seconds_of, wait_until, window_names,
                     setUpModule)  # noqa: F401
from identity import APP_ID
from sessionbus import OnPrivateBus, SessionBus

APP_URI = "application://%s.desktop" % APP_ID
NOTHING = {"progress": 0.0, "progress-visible": False, "urgent": False}


def shown(progress, visible=True, urgent=False):
    return {"progress": progress, "progress-visible": visible, "urgent": urgent}


class GlanceTest(OnPrivateBus, ProgramTestCase):
    arguments = ("--progress",) + PACED

    def properties(self, monitor):
        """The updates' properties, each checked to name the clock's menu entry."""
        updates = monitor.updates()
        for _, uri, _ in updates:
            self.assertEqual(uri, APP_URI)
        return [properties for _, _, properties in updates]

    def wait_for_updates(self, monitor, count, timeout=30):
        wait_until(lambda: len(monitor.updates()) >= count, timeout)
        return self.properties(monitor)

    def test_progress_rises_a_step_at_a_time_and_the_end_asks_until_a_key(self):
        monitor = self.bus.launcher_monitor()
        run = self.start(arguments=self.arguments + ("--count-down", "0:03"))
        time.sleep(1.5)
        self.assertEqual(monitor.updates(), [], "a stopped clock shows nothing on the taskbar")
        run.key("space")
        expected = [shown(0.0), shown(1 / 3), shown(2 / 3), shown(1.0),
                    shown(0.0, visible=False, urgent=True)]
        updates = self.wait_for_updates(monitor, len(expected))
        self.assertEqual(len(updates), len(expected), updates)
        for got, want in zip(updates, expected):
            self.assertEqual(got.keys(), want.keys())
            self.assertAlmostEqual(got["progress"], want["progress"], places=5)  # as printed
            self.assertEqual((got["progress-visible"], got["urgent"]),
                             (want["progress-visible"], want["urgent"]), updates)
        time.sleep(1.0)
        self.assertEqual(len(monitor.updates()), len(expected), "an update without a change")
        run.key("f")
        self.assertEqual(self.wait_for_updates(monitor, len(expected) + 1)[-1], NOTHING)
        self.assertEqual(monitor.updates()[0][0], monitor.updates()[-1][0], "one sender")
        self.assertEnds(run)
        self.assertEqual(run.own_errors(), "")

    def test_stopped_or_reset_and_the_stopwatch(self):
        monitor = self.bus.launcher_monitor()
        run = self.start(arguments=self.arguments + ("--count-down", "0:10"))
        run.key("space")
        self.assertEqual(self.wait_for_updates(monitor, 2)[:2], [shown(0.0), shown(0.1)])
        run.key("space")  # stopped: nothing shows
        self.assertEqual(self.wait_for_updates(monitor, 3)[2], NOTHING)
        run.key("space")
        self.assertEqual(self.wait_for_updates(monitor, 4)[3], shown(0.1))
        run.key("r")  # reset while it runs: from the top again
        self.assertEqual(self.wait_for_updates(monitor, 5)[4], shown(0.0))
        run.key("Return")  # counting up, still running: a stopwatch has no progress
        self.assertEqual(self.wait_for_updates(monitor, 6)[5], NOTHING)
        before = len(monitor.updates())
        face = read_face(run.screenshot())
        run.next_face(face)
        self.assertEqual(len(monitor.updates()), before, "the stopwatch's steps were sent")
        self.assertEnds(run)

    def test_the_title_shows_the_time_while_the_clock_runs(self):
        run = self.start(arguments=self.arguments + ("--count-down", "0:05"))
        self.assertEqual(window_names(run), [WINDOW_TITLE, WINDOW_TITLE])
        run.key("space")
        names = wait_until(lambda: RUNNING_NAMES.fullmatch("\n".join(window_names(run))))
        self.assertTrue(names, window_names(run))
        first = seconds_of(names.group(1))
        self.assertIn(first, (3, 4, 5))
        later = wait_until(lambda: (lambda m: m and seconds_of(m.group(1)) < first and m)(
            RUNNING_NAMES.fullmatch("\n".join(window_names(run)))))
        self.assertTrue(later, "the title keeps %s: %s" % (names.group(1), window_names(run)))
        self.assertEqual(read_face(run.screenshot())[:6], later.group(1)[:6])
        run.key("space")
        self.assertTrue(wait_until(lambda: window_names(run) == [WINDOW_TITLE, WINDOW_TITLE]),
                        window_names(run))
        self.assertEnds(run)

    def test_without_the_option_nothing_goes_to_the_bus_and_the_title_stays(self):
        monitor = self.bus.launcher_monitor()
        run = self.start(arguments=PACED + ("--count-down", "0:02"))
        run.key("space")
        run.next_face("00:00:02")
        self.assertEqual(window_names(run), [WINDOW_TITLE, WINDOW_TITLE])
        self.assertEqual(monitor.updates(), [])
        self.assertEnds(run)

    def test_a_bus_that_goes_away_and_comes_back_gets_the_updates_again(self):
        monitor = self.bus.launcher_monitor()
        run = self.start(arguments=self.arguments + ("--count-down", "0:30", "--start"))
        self.wait_for_updates(monitor, 1)
        self.bus.stop()
        face = read_face(run.screenshot())
        run.next_face(face)  # the clock counts on without its bus
        self.bus = SessionBus(self.scratch, service=False)
        monitor = self.bus.launcher_monitor()
        updates = self.wait_for_updates(monitor, 1)
        self.assertTrue(updates and updates[0]["progress-visible"], updates)
        self.assertGreater(updates[0]["progress"], 0.0)
        self.assertEnds(run)
        self.assertEqual(run.own_errors(), "brindle-alarm-clock: no taskbar progress: "
                         "the session bus went away: "
                         "Connection reset by peer\n")

    def test_a_bus_that_hangs_costs_nothing(self):
        # Hung once the window is open: SDL 2 (sdl12-compat) waits for the session bus itself
        # while it opens the window, with or without options. The clock first meets the bus
        # when the count starts.
        run = self.start(arguments=self.arguments + ("--count-down", "0:03"))
        free_line = note_line_width(run.screenshot(), 0)
        self.bus.hang()
        run.key("space")
        # Keys act while the bus still hangs: a clock that waited on it would answer no key
        # until the bus came back, or its call timed out after 25 s. How soon a key acts is
        # the power benchmark's to print.
        for _ in range(3):
            run.screenshot_round_trip()
        # Ends while the bus still hangs, whenever a busy machine lets it: the end's message.
        self.assertTrue(wait_until(lambda: note_line_width(grab_window(run), 0) > 3 * free_line,
                                   20), "the count does not end while the bus hangs")
        run.key("Shift_L")  # answers the end, and does nothing else
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        self.assertEnds(run)  # and the run ends while the bus still hangs


if __name__ == "__main__":
    import unittest
    unittest.main()

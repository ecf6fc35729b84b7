"""End-to-end: the session's clock in the panel (--unique). On a private bus, a watcher of the
test's own (tests/support/snwatcher.py) plays the panel: the clock registers its
StatusNotifierItem under its name, and the test, as the panel's host, reads its status, tooltip
and menu, clicks the menu's items and the icon; a watcher that leaves and comes back is
registered with again; with no watcher at all nothing is said, and the waiting clock keeps no
wake-up for the icon."""

import re
import signal
import time

from program import (ProgramTestCase, find_windows, make_workdir, one_shot, wait_until,
                     setUpModule)  # noqa: F401
from identity import APP_ID
from procstatus import status
from sessionbus import InPrivateSession
from snwatcher import StatusWatcher

MENU = ("--max-fps", "5", "--unique")
COMMANDS = ["5-minute timer", "25-minute timer", "Stopwatch", "Alarms…"]
ENDS = "The background clock ends."
WAITING_RESIDENT_KB = 8 * 1024  # what a waiting clock may keep in memory


def wake_ups(pid):
    return int(status(pid)["voluntary_ctxt_switches"])


def settled_wake_ups(pid, timeout=10):
    """Its wake-ups once it is back asleep in its wait: the answer to a call of the test's own
    (a property read) is followed by the clock's going back to sleep, which counts as one."""
    deadline = time.monotonic() + timeout
    last = wake_ups(pid)
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = wake_ups(pid)
        if now == last:
            return now
        last = now
    return last


class StatusIconTest(InPrivateSession, ProgramTestCase):
    arguments = MENU
    service = False  # the panel's watcher is the test's own

    def setUp(self):
        super().setUp()
        self.workdir = make_workdir(self.tmp)

    def watcher(self):
        watcher = StatusWatcher(self.bus.address, self.bus.connection)
        self.addCleanup(watcher.stop)
        return watcher

    def clock(self, *arguments, window=True):
        run = self.start(workdir=self.workdir, arguments=arguments or MENU, window=window)
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(APP_ID)))
        return run

    def command(self, *arguments):
        result = one_shot(arguments, self.workdir, self.environment())
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def registered(self, watcher, count=1):
        self.assertTrue(wait_until(lambda: len(watcher.registrations()) >= count),
                        "the clock did not register its item")
        sender, service = watcher.registrations()[-1]
        self.assertEqual(service, APP_ID)
        self.assertEqual(self.bus.connection.get_name_owner(APP_ID), sender)

    def labels(self, watcher):
        return [label if enabled else "[%s]" % label
                for _, label, enabled in watcher.layout(APP_ID)]

    def test_the_panel_shows_what_runs_and_its_menu_and_icon_are_the_clocks_commands(self):
        watcher = self.watcher()
        run = self.clock()
        self.registered(watcher)
        self.assertEqual(str(watcher.property(APP_ID, "Status")), "Passive")
        self.assertEqual(str(watcher.property(APP_ID, "Category")), "ApplicationStatus")
        self.assertEqual(str(watcher.property(APP_ID, "IconName")), APP_ID)
        self.assertFalse(bool(watcher.property(APP_ID, "ItemIsMenu")))
        self.assertEqual(self.labels(watcher), COMMANDS + ["-", "Quit"])
        # A timer from a terminal: the icon is active, the tooltip says what is left.
        self.command("--add-timer", "9m", "--label", "Pasta")
        self.assertTrue(wait_until(lambda: "NewToolTip" in watcher.signals()),
                        "the panel was not told")
        self.assertEqual(str(watcher.property(APP_ID, "Status")), "Active")
        icon, pixmaps, title, text = watcher.property(APP_ID, "ToolTip")
        self.assertEqual(str(icon), APP_ID)
        self.assertRegex(str(title), r"^Pasta 00:0[89]:\d\d left$")
        self.assertEqual(str(watcher.property(APP_ID, "Title")), str(title))
        labels = self.labels(watcher)
        self.assertRegex(labels[0], r"^\[Pasta 00:0[89]:\d\d left\]$")
        self.assertEqual(labels[1:], ["-"] + COMMANDS + ["-", "Quit (1 timer running)"])
        # "5-minute timer" is the menu entry's action: the face counts it down.
        watcher.click(APP_ID, "5-minute timer")
        self.assertTrue(wait_until(lambda: self.labels(watcher)[-1] == "Quit (2 timers running)"),
                        self.labels(watcher))
        self.assertTrue(any(re.fullmatch(r"\[Timer 00:0[45]:\d\d left\]", label)
                            for label in self.labels(watcher)), self.labels(watcher))
        self.assertEqual(len(self.command("--timers").splitlines()), 2)
        # The window closed, the clock waits; a click on the icon opens it again.
        run.key("Escape", may_end=True)
        self.assertTrue(wait_until(lambda: not find_windows(run.env)))
        self.assertIsNone(run.process.poll())
        watcher.item(APP_ID).Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
        self.assertTrue(wait_until(lambda: find_windows(run.env)), "no window")
        run.find_window()
        # Closed again, Quit ends the session's clock from its wait.
        run.key("Escape", may_end=True)
        self.assertTrue(wait_until(lambda: not find_windows(run.env)))
        watcher.click(APP_ID, "Quit (2 timers running)")
        status_, output = run.wait()
        self.assertEqual(status_, 0)
        self.assertTrue(output.endswith(ENDS + "\n"), output)
        self.assertEqual(run.own_errors(), "")

    def test_quit_in_the_window_ends_the_session_clock(self):
        watcher = self.watcher()
        run = self.clock(*(MENU + ("--count-down", "0:10:00", "--start")))
        self.registered(watcher)
        # The item may be registered before the first frame starts the timer: its Quit says
        # the timer once it runs.
        quit = "Quit (1 timer running)"
        self.assertTrue(wait_until(lambda: any(label == quit for _, label, _ in
                                               watcher.layout(APP_ID))), watcher.layout(APP_ID))
        watcher.click(APP_ID, quit)
        status_, output = run.wait()
        self.assertEqual(status_, 0)
        self.assertTrue(output.endswith(ENDS + "\n"), output)

    def test_a_watcher_that_leaves_and_comes_back_is_registered_with_again(self):
        watcher = self.watcher()
        run = self.clock()
        self.registered(watcher)
        watcher.stop()
        again = self.watcher()
        self.registered(again)
        self.assertEqual(str(again.property(APP_ID, "Status")), "Passive")
        self.assertIsNone(run.process.poll())
        self.assertEqual(run.own_errors(), "")

    def test_without_a_watcher_nothing_is_said_and_one_that_comes_later_takes_the_item(self):
        run = self.clock("--background", "--max-fps", "5", window=False)
        self.assertTrue(run.wait_for_line("No kept alarm is on."), run.output())
        self.command("--add-timer", "30m", "--label", "Bread")
        self.assertTrue(wait_until(lambda: "1 timer" in self.command("--timers")
                                   or "Bread" in self.command("--timers")))
        watcher = self.watcher()
        self.registered(watcher)
        self.assertRegex(str(watcher.property(APP_ID, "Title")), r"^Bread 00:[23]\d:\d\d left$")
        self.assertEqual(find_windows(run.env), [])
        run.process.send_signal(signal.SIGTERM)
        status_, output = run.wait()
        self.assertEqual(status_, 0)
        self.assertEqual(run.own_errors(), "")

    def test_the_waiting_clock_with_its_icon_shown_keeps_no_wake_up_while_no_count_runs(self):
        watcher = self.watcher()
        run = self.clock("--background", "--max-fps", "5", window=False)
        self.registered(watcher)
        self.assertEqual(str(watcher.property(APP_ID, "Status")), "Passive")
        before = settled_wake_ups(run.process.pid)
        time.sleep(1)  # a measurement, not a wait: nothing is due in it
        self.assertEqual(wake_ups(run.process.pid), before, "it woke while waiting")
        self.assertLess(int(status(run.process.pid)["VmRSS"].split()[0]), WAITING_RESIDENT_KB)
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait()[0], 0)

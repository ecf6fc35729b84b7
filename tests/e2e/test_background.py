"""End-to-end: the background clock (--background). It waits for the kept alarms with no window,
no sound device and no thread but its own; at an alarm its window opens, showing and ringing it
as an --at end does, and closing the window returns it to the background; SIGTERM ends it
cleanly. It owns the session's name on a private bus, where python3-dbusmock's stand-in
notification service takes the alarm's notification; Debian's libfaketime starts its wall clock
at a chosen moment in Berlin, a minute before the alarms; the disk audio is the ring."""

import calendar
import os
import shutil
import signal
import subprocess
import time

from program import (BINARY, NORMAL_LOG, ProgramTestCase, Run, audio_size, find_windows,
                     first_loud_frame, grab_window, make_workdir, one_shot, read_face, wait_until,
                     setUpModule)  # noqa: F401
from desktop_entry import entry_value, exec_words, read_entry
from identity import APP_ID as NAME, AUTOSTART_ENTRY  # NAME: the clock's name on the bus
from procstatus import status
from sessionbus import InPrivateSession
from times_of_day import time_of_day_label

ALARM_BUTTONS = ["stop", "Stop", "snooze", "Snooze", "again", "Again"]
ENDS = "The background clock ends."
STARTED = "The background clock is started: the kept alarms ring with no window open.\n"
# Monday 4 January 2027, a few seconds before half past seven in Berlin.
MONDAY_MORNING = "2027-01-04 07:29:56"


# What a clock that waits for an alarm may keep in memory, in kB.
WAITING_RESIDENT_KB = 8 * 1024


def kill_if_running(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def process_status(pid):
    """Threads and voluntary context switches (its wake-ups) from /proc."""
    fields = status(pid)
    return int(fields["Threads"]), int(fields["voluntary_ctxt_switches"])


def resident_kb(pid):
    return int(status(pid)["VmRSS"].split()[0])


class BackgroundTest(InPrivateSession, ProgramTestCase):
    arguments = ("--background", "--max-fps", "5")

    def setUp(self):
        super().setUp()
        self.workdir = make_workdir(self.tmp)

    def command(self, moment, *arguments, bus=False, **changes):
        """A one-shot command; with `bus`, on the session's bus, where switching an alarm on
        starts a background clock when none runs. Without, as from a terminal with none."""
        env = self.at_moment(moment, **changes)
        if not bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        result = one_shot(arguments, self.workdir, env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def background(self, moment=MONDAY_MORNING, arguments=None, **changes):
        """The background clock, once it has said which alarm rings next."""
        run = self.start(workdir=self.workdir, env=self.at_moment(moment, **changes), window=False,
                         arguments=arguments)
        self.assertTrue(wait_until(lambda: "Next alarm: " in run.output()
                                   or "No kept alarm is on." in run.output(), timeout=20),
                        run.output() + run.errors())
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(NAME)))
        return run

    def started_clock(self):
        """The pid of the clock a command started, once it holds the name; killed at the end."""
        self.assertTrue(wait_until(lambda: self.bus.connection.name_has_owner(NAME)))
        pid = self.bus.owner_pid(NAME)
        self.addCleanup(kill_if_running, pid)
        return pid

    def end_started_clock(self):
        """Ends the clock that holds the name, as a user who quits it does."""
        os.kill(self.bus.owner_pid(NAME), signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not self.bus.connection.name_has_owner(NAME)))

    def real_clock_command(self, *arguments, pass_fds=()):
        """A command on the session's bus, on the real wall clock in UTC: a clock it starts
        under libfaketime would share the command's faked time, which ends with it."""
        env = self.environment(TZ="UTC")
        result = subprocess.run([BINARY] + list(arguments), cwd=self.workdir, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                pass_fds=pass_fds, timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def assertInBackground(self, run):
        self.assertIsNone(run.process.poll(), "the background clock ended")
        self.assertEqual(find_windows(run.env), [])

    def test_a_kept_alarm_opens_its_window_rings_and_the_closed_window_returns_to_the_background(self):
        self.command(MONDAY_MORNING, "--add-alarm", "7:30", "--days", "weekdays",
                     "--label", "Stand-up")
        run = self.background()
        self.assertIn("Next alarm: 07:30 Stand-up, Mon 07:30, in 4 s.\n", run.output())
        # Waiting: no window, no sound device, one thread, asleep, little memory.
        self.assertInBackground(run)
        self.assertEqual(audio_size(self.audio), 0, "the sound device was opened")
        threads, before = process_status(run.process.pid)
        self.assertEqual(threads, 1)
        self.assertLess(resident_kb(run.process.pid), WAITING_RESIDENT_KB)
        time.sleep(1)
        self.assertEqual(process_status(run.process.pid), (1, before), "it woke while waiting")
        self.assertNotIn("Starting SDL.", run.output())
        # The alarm: the window, the face at its end, the ring, the notification.
        self.assertTrue(run.wait_for_line("Alarm 07:30 Stand-up.", timeout=30), run.output())
        run.find_window()
        self.assertIsNotNone(first_loud_frame(self.audio, timeout=20), "no ring")
        calls = self.bus.wait_for_calls(1, timeout=20)
        method, (app, replaces, icon, summary, body, buttons, hints, expire) = calls[0]
        self.assertEqual((method, summary, buttons), ("Notify", "Alarm 07:30 Stand-up",
                                                      ALARM_BUTTONS))
        self.assertEqual(read_face(grab_window(run)), "00:00:00")
        # Closed, the window goes and the sound device with it; the next ring is tomorrow's.
        run.request_close()
        self.assertTrue(run.wait_for_line("Next alarm: 07:30 Stand-up, Tue 07:30, in 1 day.",
                                          timeout=30), run.output())
        self.assertTrue(wait_until(lambda: not find_windows(run.env)))
        self.assertInBackground(run)
        self.assertEqual(process_status(run.process.pid)[0], 1)
        # What the window used goes back as the wait begins again.
        self.assertTrue(wait_until(lambda: resident_kb(run.process.pid) < WAITING_RESIDENT_KB),
                        "%d kB resident" % resident_kb(run.process.pid))
        window_log = run.output().split("Next alarm: 07:30 Stand-up, Mon 07:30, in 4 s.\n")[1]
        self.assertTrue(window_log.startswith("\n".join(NORMAL_LOG[3:-4])), window_log)
        self.assertIn("\n".join(NORMAL_LOG[-4:]) + "\n", window_log)
        # SIGTERM, as a session that logs out sends it, ends it cleanly.
        run.process.send_signal(signal.SIGTERM)
        status, output = run.wait()
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(ENDS + "\n"), output)

    def test_killed_and_started_again_it_rings_the_next_alarm(self):
        self.command(MONDAY_MORNING, "--add-alarm", "7:30:02", "--label", "First")
        self.command(MONDAY_MORNING, "--add-alarm", "7:30:08", "--label", "Second")
        run = self.background()
        self.assertIn("Next alarm: 07:30:02 First, Mon 07:30:02, in 6 s.\n", run.output())
        os.kill(run.process.pid, signal.SIGKILL)
        run.wait()
        again = self.background(moment="2027-01-04 07:30:04")
        self.assertIn("Next alarm: 07:30:08 Second, Mon 07:30:08, in 4 s.\n", again.output())
        self.assertTrue(again.wait_for_line("Alarm 07:30:08 Second.", timeout=30), again.output())
        again.find_window()
        self.assertNotIn("First.", again.output())
        # A once alarm that rang stays in the list, switched off.
        listed = self.command("2027-01-04 07:31:00", "--alarms")
        self.assertIn(" 2  07:30:08  once       off  -", listed)

    def test_a_disk_that_never_finishes_a_write_holds_up_no_ring(self):
        # Each wait for the disk lasts an hour, as on a file server that stopped answering:
        # the first once alarm still opens its window and rings, and the second rings in it,
        # while the list still holds both switched on, their switch-off never written.
        slow = os.environ.get("BRINDLE_SLOW_SYNC", "")
        if not slow:
            self.skipTest("set BRINDLE_SLOW_SYNC (CTest does)")
        self.command(MONDAY_MORNING, "--add-alarm", "7:30", "--label", "First")
        self.command(MONDAY_MORNING, "--add-alarm", "7:30:03", "--label", "Second")
        env = self.at_moment(MONDAY_MORNING, BRINDLE_SYNC_SECONDS="3600")
        env["LD_PRELOAD"] += " " + slow
        run = self.start(workdir=self.workdir, env=env, window=False)
        self.assertTrue(run.wait_for_line("Alarm 07:30 First.", timeout=30), run.output())
        run.find_window()
        self.assertIsNotNone(first_loud_frame(self.audio, timeout=20), "no ring")
        self.assertTrue(run.wait_for_line("Alarm 07:30:03 Second.", timeout=30), run.output())
        with open(os.path.join(self.config, "brindle-alarm-clock", "alarms")) as kept:
            self.assertEqual(kept.read().splitlines()[1:], ["07:30 once on First",
                                                            "07:30:03 once on Second"])

    def test_an_alarm_kept_while_the_clock_waited_for_its_disk_rings_late_not_never(self):
        # Each of the clock's writes waits five seconds for the disk. An alarm kept two seconds
        # before its moment, while the clock writes where it left off, is read only after that
        # moment: it rings then. On the real wall clock: the list's time is the file's.
        slow = os.environ.get("BRINDLE_SLOW_SYNC", "")
        if not slow:
            self.skipTest("set BRINDLE_SLOW_SYNC (CTest does)")
        env = self.environment(LD_PRELOAD=slow, TZ="UTC")

        def keep(seconds_ahead, label):
            moment = time_of_day_label(time.gmtime(time.time() + seconds_ahead))
            subprocess.run([BINARY, "--add-alarm", moment, "--label", label], cwd=self.workdir,
                           env=dict(env, LD_PRELOAD=""), stdin=subprocess.DEVNULL,
                           capture_output=True, check=True, timeout=20)
            return moment

        run = self.start(workdir=self.workdir, env=env, window=False)
        self.assertTrue(run.wait_for_line("No kept alarm is on.", timeout=30), run.output())
        keep(3600, "Later")
        state = os.path.join(env["XDG_STATE_HOME"], "brindle-alarm-clock")
        self.assertTrue(wait_until(lambda: os.path.isdir(state) and any(
            name.endswith(".tmp") for name in os.listdir(state))), "no write of where it is")
        moment = keep(2, "Soon")
        self.assertTrue(run.wait_for_line("Alarm %s Soon." % moment, timeout=30), run.output())
        run.find_window()

    def test_the_first_alarm_kept_starts_the_background_clock_that_rings_it(self):
        # Where the session has a bus and no clock holds the name, the command starts the
        # background clock the autostart entry starts at login, and that clock rings the alarm,
        # however late a busy machine starts it. On the real wall clock: a clock started from
        # a command under libfaketime would share the command's faked time, which ends with it.
        env = self.environment(TZ="UTC")

        def keep(seconds_ahead, label):
            moment = time_of_day_label(time.gmtime(time.time() + seconds_ahead))
            result = subprocess.run([BINARY, "--add-alarm", moment, "--label", label],
                                    cwd=self.workdir, env=env, stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, check=True, timeout=20)
            return moment, result.stdout

        moment, said = keep(3, "Stand-up")
        self.assertIn("The background clock is started: the kept alarms ring with no window "
                      "open.\n", said)
        pid = self.started_clock()
        calls = self.bus.wait_for_calls(1, timeout=30)
        self.assertEqual([arguments[3] for method, arguments in calls if method == "Notify"],
                         ["Alarm %s Stand-up" % moment])
        self.assertTrue(wait_until(lambda: find_windows(env)))
        self.assertIsNotNone(first_loud_frame(self.audio, timeout=20), "no ring")
        # The once alarm rang: none is on. The next first alarm finds the clock there.
        self.assertNotIn("The background clock is started", keep(3600, "Later")[1])
        os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not self.bus.connection.name_has_owner(NAME)))

    def test_every_alarm_switched_on_starts_the_clock_when_none_holds_the_name(self):
        # The user quit the clock the first alarm started: an alarm kept or switched on later
        # starts it again, and that clock rings; one switched off starts none.
        later = time_of_day_label(time.gmtime(time.time() + 3600))
        self.assertIn(STARTED, self.real_clock_command("--add-alarm", later, "--days", "daily"))
        self.started_clock()
        self.end_started_clock()
        self.assertNotIn(STARTED, self.real_clock_command("--alarm-off", "1"))
        self.assertFalse(self.bus.connection.name_has_owner(NAME))
        self.assertIn(STARTED, self.real_clock_command("--alarm-on", "1"))
        self.started_clock()
        self.assertNotIn(STARTED, self.real_clock_command("--alarm-on", "1"),
                         "a second clock beside the one that holds the name")
        self.end_started_clock()
        soon = time_of_day_label(time.gmtime(time.time() + 3))
        self.assertIn(STARTED, self.real_clock_command("--add-alarm", soon, "--label", "Soon"))
        self.started_clock()
        calls = self.bus.wait_for_calls(1, timeout=30)
        self.assertEqual([arguments[3] for method, arguments in calls if method == "Notify"],
                         ["Alarm %s Soon" % soon])

    def test_the_clock_a_command_starts_holds_none_of_the_commands_files(self):
        # What started the command handed it a pipe and a file besides its standard streams,
        # as a shell or a script does: the clock holds neither, so the pipe's reader sees its
        # end as the command ends.
        reading, writing = os.pipe()
        self.addCleanup(os.close, reading)
        held = open(os.path.join(self.scratch, "held-open"), "w")
        self.addCleanup(held.close)
        later = time_of_day_label(time.gmtime(time.time() + 3600))
        said = self.real_clock_command("--add-alarm", later,
                                       pass_fds=(writing, held.fileno()))
        pipe = "pipe:[%d]" % os.fstat(writing).st_ino
        os.close(writing)
        self.assertIn(STARTED, said)
        pid = self.started_clock()
        fds = "/proc/%d/fd" % pid
        files = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
        self.assertNotIn(pipe, files)
        self.assertNotIn(held.name, files)
        os.set_blocking(reading, False)

        def pipe_ended():
            try:
                return os.read(reading, 1) == b""
            except BlockingIOError:
                return False

        self.assertTrue(wait_until(pipe_ended), "the pipe is held open")

    def test_a_first_clock_started_just_after_the_moment_of_an_alarm_kept_before_it_rings_it(self):
        # No clock ran before: none left off anywhere, and the alarm was kept, from a terminal
        # with no bus, two seconds before its moment; the clock starts a second after it.
        env = self.environment(TZ="UTC")
        due = time.time() + 2
        moment = time_of_day_label(time.gmtime(due))
        subprocess.run([BINARY, "--add-alarm", moment, "--label", "Soon"], cwd=self.workdir,
                       env=dict(env, DBUS_SESSION_BUS_ADDRESS="disabled:"),
                       stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=20)
        self.assertTrue(wait_until(lambda: time.time() > due + 1))
        run = self.start(workdir=self.workdir, env=env, window=False)
        self.assertTrue(run.wait_for_line("Alarm %s Soon." % moment, timeout=30), run.output())
        run.find_window()

    def test_a_list_changed_meanwhile_is_aimed_at_at_once(self):
        run = self.background()
        self.assertIn("No kept alarm is on.\n", run.output())
        # The clock has run a moment on its own: the command is a new process at the start
        # moment again, a few seconds behind it, so the alarm is aimed a minute ahead.
        self.command(MONDAY_MORNING, "--add-alarm", "7:31", "--label", "Later")
        self.assertTrue(wait_until(lambda: "Next alarm: 07:31 Later, Mon 07:31" in run.output()),
                        run.output())
        self.command(MONDAY_MORNING, "--alarm-off", "1")
        self.assertTrue(wait_until(lambda: run.output().endswith("No kept alarm is on.\n")),
                        run.output())
        self.assertInBackground(run)

    def test_an_alarm_kept_after_its_time_passed_today_waits_for_tomorrow(self):
        """Where the last clock left off (at seven) is no reason to ring an alarm kept at half
        past seven for 07:29: it was never due."""
        first = self.background(moment="2027-01-04 07:00:00")
        first.process.send_signal(signal.SIGTERM)
        self.assertEqual(first.wait()[0], 0)
        run = self.background()
        self.command(MONDAY_MORNING, "--add-alarm", "7:29", "--days", "daily",
                     "--label", "Passed")
        self.assertTrue(wait_until(lambda: "Next alarm: 07:29 Passed, Tue 07:29" in run.output()),
                        run.output())
        self.assertNotIn("Alarm 07:29", run.output())
        self.assertNotIn("Missed", run.output())
        self.assertInBackground(run)

    def test_a_list_that_is_a_link_is_watched_where_it_points(self):
        dotfiles = os.path.join(self.scratch, "dotfiles")
        os.makedirs(dotfiles)
        os.makedirs(os.path.join(self.config, "brindle-alarm-clock"))
        with open(os.path.join(dotfiles, "my-alarms"), "w") as kept:
            kept.write("brindle-alarm-clock alarms 1\n")
        os.symlink(os.path.join(dotfiles, "my-alarms"),
                   os.path.join(self.config, "brindle-alarm-clock", "alarms"))
        run = self.background()
        self.assertIn("No kept alarm is on.\n", run.output())
        self.command(MONDAY_MORNING, "--add-alarm", "7:31", "--label", "Linked")
        self.assertTrue(wait_until(lambda: "Next alarm: 07:31 Linked, Mon 07:31" in run.output()),
                        run.output())
        self.assertTrue(os.path.islink(os.path.join(self.config, "brindle-alarm-clock", "alarms")))

    def test_a_list_whose_folder_went_is_watched_again_when_it_comes_back(self):
        # The list's folder goes while the clock waits: the clock reads the list as gone, makes
        # no folder itself (a removal under way above it would fail), and sees the alarm kept
        # next, in the folder the command makes again, or in the folder put back.
        run = self.start(workdir=self.workdir, window=False, env=self.environment(TZ="UTC"))
        self.assertTrue(run.wait_for_line("No kept alarm is on.", timeout=30), run.output())
        folder = os.path.join(self.config, "brindle-alarm-clock")
        moved = os.path.join(self.scratch, "moved-away")

        def keep(seconds_ahead, label):
            moment = time_of_day_label(time.gmtime(time.time() + seconds_ahead))
            self.real_clock_command("--add-alarm", moment, "--label", label)
            return moment

        def aimed_at(moment, label):
            self.assertTrue(wait_until(lambda: "Next alarm: %s %s, " % (moment, label)
                                       in run.output()), run.output())

        for number, (case, take_away, gone) in enumerate([
                ("the list's folder deleted", lambda: shutil.rmtree(folder), folder),
                ("its whole XDG_CONFIG_HOME deleted", lambda: shutil.rmtree(self.config),
                 self.config),
                ("the list's folder moved away", lambda: os.rename(folder, moved), folder)]):
            with self.subTest(case=case):
                label = "Before-%d" % number
                aimed_at(keep(3600 + number, label), label)
                take_away()
                self.assertTrue(wait_until(lambda: run.output().endswith(
                    "No kept alarm is on.\n")), run.output())
                self.assertFalse(os.path.exists(gone), "the clock made the folder again")
                label = "After-%d" % number
                aimed_at(keep(3700 + number, label), label)
        # A folder put back whole (a backup restored) is the list's again.
        shutil.rmtree(folder)
        self.assertTrue(wait_until(lambda: run.output().endswith("No kept alarm is on.\n")),
                        run.output())
        os.rename(moved, folder)
        self.assertTrue(wait_until(lambda: "Next alarm: " in run.output().rsplit(
            "No kept alarm is on.\n", 1)[1]), run.output())
        soon = keep(3, "Soon")
        self.assertTrue(run.wait_for_line("Alarm %s Soon." % soon, timeout=30), run.output())
        run.find_window()

    def test_the_menus_start_opens_the_background_clocks_window(self):
        run = self.background()
        # The menu entry's start: it finds the background clock and hands it Activate.
        later = self.start(workdir=self.workdir, env=self.at_moment(MONDAY_MORNING), window=False,
                           arguments=("--unique", "--max-fps", "5"))
        self.assertEqual(later.process.wait(30), 0)
        later.reader.join(10)
        self.assertEqual(later.output(), "")
        run.find_window()
        self.assertTrue(run.wait_for_line("All resources loaded."))
        self.assertIsNone(run.process.poll())
        # A second background clock leaves the session to the first.
        second = self.start(workdir=self.workdir, env=self.at_moment(MONDAY_MORNING), window=False)
        self.assertEqual(second.process.wait(30), 0)
        second.reader.join(10)
        self.assertEqual(second.output(), "")
        self.assertIn("a clock runs in this session already", second.errors())
        run.request_close()
        self.assertTrue(wait_until(lambda: not find_windows(run.env)))
        self.assertInBackground(run)

    def test_at_login_the_autostart_entry_starts_the_clock_that_rings(self):
        self.command(MONDAY_MORNING, "--add-alarm", "7:30", "--days", "mon-fri",
                     "--label", "Stand-up")
        # What the session does at login: the entry's Exec, as the desktop splits it.
        words = exec_words(entry_value(read_entry(
            os.path.join(self.config, "autostart", AUTOSTART_ENTRY))["Exec"]))
        self.assertEqual(words[0], BINARY)
        run = Run(self.workdir, self.at_moment(MONDAY_MORNING), arguments=words[1:], binary=words[0])
        self.addCleanup(run.kill)
        self.assertTrue(run.wait_for_line("Alarm 07:30 Stand-up.", timeout=30), run.output())
        run.find_window()
        self.assertIsNotNone(first_loud_frame(self.audio, timeout=20), "no ring")

    def test_missed_by_five_minutes_it_rings_missed_by_two_hours_it_is_said(self):
        """The clock ran until five, and starts again at half past seven: the alarm of 07:25
        rings at once, the one of 05:30 does not ring but is said in a notification that
        stays."""
        self.command(MONDAY_MORNING, "--add-alarm", "7:25", "--days", "daily",
                     "--label", "Stand-up")
        self.command(MONDAY_MORNING, "--add-alarm", "5:30", "--days", "daily",
                     "--label", "Dawn")
        first = self.background(moment="2027-01-04 05:00:00")
        first.process.send_signal(signal.SIGTERM)
        self.assertEqual(first.wait()[0], 0)
        self.assertEqual(audio_size(self.audio), 0, "it rang while it ran")
        run = self.background(moment="2027-01-04 07:30:00")
        self.assertTrue(run.wait_for_line("Alarm 07:25 Stand-up.", timeout=30), run.output())
        self.assertIn("Missed alarm 05:30 Dawn (Was due at 05:30 on Mon 04 Jan).\n",
                      run.output())
        run.find_window()
        self.assertIsNotNone(first_loud_frame(self.audio, timeout=20), "no ring")
        notified = [(arguments[1], arguments[3], arguments[4], arguments[6].get("urgency"))
                    for method, arguments in self.bus.wait_for_calls(2, timeout=20)
                    if method == "Notify"]
        self.assertEqual(notified, [(0, "Missed alarm 05:30 Dawn", "Was due at 05:30 on Mon 04 Jan",
                                     2), (0, "Alarm 07:25 Stand-up", "Snooze: 10 minutes", 2)])
        self.assertNotIn("Alarm 05:30", run.output())
        # Answered and closed, the next rings are tomorrow's.
        run.request_close()
        self.assertTrue(wait_until(lambda: "Next alarm: 05:30 Dawn, Tue 05:30, in " in
                                   run.output(), timeout=30), run.output())

    def test_missed_by_two_hours_alone_it_does_not_open_the_window(self):
        self.command(MONDAY_MORNING, "--add-alarm", "7:25", "--days", "weekdays",
                     "--label", "Stand-up")
        first = self.background(moment="2027-01-04 07:00:00")
        first.process.send_signal(signal.SIGTERM)
        self.assertEqual(first.wait()[0], 0)
        run = self.background(moment="2027-01-04 09:25:00")
        self.assertTrue(wait_until(lambda: "Missed alarm 07:25 Stand-up" in run.output()),
                        run.output())
        calls = self.bus.wait_for_calls(1, timeout=20)
        self.assertEqual([arguments[3] for method, arguments in calls],
                         ["Missed alarm 07:25 Stand-up"])
        self.assertTrue(wait_until(lambda: "Next alarm: 07:25 Stand-up, Tue 07:25" in run.output()))
        self.assertInBackground(run)
        self.assertEqual(audio_size(self.audio), 0, "the sound device was opened")
        self.assertNotIn("Starting SDL.", run.output())

    def test_alarms_of_one_moment_ring_once_and_each_other_at_its_own(self):
        for time_of_day, label in (("7:30", "Stand-up"), ("7:30", "Train"), ("7:30:06", "Later")):
            self.command(MONDAY_MORNING, "--add-alarm", time_of_day, "--label", label)
        run = self.background()
        self.assertTrue(run.wait_for_line("Alarm 07:30 Stand-up, 07:30 Train.", timeout=30),
                        run.output())
        run.find_window()
        self.assertTrue(run.wait_for_line("Alarm 07:30:06 Later.", timeout=30), run.output())
        summaries = [arguments[3] for method, arguments in self.bus.wait_for_calls(2, timeout=20)
                     if method == "Notify"]
        self.assertEqual(summaries, ["Alarm 07:30 Stand-up, 07:30 Train", "Alarm 07:30:06 Later"])
        self.assertEqual(run.output().count("Alarm 07:30 "), 1, run.output())

    def test_a_time_the_autumn_night_repeats_rings_at_its_first_pass_also_after_a_restart(self):
        # Sunday 25 October 2026 in Berlin: at three, summer time, the clock goes back to two,
        # and 02:30 comes twice, at 00:30 and at 01:30 UTC. The daily alarm rings at the first
        # pass; after it the listing, and a clock started again in the repeated hour from where
        # the last left off, name the next day's. A once alarm kept between the passes rings
        # at the second, after the daily alarm's second pass has gone by. The moments are
        # given to libfaketime in seconds since 1970: in local time the hour is ambiguous.
        first_pass = calendar.timegm((2026, 10, 25, 0, 30, 0))
        second_pass = first_pass + 3600

        def moment(seconds):
            return "%d" % seconds

        self.command(moment(first_pass - 3600), "--add-alarm", "2:30", "--days", "daily",
                     "--label", "Night", FAKETIME_FMT="%s")
        first = self.background(moment=moment(first_pass - 4), FAKETIME_FMT="%s")
        self.assertTrue(first.wait_for_line("Alarm 02:30 Night.", timeout=30), first.output())
        first.find_window()
        self.assertTrue(wait_until(lambda: "Next alarm: 02:30 Night, Mon 02:30, in 1 day"
                                   in first.output()), first.output())
        first.request_close()
        self.assertTrue(wait_until(lambda: not find_windows(first.env)))
        first.process.send_signal(signal.SIGTERM)
        self.assertEqual(first.wait()[0], 0)
        listed = self.command(moment(second_pass - 600), "--alarms", FAKETIME_FMT="%s")
        self.assertIn(" daily      on   Mon 02:30, in 1 day ", listed)
        self.assertEqual(self.command(moment(second_pass - 600), "--add-alarm", "2:30:08",
                                      "--label", "Witness", FAKETIME_FMT="%s"),
                         "Alarm 2 kept: 02:30:08 once Witness, rings Sun 02:30:08, in 10 min.\n")
        again = self.background(moment=moment(second_pass - 4), FAKETIME_FMT="%s")
        self.assertIn("Next alarm: 02:30:08 Witness, Sun 02:30:08, in 12 s.\n", again.output())
        self.assertTrue(again.wait_for_line("Alarm 02:30:08 Witness.", timeout=30),
                        again.output())
        self.assertNotIn("Alarm 02:30 Night", again.output())
        self.assertNotIn("Missed", again.output())

    def test_alarms_of_one_moment_with_long_labels_are_named_whole_or_counted(self):
        # Labels of 64 characters of four bytes each: three fit in the name of a ring in full;
        # of five the last two are counted. Either way the notification is shown, and the log
        # line is whole UTF-8.
        train = "🚆" * 64
        for number in range(5):
            self.command(MONDAY_MORNING, "--add-alarm", "7:30", "--label", train)
        for number in range(3):
            self.command(MONDAY_MORNING, "--add-alarm", "7:30:06", "--label", train)
        counted = "Alarm 07:30 " + ", 07:30 ".join([train] * 3) + ", and 2 more"
        whole = "Alarm 07:30:06 " + ", 07:30:06 ".join([train] * 3)
        run = self.background()
        self.assertTrue(run.wait_for_line(counted + ".", timeout=30), run.output())
        run.find_window()
        self.assertTrue(run.wait_for_line(whole + ".", timeout=30), run.output())
        summaries = [arguments[3] for method, arguments in self.bus.wait_for_calls(2, timeout=20)
                     if method == "Notify"]
        self.assertEqual(summaries, [counted, whole])
        self.assertNotIn("\ufffd", run.output(), "a line that is no UTF-8")

    def test_a_snooze_goes_on_when_the_window_is_closed(self):
        self.command(MONDAY_MORNING, "--add-alarm", "7:30", "--label", "Stand-up")
        run = self.background(arguments=self.arguments + ("--snooze", "1"))
        self.assertTrue(run.wait_for_line("Alarm 07:30 Stand-up.", timeout=30), run.output())
        run.find_window()
        calls = self.bus.wait_for_calls(1, timeout=20)
        self.assertEqual(calls[0][1][4], "Snooze: 1 minute")
        self.bus.emit("ActionInvoked", "us", [1, "snooze"])
        self.assertTrue(wait_until(lambda: len(self.bus.calls()) >= 2), self.bus.calls())
        run.request_close()
        self.assertTrue(wait_until(lambda: "Snoozed: Alarm 07:30 Stand-up, Mon 07:31" in
                                   run.output(), timeout=30), run.output())
        self.assertTrue(wait_until(lambda: not find_windows(run.env)))
        # A minute later the background rings it again, window and all.
        self.assertTrue(wait_until(lambda: run.output().count("Alarm 07:30 Stand-up.\n") == 2,
                                   timeout=90), run.output())
        run.find_window()

    def test_the_end_of_the_session_ends_it(self):
        run = self.background()
        self.bus.stop()  # the session's bus goes with the session
        status, output = run.wait(30)
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(ENDS + "\n"), output)

    def test_a_timer_of_its_own_is_refused(self):
        for other in (["--at", "7:30"], ["--count-down", "5m"], ["--start"]):
            with self.subTest(other=other):
                run = self.start(workdir=self.workdir, env=self.at_moment(MONDAY_MORNING), window=False,
                                 arguments=("--background",) + tuple(other))
                self.assertEqual(run.process.wait(20), 64)
                run.reader.join(10)
                self.assertEqual(run.output(), "")
                self.assertEqual(len(run.own_errors().splitlines()), 1, run.own_errors())
                self.assertIn("--background waits for the kept alarms", run.own_errors())


if __name__ == "__main__":
    import unittest
    unittest.main()

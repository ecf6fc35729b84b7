"""End-to-end: quick timers. --count-down and --start set the first frame's timer as a user
would with the mouse and the keys; --remember keeps the preset and the direction between real
runs, in a small file that a damaged copy, a slow or odd file, or a failing write never turns
into a stalled or broken run."""

import math
import os
import shutil
import stat
import subprocess
import threading
import time

import numpy as np

from program import (AUDIO_RATE, FACE_TIME, FRAME_BYTES, FRAME_PROBE, LOUD, PACED, SET_BUTTON,
                     SILENCE, ProgramTestCase, audio_size, dial_area, grab_window, make_workdir,
                     may_have_counted, note_line_width, read_face, read_samples, seconds_of,
                     sleep_until, title_width, wait_until, setUpModule)  # noqa: F401
from probe_records import TURN, read_records

# Inside each digit's up arrow, hours' tens first (the arrows' left edges plus a margin).
UP_ARROW = {"hours tens": (241, 218), "hours ones": (272, 218), "minutes tens": (307, 218),
            "minutes ones": (338, 218), "seconds tens": (373, 218), "seconds ones": (404, 218)}
VERSION_LINE = "brindle-alarm-clock timer 1\n"


def kept_text(preset, direction):
    return "%spreset %s\ncounting %s\n" % (VERSION_LINE, preset, direction)


def timed_face(run):
    """(moment asked, face, moment got) of one read of the window."""
    face = read_face(grab_window(run))
    return run.taken[0], face, run.taken[1]


class QuickTimerTest(ProgramTestCase):

    def state_file(self):
        return os.path.join(self.scratch, "state", "brindle-alarm-clock", "timer")

    def keep(self, content):
        """Puts `content` (bytes) where the kept timer is read from."""
        os.makedirs(os.path.dirname(self.state_file()), exist_ok=True)
        with open(self.state_file(), "wb") as kept:
            kept.write(content)

    def kept(self):
        with open(self.state_file(), "rb") as kept:
            return kept.read().decode()

    def assertKept(self, expected, message=None):
        """The kept timer becomes `expected`: its writer thread syncs it and renames it into
        place on its own time, soon after the change, or once a disk busy with other work has
        taken the sync."""
        def kept_now():
            try:
                return self.kept() == expected
            except FileNotFoundError:
                return False
        wait_until(kept_now, timeout=30)
        self.assertEqual(self.kept(), expected, message)

    def started_clock(self, arguments):
        """Starts the program and returns it with the moment its window was found: its first
        frame, and the count with it, came between its launch and a moment after that."""
        run = self.start(arguments=list(self.arguments) + arguments)
        return run, time.monotonic()

    def set_by_hand(self, run, clicks, down=True):
        """Sets a preset with real clicks on the arrows, leaves set mode, Return, r."""
        run.click(*SET_BUTTON)
        for arrow, times in clicks:
            for _ in range(times):
                run.click(*UP_ARROW[arrow])
        run.click(*SET_BUTTON)
        if down:
            run.key("Return")
        run.key("r")

    def first_picture(self, run):
        """The window as the X server holds it, once the first frame is drawn: for runs that
        cannot save a screenshot."""
        deadline = time.monotonic() + 10
        while True:
            picture = grab_window(run)
            if "?" not in read_face(picture) or time.monotonic() > deadline:
                return picture
            time.sleep(0.1)

    def errors(self, run):
        """The program's own lines on standard error."""
        return run.own_errors().splitlines()

    def assertNoErrors(self, run):
        self.assertEqual(self.errors(run), [])

    def test_count_down_25m_is_the_face_a_user_sets_by_hand(self):
        run, _ = self.started_clock(["--count-down", "25m"])
        from_option = run.screenshot()
        time.sleep(1.5)
        later = run.screenshot()
        self.assertNoErrors(run)
        self.assertEnds(run)
        self.assertEqual(read_face(from_option), "00:25:00")
        self.assertTrue(np.array_equal(later, from_option), "the clock runs without --start")

        plain = self.start()
        fresh = plain.screenshot()
        self.set_by_hand(plain, [("minutes tens", 2), ("minutes ones", 5)])
        by_hand = plain.screenshot()
        self.assertEnds(plain)
        self.assertGreater(title_width(from_option), title_width(fresh) + 20,
                           "the title does not read Counting: DOWN")
        differ = np.nonzero((from_option != by_hand).any(axis=2))
        self.assertEqual(differ[0].size, 0, "the face differs from the one set by hand in rows "
                         "%s, columns %s" % (sorted(set(differ[0].tolist()))[:10],
                                             sorted(set(differ[1].tolist()))[:10]))

    def test_count_down_with_start_rings_one_step_after_zero(self):
        run, started = self.started_clock(["--count-down", "0:03", "--start"])
        first_frame = audio_size(self.audio) // FRAME_BYTES
        sleep_until(started + 1.5)
        running = run.screenshot()
        self.assertIn(3 - seconds_of(read_face(running)),
                      may_have_counted(run, run.launched, started))
        free_line = note_line_width(running, 0)
        # The ring about four seconds after the first frame: three steps to 00:00:00, shown for
        # a second, and one more below it. The disk writer's sound trails the clock on a busy
        # machine, never leads it: the ring was not due yet while the file has none, and it
        # comes within 5.5 s of sound.
        heard_after = None
        while time.monotonic() < started + 5.0 or heard_after is None:
            if heard_after is None and np.abs(read_samples(self.audio)[first_frame:]).max(
                    initial=0) > LOUD:
                heard_after = time.monotonic() - started
            self.assertLess(time.monotonic(), started + 20, "no ring in the audio")
            time.sleep(0.05)
        self.assertGreaterEqual(heard_after, 3.5, "the ring came %.2f s after the first frame"
                                % heard_after)
        ended = run.screenshot()
        self.assertEqual(read_face(ended), "00:00:00")
        self.assertGreater(note_line_width(ended, 0), 3 * free_line, "no message at the end")

        samples = read_samples(self.audio)
        self.assertGreater(first_frame, 0, "no audio written before the first frame")
        self.assertLessEqual(int(np.abs(samples[:first_frame]).max()), SILENCE,
                             "sound before the timer started")
        loud = np.nonzero(np.abs(samples[first_frame:]).max(axis=1) > LOUD)[0]
        ring_after = int(loud[0]) / AUDIO_RATE
        self.assertLessEqual(ring_after, 5.5,
                             "the ring starts %.2f s of sound after the first frame" % ring_after)
        self.assertNoErrors(run)
        self.assertEnds(run)

    def test_start_alone_counts_up_once_a_second(self):
        if not FRAME_PROBE:
            self.skipTest("set BRINDLE_FRAME_PROBE (CTest does)")
        records = os.path.join(self.scratch, "probe.bin")
        run = self.start(arguments=list(self.arguments) + ["--start"],
                         env=self.environment(LD_PRELOAD=FRAME_PROBE, BRINDLE_PROBE_FILE=records))
        started = time.monotonic()
        sleep_until(started + 2.5)
        first = run.screenshot()
        self.assertRegex(read_face(first), FACE_TIME)
        self.assertIn(seconds_of(read_face(first)), may_have_counted(run, run.launched, started))
        # Then on as long as the wall clock runs, judged from reads of the window over five
        # seconds at least; that each step is one second, from the hand's turns the program
        # made (a read that comes late on a busy machine sees a later step).
        reads = [timed_face(run)]
        while reads[-1][2] < reads[0][0] + 5:
            reads.append(timed_face(run))
        counts = [seconds_of(face) for _, face, _ in reads]
        self.assertEqual(counts, sorted(counts), "the count goes back")
        (first_before, _, first_after), (last_before, _, last_after) = reads[0], reads[-1]
        counted = counts[-1] - counts[0]
        # A face is drawn between a read's start and end, or a step late.
        self.assertGreaterEqual(counted, int(last_before - first_after) - 1)
        self.assertLessEqual(counted, math.ceil(last_after - first_before) + 1)
        self.assertFalse(np.array_equal(dial_area(first), dial_area(run.screenshot())),
                         "the second hand does not follow")
        run.key("space")
        stopped = run.screenshot()
        time.sleep(1.2)
        self.assertEqual(read_face(run.screenshot()), read_face(stopped), "Space did not stop it")
        self.assertNoErrors(run)
        self.assertEnds(run)
        # The hand is turned again each frame it is drawn anew; where it points moves six
        # degrees clockwise (a smaller angle) a second.
        turns = [arg for _, _, kind, arg in read_records(records) if kind == TURN]
        degrees = [(arg - 2**32 if arg >= 2**31 else arg) / 1000 for arg in turns]
        steps = [(earlier - later) % 360 for earlier, later in zip(degrees, degrees[1:])]
        steps = [step for step in steps if step != 0]
        pointed = [angle for index, angle in enumerate(degrees)
                   if index == 0 or angle != degrees[index - 1]]
        self.assertGreaterEqual(len(steps), 5, "the hand pointed at %s" % pointed)
        self.assertEqual(set(steps), {6.0}, "not a second a step: the hand at %s" % pointed)

    def test_remember_across_two_real_runs(self):
        first = self.start(arguments=list(self.arguments) + ["--remember"])
        self.assertFalse(os.path.exists(self.state_file()), "written before any change")
        first.click(*SET_BUTTON)
        first.click(*UP_ARROW["minutes ones"])
        for _ in range(3):
            first.click(*UP_ARROW["seconds tens"])
        first.click(*SET_BUTTON)
        self.assertKept(kept_text("00:01:30", "up"))
        first.key("Return")
        self.assertKept(kept_text("00:01:30", "down"))
        set_by_hand = first.screenshot()
        self.assertNoErrors(first)
        self.assertEnds(first)

        second = self.start(arguments=list(self.arguments) + ["--remember"])
        remembered = second.screenshot()
        self.assertEqual(read_face(remembered), "00:01:30")
        self.assertTrue(np.array_equal(remembered, set_by_hand),
                        "the second run does not start as the first one was left")
        pressed = time.monotonic()
        second.key("space")
        # Down from the kept time: by a step, or by a few when the machine reads it late.
        counted = 90 - seconds_of(second.next_face("00:01:30"))
        self.assertTrue(1 <= counted <= 1 + time.monotonic() - pressed, counted)
        self.assertNoErrors(second)
        self.assertEnds(second)
        self.assertEqual(self.kept(), kept_text("00:01:30", "down"), "a run without changes wrote")
        self.assertEqual(os.listdir(os.path.dirname(self.state_file())), ["timer"])

        # The command line wins over what is kept, and is not kept by itself.
        third = self.start(arguments=list(self.arguments) + ["--remember", "--count-down", "5m"])
        self.assertEqual(read_face(third.screenshot()), "00:05:00")
        self.assertEnds(third)
        self.assertEqual(self.kept(), kept_text("00:01:30", "down"))
        # --start alone is the stopwatch, as the menu's "Stopwatch" starts it.
        fourth = self.start(arguments=list(self.arguments) + ["--remember", "--start"])
        started = time.monotonic()
        time.sleep(1.6)
        shown = seconds_of(read_face(fourth.screenshot()))
        self.assertIn(shown, may_have_counted(fourth, fourth.launched, started))
        self.assertEnds(fourth)
        self.assertEqual(self.kept(), kept_text("00:01:30", "down"))

    def test_two_clocks_at_once_the_last_writer_wins_and_the_file_stays_whole(self):
        first = self.start(arguments=list(self.arguments) + ["--remember", "--count-down", "1m"])
        second = self.start(arguments=list(self.arguments) + ["--remember", "--count-down", "2m"])
        self.assertNotEqual(second.window, first.window)

        wholes = {kept_text(preset, direction) for preset in ("00:01:00", "00:02:00")
                  for direction in ("up", "down")}
        seen = set()
        stop = threading.Event()

        def read_all_the_time():
            while not stop.is_set():
                try:
                    seen.add(self.kept())
                except FileNotFoundError:
                    pass

        reader = threading.Thread(target=read_all_the_time)
        reader.start()
        try:
            for turn in range(4):
                first.key("Return")
                self.assertKept(kept_text("00:01:00", ("up", "down")[turn % 2]))
                second.key("Return")
                self.assertKept(kept_text("00:02:00", ("up", "down")[turn % 2]))
        finally:
            stop.set()
            reader.join()
        self.assertTrue(seen, "the reader never found the file")
        self.assertLessEqual(seen, wholes, "a reader met a file that is not whole")
        self.assertNoErrors(first)
        self.assertNoErrors(second)
        self.assertEnds(first)
        self.assertEnds(second)
        self.assertEqual(os.listdir(os.path.dirname(self.state_file())), ["timer"])

    def fingerprint(self):
        info = os.lstat(self.state_file())
        if not stat.S_ISREG(info.st_mode):
            return info.st_mode, info.st_mtime_ns
        with open(self.state_file(), "rb") as kept:
            return info.st_mode, info.st_mtime_ns, kept.read()

    def test_damaged_kept_timer_gives_one_line_and_a_normal_run(self):
        def garbage():
            self.keep(bytes(range(256)))

        def huge():
            self.keep(b"\n" * (10 * 1024 * 1024))

        def folder():
            os.makedirs(self.state_file())

        def named_pipe():
            os.makedirs(os.path.dirname(self.state_file()))
            os.mkfifo(self.state_file())

        def out_of_range():
            self.keep(kept_text("00:61:00", "down").encode())

        cases = [
            # (case, what to put in the file's place, a word of the line on standard error)
            ("garbage", garbage, "damaged"),
            ("10 MB", huge, "too large"),
            ("a folder", folder, "not a regular file"),
            ("a named pipe", named_pipe, "not a regular file"),
            ("values out of range", out_of_range, "out of range"),
        ]
        for case, make, word in cases:
            with self.subTest(case):
                shutil.rmtree(os.path.join(self.scratch, "state"), ignore_errors=True)
                make()
                before = self.fingerprint()
                run = self.start(arguments=list(self.arguments) + ["--remember"])
                try:
                    shot = run.screenshot()
                    self.assertEqual(read_face(shot), "00:00:00")
                    errors = self.errors(run)
                    self.assertEqual(len(errors), 1, errors)
                    self.assertIn(word, errors[0])
                    self.assertIn(self.state_file(), errors[0])
                    run.key("space")
                    run.key("space")
                    run.key("r")
                    self.assertEnds(run)
                finally:
                    run.kill()  # a window left open would take the next case's keys
                self.assertEqual(self.fingerprint(), before, "the file was changed")

    def unprivileged(self, check):
        """The command prefix that runs the program as a user for whom the shell test `check`
        on the kept timer's file holds: this user, or nobody when this is root, who may read
        and write anything."""
        prefix = ()
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                self.skipTest("needs setpriv (util-linux) to run the program as nobody")
            prefix = ("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--")
        probe = subprocess.run(list(prefix) + ["sh", "-c", check, "probe", self.state_file()],
                               stdin=subprocess.DEVNULL, timeout=20)
        if probe.returncode != 0:
            self.skipTest("the user running the program passes no '%s'" % check)
        return prefix

    def start_remembering_as(self, check):
        """Starts the program with --remember as the user `unprivileged` picks, with a home
        folder of that user's own and copies of the data files, which that user can read
        wherever the repository is."""
        prefix = self.unprivileged(check)
        home = os.path.join(self.scratch, "home")
        os.mkdir(home)
        os.chmod(home, 0o777)
        return self.start(make_workdir(self.tmp, copied=True), self.environment(HOME=home),
                          command_prefix=prefix, arguments=list(self.arguments) + ["--remember"])

    def test_unreadable_kept_timer_gives_one_line_and_a_normal_run(self):
        self.keep(kept_text("00:25:00", "down").encode())
        os.chmod(self.state_file(), 0o200)
        run = self.start_remembering_as('test -e "$1" && ! test -r "$1"')
        self.assertEqual(read_face(self.first_picture(run)), "00:00:00")
        errors = self.errors(run)
        self.assertEqual(len(errors), 1, errors)
        self.assertIn(self.state_file(), errors[0])
        self.assertEnds(run)

    def test_unwritable_folder_says_so_once_and_the_run_goes_on(self):
        state = os.path.join(self.scratch, "state")
        os.makedirs(os.path.join(state, "brindle-alarm-clock"))
        for folder in (state, os.path.dirname(self.state_file())):
            os.chmod(folder, 0o555)
            self.addCleanup(os.chmod, folder, 0o755)
        run = self.start_remembering_as('! test -w "$(dirname "$1")"')
        self.assertNoErrors(run)
        before = self.first_picture(run)
        run.key("Return")
        run.key("Return")
        run.key("Return")
        self.assertTrue(wait_until(lambda: title_width(grab_window(run)) >
                                   title_width(before) + 20),
                        "the keys after the failed write were not acted on")
        self.assertTrue(wait_until(lambda: self.errors(run)), "the failed write was not told")
        self.assertEnds(run)
        errors = self.errors(run)
        self.assertEqual(len(errors), 1, errors)
        self.assertIn(self.state_file(), errors[0])
        self.assertEqual(os.listdir(os.path.dirname(self.state_file())), [])

    def test_write_that_fails_halfway_keeps_the_previous_file(self):
        previous = kept_text("00:10:00", "down")
        self.keep(previous.encode())
        # Room for half the file; the write then fails as on a full disk (SIGXFSZ ignored, as
        # the shell's trap passes it on). The sound goes where no size limit applies.
        limited = ("prlimit", "--fsize=%d" % (len(previous) // 2), "--",
                   "sh", "-c", 'trap "" XFSZ; exec "$0" "$@"')
        run = self.start(env=self.environment(SDL_DISKAUDIOFILE=self.drained_pipe()), command_prefix=limited,
                         arguments=list(self.arguments) + ["--remember"])
        before = self.first_picture(run)
        self.assertEqual(read_face(before), "00:10:00")
        run.key("Return")
        self.assertTrue(wait_until(lambda: title_width(grab_window(run)) <
                                   title_width(before) - 20),
                        "Return was not acted on")
        self.assertTrue(wait_until(lambda: self.errors(run)), "the failed write was not told")
        self.assertEnds(run)
        errors = self.errors(run)
        self.assertEqual(len(errors), 1, errors)
        self.assertEqual(self.kept(), previous, "the previous file was changed")
        self.assertEqual(os.listdir(os.path.dirname(self.state_file())), ["timer"],
                         "a temporary file was left behind")


class PacedQuickTimerTest(QuickTimerTest):
    """Paced, the quick timers start, count and keep the timer as they do unpaced."""
    arguments = PACED

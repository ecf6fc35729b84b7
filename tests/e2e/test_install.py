"""End-to-end tests of the installed Brindle Alarm Clock and of --data-dir.

The standard CMake steps (configure with a prefix, build, install) install the program under
a temporary prefix; the installed tree is then moved to another folder, and the program runs
from an empty directory elsewhere, as a desktop's menu starts it: it finds its media in the
data folder beside its own binary, writes its screenshot in the working directory and nothing
in the data folder. Alone, without a data folder beside it, it reads its working directory as
the repository's build does. The repository's build finds its media through --data-dir the
same way, and tells a wrong --data-dir apart from a broken data folder.

Environment (set by CTest): as program.py, and BRINDLE_CMAKE, the cmake to build with.
"""

import configparser
import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

import program as e2e
from program import (ENGINE_STARTED, FACE_TIME, LOADING_FAILED, PICTURES, TEXTURES_LOADED,
                     ProgramTestCase, Run, may_have_counted, read_face, seconds_of, wrapped)
from identity import APP_ID
from sessionbus import SessionBus

CMAKE = os.environ.get("BRINDLE_CMAKE", "cmake")
DATA_FOLDER = os.path.join("share", "brindle-alarm-clock")
DESKTOP_ENTRY = os.path.join("share", "applications", APP_ID + ".desktop")


def setUpModule():
    e2e.setUpModule()


class BinaryRun(Run):
    """A run of `binary`, the repository's build or an installed copy."""

    def __init__(self, binary, workdir, env, arguments=()):
        super().__init__(workdir, env, arguments=arguments, binary=binary)


def build_and_install(build, prefix):
    """The standard steps: configures a fresh build for `prefix`, builds and installs it."""
    log_path = os.path.join(os.path.dirname(build), "build.log")
    with open(log_path, "w") as log:
        for command in (
                [CMAKE, "-S", e2e.SOURCE_DIR, "-B", build, "-DCMAKE_INSTALL_PREFIX=" + prefix,
                 "-DBRINDLE_TESTS=OFF", "-DBRINDLE_BENCHMARKS=OFF"],
                [CMAKE, "--build", build, "-j2"],
                [CMAKE, "--install", build]):
            log.write("$ %s\n" % " ".join(command))
            log.flush()
            status = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, timeout=1200).returncode
            if status != 0:
                with open(log_path) as failed:
                    raise RuntimeError("%s failed:\n%s" % (" ".join(command),
                                                             failed.read()[-6000:]))


def data_state(data):
    """Every file and folder in the data folder's media/ and docs/, with size and time."""
    state = {}
    for top in ("media", "docs"):
        for parent, folders, files in os.walk(os.path.join(data, top)):
            for name in folders + files:
                path = os.path.join(parent, name)
                info = os.lstat(path)
                state[os.path.relpath(path, data)] = (info.st_size, info.st_mtime_ns)
    return state


class InstalledTest(ProgramTestCase):

    @classmethod
    def setUpClass(cls):
        cls.install_tmp = tempfile.mkdtemp(prefix="brindle-install-")
        os.chmod(cls.install_tmp, 0o755)
        installed_prefix = os.path.join(cls.install_tmp, "p")
        # the whole tree moves, as an unpacked archive of it would
        cls.prefix = os.path.join(cls.install_tmp, "elsewhere", "moved")
        try:
            build_and_install(os.path.join(cls.install_tmp, "build"), installed_prefix)
            os.makedirs(os.path.dirname(cls.prefix), mode=0o755)
            os.rename(installed_prefix, cls.prefix)
            super().setUpClass()
        except BaseException:
            shutil.rmtree(cls.install_tmp, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.install_tmp, ignore_errors=True)

    def empty_directory(self):
        workdir = tempfile.mkdtemp(dir=self.tmp)
        os.chmod(workdir, 0o755)
        return workdir

    def run_program(self, binary, arguments, workdir, window=True):
        run = BinaryRun(binary, workdir, self.environment(), arguments)
        self.addCleanup(run.kill)
        if window:
            run.find_window()
            self.assertStartedUp(run)
        return run

    def menu_arguments(self, group="Desktop Entry"):
        """The arguments the installed menu entry, or one of its actions, starts the program
        with."""
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.prefix, DESKTOP_ENTRY), encoding="utf-8")
        command = shlex.split(entry[group]["Exec"])
        self.assertEqual(command[0], "brindle-alarm-clock")
        return command[1:]

    def installed(self):
        return os.path.join(self.prefix, "bin", "brindle-alarm-clock")

    def linked_from_elsewhere(self):
        """A symbolic link to the installed program in a folder of its own, as in ~/bin."""
        folder = tempfile.mkdtemp(dir=self.tmp)
        os.chmod(folder, 0o755)
        link = os.path.join(folder, "brindle-alarm-clock")
        os.symlink(self.installed(), link)
        return link

    def test_runs_from_an_unrelated_directory(self):
        installed = self.installed()
        data_folder = os.path.join(self.prefix, DATA_FOLDER)
        cases = [
            # (what runs, program, arguments, the data folder it reads)
            ("installed, as its menu entry starts it", installed, self.menu_arguments(),
             data_folder),
            ("installed, through a link in another folder", self.linked_from_elsewhere(), [],
             data_folder),
            ("installed, with --data-dir", installed, ["--data-dir", e2e.SOURCE_DIR],
             e2e.SOURCE_DIR),
            ("repository build, with --data-dir", e2e.BINARY, ["--data-dir", e2e.SOURCE_DIR],
             e2e.SOURCE_DIR),
        ]
        for case, binary, arguments, data in cases:
            with self.subTest(case):
                data_before = data_state(data)
                workdir = self.empty_directory()
                run = self.run_program(binary, arguments, workdir)
                self.assertEqual(read_face(run.screenshot()), "00:00:00")
                self.assertEnds(run)
                self.assertEqual(os.listdir(workdir), [e2e.SCREENSHOT])
                self.assertEqual(data_state(data), data_before, "the data folder changed")

    def test_help_names_the_data_folder_it_found(self):
        run = self.run_program(self.installed(), ["--help"], self.empty_directory(),
                               window=False)
        status, output = run.wait()
        self.assertEqual(status, 0, output + run.errors())
        self.assertIn(os.path.join(self.prefix, DATA_FOLDER), output)

    def test_alone_it_reads_the_working_directory(self):
        # a copy of the installed program with no data folder beside it, run where the
        # repository's media are: the repository build's way, the whole normal log
        folder = tempfile.mkdtemp(dir=self.tmp)
        os.chmod(folder, 0o755)
        alone = os.path.join(folder, "brindle-alarm-clock")
        shutil.copy2(self.installed(), alone)
        workdir = e2e.make_workdir(self.tmp)
        run = self.run_program(alone, [], workdir)
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        self.assertEnds(run)

    def test_menu_actions_start_their_timers(self):
        installed = os.path.join(self.prefix, "bin", "brindle-alarm-clock")
        cases = [
            # (action, the face it starts from, the way it counts)
            ("five-minutes", "00:05:00", -1),
            ("twenty-five-minutes", "00:25:00", -1),
            ("stopwatch", "00:00:00", 1),
        ]
        for action, first, way in cases:
            with self.subTest(action):
                arguments = self.menu_arguments("Desktop Action " + action)
                run = self.run_program(installed, arguments, self.empty_directory())
                began_by = time.monotonic()  # it counts from its start, before its window
                time.sleep(1.5)
                face = read_face(run.screenshot())
                self.assertRegex(face, FACE_TIME)
                counted = (seconds_of(face) - seconds_of(first)) * way
                self.assertIn(counted, may_have_counted(run, run.launched, began_by), face)
                self.assertGoesOnThenEnds(run)  # the menu's clock counts on without its window

    def test_notification_names_the_installed_icon_by_its_file(self):
        # For the notification daemons that do not look names up in the icon themes.
        bus = SessionBus(self.scratch)
        self.addCleanup(bus.stop)
        env = self.environment(DBUS_SESSION_BUS_ADDRESS=bus.address)
        run = BinaryRun(self.installed(), self.empty_directory(), env,
                        ["--notify", "--count-down", "0:01", "--start"])
        self.addCleanup(run.kill)
        run.find_window()
        calls = bus.wait_for_calls(1)
        self.assertEqual([call[0] for call in calls], ["Notify"])
        icon = os.path.join(self.prefix, "share", "icons", "hicolor", "256x256", "apps",
                            APP_ID + ".png")
        self.assertEqual(calls[0][1][6].get("image-path"), icon)
        self.assertTrue(os.path.isfile(icon), icon)
        run.key("Shift_L")  # answers the end
        self.assertEnds(run)

    def test_data_dir_missing_a_media_file(self):
        picture_missing = [wrapped("Image not loaded"), "***Error loading textures.***"]
        cases = [
            # (missing media file, log)
            ("BG.png", ENGINE_STARTED + picture_missing + LOADING_FAILED),
            ("logo.png", ENGINE_STARTED + ["Loaded media/%s." % name for name in PICTURES[:-1]]
             + picture_missing + LOADING_FAILED),
            ("ring.wav", TEXTURES_LOADED + [wrapped("Failed to load sound"),
                                            "***Error loading sounds.***"] + LOADING_FAILED),
        ]
        for missing, log in cases:
            with self.subTest(missing):
                data = e2e.make_workdir(self.tmp, missing)
                run = self.run_program(e2e.BINARY, ["--data-dir", data],
                                       self.empty_directory(), window=False)
                self.assertEnds(run, log, 2, key=None)
                self.assertFalse(self.window_exists(), "a window stays after the failed start")

    def test_data_dir_that_is_no_directory(self):
        regular_file = os.path.join(self.tmp, "not-a-folder")
        with open(regular_file, "w") as data:
            data.write("media/\n")
        cases = [
            # (what is wrong, arguments)
            ("missing folder", ["--data-dir", os.path.join(self.tmp, "no-such-folder")]),
            ("regular file", ["--data-dir", regular_file]),
            ("no folder named", ["--data-dir"]),
        ]
        for case, arguments in cases:
            with self.subTest(case):
                workdir = self.empty_directory()
                run = self.run_program(e2e.BINARY, arguments, workdir, window=False)
                status, output = run.wait()
                errors = run.errors()
                self.assertEqual(status, 64, "exit status; log:\n" + output + errors)
                self.assertEqual(output, "", "nothing was started")
                self.assertEqual(len(errors.splitlines()), 1, "standard error:\n" + errors)
                self.assertTrue(errors.endswith("\n") and errors.strip(), repr(errors))
                self.assertFalse(self.window_exists(), "a window opened")
                self.assertEqual(os.listdir(workdir), [])


if __name__ == "__main__":
    unittest.main()

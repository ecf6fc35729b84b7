"""End-to-end: what the command line does before anything starts. Help, the version and a
wrong command line print only their own text; the log's first lines belong to a run."""

import subprocess

from program import BINARY, ProgramTestCase, make_workdir, setUpModule  # noqa: F401


class CommandLineTest(ProgramTestCase):
    """What the command line does before anything starts."""

    def run_command(self, *arguments, stdout=subprocess.PIPE):
        result = subprocess.run([BINARY] + list(arguments), cwd=make_workdir(self.tmp),
                                env=self.environment(), stdin=subprocess.DEVNULL,
                                stdout=stdout, stderr=subprocess.PIPE, text=True, timeout=20)
        self.assertFalse(self.window_exists())
        return result

    def test_help_and_version_print_only_their_own_text(self):
        help_text = self.run_command("--help")
        self.assertEqual((help_text.returncode, help_text.stderr), (0, ""))
        self.assertTrue(help_text.stdout.startswith("Usage: brindle-alarm-clock [OPTION]...\n"),
                        help_text.stdout)
        for mention in ("--max-fps N", "--data-dir DIR", "--help", "--version", "Space", "F12",
                        "Escape", "64"):
            self.assertIn(mention, help_text.stdout)
        version = self.run_command("--version")
        self.assertEqual((version.returncode, version.stderr), (0, ""))
        self.assertRegex(version.stdout, r"^brindle-alarm-clock \d+\.\d+\.\d+\n$")

    def test_wrong_command_line_starts_nothing(self):
        for arguments, named in (
                (["--max-fps", "0"], "'0'"), (["--max-fps=1001"], "'1001'"),
                (["--max-fps"], "'--max-fps'"), (["--fast"], "'--fast'"), (["now"], "'now'"),
                (["--data-dir", "/nonexistent"], "'/nonexistent'"), (["-xy"], "'-x'"),
                (["--max-fps", "5", "-ab"], "'-a'"),
                # The alarm's own options need the alarm.
                (["--daily"], "--daily needs '--at'"),
                (["--snooze", "5", "--count-down", "1:00"], "--snooze needs '--at'"),
                (["--unique", "--snooze", "10"], "--snooze needs '--at'")):
            with self.subTest(arguments):
                result = self.run_command(*arguments)
                self.assertEqual(result.returncode, 64)
                self.assertEqual(result.stdout, "", "something was started")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(named, result.stderr)
                self.assertIn("--help", result.stderr)

    def test_help_or_version_that_cannot_be_written_fails(self):
        for option in ("--help", "--version"):
            with self.subTest(option), open("/dev/full", "w") as full:
                result = self.run_command(option, stdout=full)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 "brindle-alarm-clock: write error: No space left on device\n")

    def test_leading_zeros_are_read_as_the_number(self):
        run = self.start(arguments=["--max-fps", "00001"])
        self.assertEnds(run)
        self.assertEqual(run.own_errors(), "")

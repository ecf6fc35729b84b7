"""End-to-end: what the command line does before anything starts."""

import re
import subprocess

from program import BINARY, ProgramTestCase, SDL_STARTING, make_workdir, setUpModule  # noqa: F401


class CommandLineTest(ProgramTestCase):
    """What the command line does before anything starts."""

    CONSTRUCTED = "".join(line + "\n" for line in SDL_STARTING[:3])

    def run_command(self, *arguments):
        result = subprocess.run([BINARY] + list(arguments), cwd=make_workdir(self.tmp),
                                env=self.environment(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=20)
        self.assertFalse(self.window_exists())
        return result

    def test_help_and_version_print_and_exit(self):
        help_text = self.run_command("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertTrue(help_text.stdout.startswith(self.CONSTRUCTED + "Usage: brindle-alarm-clock"))
        for mention in ("--max-fps N", "--data-dir DIR", "--help", "--version", "Space", "F12",
                        "Escape", "64"):
            self.assertIn(mention, help_text.stdout)
        version = self.run_command("--version")
        self.assertEqual((version.returncode, version.stderr), (0, ""))
        self.assertRegex(version.stdout,
                         "^" + re.escape(self.CONSTRUCTED) + r"brindle-alarm-clock \d+\.\d+\.\d+\n$")

    def test_wrong_command_line_starts_nothing(self):
        for arguments in (["--max-fps", "0"], ["--max-fps=1001"], ["--max-fps"], ["--fast"],
                          ["now"], ["--data-dir", "/nonexistent"]):
            with self.subTest(arguments):
                result = self.run_command(*arguments)
                self.assertEqual(result.returncode, 64)
                self.assertEqual(result.stdout, self.CONSTRUCTED, "something was started")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn("--help", result.stderr)

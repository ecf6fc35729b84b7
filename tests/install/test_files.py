"""The files a desktop reads about Brindle Alarm Clock: the menu entry, the AppStream metainfo
and the manual page pass their validators, and agree with each other and with the program.

Environment (set by CTest): BRINDLE_SOURCE_DIR, the repository root; BRINDLE_VERSION, the
project's version; BRINDLE_PROGRAM, the program's file name.
"""

import configparser
import glob
import os
import re
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from identity import APP_ID  # noqa: E402

SOURCE_DIR = os.environ.get("BRINDLE_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
VERSION = os.environ.get("BRINDLE_VERSION", "")
PROGRAM = os.environ.get("BRINDLE_PROGRAM", "brindle-alarm-clock")

DOCS = os.path.join(SOURCE_DIR, "docs")
DESKTOP = os.path.join(DOCS, APP_ID + ".desktop")
METAINFO = os.path.join(DOCS, APP_ID + ".metainfo.xml")
MAN_PAGE = os.path.join(DOCS, "brindle-alarm-clock.1")
SERVICE = os.path.join(DOCS, APP_ID + ".service.in")
ICON_SIZES = ("48x48", "128x128", "256x256")


def run(command, **environment):
    env = dict(os.environ, **environment)
    return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=60)


def desktop_file():
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str  # keys are case-sensitive
    parser.read(DESKTOP, encoding="utf-8")
    return parser


def desktop_entry():
    return desktop_file()["Desktop Entry"]


def metainfo():
    return ElementTree.parse(METAINFO).getroot()


class ValidatorTest(unittest.TestCase):
    """Each file as the desktop's own tools read it: no errors and no warnings."""

    def test_validators(self):
        # (file, command, environment); appstreamcli's infos and pedantic notes are allowed
        cases = [
            ("desktop entry", ["desktop-file-validate", DESKTOP], {}),
            ("metainfo", ["appstreamcli", "validate", "--no-net", METAINFO], {}),
            ("manual page, groff", ["groff", "-ww", "-z", "-man", MAN_PAGE], {}),
            ("manual page, man", ["man", "-l", MAN_PAGE], {"MANWIDTH": "80"}),
        ]
        for name, command, environment in cases:
            with self.subTest(name):
                result = run(command, **environment)
                report = "%s: status %d\n%s%s" % (" ".join(command), result.returncode,
                                                  result.stdout, result.stderr)
                self.assertEqual(result.returncode, 0, report)
                self.assertEqual(result.stderr, "", report)
                if command[0] == "desktop-file-validate":
                    self.assertEqual(result.stdout, "", report)
                if command[0] == "appstreamcli":
                    self.assertNotRegex(result.stdout, re.compile(r"^[EW]:", re.M), report)

    def test_manual_page_renders_every_section(self):
        page = run(["man", "-l", MAN_PAGE], MANWIDTH="80").stdout
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES",
                        "EXIT STATUS", "ENVIRONMENT"):
            self.assertTrue(re.search("^" + section + "$", page, re.M),
                            "no section %s in the rendered page" % section)


class AgreementTest(unittest.TestCase):
    """The menu entry, the metainfo, the manual page and the program name the same things."""

    def test_menu_entry_starts_the_program_with_its_icon(self):
        entry = desktop_entry()
        self.assertEqual(entry["Exec"].split()[0], PROGRAM)
        self.assertEqual(entry["TryExec"], PROGRAM)
        # The program names its window's class after the entry, whatever its own name
        self.assertEqual(entry["StartupWMClass"], APP_ID)
        for size in ICON_SIZES:
            path = os.path.join(DOCS, "icons", "hicolor", size, "apps", entry["Icon"] + ".png")
            self.assertTrue(os.path.isfile(path), path)
        self.assertEqual(sorted(glob.glob(os.path.join(DOCS, "icons", "hicolor", "*"))),
                         sorted(os.path.join(DOCS, "icons", "hicolor", size)
                                for size in ICON_SIZES))

    def test_quick_timer_actions_start_the_entrys_program_with_its_options(self):
        parser = desktop_file()
        entry = parser["Desktop Entry"]
        actions = [name for name in entry["Actions"].split(";") if name]
        expected = {"5-minute timer": "--count-down 5m --start",
                    "25-minute timer": "--count-down 25m --start",
                    "Stopwatch": "--start"}
        found = {}
        for action in actions:
            group = parser["Desktop Action " + action]
            found[group["Name"]] = group["Exec"]
        self.assertEqual(found, {name: entry["Exec"] + " " + own
                                 for name, own in expected.items()})
        self.assertEqual(entry["Exec"].split()[1:], ["--desktop"])

    def test_the_bus_starts_the_menu_entrys_clock(self):
        # DBusActivatable: launchers ask the session bus, which starts the clock from the
        # service file, with the options the entry's Exec line gives it
        entry = desktop_entry()
        self.assertEqual(entry["DBusActivatable"], "true")
        self.assertEqual(entry["Exec"].split()[-1], "--desktop")
        service = configparser.ConfigParser(interpolation=None, delimiters=("=",))
        service.optionxform = str
        service.read(SERVICE, encoding="utf-8")
        self.assertEqual(service.sections(), ["D-BUS Service"])
        group = service["D-BUS Service"]
        self.assertEqual(group["Name"], APP_ID)
        program, *options = group["Exec"].split()
        self.assertEqual(program, "@BRINDLE_INSTALLED_PROGRAM@")
        self.assertEqual(options, entry["Exec"].split()[1:])

    def test_metainfo_names_the_menu_entry_and_the_program(self):
        root = metainfo()
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.findtext("launchable[@type='desktop-id']"),
                         os.path.basename(DESKTOP))
        self.assertEqual(root.findtext("provides/binary"), PROGRAM)
        self.assertEqual(root.findtext("name"), desktop_entry()["Name"])
        for url in [root.findtext("url[@type='homepage']")] + [
                image.text for image in root.iter("image")]:
            self.assertRegex(url, r"^https://brindle\.github\.io/alarm-clock/")

    def test_manual_page_names_every_option_and_the_menus_command(self):
        with open(os.path.join(SOURCE_DIR, "app", "options.cpp"), encoding="utf-8") as source:
            table = source.read().split("longOptions[] = {", 1)[1].split("};", 1)[0]
        options = re.findall(r'\{"([a-z-]+)",', table)
        self.assertIn("keep-ringing", options)
        page = run(["man", "-l", MAN_PAGE], MANWIDTH="200").stdout
        synopsis = page.split("\nSYNOPSIS\n", 1)[1].split("\nDESCRIPTION\n", 1)[0]
        words = set(re.findall(r"-[-a-z]+", synopsis))
        missing = sorted((set("--" + name for name in options) | {"-h"}) - words)
        self.assertEqual(missing, [], "not in the manual's SYNOPSIS")
        described = " ".join(page.split())  # the command on one line however it wraps
        menu = desktop_entry()["Exec"]
        self.assertIn(menu.split(" ", 1)[1], described.replace("\\ ", ""),
                      "the manual does not give the menu's command %r" % menu)

    def test_version_is_the_projects(self):
        if not VERSION:
            self.skipTest("BRINDLE_VERSION is not set (CTest sets it)")
        releases = metainfo().findall("releases/release")
        self.assertEqual(releases[0].get("version"), VERSION, "the newest release comes first")
        with open(MAN_PAGE, encoding="utf-8") as page:
            title = next(line for line in page if line.startswith(".TH "))
        self.assertEqual(title.split()[1:3], ["BRINDLE-ALARM-CLOCK", "1"], "a user command")
        self.assertIn('"Brindle Alarm Clock %s"' % VERSION, title)
        self.assertIn(releases[0].get("date"), title, "the page's date is the release's")


if __name__ == "__main__":
    unittest.main()

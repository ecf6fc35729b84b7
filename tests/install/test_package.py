"""The Debian package: built from a fresh build folder as its README says (installed to /usr
with BRINDLE_INSTALL), then read with dpkg-deb: its control fields, and every file it holds,
with owner, mode and content.

Environment (set by CTest): BRINDLE_SOURCE_DIR, the repository root; BRINDLE_VERSION, the
project's version; BRINDLE_PACKAGE_BUILD, the build folder to make afresh; BRINDLE_CMAKE and
BRINDLE_CPACK, the tools.
"""

import gzip
import io
import os
import re
import shutil
import subprocess
import tarfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("BRINDLE_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
VERSION = os.environ.get("BRINDLE_VERSION", "")
BUILD = os.environ.get("BRINDLE_PACKAGE_BUILD", "")
CMAKE = os.environ.get("BRINDLE_CMAKE", "cmake")
CPACK = os.environ.get("BRINDLE_CPACK", "cpack")

PACKAGE = "brindle-alarm-clock"
APP_ID = "io.github.brindle.AlarmClock"
DATA = "usr/share/brindle-alarm-clock/"
MEDIA = ["BG.png", "colon.png", "cover.png", "second.png", "secondhand_cover.png",
         "arrow_up.png", "arrow_down.png", "light_on.png", "button_on.png", "button_off.png",
         "logo.png", "DS_DIGI.TTF", "LiberationSans-Bold.ttf", "LiberationSans-Regular.ttf",
         "ring.wav", "beep.wav"]
DOC = "usr/share/doc/brindle-alarm-clock/"

# Every file the package holds: path in the package, the repository file it copies (None: the
# program, or a file checked on its own), and its mode.
FILES = (
    [("usr/bin/brindle-alarm-clock", None, 0o755),
     ("usr/share/applications/%s.desktop" % APP_ID, "docs/%s.desktop" % APP_ID, 0o644),
     ("usr/share/metainfo/%s.metainfo.xml" % APP_ID, "docs/%s.metainfo.xml" % APP_ID, 0o644),
     ("usr/share/man/man6/brindle-alarm-clock.6.gz", None, 0o644),
     (DATA + "docs/icon.bmp", "docs/icon.bmp", 0o644),
     (DATA + "media/README.md", "media/README.md", 0o644),
     (DATA + "media/LICENSE.liberation", "media/LICENSE.liberation", 0o644),
     (DOC + "copyright", "LICENSE", 0o644),
     (DOC + "LICENSE", "LICENSE", 0o644),
     (DOC + "LICENSE.liberation", "media/LICENSE.liberation", 0o644)]
    + [("usr/share/icons/hicolor/%s/apps/%s.png" % (size, APP_ID),
        "docs/icons/hicolor/%s/apps/%s.png" % (size, APP_ID), 0o644)
       for size in ("48x48", "128x128", "256x256")]
    + [(DATA + "media/" + name, "media/" + name, 0o644) for name in MEDIA])

# The libraries the program links, by the Debian packages that hold them.
LIBRARY_PACKAGES = [
    ("SDL 1.2", r"libsdl1\.2debian|libsdl1\.2-compat"),
    ("SDL_image 1.2", r"libsdl-image1\.2"),
    ("SDL_mixer 1.2", r"libsdl-mixer1\.2"),
    ("SDL_ttf for SDL 1.2", r"libsdl-ttf2\.0-0"),
    ("SDL_gfx 1.2", r"libsdl-gfx1\.2-\d+"),
]


def run(command, cwd=None, timeout=1200):
    result = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(command), result.returncode,
                                                       result.stdout[-4000:],
                                                       result.stderr[-4000:]))
    return result.stdout


def source(path):
    with open(os.path.join(SOURCE_DIR, path), "rb") as data:
        return data.read()


def setUpModule():
    global DEB, FIELDS, MEMBERS, CONTENTS
    if not BUILD:
        raise RuntimeError("set BRINDLE_PACKAGE_BUILD (CTest does)")
    shutil.rmtree(BUILD, ignore_errors=True)
    run([CMAKE, "-S", SOURCE_DIR, "-B", BUILD, "-DCMAKE_INSTALL_PREFIX=/usr",
         "-DBRINDLE_INSTALL=ON", "-DBRINDLE_TESTS=OFF", "-DBRINDLE_BENCHMARKS=OFF"])
    run([CMAKE, "--build", BUILD, "-j2"])
    run([CPACK, "-G", "DEB"], cwd=BUILD)
    debs = [name for name in os.listdir(BUILD) if name.endswith(".deb")]
    if len(debs) != 1:
        raise AssertionError("cpack made %s" % debs)
    DEB = os.path.join(BUILD, debs[0])
    FIELDS = dict(re.findall(r"^(\S+): (.*)$", run(["dpkg-deb", "-f", DEB]), re.M))
    MEMBERS = run(["dpkg-deb", "-c", DEB]).splitlines()
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", DEB], stdin=subprocess.DEVNULL,
                         capture_output=True, check=True, timeout=120).stdout
    CONTENTS = {}
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        for member in archive:
            data = archive.extractfile(member).read() if member.isfile() else None
            CONTENTS[os.path.normpath(member.name)] = (member, data)


class ControlTest(unittest.TestCase):

    def test_fields(self):
        architecture = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(os.path.basename(DEB), "%s_%s_%s.deb" % (PACKAGE, VERSION, architecture))
        expected = {"Package": PACKAGE, "Version": VERSION, "Architecture": architecture,
                    "Section": "games"}
        self.assertEqual({name: FIELDS.get(name) for name in expected}, expected)
        self.assertRegex(FIELDS.get("Maintainer", ""), r"^\S.* <\S+@\S+>$")
        self.assertTrue(FIELDS.get("Description", "").strip(), "no description")

    def test_depends_on_the_sdl_libraries(self):
        depends = FIELDS.get("Depends", "")
        names = {re.sub(r"\s*\(.*\)", "", alternative).strip()
                 for dependency in depends.split(",") for alternative in dependency.split("|")}
        for library, package in LIBRARY_PACKAGES:
            with self.subTest(library):
                self.assertTrue(any(re.fullmatch(package, name) for name in names),
                                "Depends: %s" % depends)


class FilesTest(unittest.TestCase):

    def test_holds_exactly_its_files_under_usr(self):
        files = {name for name, (member, _) in CONTENTS.items() if not member.isdir()}
        expected = {path for path, _, _ in FILES}
        self.assertEqual({"missing": sorted(expected - files), "extra": sorted(files - expected)},
                         {"missing": [], "extra": []})
        outside = [name for name in CONTENTS if name != "." and name != "usr"
                   and not name.startswith("usr/")]
        self.assertEqual(outside, [], "outside /usr")
        self.assertTrue(any(line.endswith(" ./usr/bin/brindle-alarm-clock") for line in MEMBERS),
                        "dpkg-deb -c does not list the program:\n" + "\n".join(MEMBERS))

    def test_owners_and_modes(self):
        for name, (member, _) in sorted(CONTENTS.items()):
            with self.subTest(name):
                self.assertEqual((member.uname, member.gname), ("root", "root"))
                if member.isdir():
                    self.assertEqual(member.mode, 0o755)
        for path, _, mode in FILES:
            if path in CONTENTS:  # a missing file fails the test of the file list
                with self.subTest(path):
                    self.assertEqual(CONTENTS[path][0].mode, mode)

    def test_copies_of_the_repository_files(self):
        for path, origin, _ in FILES:
            if origin and path in CONTENTS:
                with self.subTest(path):
                    self.assertTrue(CONTENTS[path][1] == source(origin), "differs from " + origin)

    def test_manual_page_is_compressed_for_debian(self):
        data = CONTENTS["usr/share/man/man6/brindle-alarm-clock.6.gz"][1]
        self.assertEqual(gzip.decompress(data), source("docs/brindle-alarm-clock.6"))
        # gzip -n: no file name and no time stamp in the header
        self.assertEqual(data[3] & 0x08, 0, "the header holds a file name")
        self.assertEqual(data[4:8], b"\0\0\0\0", "the header holds a time stamp")

    def test_installed_tree_is_one_desktop_application(self):
        # appstreamcli finds the menu entry the metainfo names where the package puts it
        tree = os.path.join(BUILD, "unpacked")
        shutil.rmtree(tree, ignore_errors=True)
        run(["dpkg-deb", "-x", DEB, tree])
        result = subprocess.run(["appstreamcli", "validate-tree", "--no-net", tree],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, re.compile(r"^\s*[EW]:", re.M))

    def test_program_is_stripped_and_finds_the_packaged_data(self):
        program = CONTENTS["usr/bin/brindle-alarm-clock"][1]
        self.assertEqual(program[:4], b"\x7fELF")
        self.assertFalse(b".debug_info" in program, "not stripped")
        self.assertTrue(b"/usr/share/brindle-alarm-clock" in program,
                        "the data folder compiled in is not the one the package fills")


if __name__ == "__main__":
    unittest.main()

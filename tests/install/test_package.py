"""The Debian package: built from a fresh build folder as docs/install.md says (installed to /usr),
then read with dpkg-deb: its control fields, every file it holds with owner, mode and content,
its changelog; judged by lintian; its program's hardening read from the ELF; and built a second
time in another folder, later, to the same bytes.

Environment (set by CTest): BRINDLE_SOURCE_DIR, the repository root; BRINDLE_VERSION, the
project's version; BRINDLE_PACKAGE_BUILD, the build folder to make afresh; BRINDLE_CMAKE and
BRINDLE_CPACK, the tools; BRINDLE_BINARY, the repository build's program (its hardening is
checked too).
"""

import gzip
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from identity import APP_ID  # noqa: E402

SOURCE_DIR = os.environ.get("BRINDLE_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
VERSION = os.environ.get("BRINDLE_VERSION", "")
BUILD = os.environ.get("BRINDLE_PACKAGE_BUILD", "")
CMAKE = os.environ.get("BRINDLE_CMAKE", "cmake")
CPACK = os.environ.get("BRINDLE_CPACK", "cpack")
BINARY = os.environ.get("BRINDLE_BINARY", "")

PACKAGE = "brindle-alarm-clock"
DATA = "usr/share/brindle-alarm-clock/"
MEDIA = ["BG.png", "colon.png", "cover.png", "second.png", "secondhand_cover.png",
         "arrow_up.png", "arrow_down.png", "light_on.png", "button_on.png", "button_off.png",
         "logo.png", "DS_DIGI.TTF", "LiberationSans-Bold.ttf", "LiberationSans-Regular.ttf",
         "ring.wav", "beep.wav",
         # the window's controls and help, with the desktop options
         "controls.png", "controls_pressed.png", "controls_dimmed.png", "lamp_label.png",
         "help_card.png"]
DOC = "usr/share/doc/brindle-alarm-clock/"
PROGRAM = "usr/bin/brindle-alarm-clock"
CHANGELOG = DOC + "changelog.gz"
MAN_PAGE = "usr/share/man/man1/brindle-alarm-clock.1.gz"
OVERRIDES = "usr/share/lintian/overrides/brindle-alarm-clock"
METAINFO = "docs/%s.metainfo.xml" % APP_ID
SERVICE = "usr/share/dbus-1/services/%s.service" % APP_ID
# The Liberation fonts are Debian's: links into fonts-liberation, which the package depends on.
FONT_LINKS = [(DATA + "media/" + name, "../../fonts/truetype/liberation/" + name)
              for name in ("LiberationSans-Bold.ttf", "LiberationSans-Regular.ttf")]

# Every file the package holds: path in the package, the repository file it copies (None: the
# program, or a file checked on its own), and its mode.
FILES = (
    [(PROGRAM, None, 0o755),
     ("usr/share/applications/%s.desktop" % APP_ID, "docs/%s.desktop" % APP_ID, 0o644),
     ("usr/share/metainfo/%s.metainfo.xml" % APP_ID, METAINFO, 0o644),
     (MAN_PAGE, None, 0o644),
     (SERVICE, None, 0o644),
     (DATA + "docs/icon.bmp", "docs/icon.bmp", 0o644),
     (DOC + "README.media.md", "media/README.md", 0o644),
     (DOC + "copyright", "docs/copyright", 0o644),
     (DOC + "changelog.gz", None, 0o644),
     (OVERRIDES, "docs/lintian/brindle-alarm-clock", 0o644)]
    + [("usr/share/icons/hicolor/%s/apps/%s.png" % (size, APP_ID),
        "docs/icons/hicolor/%s/apps/%s.png" % (size, APP_ID), 0o644)
       for size in ("48x48", "128x128", "256x256")]
    + [(DATA + "media/" + name, "media/" + name, 0o644) for name in MEDIA
       if not name.startswith("Liberation")])

# The libraries the program links, by the Debian packages that hold them.
LIBRARY_PACKAGES = [
    ("SDL 1.2", r"libsdl1\.2debian|libsdl1\.2-compat"),
    ("SDL_image 1.2", r"libsdl-image1\.2"),
    ("SDL_mixer 1.2", r"libsdl-mixer1\.2"),
    ("SDL_ttf for SDL 1.2", r"libsdl-ttf2\.0-0"),
    ("SDL_gfx 1.2", r"libsdl-gfx1\.2-\d+"),
    ("libsndfile, for --sound", r"libsndfile1"),
    ("libsamplerate, for --sound", r"libsamplerate0"),
]


def run(command, cwd=None, timeout=1200, env=None):
    result = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=timeout, env=env)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(command), result.returncode,
                                                       result.stdout[-4000:],
                                                       result.stderr[-4000:]))
    return result.stdout


def face_layout(path):
    """What places a font's text: its family and style, its vertical metrics and the advance
    of every printable ASCII character, in em units."""
    font = TTFont(path)
    em = font["head"].unitsPerEm
    glyphs = font.getBestCmap()
    return (font["name"].getDebugName(1), font["name"].getDebugName(2),
            font["hhea"].ascent / em, font["hhea"].descent / em,
            [font["hmtx"][glyphs[code]][0] / em for code in range(32, 127)])


def source(path):
    with open(os.path.join(SOURCE_DIR, path), "rb") as data:
        return data.read()


def build_package(build):
    """The package as docs/install.md builds it, in a fresh folder `build`; returns its path."""
    shutil.rmtree(build, ignore_errors=True)
    run([CMAKE, "-S", SOURCE_DIR, "-B", build, "-DCMAKE_INSTALL_PREFIX=/usr",
         "-DBRINDLE_TESTS=OFF", "-DBRINDLE_BENCHMARKS=OFF"])
    run([CMAKE, "--build", build, "-j2"])
    run([CPACK, "-G", "DEB"], cwd=build)
    debs = [name for name in os.listdir(build) if name.endswith(".deb")]
    if len(debs) != 1:
        raise AssertionError("cpack made %s" % debs)
    return os.path.join(build, debs[0])


def package_tree(deb):
    """Every member of the package's file system: normalised path -> (TarInfo, bytes or None)."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdin=subprocess.DEVNULL,
                         capture_output=True, check=True, timeout=120).stdout
    contents = {}
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        for member in archive:
            data = archive.extractfile(member).read() if member.isfile() else None
            contents[os.path.normpath(member.name)] = (member, data)
    return contents


def setUpModule():
    global DEB, FIELDS, MEMBERS, CONTENTS
    if not BUILD:
        raise RuntimeError("set BRINDLE_PACKAGE_BUILD (CTest does)")
    DEB = build_package(BUILD)
    FIELDS = dict(re.findall(r"^(\S+): (.*)$", run(["dpkg-deb", "-f", DEB]), re.M))
    MEMBERS = run(["dpkg-deb", "-c", DEB]).splitlines()
    CONTENTS = package_tree(DEB)


class ControlTest(unittest.TestCase):

    def test_fields(self):
        architecture = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(os.path.basename(DEB), "%s_%s_%s.deb" % (PACKAGE, VERSION, architecture))
        expected = {"Package": PACKAGE, "Version": VERSION, "Architecture": architecture,
                    "Section": "utils"}
        self.assertEqual({name: FIELDS.get(name) for name in expected}, expected)
        self.assertRegex(FIELDS.get("Maintainer", ""), r"^\S.* <\S+@\S+>$")
        self.assertTrue(FIELDS.get("Description", "").strip(), "no description")

    def test_depends_on_the_sdl_libraries(self):
        depends = FIELDS.get("Depends", "")
        names = {re.sub(r"\s*\(.*\)", "", alternative).strip()
                 for dependency in depends.split(",") for alternative in dependency.split("|")}
        for library, package in LIBRARY_PACKAGES + [("Liberation fonts", "fonts-liberation")]:
            with self.subTest(library):
                self.assertTrue(any(re.fullmatch(package, name) for name in names),
                                "Depends: %s" % depends)

    def test_libsndfile_reads_mp3_and_opus(self):
        """libsndfile reads MP3 from 1.1.0 on; the version shlibdeps finds is older."""
        depends = FIELDS.get("Depends", "")
        self.assertRegex(depends, r"(^|, )libsndfile1 \(>= 1\.1\.0\)(,|$)")


class FilesTest(unittest.TestCase):

    def test_holds_exactly_its_files_under_usr(self):
        files = {name for name, (member, _) in CONTENTS.items() if not member.isdir()}
        expected = {path for path, _, _ in FILES} | {path for path, _ in FONT_LINKS}
        self.assertEqual({"missing": sorted(expected - files), "extra": sorted(files - expected)},
                         {"missing": [], "extra": []})
        outside = [name for name in CONTENTS if name != "." and name != "usr"
                   and not name.startswith("usr/")]
        self.assertEqual(outside, [], "outside /usr")
        self.assertTrue(any(line.endswith(" ./usr/bin/brindle-alarm-clock") for line in MEMBERS),
                        "dpkg-deb -c does not list the program:\n" + "\n".join(MEMBERS))

    def test_fonts_are_links_into_debians_font_package(self):
        for path, target in FONT_LINKS:
            with self.subTest(path):
                member = CONTENTS[path][0]
                self.assertTrue(member.issym(), "not a symbolic link")
                self.assertEqual(member.linkname, target)
                # Where installed, the font the link reaches lays text out as the repository's
                # copy does: Debian 12 ships that very file, Debian 13 Liberation 2.1.5 (new
                # outlines, the same metrics).
                system_font = os.path.normpath(os.path.join("/", os.path.dirname(path), target))
                if os.path.exists(system_font):
                    self.assertEqual(face_layout(system_font),
                                     face_layout(os.path.join(SOURCE_DIR, "media",
                                                              os.path.basename(path))),
                                     system_font + " lays text out otherwise than the "
                                     "repository's font")

    def test_owners_and_modes(self):
        for name, (member, _) in sorted(CONTENTS.items()):
            with self.subTest(name):
                self.assertEqual((member.uname, member.gname, member.uid, member.gid),
                                 ("root", "root", 0, 0))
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

    def test_compressed_like_debian(self):
        for path in (MAN_PAGE, CHANGELOG):
            with self.subTest(path):
                data = CONTENTS[path][1]
                # gzip -n: no file name and no time stamp in the header
                self.assertEqual(data[3] & 0x08, 0, "the header holds a file name")
                self.assertEqual(data[4:8], b"\0\0\0\0", "the header holds a time stamp")
        self.assertEqual(gzip.decompress(CONTENTS[MAN_PAGE][1]),
                         source("docs/brindle-alarm-clock.1"))

    def test_the_bus_starts_the_installed_program(self):
        template = source("docs/%s.service.in" % APP_ID).decode()
        self.assertEqual(CONTENTS[SERVICE][1].decode(),
                         template.replace("@BRINDLE_INSTALLED_PROGRAM@", "/" + PROGRAM))

    def test_changelog_holds_every_release_of_the_metainfo(self):
        changelog = os.path.join(BUILD, "changelog.test")
        with open(changelog, "wb") as text:
            text.write(gzip.decompress(CONTENTS[CHANGELOG][1]))
        entries = run(["dpkg-parsechangelog", "-l", changelog, "--all", "-S", "Version"]).split()
        releases = ElementTree.parse(os.path.join(SOURCE_DIR, METAINFO)).findall(
            "releases/release")
        self.assertEqual(entries, [release.get("version") for release in releases])
        self.assertEqual(entries[0], FIELDS["Version"], "the newest entry is the package's")
        newest = run(["dpkg-parsechangelog", "-l", changelog, "-S", "Timestamp"]).strip()
        self.assertEqual(time.strftime("%Y-%m-%d", time.gmtime(int(newest))),
                         releases[0].get("date"))
        for line in gzip.decompress(CONTENTS[CHANGELOG][1]).decode().splitlines():
            self.assertLessEqual(len(line), 80, line)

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

    def test_program_is_stripped_like_debian(self):
        sections = read_elf(CONTENTS[PROGRAM][1], "--section-headers")
        for section in (".debug_info", ".symtab", ".comment", ".note"):
            with self.subTest(section):
                self.assertNotRegex(sections, r"\s%s\s" % re.escape(section))


def read_elf(program, *arguments):
    """readelf's report on a program, given as its bytes or its path."""
    if isinstance(program, bytes):
        with tempfile.NamedTemporaryFile() as copy:
            copy.write(program)
            copy.flush()
            return run(["readelf", "--wide"] + list(arguments) + [copy.name])
    return run(["readelf", "--wide"] + list(arguments) + [program])


class HardeningTest(unittest.TestCase):
    """The hardening Debian's build flags give, read from the ELF of the packaged program and
    of the repository's build."""

    def programs(self):
        programs = [("packaged", CONTENTS[PROGRAM][1])]
        if BINARY:
            programs.append(("repository build", BINARY))
        return programs

    def test_hardened(self):
        for name, program in self.programs():
            with self.subTest(name):
                header = read_elf(program, "--file-header")
                self.assertRegex(header, r"Type:\s+DYN", "not position-independent")
                dynamic = read_elf(program, "--dynamic")
                self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags:.*\bPIE\b", "no PIE flag")
                self.assertRegex(dynamic, r"\(FLAGS\)\s+.*\bBIND_NOW\b|\(BIND_NOW\)",
                                 "no immediate binding (-z now)")
                self.assertRegex(read_elf(program, "--program-headers"), r"\bGNU_RELRO\b",
                                 "no read-only relocations (-z relro)")
                symbols = read_elf(program, "--dyn-syms")
                self.assertRegex(symbols, r"\b__stack_chk_fail\b", "no stack protector")
                self.assertRegex(symbols, r"\b__\w+_chk\b",
                                 "no fortified functions")


class BuildTypesTest(unittest.TestCase):
    """Every build type gives the program the hardening flags (the ELF of the default one is read
    above): configured only, its compile and link commands read."""

    HARDENING = ["-fstack-protector-strong", "-Wformat", "-Werror=format-security"]
    LINK = ["-Wl,-z,relro", "-Wl,-z,now"]
    FORTIFY = "-D_FORTIFY_SOURCE=2"

    def test_flags_of_each_build_type(self):
        cases = [
            # (build type, fortified: it needs optimisation)
            ("Release", True), ("RelWithDebInfo", True), ("MinSizeRel", True), ("Debug", False),
        ]
        with tempfile.TemporaryDirectory(prefix="brindle-types-") as folder:
            for build_type, fortified in cases:
                with self.subTest(build_type):
                    build = os.path.join(folder, build_type)
                    run([CMAKE, "-S", SOURCE_DIR, "-B", build, "-DCMAKE_BUILD_TYPE=" + build_type,
                         "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DBRINDLE_TESTS=OFF",
                         "-DBRINDLE_BENCHMARKS=OFF"])
                    with open(os.path.join(build, "compile_commands.json")) as commands:
                        compile_main = next(entry["command"] for entry in json.load(commands)
                                            if entry["file"].endswith("app/main.cpp"))
                    with open(os.path.join(build, "CMakeFiles", "brindle-alarm-clock.dir",
                                           "link.txt")) as link:
                        link_program = link.read()
                    for flag in self.HARDENING + ["-fPIE"]:
                        self.assertIn(flag, compile_main.split())
                    self.assertEqual(self.FORTIFY in compile_main.split(), fortified, compile_main)
                    for flag in self.LINK + ["-pie"]:
                        self.assertIn(flag, link_program.split())


class LintianTest(unittest.TestCase):

    def test_lintian_pedantic(self):
        command = ["lintian", "--pedantic", "--display-info", "--show-overrides"]
        if os.geteuid() == 0:
            command.append("--allow-root")
        result = subprocess.run(command + [DEB], stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=600)
        report = "%s\n%s" % (result.stdout, result.stderr)
        # everything lintian finds is fixed, or overridden (O:) with its reason (N:)
        tags = [line for line in result.stdout.splitlines() if not line.startswith(("O:", "N:"))]
        self.assertEqual(tags, [], report)
        self.assertEqual(result.returncode, 0, report)

    def test_every_override_says_why(self):
        reason = False
        for line in CONTENTS[OVERRIDES][1].decode().splitlines():
            if line.startswith("#"):
                reason = True
            elif not line.strip():
                reason = False
            else:
                self.assertTrue(reason, "no comment says why: " + line)
                self.assertTrue(line.startswith(PACKAGE + ": "), line)


def members(deb):
    """The package's ar members: name -> bytes."""
    with open(deb, "rb") as package:
        data = package.read()
    assert data.startswith(b"!<arch>\n"), deb
    found, offset = {}, 8
    while offset < len(data):
        header = data[offset:offset + 60]
        name = header[:16].decode().strip().rstrip("/")
        size = int(header[48:58])
        found[name] = (header, data[offset + 60:offset + 60 + size])
        offset += 60 + size + size % 2
    return found


def tar_listing(archive):
    """Each member of a (compressed) tar archive: path -> (its header fields, data digest)."""
    listing = {}
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        for member in tar:
            data = tar.extractfile(member).read() if member.isfile() else b""
            listing[member.name] = ((member.type, member.mode, member.uid, member.gid,
                                     member.uname, member.gname, member.mtime, member.linkname),
                                    hashlib.sha256(data).hexdigest())
    return listing


def first_difference(first, second):
    """Where two packages differ: the ar member, and inside an archive the first path."""
    a, b = members(first), members(second)
    if list(a) != list(b):
        return "the ar members: %s and %s" % (list(a), list(b))
    for name in a:
        (header_a, data_a), (header_b, data_b) = a[name], b[name]
        if data_a != data_b:
            if ".tar" not in name:
                return "member %s" % name
            list_a, list_b = tar_listing(data_a), tar_listing(data_b)
            if list(list_a) != list(list_b):
                for path_a, path_b in zip(list(list_a) + [None], list(list_b) + [None]):
                    if path_a != path_b:
                        return "member %s: the file order, at %s and %s" % (name, path_a, path_b)
            for path in list_a:
                if list_a[path] != list_b[path]:
                    return "member %s: %s: %s and %s" % (name, path, list_a[path], list_b[path])
            return "member %s: the compressed bytes (the same files)" % name
        if header_a != header_b:
            return "member %s: the ar header %r and %r" % (name, header_a, header_b)
    return "nothing found"


class ReproducibleTest(unittest.TestCase):
    """A second build of the same sources, later and in another folder, gives the same bytes."""

    def test_second_build_is_identical(self):
        # On the first build's file system: CPack counts the folders' own sizes into
        # Installed-Size, and those are the file system's (4 KiB each on ext4, less on a tmpfs,
        # which is where /tmp is on Debian 13).
        parent = os.path.dirname(os.path.abspath(BUILD))
        with tempfile.TemporaryDirectory(prefix="brindle-package-", dir=parent) as folder:
            second = build_package(os.path.join(folder, "another", "build"))
            same = subprocess.run(["cmp", DEB, second], stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=60)
            if same.returncode != 0:
                self.fail("%s and %s differ (%s): %s" % (DEB, second, same.stdout.strip(),
                                                         first_difference(DEB, second)))


if __name__ == "__main__":
    unittest.main()

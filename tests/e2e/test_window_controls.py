"""End-to-end: the window's own controls, as the menu runs the clock (--desktop, with a private
session bus): the six keys on the speaker grille pressed with the real pointer, the help (F1,
?, the HELP key) and the stopwatch's laps (l, the LAP key), judged from F12's pictures and the
log; the end of a count saying in the panel how its ring stops; and the plain face, which
shows none of it."""

import functools
import os
import re

from program import (NORMAL_LOG, SHUT_DOWN, SOURCE_DIR, TEXTURES_LOADED, FrameCountReader,
                     ProgramTestCase, falls_quiet, first_loud_frame, grab_window, load_image,
                     make_workdir, note_line_width, read_face, seconds_of, title_width,
                     up_arrows_area, wait_until, setUpModule)  # noqa: F401
from sessionbus import InPrivateSession

MEDIA = os.path.join(SOURCE_DIR, "media")
DESKTOP = ("--desktop",)
FIRST_WINDOW = TEXTURES_LOADED + ["All resources loaded."]

# The keys on the grille, as the program draws and hit-tests them: left, top, width, height.
KEYS = {
    "start/stop": (352, 322, 66, 44),
    "reset": (430, 322, 66, 44),
    "lap": (508, 322, 66, 44),
    "new": (352, 384, 66, 44),
    "alarms": (430, 384, 66, 44),
    "help": (508, 384, 66, 44),
}
DECK = (340, 305, 246, 140)
DECKS = {"raised": "controls.png", "pressed": "controls_pressed.png",
         "dimmed": "controls_dimmed.png"}
LAMP_LABEL = (471, 142, 52, 17)
HELP_CARD = (24, 18, 592, 444)
# A strip of the card between its two columns, where no words are: the card's own pixels.
CARD_GAP = (310, 80, 16, 320)
HINT = "Any key or a click stops the ring."
MINUTES_ONES_UP = (338, 218)  # inside the up arrow over the minutes' ones, in set mode
LAP = re.compile(r"Lap (\d+)  (\d\d):(\d\d):(\d\d)\.(\d)  \+(\d\d):(\d\d):(\d\d)\.(\d)")


def centre(key):
    x, y, w, h = KEYS[key]
    return x + w // 2, y + h // 2


def area(image, box):
    x, y, w, h = box
    return image[y:y + h, x:x + w]


def picture(name):
    return load_image(os.path.join(MEDIA, name))


def key_look(image, key):
    """How the key shows: "raised", "pressed" or "dimmed", as the deck pictures draw it;
    None when it shows as none of them."""
    x, y, w, h = KEYS[key]
    shown = area(image, KEYS[key])
    for look, name in DECKS.items():
        deck = picture(name)
        if (deck[y - DECK[1]:y - DECK[1] + h, x - DECK[0]:x - DECK[0] + w] == shown).all():
            return look
    return None


def help_shown(image):
    card = picture("help_card.png")
    x, y, w, h = CARD_GAP
    left, top = x - HELP_CARD[0], y - HELP_CARD[1]
    return bool((card[top:top + h, left:left + w] == area(image, CARD_GAP)).all())


def lap_seen(line):
    """(number, tenths, split tenths) of a lap's log line."""
    parts = [int(part) for part in LAP.fullmatch(line).groups()]
    tenths = (parts[1] * 3600 + parts[2] * 60 + parts[3]) * 10 + parts[4]
    split = (parts[5] * 3600 + parts[6] * 60 + parts[7]) * 10 + parts[8]
    return parts[0], tenths, split


class TextInk(FrameCountReader):
    """The width of a text's ink as SDL_ttf draws it in the panel's font and size."""

    def __init__(self):
        super().__init__()
        path = os.path.join(MEDIA, "LiberationSans-Regular.ttf").encode()
        self.font = self.ttf.TTF_OpenFont(path, 12)
        if not self.font:
            raise RuntimeError("SDL_ttf cannot open %s" % path)

    def width(self, text):
        return self.ink(text).shape[1]


@functools.lru_cache(maxsize=1)
def text_ink():
    return TextInk()


def ink_width(text):
    return text_ink().width(text)


class WindowControlsTest(InPrivateSession, ProgramTestCase):
    arguments = DESKTOP

    def environment(self, **changes):
        changes.setdefault("TZ", "UTC")
        return super().environment(**changes)

    def press(self, run, action, key):
        """The left button down or up (`action`) on `key`, with the real pointer."""
        x, y = centre(key)
        run.xdotool("mousemove", "--window", run.window, str(x + run.origin[0]),
                    str(y + run.origin[1]), action, "1")

    def laps(self, run):
        return [line for line in run.output().splitlines() if LAP.fullmatch(line)]

    def wait_for_laps(self, run, count):
        self.assertTrue(wait_until(lambda: len(self.laps(run)) >= count), run.output())
        return [lap_seen(line) for line in self.laps(run)]

    def assertPanelSays(self, image, line, text):
        """The panel's `line` (0 the newest) holds the ink `text` makes, to a pixel at
        either end, which tells one line of the panel from another."""
        self.assertLessEqual(abs(note_line_width(image, line) - ink_width(text)), 2,
                             "panel line %d is not %r" % (line, text))

    def assertEndsWith(self, run, lines):
        """Escape closes the window with nothing running: the run ends, its log the face's
        with `lines` after the start-up."""
        status, output = run.finish()
        self.assertLog(output, FIRST_WINDOW + lines + SHUT_DOWN, run)
        self.assertEqual(status, 0, output)

    # --- the cases ----------------------------------------------------------------------------

    def test_the_keys_on_the_grille_start_lap_stop_reset_and_show_the_help(self):
        run = self.start()
        image = run.screenshot()
        self.assertEqual([key_look(image, key) for key in KEYS],
                         ["raised", "raised", "dimmed", "raised", "raised", "raised"])
        self.assertTrue((area(image, LAMP_LABEL) == picture("lamp_label.png")).all())
        # START/STOP: the stopwatch runs, and LAP comes on.
        run.click(*centre("start/stop"))
        self.assertNotEqual(run.next_face("00:00:00"), "00:00:00")
        self.assertEqual(key_look(run.screenshot(), "lap"), "raised")
        # LAP, twice: two laps, the second's split the time between them.
        run.click(*centre("lap"))
        first = self.wait_for_laps(run, 1)
        run.next_face(read_face(grab_window(run)))  # a second later at least
        run.click(*centre("lap"))
        laps = self.wait_for_laps(run, 2)
        self.assertEqual(laps[0], first[0])
        (one, at_one, split_one), (two, at_two, split_two) = laps
        self.assertEqual((one, two), (1, 2))
        self.assertEqual(split_one, at_one)
        self.assertEqual(split_two, at_two - at_one)
        self.assertGreater(split_two, 0)
        image = run.screenshot()
        self.assertPanelSays(image, 0, self.laps(run)[1])
        self.assertPanelSays(image, 1, self.laps(run)[0])
        # START/STOP again: stopped, LAP goes dim and takes no press.
        run.click(*centre("start/stop"))
        self.assertTrue(wait_until(lambda: key_look(run.screenshot(), "lap") == "dimmed"))
        run.click(*centre("lap"))
        # RESET, held down: it shows pressed until the button comes up, and the face is 0.
        self.press(run, "mousedown", "reset")
        image = run.screenshot()
        self.assertEqual(key_look(image, "reset"), "pressed")
        self.assertEqual(read_face(image), "00:00:00")
        self.press(run, "mouseup", "reset")
        self.assertTrue(wait_until(lambda: key_look(run.screenshot(), "reset") == "raised"))
        # After the reset the laps begin again at 1.
        run.click(*centre("start/stop"))
        run.next_face("00:00:00")
        run.click(*centre("lap"))
        laps = self.wait_for_laps(run, 3)
        self.assertEqual(laps[2][0], 1)
        self.assertEqual(laps[2][1], laps[2][2])
        run.click(*centre("start/stop"))
        # HELP shows the card over the face; a click anywhere puts it away.
        run.click(*centre("help"))
        image = run.screenshot()
        self.assertTrue(help_shown(image))
        run.click(*centre("start/stop"))  # on the card: it only closes the help
        image = run.screenshot()
        self.assertFalse(help_shown(image))
        self.assertEqual(key_look(image, "lap"), "dimmed")  # the stopwatch did not start
        self.assertEndsWith(run, [LAP] * 3)

    def test_new_start_stop_and_alarms_on_the_grille_act_as_their_keys(self):
        run = self.start()
        no_arrows = up_arrows_area(run.screenshot()).copy()
        # NEW: a new timer, the face in set mode at 00:00:00, as n makes it; the arrows set it
        # and START/STOP starts it, as Space does for a new timer.
        run.click(*centre("new"))
        image = run.screenshot()
        self.assertEqual(read_face(image), "00:00:00")
        self.assertFalse((up_arrows_area(image) == no_arrows).all(), "no set mode")
        for _ in range(2):  # two minutes: no end comes while the test looks
            run.click(*MINUTES_ONES_UP)
        self.assertTrue(wait_until(lambda: read_face(run.screenshot()) == "00:02:00"))
        run.click(*centre("start/stop"))
        self.assertLess(seconds_of(run.next_face("00:02:00")), 120)
        image = run.screenshot()
        self.assertTrue((up_arrows_area(image) == no_arrows).all(), "still in set mode")
        # ALARMS: the kept alarms in the panel in place of the messages, and back.
        counting = title_width(image)
        run.click(*centre("alarms"))
        self.assertNotEqual(title_width(run.screenshot()), counting)
        run.click(*centre("alarms"))
        self.assertEqual(title_width(run.screenshot()), counting)

    def test_f1_and_the_question_mark_show_and_hide_the_help_and_escape_closes_only_it(self):
        run = self.start()
        for key in ("F1", "question"):
            run.key(key)
            self.assertTrue(help_shown(run.screenshot()), key)
            run.key(key)
            self.assertFalse(help_shown(run.screenshot()), key)
        run.key("question")
        self.assertTrue(help_shown(run.screenshot()))
        run.key("Escape")
        image = run.screenshot()
        self.assertFalse(help_shown(image))
        self.assertEqual(key_look(image, "help"), "raised")
        self.assertNotIn(SHUT_DOWN[-1], run.output())
        self.assertEndsWith(run, [])

    def test_l_takes_laps_while_the_stopwatch_runs_and_nothing_else(self):
        run = self.start()
        run.key("l")  # stopped: no lap
        run.key("space")
        run.next_face("00:00:00")
        for count in (1, 2, 3):
            run.key("l")
            self.wait_for_laps(run, count)
        laps = self.wait_for_laps(run, 3)
        self.assertEqual([lap[0] for lap in laps], [1, 2, 3])
        self.assertEqual([lap[2] for lap in laps],
                         [laps[0][1], laps[1][1] - laps[0][1], laps[2][1] - laps[1][1]])
        image = run.screenshot()
        for line, text in enumerate(reversed(self.laps(run))):
            self.assertPanelSays(image, line, text)
        # Stopped, l does nothing: no line in the log, the panel as it was.
        run.key("space")
        run.key("l")
        self.assertTrue(wait_until(lambda: key_look(run.screenshot(), "lap") == "dimmed"))
        self.assertEqual(len(self.laps(run)), 3)
        self.assertPanelSays(run.screenshot(), 0, self.laps(run)[2])
        # r, then a run: lap 1 again.
        run.key("r")
        run.key("space")
        run.key("l")
        self.assertEqual(self.wait_for_laps(run, 4)[3][0], 1)
        run.key("space")
        self.assertEndsWith(run, [LAP] * 4)

    def test_the_end_of_a_count_says_in_the_panel_how_its_ring_stops(self):
        run = self.start(arguments=DESKTOP + ("--count-down", "2s", "--start"))
        self.assertIsNotNone(first_loud_frame(self.audio), "no ring")
        # The window's own picture: F12 is a key, which would answer the end.
        self.assertTrue(wait_until(lambda: abs(note_line_width(grab_window(run), 0) -
                                               ink_width(HINT)) <= 2))
        image = grab_window(run)
        self.assertPanelSays(image, 1, "Timer has reached 0.")
        # A click on the panel answers it: the ring stops, and nothing else happens.
        sound_so_far = os.path.getsize(self.audio) // 4
        run.click(150, 380)
        self.assertTrue(falls_quiet(self.audio, sound_so_far, 1.0))
        self.assertEqual(read_face(run.screenshot()), "00:00:00")
        self.assertEndsWith(run, [])


class PlainFaceTest(ProgramTestCase):
    """With no options the face is the one specified: no keys on the grille, the lamp's label
    as it is painted, and F1, ?, l and a click on the grille do nothing."""

    def test_the_plain_face_shows_no_controls_and_their_keys_do_nothing(self):
        run = self.start(workdir=make_workdir(self.tmp))
        background = picture("BG.png")
        for key in ("F1", "question", "l"):
            run.key(key)
        run.click(*centre("start/stop"))
        run.click(*centre("help"))
        image = run.screenshot()
        self.assertTrue((area(image, DECK) == area(background, DECK)).all())
        self.assertTrue((area(image, LAMP_LABEL) == area(background, LAMP_LABEL)).all())
        self.assertEqual(read_face(image), "00:00:00")
        self.assertEnds(run, NORMAL_LOG)

#!/usr/bin/python3
"""Draw the pictures of the window's own controls (the desktop options' window) into media/:
the control deck over the speaker grille in its three looks, the set lamp's label, and the help
card. The plain face never loads them.

Run from the repository root:  /usr/bin/python3 tools/make_window_art.py
Deterministic, as make_art.py is, whose face and finishes these pictures are painted on.
"""
import numpy as np

from artlib import Canvas, SANS_BOLD, blur, shift, lerp, copper, LIGHT
import make_art
from make_art import (GRILLE, LAMP, bevel_edges, brushed, drop_shadow, inner_shadow,
                      printed_text, save)

# The deck covers the grille's box exactly: the program blits it at DECK_POS, and a key's look
# from the pressed or dimmed deck at the key's own box. The boxes are the program's
# (window/buttons.cpp, CONTROLS): left, top, width, height in window pixels.
DECK_POS = (int(GRILLE[0]), int(GRILLE[1]))
DECK_SIZE = (int(GRILLE[2] - GRILLE[0]), int(GRILLE[3] - GRILLE[1]))
KEYS = [
    # label,        icon,     box
    ("START/STOP", "start",  (352, 322, 66, 44)),
    ("RESET",      "reset",  (430, 322, 66, 44)),
    ("LAP",        "lap",    (508, 322, 66, 44)),
    ("NEW",        "new",    (352, 384, 66, 44)),
    ("ALARMS",     "alarms", (430, 384, 66, 44)),
    ("HELP",       "help",   (508, 384, 66, 44)),
]
RAISED, PRESSED, DIMMED = "raised", "pressed", "dimmed"
DECK_FILES = {RAISED: "controls.png", PRESSED: "controls_pressed.png",
              DIMMED: "controls_dimmed.png"}

# The lamp beside the set button lit for set mode under the same word as the button; with the
# window's controls it says what it shows. The patch covers both words' ink.
LAMP_LABEL = "SETTING"
LAMP_PATCH = (471, 142, 52, 17)  # left, top, width, height

# The help card: over the face, the panel's ivory in a copper frame.
HELP_BOX = (24, 18, 592, 444)  # left, top, width, height
ICON_INK = (226, 222, 208)
LABEL_INK = (178, 180, 188)
START_RED = (222, 58, 44)


# --- the keys ----------------------------------------------------------------------------

def icon_mask(cv, kind, cx, cy):
    """The key's symbol, about 14 px, centred on (cx, cy)."""
    if kind == "start":  # play and pause
        tri = cv.polygon([(cx - 9, cy - 5.5), (cx - 9, cy + 5.5), (cx - 1.5, cy)])
        bars = np.maximum(cv.rrect((cx + 1.5, cy - 5.5, cx + 4, cy + 5.5), 0.6),
                          cv.rrect((cx + 6, cy - 5.5, cx + 8.5, cy + 5.5), 0.6))
        return np.maximum(tri, bars)
    if kind == "reset":  # a turning arrow: a ring open at the top right, its head there
        _, ang = cv.polar(cx, cy)
        deg = np.degrees(ang)
        arc = cv.ring(cx, cy, 4.0, 5.9) * ((deg < -80) | (deg > -10)).astype(np.float32)
        a = np.radians(-80)
        px, py = cx + 4.95 * np.cos(a), cy + 4.95 * np.sin(a)
        nx, ny = np.cos(a), np.sin(a)
        tx, ty = -ny, nx  # clockwise on the screen
        head = cv.polygon([(px + 4.2 * tx, py + 4.2 * ty), (px + 3.2 * nx - 0.6 * tx,
                           py + 3.2 * ny - 0.6 * ty), (px - 3.2 * nx - 0.6 * tx,
                                                      py - 3.2 * ny - 0.6 * ty)])
        return np.maximum(arc, head)
    if kind == "lap":  # a flag on its pole
        pole = cv.rrect((cx - 6, cy - 7, cx - 4.4, cy + 7), 0.5)
        flag = cv.polygon([(cx - 4.4, cy - 7), (cx + 7, cy - 4), (cx - 4.4, cy + 0.8)])
        return np.maximum(pole, flag)
    if kind == "new":  # a plus
        return np.maximum(cv.rrect((cx - 6.5, cy - 1.1, cx + 6.5, cy + 1.1), 0.5),
                          cv.rrect((cx - 1.1, cy - 6.5, cx + 1.1, cy + 6.5), 0.5))
    if kind == "alarms":  # a bell
        dome = cv.polygon([(cx - 5.8, cy + 3.5), (cx - 4.6, cy - 2.5), (cx - 2.6, cy - 5.6),
                           (cx, cy - 6.4), (cx + 2.6, cy - 5.6), (cx + 4.6, cy - 2.5),
                           (cx + 5.8, cy + 3.5)])
        rim = cv.rrect((cx - 7, cy + 3, cx + 7, cy + 4.8), 0.8)
        return np.maximum(np.maximum(dome, rim), cv.circle(cx, cy + 6.2, 1.7))
    # help: a question mark
    return cv.text_mask("?", SANS_BOLD, 15, cx, cy + 0.5, "mm")


def draw_key(cv, label, kind, box, look):
    x, y, w, h = box
    x0, y0, x1, y1 = float(x), float(y), float(x + w), float(y + h)
    sink = 0.8 if look == PRESSED else 0.0
    outer = cv.rrect((x0, y0, x1, y1), 7)
    if look != PRESSED:
        drop_shadow(cv, outer, 1.2, 1.8, 2.0, 0.75)
    else:
        drop_shadow(cv, outer, 0.4, 0.6, 1.0, 0.6)
    gx, gy = cv.grid()
    # a brushed copper bezel around the key, as the digit window's
    t = 0.6 - 0.22 * np.clip((gy - y0) / h, 0, 1) + brushed(cv, 0.012, 61)
    cv.over(copper(t), outer)
    bevel_edges(cv, outer, 1.0, 0.45, 0.45)
    well = cv.rrect((x0 + 2.5, y0 + 2.5, x1 - 2.5, y1 - 2.5), 5)
    cv.over((16, 16, 18), well)
    # the cap, anthracite as the body, a little lighter; pressed, it sinks and darkens
    c0, c1 = x0 + 3.5 + sink, y0 + 3.5 + sink
    cap_box = (c0, c1, x1 - 3.5 + sink * 0.2, y1 - 3.5 + sink * 0.2)
    cap = cv.rrect(cap_box, 4.2)
    top, bottom = ((66, 67, 73), (46, 47, 52)) if look == PRESSED else ((92, 93, 100),
                                                                         (58, 59, 65))
    cv.over(lerp(top, bottom, (gy - c1) / (cap_box[3] - c1)) +
            brushed(cv, 1.6, 71)[..., None], cap)
    if look == PRESSED:
        inner_shadow(cv, cap, 1.0, 1.4, 1.6, 0.6)
    else:
        bevel_edges(cv, cap, 1.0, 0.3, 0.5)
    dim = look == DIMMED
    cx, cy = (c0 + cap_box[2]) / 2, c1 + 12.5
    icon = icon_mask(cv, kind, cx, cy)
    ink = START_RED if kind == "start" else ICON_INK
    if dim:
        ink = (104, 105, 112)
    cv.over((0, 0, 0), shift(icon, 0.5, 0.6), 0.5)
    cv.over(ink, icon)
    printed_text(cv, label, SANS_BOLD, 7.4 if len(label) > 6 else 8.0, cx, c1 + 30.5, "mm",
                 0.7, colour=(100, 101, 108) if dim else LABEL_INK)


def make_decks(background):
    x, y = DECK_POS
    w, h = DECK_SIZE
    for look, name in DECK_FILES.items():
        cv = Canvas(make_art.W, make_art.H)
        cv.rgb = background.rgb.copy()
        cv.a = background.a.copy()
        for label, kind, box in KEYS:
            draw_key(cv, label, kind, box, look)
        save(cv.image("RGB").crop((x, y, x + w, y + h)), name)


# --- the lamp's label --------------------------------------------------------------------

def make_lamp_label():
    """The face as make_art paints it, with the lamp's word in place of "SET"."""
    labels = make_art.draw_labels

    def relabelled(cv):
        cx = (make_art.WIN_GLASS[0] + make_art.WIN_GLASS[2]) / 2
        make_art.copper_text(cv, "Brindle", SANS_BOLD, 30, cx, 134, "ms", 1.2)
        printed_text(cv, "ALARM CLOCK", SANS_BOLD, 8.0, cx, 150, "mt", 2.4)
        printed_text(cv, "SET", SANS_BOLD, 9, make_art.BUTTON[0], make_art.BUTTON[1] + 32,
                     "mt", 1.6)
        printed_text(cv, LAMP_LABEL, SANS_BOLD, 7, LAMP[0] + 19, LAMP[1] + 0.5, "lm", 1.0,
                     colour=(140, 142, 150))

    make_art.draw_labels = relabelled
    try:
        cv = make_art.build_background()
    finally:
        make_art.draw_labels = labels
    x, y, w, h = LAMP_PATCH
    save(cv.image("RGB").crop((x, y, x + w, y + h)), "lamp_label.png")


# --- the help card -----------------------------------------------------------------------

def make_help_card():
    x, y, w, h = HELP_BOX
    cv = Canvas(w, h)
    frame = cv.rrect((3, 2, w - 3, h - 5), 12)
    # a short shadow only: the card is blended over the face while it is shown
    drop_shadow(cv, frame, 0.8, 1.6, 1.6, 0.7)
    _, gy = cv.grid()
    cv.over(copper(0.62 - 0.24 * np.clip(gy / h, 0, 1) + brushed(cv, 0.012, 81)), frame)
    bevel_edges(cv, frame, 1.0, 0.45, 0.45)
    lip = cv.rrect((5.5, 4.5, w - 5.5, h - 7.5), 10)
    cv.over((24, 22, 22), lip)
    face = cv.rrect((8, 7, w - 8, h - 10), 8)
    cv.over(lerp((240, 238, 226), (220, 218, 203), gy / h) + brushed(cv, 0.8, 91)[..., None],
            face)
    inner_shadow(cv, face, 1.2, 1.8, 2.5, 0.5)
    # the columns' rule and the heading's, printed in the copper's brown
    cv.over((150, 110, 78), cv.rrect((w / 2 - 0.5, 58, w / 2 + 0.5, h - 48), 0.3), 0.55)
    cv.over((150, 110, 78), cv.rrect((28, 48, w - 28, 49.2), 0.3), 0.7)
    cv.over((150, 110, 78), cv.rrect((28, h - 40, w - 28, h - 39), 0.3), 0.45)
    save(cv.image(), "help_card.png")


def main():
    background = make_art.build_background()
    make_decks(background)
    make_lamp_label()
    make_help_card()


if __name__ == "__main__":
    main()

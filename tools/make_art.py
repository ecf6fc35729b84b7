#!/usr/bin/python3
"""Draw every picture of Brindle Alarm Clock into media/ (and docs/icon.bmp, and the menu icons
in docs/icons/).

Run from the repository root:  /usr/bin/python3 tools/make_art.py
Deterministic: the only noise (the brushed finish) comes from a fixed seed.
Layout numbers are the places where the program draws things on its
640 x 480 window; see media/README.md.
"""
import os

import numpy as np
from PIL import Image, ImageFont, ImageDraw

from artlib import (Canvas, S, SANS, SANS_BOLD, blur, shift, lerp, ramp,
                    copper, metal_ring, LIGHT, BODY_TOP, BODY_BOTTOM, WINDOW,
                    GHOST, IVORY, PANEL)

MEDIA = "media"
W, H = 640, 480

# Where the program puts things (final pixels)
PIVOT = (95.0, 125.0)            # second hand pivot (pixel corner)
DIAL_R = 54.0                    # dial face radius
BEZEL_R = 61.0
LAMP = (458.0, 150.0)            # centre of light_on.png (24 x 24 at 446,138)
BUTTON_POS = (463, 227)
BUTTON_SIZE = (44, 44)
BUTTON = (BUTTON_POS[0] + BUTTON_SIZE[0] / 2, BUTTON_POS[1] + BUTTON_SIZE[1] / 2)
DIGIT_RIGHT = [255, 286, 321, 352, 387, 418]
DIGIT_Y = 208
DIGIT_ADVANCE = 28
COLON_POS = [(284, 225), (351, 225)]
COVER_POS = (216, 212)
COVER_SIZE = (212, 72)
WIN_BEZEL = (209.0, 193.0, 435.0, 293.0)
WIN_GLASS = (218.0, 202.0, 426.0, 284.0)
PANEL_FRAME = (49.0, 300.0, 306.0, 450.0)
PANEL_FACE = (54.0, 305.0, 301.0, 445.0)
GRILLE = (340.0, 305.0, 586.0, 445.0)
PLATE = (6.0, 6.0, 634.0, 474.0)
DIGIT_FONT = os.path.join(MEDIA, "DS_DIGI.TTF")


def drop_shadow(cv, mask, dx=1.5, dy=2.0, radius=2.5, opacity=0.55):
    cv.over((0, 0, 0), blur(shift(mask, dx, dy), radius), opacity)


def inner_shadow(cv, mask, dx=1.0, dy=1.5, radius=1.5, opacity=0.6):
    """Shadow cast inside a recess by its top-left wall."""
    outside = 1 - mask
    sh = blur(shift(outside, dx, dy), radius) * mask
    cv.over((0, 0, 0), sh, opacity)


def bevel_edges(cv, mask, width=1.2, light=0.35, dark=0.45, raised=True):
    """Highlight the top-left and darken the bottom-right rim of a shape."""
    inner = blur(mask, width)
    edge_tl = np.clip(mask - shift(mask, width, width), 0, 1)
    edge_br = np.clip(mask - shift(mask, -width, -width), 0, 1)
    edge_tl = blur(edge_tl, width * 0.5) * mask
    edge_br = blur(edge_br, width * 0.5) * mask
    del inner
    if raised:
        cv.shade(light, edge_tl)
        cv.shade(-dark, edge_br)
    else:
        cv.shade(-dark, edge_tl)
        cv.shade(light, edge_br)


def brushed(cv, amount, seed):
    """Fine horizontal brushing: per-row noise stretched along x."""
    rng = np.random.default_rng(seed)
    n = rng.normal(0, 1, (cv.h * 2, cv.w // 8)).astype(np.float32)
    im = Image.fromarray(n, "F").resize((cv.w * S, cv.h * S), Image.BICUBIC)
    return np.asarray(im, np.float32) * amount


def engraved_text(cv, text, font, size, x, y, anchor="la", spacing=0.0,
                  fill=(30, 31, 35), rim=(120, 122, 130), opacity=1.0):
    m = cv.text_mask(text, font, size, x, y, anchor, spacing)
    cv.over(rim, shift(m, 0.75, 0.75), 0.55 * opacity)
    cv.over(fill, m, opacity)
    return m


def printed_text(cv, text, font, size, x, y, anchor="la", spacing=0.0,
                 colour=(172, 174, 182)):
    """Silk-screened lettering: flat light grey, a hair of shadow."""
    m = cv.text_mask(text, font, size, x, y, anchor, spacing)
    cv.over((0, 0, 0), shift(m, 0.5, 0.5), 0.35)
    cv.over(colour, m)
    return m


def copper_text(cv, text, font, size, x, y, anchor="la", spacing=0.0):
    m = cv.text_mask(text, font, size, x, y, anchor, spacing)
    cv.over((0, 0, 0), blur(shift(m, 0.8, 1.0), 0.8), 0.7)
    _, ys = cv.grid()
    ys = ys[:, :]
    top = y - size * 0.1 if anchor[1] in "at" else y - size
    t = 0.95 - 0.55 * np.clip((ys - top) / (size * 1.1), 0, 1)
    cv.over(copper(t), m)
    cv.shade(0.35, np.clip(m - shift(m, 0.5, 0.5), 0, 1))
    return m


# ---------------------------------------------------------------------------
# Background
# ---------------------------------------------------------------------------

def draw_backdrop(cv):
    x, y = cv.grid()
    d = np.hypot((x - 320) / 420, (y - 200) / 360)
    cv.over(lerp((24, 25, 30), (6, 6, 8), d), np.ones_like(d))


def draw_plate(cv):
    plate = cv.rrect(PLATE, 26)
    drop_shadow(cv, plate, 0, 3, 5, 0.8)
    x, y = cv.grid()
    base = lerp(BODY_TOP, BODY_BOTTOM, (y - PLATE[1]) / (PLATE[3] - PLATE[1]))
    # soft broad sheen from the top left
    sheen = np.exp(-(((x - 140) / 360) ** 2 + ((y - 40) / 260) ** 2))
    base = base + 10 * sheen[..., None]
    base = base + brushed(cv, 2.2, 11)[..., None]
    cv.over(base, plate)
    # rounded front edge: a light rim top-left, dark rim bottom-right
    rim_in = cv.rrect((PLATE[0] + 3, PLATE[1] + 3, PLATE[2] - 3, PLATE[3] - 3), 23)
    rim = np.clip(plate - rim_in, 0, 1)
    d = (x - 320) * LIGHT[0] / 320 + (y - 240) * LIGHT[1] / 240
    cv.shade(0.28, rim * np.clip(d, 0, 1))
    cv.shade(-0.5, rim * np.clip(-d, 0, 1))
    cv.shade(0.12, rim)
    # an inset groove around the face
    g_out = cv.rrect((PLATE[0] + 9, PLATE[1] + 9, PLATE[2] - 9, PLATE[3] - 9), 18)
    g_in = cv.rrect((PLATE[0] + 10.5, PLATE[1] + 10.5, PLATE[2] - 10.5,
                     PLATE[3] - 10.5), 16.5)
    cv.shade(-0.45, np.clip(g_out - g_in, 0, 1))
    g_in2 = cv.rrect((PLATE[0] + 11.5, PLATE[1] + 11.5, PLATE[2] - 11.5,
                      PLATE[3] - 11.5), 15.5)
    cv.shade(0.18, np.clip(g_in - g_in2, 0, 1))


def draw_dial(cv):
    cx, cy = PIVOT
    outer = cv.circle(cx, cy, BEZEL_R + 1)
    drop_shadow(cv, outer, 1.5, 2.5, 3, 0.7)
    metal_ring(cv, cx, cy, DIAL_R + 2.5, BEZEL_R + 1, raised=True)
    metal_ring(cv, cx, cy, DIAL_R, DIAL_R + 2.5, raised=False, base=0.4)
    face = cv.circle(cx, cy, DIAL_R)
    d, ang = cv.polar(cx, cy)
    x, y = cv.grid()
    tone = np.clip(((x - cx) * LIGHT[0] + (y - cy) * LIGHT[1]) / DIAL_R, -1, 1)
    col = lerp((214, 206, 186), IVORY, 0.55 + 0.45 * tone)
    col = col + brushed(cv, 1.0, 5)[..., None]
    cv.over(col, face)
    # fine concentric chapter ring
    cv.over((120, 104, 84), cv.ring(cx, cy, DIAL_R - 10.2, DIAL_R - 9.6), 0.6)
    # ticks
    for i in range(60):
        a = np.radians(i * 6 - 90)
        major = i % 5 == 0
        r0 = DIAL_R - (8.5 if major else 5.5)
        r1 = DIAL_R - 2.0
        wd = 0.8 if major else 0.36
        ux, uy = np.cos(a), np.sin(a)
        px, py = -uy * wd, ux * wd
        pts = [(cx + ux * r0 + px, cy + uy * r0 + py),
               (cx + ux * r1 + px, cy + uy * r1 + py),
               (cx + ux * r1 - px, cy + uy * r1 - py),
               (cx + ux * r0 - px, cy + uy * r0 - py)]
        col = (176, 28, 22) if i == 0 else (34, 30, 28)
        cv.over(col, cv.polygon(pts))
    # numerals every five seconds
    for i in range(0, 60, 5):
        a = np.radians(i * 6 - 90)
        r = DIAL_R - 16.5
        tx, ty = cx + np.cos(a) * r, cy + np.sin(a) * r
        label = "60" if i == 0 else str(i)
        m = cv.text_mask(label, SANS_BOLD, 8.6, tx, ty + 0.2, "mm")
        cv.over((176, 28, 22) if i == 0 else (40, 36, 33), m)
    # maker's marks on the dial
    cv.over((110, 100, 90), cv.text_mask("SECONDS", SANS, 5.2, cx, cy + 19,
                                         "mm", 0.9))
    # the dial sits under the bezel lip: soft shadow at its top left
    inner_shadow(cv, face, 1.2, 1.8, 2.2, 0.45)


def draw_digit_window(cv):
    x0, y0, x1, y1 = WIN_BEZEL
    bez = cv.rrect(WIN_BEZEL, 12)
    drop_shadow(cv, bez, 1.5, 2.5, 3, 0.7)
    x, y = cv.grid()
    # bezel: brushed copper, lit from the top left
    t = 0.62 - 0.22 * np.clip((y - y0) / (y1 - y0), 0, 1) \
        + 0.08 * np.clip((x0 + 40 - x) / 40, -1, 1) + brushed(cv, 0.012, 21)
    cv.over(copper(t), bez)
    bevel_edges(cv, bez, 1.2, 0.45, 0.45)
    # inner chamfer going down to the glass
    gx0, gy0, gx1, gy1 = WIN_GLASS
    cham = cv.rrect((gx0 - 3, gy0 - 3, gx1 + 3, gy1 + 3), 9)
    d = np.clip(((x - (gx0 + gx1) / 2) / ((gx1 - gx0) / 2)) * LIGHT[0]
                + ((y - (gy0 + gy1) / 2) / ((gy1 - gy0) / 2)) * LIGHT[1], -1, 1)
    cv.over(copper(0.45 - 0.3 * d), cham)
    glass = cv.rrect(WIN_GLASS, 6)
    col = lerp((24, 11, 12), WINDOW, np.clip((y - gy0) / (gy1 - gy0), 0, 1))
    cv.over(col, glass)
    # ghost segments of an unlit display, exactly under the real digits
    ghost = ghost_digits_mask(cv)
    cv.over(GHOST, ghost * glass)
    inner_shadow(cv, glass, 1.5, 2.0, 2.5, 0.75)
    draw_glass_lip(cv, glass)


def draw_glass_lip(cv, glass):
    """The recess around the glass: shade inside the left wall, light on the
    bottom and right lip, fading in below the top of the digit area."""
    gx0, gy0, gx1, gy1 = WIN_GLASS
    x, y = cv.grid()
    lip_in = cv.rrect((gx0 + 1.0, gy0 + 1.0, gx1 - 1.0, gy1 - 1.0), 5)
    lip = np.clip(glass - lip_in, 0, 1)
    side = np.clip((x - (gx0 + gx1) / 2) / 30, -1, 1)
    low = np.clip((y - (gy1 - 12)) / 10, 0, 1)
    fade_lip = np.clip((y - COVER_POS[1] - 2) / 16.0, 0, 1)
    cv.over((255, 214, 170), lip * np.clip(np.maximum(side, low), 0, 1) * fade_lip,
            0.55)
    left = glass * np.clip(1 - (x - gx0) / 5.0, 0, 1) ** 2 * fade_lip
    cv.over((0, 0, 0), left, 0.45)
    bottom_glow = glass * np.clip(1 - (gy1 - y) / 4.0, 0, 1) ** 2
    cv.over((255, 200, 160), bottom_glow, 0.10)


def ghost_digits_mask(cv):
    im, dr = cv.new_mask()
    font = ImageFont.truetype(DIGIT_FONT, 65 * S)
    dr.fontmode = "1"
    for right in DIGIT_RIGHT:
        dr.text(((right - DIGIT_ADVANCE) * S, DIGIT_Y * S), "8", font=font,
                fill=255)
    return np.asarray(im, np.float32) / 255.0


def draw_lamp_housing(cv):
    cx, cy = LAMP
    drop_shadow(cv, cv.circle(cx, cy, 14), 1.0, 1.6, 1.8, 0.7)
    metal_ring(cv, cx, cy, 10.5, 14, raised=True)
    metal_ring(cv, cx, cy, 9, 10.5, raised=False, base=0.35)
    dome = cv.circle(cx, cy, 9)
    d, _ = cv.polar(cx - 2.5, cy - 2.5)
    cv.over(lerp((120, 30, 22), (52, 10, 9), d / 11), dome)
    # glossy highlight on the unlit dome
    cv.over((255, 220, 210), cv.circle(cx - 3, cy - 3.5, 3.0, soft=2.0) * dome, 0.45)
    inner_shadow(cv, dome, 0.6, 0.9, 1.0, 0.5)


def draw_button_housing(cv):
    cx, cy = BUTTON
    drop_shadow(cv, cv.circle(cx, cy, 27.5), 1.5, 2.2, 2.5, 0.7)
    metal_ring(cv, cx, cy, 22.5, 27.5, raised=True)
    metal_ring(cv, cx, cy, 21, 22.5, raised=False, base=0.3)
    hole = cv.circle(cx, cy, 21)
    cv.over((14, 14, 16), hole)
    inner_shadow(cv, hole, 1.0, 1.5, 1.5, 0.7)


def draw_button_cap(cv, pressed):
    cx, cy = BUTTON
    r = 18.0 if pressed else 18.5
    off = (0.8, 1.0) if pressed else (0.0, 0.0)
    ccx, ccy = cx + off[0] * 0.5, cy + off[1] * 0.5
    cap = cv.circle(ccx, ccy, r)
    if not pressed:
        cv.over((0, 0, 0), blur(shift(cap, 1.2, 1.8), 1.6), 0.75)
    d, ang = cv.polar(ccx, ccy)
    x, y = cv.grid()
    tone = np.clip(((x - ccx) * LIGHT[0] + (y - ccy) * LIGHT[1]) / r, -1, 1)
    if pressed:
        col = lerp((104, 18, 16), (170, 36, 30), 0.5 - 0.35 * tone)
    else:
        col = lerp((120, 20, 18), (214, 52, 40), 0.5 + 0.5 * tone)
    cv.over(col, cap)
    # the rim of the cap
    rim = cv.ring(ccx, ccy, r - 2.2, r)
    lit = np.cos(ang) * LIGHT[0] + np.sin(ang) * LIGHT[1]
    if pressed:
        cv.shade(-0.35, rim * np.clip(lit, 0, 1))
        cv.shade(0.2, rim * np.clip(-lit, 0, 1))
        inner_shadow(cv, cap, 1.2, 1.6, 1.8, 0.55)
    else:
        cv.shade(0.35, rim * np.clip(lit, 0, 1))
        cv.shade(-0.35, rim * np.clip(-lit, 0, 1))
        # glossy spot
        cv.over((255, 236, 226), cv.circle(ccx - 6, ccy - 7, 5.5, soft=4.0) * cap,
                0.55)
    # an engraved ring and dot on the cap face
    cv.shade(-0.25, cv.ring(ccx, ccy, r - 6.5, r - 5.8))
    cv.shade(0.15, cv.ring(ccx + 0.4, ccy + 0.4, r - 5.8, r - 5.3))


def draw_panel(cv):
    """The message panel: a pale ivory inset in a slim copper frame."""
    x, y = cv.grid()
    fx0, fy0, fx1, fy1 = PANEL_FRAME
    frame = cv.rrect(PANEL_FRAME, 10)
    drop_shadow(cv, frame, 1.2, 2.0, 2.5, 0.65)
    t = 0.6 - 0.22 * np.clip((y - fy0) / (fy1 - fy0), 0, 1) + brushed(cv, 0.012, 41)
    cv.over(copper(t), frame)
    bevel_edges(cv, frame, 1.0, 0.45, 0.45)
    lip = cv.rrect((fx0 + 2.5, fy0 + 2.5, fx1 - 2.5, fy1 - 2.5), 8)
    cv.over((24, 22, 22), lip)
    face = cv.rrect(PANEL_FACE, 6)
    px0, py0, px1, py1 = PANEL_FACE
    col = lerp((234, 232, 218), (212, 210, 194), (y - py0) / (py1 - py0))
    col = col + brushed(cv, 0.8, 31)[..., None]
    cv.over(col, face)
    inner_shadow(cv, face, 1.2, 1.8, 2.5, 0.55)


def draw_grille(cv):
    box = GRILLE
    area = cv.rrect(box, 12)
    cv.shade(-0.18, area)
    bevel_edges(cv, area, 1.2, 0.25, 0.4, raised=False)
    holes = np.zeros_like(area)
    rims = np.zeros_like(area)
    x0, y0, x1, y1 = box
    pitch = 8.0
    rows = int((y1 - y0 - 12) // (pitch * 0.866)) + 1
    cols = int((x1 - x0 - 14) // pitch) + 1
    gh = (rows - 1) * pitch * 0.866
    gw = (cols - 1) * pitch
    oy = y0 + (y1 - y0 - gh) / 2
    ox = x0 + (x1 - x0 - gw - pitch / 2) / 2
    im_h, dr_h = cv.new_mask()
    im_r, dr_r = cv.new_mask()
    rad = 2.1
    for j in range(rows):
        for i in range(cols):
            hx = ox + i * pitch + (pitch / 2 if j % 2 else 0)
            hy = oy + j * pitch * 0.866
            dr_r.ellipse([(hx - rad + 0.5) * S, (hy - rad + 0.6) * S,
                          (hx + rad + 0.5) * S, (hy + rad + 0.6) * S], fill=255)
            dr_h.ellipse([(hx - rad) * S, (hy - rad) * S,
                          (hx + rad) * S, (hy + rad) * S], fill=255)
    rims = np.asarray(im_r, np.float32) / 255
    holes = np.asarray(im_h, np.float32) / 255
    cv.over((118, 120, 128), rims, 0.55)
    cv.over((6, 6, 7), holes)


def draw_labels(cv):
    # the wordmark, inlaid copper, centred over the digit window
    cx = (WIN_GLASS[0] + WIN_GLASS[2]) / 2
    copper_text(cv, "Brindle", SANS_BOLD, 30, cx, 134, "ms", 1.2)
    printed_text(cv, "ALARM CLOCK", SANS_BOLD, 8.0, cx, 150, "mt", 2.4)
    printed_text(cv, "SET", SANS_BOLD, 9, BUTTON[0], BUTTON[1] + 32, "mt", 1.6)
    printed_text(cv, "SET", SANS_BOLD, 7, LAMP[0] + 19, LAMP[1] + 0.5, "lm", 1.2,
                 colour=(140, 142, 150))


def build_background():
    cv = Canvas(W, H, (0, 0, 0), 1.0)
    draw_backdrop(cv)
    draw_plate(cv)
    draw_dial(cv)
    draw_digit_window(cv)
    draw_lamp_housing(cv)
    draw_button_housing(cv)
    draw_panel(cv)
    draw_grille(cv)
    draw_labels(cv)
    return cv


def save(im, name):
    path = os.path.join(MEDIA, name)
    im.save(path, optimize=True)
    return path


def make_background_and_buttons():
    cv = build_background()
    bg = cv.image("RGB")
    save(bg, "BG.png")
    x, y = BUTTON_POS
    box = (x, y, x + BUTTON_SIZE[0], y + BUTTON_SIZE[1])
    for pressed, name in ((False, "button_off.png"), (True, "button_on.png")):
        c2 = Canvas(W, H)
        c2.rgb = cv.rgb.copy()
        c2.a = cv.a.copy()
        draw_button_cap(c2, pressed)
        save(c2.image("RGB").crop(box), name)
    return bg


# ---------------------------------------------------------------------------
# Small pictures
# ---------------------------------------------------------------------------

COLON_SIZE = (14, 36)
COLON_DOTS = [(5, 11), (5, 23)]      # top-left pixel of each 4 x 4 dot


def make_colon(bg):
    """Colour-keyed on pure white: hard red dots; the clipped corners of a
    dot are blended with the window colour behind it, never with white."""
    w, h = COLON_SIZE
    im = Image.new("RGB", (w, h), (255, 255, 255))
    px = im.load()
    x0, y0 = COLON_POS[0]
    for dx, dy in COLON_DOTS:
        for j in range(4):
            for i in range(4):
                corner = i in (0, 3) and j in (0, 3)
                if corner:
                    r, g, b = bg.getpixel((x0 + dx + i, y0 + dy + j))
                    px[dx + i, dy + j] = ((r + 255) // 2, g // 2, b // 2)
                else:
                    px[dx + i, dy + j] = (255, 0, 0)
    return save(im, "colon.png")


def make_cover():
    """Glass over the digit window: a short glint in its upper left corner.
    The clock blends this picture over the digits on every frame, and each
    screen row it touches costs time, so it carries only these few pixels;
    the lip of the recess is in BG.png."""
    w, h = COVER_SIZE
    ox, oy = COVER_POS
    cv = Canvas(w, h)
    gx0, gy0, gx1, gy1 = (WIN_GLASS[0] - ox, WIN_GLASS[1] - oy,
                          WIN_GLASS[2] - ox, WIN_GLASS[3] - oy)
    glass = cv.rrect((gx0 + 2, gy0 + 2, gx1 - 2, gy1 - 2), 5)
    x, y = cv.grid()
    u = x * 0.9 + y                      # constant along the glint's direction
    glint = np.maximum(np.clip(1 - np.abs(u - 22) / 1.6, 0, 1),
                       np.clip(1 - np.abs(u - 29) / 1.0, 0, 1))
    short = np.clip((y - 2) / 3.0, 0, 1) * np.clip(1 - (y - 11) / 3.0, 0, 1)
    cv.over((255, 250, 245), glass * glint * short, 0.15)
    return save(cv.image(), "cover.png")


# The clock turns this picture anew on every frame while it runs, and the cost of a turn
# grows with the picture's area: a strip just wide enough for the counterweight, its
# centre on the pivot, turns about four times faster than a square around the hand.
HAND_SIZE = (12, 96)                 # even: the pivot is the image centre
HAND_LEN = 45.0
HAND_TAIL = 13.0


def make_second_hand():
    w, h = HAND_SIZE
    c = w / 2.0                          # the hand's axis
    m = h / 2.0                          # the pivot, along the axis
    cv = Canvas(w, h)
    red = (206, 34, 26)
    shape = np.maximum(
        cv.polygon([(c - 1.25, m), (c - 0.55, m - HAND_LEN), (c + 0.55, m - HAND_LEN),
                    (c + 1.25, m)]),
        cv.polygon([(c - 1.0, m), (c + 1.0, m), (c + 0.9, m + HAND_TAIL),
                    (c - 0.9, m + HAND_TAIL)]))
    shape = np.maximum(shape, cv.circle(c, m + HAND_TAIL - 3.5, 3.6))
    shape = np.maximum(shape, cv.circle(c, m, 3.4))
    # thin dark halo so the hand reads on the ivory dial
    cv.over((20, 10, 8), blur(shape, 0.6), 0.35)
    x, y = cv.grid()
    cv.over(lerp((150, 20, 16), red, np.clip(1 - np.abs(x - c) / 1.6, 0, 1)), shape)
    # a pale counterweight inlay
    cv.over((236, 220, 200), cv.circle(c, m + HAND_TAIL - 3.5, 1.6))
    return save(cv.image(), "second.png")


HUBCAP_POS = (53, 78)
HUBCAP_SIZE = (84, 94)


def make_hub_cap():
    w, h = HUBCAP_SIZE
    cx, cy = PIVOT[0] - HUBCAP_POS[0], PIVOT[1] - HUBCAP_POS[1]   # 42, 47
    cv = Canvas(w, h)
    # Only the cap: the clock blends this picture on every frame, so it carries no wash of
    # translucent pixels around it.
    cap = cv.circle(cx, cy, 5.0)
    cv.over((0, 0, 0), blur(shift(cap, 0.6, 0.9), 0.8), 0.55)
    d, ang = cv.polar(cx - 1.4, cy - 1.6)
    cv.over(copper(0.95 - d / 7.5), cap)
    cv.shade(-0.35, cv.ring(cx, cy, 4.3, 5.0) *
             np.clip(-(np.cos(ang) * LIGHT[0] + np.sin(ang) * LIGHT[1]), 0, 1))
    cv.over((255, 250, 240), cv.circle(cx - 1.5, cy - 1.7, 1.3, soft=1.0), 0.8)
    return save(cv.image(), "secondhand_cover.png")


ARROW_SIZE = (20, 12)


def make_arrows():
    w, h = ARROW_SIZE
    out = []
    for name, up in (("arrow_up.png", True), ("arrow_down.png", False)):
        cv = Canvas(w, h)
        if up:
            pts = [(w / 2, 0.6), (w - 0.6, h - 0.6), (0.6, h - 0.6)]
        else:
            pts = [(0.6, 0.6), (w - 0.6, 0.6), (w / 2, h - 0.6)]
        tri = cv.polygon(pts)
        x, y = cv.grid()
        col = lerp((255, 120, 84), (214, 26, 18), y / h)
        cv.over((255, 40, 20), blur(tri, 0.7), 0.35)
        cv.over(col, tri)
        out.append(save(cv.image(), name))
    return out


LIGHT_SIZE = 24


def make_light_on():
    n = LIGHT_SIZE
    c = n / 2.0
    cv = Canvas(n, n)
    d, _ = cv.polar(c, c)
    glow = np.clip(1 - d / c, 0, 1) ** 1.6
    cv.over((255, 70, 30), glow, 0.85)
    dome = cv.circle(c, c, 9)
    dd, _ = cv.polar(c - 1.5, c - 1.5)
    cv.over(ramp([(0, (255, 246, 214)), (0.35, (255, 150, 90)), (0.75, (255, 52, 24)),
                  (1.0, (200, 24, 14))], dd / 10), dome)
    cv.over((255, 255, 255), cv.circle(c - 3, c - 3.5, 2.4, soft=1.8) * dome, 0.7)
    return save(cv.image(), "light_on.png")


# The emblem's measures are those of the 42 px logo (radius 19); larger drawings scale them
# all by radius / 19, so every size shows the same dial, stripes and hands.
EMBLEM_R = 19.0


def draw_emblem(cv, cx, cy, r, fine=False):
    """The brindle clock emblem: a copper rim around a dark dial with brindle stripes, twelve
    ivory marks, hands at ten past ten and a red second hand. `fine` adds what only a large
    drawing can show: the rim's shadow on the dial, the minute marks and a sheen on the glass."""
    k = r / EMBLEM_R
    metal_ring(cv, cx, cy, r - 3 * k, r, raised=True)
    face = cv.circle(cx, cy, r - 3 * k)
    d, _ = cv.polar(cx - 4 * k, cy - 5 * k)
    cv.over(lerp((58, 56, 60), (22, 22, 26), d / (20 * k)), face)
    # brindle stripes across the face, subtle; anchored to the emblem, not the canvas
    x, y = cv.grid()
    x = (x - (cx - 21 * k)) / k
    y = (y - (cy - 21 * k)) / k
    stripes = (np.sin((x * 0.9 + y * 0.45) * 0.9 + np.sin(y * 0.5) * 1.4) > 0.55)
    cv.over((92, 60, 38), face * stripes.astype(np.float32), 0.35)
    if fine:
        inner_shadow(cv, face, 0.5 * k, 0.7 * k, 0.8 * k, 0.55)
        marks = minute_marks(cv, cx, cy, r - 5.8 * k, 0.9 * k, 0.22 * k)
        cv.over(IVORY, marks, 0.55)
    for i in range(12):
        a = np.radians(i * 30 - 90)
        rr = r - 5.8 * k
        cv.over(IVORY, cv.circle(cx + np.cos(a) * rr, cy + np.sin(a) * rr,
                                 (1.0 if i % 3 == 0 else 0.6) * k))

    def hand(angle_deg, length, width, col):
        a = np.radians(angle_deg - 90)
        ux, uy = np.cos(a), np.sin(a)
        px, py = -uy * width / 2, ux * width / 2
        pts = [(cx - ux * 2 * k + px, cy - uy * 2 * k + py),
               (cx + ux * length, cy + uy * length),
               (cx - ux * 2 * k - px, cy - uy * 2 * k - py)]
        cv.over(col, cv.polygon(pts))

    hand(300, 9.5 * k, 2.6 * k, IVORY)       # hour hand at ten
    hand(60, 12.5 * k, 2.0 * k, IVORY)       # minute hand at two
    hand(180, 13.0 * k, 0.9 * k, (235, 40, 28))
    cv.over(copper(0.9), cv.circle(cx, cy, 1.6 * k))
    if fine:
        # the glass over the dial catches the light in its upper left
        x, y = cv.grid()
        glass = (cv.circle(cx, cy, r - 3.4 * k)
                 * (1 - cv.circle(cx + 5 * k, cy + 7 * k, r * 1.02)))
        cv.over((255, 252, 246), glass * np.clip(1 - (y - (cy - r)) / (1.2 * r), 0, 1), 0.2)


def minute_marks(cv, cx, cy, rr, length, width):
    """Short radial strokes centred on radius rr at every minute but the five-minute dots."""
    d, ang = cv.polar(cx, cy)
    step = 2 * np.pi / 60
    off = np.abs((ang + np.pi / 2 + step / 2) % step - step / 2) * d   # arc distance to a mark
    on_five = np.abs(((ang + np.pi / 2) % (5 * step) + 2.5 * step) % (5 * step) - 2.5 * step)
    along = np.clip((length / 2 - np.abs(d - rr)) * S + 0.5, 0, 1)
    across = np.clip((width / 2 - off) * S + 0.5, 0, 1)
    return along * across * (on_five > step / 2)


# The emblem alone: the overlay blends it on every frame while it shows, and the product's
# name is on the body and in the credit line beneath it.
LOGO_SIZE = (42, 42)


def make_logo():
    w, h = LOGO_SIZE
    cv = Canvas(w, h)
    # No soft shadow around the disc: the overlay blends this picture on every frame, and
    # each translucent pixel costs time there.
    draw_emblem(cv, w / 2, 21.0, EMBLEM_R)
    return save(cv.image(), "logo.png")


def make_icon():
    n = 32
    cv = Canvas(n, n, (10, 10, 12), 1.0)
    body = cv.rrect((1, 1, 31, 31), 6)
    x, y = cv.grid()
    cv.over(lerp(BODY_TOP, BODY_BOTTOM, y / n), body)
    bevel_edges(cv, body, 0.8, 0.4, 0.5)
    bez = cv.rrect((3, 9, 29, 25), 3)
    cv.over(copper(0.75 - 0.35 * y / n), bez)
    bevel_edges(cv, bez, 0.5, 0.4, 0.4)
    cv.over(WINDOW, cv.rrect((4.5, 10.5, 27.5, 23.5), 1.5))
    cv.over((255, 60, 30), cv.circle(26, 5, 2.2))
    cv.over((214, 206, 186), cv.circle(6, 5, 2.6))
    im = cv.image("RGB")
    # pixel-exact red digits "12:00" (segments 1 px wide)
    px = im.load()
    seg = {"a": [(1, 0), (2, 0)], "b": [(3, 1), (3, 2)], "c": [(3, 4), (3, 5)],
           "d": [(1, 6), (2, 6)], "e": [(0, 4), (0, 5)], "f": [(0, 1), (0, 2)],
           "g": [(1, 3), (2, 3)]}
    digits = {"1": "bc", "2": "abged", "0": "abcdef"}
    xs = [5, 10, 17, 22]
    for ch, x0 in zip("1200", xs):
        for s in digits[ch]:
            for dx, dy in seg[s]:
                px[x0 + dx - (1 if ch == "1" else 0), 14 + dy] = (255, 0, 0)
    px[15, 15] = px[15, 19] = (255, 0, 0)
    path = os.path.join("docs", "icon.bmp")
    im.save(path, "BMP")
    return path


# Application icons for desktop menus: the same emblem drawn at each size. A menu draws them
# once, on any background, so unlike the overlay's logo they carry a soft shadow.
ICON_SIZES = (48, 128, 256)
ICON_NAME = "io.github.brindle.AlarmClock.png"


def make_app_icons():
    paths = []
    for n in ICON_SIZES:
        cv = Canvas(n, n)
        cx, cy, r = n / 2, n / 2 - n / 96, n * 0.44
        disc = cv.circle(cx, cy, r)
        cv.over((0, 0, 0), blur(shift(disc, 0, n * 0.02), n * 0.025), 0.45)
        # an opaque back under the rim: the rim's and the dial's soft edges meet there, and
        # would otherwise leave a faint see-through seam
        cv.over((22, 22, 26), cv.circle(cx, cy, r * (1 - 1.5 / EMBLEM_R)))
        draw_emblem(cv, cx, cy, r, fine=n >= 128)
        folder = os.path.join("docs", "icons", "hicolor", "%dx%d" % (n, n), "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, ICON_NAME)
        cv.image().save(path, optimize=True)
        paths.append(path)
    return paths


def main():
    bg = make_background_and_buttons()
    make_colon(bg)
    make_cover()
    make_second_hand()
    make_hub_cap()
    make_arrows()
    make_light_on()
    make_logo()
    make_icon()
    make_app_icons()


if __name__ == "__main__":
    main()

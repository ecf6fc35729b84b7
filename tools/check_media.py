#!/usr/bin/python3
"""Check the generated media against what the program needs of them.

Each table row is one fact; a failing row prints FAIL with the reason.
Run from the repository root after tools/make_media.sh (it runs this last).
With gcc and SDL_ttf present it also renders the digit font through
SDL_ttf itself (tools/check_font_sdl.c) and compares with the same numbers.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np
from PIL import Image, ImageDraw, ImageFont

M = "media"
RESULTS = []


def check(name, ok, detail=""):
    RESULTS.append((name, bool(ok), detail))


# --- pictures: name, exact size (or None), max size, strongest alpha -------
# (the last column is None for opaque pictures; the glass cover is never solid)
PICTURES = [
    ("BG.png",               (640, 480), None,     None),
    ("colon.png",            (14, 36),   None,     None),
    ("cover.png",            (212, 72),  None,     20),   # a faint glare only
    ("second.png",           (12, 96),   None,     250),
    ("secondhand_cover.png", (84, 94),   None,     250),
    ("arrow_up.png",         None,       (32, 51), 250),
    ("arrow_down.png",       None,       (32, 51), 250),
    ("light_on.png",         (24, 24),   None,     250),
    ("button_on.png",        (44, 44),   None,     None),
    ("button_off.png",       (44, 44),   None,     None),
    ("logo.png",             None,       (95, 62), 250),
    # the window's own controls (tools/make_window_art.py)
    ("controls.png",         (246, 140), None,     None),
    ("controls_pressed.png", (246, 140), None,     None),
    ("controls_dimmed.png",  (246, 140), None,     None),
    ("lamp_label.png",       (52, 17),   None,     None),
    ("help_card.png",        (592, 444), None,     250),
]


def check_pictures():
    for name, size, limit, peak in PICTURES:
        alpha = peak is not None
        im = Image.open(os.path.join(M, name))
        if size:
            check(name + " size", im.size == size, "%s != %s" % (im.size, size))
        if limit:
            check(name + " size limit", im.size[0] <= limit[0] and
                  im.size[1] <= limit[1], str(im.size))
        check(name + " alpha", (im.mode == "RGBA") == alpha, im.mode)
        if alpha:
            a = np.asarray(im)[..., 3]
            check(name + " has clear and drawn parts", a.min() == 0 and a.max() >= peak,
                  "alpha %d..%d" % (a.min(), a.max()))
    on = np.asarray(Image.open(os.path.join(M, "button_on.png")).convert("RGB"), int)
    off = np.asarray(Image.open(os.path.join(M, "button_off.png")).convert("RGB"), int)
    bg = np.asarray(Image.open(os.path.join(M, "BG.png")).convert("RGB"), int)
    crop = bg[227:271, 463:507]
    for name, btn in (("button_on", on), ("button_off", off)):
        corner = np.abs(btn[:3, :3] - crop[:3, :3]).max()
        check(name + " corners match BG", corner <= 2, "diff %d" % corner)
    # The decks are painted on the grille: their edges, clear of the keys, are the face's.
    grille = bg[305:445, 340:586]
    for name in ("controls.png", "controls_pressed.png", "controls_dimmed.png"):
        deck = np.asarray(Image.open(os.path.join(M, name)).convert("RGB"), int)
        edge = max(np.abs(deck[:8] - grille[:8]).max(), np.abs(deck[:, :8] - grille[:, :8]).max())
        check(name + " edges match BG", edge <= 2, "diff %d" % edge)
    # The lamp's label differs from the face only in the word it says.
    label = np.asarray(Image.open(os.path.join(M, "lamp_label.png")).convert("RGB"), int)
    under = bg[142:159, 471:523]
    check("lamp_label.png is the plate beside its word",
          np.abs(label[:, -4:] - under[:, -4:]).max() <= 2 and (label != under).any(), "")


def check_colon():
    im = np.asarray(Image.open(os.path.join(M, "colon.png")).convert("RGB"), int)
    white = (im == 255).all(axis=2)
    pale = (im.min(axis=2) > 160) & ~white
    check("colon has no pale fringe", not pale.any(), "%d pale pixels" % pale.sum())
    ys, xs = np.nonzero(~white)
    sx, sy = xs + 284, ys + 225
    check("colon dots between hour and minute digits",
          sx.min() > DIGITS_INK_RIGHT[1] + 2 and sx.max() < DIGITS_INK_LEFT[2] - 2,
          "x %d..%d" % (sx.min(), sx.max()))
    sx2 = xs + 351
    check("second colon between minute and second digits",
          sx2.min() > DIGITS_INK_RIGHT[3] + 2 and sx2.max() < DIGITS_INK_LEFT[4] - 2,
          "x %d..%d" % (sx2.min(), sx2.max()))
    check("colon dots within the digit rows",
          sy.min() >= INK_TOP and sy.max() <= INK_BOTTOM,
          "y %d..%d" % (sy.min(), sy.max()))


def alpha_centroid(name, threshold=128):
    a = np.asarray(Image.open(os.path.join(M, name)))[..., 3]
    ys, xs = np.nonzero(a >= threshold)
    w = a[ys, xs].astype(float)
    return (xs + 0.5) @ w / w.sum(), (ys + 0.5) @ w / w.sum(), a


def check_hand():
    cx, cy, a = alpha_centroid("second.png")
    h, w = a.shape
    check("second hand is symmetric about the vertical centre line",
          abs(cx - w / 2) < 0.1, "centroid x %.2f" % cx)
    ys, xs = np.nonzero(a > 128)
    check("second hand points up", ys.min() < h / 2 - 40 and ys.max() < h / 2 + 20,
          "rows %d..%d" % (ys.min(), ys.max()))
    check("second hand stays inside its picture when turned",
          np.hypot(xs + 0.5 - w / 2, ys + 0.5 - h / 2).max() < h / 2, "")
    # the hub cap: centre of the solid cap on the pivot (42, 47)
    im = np.asarray(Image.open(os.path.join(M, "secondhand_cover.png")))
    solid = im[..., 3] > 240
    ys, xs = np.nonzero(solid)
    check("hub cap centred on pivot", abs(xs.mean() + 0.5 - 42) < 0.6 and
          abs(ys.mean() + 0.5 - 47) < 0.6, "%.2f, %.2f" % (xs.mean() + .5, ys.mean() + .5))


def check_arrows():
    for name, up in (("arrow_up.png", True), ("arrow_down.png", False)):
        a = np.asarray(Image.open(os.path.join(M, name)))[..., 3] > 128
        widths = a.sum(axis=1)
        rows = np.nonzero(widths)[0]
        top, bottom = widths[rows[0]], widths[rows[-1]]
        check(name + " points the right way", (top < bottom) == up,
              "top %d bottom %d" % (top, bottom))
    w, h = Image.open(os.path.join(M, "arrow_up.png")).size
    check("digits start below the up arrows", INK_TOP - (212 + h) >= 2,
          "gap %d" % (INK_TOP - (212 + h)))
    check("digits end above the down arrows", 263 - INK_BOTTOM - 1 >= 2,
          "gap %d" % (263 - INK_BOTTOM - 1))
    for ux, right in zip(UP_X, RIGHTS):
        ink_mid = (right - ADVANCE + INK_X0 + right - ADVANCE + INK_X1) / 2
        check("up arrow at %d centred over its digit" % ux,
              abs(ux + (w - 1) / 2 - ink_mid) <= 1, "")


def check_cover():
    a = np.asarray(Image.open(os.path.join(M, "cover.png")))[..., 3].astype(int)
    digits = a[INK_TOP - 212:INK_BOTTOM - 212 + 1, 232 - 216:418 - 216]
    check("cover keeps digits visible", digits.max() <= 40, "max alpha %d" % digits.max())
    arrows = a[0:63, 233 - 216:418 - 216]
    check("cover keeps arrows visible", arrows.max() <= 40, "max alpha %d" % arrows.max())


# --- the digit font ---------------------------------------------------------
RIGHTS = [255, 286, 321, 352, 387, 418]
UP_X = [233, 264, 299, 330, 365, 396]
DIGIT_Y = 208
ADVANCE = 28
INK_X0, INK_X1 = 5, 26            # ink columns inside the rendered surface
INK_Y0, INK_Y1 = 20, 51           # ink rows inside the rendered surface
INK_TOP, INK_BOTTOM = DIGIT_Y + INK_Y0, DIGIT_Y + INK_Y1
DIGITS_INK_LEFT = [r - ADVANCE + INK_X0 for r in RIGHTS]
DIGITS_INK_RIGHT = [r - ADVANCE + INK_X1 for r in RIGHTS]
FONT_EXPECT = {"height": 61, "ascent": 52, "descent": -8}


def check_font_pil():
    font = ImageFont.truetype(os.path.join(M, "DS_DIGI.TTF"), 65)
    for d in "0123456789":
        check("digit %s advance" % d, font.getlength(d) == ADVANCE, str(font.getlength(d)))
        im = Image.new("1", (40, 70), 0)
        dr = ImageDraw.Draw(im)
        dr.fontmode = "1"
        dr.text((0, 0), d, font=font, fill=1, anchor="la")
        box = im.getbbox()
        ok = box[2] - 1 <= INK_X1 and box[0] >= INK_X0 and box[1] >= INK_Y0 \
            and box[3] - 1 <= INK_Y1
        if d == "8":
            ok = box == (INK_X0, INK_Y0, INK_X1 + 1, INK_Y1 + 1)
        check("digit %s ink box" % d, ok, str(box))
    for i in range(0, 6, 2):
        check("digit pair %d does not touch" % i,
              DIGITS_INK_LEFT[i + 1] - DIGITS_INK_RIGHT[i] > 2, "")
    for i, r in enumerate(RIGHTS):
        check("digit %d ends 1-2 px left of x %d" % (i, r),
              1 <= r - 1 - DIGITS_INK_RIGHT[i] <= 2, "")


def check_font_sdl():
    gcc = shutil.which("gcc")
    cfg = shutil.which("pkg-config")
    if not gcc or not cfg:
        print("skip: no gcc/pkg-config for the SDL_ttf check")
        return
    try:
        flags = subprocess.check_output([cfg, "--cflags", "--libs", "SDL_ttf", "sdl"],
                                        text=True, stderr=subprocess.DEVNULL).split()
    except subprocess.CalledProcessError:
        print("skip: SDL_ttf development files not installed")
        return
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "check_font_sdl")
        subprocess.check_call([gcc, "-o", exe, "tools/check_font_sdl.c"] + flags)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy")
        out = subprocess.check_output([exe, os.path.join(M, "DS_DIGI.TTF")],
                                      text=True, env=env)
    lines = out.split("\n")
    head = lines[0].split()
    got = dict(zip(head[0::2], map(int, head[1::2])))
    check("SDL_ttf font metrics", got == FONT_EXPECT, str(got))
    for line in lines[1:]:
        if not line.startswith("digit"):
            continue
        p = line.replace("..", " ").split()
        w, h = map(int, p[3].split("x"))
        x0, x1, y0, y1 = int(p[6]), int(p[7]), int(p[9]), int(p[10])
        check("SDL_ttf digit %s surface" % p[1], (w, h) == (ADVANCE, 61), p[3])
        check("SDL_ttf digit %s ink inside box" % p[1],
              x0 >= INK_X0 and x1 <= INK_X1 and y0 >= INK_Y0 and y1 <= INK_Y1,
              line)


def check_hand_sdl():
    """Turn the hand with SDL_gfx itself: even sizes, hub stays under the cap."""
    gcc, cfg = shutil.which("gcc"), shutil.which("pkg-config")
    try:
        flags = subprocess.check_output([cfg, "--cflags", "--libs", "SDL_image",
                                         "SDL_gfx", "sdl"], text=True,
                                        stderr=subprocess.DEVNULL).split()
    except (TypeError, subprocess.CalledProcessError):
        print("skip: no gcc/SDL_gfx for the rotation check")
        return
    if not gcc:
        return
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "check_hand_sdl")
        subprocess.check_call([gcc, "-o", exe, "tools/check_hand_sdl.c"] + flags + ["-lm"])
        env = dict(os.environ, SDL_VIDEODRIVER="dummy")
        out = subprocess.check_output([exe, os.path.join(M, "second.png")],
                                      text=True, env=env)
    last = out.strip().split("\n")[-1].split()
    worst = float(last[3])
    check("turned hand keeps even sizes", last[-1] == "no", out)
    check("turned hand hub stays under the 5 px cap (hub 3.4 px)", worst <= 1.5,
          "worst offset %.2f" % worst)


# --- sounds -------------------------------------------------------------------
SOUNDS = [("ring.wav", 2.0, 3.0), ("beep.wav", 0.2, 0.6)]


def check_sounds():
    for name, lo, hi in SOUNDS:
        with wave.open(os.path.join(M, name)) as w:
            rate, width, ch, n = (w.getframerate(), w.getsampwidth(),
                                  w.getnchannels(), w.getnframes())
            data = np.frombuffer(w.readframes(n), "<i2").reshape(-1, ch)
        check(name + " format", (rate, width) == (44100, 2), "%d Hz %d bytes" % (rate, width))
        check(name + " length", lo <= n / rate <= hi, "%.2f s" % (n / rate))
        peak = np.abs(data.astype(int)).max() / 32768
        check(name + " peak below -3 dBFS", 20 * np.log10(peak) <= -3.0,
              "%.2f dBFS" % (20 * np.log10(peak)))
        check(name + " starts and ends silent",
              not data[0].any() and not data[-1].any(), "")
        edge = np.abs(data[:20].astype(int)).max(), np.abs(data[-20:].astype(int)).max()
        check(name + " no click at the ends", max(edge) < 300, str(edge))


def check_icon():
    raw = open(os.path.join("docs", "icon.bmp"), "rb").read()
    sig, = struct.unpack_from("<2s", raw, 0)
    hdr, w, h, planes, bpp, comp = struct.unpack_from("<IiiHHI", raw, 14)
    check("icon is a plain 24-bit 32x32 BMP",
          (sig, hdr, w, abs(h), bpp, comp) == (b"BM", 40, 32, 32, 24, 0),
          str((sig, hdr, w, h, bpp, comp)))


APP_ICON = os.path.join("docs", "icons", "hicolor", "%dx%d", "apps",
                        "io.github.brindle.AlarmClock.png")


def check_app_icons():
    """The menu's icons: square at each size, a round emblem on a clear background."""
    for n in (48, 128, 256):
        path = APP_ICON % (n, n)
        if not os.path.isfile(path):
            check(path + " present", False, "")
            continue
        im = Image.open(path)
        check(path + " size", im.size == (n, n), str(im.size))
        check(path + " alpha", im.mode == "RGBA", im.mode)
        if im.mode == "RGBA":
            a = np.asarray(im)[..., 3]
            corners = [a[0, 0], a[0, -1], a[-1, 0], a[-1, -1]]
            check(path + " clear corners, opaque emblem",
                  max(corners) == 0 and a[n // 2, n // 2] == 255 and a[n // 2, n // 8] == 255,
                  "corners %s, centre %d" % (corners, a[n // 2, n // 2]))


def check_fonts_copied():
    for name in ("LiberationSans-Bold.ttf", "LiberationSans-Regular.ttf",
                 "LICENSE.liberation"):
        path = os.path.join(M, name)
        check(name + " present", os.path.isfile(path) and os.path.getsize(path) > 1000, "")


def main():
    for step in (check_pictures, check_colon, check_hand, check_arrows, check_cover,
                 check_font_pil, check_font_sdl, check_hand_sdl, check_sounds, check_icon,
                 check_app_icons, check_fonts_copied):
        step()
    failed = [r for r in RESULTS if not r[1]]
    for name, ok, detail in failed:
        print("FAIL %s %s" % (name, detail))
    print("media checks: %d passed, %d failed" % (len(RESULTS) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

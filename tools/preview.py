#!/usr/bin/python3
"""Compose the pictures the way the program draws a frame, one preview per
state, into tools/preview/*.png.  Digits use the real DS_DIGI.TTF at 65 px
without antialiasing; the hand is turned like rotozoomSurface (no smoothing).

Drawing order: background; colons; digits; light/button/arrows (set mode)
or button_off; cover; second hand centred on the pivot; hub cap; message
title and lines; info overlay.
"""
import os

from PIL import Image, ImageDraw, ImageFont

MEDIA = "media"
OUT = os.path.join("tools", "preview")
LIB = "/usr/share/fonts/truetype/liberation/"
DIGIT_RIGHT = [255, 286, 321, 352, 387, 418]
UP_X = [233, 264, 299, 330, 365, 396]
DOWN_X = [234, 265, 299, 330, 365, 396]
LINES_Y = [336, 348, 361, 373, 386, 398, 411, 423]
PIVOT = (95, 125)
RED = (255, 0, 0)
BLACK = (0, 0, 0)
GREY = (220, 220, 230)


def load(name):
    return Image.open(os.path.join(MEDIA, name))


def paste(frame, im, x, y):
    im = im.convert("RGBA")
    frame.alpha_composite(im, (x, y))


def paste_keyed(frame, im, x, y):
    """Colour key pure white, as SDL_SetColorKey does."""
    im = im.convert("RGB")
    mask = Image.eval(im.convert("L"), lambda v: 0)
    px, mp = im.load(), mask.load()
    for j in range(im.height):
        for i in range(im.width):
            mp[i, j] = 0 if px[i, j] == (255, 255, 255) else 255
    frame.paste(im, (x, y), mask)


def text(frame, s, font, size, xy, colour, anchor="la"):
    d = ImageDraw.Draw(frame)
    d.text(xy, s, font=ImageFont.truetype(font, size), fill=colour, anchor=anchor)


def digits(frame, hhmmss):
    d = ImageDraw.Draw(frame)
    d.fontmode = "1"                                   # TTF_RenderText_Solid
    font = ImageFont.truetype(os.path.join(MEDIA, "DS_DIGI.TTF"), 65)
    for ch, right in zip(hhmmss, DIGIT_RIGHT):
        width = int(font.getlength(ch))               # surface width = advance
        d.text((right - width, 208), ch, font=font, fill=RED, anchor="la")


def hand(frame, second):
    im = load("second.png").convert("RGBA")
    rot = im.rotate(-6 * second, Image.NEAREST, expand=True)
    w, h = rot.size
    paste(frame, rot, PIVOT[0] - w // 2, PIVOT[1] - h // 2)


def frame_for(hhmmss, second, set_mode=False, title="Counting: UP",
              lines=None, info=False):
    frame = load("BG.png").convert("RGBA")
    colon = load("colon.png")
    paste_keyed(frame, colon, 284, 225)
    paste_keyed(frame, colon, 351, 225)
    digits(frame, hhmmss)
    if set_mode:
        paste(frame, load("light_on.png"), 446, 138)
        paste(frame, load("button_on.png"), 463, 227)
        for x in UP_X:
            paste(frame, load("arrow_up.png"), x, 212)
        for x in DOWN_X:
            paste(frame, load("arrow_down.png"), x, 263)
    else:
        paste(frame, load("button_off.png"), 463, 227)
    paste(frame, load("cover.png"), 216, 212)
    hand(frame, second)
    paste(frame, load("secondhand_cover.png"), 53, 78)
    text(frame, title, LIB + "LiberationSans-Bold.ttf", 20, (67, 315), BLACK)
    for y, line in zip(LINES_Y, lines or ["---"] * 8):
        text(frame, line, LIB + "LiberationSans-Regular.ttf", 12, (68, y), BLACK)
    if info:
        paste(frame, load("logo.png"), 490, 25)
        text(frame, "1234", LIB + "LiberationSans-Bold.ttf", 20, (595, 25), GREY, "ma")
        text(frame, "A creation of Brindle Productions!",
             LIB + "LiberationSans-Regular.ttf", 12, (616, 95), GREY, "ra")
    return frame.convert("RGB")


def main():
    os.makedirs(OUT, exist_ok=True)
    frames = {
        "stopped": frame_for("000000", 0),
        "set": frame_for("012530", 30, set_mode=True, title="Set the time",
                         lines=["Click the arrows to change", "the hours, minutes and",
                                "seconds. Press SET again to", "start.", "", "", "", ""]),
        "info": frame_for("000000", 0, info=True),
        "running": frame_for("001237", 37, title="Counting: DOWN",
                             lines=["Timer has reached 0."] + ["---"] * 7),
    }
    for name, im in frames.items():
        im.save(os.path.join(OUT, name + ".png"), optimize=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Build media/DS_DIGI.TTF, the seven-segment digit font of the clock.

All outlines are drawn on a pixel grid: the program opens the font at
65 points (72 dpi, so 65 pixels per em) and unitsPerEm is 1300, which makes
one pixel exactly 20 font units.  Every coordinate below is given in pixels
and multiplied by PX, so each segment edge lands on a pixel boundary and the
digits stay crisp with SDL_ttf's non-antialiased renderer.

Pixel geometry of one digit (origin = pen position on the baseline, y up):
  advance 28, ink x 5..27, ink y 0..32, segment thickness 4, 1 px gaps.
  ascent 52 / descent 8, so the ink starts 20 rows below the top of the
  rendered surface and its last column is 1 px left of the advance.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import ttProgram

PX = 20                 # font units per pixel at 65 px/em
UPM = 65 * PX           # 1300
ADVANCE = 28            # px, the same for every digit
ASCENT = 52             # px above the baseline
DESCENT = 8             # px below the baseline
X0, X1 = 5, 27          # ink columns (left edge, right edge)
Y0, Y1 = 0, 32          # ink rows (bottom, top), baseline at 0
T = 4                   # segment thickness
HT = T // 2
GAP = 1                 # distance from a segment tip to the shared corner

XL, XR = X0 + HT, X1 - HT               # centre lines of the vertical segments
YT, YM, YB = Y1 - HT, (Y0 + Y1) // 2, Y0 + HT  # centre lines of the horizontals


def hseg(y):
    a, b = XL + GAP, XR - GAP
    return [(a, y), (a + HT, y + HT), (b - HT, y + HT), (b, y),
            (b - HT, y - HT), (a + HT, y - HT)]


def vseg(x, ytop, ybot):
    a, b = ytop - GAP, ybot + GAP
    return [(x, a), (x + HT, a - HT), (x + HT, b + HT), (x, b),
            (x - HT, b + HT), (x - HT, a - HT)]


SEGMENTS = {
    "a": hseg(YT), "g": hseg(YM), "d": hseg(YB),
    "f": vseg(XL, YT, YM), "e": vseg(XL, YM, YB),
    "b": vseg(XR, YT, YM), "c": vseg(XR, YM, YB),
}

DIGITS = {
    "0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc",
    "5": "afgcd", "6": "afgedc", "7": "abc", "8": "abcdefg", "9": "abcdfg",
}
NAMES = ["zero", "one", "two", "three", "four", "five", "six", "seven",
         "eight", "nine"]


def contour_ccw_to_cw(points):
    """TrueType wants clockwise outer contours; the lists above run
    counter-clockwise (y up), so reverse them."""
    return list(reversed(points))


def draw(contours):
    pen = TTGlyphPen(None)
    for pts in contours:
        pts = contour_ccw_to_cw(pts)
        pen.moveTo((pts[0][0] * PX, pts[0][1] * PX))
        for x, y in pts[1:]:
            pen.lineTo((x * PX, y * PX))
        pen.closePath()
    return pen.glyph()


def square(x, y, s):
    return [(x, y), (x + s, y), (x + s, y + s), (x, y + s)]


def build(path):
    order = [".notdef", "space"] + NAMES + ["colon", "hyphen"]
    cmap = {0x20: "space", 0x3A: "colon", 0x2D: "hyphen"}
    glyphs = {}
    # .notdef: an empty box outline
    glyphs[".notdef"] = draw([
        [(X0, Y0), (X1, Y0), (X1, Y1), (X0, Y1)],
        list(reversed([(X0 + 2, Y0 + 2), (X1 - 2, Y0 + 2), (X1 - 2, Y1 - 2),
                       (X0 + 2, Y1 - 2)])),
    ])
    glyphs["space"] = TTGlyphPen(None).glyph()
    for ch, name in zip("0123456789", NAMES):
        cmap[ord(ch)] = name
        glyphs[name] = draw([SEGMENTS[s] for s in DIGITS[ch]])
    glyphs["colon"] = draw([square(12, 7, 4), square(12, 21, 4)])
    glyphs["hyphen"] = draw([SEGMENTS["g"]])

    fb = FontBuilder(UPM, isTTF=True)
    fb.setupHead(unitsPerEm=UPM, created=0, modified=0, fontRevision=1.0)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        g = fb.font["glyf"][name]
        lsb = getattr(g, "xMin", 0) if g.numberOfContours else 0
        adv = 8 * PX if name in ("colon",) else ADVANCE * PX
        metrics[name] = (adv, lsb)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT * PX, descent=-DESCENT * PX,
                             lineGap=0)
    fb.setupNameTable({
        "familyName": "DS Digi",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Brindle:DS Digi:1.0",
        "fullName": "DS Digi Regular",
        "psName": "DSDigi-Regular",
        "version": "Version 1.000",
        "copyright": "Made for Brindle Alarm Clock by tools/make_font.py",
    })
    fb.setupOS2(sTypoAscender=ASCENT * PX, sTypoDescender=-DESCENT * PX,
                sTypoLineGap=0, usWinAscent=ASCENT * PX,
                usWinDescent=DESCENT * PX, sxHeight=Y1 * PX,
                sCapHeight=Y1 * PX, achVendID="BRND",
                fsType=0, usWeightClass=400)
    fb.setupPost()
    # A tiny pre-program marks the font as hinted, so FreeType runs the
    # TrueType interpreter (which leaves our grid-aligned outlines alone)
    # instead of its auto-hinter.
    prep = ttProgram.Program()
    prep.fromAssembly(["PUSHB[ ]", "0", "POP[ ]"])
    fb.font["prep"] = __import__("fontTools.ttLib", fromlist=["newTable"]).newTable("prep")
    fb.font["prep"].program = prep
    fb.font["maxp"].maxStackElements = 8
    fb.font["maxp"].maxSizeOfInstructions = 3
    fb.save(path)


if __name__ == "__main__":
    build(sys.argv[1] if len(sys.argv) > 1 else "media/DS_DIGI.TTF")

"""Small drawing kit for the clock's pictures.

Everything is drawn at S times the final size on float RGBA arrays and
reduced with LANCZOS at the end, which gives anti-aliased edges.  All
coordinates handed to these helpers are in final (1x) pixels, as floats;
pixel i covers the span [i, i+1), so a circle centred on (95.0, 125.0) is
centred on the corner shared by pixels 94/95 and 124/125.
"""
import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

S = 4
FONT_DIR = "/usr/share/fonts/truetype/liberation/"
SANS = FONT_DIR + "LiberationSans-Regular.ttf"
SANS_BOLD = FONT_DIR + "LiberationSans-Bold.ttf"


class Canvas:
    """A float RGBA picture of w x h final pixels, stored S times larger."""

    def __init__(self, w, h, color=(0, 0, 0), alpha=0.0):
        self.w, self.h = w, h
        self.rgb = np.empty((h * S, w * S, 3), np.float32)
        self.rgb[:] = np.array(color, np.float32)
        self.a = np.full((h * S, w * S), alpha, np.float32)

    # -- coordinates -------------------------------------------------------
    def grid(self):
        """x, y of every fine pixel centre, in final-pixel units."""
        ys = (np.arange(self.h * S, dtype=np.float32) + 0.5) / S
        xs = (np.arange(self.w * S, dtype=np.float32) + 0.5) / S
        return np.meshgrid(xs, ys)

    def polar(self, cx, cy):
        x, y = self.grid()
        dx, dy = x - cx, y - cy
        return np.hypot(dx, dy), np.arctan2(dy, dx)

    # -- masks -------------------------------------------------------------
    def new_mask(self):
        im = Image.new("L", (self.w * S, self.h * S), 0)
        return im, ImageDraw.Draw(im)

    def circle(self, cx, cy, r, soft=0.0):
        """Exact anti-aliased disc mask (float 0..1), optional soft edge."""
        d, _ = self.polar(cx, cy)
        edge = max(soft, 1.0 / S)
        return np.clip((r - d) / edge + 0.5, 0, 1)

    def ring(self, cx, cy, r0, r1):
        return self.circle(cx, cy, r1) * (1 - self.circle(cx, cy, r0))

    def rrect(self, box, r):
        """Rounded rectangle (x0, y0, x1, y1) mask, exact distance based."""
        x, y = self.grid()
        x0, y0, x1, y1 = box
        cx = np.clip(x, x0 + r, x1 - r)
        cy = np.clip(y, y0 + r, y1 - r)
        d = np.hypot(x - cx, y - cy)
        inside = (x >= x0) & (x <= x1) & (y >= y0) & (y <= y1)
        m = np.clip((r - d) * S + 0.5, 0, 1)
        return np.where(inside, m, 0.0).astype(np.float32)

    def polygon(self, pts):
        im, dr = self.new_mask()
        dr.polygon([(x * S, y * S) for x, y in pts], fill=255)
        return np.asarray(im, np.float32) / 255.0

    def text_mask(self, text, font_path, size, x, y, anchor="la",
                  spacing=0.0):
        """Mask of a text line; size in final pixels; optional tracking."""
        im, dr = self.new_mask()
        font = ImageFont.truetype(font_path, int(round(size * S)))
        if spacing == 0:
            dr.text((x * S, y * S), text, font=font, fill=255, anchor=anchor)
        else:
            widths = [font.getlength(c) for c in text]
            total = sum(widths) + spacing * S * (len(text) - 1)
            if anchor[0] == "m":
                start = x * S - total / 2
            elif anchor[0] == "r":
                start = x * S - total
            else:
                start = x * S
            pen = start
            for c, wd in zip(text, widths):
                dr.text((pen, y * S), c, font=font, fill=255,
                        anchor="l" + anchor[1])
                pen += wd + spacing * S
        return np.asarray(im, np.float32) / 255.0

    # -- painting ----------------------------------------------------------
    def over(self, color, mask, opacity=1.0):
        """Paint colour (tuple or HxWx3 array) through mask (Porter-Duff over)."""
        a = np.clip(mask * opacity, 0, 1).astype(np.float32)
        c = np.asarray(color, np.float32)
        if c.ndim == 1:
            c = c[None, None, :]
        da = self.a
        out_a = a + da * (1 - a)
        safe = np.where(out_a > 0, out_a, 1)[..., None]
        self.rgb = (c * a[..., None] + self.rgb * (da * (1 - a))[..., None]) / safe
        self.a = out_a

    def shade(self, amount, mask):
        """Lighten (amount > 0) or darken (< 0) what is there, in place."""
        m = np.clip(mask, 0, 1)[..., None]
        if amount >= 0:
            self.rgb = self.rgb + (255 - self.rgb) * m * amount
        else:
            self.rgb = self.rgb * (1 + m * amount)

    # -- output ------------------------------------------------------------
    def image(self, mode="RGBA"):
        rgb = np.clip(self.rgb, 0, 255)
        a = np.clip(self.a, 0, 1)
        # resample premultiplied so that colour does not bleed from clear areas
        pm = np.dstack([rgb * a[..., None], a * 255])
        chans = []
        for i in range(4):
            ch = Image.fromarray(pm[..., i].astype(np.float32), "F")
            chans.append(np.asarray(ch.resize((self.w, self.h), Image.LANCZOS)))
        pm_small = np.dstack(chans)
        alpha = np.clip(pm_small[..., 3], 0, 255)
        col = np.where(alpha[..., None] > 0.5,
                       pm_small[..., :3] * 255 / np.maximum(alpha, 1e-6)[..., None],
                       0)
        out = np.dstack([np.clip(col, 0, 255), alpha])
        out = np.round(out).astype(np.uint8)
        im = Image.fromarray(out, "RGBA")
        if mode == "RGB":
            return im.convert("RGB")
        return im


def blur(mask, radius):
    """Gaussian blur of a float mask; radius in final pixels."""
    im = Image.fromarray(np.round(np.clip(mask, 0, 1) * 255).astype(np.uint8),
                         "L")
    out = im.filter(ImageFilter.GaussianBlur(radius * S))
    return np.asarray(out, np.float32) / 255.0


def shift(mask, dx, dy):
    """Move a mask by (dx, dy) final pixels (rounded to fine pixels)."""
    sx, sy = int(round(dx * S)), int(round(dy * S))
    out = np.zeros_like(mask)
    h, w = mask.shape
    ys0, ys1 = max(0, sy), min(h, h + sy)
    xs0, xs1 = max(0, sx), min(w, w + sx)
    out[ys0:ys1, xs0:xs1] = mask[ys0 - sy:ys1 - sy, xs0 - sx:xs1 - sx]
    return out


def lerp(c0, c1, t):
    c0 = np.asarray(c0, np.float32)
    c1 = np.asarray(c1, np.float32)
    t = np.clip(np.asarray(t, np.float32), 0, 1)[..., None]
    return c0 + (c1 - c0) * t


def ramp(stops, t):
    """Colour ramp: stops = [(pos, (r, g, b)), ...] sorted by pos."""
    t = np.clip(np.asarray(t, np.float32), stops[0][0], stops[-1][0])
    out = np.zeros(t.shape + (3,), np.float32)
    for (p0, c0), (p1, c1) in zip(stops[:-1], stops[1:]):
        sel = (t >= p0) & (t <= p1)
        u = (t - p0) / max(p1 - p0, 1e-6)
        out[sel] = lerp(c0, c1, u)[sel]
    return out


# Light comes from the top left.
LIGHT = np.array([-0.7071, -0.7071], np.float32)

# Palette shared by every picture
COPPER = [(0.0, (92, 52, 30)), (0.35, (160, 98, 58)), (0.6, (212, 150, 98)),
          (0.8, (236, 190, 140)), (1.0, (250, 222, 186))]
BODY_TOP = (70, 71, 77)
BODY_BOTTOM = (42, 43, 48)
WINDOW = (17, 8, 9)
GHOST = (46, 13, 13)
IVORY = (238, 232, 216)
PANEL = (226, 224, 210)


def copper(t):
    return ramp(COPPER, t)


def metal_ring(cv, cx, cy, r0, r1, raised=True, base=0.55):
    """Copper ring lit from the top left; a raised ring is bright on its
    top-left outer slope and a recessed lip the other way round."""
    d, ang = cv.polar(cx, cy)
    nx, ny = np.cos(ang), np.sin(ang)
    lit = nx * LIGHT[0] + ny * LIGHT[1]          # -1..1
    mid = (r0 + r1) / 2
    half = max((r1 - r0) / 2, 1e-3)
    u = np.clip((d - mid) / half, -1, 1)        # -1 inner edge, +1 outer
    slope = u if raised else -u
    t = base + 0.38 * lit * slope + 0.06 * np.cos(4 * ang + 0.6) * (1 - abs(u))
    mask = cv.ring(cx, cy, r0, r1)
    cv.over(copper(t), mask)
    return mask

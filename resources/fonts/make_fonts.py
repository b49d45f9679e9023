#!/usr/bin/python3
"""Builds the three fonts the plug-in embeds, from DejaVu's free outlines (fonts-dejavu-core) and
simple geometric icons of our own:

  QzvNumbersCompressed.ttf  text and digits, unit glyphs in three sets, interface icons (TrueType);
                            stylistic set ss01 swaps in narrow digits
  PluginSymbols.otf         the plug-in option symbols behind "A", "D" and "G" (OpenType CFF)
  CustomEmbedFont.ttf       a small serif text face (TrueType)

Run with Debian's interpreter (it has fontTools):  /usr/bin/python3 resources/fonts/make_fonts.py
The output is deterministic (fixed timestamps), so a rerun leaves the committed files unchanged.
"""
import math
import os
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/"
UPM = 2048
ASCENT, DESCENT = 1901, -483
CAP = 1493  # DejaVu's cap height: icons sit on the baseline and reach it
FIXED_TIME = 3786912000  # 2020-01-01 in the font epoch (1904): keeps the output reproducible


class Source:
    """One DejaVu face: its glyph set and character map."""

    def __init__(self, name):
        self.font = TTFont(os.path.join(DEJAVU, name))
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.hmtx = self.font["hmtx"]

    def advance(self, cp):
        return self.hmtx[self.cmap[cp]][0]

    def draw(self, pen, cp, transform=(1, 0, 0, 1, 0, 0)):
        self.glyphs[self.cmap[cp]].draw(TransformPen(pen, transform))


# ---- geometric outlines (outer contours clockwise, holes counter-clockwise) ----

def polygon(pen, pts):
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def rect(pen, x0, y0, x1, y1, hole=False):
    pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    polygon(pen, list(reversed(pts)) if hole else pts)


def circle(pen, cx, cy, r, hole=False, steps=24):
    pts = [(round(cx + r * math.cos(2 * math.pi * i / steps)), round(cy - r * math.sin(2 * math.pi * i / steps)))
           for i in range(steps)]
    polygon(pen, list(reversed(pts)) if hole else pts)


def ring(pen, cx, cy, r, w):
    circle(pen, cx, cy, r)
    circle(pen, cx, cy, r - w, hole=True)


def bar(pen, x0, y0, x1, y1, w):
    """A straight stroke of width w from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy) or 1
    ox, oy = -dy / n * w / 2, dx / n * w / 2
    pts = [(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)]
    pts = [(round(x), round(y)) for x, y in pts]
    # keep every stroke clockwise whatever its direction
    area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(pts, pts[1:] + pts[:1]))
    polygon(pen, pts if area < 0 else list(reversed(pts)))


def arc_band(pen, cx, cy, r, w, a0, a1, steps=18):
    outer = [(cx + r * math.cos(a0 + (a1 - a0) * i / steps), cy + r * math.sin(a0 + (a1 - a0) * i / steps))
             for i in range(steps + 1)]
    inner = [(cx + (r - w) * math.cos(a1 - (a1 - a0) * i / steps), cy + (r - w) * math.sin(a1 - (a1 - a0) * i / steps))
             for i in range(steps + 1)]
    pts = [(round(x), round(y)) for x, y in outer + inner]
    area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(pts, pts[1:] + pts[:1]))
    polygon(pen, pts if area < 0 else list(reversed(pts)))


W = 1400  # icon advance
M = W // 2
S = 150   # icon stroke width


def icon_gear(p):
    ring(p, M, CAP / 2, 560, 190)
    for k in range(8):
        a = k * math.pi / 4
        bar(p, M + 480 * math.cos(a), CAP / 2 + 480 * math.sin(a), M + 720 * math.cos(a), CAP / 2 + 720 * math.sin(a), 220)


def icon_arrow_left(p):
    polygon(p, [(150, CAP // 2), (650, CAP - 100), (650, CAP // 2 + 140), (1250, CAP // 2 + 140),
                (1250, CAP // 2 - 140), (650, CAP // 2 - 140), (650, 100)][::-1])


def mirrored(draw):
    def run(p):
        draw(TransformPen(_Reverse(p), (-1, 0, 0, 1, W, 0)))
    return run


class _Reverse:
    """Reverses each contour, so a mirrored outline keeps its winding."""

    def __init__(self, pen):
        self.pen, self.pts = pen, []

    def moveTo(self, pt):
        self.pts = [pt]

    def lineTo(self, pt):
        self.pts.append(pt)

    def closePath(self):
        polygon(self.pen, list(reversed(self.pts)))

    endPath = closePath


def icon_chevron(angle_deg):
    def run(p):
        a = math.radians(angle_deg)
        ca, sa = math.cos(a), math.sin(a)
        cx, cy = M, CAP / 2
        def rot(x, y):
            return (cx + x * ca - y * sa, cy + x * sa + y * ca)
        (x0, y0), (x1, y1), (x2, y2) = rot(-220, 420), rot(220, 0), rot(-220, -420)
        bar(p, x0, y0, x1, y1, 190)
        bar(p, x1, y1, x2, y2, 190)
    return run


def icon_triangle(angle_deg, scale=1.0):
    def run(p):
        a = math.radians(angle_deg)
        ca, sa = math.cos(a), math.sin(a)
        pts = [(-300, 450), (380, 0), (-300, -450)]
        pts = [(round(M + scale * (x * ca - y * sa)), round(CAP / 2 + scale * (x * sa + y * ca))) for x, y in pts]
        polygon(p, pts)
    return run


def icon_sliders(p):
    for i, knob in enumerate((0.7, 0.3, 0.55)):
        x = 300 + i * 400
        rect(p, x - 50, 0, x + 50, CAP)
        rect(p, x - 150, CAP * knob - 110, x + 150, CAP * knob + 110)


def icon_book(p):
    rect(p, 150, 0, 650, CAP)
    rect(p, 280, 130, 650 - 60, CAP - 130, hole=True)
    rect(p, 750, 0, 1250, CAP)
    rect(p, 750 + 60, 130, 1120, CAP - 130, hole=True)


def icon_globe(p):
    ring(p, M, CAP / 2, 720, S)
    rect(p, M - 620, CAP / 2 - 70, M + 620, CAP / 2 + 70)
    for k in (-1, 1):
        arc_band(p, M + k * 650, CAP / 2, 900, S, math.pi - 0.9 if k > 0 else -0.9, math.pi + 0.9 if k > 0 else 0.9)


def icon_link(p):
    for cx in (M - 260, M + 260):
        ring(p, cx, CAP / 2, 400, 140)


def icon_pulse(p):
    pts = [(100, CAP / 2), (450, CAP / 2), (600, CAP - 60), (800, 60), (950, CAP / 2), (1300, CAP / 2)]
    for a, b in zip(pts, pts[1:]):
        bar(p, a[0], a[1], b[0], b[1], S)


def icon_reset(p):
    arc_band(p, M, CAP / 2, 680, S, 0.6, 2 * math.pi - 0.2)
    polygon(p, [(M + 680 * math.cos(0.6) + 230, CAP / 2 + 680 * math.sin(0.6)),
                (M + 680 * math.cos(0.6) - 150 - 230, CAP / 2 + 680 * math.sin(0.6)),
                (M + 680 * math.cos(0.6) - 75, CAP / 2 + 680 * math.sin(0.6) - 380)])


def icon_din(p):
    ring(p, M, CAP / 2, 720, S)
    for k in range(5):
        a = math.pi + k * math.pi / 4
        circle(p, M + 400 * math.cos(a), CAP / 2 + 400 * math.sin(a), 90, steps=12)
    rect(p, M - 80, CAP / 2 - 560, M + 80, CAP / 2 - 420)


def icon_minus(p):
    rect(p, 200, CAP / 2 - 90, 1200, CAP / 2 + 90)


def icon_plus(p):
    rect(p, 200, CAP / 2 - 90, 1200, CAP / 2 + 90)
    rect(p, M - 90, CAP / 2 - 500, M + 90, CAP / 2 - 90)
    rect(p, M - 90, CAP / 2 + 90, M + 90, CAP / 2 + 500)


def icon_close(p):
    bar(p, 250, 150, 1150, CAP - 150, 200)
    bar(p, 250, CAP - 150, 1150, 150, 200)


def icon_dot(p):
    circle(p, M, CAP / 2, 330)


def icon_check(p):
    bar(p, 200, CAP / 2, 550, 150, 230)
    bar(p, 550, 150, 1200, CAP - 100, 230)


def ellipse(pen, cx, cy, rx, ry, tilt, steps=24):
    c, s = math.cos(tilt), math.sin(tilt)
    pts = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((round(cx + x * c - y * s), round(cy + x * s + y * c)))
    area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(pts, pts[1:] + pts[:1]))
    polygon(pen, pts if area < 0 else list(reversed(pts)))


NOTE_STEM_X = 700  # the stem's left edge; the head sits left of it, the flags to its right


def icon_note(flags, mark):
    """A note: tilted head on the baseline, stem to the cap height, `flags` flags (0 quarter,
    1 eighth, 2 sixteenth, 3 thirty-second); mark "3" adds a small 3 above the head (triplet),
    "." a dot right of the head (dotted)."""
    def run(p):
        ellipse(p, 420, 250, 330, 220, math.radians(20))
        rect(p, NOTE_STEM_X, 260, NOTE_STEM_X + 130, CAP)
        for i in range(flags):
            top = CAP - i * 270
            polygon(p, [(NOTE_STEM_X + 60, top), (1260, top - 330), (1260, top - 500), (NOTE_STEM_X + 60, top - 170)])
        if mark == "3":
            NOTE_DIGITS.draw(p, ord("3"), (0.44, 0, 0, 0.44, 0, 800))
        elif mark == ".":
            circle(p, 1080, 200, 120, steps=16)
    return run


class _LazySource:
    """DejaVu's digit, opened when a note first needs it."""

    def __init__(self, name):
        self.name, self.src = name, None

    def draw(self, pen, cp, transform):
        if self.src is None:
            self.src = Source(self.name)
        self.src.draw(pen, cp, transform)


NOTE_DIGITS = _LazySource("DejaVuSansCondensed-Bold.ttf")

# The quantise notes in the order of their switches, E910 onwards: 32nd, 16th triplet, dotted
# 32nd, 16th, 8th triplet, dotted 16th, 8th, quarter triplet, dotted 8th, quarter.
NOTES = [(3, ""), (2, "3"), (3, "."), (2, ""), (1, "3"), (2, "."), (1, ""), (0, "3"), (1, "."), (0, "")]

ICONS = {
    0xE104: icon_gear,
    0xE110: icon_arrow_left,
    0xE111: mirrored(icon_arrow_left),
    0xE113: icon_chevron(90),
    0xE114: icon_chevron(-90),
    0xE118: icon_sliders,
    0xE11B: icon_book,
    0xE11C: icon_globe,
    0xE11D: icon_link,
    0xE11E: icon_pulse,
    0xE11F: icon_reset,
    0xE120: icon_din,
    0xE207: icon_triangle(0),
    0xE208: icon_triangle(180),
    0xE238: icon_chevron(0),
    0xE23A: icon_minus,
    0xE23B: icon_plus,
    0xE80A: icon_triangle(180),
    0xE80B: icon_triangle(0),
    0xE80C: icon_triangle(-90, 0.6),
    0xE80D: icon_triangle(90, 0.6),
    0xE906: icon_close,
    0xE907: icon_dot,
    0x2714: icon_check,
}
ICONS.update({0xE910 + i: icon_note(flags, mark) for i, (flags, mark) in enumerate(NOTES)})

# Unit glyphs: the unit text drawn as one glyph. General set E800.., set 1 (smaller, raised)
# EB00.., set 2 (bold) EC00..; E807 is reserved in the table and holds "dBFS".
UNITS = ["dB/Oct", "kHz", "Hz", "dB", "%", "s", "ms", "dBFS", "BPM", "x"]
SET_BASES = {0xE800: ("general", 10), 0xEB00: ("small", 7), 0xEC00: ("bold", 7)}


class FontMaker:
    """Collects glyphs for one font and writes it."""

    def __init__(self, family, cff=False):
        self.family, self.cff = family, cff
        self.order = [".notdef", "space"]
        self.draws = {".notdef": (self._notdef, 1000), "space": (None, 651)}
        self.cmap = {0x20: "space"}

    def _notdef(self, p):
        rect(p, 100, 0, 900, CAP)
        rect(p, 200, 100, 800, CAP - 100, hole=True)

    def add(self, name, cp, draw, advance):
        if name not in self.draws:
            self.order.append(name)
        self.draws[name] = (draw, advance)
        if cp is not None:
            self.cmap[cp] = name

    def add_text(self, src, cps, prefix=""):
        for cp in cps:
            if cp in src.cmap and cp != 0x20:
                self.add(prefix + "uni%04X" % cp, None if prefix else cp,
                         (lambda p, c=cp: src.draw(p, c)), src.advance(cp))

    def build(self, path, features=None):
        fb = FontBuilder(UPM, isTTF=not self.cff)
        fb.font.recalcTimestamp = False
        fb.setupGlyphOrder(self.order)
        fb.setupCharacterMap(self.cmap)
        metrics, glyphs, charstrings = {}, {}, {}
        for name in self.order:
            draw, adv = self.draws[name]
            if self.cff:
                pen = T2CharStringPen(adv, None)
                if draw:
                    draw(pen)
                charstrings[name] = pen.getCharString()
            else:
                pen = TTGlyphPen(None)
                if draw:
                    draw(pen)
                glyphs[name] = pen.glyph()
            bp = BoundsPen(None)
            if draw:
                draw(bp)
            metrics[name] = (adv, int(bp.bounds[0]) if bp.bounds else 0)
        if self.cff:
            fb.setupCFF(self.family.replace(" ", ""), {"FullName": self.family}, charstrings, {})
        else:
            fb.setupGlyf(glyphs)
        fb.setupHorizontalMetrics(metrics)
        fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
        fb.setupNameTable({"familyName": self.family, "styleName": "Regular",
                           "copyright": "Made by the KL52 build from DejaVu outlines (free licence) and own drawings"})
        fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT, usWinDescent=-DESCENT,
                    sCapHeight=CAP, sxHeight=1120, version=4)
        fb.setupPost()
        fb.setupHead(unitsPerEm=UPM, created=FIXED_TIME, modified=FIXED_TIME)
        if features:
            addOpenTypeFeaturesFromString(fb.font, features)
        fb.font["head"].created = fb.font["head"].modified = FIXED_TIME
        fb.save(path)


def unit_drawer(src, text, scale, dy):
    def run(p):
        x = 0
        for ch in text:
            src.draw(p, ord(ch), (scale, 0, 0, scale, x, dy))
            x += src.advance(ord(ch)) * scale
    return run


def unit_advance(src, text, scale):
    return round(sum(src.advance(ord(ch)) for ch in text) * scale)


def numbers_font(path):
    regular = Source("DejaVuSansCondensed.ttf")
    bold = Source("DejaVuSansCondensed-Bold.ttf")
    sans = Source("DejaVuSans.ttf")
    f = FontMaker("Qzv Numbers Compressed")
    f.add_text(regular, list(range(0x21, 0x7F)) + [0xB0, 0xB5, 0x2026, 0x2212, 0x201C, 0x201D, 0x2018, 0x2019])
    f.add_text(sans, [0x266D, 0x266F])
    for base, (kind, count) in SET_BASES.items():
        src, scale, dy = {"general": (regular, 0.85, 0), "small": (regular, 0.62, 520), "bold": (bold, 0.85, 0)}[kind]
        for i, unit in enumerate(UNITS[:count]):
            f.add("uni%04X" % (base + i), base + i, unit_drawer(src, unit, scale, dy),
                  unit_advance(src, unit, scale))
    for cp, draw in sorted(ICONS.items()):
        f.add("uni%04X" % cp, cp, draw, W)
    # Narrow digits: the same outlines at 78 % width, reached through ss01.
    for d in range(10):
        cp = 0x30 + d
        f.add("uni%04X.narrow" % cp, None, (lambda p, c=cp: regular.draw(p, c, (0.78, 0, 0, 1, 0, 0))),
              round(regular.advance(cp) * 0.78))
    digits = " ".join("uni%04X" % (0x30 + d) for d in range(10))
    narrow = " ".join("uni%04X.narrow" % (0x30 + d) for d in range(10))
    f.build(path, "feature ss01 { sub [%s] by [%s]; } ss01;\n" % (digits, narrow))


def plugin_symbols_font(path):
    f = FontMaker("Qzv Plugin Symbols", cff=True)

    def options(p):  # "D": three bars, a menu
        for i in range(3):
            rect(p, 200, 200 + i * 500, 1200, 200 + i * 500 + 200)

    def settings(p):  # "A": a link of two rings
        icon_link(p)

    def prerelease(p):  # "G": a five-pointed star
        pts = []
        for k in range(10):
            r = 720 if k % 2 == 0 else 300
            a = math.pi / 2 - k * math.pi / 5
            pts.append((round(M + r * math.cos(a)), round(CAP / 2 + r * math.sin(a))))
        polygon(p, pts)

    f.add("D", ord("D"), options, W)
    f.add("A", ord("A"), settings, W)
    f.add("G", ord("G"), prerelease, W)
    f.build(path)


def custom_font(path):
    serif = Source("DejaVuSerifCondensed.ttf")
    f = FontMaker("Qzv Custom Embed")
    f.add_text(serif, list(range(0x21, 0x7F)) + [0xB0, 0x2026, 0x2212])
    f.build(path)


FONTS = {"QzvNumbersCompressed.ttf": numbers_font, "PluginSymbols.otf": plugin_symbols_font,
         "CustomEmbedFont.ttf": custom_font}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        # Builds into a temporary folder and compares with the committed fonts.
        import filecmp
        import tempfile
        with tempfile.TemporaryDirectory() as tmp:
            stale = []
            for name, make in FONTS.items():
                make(os.path.join(tmp, name))
                if not filecmp.cmp(os.path.join(tmp, name), os.path.join(here, name), shallow=False):
                    stale.append(name)
        if stale:
            print("out of date (rerun resources/fonts/make_fonts.py):", ", ".join(stale))
            return 1
        return 0
    out = sys.argv[1] if len(sys.argv) > 1 else here
    for name, make in FONTS.items():
        make(os.path.join(out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Builds the editor's drawing description and its translations file:

  resources/WYDrawing.json.gz        backgrounds of the normal and advanced layouts, group labels,
                                     control labels and backgrounds, drawn choice texts (English)
  resources/drawing/0052_i18n.gz     the same texts in the eight further languages (words in
                                     resources/drawing/translations/, outlined by i18n.py),
                                     merged at run time

Everything comes from the product definition (productdef/data/host_parameters.txt: control
rectangles, names, value texts) and the editor's text font (Debian's Inter, variable, at a fixed
weight). Texts are outline paths: the editor never sets them in a font.

Run with Debian's interpreter (it has fontTools):  /usr/bin/python3 resources/drawing/make_drawing.py
With --check it compares the committed files' JSON content with what it would write and fails
when they differ. Output is deterministic: sorted keys, rounded coordinates, gzip mtime 0.
"""
import gzip
import hashlib
import json
import re
import sys
from pathlib import Path

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "productdef" / "tools"))
import generate_tables as gt  # noqa: E402  (the product tables' own reader)
sys.path.insert(0, str(Path(__file__).resolve().parent))
import i18n  # noqa: E402  (the further languages' words and fonts)

DOCUMENT = ROOT / "resources" / "WYDrawing.json.gz"
TRANSLATIONS = ROOT / "resources" / "drawing" / "0052_i18n.gz"
FONT = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"
NUMBERS = ROOT / "resources" / "fonts" / "QzvNumbersCompressed.ttf"
WEIGHT = 620  # semi-bold: small labels stay legible on both themes

# Colours, 0xAARRGGBB: light theme first, dark second.
PAGE = ((0xFFECEAF0, 0xFFDEDBE4), (0xFF1C1B21, 0xFF141318))
CARD = (0xFFFBFAFC, 0xFF26252D)
CARD_EDGE = (0xFFD4D0DA, 0xFF393743)
BAR = (0xFFE2DFE7, 0xFF19181D)
FOOT = (0xFFD8D4DE, 0xFF111015)
SIDE = ((0xFF7A4A87, 0xFF5A3566), (0xFF4E3158, 0xFF2E1D35))
ADV = ((0xFFE6E3EA, 0xFFD9D5DF), (0xFF17161B, 0xFF101014))
INK = (0xFF4A4452, 0xFFC9C3D1)
MUTED = (0xFF524C5A, 0xFFAFA9B8)  # 4.5:1 and more on the cards, the pane and the footer
SIDE_INK = (0xD9FFFFFF, 0xCCFFFFFF)
TRACK = (0xFFDDD8E3, 0xFF3E3B47)
TICK = (0xFFB1AABA, 0xFF615C6B)
GAIN_PLATE = (0xFF4A4452, 0xFF2C2A33)
ACCENT = (0xFF784785, 0xFFB384C0)
ACCENT_B = (0xFFB84A1C, 0xFFDE7447)
TEMPO_BPM = (0x2A784785, 0x40AB7AB8)
TEMPO_MS = (0x2ACE5724, 0x40DE7447)
DIVIDER = (0x66A29BAA, 0x66514C5A)


def r2(v):
    """Two decimals; whole numbers written as integers so the text stays short and stable."""
    v = round(float(v), 2)
    return int(v) if v == int(v) else v


# ---------------------------------------------------------------------------------------------
# Paths

class PathBuilder:
    def __init__(self):
        self.pts = []
        self.verbs = []

    def move(self, x, y):
        self.verbs.append(0)
        self.pts.append([r2(x), r2(y)])

    def line(self, x, y):
        self.verbs.append(1)
        self.pts.append([r2(x), r2(y)])

    def quad(self, x1, y1, x2, y2):
        self.verbs.append(2)
        self.pts += [[r2(x1), r2(y1)], [r2(x2), r2(y2)]]

    def cubic(self, x1, y1, x2, y2, x3, y3):
        self.verbs.append(4)
        self.pts += [[r2(x1), r2(y1)], [r2(x2), r2(y2)], [r2(x3), r2(y3)]]

    def close(self):
        self.verbs.append(5)

    def rect(self, x, y, w, h):
        self.move(x, y)
        self.line(x + w, y)
        self.line(x + w, y + h)
        self.line(x, y + h)
        self.close()
        return self

    def rrect(self, x, y, w, h, r):
        r = min(r, w / 2, h / 2)
        k = 0.5523 * r  # cubic handle length of a quarter circle
        self.move(x + r, y)
        self.line(x + w - r, y)
        self.cubic(x + w - r + k, y, x + w, y + r - k, x + w, y + r)
        self.line(x + w, y + h - r)
        self.cubic(x + w, y + h - r + k, x + w - r + k, y + h, x + w - r, y + h)
        self.line(x + r, y + h)
        self.cubic(x + r - k, y + h, x, y + h - r + k, x, y + h - r)
        self.line(x, y + r)
        self.cubic(x, y + r - k, x + r - k, y, x + r, y)
        self.close()
        return self

    def polyline(self, points):
        self.move(*points[0])
        for p in points[1:]:
            self.line(*p)
        return self

    def bounds(self):
        xs = [p[0] for p in self.pts] or [0]
        ys = [p[1] for p in self.pts] or [0]
        return [r2(min(xs)), r2(min(ys)), r2(max(xs) - min(xs)), r2(max(ys) - min(ys))]


def element(path, tag, default, dark=None, **extra):
    e = {"sk_pts": path.pts, "sk_verbs": path.verbs, "bounds": path.bounds(), "tag": tag,
         "default": default}
    if dark is not None:
        e["dark"] = dark
    e.update(extra)
    return e


def themed(path, tag, make_style, pair, **extra):
    """An element whose light and dark styles differ only in the colour pair given."""
    return element(path, tag, make_style(pair[0]), make_style(pair[1]), **extra)


def fill(c):
    return {"fill": ["f", c]}


def stroke(c, w=1):
    return {"stroke": [c, w]}


def vgradient(top, bottom, y0, y1):
    return {"fill": ["g", [[top, [0, y0]], [bottom, [0, y1]]]]}


# ---------------------------------------------------------------------------------------------
# Text as outlines

class OutlinePen(BasePen):
    """Font units to design pixels: scaled, y flipped, placed on a baseline."""

    def __init__(self, glyphset, path, scale, x0, baseline):
        super().__init__(glyphset)
        self.path, self.s, self.x0, self.y0 = path, scale, x0, baseline

    def _p(self, pt):
        return self.x0 + pt[0] * self.s, self.y0 - pt[1] * self.s

    def _moveTo(self, pt):
        self.path.move(*self._p(pt))

    def _lineTo(self, pt):
        self.path.line(*self._p(pt))

    def _qCurveToOne(self, p1, p2):
        self.path.quad(*self._p(p1), *self._p(p2))

    def _curveToOne(self, p1, p2, p3):
        self.path.cubic(*self._p(p1), *self._p(p2), *self._p(p3))

    def _closePath(self):
        self.path.close()


class TextFont:
    def __init__(self):
        self.font = TTFont(FONT)
        self.glyphs = self.font.getGlyphSet(location={"wght": WEIGHT})
        self.cmap = self.font.getBestCmap()
        self.upm = self.font["head"].unitsPerEm
        self.cap = self.font["OS/2"].sCapHeight

    def letter_height(self, text, cap_px):
        """The height of the smallest letters of `text` (all capitals) set at `cap_px`."""
        return cap_px

    def plain(self):
        """The font for value texts: this one."""
        return self

    def sized(self, cjk_size):
        """This font (it has no ideographs to size)."""
        return self

    def em(self, cap_px):
        """The em of the font's CJK characters: it has none."""
        return 0.0

    def with_em(self, em_px, cap_px):
        """This font (it has no CJK characters to size)."""
        return self

    def width(self, text, cap_px, tracking):
        s = cap_px / self.cap
        names = [self.cmap.get(ord(ch), ".notdef") for ch in text]
        return sum(self.glyphs[n].width for n in names) * s + tracking * max(len(text) - 1, 0)

    def path(self, text, cap_px, x, baseline, tracking=0.0):
        """Outlines of `text` with its cap height `cap_px`, starting at x on `baseline`."""
        path = PathBuilder()
        s = cap_px / self.cap
        for ch in text:
            name = self.cmap.get(ord(ch), ".notdef")
            glyph = self.glyphs[name]
            glyph.draw(OutlinePen(self.glyphs, path, s, x, baseline))
            x += glyph.width * s + tracking
        return path

    def fitted(self, text, cap_px, box, align=1, tracking=0.0):
        """Text centred vertically in box (x, y, w, h), fitted to its width: the letter spacing
        goes first, then the size; align 0 left, 1 centre, 2 right."""
        return self.path(*self.layout(text, cap_px, box, align, tracking))

    def layout(self, text, cap_px, box, align=1, tracking=0.0):
        """(text, cap height, x, baseline, tracking) of `fitted`."""
        return i18n.fit_layout(self, text, cap_px, box, align, tracking)


class NarrowDigits(TextFont):
    """The editor's number font with its narrow digits (the "ss01" set): scale numbers fit beside
    a track where the text font's digits would not."""

    def __init__(self):
        self.font = TTFont(NUMBERS)
        self.glyphs = self.font.getGlyphSet()
        cmap = self.font.getBestCmap()
        narrow = {}
        for lookup in self.font["GSUB"].table.LookupList.Lookup:
            for sub in lookup.SubTable:
                narrow.update(getattr(sub, "mapping", {}))
        self.cmap = {cp: narrow.get(name, name) for cp, name in cmap.items()}
        self.upm = self.font["head"].unitsPerEm
        self.cap = self.font["OS/2"].sCapHeight


# ---------------------------------------------------------------------------------------------
# The product definition

class Control:
    """What the drawing needs of one parameter record."""

    def __init__(self, index):
        self.index = index
        self.name = ""
        self.rect = self.area = (0, 0, 0, 0)
        self.values = []
        self.kind = self.style = -1
        self.horizontal = True
        self.handle = 0.0
        self.marks = []  # (value, start, end) along the track's axis
        self.colours = (0xFF000000, 0xFF000000)  # the product's colour, light and dark


def read_product():
    sections = gt.read_sections(ROOT / "productdef" / "data" / "host_parameters.txt")
    controls = {}

    def get(i):
        return controls.setdefault(i, Control(i))

    for row in gt.section(sections, "identity"):
        get(int(row["index"])).name = gt.text(row["mname"])
    pairs = {}
    for row in gt.section(sections, "colour pairs"):
        pairs[row["name"]] = tuple(0xFF000000 | int.from_bytes(bytes(int(v) for v in row[key].split(",")), "big")
                                   for key in ("mcolour (red, green, blue)", "mdarkcolour (red, green, blue)"))
    for row in gt.section(sections, "geometry"):
        c = get(int(row["index"]))
        c.colours = pairs[row["colours"].strip()]
        c.rect = tuple(float(v) for v in row["mbounds x, y, w, h"].split(","))
        c.area = tuple(float(v) for v in row["mvaluearea x, y, w, h"].split(","))
        c.handle = float(row["handle size"])
    for row in gt.section(sections, "value texts"):
        for i in gt.int_list(row["index"]):
            get(i).values = gt.texts(row["value texts"])
    for row in gt.section(sections, "kinds"):
        c = get(int(row["index"]))
        c.kind, c.style = int(row["control kind"]), int(row["style"])
        c.horizontal = row["horizontal"].strip() == "yes"
    for row in gt.section(sections, "scale marks"):
        for i in gt.int_list(row["index"]):
            for mark in row["marks"].split(";"):
                value, span = mark.split(":")
                start, end = span.split("to")
                get(i).marks.append((float(value), float(start), float(end)))
    return controls


# Sizes of the drawn texts, design pixels at 100 %: capitals of labels, of choice texts, and the
# height of the scale numbers.
LABEL_CAP = 6.3
VALUE_CAP = 6.0
MARK_CAP = 6.0
LABEL_TRACKING = 0.45
# The em of Hangul, kana and ideographs in value texts at 100 %, and the least one a box may
# shrink them to: below about 9 px their strokes run together.
VALUE_CJK_EM = 9.5
VALUE_CJK_LEAST_EM = 9.0
# The power and line switches show their state large, as the English "On"/"Off" the switch sets
# in its own font (14 px, capitals about 10 px); translated, the drawing sets their words.
STATE_SWITCHES = (0, 1, 6)
STATE_CAP = 10.0
STATE_CJK_EM = 13.0
# Boxes without room for a larger em: the ping-pong switch, whose label sits under its value, and
# the wobble's stereo switch between two knobs.
VALUE_CJK_EMS = {4: VALUE_CJK_LEAST_EM, 27: VALUE_CJK_LEAST_EM}
# A switch's two states in Hangul or ideographs are one character each, and a pair such as 開 and
# 關 or 켬 and 끔 differs only inside the strokes they share: at 9.5 px both are the same blob. On
# the switches that show nothing but that word (HQ, Link, Spring Dry ...) they stand at this em,
# where the inner strokes separate at 100 %.
SWITCH_CJK_EM = 13.0
SWITCH_WORDS = ("On", "Off")
# The least capital height a label may have: English is set to fit at its full size, a
# translation may come out smaller in the same place but not below what still reads at 100 %
# (a longer word gets a shorter one that musicians use, an abbreviation or a synonym).
ENGLISH_MIN_CAP = 6.0
# Two-line labels: the distance of their baselines in capitals, and the room kept above the
# first line's capitals for accents.
LINE_PITCH = 1.5
ACCENT_ROOM = 1.5
# How much smaller than the smallest English label a translation may come out: nothing a reader
# could see.
SIZE_TOLERANCE = 0.05
# Labels refused as too small, reported together.
TOO_SMALL = []
# The least room between a translated label and a value text on its line: a word space at the
# labels' size, clearly wider than their letter spacing.
WORD_SPACE = 3.0

# Each control's label and where it goes, in the control's own space: (text, box, alignment 0 left,
# 1 centre, 2 right). A label whose control has no room for it is drawn with the group labels,
# in the design space: OUTSIDE below. The two line switches show "On"/"Off" themselves and the
# quantisation switches draw their notes; the wobble's stereo switch names itself (MONO/STEREO).
def _top(w, x=2.0, y=2.5):
    """A label along the top of a control, clear of the control's top edge by room for accents."""
    return (x, y, w - 2 * x, LABEL_CAP)


LABELS = {
    0: ("POWER", (2, 40, 48, 9), 1),
    2: ("TIME", (2, 67, 258, 8), 1), 7: ("TIME", (2, 67, 258, 8), 1),
    # Clear of the card's right edge, which the control reaches.
    3: ("QUANT", (0.5, 2.5, 30.5, LABEL_CAP), 1), 8: ("QUANT", (0.5, 2.5, 30.5, LABEL_CAP), 1),
    4: ("PING PONG", (2, 15.5, 60, 8), 1),
    5: ("SYNC A/B", (3, 0, 64, 34), 0),
    9: ("TEMPO", _top(64, x=5), 1),  # clear of the card's edge, which the control reaches past
    10: ("BPM", _top(68), 1), 11: ("MS", _top(68), 1),
    12: ("MULTIPLY", (2.5, 0, 46, 32), 0), 13: ("MULTIPLY", (2.5, 0, 46, 32), 0),
    14: ("MODE", _top(34, x=1), 1),
    15: ("SPRING", (3.5, 5.4, 41, LABEL_CAP), 1), 16: ("FEEDBACK", _top(47, 1, 5.4), 1), 17: ("OUTPUT", _top(47, 1, 5.4), 1),
    18: ("MIX", _top(140), 1),
    19: ("KILL ALL", (4, 0, 60, 20), 0), 20: ("KILL FB", (4, 0, 60, 20), 0),
    21: ("INFINITE", (4, 0, 60, 20), 0), 22: ("SPRING HOLD", (4, 0, 60, 21), 0),
    23: ("TAPE", (4, 0, 59, 22), 0), 28: ("FILTER", (4, 0, 59, 22), 0),
    24: ("AMOUNT", (4, 2.2, 60, LABEL_CAP), 0), 25: ("LOFI", (4, 2.2, 60, LABEL_CAP), 0),
    26: ("WOBBLE", (4, 2.2, 37, LABEL_CAP), 0),
    29: ("AMOUNT", (4, 2.2, 60, LABEL_CAP), 0), 30: ("FREQ", (4, 2.2, 60, LABEL_CAP), 0),
    31: ("DRY PAN", _top(252, y=5), 1),
    32: ("LINK", (716, 56, 40, 25), 2),
    33: ("INPUT", (13, 2, 34, 21), 0), 34: ("INPUT", (13, 2, 34, 21), 0),
    35: ("PAN", (4, 0, 21, 25), 0), 36: ("PAN", (4, 0, 21, 25), 0),
    37: ("OUTPUT", _top(56), 1), 38: ("OUTPUT", _top(56), 1),
    39: ("BINAURAL", (2, 74, 66, 8), 1), 40: ("SPREAD", _top(70), 1),
    41: ("GLIDE", (4, 0, 95, 28), 0), 44: ("SPRING", (4, 0, 95, 28), 0),
    42: ("GLIDE TIME", (10, 2.5, 70, LABEL_CAP), 1), 46: ("DECAY", (10, 2.5, 66, LABEL_CAP), 1),
    43: ("MODE", (3.5, 4, 26.5, 24), 0), 47: ("MODE", (3.5, 4, 26.5, 24), 0),
    45: ("DRY", (0.5, 4, 25, 24), 0),
    48: ("HQ", (2, 2, 15, 18), 0),
    69: ("IN", (2, 3, 30, 16), 2), 70: ("OUT", (2, 3, 42, 16), 2),
}
OUTSIDE = {32}

# Group labels: text, the box it is set in (design space) and its colours.
GROUPS = [("DELAY A", (8, 6, 50, 26), ACCENT), ("DELAY B", (8, 168, 50, 24), ACCENT_B)]
GROUPS_ADV = [("PANNING", (658, 5, 80, LABEL_CAP), ACCENT), ("GAIN", (642, 338, 40, 22), INK)]

# Choice texts drawn as pictures: the multiplier's modes (steps, a ramp).
def _mode_icon(steps):
    path = PathBuilder()
    if steps:
        path.polyline([(0, 10), (5, 10), (5, 5), (10, 5), (10, 0), (15, 0)])
    else:
        path.polyline([(0, 10), (15, 0)])
    return path


CHOICE_ICONS = {14: {0: _mode_icon(True), 1: _mode_icon(False)}}
# Choice texts that differ from the value texts: the stereo switch of the wobble.
CHOICE_TEXTS = {27: ["MONO", "STEREO"]}

# How scale numbers read where the value's plain number would not (fractions, units, -inf).
MARK_TEXTS = {
    12: {0: "1/4", 1: "1/2", 2: "1", 3: "2", 4: "4"},
    13: {0.25: "1/4", 0.5: "1/2", 1: "1", 2: "2", 4: "4"},
    37: {-96: "-inf"}, 38: {-96: "-inf"},
    42: {10: "10ms", 10000: "10s"},
}
# Where a slider's scale numbers go: beside a vertical track, under a horizontal one (over it
# when the card ends below), or nowhere when only the ticks fit.
MARK_SIDE = {3: None, 8: None, 35: None, 36: None, 12: "above", 13: "above"}


def word(text, lang):
    return i18n.word(lang, text)


def fit_into_box(font, text, place, align, cap, baseline):
    """A translated label in the place the layout reserves for its English one, aligned as the
    English is: the English cap height and baseline; when wider than the place, the letter
    spacing goes first, then the size."""
    text, cap_k, x, _, tracking = font.layout(text, cap, place, align, LABEL_TRACKING)
    return (text, cap_k, x, baseline, tracking)


def english_label_layouts(font):
    """Per label key ("param <i>" or "group <text>"): the English layout
    (text, cap, x, baseline, tracking), the box its outline occupies, the place reserved for it
    and its alignment."""
    out = {}
    for i, (text, place, align) in LABELS.items():
        lay = font.layout(text, LABEL_CAP, place, align, LABEL_TRACKING)
        out["param %d" % i] = (lay, font.path(*lay).bounds(), place, align)
    for text, place, _ in GROUPS + GROUPS_ADV:
        lay = font.layout(text, LABEL_CAP, place, 0, LABEL_TRACKING)
        out["group " + text.lower()] = (lay, font.path(*lay).bounds(), place, 0)
    return out


def english_label_boxes(font):
    """Every label's box: [x, y, w, h] of its English outline."""
    return {key: lay[1] for key, lay in english_label_layouts(font).items()}


def clear_of(place, line, others):
    """`place` narrowed to keep a word space from the boxes in `others` that share the label's
    line (top, bottom): a longer word must not run into its control's value text."""
    x0, y, w, h = place
    x1 = x0 + w
    centre = x0 + w / 2
    for bx, by, bw, bh in others:
        if by >= line[1] or by + bh <= line[0]:
            continue
        if bx >= centre:
            x1 = min(x1, bx - WORD_SPACE)
        elif bx + bw <= centre:
            x0 = max(x0, bx + bw + WORD_SPACE)
    return (x0, y, max(x1 - x0, 0.0), h)


def label_layout(font, layouts, key, text, lang, others=()):
    """(text, cap, x, baseline, tracking) of a label in a language: English as laid out, others
    fitted into its place, clear of `others` (its control's value texts in that language)."""
    lay, _, place, align = layouts[key]
    if lang == "en":
        return lay
    place = clear_of(place, (lay[3] - lay[1], lay[3]), others)
    return fit_into_box(font, word(text, lang), place, align, cap=lay[1], baseline=lay[3])


def top_clear_of(lay, font, others):
    """How high a label `lay` (text, cap, x, baseline, tracking) may reach: 1 px under the value
    texts in `others` above its capitals."""
    text, cap, x, baseline, tracking = lay
    x1 = x + font.width(text, cap, tracking)
    top = -1e9
    for bx, by, bw, bh in others:
        if by + bh <= baseline - cap + 0.5 and bx < x1 and bx + bw > x:
            top = max(top, by + bh + 1.0)
    return top


def label_paths(font, layouts, key, text, lang, others=(), ceiling=-1e9):
    """The outline of a label in a language, one path per line: one line at the English size or
    as near it as the place allows; a word that would come out smaller than the smallest English
    label goes on two lines where the place is tall enough, else it is refused."""
    lay = label_layout(font, layouts, key, text, lang, others)
    # Ideographs are taller than capitals, less so where a value text above or the card's top
    # edge (`ceiling`) leaves less room.
    top = max(top_clear_of(lay, font, others), ceiling)
    path = font.path(*lay)
    while path.bounds()[1] < top and getattr(font, "cjk_size", 1.0) > 0.9:
        font = font.sized(max(0.9, font.cjk_size - (top - path.bounds()[1]) / lay[1] - 0.01))
        lay = label_layout(font, layouts, key, text, lang, others)
        path = font.path(*lay)
    least = ENGLISH_MIN_CAP if lang == "en" else smallest_english_cap(layouts)
    if font.letter_height(lay[0], lay[1]) >= least - SIZE_TOLERANCE:
        return [path]
    two = two_line_paths(font, layouts, key, lay[0], others, least)
    if two is not None:
        return two
    TOO_SMALL.append("make_drawing: %s label %s %r would be %.2f px high, under %.2f px: choose a shorter "
                     "word" % (lang, key, lay[0], font.letter_height(lay[0], lay[1]), least))
    return [path]


def two_line_paths(font, layouts, key, text, others, least):
    """`text` broken at the space nearest its middle into two lines at the English size, centred
    on the English line, each fitted to the place's width; None where it has no space, the place
    is not tall enough or a line would still be smaller than `least`."""
    spaces = [k for k, ch in enumerate(text) if ch == " "]
    (_, cap, _, baseline, _), _, place, align = layouts[key]
    x, y, w, h = place
    pitch = cap * LINE_PITCH
    centre = baseline - cap / 2
    baselines = (centre - pitch / 2 + cap / 2, centre + pitch / 2 + cap / 2)
    if not spaces or baselines[0] - cap - ACCENT_ROOM < y or baselines[1] > y + h:
        return None
    cut = min(spaces, key=lambda k: abs(2 * k - len(text)))
    lines = (text[:cut], text[cut + 1:])
    place = clear_of(place, (y, y + h), others)
    paths = []
    for line, base in zip(lines, baselines):
        line, cap_k, lx, _, tracking = font.layout(line, cap, place, align, LABEL_TRACKING)
        if font.letter_height(line, cap_k) < least - SIZE_TOLERANCE:
            return None
        paths.append(font.path(line, cap_k, lx, base, tracking))
    return paths


def smallest_english_cap(layouts):
    """The capitals of the smallest English label: no translation is set smaller."""
    return min(lay[0][1] for lay in layouts.values())


# ---------------------------------------------------------------------------------------------
# The drawings

def group_labels(font, layouts, lang, advanced):
    out = []
    for text, box, colours in (GROUPS_ADV if advanced else GROUPS):
        for path in label_paths(font, layouts, "group " + text.lower(), text, lang,
                                ceiling=card_top(box[0], box[1]) + CARD_MARGIN):
            out.append(themed(path, "group " + text.lower(), fill, colours, text=word(text, lang)))
    # Labels of controls without room for them inside.
    for i in sorted(OUTSIDE):
        if (i >= 23) == advanced:
            x, y = LABELS[i][1][0], LABELS[i][1][1]
            for path in label_paths(font, layouts, "param %d" % i, LABELS[i][0], lang,
                                    ceiling=card_top(x, y) + CARD_MARGIN):
                out.append(themed(path, "label %d" % i, fill, MUTED, text=word(LABELS[i][0], lang)))
    return out


# The cards the controls sit on, in design space; texts keep CARD_MARGIN inside their edges.
CARDS = {"delay": (3, 3, 356, 302), "master": (362, 3, 137, 302), "tape": (564, 2, 84, 332),
         "pan": (652, 2, 248, 334)}
CARD_MARGIN = 1.6


def card_top(x, y):
    """The top of the card under the point (x, y) in design space; 0 (the window) off the cards."""
    for cx, cy, cw, ch in CARDS.values():
        if cx <= x <= cx + cw and cy <= y <= cy + ch:
            return cy
    return 0


def layout_rect(name):
    """A rectangle of the editor's layout (productdef/WYLayoutSpecs.h), where the editor places the
    containers the drawing's strips lie under."""
    text = (ROOT / "productdef" / "WYLayoutSpecs.h").read_text()
    found = re.search(r"WYRectangle %s\{([^}]*)\}" % name, text)
    if found is None:
        raise SystemExit("make_drawing: no %s in productdef/WYLayoutSpecs.h" % name)
    return tuple(float(v.strip().rstrip("f")) for v in found.group(1).split(","))


def shaded(tag, rect, colours):
    """A rectangle shaded from top to bottom; colours: (light top, bottom), (dark top, bottom)."""
    x, y, w, h = rect
    return element(PathBuilder().rect(x, y, w, h), tag, vgradient(colours[0][0], colours[0][1], y, y + h),
                   vgradient(colours[1][0], colours[1][1], y, y + h))


def card(tag, rect, corner, shadow_radius, shadow_clip):
    """A rounded card with a soft shadow under it (the shadow element itself draws no fill)."""
    x, y, w, h = rect
    return [element(PathBuilder().rrect(x, y + 1.5, w, h, corner), tag + " shadow",
                    {"shadow": [shadow_radius, 0.18, shadow_clip, 0xFF2A2030]},
                    {"shadow": [shadow_radius, 0.5, shadow_clip, 0xFF000000]}),
            element(PathBuilder().rrect(x, y, w, h, corner), tag,
                    {**fill(CARD[0]), **stroke(CARD_EDGE[0], 1)},
                    {**fill(CARD[1]), **stroke(CARD_EDGE[1], 1)})]


def background(font, controls):
    bg = []
    bg.append(shaded("page", (0, 0, 562, 360), PAGE))
    bg += card("card delay", CARDS["delay"], 9, 6, [0, 0, 562, 360])
    bg += card("card master", CARDS["master"], 9, 6, [0, 0, 562, 360])
    # Line A and line B share the card; a dashed rule separates them.
    rule = PathBuilder().polyline([(10, 165.5), (352, 165.5)])
    bg.append(element(rule, "divider", {"stroke": [DIVIDER[0], 1], "dash": [[3, 3], 0]},
                      {"stroke": [DIVIDER[1], 1], "dash": [[3, 3], 0]}))
    # Accent bars beside the line titles.
    for tag, y, colours in (("accent a", 10, ACCENT), ("accent b", 172, ACCENT_B)):
        bg.append(themed(PathBuilder().rrect(3, y, 2.5, 16, 1.25), tag, fill, colours))
    # Plates behind the tempo value: their tint tells BPM from MS at a glance. Each shows only
    # while the other control is hidden.
    x, y, _, _ = controls[10].rect
    ax, ay, aw, ah = controls[10].area
    plate = (x + ax, y + ay, aw, ah)
    bg.append(themed(PathBuilder().rrect(*plate, 5), "tempo bpm plate", fill, TEMPO_BPM,
                     hideIfParametersVisible=[11]))
    bg.append(themed(PathBuilder().rrect(*plate, 5), "tempo ms plate", fill, TEMPO_MS,
                     hideIfParametersVisible=[10]))
    mx, my, mw, mh = controls[12].rect
    bg.append(themed(PathBuilder().rrect(mx + 2, my + 2, mw - 4, mh - 4, 6), "multiplier continuous plate",
                     fill, TEMPO_BPM, hideIfParametersVisible=[12]))
    # Toolbar and footer strips, and the side column, which runs the window's full height: its
    # last task button (the plug-in menu) sits at its foot, beside the footer, not on it.
    bg.append(themed(PathBuilder().rect(0, 308, 500, 30), "toolbar", fill, BAR))
    bg.append(themed(PathBuilder().rect(*layout_rect("footerBounds")), "footer", fill, FOOT))
    bg.append(shaded("side column", layout_rect("sideColumnBounds"), SIDE))
    # A hand-drawn tape line across the footer: the outline is jittered.
    tape = PathBuilder().polyline([(206, 349), (440, 349)])
    bg.append(element(tape, "tape line", stroke(0x55784785, 1.2), stroke(0x66AB7AB8, 1.2), shake=[6, 1.1]))
    # The word mark with a soft glow under it.
    mark = font.fitted("KL52", 7.5, (10, 340, 60, 18), align=0, tracking=1.2)
    mx, my, mw, mh = mark.bounds()
    bg.append(element(PathBuilder().rrect(mx - 3, my - 2, mw + 6, mh + 4, 5), "mark glow", fill(0x40AB7AB8),
                      fill(0x55784785), blur=[9]))
    bg.append(themed(mark, "mark", fill, INK))
    return bg


def background_adv(controls):
    adv = []
    adv.append(shaded("pane", (562, 0, 340, 360), ADV))
    adv += card("card tape", CARDS["tape"], 8, 5, [562, 0, 340, 360])
    adv += card("card pan", CARDS["pan"], 8, 5, [562, 0, 340, 360])
    # Tape and filter share their card; glide and spring share theirs.
    for tag, pts in (("divider tape", [(568, 196.5), (644, 196.5)]),
                     ("divider pan", [(656, 242.5), (896, 242.5)])):
        adv.append(element(PathBuilder().polyline(pts), tag, {"stroke": [DIVIDER[0], 1], "dash": [[3, 3], 0]},
                           {"stroke": [DIVIDER[1], 1], "dash": [[3, 3], 0]}))
    adv.append(themed(PathBuilder().rect(562, 338, 340, 22), "pane footer", fill, FOOT))
    # The gain readouts print white: each sits on a dark plate of its own.
    for i in (69, 70):
        x, y, _, _ = controls[i].rect
        ax, ay, aw, ah = controls[i].area
        adv.append(themed(PathBuilder().rrect(x + ax, y + ay, aw, ah, 3), "gain plate", fill, GAIN_PLATE))
    return adv


def _number(v):
    return ("%d" % v) if v == int(v) else ("%g" % v)


def slider_background(numbers, c):
    """The track of a slider along its track rectangle, a tick at every scale point and the
    scale numbers beside the ticks. Numbers are the same in every language."""
    out = []
    ax, ay, aw, ah = c.area
    half = c.handle / 2
    if c.horizontal:
        mid = ay + ah / 2
        out.append(themed(PathBuilder().rrect(ax - 1.5, mid - 1.5, aw + 3, 3, 1.5), "track", fill, TRACK))
    else:
        mid = ax + aw / 2
        out.append(themed(PathBuilder().rrect(mid - 1.5, ay - 1.5, 3, ah + 3, 1.5), "track", fill, TRACK))
    side = MARK_SIDE.get(c.index, "beside" if not c.horizontal else "below")
    texts = MARK_TEXTS.get(c.index, {})
    w, h = c.rect[2], c.rect[3]
    for value, start, end in c.marks:
        at = (start + end) / 2
        tick = PathBuilder()
        if c.horizontal:
            tick.rect(at - 0.5, mid - 4.5, 1, 9)
        else:
            tick.rect(mid - 4.5, at - 0.5, 9, 1)
        out.append(themed(tick, "tick", fill, TICK))
        if side is None:
            continue
        text = texts.get(value, _number(value))
        tw = numbers.width(text, MARK_CAP, 0.2)
        if side == "beside":
            box = (mid - half - 1.5 - tw, at - MARK_CAP / 2, tw, MARK_CAP)
        else:
            top = mid + half + 1.5 if side == "below" else mid - half - 1.5 - MARK_CAP
            x = min(max(at - tw / 2, 3.5), w - 3.5 - tw)  # clear of a card edge the control reaches
            box = (x, top, tw, MARK_CAP)
        path = numbers.path(text, MARK_CAP, box[0], box[1] + MARK_CAP, 0.2)
        out.append(themed(path, "mark label", fill, MUTED, text=text))
    return out


def value_path(font, text, cap, box, em=None):
    """A value text centred in box (x, y, w, h). Hangul, kana and ideographs stand at an em of
    `em` (VALUE_CJK_EM unless given), where their strokes separate at 100 %, shrunk only as far
    as the box's width needs and never under VALUE_CJK_LEAST_EM: 開 and 關 must not be the same
    blob. They are centred on their own height, which is a capital's and more."""
    cjk = font.with_em(em or VALUE_CJK_EM, cap)
    if cjk is font or not cjk.has_cjk(text):
        return font.plain().fitted(text, cap, box, align=1, tracking=0.2)
    text, cap_k, x, _, tracking = cjk.layout(text, cap, box, align=1, tracking=0.2)
    if cjk.em(cap_k) < VALUE_CJK_LEAST_EM - 1e-6:
        raise SystemExit("make_drawing: value text %r would stand at an em of %.2f px in %s, under %.1f px: "
                         "choose a shorter word" % (text, cjk.em(cap_k), box, VALUE_CJK_LEAST_EM))
    return cjk.path(text, cap_k, x, box[1] + (box[3] + cap_k * cjk.cjk_size) / 2, tracking)


def param_drawings(font, layouts, controls, lang):
    labels, strings, value_boxes = {}, {}, {}
    for i, c in controls.items():
        if not c.values or i >= 49:
            continue  # the quantisation switches draw their notes
        ax, ay, aw, ah = c.area
        per_value = {}
        if i in STATE_SWITCHES:
            if lang == "en":
                continue  # English "On"/"Off" are set by the switch in its own font
            for v, text in enumerate(c.values):
                if word(text, lang) == text:
                    continue  # the English word: the switch sets it in its own font, as for English
                path = value_path(font, word(text, lang), STATE_CAP, (ax + 3, ay, aw - 6, ah), STATE_CJK_EM)
                per_value[str(v)] = {lang: [themed(path, "value", fill, c.colours, text=word(text, lang))]}
        elif i in CHOICE_ICONS:
            if lang != "en":
                continue  # pictures: the English drawing serves every language
            for v, icon in CHOICE_ICONS[i].items():
                per_value[str(v)] = {lang: [themed(icon, "value", lambda c: stroke(c, 1.5), INK)]}
        else:
            for v, text in enumerate(CHOICE_TEXTS.get(i, c.values)):
                # The box's whole width less a pixel each side: wider words keep their size.
                em = VALUE_CJK_EMS.get(i, SWITCH_CJK_EM if text in SWITCH_WORDS else None)
                path = value_path(font, word(text, lang), VALUE_CAP, (ax + 1, ay, aw - 2, ah), em)
                per_value[str(v)] = {lang: [themed(path, "value", fill, INK, text=word(text, lang))]}
                value_boxes.setdefault(i, []).append(path.bounds())
        strings[str(i)] = per_value
    for i, (text, _, _) in LABELS.items():
        if i in OUTSIDE:
            continue
        x, y = controls[i].rect[:2]
        ceiling = card_top(x + LABELS[i][1][0], y + LABELS[i][1][1]) + CARD_MARGIN - y
        paths = label_paths(font, layouts, "param %d" % i, text, lang, value_boxes.get(i, ()), ceiling)
        labels[str(i)] = {lang: [themed(path, "label", fill, SIDE_INK if i == 0 else MUTED, text=word(text, lang))
                                 for path in paths]}
    return labels, strings


def param_backgrounds(numbers, controls):
    out = {}
    for i, c in controls.items():
        if c.kind == 0:
            out[str(i)] = slider_background(numbers, c)
    # The tempo fields and the multiplier: a frame round the control, under anything else; the
    # stereo switch is framed so that it reads as a button, not as a label.
    for i, inset, corner in ((10, 1, 4), (11, 1, 4), (12, 1, 4), (13, 1, 4), (27, 0.5, 3)):
        x, y, w, h = controls[i].rect
        frame = PathBuilder().rrect(inset, inset, w - 2 * inset, h - 2 * inset, corner)
        out[str(i)] = [element(frame, "frame", stroke(CARD_EDGE[0], 1), stroke(CARD_EDGE[1], 1))] + out.get(str(i), [])
    return out


def check_legible(layouts):
    """English labels keep their capitals at the size that reads at 100 %."""
    small = {key: round(lay[0][1], 2) for key, lay in layouts.items() if lay[0][1] < ENGLISH_MIN_CAP}
    if small:
        raise SystemExit("make_drawing: labels too small to read: %s" % small)


def build():
    font = TextFont()
    numbers = NarrowDigits()
    controls = read_product()
    layouts = english_label_layouts(font)
    check_legible(layouts)
    labels, strings = param_drawings(font, layouts, controls, "en")
    doc = {
        "bg": background(font, controls),
        "bg-adv": background_adv(controls),
        "clump-labels": {"en": group_labels(font, layouts, "en", False)},
        "clump-labels-adv": {"en": group_labels(font, layouts, "en", True)},
        "param-labels": labels,
        "param-bgs": param_backgrounds(numbers, controls),
        "param-string-translations": strings,
        "hud-controls": {},
        "flags": {"arm": []},
    }
    doc["md5"] = hashlib.md5(dumps(doc).encode()).hexdigest()
    translations = {"clump-labels": {}, "clump-labels-adv": {}, "param-labels": {}, "param-string-translations": {}}
    for lang, lang_font in i18n.fonts(font, PathBuilder, OutlinePen).items():
        lang_labels, lang_strings = param_drawings(lang_font, layouts, controls, lang)
        translations["clump-labels"][lang] = group_labels(lang_font, layouts, lang, False)
        translations["clump-labels-adv"][lang] = group_labels(lang_font, layouts, lang, True)
        for i, per_lang in lang_labels.items():
            translations["param-labels"].setdefault(i, {}).update(per_lang)
        for i, per_value in lang_strings.items():
            for v, per_lang in per_value.items():
                translations["param-string-translations"].setdefault(i, {}).setdefault(v, {}).update(per_lang)
    i18n.report_missing()
    if TOO_SMALL:
        raise SystemExit("\n".join(TOO_SMALL))
    return dumps(doc), dumps(translations)


def dumps(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def main():
    outputs = dict(zip((DOCUMENT, TRANSLATIONS), build()))
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        stale = [p for p, text in outputs.items()
                 if not p.exists() or gzip.decompress(p.read_bytes()).decode() != text]
        for p in stale:
            print(f"make_drawing: {p.relative_to(ROOT)} is stale "
                  "(run /usr/bin/python3 resources/drawing/make_drawing.py)", file=sys.stderr)
        return 1 if stale else 0
    for p, text in outputs.items():
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(gzip.compress(text.encode(), compresslevel=9, mtime=0))
        print(f"wrote {p.relative_to(ROOT)}: {len(text)} bytes of JSON, {p.stat().st_size} compressed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

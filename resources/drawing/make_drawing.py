#!/usr/bin/python3
"""Builds the editor's drawing description and its second-language translations file:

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
WEIGHT = 620  # semi-bold: small labels stay legible on both themes

# Parameters whose controls the editor can hide (tempo BPM/MS, discrete/continuous multiplier).
HIDEABLE = (10, 11, 12, 13)

# Colours, 0xAARRGGBB: light theme first, dark second.
PAGE = ((0xFFECEAF0, 0xFFDEDBE4), (0xFF1C1B21, 0xFF141318))
CARD = (0xFFFBFAFC, 0xFF26252D)
CARD_EDGE = (0xFFD4D0DA, 0xFF393743)
BAR = (0xFFE2DFE7, 0xFF19181D)
FOOT = (0xFFD8D4DE, 0xFF111015)
SIDE = ((0xFF7A4A87, 0xFF5A3566), (0xFF4E3158, 0xFF2E1D35))
ADV = ((0xFFE6E3EA, 0xFFD9D5DF), (0xFF17161B, 0xFF101014))
INK = (0xFF4A4452, 0xFFC9C3D1)
MUTED = (0xFF8A8392, 0xFF7D7786)
ACCENT = (0xFF784785, 0xFFAB7AB8)
ACCENT_B = (0xFFCE5724, 0xFFDE7447)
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
        """Text centred vertically in box (x, y, w, h), shrunk to fit its width; align 0 left,
        1 centre."""
        bx, by, bw, bh = box
        w = self.width(text, cap_px, tracking)
        if w > bw:
            cap_px *= bw / w
            tracking *= bw / w
            w = bw
        x = bx + (bw - w) / 2 if align == 1 else bx
        baseline = by + (bh + cap_px) / 2
        return self.path(text, cap_px, x, baseline, tracking)


# ---------------------------------------------------------------------------------------------
# The product definition

def read_product():
    sections = gt.read_sections(ROOT / "productdef" / "data" / "host_parameters.txt")
    names, rects, values, areas = {}, {}, {}, {}
    for row in gt.section(sections, "identity"):
        names[int(row["index"])] = gt.text(row["mname"])
    for row in gt.section(sections, "geometry"):
        i = int(row["index"])
        rects[i] = [float(v) for v in row["mbounds x, y, w, h"].split(",")]
        areas[i] = [float(v) for v in row["mvaluearea x, y, w, h"].split(",")]
    for row in gt.section(sections, "value texts"):
        for i in gt.int_list(row["index"]):
            values[i] = gt.texts(row["value texts"])
    kinds = {int(r["index"]): int(r["control kind"]) for r in gt.section(sections, "kinds")}
    return names, rects, areas, values, kinds


# The label each control shows (quantisation switches show note symbols drawn by the control).
LABELS = {
    0: "POWER", 1: "ON", 2: "TIME", 3: "QUANTIZE", 4: "PING PONG", 5: "SYNC A/B", 6: "ON",
    7: "TIME", 8: "QUANTIZE", 9: "MODE", 10: "BPM", 11: "MS", 12: "MULTIPLY", 13: "MULTIPLY",
    14: "MODE", 15: "SPRING", 16: "FEEDBACK", 17: "OUTPUT", 18: "MIX", 19: "KILL ALL",
    20: "KILL FB", 21: "INFINITE", 22: "SPRING HOLD", 23: "TAPE", 24: "AMOUNT", 25: "LOFI",
    26: "WOBBLE", 27: "STEREO", 28: "FILTER", 29: "AMOUNT", 30: "FREQ", 31: "DRY PAN",
    32: "LINK", 33: "INPUT", 34: "INPUT", 35: "PAN", 36: "PAN", 37: "OUTPUT", 38: "OUTPUT",
    39: "BINAURAL", 40: "SPREAD", 41: "GLIDE", 42: "GLIDE TIME", 43: "MODE", 44: "SPRING",
    45: "DRY", 46: "DECAY", 47: "MODE", 48: "HQ", 69: "IN", 70: "OUT",
}

# Group labels: text and the free box it is centred in, (x, y, w, h) in the design space.
GROUPS = [("DELAY A", (8, 6, 50, 26), ACCENT), ("DELAY B", (8, 168, 50, 24), ACCENT_B),
          ("TEMPO", (8, 246, 50, 26), MUTED)]
GROUPS_ADV = [("PANNING", (656, 58, 96, 20), ACCENT), ("GAIN", (640, 340, 58, 18), MUTED)]


# ---------------------------------------------------------------------------------------------
# The drawings

def label_elements(font, groups, lang, small=5.2):
    out = []
    for text, box, colours in groups:
        word = i18n.word(lang, text)
        path = font.fitted(word, small, box, align=0, tracking=0.9)
        out.append(themed(path, "group " + text.lower(), fill, colours))
    return out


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


def background(font, rects):
    bg = []
    bg.append(shaded("page", (0, 0, 562, 360), PAGE))
    bg += card("card delay", (3, 3, 356, 302), 9, 6, [0, 0, 562, 360])
    bg += card("card master", (362, 3, 135, 302), 9, 6, [0, 0, 562, 360])
    # Line A and line B share the card; a dashed rule separates them.
    rule = PathBuilder().polyline([(10, 165.5), (352, 165.5)])
    bg.append(element(rule, "divider", {"stroke": [DIVIDER[0], 1], "dash": [[3, 3], 0]},
                      {"stroke": [DIVIDER[1], 1], "dash": [[3, 3], 0]}))
    # Accent bars beside the line titles.
    for tag, y, colours in (("accent a", 10, ACCENT), ("accent b", 172, ACCENT_B)):
        bg.append(themed(PathBuilder().rrect(3, y, 2.5, 16, 1.25), tag, fill, colours))
    # Plates behind the tempo value: their tint tells BPM from MS at a glance. Each shows only
    # while the other control is hidden.
    tx, ty, tw, th = rects[10]
    bg.append(themed(PathBuilder().rrect(tx + 2, ty + 2, tw - 4, th - 4, 5), "tempo bpm plate", fill,
                     TEMPO_BPM, hideIfParametersVisible=[11]))
    bg.append(themed(PathBuilder().rrect(tx + 2, ty + 2, tw - 4, th - 4, 5), "tempo ms plate", fill,
                     TEMPO_MS, hideIfParametersVisible=[10]))
    mx, my, mw, mh = rects[12]
    bg.append(themed(PathBuilder().rrect(mx + 2, my + 2, mw - 4, mh - 4, 6), "multiplier continuous plate",
                     fill, TEMPO_BPM, hideIfParametersVisible=[12]))
    # Toolbar and footer strips, and the side column.
    bg.append(themed(PathBuilder().rect(0, 308, 500, 30), "toolbar", fill, BAR))
    bg.append(themed(PathBuilder().rect(0, 338, 562, 22), "footer", fill, FOOT))
    bg.append(shaded("side column", (500, 0, 62, 338), SIDE))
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


def background_adv(rects):
    adv = []
    adv.append(shaded("pane", (562, 0, 340, 360), ADV))
    adv += card("card tape", (564, 2, 84, 332), 8, 5, [562, 0, 340, 360])
    adv += card("card pan", (652, 2, 248, 334), 8, 5, [562, 0, 340, 360])
    # Tape and filter share their card; glide and spring share theirs.
    for tag, pts in (("divider tape", [(568, 193.5), (644, 193.5)]),
                     ("divider pan", [(656, 242.5), (896, 242.5)])):
        adv.append(element(PathBuilder().polyline(pts), tag, {"stroke": [DIVIDER[0], 1], "dash": [[3, 3], 0]},
                           {"stroke": [DIVIDER[1], 1], "dash": [[3, 3], 0]}))
    adv.append(themed(PathBuilder().rect(562, 338, 340, 22), "pane footer", fill, FOOT))
    return adv


def param_drawings(font, rects, areas, values, lang):
    labels, strings = {}, {}
    for i, text in LABELS.items():
        x, y, w, h = rects[i]
        ax, ay, aw, ah = areas[i]
        word = i18n.word(lang, text)
        # Above the value area when there is room, else in the strip left of it, else along the
        # bottom edge (where a knob's arc leaves its gap).
        if ay >= 10:
            box, align = (2, 1, w - 4, min(ay, 12) - 1), 1
        elif ax >= 30:
            box, align = (3, 0, ax - 5, h), 0
        else:
            box, align = (2, h - 8, w - 4, 7), 1
        path = font.fitted(word, 4.6, box, align=align, tracking=0.5)
        labels[str(i)] = {lang: [themed(path, "label", fill, MUTED)]}
    for i, texts in values.items():
        if i >= 49 or i in (0, 1, 6):
            continue  # switches draw their own state
        ax, ay, aw, ah = areas[i]
        per_value = {}
        for v, text in enumerate(texts):
            word = i18n.word(lang, text)
            path = font.fitted(word, 6.0, (ax + 2, ay, aw - 4, ah), align=1, tracking=0.2)
            per_value[str(v)] = {lang: [themed(path, "value", fill, INK)]}
        strings[str(i)] = per_value
    return labels, strings


def param_backgrounds(rects):
    out = {}
    for i in HIDEABLE:
        x, y, w, h = rects[i]
        frame = PathBuilder().rrect(1, 1, w - 2, h - 2, 4)
        out[str(i)] = [element(frame, "frame", stroke(CARD_EDGE[0], 1), stroke(CARD_EDGE[1], 1))]
    return out


def build():
    font = TextFont()
    names, rects, areas, values, kinds = read_product()
    labels, strings = param_drawings(font, rects, areas, values, "en")
    doc = {
        "bg": background(font, rects),
        "bg-adv": background_adv(rects),
        "clump-labels": {"en": label_elements(font, GROUPS, "en")},
        "clump-labels-adv": {"en": label_elements(font, GROUPS_ADV, "en")},
        "param-labels": labels,
        "param-bgs": param_backgrounds(rects),
        "param-string-translations": strings,
        "hud-controls": {},
        "flags": {"arm": []},
    }
    doc["md5"] = hashlib.md5(dumps(doc).encode()).hexdigest()
    translations = {"clump-labels": {}, "clump-labels-adv": {}, "param-labels": {}, "param-string-translations": {}}
    for lang, lang_font in i18n.fonts(font, PathBuilder, OutlinePen).items():
        lang_labels, lang_strings = param_drawings(lang_font, rects, areas, values, lang)
        translations["clump-labels"][lang] = label_elements(lang_font, GROUPS, lang)
        translations["clump-labels-adv"][lang] = label_elements(lang_font, GROUPS_ADV, lang)
        for i, per_lang in lang_labels.items():
            translations["param-labels"].setdefault(i, {}).update(per_lang)
        for i, per_value in lang_strings.items():
            for v, per_lang in per_value.items():
                translations["param-string-translations"].setdefault(i, {}).setdefault(v, {}).update(per_lang)
    i18n.report_missing()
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

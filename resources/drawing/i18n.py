"""The editor's drawn texts in its eight further languages, for make_drawing.py.

The words come from resources/drawing/translations/<code>.json ({"words": {English: translated}}),
one file per language, written by us. A word a table lacks is drawn in English (and reported), so
a language never shows an empty place.

Each translated text goes into the very box its English text was fitted into, with the same
alignment: centred vertically, shrunk when wider or taller than the box, never taller than the
English capitals. Latin letters, digits and signs come from the English text font (Inter);
Hangul, kana and Han characters from WenQuanYi Micro Hei (Debian's fonts-wqy-microhei, under the
Apache License 2.0, which lets us embed its outlines), a full ideograph as tall as an English
capital.
"""
import json
import sys
from pathlib import Path

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

TABLES = Path(__file__).resolve().parent / "translations"
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
# The reference for the height of CJK text: the ink of a full-square ideograph.
CJK_REFERENCE = "国"

# The codes of the drawing description, in the editor's language order.
LANGUAGES = ("ko", "ja", "pt", "fr", "it", "es", "zh-Hans", "zh-Hant")

_tables = {}
_missing = {}


def table(lang):
    if lang not in _tables:
        data = json.loads((TABLES / f"{lang}.json").read_text(encoding="utf-8"))
        _tables[lang] = data["words"]
    return _tables[lang]


def word(lang, text):
    """`text` in `lang`; English when the table lacks it."""
    if lang == "en":
        return text
    found = table(lang).get(text)
    if found is None:
        _missing.setdefault(lang, set()).add(text)
        return text
    return found


def report_missing(out=sys.stderr):
    for lang in sorted(_missing):
        print(f"make_drawing: no {lang} word for {sorted(_missing[lang])}; drawn in English", file=out)


class _RecordingPen(BasePen):
    """Glyph outlines in design pixels at scale 1, on baseline 0, kept as (verb, points)."""

    def __init__(self, glyphset, ops, scale, x0):
        super().__init__(glyphset)
        self.ops, self.s, self.x0 = ops, scale, x0

    def _p(self, pt):
        return (self.x0 + pt[0] * self.s, -pt[1] * self.s)

    def _moveTo(self, pt):
        self.ops.append(("move", [self._p(pt)]))

    def _lineTo(self, pt):
        self.ops.append(("line", [self._p(pt)]))

    def _qCurveToOne(self, p1, p2):
        self.ops.append(("quad", [self._p(p1), self._p(p2)]))

    def _curveToOne(self, p1, p2, p3):
        self.ops.append(("cubic", [self._p(p1), self._p(p2), self._p(p3)]))

    def _closePath(self):
        self.ops.append(("close", []))


class _Face:
    def __init__(self, glyphs, cmap, unit):
        self.glyphs, self.cmap, self.unit = glyphs, cmap, unit  # unit: design px per font unit at cap 1


class LanguageFont:
    """The English text font's interface (`fitted`) for one further language."""

    _cjk = None

    def __init__(self, latin, builder, cjk):
        self.builder = builder
        self.latin = _Face(latin.glyphs, latin.cmap, 1.0 / latin.cap)
        self.cjk = self._cjk_face() if cjk else None

    @classmethod
    def _cjk_face(cls):
        if cls._cjk is None:
            font = TTFont(CJK_FONT, fontNumber=0)
            glyphs = font.getGlyphSet()
            cmap = font.getBestCmap()
            from fontTools.pens.boundsPen import BoundsPen
            pen = BoundsPen(glyphs)
            glyphs[cmap[ord(CJK_REFERENCE)]].draw(pen)
            _, y0, _, y1 = pen.bounds
            cls._cjk = _Face(glyphs, cmap, 1.0 / (y1 - y0))
        return cls._cjk

    def _face(self, ch):
        if self.cjk is not None and ord(ch) >= 0x2E80 and ord(ch) in self.cjk.cmap:
            return self.cjk
        if ord(ch) in self.latin.cmap or self.cjk is None:
            return self.latin
        return self.cjk

    def _layout(self, text, cap_px, tracking):
        """Outline ops at x 0 on baseline 0, and the advance width."""
        ops, x = [], 0.0
        for k, ch in enumerate(text):
            face = self._face(ch)
            glyph = face.glyphs[face.cmap.get(ord(ch), ".notdef")]
            s = cap_px * face.unit
            glyph.draw(_RecordingPen(face.glyphs, ops, s, x))
            x += glyph.width * s + (tracking if k < len(text) - 1 else 0.0)
        return ops, x

    def fitted(self, text, cap_px, box, align=1, tracking=0.0):
        """Like the English font's: `text` in box (x, y, w, h), centred vertically, shrunk to fit;
        align 0 left, 1 centre. Shrinks to the box's height as well (accents, CJK)."""
        bx, by, bw, bh = box
        ops, width = self._layout(text, cap_px, tracking)
        ys = [p[1] for _, pts in ops for p in pts] or [0.0]
        top, bottom = min(ys), max(ys)
        k = min(1.0, bw / width if width > 0 else 1.0, bh / (bottom - top) if bottom > top else 1.0)
        width, top, bottom, cap = width * k, top * k, bottom * k, cap_px * k
        x = bx + (bw - width) / 2 if align == 1 else bx
        if self.cjk is not None:
            baseline = by + (bh - (bottom - top)) / 2 - top  # the ink centred
        else:
            baseline = by + (bh + cap) / 2  # the capitals centred, as in English
            baseline += max(0.0, by - (baseline + top))  # an accent kept inside the box
            baseline -= max(0.0, baseline + bottom - (by + bh))  # and a descender
        path = self.builder()
        for verb, pts in ops:
            xy = [c for p in pts for c in (x + p[0] * k, baseline + p[1] * k)]
            getattr(path, verb)(*xy)
        return path


def fonts(latin, builder):
    """{code: font} for every further language; `latin` is the English text font, `builder` the
    path class its outlines go into."""
    return {lang: LanguageFont(latin, builder, lang in ("ko", "ja", "zh-Hans", "zh-Hant")) for lang in LANGUAGES}

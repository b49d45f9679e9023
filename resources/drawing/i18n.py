"""The editor's drawn texts in its eight further languages, for make_drawing.py.

The words come from resources/drawing/translations/<code>.json ({"words": {English: translated}}),
one file per language, written by us. A word a table lacks is drawn in English (and reported), so
a language never shows an empty place.

A language's font (`fonts`) has the English text font's interface, so the generator sets a
translation where and as it sets English: in the place the layout reserves for the English label,
aligned as it, at the English cap height and baseline, smaller when wider than the place, never
larger. Latin letters, digits and signs come from the English text font (Inter); Hangul, kana
and Han characters from WenQuanYi Micro Hei (Debian's fonts-wqy-microhei, under the Apache
License 2.0, which lets us embed its outlines), a full ideograph CJK_SIZE times as tall as an
English capital and standing on the baseline.
"""
import json
import sys
from pathlib import Path

from fontTools.pens.boundsPen import BoundsPen, ControlBoundsPen
from fontTools.ttLib import TTFont

TABLES = Path(__file__).resolve().parent / "translations"
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
# The reference for the height of CJK text: the ink of a full-square ideograph.
CJK_REFERENCE = "国"
# How far the emboldening copies of a CJK glyph lie apart, in cap heights.
CJK_BOLD = 0.05
# The height of a full ideograph in cap heights: its strokes need more room than a capital's to
# read at the labels' size.
CJK_SIZE = 1.2
# The share of the letter spacing kept between two CJK characters.
CJK_TRACKING = 0.3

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


def fit_layout(font, text, cap_px, box, align=1, tracking=0.0):
    """(text, cap height, x, baseline, tracking) of `text` in `font`, centred vertically in box
    (x, y, w, h) on the capitals and fitted to its width (the letter spacing goes first, then
    the size); align 0 left, 1 centre, 2 right. Shared by the English font and the others."""
    bx, by, bw, bh = box
    w = font.width(text, cap_px, tracking)
    if w > bw and tracking > 0:
        tracking = max(0.0, tracking - (w - bw) / max(len(text) - 1, 1))
        w = font.width(text, cap_px, tracking)
    if w > bw:
        cap_px *= bw / w
        tracking *= bw / w
        w = bw
    x = bx + (bw - w) / 2 if align == 1 else bx + bw - w if align == 2 else bx
    return text, cap_px, x, by + (bh + cap_px) / 2, tracking


class _Face:
    def __init__(self, glyphs, cmap, unit, lift=0.0, bold=0.0):
        self.glyphs, self.cmap = glyphs, cmap
        self.unit = unit  # design px per font unit at a cap height of 1 px
        self.lift = lift  # font units the outlines are raised by
        self.bold = bold  # offset of the emboldening copies, in cap heights


class LanguageFont:
    """The English text font's interface (width, path, layout, fitted) for one further language:
    Latin from the English font, everything else from the CJK font."""

    _cjk = None

    def __init__(self, latin, builder, pen, cjk, cjk_size=CJK_SIZE):
        self.builder, self.pen = builder, pen
        self._args = (latin, builder, pen, cjk)
        self._inks = {}
        self.latin = _Face(latin.glyphs, latin.cmap, 1.0 / latin.cap)
        self.cjk = self._cjk_face(cjk_size) if cjk else None
        self.cjk_size = cjk_size

    def plain(self):
        """The same font with ideographs as tall as capitals: for the value texts, which fill
        fields sized for Latin text."""
        return self.sized(1.0)

    def em(self, cap_px):
        """The CJK font's em in design px with capitals `cap_px` high (0 without CJK)."""
        if self.cjk is None:
            return 0.0
        return cap_px * self.cjk.unit * self._cjk[4]

    def with_em(self, em_px, cap_px):
        """The same font with its CJK em `em_px` at capitals `cap_px` high."""
        if self.cjk is None:
            return self
        _, _, y0, y1, upm = self._cjk
        return self.sized(em_px / cap_px * (y1 - y0) / upm)

    def sized(self, cjk_size):
        """The same font with ideographs `cjk_size` times as tall as capitals."""
        return self if cjk_size == self.cjk_size else LanguageFont(*self._args, cjk_size=cjk_size)

    @classmethod
    def _cjk_face(cls, size):
        """A full ideograph `size` times as tall as a capital, standing on the baseline like one
        (reaching above the capitals, where accents go); drawn a little bolder, as the font has
        one light weight beside the semi-bold Latin letters."""
        if cls._cjk is None:
            font = TTFont(CJK_FONT, fontNumber=0)
            glyphs = font.getGlyphSet()
            cmap = font.getBestCmap()
            pen = BoundsPen(glyphs)
            glyphs[cmap[ord(CJK_REFERENCE)]].draw(pen)
            _, y0, _, y1 = pen.bounds
            cls._cjk = (glyphs, cmap, y0, y1, font["head"].unitsPerEm)
        glyphs, cmap, y0, y1, _ = cls._cjk
        return _Face(glyphs, cmap, size / (y1 - y0), lift=-y0, bold=CJK_BOLD)

    def _face(self, ch):
        if self.cjk is not None and ord(ch) >= 0x2E80 and ord(ch) in self.cjk.cmap:
            return self.cjk
        if ord(ch) in self.latin.cmap:
            return self.latin
        if self.cjk is not None and ord(ch) in self.cjk.cmap:
            return self.cjk
        raise SystemExit(f"make_drawing: no font of the language has {ch!r} (U+{ord(ch):04X})")

    def _glyphs(self, text):
        for ch in text:
            face = self._face(ch)
            name = face.cmap.get(ord(ch), ".notdef")
            yield face, name, face.glyphs[name]

    def _gaps(self, text, tracking):
        """The spacing after each character: CJK set closer, as it is set without letter spacing."""
        cjk = [self.cjk is not None and self._face(ch) is self.cjk for ch in text]
        return [0.0 if k == len(text) - 1 else tracking * (CJK_TRACKING if cjk[k] and cjk[k + 1] else 1.0)
                for k in range(len(text))]

    def _ink(self, face, name, glyph):
        """A glyph's horizontal ink extent in font units, with its emboldening."""
        key = (id(face), name)
        if key not in self._inks:
            pen = ControlBoundsPen(face.glyphs)  # as the drawing measures its paths: by their points
            glyph.draw(pen)
            x0, _, x1, _ = pen.bounds or (0, 0, 0, 0)
            grow = face.bold / face.unit / 2
            self._inks[key] = (x0 - grow, x1 + grow)
        return self._inks[key]

    def _extent(self, text, cap_px, tracking):
        """(left, right) of `text` set from x 0: from the first ink (or x 0 where the ink starts
        later) to the advance (or the last ink where it reaches beyond). A CJK character at
        either end counts by its ink alone, as its wide side bearings would otherwise set it off
        the edge the English label is aligned to."""
        left, right, x, last_cjk = None, 0.0, 0.0, False
        for (face, name, glyph), gap in zip(self._glyphs(text), self._gaps(text, tracking)):
            s = cap_px * face.unit
            x0, x1 = self._ink(face, name, glyph)
            last_cjk = face is self.cjk
            if left is None:
                left = x + x0 * s if last_cjk else min(0.0, x + x0 * s)
            left, right = min(left, x + x0 * s), max(right, x + x1 * s)
            x += glyph.width * s + gap
        return left or 0.0, right if last_cjk else max(x, right)

    def letter_height(self, text, cap_px):
        """The height of the smallest letters of `text` set at `cap_px`: a capital's, or an
        ideograph's where the text has only CJK characters."""
        if self.cjk is not None and text and all(self._face(ch) is self.cjk for ch in text if not ch.isspace()):
            return cap_px * self.cjk_size
        return cap_px

    def has_cjk(self, text):
        """Whether `text` has a character the CJK font sets."""
        return self.cjk is not None and any(self._face(ch) is self.cjk for ch in text)

    def width(self, text, cap_px, tracking):
        """The advance, or the ink where it reaches beyond: the text stays inside what it is
        given."""
        left, right = self._extent(text, cap_px, tracking)
        return right - left

    def path(self, text, cap_px, x, baseline, tracking=0.0):
        """Outlines of `text` with its cap height `cap_px`, from x on `baseline`."""
        path = self.builder()
        x -= self._extent(text, cap_px, tracking)[0]
        for (face, _, glyph), gap in zip(self._glyphs(text), self._gaps(text, tracking)):
            s = cap_px * face.unit
            y = baseline - face.lift * s
            d = face.bold * cap_px
            for dx, dy in (((0, 0),) if d == 0 else ((-d / 2, d / 2), (d / 2, d / 2), (-d / 2, -d / 2))):
                glyph.draw(self.pen(face.glyphs, path, s, x + dx, y + dy))
            x += glyph.width * s + gap
        return path

    def layout(self, text, cap_px, box, align=1, tracking=0.0):
        return fit_layout(self, text, cap_px, box, align, tracking)

    def fitted(self, text, cap_px, box, align=1, tracking=0.0):
        return self.path(*self.layout(text, cap_px, box, align, tracking))


def fonts(latin, builder, pen):
    """{code: font} for every further language; `latin` is the English text font, `builder` the
    path class its outlines go into and `pen` the pen that draws a glyph into one (font units to
    design pixels: pen(glyphset, path, scale, x, baseline))."""
    return {lang: LanguageFont(latin, builder, pen, lang in ("ko", "ja", "zh-Hans", "zh-Hant"))
            for lang in LANGUAGES}

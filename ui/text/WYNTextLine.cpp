/*
 * Shapes a line of text into a blob once, then places and paints it without shaping again. Shaping
 * fixes the blob and a box running from the cap height down to the baseline; drawing only shifts
 * that box, so shape must come before draw for anything to appear. Lists chain lines by starting
 * each at the width reached so far, while the one-call form shapes a temporary line on every call.
 */
#include "ui/text/WYNTextLine.h"

#include "platform/gfx/text/Utf8.h"

#include <cstdio>

using namespace qzv::gfx;

namespace
{

// One line: the shaper is asked not to wrap before this width.
constexpr float kWrapWidth = 5000.0f;

std::vector<FontFeature> featuresFor(int32_t fontId)
{
    // The narrow numbers id takes its narrow digits from stylistic set 1; every other id uses
    // tabular figures and kerning.
    if (fontId == 5)
        return {{fourCharTag('s', 's', '0', '1'), 1, 0, 100}};
    return {{fourCharTag('t', 'n', 'u', 'm'), 1, 0, 100}, {fourCharTag('k', 'e', 'r', 'n'), 1, 0, 1000}};
}

} // namespace

WYNTextLine::WYNTextLine()
{
    // Assigned in the body because mFont is declared, and so constructed, before mStyle.
    mFont = mStyle.mFont;
}

void WYNTextLine::shape(const std::string& text, const WYNTextStyle& style, Point start)
{
    mText = text;
    mStyle = style;
    mFont = style.mFont;
    // Dropped first, so a failed shaping cannot leave the previous text's glyphs behind the new
    // text and style.
    mBlob.reset();
    if (!start.isFinite())
        start = {0.0f, 0.0f};

    Shaper::purgeCaches();
    WYNSkTextBlobBuilderRunHandler handler;
    const Shaper::Status status = Shaper::shape(text, mFont, featuresFor(style.mFontId), kWrapWidth, handler);
    if (status != Shaper::Status::Ok)
    {
        std::puts(status == Shaper::Status::NoBidi ? "no bidi" : "no font");
        // A failed line keeps its text and style but has an empty box at the start point: its
        // width is 0 and draw paints nothing.
        mBounds = {start.x, start.y, start.x, start.y};
        return;
    }
    mBlob = handler.makeBlob();
    const float capHeight = handler.capHeight();
    mBounds = {start.x, start.y - capHeight, start.x + handler.endPoint().x, start.y};
}

Rect WYNTextLine::draw(Canvas& canvas, Point origin, const Rect& rect) const
{
    float dx = 0.0f, dy = 0.0f;
    if (rect.right > rect.left && rect.bottom > rect.top)
    {
        const float w = mBounds.right - mBounds.left;
        dx = rect.left - mBounds.left;
        if (mStyle.mAlignment == 1)
            dx += ((rect.right - rect.left) - w) / 2.0f;
        else if (mStyle.mAlignment == 2)
            dx += (rect.right - rect.left) - w;
        // Puts equal space above and below the cap-height box. With a rect from 0 to 20 and a box
        // from -8 to 0, dy is 0 + 8 + 6 = 14, so the box lands at 6 to 14.
        dy = rect.top - mBounds.top + ((rect.bottom - rect.top) - (mBounds.bottom - mBounds.top)) / 2.0f;
    }
    const float x = origin.x + dx, y = origin.y + dy;
    if (mBlob != nullptr)
    {
        // The blob's glyphs are relative to the start point the line was shaped at.
        const float bx = mBounds.left + x, by = mBounds.bottom + y;
        if (mStyle.mOutlineWidth > 0)
        {
            Paint stroke;
            stroke.setAntiAlias(true);
            stroke.setColor(mStyle.mOutlineColour);
            stroke.setStyle(PaintStyle::Stroke);
            stroke.setStrokeWidth(float(mStyle.mOutlineWidth));
            canvas.drawTextBlob(*mBlob, bx, by, stroke);
        }
        // Painted after the stroke, which straddles the glyph edge, so an opaque fill leaves only
        // the outer half of the outline visible.
        Paint fill;
        fill.setAntiAlias(true);
        fill.setColor(mStyle.mColour);
        canvas.drawTextBlob(*mBlob, bx, by, fill);
    }
    return {mBounds.left + x, mBounds.top + y, mBounds.right + x, mBounds.bottom + y};
}

float appendTextLine(WYNTextLineList& list, const std::string& text, const WYNTextStyle& style)
{
    // This reference holds only until the next append, which may move the vector's elements.
    WYNTextLine& line = list.mLines.emplace_back();
    line.shape(text, style, {list.mRunningWidth, 0.0f});
    list.mRunningWidth += line.getWidth();
    return list.mRunningWidth;
}

void drawText(Canvas& canvas, const char* text, const WYNTextStyle& style, int verticalMode, const Rect& rect)
{
    if (text == nullptr)
        return;
    WYNTextLine line;
    line.shape(text, style, {0.0f, 0.0f});
    const Rect& b = line.getBounds();
    const float w = b.right - b.left;
    float x = rect.left - b.left;
    if (style.mAlignment == 1)
        x += ((rect.right - rect.left) - w) / 2.0f;
    else if (style.mAlignment == 2)
        x += (rect.right - rect.left) - w;
    // The cap-height box is (top = -cap height, bottom = 0) around the baseline.
    const float y = verticalMode == 2 ? rect.bottom : rect.top + ((rect.bottom - rect.top) - (b.bottom - b.top)) / 2.0f - b.top;
    // The placement is already in x and y, so the empty rect keeps draw from aligning the line a
    // second time.
    line.draw(canvas, {x, y}, Rect{});
}

#pragma once

#include "ui/text/WYNFonts.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/text/Shaper.h"
#include "platform/gfx/text/TextBlob.h"
#include "platform/gfx/text/TextBlobRunHandler.h"

#include <string>
#include <vector>

// One short line of text (a control value, a caption, a label), shaped once into a text blob and
// drawn many times. Shaping runs on the message thread; the shaped line travels to the render
// thread inside painter data and is only drawn there (the blob is immutable).
class WYNTextLine
{
public:
    WYNTextLine();

    // Shapes `text` in the style with its start point (x, y) on the baseline: right-to-left runs
    // in visual order, each script with its own rules, missing characters from a fallback font.
    // bounds = (x, y - cap height, x + advance, y).
    void shape(const std::string& text, const WYNTextStyle& style, qzv::gfx::Point start);

    // Draws the line placed in `rect` by the style's alignment (vertically centred on the cap
    // height), moved by `origin`; an empty rect adds no placement. The outline, when the style
    // has one, is stroked under the fill. Returns the bounds as drawn.
    qzv::gfx::Rect draw(qzv::gfx::Canvas& canvas, qzv::gfx::Point origin, const qzv::gfx::Rect& rect) const;

    const std::string& getText() const { return mText; }
    const WYNTextStyle& getStyle() const { return mStyle; }
    const qzv::gfx::Font& getFont() const { return mFont; }
    const qzv::gfx::TextBlobRef& getBlob() const { return mBlob; }
    const qzv::gfx::Rect& getBounds() const { return mBounds; }
    float getWidth() const { return mBounds.right - mBounds.left; }

private:
    std::string mText;
    qzv::gfx::Font mFont;
    WYNTextStyle mStyle;
    qzv::gfx::TextBlobRef mBlob;
    qzv::gfx::Rect mBounds;
};

// Collects the shaper's runs into a text blob: positions relative to the line's origin on the
// baseline, each run's clusters relative to its own text, and the largest cap height seen.
class WYNSkTextBlobBuilderRunHandler : public qzv::gfx::TextBlobRunHandler
{
};

// Lines laid side by side (a value text and its unit glyph) and their running width.
struct WYNTextLineList
{
    std::vector<WYNTextLine> mLines;
    float mRunningWidth = 0.0f;
};

// Appends a line shaped at (running width, 0); returns the new running width.
float appendTextLine(WYNTextLineList& list, const std::string& text, const WYNTextStyle& style);

// Shapes and draws `text` in one call, placed in `rect` by the style's alignment; vertical mode
// 2 puts the baseline on the rect's bottom, any other centres the cap height. A null text draws
// nothing.
void drawText(qzv::gfx::Canvas& canvas, const char* text, const WYNTextStyle& style, int verticalMode,
              const qzv::gfx::Rect& rect);

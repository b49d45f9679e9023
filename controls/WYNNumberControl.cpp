#include "controls/WYNNumberControl.h"
#include "controls/WYNArgb.h"

#include <algorithm>
#include <cmath>

#include "controls/WYNInputMap.h"
#include "controls/WYNKindSupport.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace
{
constexpr std::int32_t kNumberOnlyStyle = 9;
constexpr std::int32_t kBarStyle = 11;

using WYNArgb::withAlpha;

// Where a value text's lines land when drawn into rect at scale 1 (as WYNValueText::draw places
// them).
qzv::gfx::Rect placedBounds(float width, float height, std::int32_t placement, const qzv::gfx::Rect& rect)
{
    const float top = rect.top + rect.height() / 2.0f - height / 2.0f;
    float left;
    if (placement == 1)
        left = rect.left;
    else if (placement == 2)
        left = rect.right - width;
    else
        left = rect.left + rect.width() / 2.0f - width / 2.0f;
    return qzv::gfx::Rect::makeXYWH(left, top, width, height);
}

// What a value text keeps clear of the edge of a rounded face: the face clips it there.
constexpr float kFaceMargin = 1.5f;

// The width a text of height h, centred in the rounded value area, has across the face with the
// margin kept on both sides: a round knob is narrower at the top and bottom of its text.
float roomAcross(const WYRectangle& v, float radius, float h, float margin = kFaceMargin)
{
    const float r = std::clamp(radius, 0.0f, std::min(v.mWidth, v.mHeight) / 2.0f);
    const float past = std::max(0.0f, h / 2.0f + margin - (v.mHeight / 2.0f - r));
    const float inset = r - std::sqrt(std::max(0.0f, r * r - past * past));
    return v.mWidth - 2.0f * inset - 2.0f * margin;
}

// The number-only style fits its text into its small box, the rounded faces into the room across
// them: a longer value shrinks rather than running past the card or under the face's edge.
float fitScale(const WYParameterSpec& spec, float textWidth, float textHeight, const qzv::gfx::Rect& area)
{
    if (textWidth <= 0.0f || textHeight <= 0.0f || spec.mStyle == kBarStyle)
        return 1.0f;
    if (spec.mStyle == kNumberOnlyStyle)
        return std::min({1.0f, area.width() / textWidth, area.height() / textHeight});
    if (spec.mCornerRadius <= 0.0f)
        return 1.0f;
    return std::clamp(roomAcross(spec.mValueArea, spec.mCornerRadius, textHeight) / textWidth, 0.0f, 1.0f);
}

// The rectangle a style draws its value text into.
qzv::gfx::Rect textArea(std::int32_t style, const WYRectangle& v)
{
    if (style == kBarStyle)
        return qzv::gfx::Rect::makeXYWH(v.mX, v.mY + v.mHeight / 2.0f - 16.0f, v.mWidth, 12.0f);
    if (style == kNumberOnlyStyle)
        return qzv::gfx::Rect::makeXYWH(v.mX + 2.0f, v.mY, v.mWidth - 4.0f, v.mHeight);
    return qzv::gfx::Rect::makeXYWH(v.mX, v.mY, v.mWidth, v.mHeight);
}
}  // namespace

WYNNumberControl::WYNNumberControl(WYNAudioParameter* parameter, unsigned index)
    : WYNControl(parameter, index, kinds::typedEntryOptions(parameterSpecs.at(index)))
{
    kinds::reportMissingParameter(parameter, mSpec, "number control");
    mValueRect = mSpec.mValueArea;
    mDragSpan = std::max({mValueRect.mWidth, mValueRect.mHeight, 124.0f});

    mPainter = std::make_shared<ControlPainter>(this, &parameterSpecs[index], mValueRect, getValue());
    mPainter->animation(6).setDuration(90.0f);
    setPainter(mPainter);

    auto& ring = *mFocusRingData;
    if (mSpec.mStyle == kNumberOnlyStyle)
        ring.outset = 2.0f;
    if (mSpec.mStyle == kBarStyle)
    {
        ring.x = mValueRect.mX - 2.0f;
        ring.y = mValueRect.mY + 2.0f;
        ring.width = mValueRect.mWidth + 4.0f;
        ring.height = mValueRect.mHeight - 4.0f;
    }
    else
    {
        ring.x = mValueRect.mX;
        ring.y = mValueRect.mY;
        ring.width = mValueRect.mWidth;
        ring.height = mValueRect.mHeight;
    }
    ring.cornerRadius = mSpec.mCornerRadius;
    ring.visible = true;
    kinds::finishConstruction(*this);

    // A round face whose widest value and unit would run under its edge on one line (the filter's
    // "18.7 kHz") sets its unit under the number, for every value: the number keeps its size. One
    // that just reaches the margin ("200%") keeps its line and comes out a little smaller.
    if (mSpec.mStyle != kBarStyle && mSpec.mStyle != kNumberOnlyStyle && mSpec.mCornerRadius > 0.0f)
        for (const float value : widestTextValues())
        {
            const auto text = measureValueText(value);
            if (text.getWidth() > roomAcross(mSpec.mValueArea, mSpec.mCornerRadius, text.getHeight(), 0.0f))
            {
                mUnitBelow = true;
                mTextDirty.store(true);
                break;
            }
        }
}

WYNNumberControl::~WYNNumberControl() = default;

void WYNNumberControl::updateMouseCursor()
{
    if (mMidiLearnMode)
        setMouseCursor(juce::MouseCursor::ParentCursor);
    else
        setMouseCursor(mSpec.mIsHorizontal ? juce::MouseCursor::LeftRightResizeCursor
                                           : juce::MouseCursor::UpDownResizeCursor);
}

void WYNNumberControl::mouseDown(const juce::MouseEvent& e)
{
    const float pressValue = getValue();
    if (handleMouseDown(e))
        return;
    mAnchorValue.set(pressValue);
    if (handleAltClick(WYNInputMap::keyModifiers(e.mods)))
        return;
    // The anchor is the press point along the value axis (the base re-anchors the same way).
    const auto at = e.getPosition();
    mAnchorPosition.set(mSpec.mIsHorizontal ? at.x : at.y);
}

void WYNNumberControl::mouseDrag(const juce::MouseEvent& e)
{
    const int mods = WYNInputMap::keyModifiers(e.mods);
    const juce::Point<float> centre(mValueRect.mX + mValueRect.mWidth / 2.0f, mValueRect.mY + mValueRect.mHeight / 2.0f);
    // A change of modifiers re-anchors the drag on the value rectangle's centre.
    if (trackDragModifiers(mods, e.mouseWasDraggedSinceMouseDown(), centre))
        return;
    if (!mAnchorValue.isValid() || !mAnchorPosition.isValid())
        return;
    const auto at = e.getPosition();
    const int along = mSpec.mIsHorizontal ? at.x : at.y;
    const float moved = static_cast<float>(along - mAnchorPosition.get());
    const float start = mAnchorValue.get();

    if (mods != WYNInputMap::kFine)
    {
        const std::int32_t g = granularityFor(mods);
        dragBy(g, start, mSpec.mIsHorizontal ? juce::Point<float>(moved, 0.0f) : juce::Point<float>(0.0f, moved));
        return;
    }

    // Command: one grid step per three step lengths of travel, at least three pixels per step,
    // after a dead zone of one pixel.
    const float d = mSpec.mIsHorizontal ? moved : -moved;
    if (std::fabs(d) <= 1.0f)
        return;
    const auto index = static_cast<std::int32_t>(mIndex);
    const auto grid = kinds::fineGridAt(index, start, d > 0.0f, mDragSpan);
    const float steps = std::round(d / (grid.pixels > 1.0f ? 3.0f * grid.pixels : 3.0f));
    if (steps == 0.0f)
        return;
    const float plain = std::clamp(grid.plain + steps * grid.step, parameterMinimum(index), parameterMaximum(index));
    if (plain == grid.plain)
        return;
    const float normalised = plainToNormalised(index, snapPlainValueAt(index, 0, plain));
    setAndNotify(normalised);
    mAnchorValue.set(normalised);
    mAnchorPosition.set(along);
}

float WYNNumberControl::dragBy(std::int32_t granularity, float startValue, juce::Point<float> delta)
{
    // The whole range in mDragSpan pixels, whatever the record's inversion.
    float v = mSpec.mIsHorizontal ? startValue + delta.x / mDragSpan : startValue - delta.y / mDragSpan;
    v = std::clamp(v, 0.0f, 1.0f);
    v = snapNormalisedValue(static_cast<std::int32_t>(mIndex), granularity, v);
    setAndNotify(v);
    return v;
}

std::vector<juce::Rectangle<float>> WYNNumberControl::getValueTextBoxes()
{
    // The widest texts the control can show, placed and scaled as the painter places them.
    std::vector<juce::Rectangle<float>> boxes;
    const auto area = textArea(mSpec.mStyle, mSpec.mValueArea);
    for (const float value : widestTextValues())
    {
        const auto text = measureValueText(value);
        const float k = fitScale(mSpec, text.getWidth(), text.getHeight(), area);
        const auto box = placedBounds(text.getWidth() * k, text.getHeight() * k, mSpec.mValueTextMode, area);
        if (!box.isEmpty())
            boxes.emplace_back(box.left, box.top, box.width(), box.height());
    }
    return boxes;
}

void WYNNumberControl::refreshPainterData()
{
    mPainter->animation(0).setDuration(150.0f);
    if (mTextDirty.exchange(false))
        buildValueText();
}

// ---- painter ---------------------------------------------------------------------------------

WYNNumberControl::ControlPainter::ControlPainter(WYNNumberControl* control, const WYParameterSpec* spec,
                                                 const WYRectangle& valueRect, float value)
    : WYNControl::Painter(control, kAnimationCount, spec, value),
      mValueRect(valueRect),
      mVertical(!spec->mIsHorizontal),
      mShownLevel(value)
{
}

void WYNNumberControl::ControlPainter::paintControl(qzv::gfx::Canvas* canvas, const Data& data)
{
    const float x = mValueRect.mX;
    const float y = mValueRect.mY;
    const float w = mValueRect.mWidth;
    const float h = mValueRect.mHeight;
    const std::int32_t style = mSpec->mStyle;

    const float target = std::isfinite(data.value) ? data.value : 0.0f;
    const auto& a = animation(0);
    float level = target;
    if (a.isRunning() && a.getProgress() != 1.0f)
        level = target + a.getFactor() * (mShownLevel - target);
    level = std::clamp(level, 0.0f, 1.0f);
    mShownLevel = level;

    const std::uint32_t colour = controlColour(*mSpec, data.theme);
    const auto box = qzv::gfx::Rect::makeXYWH(x, y, w, h);
    const WYNValueText* text = data.text ? &data.text->lists[0] : nullptr;

    if (style == kBarStyle)
    {
        qzv::gfx::Paint bar(withAlpha(colour, 0xD9));
        canvas->drawRect(qzv::gfx::Rect::makeLTRB(x, y + h / 2.0f + 4.0f, x + level * w, y + h / 2.0f + 10.0f), bar);
        if (text != nullptr)
            text->draw(*canvas, textArea(style, mValueRect), 1.0f);
        return;
    }

    const int saved = canvas->save();
    canvas->clipRRect(qzv::gfx::RRect::makeRectXY(box, mSpec->mCornerRadius, mSpec->mCornerRadius), true);
    if (style == kNumberOnlyStyle)
    {
        if (text != nullptr)
        {
            const auto area = textArea(style, mValueRect);
            const auto u = text->bounds();
            text->draw(*canvas, area, fitScale(*mSpec, u.width(), u.height(), area));
        }
        canvas->restoreToCount(saved);
        return;
    }

    qzv::gfx::Paint fill(withAlpha(colour, 0x26));
    if (mVertical)
    {
        const float top = y + h * (1.0f - level);
        canvas->drawRect(qzv::gfx::Rect::makeLTRB(x, top, x + w, top + h), fill);
    }
    else
    {
        canvas->drawRect(qzv::gfx::Rect::makeLTRB(x, y, x + level * w, y + h), fill);
    }

    // The level mark, with the number's box cut out so that the dot never covers the number.
    const int beforeCut = canvas->save();
    float textScale = 1.0f;
    if (text != nullptr)
    {
        const auto u = text->bounds();
        textScale = fitScale(*mSpec, u.width(), u.height(), box);
        const auto t = placedBounds(u.width() * textScale, u.height() * textScale, text->placement, box);
        const float grow = mVertical ? 3.0f : 2.0f;
        const auto cut = qzv::gfx::Rect::makeLTRB(t.left - 4.0f, t.top - grow, t.right + 4.0f, t.bottom + grow);
        canvas->clipRRect(qzv::gfx::RRect::makeRectXY(cut, 2.0f, 2.0f), qzv::gfx::ClipOp::Difference, true);
    }
    const float radius = 2.0f + 2.0f * std::sqrt(std::fabs(1.0f - 2.0f * level));
    qzv::gfx::Paint mark(withAlpha(colour, mVertical ? 0xB2 : 0xCC));
    mark.setAntiAlias(true);
    if (mVertical)
    {
        const float yl = y + h * (1.0f - level);
        canvas->drawRect(qzv::gfx::Rect::makeLTRB(x, yl - 0.5f, x + w, yl + 0.5f), mark);
        canvas->drawCircle(x + w / 2.0f, yl, radius, mark);
    }
    else
    {
        const float xl = x + level * w;
        canvas->drawRect(qzv::gfx::Rect::makeLTRB(xl - 0.5f, y, xl + 0.5f, y + h), mark);
        canvas->drawCircle(xl, y + h / 2.0f, radius, mark);
    }
    canvas->restoreToCount(beforeCut);
    if (text != nullptr)
        text->draw(*canvas, box, textScale);
    canvas->restoreToCount(saved);
}

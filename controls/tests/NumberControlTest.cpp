// The number control: drags over its fixed span, Command-drags in grid steps, its value text and
// typed entry, and its level fill and mark as pictures.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "controls/WYNNumberControl.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/KindTestSupport.h"
#include "platform/gfx/Surface.h"

using namespace controls_test;

namespace
{
using FollowedNumber = Followed<WYNNumberControl>;

class NumberControl : public PluginSuite
{
protected:
    std::unique_ptr<FollowedNumber> number(const char* name, float value)
    {
        const int32_t i = indexOf(name);
        auto n = std::make_unique<FollowedNumber>(&plugin->parameter(i), static_cast<unsigned>(i));
        n->getParameter()->setValueNotifyingHost(value);
        n->updatePainter(true);
        return n;
    }
    static float plainOf(WYNNumberControl& n)
    {
        return normalisedToPlain(static_cast<int32_t>(n.getParameterIndex()), n.getParameter()->getValue());
    }
    static std::string shownText(WYNNumberControl& n)
    {
        n.updatePainter(true);
        std::string all;
        const auto& text = n.getPainter()->staged().text;
        if (text)
            for (const auto& line : text->lists[0].lines.mLines)
                all += line.getText();
        return all;
    }
    // A drag from the press point by `by` pixels along the control's axis (right or up).
    static void dragAlong(WYNNumberControl& n, juce::Point<float> from, float by, juce::ModifierKeys mods)
    {
        const bool horizontal = n.getSpec().mIsHorizontal;
        const auto to = horizontal ? from.translated(by, 0.0f) : from.translated(0.0f, -by);
        n.mouseDrag(mouseEvent(n, to, mods, 1, from, true));
    }
};

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kFine(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
}  // namespace

TEST_F(NumberControl, DragOverTheSpanCoversTheWholeRangeAndStopsAtTheEnds)
{
    for (const char* name : {"Filter Amount", "Tempo BPM", "Preprocess Input Gain"})
    {
        auto n = number(name, 0.0f);
        const auto& r = n->getValueRect();
        EXPECT_EQ(n->getDragSpan(), std::max({r.mWidth, r.mHeight, 124.0f})) << name;
        ParameterEvents events;
        n->getParameter()->addListener(&events);
        const juce::Point<float> press(r.mX + r.mWidth / 2.0f, r.mY + r.mHeight / 2.0f);
        n->mouseDown(mouseEvent(*n, press, kLeft));
        dragAlong(*n, press, n->getDragSpan() / 2.0f, kLeft);
        EXPECT_NEAR(n->getParameter()->getValue(), 0.5f, 0.02f) << name;
        dragAlong(*n, press, n->getDragSpan() * 3.0f, kLeft);
        EXPECT_EQ(n->getParameter()->getValue(), 1.0f) << name;
        dragAlong(*n, press, -n->getDragSpan(), kLeft);
        EXPECT_EQ(n->getParameter()->getValue(), 0.0f) << name;
        n->mouseUp(mouseEvent(*n, press, {}));
        n->getParameter()->removeListener(&events);
        EXPECT_EQ(events.begins, 1) << name;
        EXPECT_EQ(events.ends, 1) << name;
    }
}

TEST_F(NumberControl, CommandDragMovesOneGridStepPerThreeStepLengths)
{
    auto n = number("Tempo BPM", 0.5f);
    const auto index = static_cast<int32_t>(n->getParameterIndex());
    const auto& r = n->getValueRect();
    const juce::Point<float> press(r.mX + r.mWidth / 2.0f, r.mY + r.mHeight / 2.0f);
    const float start = plainOf(*n);
    n->mouseDown(mouseEvent(*n, press, kFine));
    dragAlong(*n, press, 1.0f, kFine);
    EXPECT_EQ(plainOf(*n), start) << "one pixel is the dead zone";

    // Pixel by pixel: every change is exactly one fine step, and takes at least three pixels.
    float last = start;
    int lastMovePixel = 0;
    int moves = 0;
    for (int px = 2; px <= 60; ++px)
    {
        dragAlong(*n, press, static_cast<float>(px), kFine);
        const float now = plainOf(*n);
        if (std::abs(now - last) < 1e-4f)
            continue;
        const WYStepPair step = stepPairForGranularity(index, 0, last);
        EXPECT_NEAR(now - last, static_cast<float>(step.numerator) / static_cast<float>(step.denominator), 1e-3f);
        EXPECT_GE(px - lastMovePixel, 2) << "at pixel " << px;
        last = now;
        lastMovePixel = px;
        ++moves;
    }
    n->mouseUp(mouseEvent(*n, press, {}));
    // A step is taken when the travel rounds to one: with steps shorter than a pixel that is every
    // second pixel at most.
    EXPECT_GE(moves, 15);
    EXPECT_LE(moves, 30);

    // A new press starts anew: one pixel again moves nothing.
    const float settled = plainOf(*n);
    n->mouseDown(mouseEvent(*n, press, kFine));
    dragAlong(*n, press, 1.0f, kFine);
    n->mouseUp(mouseEvent(*n, press, {}));
    EXPECT_EQ(plainOf(*n), settled);
}

TEST_F(NumberControl, DragWithoutAPressChangesNothing)
{
    auto n = number("Filter Amount", 0.25f);
    const float before = n->getParameter()->getValue();
    n->mouseDrag(mouseEvent(*n, {60.0f, 20.0f}, kLeft, 1, {20.0f, 20.0f}, true));
    EXPECT_EQ(n->getParameter()->getValue(), before);
}

TEST_F(NumberControl, ValueTextFollowsTheValueAndTypedEntry)
{
    auto n = number("Tempo BPM", 0.0f);
    const auto index = static_cast<int32_t>(n->getParameterIndex());
    struct Case
    {
        float plain;
        const char* shown;
    };
    for (const Case c : {Case{120.0f, "120"}, Case{90.0f, "90"}})
    {
        n->getParameter()->setValueNotifyingHost(plainToNormalised(index, c.plain));
        EXPECT_NE(shownText(*n).find(c.shown), std::string::npos) << shownText(*n);
    }
    // Typed: the digits show while typing and become the value on commit.
    for (const char ch : std::string("133"))
        n->insertEntryCharacter(static_cast<juce::juce_wchar>(ch));
    EXPECT_NE(shownText(*n).find("133"), std::string::npos);
    EXPECT_TRUE(n->commitEntry());
    EXPECT_NEAR(plainOf(*n), 133.0f, 1e-3f);
    EXPECT_NE(shownText(*n).find("133"), std::string::npos);
}

TEST_F(NumberControl, CursorFollowsTheAxisAndMidiLearn)
{
    auto n = number("Filter Amount", 0.5f);
    n->updateMouseCursor();
    EXPECT_EQ(n->getMouseCursor(), juce::MouseCursor(n->getSpec().mIsHorizontal ? juce::MouseCursor::LeftRightResizeCursor
                                                                                 : juce::MouseCursor::UpDownResizeCursor));
    n->mMidiLearnMode = true;
    n->updateMouseCursor();
    EXPECT_EQ(n->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::ParentCursor));
}

TEST_F(NumberControl, IndexBeyondTheTableThrowsAndAMissingParameterStaysEmpty)
{
    EXPECT_THROW(WYNNumberControl(nullptr, 71), std::out_of_range);
    CapturedLog log;
    std::unique_ptr<WYNNumberControl> n;
    EXPECT_NO_THROW({
        n = std::make_unique<WYNNumberControl>(nullptr, static_cast<unsigned>(indexOf("Tempo BPM")));
        n->mouseDown(mouseEvent(*n, {30.0f, 15.0f}, kLeft));
        n->mouseDrag(mouseEvent(*n, {60.0f, 15.0f}, kLeft, 1, {30.0f, 15.0f}, true));
        n->mouseUp(mouseEvent(*n, {60.0f, 15.0f}, {}));
        auto surface = qzv::gfx::Surface::makeRaster(68, 32);
        n->updatePainter(true);
        n->getPainter()->paint(&surface->canvas());
    });
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->isEnabled());
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("Tempo BPM"));
}

TEST_F(NumberControl, PicturesLightAndDarkAtBothScales)
{
    auto n = number("Filter Amount", 0.95f);
    const auto& r = n->getValueRect();
    const auto distance = [](std::uint32_t a, std::uint32_t c) {
        return std::abs(int(qzv::gfx::colorR(a)) - int(qzv::gfx::colorR(c)))
               + std::abs(int(qzv::gfx::colorG(a)) - int(qzv::gfx::colorG(c)))
               + std::abs(int(qzv::gfx::colorB(a)) - int(qzv::gfx::colorB(c)));
    };
    for (const auto& p : pictureCases("number"))
    {
        n->setLanguage({0, p.theme, true});
        const auto surface = settledPicture(*n, p.background, p.name, p.scale);
        const auto at = [&](float x, float y) {
            return surface->getPixel(static_cast<int>(x * p.scale), static_cast<int>(y * p.scale));
        };
        const std::uint32_t colour = WYNControl::Painter::controlColour(n->getSpec(), p.theme);
        // The fill covers the box up to the level, tinted by the control's colour (probed on the
        // middle row, left of the number).
        const float fy = r.mY + r.mHeight / 2.0f;
        const auto filled = at(r.mX + 3.0f, fy);
        EXPECT_LT(distance(filled, colour), distance(p.background, colour)) << p.name;
        // The level dot at 95 % of the width, right of the number: nearly the control's colour.
        const auto dot = at(r.mX + 0.95f * r.mWidth, fy);
        EXPECT_LT(distance(dot, colour), distance(filled, colour) / 2) << p.name;
        // Outside the value box nothing is tinted by the level.
        EXPECT_EQ(at(r.mX + r.mWidth + 6.0f, fy), p.background) << p.name;
    }
}

// The value text's box lies inside the control at both ends of the range, at the default and for
// each of its widest texts.
TEST_F(NumberControl, ValueTextBoxesStayInsideTheControl)
{
    for (const auto& spec : parameterSpecs)
    {
        if (spec.mControlKind != WYControlNumber)
            continue;
        auto n = number(spec.mName, plainToNormalised(spec.mIndex, spec.mDefaultValue));
        const auto boxes = n->getValueTextBoxes();
        ASSERT_GE(boxes.size(), 3u) << spec.mName;
        const juce::Rectangle<float> own(0.0f, 0.0f, spec.mBounds.mWidth, spec.mBounds.mHeight);
        for (const auto& b : boxes)
            EXPECT_TRUE(own.contains(b)) << spec.mName << ": " << b.toString() << " in " << own.toString();
    }
}

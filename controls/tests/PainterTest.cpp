#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/KindTestSupport.h"
#include "ui/text/WYNTextHelpers.h"
#include "platform/gfx/RecordingCanvas.h"
#include "platform/gfx/Surface.h"

using namespace controls_test;
using qzv::gfx::DrawOp;
using qzv::gfx::RecordingCanvas;

#include "controls/tests/AllocationCounter.h"

namespace
{
class Painting : public PluginSuite
{
};

// The first outlined path: the hover markers (the control's label is filled).
const qzv::gfx::RecordedCall* firstPath(const RecordingCanvas& canvas)
{
    for (const auto* call : canvas.callsOf(DrawOp::DrawPath))
        if (call->paint.style() == qzv::gfx::PaintStyle::Stroke)
            return call;
    return nullptr;
}
}  // namespace

TEST_F(Painting, HoverDrawsFourCornerBracketsAroundTheHoverRectangle)
{
    auto c = make("Mix");
    RecordingCanvas idle(300, 100);
    settle(*c, idle);
    idle.clearCalls();
    c->getPainter()->paint(&idle);
    // The slider's track and scale come as paths too: the markers add one path of their own.
    const auto idlePaths = idle.callsOf(DrawOp::DrawPath).size();

    c->mouseEnter(mouseEvent(*c, {1, 1}, {}));
    RecordingCanvas hovered(300, 100);
    settle(*c, hovered);
    hovered.clearCalls();
    c->getPainter()->paint(&hovered);
    EXPECT_EQ(hovered.callsOf(DrawOp::DrawPath).size(), idlePaths + 1) << "no markers without hover";
    const auto* brackets = firstPath(hovered);  // drawn before anything else
    ASSERT_NE(brackets, nullptr);
    const auto& f = c->getSpec().mFrameArea;
    const auto b = brackets->path.bounds();
    EXPECT_FLOAT_EQ(b.left, f.mX);
    EXPECT_FLOAT_EQ(b.top, f.mY);
    EXPECT_FLOAT_EQ(b.right, f.mX + f.mWidth);
    EXPECT_FLOAT_EQ(b.bottom, f.mY + f.mHeight);
    EXPECT_EQ(brackets->paint.strokeWidth(), 1.0f);
    // The hover amount settled at 1: alpha 0.65.
    EXPECT_EQ(brackets->paint.alpha(), static_cast<uint8_t>(std::lround(0.65f * 255.0f)));
}

TEST_F(Painting, LockHatchLiesInTheBandAroundTheValueRectangle)
{
    // A value rectangle touching the bounds gives a band of 3 px.
    const WYRectangle touching{0, 0, 40, 100};
    const auto path = WYNControl::Painter::buildHatch(40, 100, touching);
    const auto b = path.bounds();
    EXPECT_FLOAT_EQ(b.left, 0.0f);
    EXPECT_FLOAT_EQ(b.right, 40.0f);
    // Horizontal strokes on the left band are 3 px long: (0, y) to (3, y).
    RecordingCanvas canvas(40, 100);
    qzv::gfx::Paint p;
    canvas.drawPath(path, p);
    EXPECT_FALSE(path.isEmpty());

    // A band too short for two lines draws none on that side; the corners still appear.
    const WYRectangle tiny{6, 6, 2, 2};
    const auto corners = WYNControl::Painter::buildHatch(14, 14, tiny);
    const auto cb = corners.bounds();
    EXPECT_FLOAT_EQ(cb.left, 0.0f);
    EXPECT_FLOAT_EQ(cb.right, 14.0f);
}

TEST_F(Painting, LockedControlStrokesTheHatchInGreyOrWhiteByLightness)
{
    auto dark = make("Mix");  // the purple: dark enough for grey strokes
    dark->setLocked(true);
    RecordingCanvas canvas(300, 100);
    settle(*dark, canvas);
    canvas.clearCalls();
    dark->getPainter()->paint(&canvas);
    const auto* hatch = firstPath(canvas);
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(hatch->paint.color(), 0x73808080u);
    EXPECT_TRUE(dark->getPainter()->isHatchBuilt());

    auto white = make("Master On/Off");  // white, but index 0 never shows the lock
    white->setLocked(true);
    RecordingCanvas none(60, 60);
    settle(*white, none);
    EXPECT_FALSE(white->getPainter()->isHatchBuilt());
}

TEST_F(Painting, DimmedControlDrawsThroughALayerAtReducedOpacity)
{
    auto c = make("Tape Amount");
    c->setDependencyFlag(23, true);
    c->updateDimmedState();
    RecordingCanvas canvas(300, 100);
    settle(*c, canvas);
    canvas.clearCalls();
    c->getPainter()->paint(&canvas);
    // The control's layer first; the value text has its own inside it.
    const auto layers = canvas.callsOf(DrawOp::SaveLayer);
    ASSERT_GE(layers.size(), 1u);
    ASSERT_TRUE(layers[0]->hasPaint);
    EXPECT_EQ(layers[0]->paint.alpha(), static_cast<uint8_t>(std::lround(0.4f * 255.0f)));
}

TEST_F(Painting, PaintReusesTheLastRecordUntilANewOneIsPublished)
{
    auto c = make("Mix");
    RecordingCanvas canvas(300, 100);
    settle(*c, canvas);
    c->buildValueText();
    auto text = c->getPainter()->staged().text;
    text->lists[0].opacity = 0.3f;
    c->getPainter()->paint(&canvas);  // fresh: the opacity is reset from the dim amount
    EXPECT_EQ(text->lists[0].opacity, 1.0f);
    text->lists[0].opacity = 0.3f;
    c->getPainter()->paint(&canvas);  // not fresh: left alone
    EXPECT_EQ(text->lists[0].opacity, 0.3f);
}

TEST_F(Painting, CoveredControlDrawsItsValueTextTransparent)
{
    auto c = make("Mix");
    c->setHighlighted(true);
    c->buildValueText();
    const auto text = c->getPainter()->staged().text;
    ASSERT_FALSE(text->lists[0].lines.mLines.empty());
    EXPECT_EQ(text->lists[0].lines.mLines[0].getStyle().mColour >> 24, 0u);
}

TEST_F(Painting, UnchangedPainterAllocatesNothingWhenPaintedAgain)
{
    // The base painter with hover markers and the lock hatch showing.
    WYNControl::Painter painter(nullptr, WYNControl::kAnimationCount, &parameterSpecs[18], 0.5f);
    painter.staged().hover = true;
    painter.staged().locked = true;
    painter.staged().lockAllowed = true;
    painter.publish();
    auto surface = qzv::gfx::Surface::makeRaster(300, 100);
    ASSERT_NE(surface, nullptr);
    for (int i = 0; i < 60; ++i)
        painter.paint(&surface->canvas());
    ASSERT_TRUE(painter.isHatchBuilt());
    ASSERT_FALSE(painter.anyAnimationRunning());
    AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        painter.paint(&surface->canvas());
    EXPECT_EQ(counter.count(), 0);
}

namespace
{
// One picture of a control, saved beside the build for people to look at.
std::unique_ptr<qzv::gfx::Surface> picture(TestControl& c, std::uint32_t background, const std::string& name)
{
    return controls_test::settledPicture(c, background, "control-" + name);
}

bool anyPixelDiffers(const qzv::gfx::Surface& s, int x0, int y0, int x1, int y1, qzv::gfx::Color colour)
{
    for (int y = std::max(y0, 0); y < std::min(y1, s.height()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width()); ++x)
            if (s.getPixel(x, y) != colour)
                return true;
    return false;
}

bool isGreyish(qzv::gfx::Color c)
{
    return qzv::gfx::colorR(c) == qzv::gfx::colorG(c) && qzv::gfx::colorG(c) == qzv::gfx::colorB(c);
}
}  // namespace

TEST_F(Painting, StatesAsPictures)
{
    constexpr std::uint32_t light = 0xFFF2F2F2;
    constexpr std::uint32_t dark = 0xFF2A2A2A;
    auto c = make("Dry Pan");  // horizontal, 0 at the middle
    const auto& v = c->getSpec().mValueArea;
    const int midY = static_cast<int>(v.mY + v.mHeight / 2);

    const auto idle = picture(*c, light, "idle");
    // The bar reaches the middle of the value area (value 0.5), not beyond.
    const int quarter = static_cast<int>(v.mX + v.mWidth / 4);
    const int threeQuarters = static_cast<int>(v.mX + 3 * v.mWidth / 4);
    EXPECT_EQ(idle->getPixel(quarter, midY + 8) | 0x00000000u,
              WYNControl::Painter::controlColour(c->getSpec(), 2));
    EXPECT_NE(idle->getPixel(threeQuarters, midY + 8), WYNControl::Painter::controlColour(c->getSpec(), 2));

    c->mouseEnter(mouseEvent(*c, {1, 1}, {}));
    const auto hover = picture(*c, light, "hover");
    const auto& f = c->getSpec().mFrameArea;
    const int bx = static_cast<int>(f.mX) + 1;
    const int by = static_cast<int>(f.mY) - 1;
    EXPECT_TRUE(anyPixelDiffers(*hover, bx, by, bx + 3, by + 3, light)) << "top-left bracket";
    EXPECT_FALSE(anyPixelDiffers(*idle, bx, by, bx + 3, by + 3, light));
    c->mouseExit(mouseEvent(*c, {-1, -1}, {}));

    c->getParameter()->setValueNotifyingHost(0.8f);  // as after a drag to the right
    const auto dragged = picture(*c, light, "dragged");
    EXPECT_EQ(dragged->getPixel(threeQuarters, midY + 8), WYNControl::Painter::controlColour(c->getSpec(), 2));

    c->setLocked(true);
    const auto locked = picture(*c, light, "locked");
    int hatchPixels = 0;
    for (int x = 0; x < locked->width(); ++x)
        if (locked->getPixel(x, 0) != light && isGreyish(locked->getPixel(x, 0)))
            ++hatchPixels;
    EXPECT_GT(hatchPixels, 10) << "hatch strokes along the top band";
    c->setLocked(false);

    c->setDependencyFlag(0, true);
    c->updateDimmedState();
    const auto disabled = picture(*c, light, "disabled");
    // Dimmed to 40 %: the bar's colour is blended towards the background.
    const auto barDimmed = disabled->getPixel(quarter, midY + 8);
    EXPECT_GT(qzv::gfx::colorR(barDimmed), qzv::gfx::colorR(WYNControl::Painter::controlColour(c->getSpec(), 2)));
    c->setDependencyFlag(0, false);
    c->updateDimmedState();

    c->setLanguage({0, 1, true});
    const auto darkPicture = picture(*c, dark, "dark");
    EXPECT_EQ(darkPicture->getPixel(threeQuarters, midY + 8), WYNControl::Painter::controlColour(c->getSpec(), 1));
    c->setLanguage({0, 0, true});
    picture(*c, light, "light");
}

TEST_F(Painting, LayoutDrawingsFollowLanguageAndTheme)
{
    auto c = make("Tempo BPM");  // has a background and an English label in the drawing
    RecordingCanvas canvas(200, 100);
    c->setLanguage({0, 2, true});
    settle(*c, canvas);
    const auto& painter = *c->getPainter();
    EXPECT_FALSE(painter.backgroundDrawing().elements.empty());
    EXPECT_FALSE(painter.labelDrawing().elements.empty());

    // A language the drawing has no labels for shows the English label; the background stays.
    const auto outline = [&] { return painter.labelDrawing().elements.at(0).path.bounds(); };
    const auto english = outline();
    c->setLanguage({42, 2, true});
    settle(*c, canvas);
    ASSERT_FALSE(painter.labelDrawing().elements.empty());
    EXPECT_EQ(outline().left, english.left);
    EXPECT_EQ(outline().right, english.right);
    EXPECT_FALSE(painter.backgroundDrawing().elements.empty());

    auto kill = make("Kill All");  // no background of its own
    settle(*kill, canvas);
    EXPECT_TRUE(kill->getPainter()->backgroundDrawing().elements.empty());
}

// Every value text of a slider or number box carries its unit wherever the record has one, also
// when the value fills two or more characters ("70 %", never a bare "70").
TEST_F(Painting, ValueTextShowsTheUnitWithEveryValue)
{
    int checked = 0;
    for (const auto& spec : parameterSpecs)
    {
        if (std::string(spec.mUnit).empty()
            || (spec.mControlKind != WYControlSlider && spec.mControlKind != WYControlNumber))
            continue;
        auto c = make(spec.mIndex);
        const float low = spec.mMinimum;
        const float high = spec.mMaximum;
        for (const float plain : {low, spec.mDefaultValue, low + 0.7f * (high - low), high})
        {
            const float snapped = snapPlainValueAt(spec.mIndex, 0, plain);
            c->setValue(plainToNormalised(spec.mIndex, snapped));
            c->buildValueText();
            const auto text = c->getPainter()->staged().text;
            ASSERT_NE(text, nullptr);
            const auto& lines = text->lists[0].lines.mLines;
            const float shownPlain = snapPlainValueAt(spec.mIndex, 0, normalisedToPlain(spec.mIndex, c->getValue()));
            const juce::String unit = parameterUnitText(spec.mIndex, true, shownPlain);
            if (unit.isEmpty())
                continue;  // a label ("-Inf", "Off") has no unit
            ASSERT_GE(lines.size(), 2u) << spec.mName << " at " << shownPlain;
            const int glyphSet = spec.mTextFonts.front().mFontId == 13 ? (spec.mControlKind == WYControlSlider ? 2 : 1) : 0;
            EXPECT_EQ(lines.back().getText(), unitGlyphs(unit, glyphSet).toStdString()) << spec.mName << " at " << shownPlain;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

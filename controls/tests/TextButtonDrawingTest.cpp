// Text buttons whose state shows a drawing: centred by the size of its elements, popping on a
// press by 5 / sqrt(area) at most, behind text in precedence, and drawn in pictures; a row of
// text buttons drawn in pictures too.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "controls/WYNTextButton.h"
#include "controls/tests/ColourProbes.h"
#include "controls/tests/KindPictures.h"
#include "ui/tests/TestFonts.h"
#include "platform/gfx/RecordingCanvas.h"

using namespace controls_test;

namespace
{
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

// A filled rectangle as one drawing element, with or without stored bounds.
nlohmann::json rectangle(float x, float y, float w, float h, std::uint32_t colour, bool storedBounds = false)
{
    nlohmann::json e = {{"default", {{"fill", {"f", colour}}}},
                        {"sk_pts", {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}},
                        {"sk_verbs", {0, 1, 1, 1, 5}}};
    if (storedBounds)
        e["bounds"] = {x, y, w, h};
    return e;
}

WYDrawingData drawingOf(const nlohmann::json& elements)
{
    return WYDrawingData::fromJSON(elements, "default", {});
}

// A button of (w, h) showing `drawing` in both states, past its first refresh.
std::unique_ptr<WYNTextButton> drawingButton(int w, int h, const WYDrawingData& drawing)
{
    auto b = std::make_unique<WYNTextButton>(1, 2);
    b->setBounds(0, 0, w, h);
    const auto data = WYNTextButton::makeDrawingData(drawing);
    b->setStateData(0, data, false);
    b->setStateData(1, data, false);
    b->updatePainter(true);  // the first refresh: restarts animate from now on
    b->getScaffold()->node.bounds = {0, 0, w, h};
    return b;
}

// The matrices the drawing's paths are drawn with, frame by frame.
std::vector<qzv::gfx::Matrix> pathMatrices(WYNTextButton& b, int frames)
{
    std::vector<qzv::gfx::Matrix> out;
    for (int i = 0; i < frames; ++i)
    {
        qzv::gfx::RecordingCanvas canvas(static_cast<float>(b.getWidth()), static_cast<float>(b.getHeight()));
        b.getPainter()->paint(&canvas);
        for (const auto* call : canvas.callsOf(qzv::gfx::DrawOp::DrawPath))
            out.push_back(call->matrix);
    }
    return out;
}
}  // namespace

TEST(TextButtonDrawing, ADrawingIsCentredByItsSizeNotItsPosition)
{
    struct Case
    {
        float x, y;
    };
    // From the origin the 10 x 6 rectangle lands in the middle of the 40 x 20 button; from
    // elsewhere it keeps its offset (only the union's size is used).
    for (const Case c : {Case{0.0f, 0.0f}, Case{100.0f, 50.0f}})
    {
        auto b = drawingButton(40, 20, drawingOf(nlohmann::json::array({rectangle(c.x, c.y, 10.0f, 6.0f, 0xFF0000FFu)})));
        const auto m = pathMatrices(*b, 1);
        ASSERT_EQ(m.size(), 1u) << c.x;
        EXPECT_FLOAT_EQ(m[0].sx, 1.0f);
        EXPECT_FLOAT_EQ(m[0].tx, 15.0f) << c.x;
        EXPECT_FLOAT_EQ(m[0].ty, 7.0f) << c.x;
    }
}

TEST(TextButtonDrawing, TheSizeIsTheUnionOfStoredOrPathBoundsSkippingEmptyOnes)
{
    // Stored bounds (20 x 10) win over the path (4 x 4); a zero-height line adds nothing; a
    // second element without stored bounds widens the union to 30 wide.
    const auto drawing = drawingOf(nlohmann::json::array({
        [] {
            auto e = rectangle(0.0f, 0.0f, 4.0f, 4.0f, 0xFF00FF00u);
            e["bounds"] = {0.0f, 0.0f, 20.0f, 10.0f};
            return e;
        }(),
        rectangle(0.0f, 40.0f, 200.0f, 0.0f, 0xFF00FF00u),
        rectangle(25.0f, 2.0f, 5.0f, 5.0f, 0xFF00FF00u),
    }));
    ASSERT_EQ(drawing.elements.size(), 3u);
    auto b = drawingButton(60, 30, drawing);
    const auto m = pathMatrices(*b, 1);
    ASSERT_FALSE(m.empty());
    EXPECT_FLOAT_EQ(m[0].tx, 30.0f - 15.0f);
    EXPECT_FLOAT_EQ(m[0].ty, 15.0f - 5.0f);
}

TEST(TextButtonDrawing, SmallButtonsPopByAtMostAQuarterLargeOnesByATenth)
{
    struct Case
    {
        int w, h;
        float most, least;
    };
    for (const Case c : {Case{20, 20, 1.25f, 1.2f}, Case{100, 25, 1.10f, 1.08f}})
    {
        auto b = drawingButton(c.w, c.h, drawingOf(nlohmann::json::array({rectangle(0.0f, 0.0f, 8.0f, 8.0f, 0xFF000000u)})));
        b->setState(1, true);
        float largest = 0.0f;
        for (const auto& m : pathMatrices(*b, 20))
        {
            largest = std::max(largest, m.sx);
            // However large, the drawing stays centred.
            EXPECT_NEAR(m.tx + 4.0f * m.sx, static_cast<float>(c.w) / 2.0f, 1e-4f);
            EXPECT_NEAR(m.ty + 4.0f * m.sy, static_cast<float>(c.h) / 2.0f, 1e-4f);
        }
        EXPECT_LE(largest, c.most + 1e-4f) << c.w << "x" << c.h;
        EXPECT_GT(largest, c.least) << "it does pop, " << c.w << "x" << c.h;
    }
}

TEST(TextButtonDrawing, TextComesBeforeADrawingInTheSameState)
{
    auto b = std::make_unique<WYNTextButton>(1, 1);
    b->setBounds(0, 0, 40, 20);
    auto data = WYNTextButton::makeTextData("A", WYNTextStyle(0, 0xFFFFFFFF, 1, 0xFF111111, 0, 12.0f));
    data->drawing = std::make_shared<const WYDrawingData>(
        drawingOf(nlohmann::json::array({rectangle(0.0f, 0.0f, 8.0f, 8.0f, 0xFF000000u)})));
    b->setStateData(0, data, false);
    b->getScaffold()->node.bounds = {0, 0, 40, 20};
    qzv::gfx::RecordingCanvas canvas(40.0f, 20.0f);
    b->getPainter()->paint(&canvas);
    EXPECT_FALSE(canvas.callsOf(qzv::gfx::DrawOp::DrawTextBlob).empty());
    EXPECT_TRUE(canvas.callsOf(qzv::gfx::DrawOp::DrawPath).empty());
}

TEST(TextButtonDrawing, AnEmptyDrawingDrawsOnlyTheShape)
{
    auto b = drawingButton(30, 30, WYDrawingData{});
    EXPECT_TRUE(pathMatrices(*b, 2).empty());
}

TEST(TextButtonDrawing, PicturesLightAndDarkAtBothScales)
{
    // A plus sign in two bars, drawn from the origin, in a round two-state button that is on.
    const auto plus = drawingOf(nlohmann::json::array(
        {rectangle(0.0f, 5.0f, 14.0f, 4.0f, 0xFFFFFFFFu, true), rectangle(5.0f, 0.0f, 4.0f, 14.0f, 0xFFFFFFFFu, true)}));
    auto b = drawingButton(30, 30, plus);
    b->painterData().shape = WYNTextButton::Circle;
    b->painterData().drawOutline = true;
    b->publish();
    b->setState(1, false);
    for (const int theme : {0, 1})
    {
        const std::uint32_t background = theme == 1 ? 0xFF2A2A2Au : 0xFF9A9A9Au;
        for (const int scale : {1, 2})
        {
            const auto picture = layeredPicture({{b->getPainter(), 0.0f, 0.0f}}, 30, 30, scale, background,
                                                std::string("button-drawing-") + (theme == 1 ? "dark" : "light"),
                                                [&] { b->updatePainter(true); });
            EXPECT_EQ(pixelAt(*picture, 15.0f, 15.0f, scale), 0xFFFFFFFFu) << "the plus's middle";
            EXPECT_EQ(pixelAt(*picture, 15.0f, 9.0f, scale), 0xFFFFFFFFu) << "its upper bar";
            // Beside the bars, inside the circle: the "on" background (0x66000000) over the picture's.
            const auto on = juce::Colour(background).overlaidWith(juce::Colour(0x66000000u)).getARGB();
            const auto beside = pixelAt(*picture, 10.0f, 10.0f, scale);
            EXPECT_NEAR(static_cast<int>(beside & 0xFF), static_cast<int>(on & 0xFF), 3) << std::hex << beside;
            EXPECT_EQ(pixelAt(*picture, 0.5f, 0.5f, scale), background) << "outside the circle";
        }
    }
}

TEST(TextButtonDrawing, ARowOfTextButtonsLightAndDarkAtBothScales)
{
    for (const int theme : {0, 1})
    {
        const std::uint32_t background = theme == 1 ? 0xFF2A2A2Au : 0xFFF2F2F2u;
        const std::uint32_t ink = theme == 1 ? 0xFFFFFFFFu : 0xFF202020u;
        // A dialog's two buttons, the first one on.
        WYNTextButtonRow row;
        for (unsigned i = 0; i < 2; ++i)
        {
            auto b = std::make_shared<WYNTextButton>(i, 2);
            b->addButtonData(i == 0 ? "Save" : "Cancel", WYNTextStyle(0, ink, 1, 0xFF111111, 0, 14.0f), false);
            b->painterData().shape = WYNTextButton::RoundedRect;
            b->painterData().drawOutline = true;
            b->publish();
            row.addButton(b);
            b->getScaffold()->node.bounds = {0, 0, b->getWidth(), b->getHeight()};
        }
        row.mButtons[0]->setState(1, false);
        std::vector<PictureLayer> layers;
        for (const auto& b : row.mButtons)
            layers.push_back({b->getPainter(), static_cast<float>(b->getX()), static_cast<float>(b->getY())});
        for (const int scale : {1, 2})
        {
            const auto picture = layeredPicture(layers, row.getWidth(), row.getHeight(), scale, background,
                                                std::string("button-row-") + (theme == 1 ? "dark" : "light"),
                                                [&] { row.updatePainter(true); });
            const auto on = juce::Colour(background).overlaidWith(juce::Colour(0x66000000u)).getARGB();
            for (const auto& b : row.mButtons)
            {
                const bool isOn = b->getCurrentState() == 1;
                const auto box = b->getBounds().toFloat();
                // A spot inside the outline and clear of the label: the state's background.
                const auto fill = pixelAt(*picture, box.getX() + 5.0f, box.getCentreY(), scale);
                EXPECT_TRUE(nearColour(fill, isOn ? on : background, 3))
                    << std::hex << fill << (isOn ? " on" : " off") << ", scale " << scale;
                // The label's ink in the middle of the button.
                int inked = 0;
                for (float y = box.getY() + 6.0f; y < box.getBottom() - 6.0f; y += 0.5f)
                    for (float x = box.getX() + 20.0f; x < box.getRight() - 20.0f; x += 0.5f)
                        inked += nearColour(pixelAt(*picture, x, y, scale), ink, 60) ? 1 : 0;
                EXPECT_GT(inked, 10) << "label of button " << b->getId() << ", scale " << scale;
            }
        }
    }
}

// A button blinking for as long as a mode is on (the MIDI-learn button): stopped between two
// updates, the render thread ends the blink on its own frame, and the next update brings the
// button back to full strength instead of leaving it on the dim frame the last update saw.
TEST(TextButtonDrawing, ABlinkStoppedBetweenUpdatesEndsAtFullStrength)
{
    WYNTextButton b(19, 2);
    b.updatePainter(true);
    auto& blink = b.getPainter()->animation(1);
    blink.stop.store(false);
    blink.repeats = 1;
    blink.repeatIncrement = 0;  // blinks until stopped
    blink.restart();
    b.updatePainter(false);
    // A few cycles in, at a dim point of one.
    for (int frame = 0; frame < 75; ++frame)
    {
        b.getPainter()->advanceAnimations();
        b.updatePainter(false);
    }
    ASSERT_TRUE(blink.isRunning());
    EXPECT_LT(b.painterData().blinkOpacity, 0.9f) << "the blink is not at a dim frame";
    blink.stop.store(true);
    b.getPainter()->advanceAnimations();  // the render thread's next frame ends it
    ASSERT_FALSE(blink.isRunning());
    EXPECT_TRUE(b.updatePainter(false)) << "nothing left to draw";
    EXPECT_EQ(b.painterData().blinkOpacity, 1.0f);
}

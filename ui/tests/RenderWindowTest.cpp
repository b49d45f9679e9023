#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/WYNSkiaComponent.h"
#include "ui/framework/WYNTextBlock.h"
#include "ui/tests/harness/MiniEditor.h"

namespace
{
// Fills its whole clip with one colour.
struct Fill : WYNSkiaComponent::PainterBase
{
    explicit Fill(std::uint32_t c) : argb(c) {}
    void paint(qzv::gfx::Canvas* canvas) override { canvas->drawColor(argb); }
    std::uint32_t argb;
};

struct Box : WYNComponent
{
    explicit Box(std::uint32_t argb) { setPainter(std::make_shared<Fill>(argb)); }
};

struct Group : WYNMetaComponent
{
    explicit Group(std::uint32_t argb) { setPainter(std::make_shared<Fill>(argb)); }
};

bool near(std::uint32_t a, std::uint32_t b, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int x = static_cast<int>((a >> shift) & 0xff), y = static_cast<int>((b >> shift) & 0xff);
        if (x - y > tolerance || y - x > tolerance)
            return false;
    }
    return true;
}

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::uint32_t kClear = 0xff333333;  // the frame's clear colour (0.2 grey)
}  // namespace

// A real window under Xvfb: a translucent group with a child, a text block, a node that moves
// between ticks and a zero-size node, rendered by the component render pass and read back from
// the framebuffer.
TEST(RenderWindow, PublishedTreeIsDrawnIntoTheWindow)
{
    MiniEditor editor(kWidth, kHeight, juce::Colours::darkslategrey);
    ASSERT_TRUE(editor.window().waitForContext());

    Group group(0xffff8000);
    Box inGroup(0xff0000ff);
    Box mover(0xff00c000);
    Box empty(0xffff0000);
    WYNTextBlock text;
    text.setBounds(20, 130, 280, 40);
    text.style = WYNTextStyle(1, 0xffffffff, 0, 0xff111111, 0, 22.0f);
    text.addText("Delay A 250 ms");
    text.publish();
    group.setBounds(20, 20, 100, 80);
    group.setAlpha(0.5f);
    inGroup.setBounds(10, 10, 30, 30);
    group.addAndMakeVisible(inGroup);
    group.children = {std::shared_ptr<WYNComponent>(&inGroup, [](WYNComponent*) {})};
    mover.setBounds(150, 20, 40, 40);
    empty.setBounds(150, 120, 0, 30);
    for (juce::Component* c : {static_cast<juce::Component*>(&group), static_cast<juce::Component*>(&mover),
                               static_cast<juce::Component*>(&empty), static_cast<juce::Component*>(&text)})
        editor.content().addAndMakeVisible(*c);

    auto px = editor.tickAndCapture();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(kWidth * kHeight));
    EXPECT_EQ(editor.glState(), MiniEditor::kUsable);
    auto at = [&](int x, int y) { return GLTestWindow::pixelAt(px, kWidth, x, y); };

    EXPECT_EQ(at(5, 5), kClear);
    // Orange at half opacity over the clear colour, and the blue child faded with its group.
    EXPECT_TRUE(near(at(100, 80), 0xff995a1a)) << std::hex << at(100, 80);
    EXPECT_TRUE(near(at(40, 40), 0xff1a1a99)) << std::hex << at(40, 40);
    EXPECT_TRUE(near(at(170, 40), 0xff00c000)) << std::hex << at(170, 40);
    for (int y = 110; y < 125; y += 3)
        EXPECT_EQ(at(150, y), kClear);  // the zero-size node draws nothing
    // The text block: white glyph pixels on its line, nothing below it.
    int white = 0;
    for (int y = 130; y < 160; ++y)
        for (int x = 20; x < 300; ++x)
            white += near(at(x, y), 0xffffffff, 8) ? 1 : 0;
    EXPECT_GT(white, 60);
    for (int x = 20; x < 300; x += 4)
        EXPECT_EQ(at(x, 175), kClear);

    // Move the node: the next frames show it at its new place only.
    mover.setTopLeftPosition(220, 20);
    for (int frame = 0; frame < 4; ++frame)
        px = editor.tickAndCapture();
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(at(170, 40), kClear);
    EXPECT_TRUE(near(at(240, 40), 0xff00c000)) << std::hex << at(240, 40);
    EXPECT_EQ(editor.stats().failedPaints, 0u);

    ASSERT_TRUE(GLTestWindow::writePng(px, kWidth, kHeight, testOutputPath("editor_render_window.png")));
    editor.content().removeAllChildren();
    group.removeAllChildren();
}

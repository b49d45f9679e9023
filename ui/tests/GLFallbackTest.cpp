#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/framework/WYNSkiaComponent.h"
#include "ui/render/WYNGLCheck.h"
#include "ui/tests/harness/MiniEditor.h"

namespace
{
// This program's OpenGL reports version 2.1 (Mesa's override), set before the test environment
// starts the X server and JUCE.
[[maybe_unused]] const int gForceOldGL = setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);

struct Fill : WYNSkiaComponent::PainterBase
{
    void paint(qzv::gfx::Canvas* canvas) override { canvas->drawColor(0xffff0000); }
};
}  // namespace

TEST(GLVersionText, OnlyThreeTwoAndLaterAreUsable)
{
    struct Case
    {
        const char* text;
        bool usable;
    };
    const Case cases[] = {{"2.1 Mesa 22.3.6", false}, {"4.1 Metal - 83", true}, {"3.2", true},
                          {"3.1 Mesa", false},        {"4.5 (Core Profile) Mesa 22.3.6", true},
                          {"", false},                {nullptr, false}};
    for (const Case& c : cases)
        EXPECT_EQ(glVersionIsUsable(c.text), c.usable) << (c.text ? c.text : "null");
}

// With OpenGL below 3.2 the first frame reports it, the next tick detaches the context, and JUCE
// paints the window by itself: the background shows, the drawn components do not, nothing crashes.
TEST(GLFallback, BelowThreeTwoTheWindowFallsBackToJucePainting)
{
    constexpr int w = 200, h = 120;
    MiniEditor editor(w, h, juce::Colour(0xff206070));
    struct Box : WYNComponent
    {
        Box() { setPainter(std::make_shared<Fill>()); }
    } box;
    box.setBounds(20, 20, 60, 40);
    editor.content().addAndMakeVisible(box);

    ASSERT_TRUE(editor.window().waitForContext()) << "no legacy context either";
    for (int i = 0; i < 20 && editor.glState() == MiniEditor::kUnknown; ++i)
        editor.tickAndRender();
    EXPECT_EQ(editor.glState(), MiniEditor::kUnusable);

    editor.tick();  // this tick detaches the context
    EXPECT_TRUE(editor.detached());
    const int framesAtDetach = editor.window().framesRendered();
    editor.content().repaint();
    GLTestWindow::pump(300);
    editor.tick();
    GLTestWindow::pump(100);
    EXPECT_GT(editor.juceBackgroundPaints(), 0);
    EXPECT_EQ(editor.window().framesRendered(), framesAtDetach);

    const auto px = editor.window().grabFromServer();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(w * h));
    EXPECT_EQ(GLTestWindow::pixelAt(px, w, 5, 5), 0xff206070u);
    EXPECT_EQ(GLTestWindow::pixelAt(px, w, 150, 90), 0xff206070u);
    // The drawn box has no JUCE drawing: its painter never shows. (Being opaque, it also keeps
    // JUCE from painting the background beneath it.)
    EXPECT_NE(GLTestWindow::pixelAt(px, w, 40, 30), 0xffff0000u);
    EXPECT_TRUE(GLTestWindow::writePng(px, w, h, testOutputPath("editor_gl_fallback.png")));
    editor.content().removeAllChildren();
}

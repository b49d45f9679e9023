// A sketch control and a blank control in a real window on the test's private Xvfb, pressed
// through the X server: the sketch control hands press, drag and release to its visualiser host
// in the host's coordinates and leaves its parameter alone; outside its hit box the host is hit
// directly. The blank control takes clicks as the base does: each press one gesture.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNBlankControl.h"
#include "controls/WYNSketchControl.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/KindWindow.h"
#include "ui/tests/TestFonts.h"

using namespace controls_test;

static const bool sketchTestFontsInstalled = qzv::editor::test::installTestFonts();
static const bool sketchPrivateFolders = usePrivateFolders("qzv-controls-sketch-window-tests-");

namespace
{
// Stands in for the editor's visualiser host.
struct Host : juce::Component
{
    struct Seen
    {
        std::string what;
        juce::Point<int> at;
        bool direct;  // JUCE's own event on the host, not one the control handed over
    };
    void mouseDown(const juce::MouseEvent& e) override { add("down", e); }
    void mouseDrag(const juce::MouseEvent& e) override { add("drag", e); }
    void mouseUp(const juce::MouseEvent& e) override { add("up", e); }
    void add(const char* what, const juce::MouseEvent& e)
    {
        seen.push_back({what, e.getPosition(), e.originalComponent == this});
    }
    std::vector<Seen> seen;
};
}  // namespace

TEST(SketchWindow, PressDragAndReleaseReachTheHostAndNotTheParameter)
{
    Plugin plugin;
    const int32_t i = indexOf("Mix");
    auto& p = plugin.parameter(i);
    ParameterEvents events;
    p.addListener(&events);
    const float before = p.getValue();

    Host host;
    host.setBounds(10, 10, 240, 120);
    WYNSketchControl control(&p, static_cast<unsigned>(i), &host);
    control.setBounds(40, 30, 100, 50);
    control.getSketchPainter()->setHitBox({0.0f, 0.0f, 60.0f, 50.0f});
    host.addAndMakeVisible(control);
    KindWindow window(260, 140);
    window.content().addAndMakeVisible(host);
    ASSERT_TRUE(window.open(control));

    window.drag(control, 10, 30, 20);
    ASSERT_GE(host.seen.size(), 3u);
    EXPECT_EQ(host.seen.front().what, "down");
    EXPECT_EQ(host.seen.back().what, "up");
    for (const auto& s : host.seen)
        EXPECT_FALSE(s.direct) << s.what;
    EXPECT_EQ(host.seen.front().at, juce::Point<int>(50, 50)) << "in the host's coordinates";
    EXPECT_EQ(host.seen.back().at, juce::Point<int>(70, 50));
    EXPECT_EQ(p.getValue(), before);
    EXPECT_EQ(events.begins, 0);
    EXPECT_TRUE(events.values.empty());

    // Beyond the hit box the control is transparent: the host is pressed itself.
    host.seen.clear();
    window.click(control, 80, 20);
    ASSERT_FALSE(host.seen.empty());
    EXPECT_TRUE(host.seen.front().direct);
    EXPECT_EQ(host.seen.front().at, juce::Point<int>(120, 50));
    p.removeListener(&events);
}

TEST(SketchWindow, ABlankControlTakesEachClickAsOneGesture)
{
    Plugin plugin;
    const int32_t i = indexOf("Mix");
    auto& p = plugin.parameter(i);
    WYNBlankControl blank(&p, static_cast<unsigned>(i));
    blank.setTopLeftPosition(20, 20);
    KindWindow window(200, 120);
    window.content().addAndMakeVisible(blank);
    ASSERT_TRUE(window.open(blank));
    ParameterEvents events;
    p.addListener(&events);
    window.click(blank, blank.getWidth() / 2, blank.getHeight() / 2);
    GLTestWindow::pump(juce::MouseEvent::getDoubleClickTimeout() + 100);  // no double click
    window.click(blank, blank.getWidth() / 2, blank.getHeight() / 2);
    p.removeListener(&events);
    EXPECT_EQ(events.begins, 2);
    EXPECT_EQ(events.ends, 2);
}

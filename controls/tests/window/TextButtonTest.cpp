// Text buttons: clicks and keys, states, inertness, tooltips, the press pop (geometry from the
// recording canvas) and a row of buttons drawn in a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNTextButton.h"
#include "ui/tests/TestFonts.h"
#include "ui/tests/harness/MiniEditor.h"
#include "platform/gfx/RecordingCanvas.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/WidgetTestSupport.h"

using widgets_test::near;
using widgets_test::Panel;

namespace
{
// Initialised before main runs, so the fonts are installed before any test lays out text. The
// result itself is not read.
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

// The event is handed straight to the button's handlers, so no window, focus or event loop is
// involved. No release follows, which means whatever these tests see has happened by the time
// mouseDown returns.
juce::MouseEvent click(juce::Component& c, juce::ModifierKeys mods)
{
    return controls_test::mouseEvent(c, {2.0f, 2.0f}, mods);
}
const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

// Records what the button reports.
struct Listener : WYNSignals::Trackable
{
    // The signal passes the state first and the id second. A button made with id 7 that lands in
    // state 1 is recorded as {1, 7}.
    void clicked(unsigned state, unsigned id) { clicks.push_back({state, id}); }
    void alt(unsigned id) { alts.push_back(id); }
    void command(unsigned id) { commands.push_back(id); }
    std::vector<std::pair<unsigned, unsigned>> clicks;
    std::vector<unsigned> alts, commands;
};

// A parent that counts the clicks passed up to it.
struct Parent : juce::Component
{
    void mouseDown(const juce::MouseEvent&) override { ++downs; }
    int downs = 0;
};

// GoogleTest builds a new fixture for each test, but button stays null until make() is called, so
// every test calls that first.
struct Button : ::testing::Test
{
    // May be called again within a test: the old button is destroyed and takes itself out of the
    // parent, while the listener keeps what it has recorded so far.
    void make(unsigned states)
    {
        button = std::make_unique<WYNTextButton>(7, states);
        button->setBounds(0, 0, 40, 20);
        parent.addAndMakeVisible(*button);
        button->mClicked.connect(&listener, &Listener::clicked);
        button->mAltClicked.connect(&listener, &Listener::alt);
        button->mCommandClicked.connect(&listener, &Listener::command);
    }
    // Members are destroyed in reverse order, so the button goes first, while the parent and the
    // listener it is connected to still exist. Keep it declared last.
    Parent parent;
    Listener listener;
    std::unique_ptr<WYNTextButton> button;
};
}  // namespace

TEST_F(Button, ASingleStateButtonReportsStateZeroEveryTime)
{
    // A count of zero is treated as one state, so a click has nowhere to move on to and both
    // clicks report {0, 7}.
    make(0);
    EXPECT_EQ(button->getNumStates(), 1u);
    button->mouseDown(click(*button, kLeft));
    button->mouseDown(click(*button, kLeft));
    EXPECT_EQ(listener.clicks, (std::vector<std::pair<unsigned, unsigned>>{{0, 7}, {0, 7}}));
}

TEST_F(Button, ATwoStateButtonAlternatesAndPublishesItsOnFlag)
{
    make(2);
    std::vector<unsigned> seen;
    for (int i = 0; i < 3; ++i)
    {
        button->mouseDown(click(*button, kLeft));
        seen.push_back(button->getCurrentState());
        // The staged flag is compared after every click, not just at the end, so it has to go off
        // again on the second click as well as on at the first and third.
        EXPECT_EQ(button->getPainter()->mData.staged.isOn, button->getCurrentState() != 0);
    }
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 0, 1}));
    // Multi-state buttons darken when on.
    const auto colours = button->getScaffold()->loadColours();
    // Colours are ARGB: this is black at alpha 0x66, or 102/255, about 40 percent. The outline
    // below is black at about 25 percent.
    EXPECT_EQ(colours->colour(WYNTextButton::kBackgroundOn), 0x66000000u);
    EXPECT_EQ(colours->colour(WYNTextButton::kOutlineOn), 0x40000000u);
}

TEST_F(Button, WithoutCyclingAClickReportsTheUnchangedState)
{
    make(2);
    button->mCyclesOnClick = false;
    // Passing false changes the state without a clicked signal: the list checked below holds the
    // one entry made by the mouse press.
    button->setState(1, false);
    button->mouseDown(click(*button, kLeft));
    EXPECT_EQ(listener.clicks, (std::vector<std::pair<unsigned, unsigned>>{{1, 7}}));
}

TEST_F(Button, ModifierClicksReportTheirOwnSignalsOnly)
{
    make(2);
    // One row per modifier combination: how many signals of each kind a single press must give,
    // and the state it must leave. Command or alt alone reports its own signal and leaves state 0.
    // Both together, or shift, count as an ordinary click and move the button on to state 1.
    struct Case
    {
        int mods;
        std::size_t clicks, alts, commands, parentDowns;
        unsigned stateAfter;
    };
    const Case cases[] = {
        {juce::ModifierKeys::commandModifier, 0, 0, 1, 0, 0},
        {juce::ModifierKeys::altModifier, 0, 1, 0, 0, 0},
        {juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 1, 0, 0, 0, 1},
        {juce::ModifierKeys::shiftModifier, 1, 0, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        listener.clicks.clear();
        listener.alts.clear();
        listener.commands.clear();
        // Each case needs a button in state 0. With one button shared by all, the third case would
        // leave state 1 and the fourth would cycle it back to 0 instead of the expected 1.
        make(2);
        parent.downs = 0;
        button->mouseDown(click(*button, juce::ModifierKeys(c.mods | juce::ModifierKeys::leftButtonModifier)));
        EXPECT_EQ(listener.clicks.size(), c.clicks) << c.mods;
        EXPECT_EQ(listener.alts.size(), c.alts) << c.mods;
        EXPECT_EQ(listener.commands.size(), c.commands) << c.mods;
        EXPECT_EQ(button->getCurrentState(), c.stateAfter) << c.mods;
    }
}

TEST_F(Button, ARightClickGoesToTheParentAndChangesNothing)
{
    make(2);
    button->mouseDown(click(*button, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(parent.downs, 1);
    EXPECT_TRUE(listener.clicks.empty());
    EXPECT_EQ(button->getCurrentState(), 0u);
}

TEST_F(Button, AnInertStateLetsClicksThroughUntilAnotherStateIsCurrent)
{
    make(2);
    // True only when the button takes clicks for itself and for its children, so a false result
    // means at least one of the two is switched off.
    const auto intercepts = [&] {
        bool self = false, children = false;
        button->getInterceptsMouseClicks(self, children);
        return self && children;
    };
    // State 0 is already current, so marking it inert must take effect at once, without waiting
    // for the next setState.
    button->addInertState(0);
    EXPECT_FALSE(intercepts());
    button->setState(1, false);
    EXPECT_TRUE(intercepts());
    button->setState(0, false);
    EXPECT_FALSE(intercepts());
}

TEST_F(Button, ReturnClicksUnlessDisabledAnywhereAbove)
{
    make(2);
    EXPECT_TRUE(button->keyPressed({juce::KeyPress::returnKey, juce::ModifierKeys(), '\r'}));
    EXPECT_EQ(button->getCurrentState(), 1u);
    // Only the parent is disabled. JUCE's isEnabled() also looks at the parents, so the button
    // counts as disabled though its own flag is untouched.
    parent.setEnabled(false);
    EXPECT_FALSE(button->keyPressed({juce::KeyPress::returnKey, juce::ModifierKeys(), '\r'}));
    EXPECT_EQ(button->getCurrentState(), 1u);
    // Tab is still consumed while the parent is disabled, unlike Return. A false result, as for
    // 'x', lets JUCE offer the key elsewhere.
    EXPECT_TRUE(button->keyPressed({juce::KeyPress::tabKey, juce::ModifierKeys(), 0}));
    EXPECT_FALSE(button->keyPressed({'x', juce::ModifierKeys(), 'x'}));
}

TEST_F(Button, TheTooltipShowsOnlyWhileHovered)
{
    make(1);
    button->setTooltipText("Advanced Controls");
    button->mouseEnter(click(*button, {}));
    EXPECT_EQ(button->getTooltip(), "Advanced Controls");
    EXPECT_TRUE(button->getPainter()->mData.staged.isHovered);
    button->mouseExit(click(*button, {}));
    EXPECT_EQ(button->getTooltip(), "");
    button->mouseEnter(click(*button, {}));
    button->mouseDown(click(*button, kLeft));
    EXPECT_EQ(button->getTooltip(), "");  // a click removes it
    button->mTooltipsEnabled = false;
    // The click has already emptied the tooltip, so the pointer has to leave and enter again
    // before an empty text says anything about the flag.
    button->mouseExit(click(*button, {}));
    button->mouseEnter(click(*button, {}));
    EXPECT_EQ(button->getTooltip(), "");
}

TEST_F(Button, OutOfRangeStatesAreIgnored)
{
    make(2);
    // Two states make 0 and 1 the valid indices. 5 is well beyond them, and the 2 used below is
    // the first index past the end.
    button->setState(5, true);
    EXPECT_EQ(button->getCurrentState(), 0u);
    button->setButtonData(2, "x", WYNTextStyle(), false);
    for (const auto& s : button->getStates())
        EXPECT_EQ(s, nullptr);
}

namespace
{
// The largest content scale over one pop, read from the text blobs' matrices.
float largestPopScale(int w, int h)
{
    WYNTextButton button(1, 2);
    button.setBounds(0, 0, w, h);
    button.addButtonData("A", WYNTextStyle(0, 0xFFFFFFFF, 1, 0xFF111111, 0, 12.0f), false);
    button.updatePainter(true);  // the first refresh: restarts animate from now on
    button.getScaffold()->node.bounds = {0, 0, w, h};
    auto painter = button.getPainter();
    button.setState(1, true);
    // Starting from zero means that if no text were drawn at all, the callers' lower bounds would
    // fail instead of passing unnoticed.
    float largest = 0.0f;
    for (int frame = 0; frame < 20; ++frame)
    {
        qzv::gfx::RecordingCanvas canvas(static_cast<float>(w), static_cast<float>(h));
        // The peak can fall on any frame, so all twenty are painted and the largest horizontal
        // scale is kept; 1 means unscaled.
        painter->paint(&canvas);
        for (const auto* call : canvas.callsOf(qzv::gfx::DrawOp::DrawTextBlob))
            largest = std::max(largest, call->matrix.sx);
    }
    return largest;
}
}  // namespace

TEST(ButtonPop, SmallButtonsPopByAtMostAQuarterLargeOnesByATenth)
{
    // A 20 pixel button may grow by a quarter, 5 pixels, and a 100 pixel one by a tenth, 10
    // pixels. The upper bounds allow for float rounding, and the lower ones show that the pop
    // comes close to its limit.
    const float small = largestPopScale(20, 20);
    EXPECT_LE(small, 1.25f + 1e-4f);
    EXPECT_GT(small, 1.2f);  // it does pop
    const float wide = largestPopScale(100, 25);
    EXPECT_LE(wide, 1.10f + 1e-4f);
    EXPECT_GT(wide, 1.08f);
}

TEST(ButtonPop, ARestartDuringConstructionShowsNoPop)
{
    WYNTextButton button(1, 2);
    button.setBounds(0, 0, 20, 20);
    // Here the last argument is true and no updatePainter call has come before, so the very first
    // paint must show the text at exactly its normal size.
    button.addButtonData("A", WYNTextStyle(0, 0xFFFFFFFF, 1, 0xFF111111, 0, 12.0f), true);
    button.getScaffold()->node.bounds = {0, 0, 20, 20};
    qzv::gfx::RecordingCanvas canvas(20.0f, 20.0f);
    button.getPainter()->paint(&canvas);
    const auto blobs = canvas.callsOf(qzv::gfx::DrawOp::DrawTextBlob);
    ASSERT_FALSE(blobs.empty());
    EXPECT_FLOAT_EQ(blobs.front()->matrix.sx, 1.0f);
}

namespace
{
// The parameter is the colour mode: 0 for light, 1 for dark.
class ButtonWindow : public ::testing::TestWithParam<int>
{
};

}  // namespace

// A dialog's button row and a few shapes in a window; a click cycles a real button, whose on
// colour then shows on screen.
TEST_P(ButtonWindow, AClickCyclesTheStateAndTheOnColourShows)
{
    const int mode = GetParam();
    auto lookAndFeel = WYNLookAndFeelWrapper::getInstance();
    // Must come before the schemeColour calls below, because the panel and text colours are read
    // once and the expected pixels are worked out from them.
    lookAndFeel->setDarkMode(mode);
    constexpr int kW = 300, kH = 120;
    MiniEditor editor(kW, kH, juce::Colours::black);
    ASSERT_TRUE(editor.window().waitForContext());
    const std::uint32_t panelColour = lookAndFeel->schemeColour(WYNColourIds::kPanelBackground);
    Panel panel(panelColour);
    panel.setBounds(0, 0, kW, kH);
    editor.content().addAndMakeVisible(panel);

    const WYNTextStyle style(0, lookAndFeel->schemeColour(WYNColourIds::kText), 1, 0xFF111111, 0, 14.0f);
    WYNTextButtonRow row;
    for (unsigned i = 0; i < 2; ++i)
    {
        // The loop index is also the button's id, so "Save" reports id 0 when clicked.
        auto b = std::make_shared<WYNTextButton>(i, 2);
        b->addButtonData(i == 0 ? "Save" : "Cancel", style, false);
        b->painterData().shape = WYNTextButton::RoundedRect;
        b->painterData().drawOutline = true;
        b->publish();
        row.addButton(b);
    }
    row.setTopLeftPosition(20, 10);
    editor.content().addAndMakeVisible(row);

    WYNTextButton check(5, 2);
    check.setBounds(200, 14, 26, 26);
    check.painterData().shape = WYNTextButton::CheckBox;
    check.painterData().drawOutline = true;
    check.publish();
    check.setState(1, false);
    editor.content().addAndMakeVisible(check);

    WYNTextButton circle(6, 2);
    circle.setBounds(240, 10, 40, 40);
    circle.addButtonData(juce::String::fromUTF8("\xee\x84\x98").toStdString(),
                         WYNTextStyle(3, lookAndFeel->schemeColour(WYNColourIds::kText), 1, 0xFF111111, 0, 26.0f), false);
    editor.content().addAndMakeVisible(circle);

    Listener listener;
    row.mButtons[0]->mClicked.connect(&listener, &Listener::clicked);
    // A real click through the window's peer.
    auto* peer = editor.content().getPeer();
    ASSERT_NE(peer, nullptr);
    // The peer expects a position relative to its own component, so the window's screen position
    // is taken off the button's screen centre.
    const auto at = row.mButtons[0]->getScreenBounds().getCentre().toFloat() - peer->getComponent().getScreenPosition().toFloat();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                           juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, juce::Time::currentTimeMillis());
    // The same spot with no button held is what JUCE takes as the release. The time stamp is 10 ms
    // later, so it follows the press.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f,
                           juce::Time::currentTimeMillis() + 10);
    // The first button went from state 0 to 1 and has id 0. An ASSERT, since the colours checked
    // below depend on this click having arrived.
    ASSERT_EQ(listener.clicks, (std::vector<std::pair<unsigned, unsigned>>{{1, 0}}));
    EXPECT_EQ(row.mButtons[0]->getCurrentState(), 1u);

    std::vector<std::uint32_t> px;
    for (int i = 0; i < 12; ++i)  // past the pop and the colour smoothing
    {
        row.updatePainter(true);
        check.updatePainter(true);
        circle.updatePainter(true);
        px = editor.tickAndCapture();
    }
    // Checked before any pixel is read, because pixelAt indexes into this buffer: 300 by 120 makes
    // 36000 entries.
    ASSERT_EQ(px.size(), static_cast<std::size_t>(kW * kH));
    const auto pixel = [&](int x, int y) { return GLTestWindow::pixelAt(px, kW, x, y); };
    // The "on" button: 0x66000000 over the panel, and the hover overlay 0x1A000000 on top, as the
    // pointer is still over it after the click. A spot clear of the text.
    ASSERT_TRUE(row.mButtons[0]->painterData().isHovered);
    // The first overlay leaves about 60 percent of each channel and the second about 90 percent of
    // that, so a channel of 100 drops to 60 and then to roughly 54.
    const juce::Colour on =
        juce::Colour(panelColour).overlaidWith(juce::Colour(0x66000000u)).overlaidWith(juce::Colour(0x1A000000u));
    EXPECT_TRUE(near(pixel(24, 20), on.getARGB(), 6)) << std::hex << pixel(24, 20) << " vs " << on.getARGB();
    // The "off" button keeps the panel colour.
    EXPECT_TRUE(near(pixel(110, 20), panelColour, 6)) << std::hex << pixel(110, 20);
    // The ticked box: the tick (white) brightens pixels inside the box, clear of its outline.
    int tick = 0;
    // Green alone is enough to see white over the panel. The scan starts 3 pixels in from the
    // box's left edge and 6 below its top.
    const int panelGreen = static_cast<int>((panelColour >> 8) & 0xff);
    for (int y = 20; y < 34; ++y)
        for (int x = 203; x < 216; ++x)
            tick += static_cast<int>((pixel(x, y) >> 8) & 0xff) >= panelGreen + 10 ? 1 : 0;
    EXPECT_GT(tick, 4);
    // The round button's glyph, in the scheme's text colour, stands apart from the panel.
    int glyph = 0;
    for (int y = 15; y < 45; ++y)
        for (int x = 245; x < 275; ++x)
        {
            // The largest difference in blue, green or red, with alpha left out. Being absolute,
            // it works for light text on a dark panel and for dark text on a light one.
            int d = 0;
            for (int shift = 0; shift < 24; shift += 8)
                d = std::max(d, std::abs(int((pixel(x, y) >> shift) & 0xff) - int((panelColour >> shift) & 0xff)));
            glyph += d > 100 ? 1 : 0;
        }
    EXPECT_GT(glyph, 20);
    // The colour checks above are EXPECTs, so the picture is still written when one of them fails
    // and can be looked at.
    ASSERT_TRUE(GLTestWindow::writePng(px, kW, kH,
                                       testOutputPath(mode == 1 ? "controls_buttons_dark.png" : "controls_buttons_light.png")));
    // Only detaches the children. They are locals of this test or held by the row, and
    // removeAllChildren deletes nothing.
    editor.content().removeAllChildren();
    lookAndFeel->setDarkMode(2);
}

// The suffix replaces the plain index in the test names, giving Light for 0 and Dark for 1.
INSTANTIATE_TEST_SUITE_P(Scheme, ButtonWindow, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& p) {
    return std::string(p.param == 1 ? "Dark" : "Light");
});

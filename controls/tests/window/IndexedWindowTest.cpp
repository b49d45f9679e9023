// Indexed controls in a real window on the test's private Xvfb, driven through the X server: a
// momentary button springs back on release, a switch toggles by click and keys, a choice box's
// list ticks the current choice and sets the chosen one; every gesture reaches the parameter as
// exactly one host gesture.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controls/WYNDrawableCustomComponent.h"
#include "controls/WYNIndexedControl.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/KindTestSupport.h"
#include "controls/tests/window/IndexedWindowSupport.h"
#include "ui/tests/TestFonts.h"
#include "ui/tests/harness/GLTestWindow.h"

using namespace controls_test;

// Fonts and private folders are set up during static initialisation, before any test runs. The
// fixture then binds three controls to parameters of one fresh plugin and shows them in one
// window. A test picks its control with watch, which also starts the gesture counting, sends
// pointer and key input, and compares the parameter's plain value and its begin and end counts. A
// choice box's list opens outside that window, so its rows are found by searching the whole
// desktop.
static const bool indexedTestFontsInstalled = qzv::editor::test::installTestFonts();
static const bool indexedPrivateFolders = usePrivateFolders("qzv-controls-indexed-window-tests-");

namespace
{
// X keysyms rather than JUCE key codes, because the keys are sent through the X server.
constexpr unsigned long kReturn = 0xff0d;
constexpr unsigned long kRight = 0xff53;

using FollowedIndexed = Followed<WYNIndexedControl>;

// Every component of a class on the desktop (the list's rows live in the menu's own window).
template <typename T>
std::vector<T*> onDesktop()
{
    // The result holds plain pointers into live windows, so they are good only until the list
    // closes or is rebuilt; search again after either.
    std::vector<T*> found;
    // A std::function rather than auto, since the lambda has to call itself to go down the tree.
    std::function<void(juce::Component&)> visit = [&](juce::Component& c) {
        if (auto* t = dynamic_cast<T*>(&c); t != nullptr && c.isShowing())
            found.push_back(t);
        for (auto* child : c.getChildren())
            visit(*child);
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        visit(*desktop.getComponent(i));
    return found;
}

class IndexedWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Held from before the first control is made until after the last is gone; TearDown lets
        // go of it last.
        lookAndFeel = WYNLookAndFeelWrapper::getInstance();
        plugin = std::make_unique<Plugin>();
        window = makeTestWindow(300, 200);
        int y = 10;
        for (const char* name : {"Kill All", "A: On/Off", "Ping Pong"})
        {
            const int32_t i = indexOf(name);
            auto c = std::make_unique<FollowedIndexed>(&plugin->parameter(i), static_cast<unsigned>(i));
            c->setTopLeftPosition(10, y);
            y += c->getHeight() + 10;
            window->addAndMakeVisible(*c);
            // The order of the names fixes the numbers watch takes: 0 is Kill All, 1 is A: On/Off,
            // 2 is Ping Pong.
            controls.push_back(std::move(c));
        }
        input = std::make_unique<WindowInput>();
        ASSERT_TRUE(input->input.isOpen());
        // The wait looks for the control added last. A failure here skips the test body but
        // TearDown still runs, so it has to cope with a half-built fixture.
        ASSERT_TRUE(showTestWindow(*window, *controls.back(), input->input));
    }
    void TearDown() override
    {
        // Dismissed menus go away only as messages are handled, so the rows are waited out while
        // the controls that opened them still exist.
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE(GLTestWindow::pumpUntil([] { return onDesktop<WYNDrawableCustomComponent>().empty(); }));
        input.reset();
        // Null when the test never called watch. The listener has to come off while the plugin
        // that owns the parameter is alive.
        if (watched != nullptr)
            watched->getParameter()->removeListener(&events);
        window.reset();
        // The controls hold pointers to the plugin's parameters, so they go before it.
        controls.clear();
        plugin.reset();
        // Runs messages still queued from the teardown while the look-and-feel exists.
        GLTestWindow::dispatchPending();
        lookAndFeel.reset();
    }

    WYNIndexedControl& watch(int which)
    {
        // Call it once per test: TearDown takes the listener off the last watched control only.
        watched = controls.at(static_cast<std::size_t>(which)).get();
        watched->getParameter()->addListener(&events);
        return *watched;
    }
    float plain(WYNIndexedControl& c) const
    {
        return plainOf(static_cast<int32_t>(c.getParameterIndex()), c.getParameter()->getValue());
    }
    void setPlain(WYNIndexedControl& c, float p)
    {
        // Goes straight to the parameter, bypassing the control's own mouse and key handling, so
        // it can stand for a change from the host.
        c.getParameter()->setValueNotifyingHost(plainToNormalised(static_cast<int32_t>(c.getParameterIndex()), p));
    }
    void moveTo(juce::Point<int> screen) { input->moveTo(screen); }
    void moveTo(WYNIndexedControl& c, juce::Point<float> local) { input->moveTo(c, local); }
    void button(bool down) { input->button(down); }
    void key(unsigned long sym) { input->key(sym); }
    void click(WYNIndexedControl& c, juce::Point<float> local) { input->click(c, local); }
    static juce::Point<float> centre(const WYNIndexedControl& c)
    {
        // In the control's own coordinates: a value rectangle at x 10 and 40 wide gives x 30.
        const auto& v = c.getValueRect();
        return {v.mX + v.mWidth / 2.0f, v.mY + v.mHeight / 2.0f};
    }
    // The list's rows while it shows, waiting for it to appear.
    std::vector<WYNDrawableCustomComponent*> listRows()
    {
        std::vector<WYNDrawableCustomComponent*> rows;
        // Each poll searches afresh and stores what it found. On a timeout the last, shorter
        // result is returned, so callers check the size before using the rows.
        EXPECT_TRUE(GLTestWindow::pumpUntil([&] { return (rows = onDesktop<WYNDrawableCustomComponent>()).size() >= 3; }))
            << "the list never showed";
        return rows;
    }

    std::shared_ptr<WYNLookAndFeel> lookAndFeel;
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<juce::Component> window;
    std::vector<std::unique_ptr<FollowedIndexed>> controls;
    WYNIndexedControl* watched = nullptr;
    ParameterEvents events;
    std::unique_ptr<WindowInput> input;
};
}  // namespace

TEST_F(IndexedWindow, MomentaryButtonIsOnWhileHeldAndReturnsToRestOnRelease)
{
    auto& c = watch(0);
    ASSERT_EQ(plain(c), 0.0f);
    moveTo(c, centre(c));
    // Press and release are sent apart, not through click, so the value and the still open gesture
    // can be read in between.
    button(true);
    EXPECT_EQ(plain(c), 1.0f) << "on while the button is held";
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 0);
    button(false);
    EXPECT_EQ(plain(c), 0.0f) << "back at rest";
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
}

TEST_F(IndexedWindow, SwitchTogglesByClickReturnAndArrow)
{
    auto& c = watch(1);
    ASSERT_EQ(plain(c), 1.0f);
    click(c, centre(c));
    EXPECT_EQ(plain(c), 0.0f);
    EXPECT_EQ(events.begins, 1);
    EXPECT_EQ(events.ends, 1);
    // Keys go to the focused component, so without focus the key steps below would say nothing
    // about the switch.
    ASSERT_TRUE(c.hasKeyboardFocus(false)) << "the click gave it the keys";
    key(kReturn);
    EXPECT_EQ(plain(c), 1.0f);
    EXPECT_EQ(events.begins, 2);
    EXPECT_EQ(events.ends, 2);
    // Right at 1 lands on 0: the switch goes round instead of stopping at its upper value.
    key(kRight);
    EXPECT_EQ(plain(c), 0.0f);
    EXPECT_EQ(events.begins, 3);
    EXPECT_EQ(events.ends, 3);
    setPlain(c, 1.0f);
}

TEST_F(IndexedWindow, ChoiceBoxArrowsStepInOneGestureEach)
{
    auto& c = watch(2);
    setPlain(c, 0.0f);
    // Cleared after the value is set, so the counts cover the clicks alone.
    events = {};
    click(c, {c.getIncrementZone().getCentreX(), 12.0f});
    EXPECT_EQ(plain(c), 1.0f);
    // From 1 the two steps down give 0 and then 2, the last of the three choices.
    click(c, {c.getDecrementZone().getCentreX(), 12.0f});
    click(c, {c.getDecrementZone().getCentreX(), 12.0f});
    EXPECT_EQ(plain(c), 2.0f) << "wrapped below the first choice";
    EXPECT_EQ(events.begins, 3);
    EXPECT_EQ(events.ends, 3);
    EXPECT_TRUE(onDesktop<WYNDrawableCustomComponent>().empty()) << "no list opened";
}

TEST_F(IndexedWindow, ChoiceListTicksTheCurrentChoiceAndSetsTheChosenOne)
{
    auto& c = watch(2);
    setPlain(c, 1.0f);
    events = {};
    struct MenuState : WYNSignals::Trackable
    {
        void changed(bool open) { shown = open; }
        bool shown = false;
    } state;
    c.menuStateChanged.connect(&state, &MenuState::changed);
    const bool& shown = state.shown;
    click(c, centre(c));
    auto rows = listRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(shown);
    EXPECT_EQ(c.getOpenMenus(), 1);
    // Item ids run one above the plain value, as JUCE keeps id 0 for no choice: value 1 ticks id
    // 2.
    for (auto* row : rows)
        EXPECT_EQ(row->mItem.isTicked, row->mItem.itemID == 2) << "row " << row->mItem.itemID;
    // Opening the list is a complete gesture by itself, before anything is chosen.
    EXPECT_EQ(events.begins, 1) << "the press that opened the list";
    EXPECT_EQ(events.ends, 1);

    // The list as shown, for people to look at; each row's drawing sits right of the tick
    // column, clear of the row's right edge, centred in the row's height.
    auto* menuWindow = rows.front()->getTopLevelComponent();
    const juce::Image list = menuWindow->createComponentSnapshot(menuWindow->getLocalBounds(), true, 2.0f);
    std::filesystem::create_directories(QZV_CONTROLS_PNG_DIR);
    // FileOutputStream appends to an existing file, so an old picture would stay in front of the
    // new one.
    juce::File(QZV_CONTROLS_PNG_DIR "/choice-list-ping-pong-x2.png").deleteFile();
    {
        juce::FileOutputStream out(juce::File(QZV_CONTROLS_PNG_DIR "/choice-list-ping-pong-x2.png"));
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat().writeImageToStream(list, out);
    }
    // Taken at scale 1 so that image pixels match the component coordinates used to cut out each
    // row.
    const juce::Image whole = menuWindow->createComponentSnapshot(menuWindow->getLocalBounds(), true, 1.0f);
    for (auto* row : rows)
    {
        const auto area = menuWindow->getLocalArea(row, row->getLocalBounds());
        const juce::Image shot = whole.getClippedImage(area);
        // The background is sampled per row at its right edge, halfway down, so a row with a
        // different background is measured against its own.
        const juce::Colour ground = shot.getPixelAt(shot.getWidth() - 1, shot.getHeight() / 2);
        // Starts as an inside-out box that each differing pixel widens; right stays -1 when the
        // row shows nothing.
        int left = shot.getWidth(), right = -1, top = shot.getHeight(), bottom = -1;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = WYNDrawableCustomComponent::kLeftInset; x < shot.getWidth(); ++x)
            {
                const juce::Colour p = shot.getPixelAt(x, y);
                // Small brightness differences count as background, which keeps faint edge pixels
                // out of the box.
                if (std::abs(p.getBrightness() - ground.getBrightness()) < 0.2f)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        ASSERT_GE(right, 0) << "row " << row->mItem.itemID << " shows its choice";
        // In a row 100 wide the last drawn column may be 94, leaving 95 to 99 clear.
        EXPECT_LE(right, shot.getWidth() - 6) << "row " << row->mItem.itemID << " keeps clear of the border";
        // Both sides are midpoints of pixel indices: a row 24 high has its middle at 11.5, which a
        // drawing from 6 to 17 matches exactly.
        EXPECT_NEAR((top + bottom) / 2.0, (shot.getHeight() - 1) / 2.0, 2.0) << "row " << row->mItem.itemID;
    }

    // Choose the last row.
    WYNDrawableCustomComponent* last = nullptr;
    for (auto* row : rows)
        if (row->mItem.itemID == 3)
            last = row;
    ASSERT_NE(last, nullptr);
    // The row lies in the menu's window, so the pointer is sent to its screen position.
    moveTo(last->getScreenBounds().getCentre());
    button(true);
    button(false);
    ASSERT_TRUE(GLTestWindow::pumpUntil([&] { return c.getOpenMenus() == 0; }));
    EXPECT_EQ(plain(c), 2.0f);
    // One gesture from opening the list and one from the choice.
    EXPECT_EQ(events.begins, 2);
    EXPECT_EQ(events.ends, 2);
    EXPECT_EQ(c.getOpenMenus(), 0);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(onDesktop<WYNDrawableCustomComponent>().empty()) << "the list closed";
}

TEST_F(IndexedWindow, ListFollowsAValueChangedWhileItShows)
{
    auto& c = watch(2);
    setPlain(c, 0.0f);
    click(c, centre(c));
    auto rows = listRows();
    ASSERT_EQ(rows.size(), 3u);
    // Automation moves the value under the open list: it shows again with the new tick.
    setPlain(c, 2.0f);
    // The rows fetched earlier may be gone once the list is rebuilt, so each poll replaces them.
    // Asking for exactly three also rejects a moment when old and new lists both show.
    EXPECT_TRUE(GLTestWindow::pumpUntil([&] {
        rows = onDesktop<WYNDrawableCustomComponent>();
        return rows.size() == 3 && std::any_of(rows.begin(), rows.end(), [](auto* r) { return r->mItem.isTicked && r->mItem.itemID == 3; });
    })) << "the list never showed the new value";
    ASSERT_EQ(rows.size(), 3u);
    for (auto* row : rows)
        EXPECT_EQ(row->mItem.isTicked, row->mItem.itemID == 3) << "row " << row->mItem.itemID;
    // Closed without a choice (a click beside it) long after the press: the value stays.
    // JUCE's menu takes a release only a quarter second after its window opened: real time has
    // to pass here.
    GLTestWindow::pump(300);
    // Near the bottom right corner of the 300 by 200 window, turned into screen coordinates.
    moveTo(window->localPointToGlobal(juce::Point<int>(280, 190)));
    button(true);
    button(false);
    ASSERT_TRUE(GLTestWindow::pumpUntil([&] { return c.getOpenMenus() == 0; }));
    EXPECT_EQ(c.getOpenMenus(), 0);
    EXPECT_EQ(plain(c), 2.0f) << "neither the replaced list nor the closed one reset it";
}

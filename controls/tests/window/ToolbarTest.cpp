// Toolbars and task buttons, driven through the X server and drawn in a window. The undo item is
// wired to a small stack of steps as the editor wires it to the undo manager (the editor's own
// tests drive the real one).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNToolbars.h"
#include "controls/tests/ControlTestSupport.h"
#include "controls/tests/window/KindWindow.h"
#include "ui/tests/TestFonts.h"
#include "ui/tests/harness/MiniEditor.h"

namespace
{
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

juce::MouseEvent clickOn(juce::Component& c)
{
    return controls_test::mouseEvent(c, {2.0f, 2.0f}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
}

bool intercepts(juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return self;
}

// Undo steps, each adding one to a value and taking it back on undo; tells its listener whether
// there is anything to undo or redo after each change.
struct Steps
{
    explicit Steps(int& v) : value(v) {}
    void add()
    {
        ++value;
        ++done;
        redoable = 0;
        if (changed)
            changed(done > 0, false);
    }
    void undo()
    {
        if (done == 0)
            return;
        --value;
        --done;
        ++redoable;
        if (changed)
            changed(done > 0, redoable > 0);
    }
    int& value;
    int done = 0;
    int redoable = 0;
    std::function<void(bool, bool)> changed;
};

// The undo item wired to the steps as the editor wires it to its undo manager: their state shows
// on the toolbar and a click on the item undoes.
struct UndoBridge : WYNSignals::Trackable
{
    UndoBridge(WYNMainToolbar& b, Steps& s) : bar(b), steps(s)
    {
        steps.changed = [this](bool canUndo, bool canRedo) { bar.undoRedoChanged(canUndo, canRedo); };
        bar.item(4).mClicked.connect(this, &UndoBridge::clicked);
        bar.undoRedoChanged(false, false);
    }
    void clicked(unsigned, unsigned id)
    {
        ++clicks;
        if (id == 4)
            steps.undo();
    }
    WYNMainToolbar& bar;
    Steps& steps;
    int clicks = 0;
};
}  // namespace

TEST(Toolbar, ItemsComeFromTheLayoutTableWithTheirNames)
{
    WYNMainToolbar main(false);
    WYNBannerToolbar banner;
    std::vector<int> mainIds, bannerIds;
    for (const auto& [id, b] : main.items())
        mainIds.push_back(id);
    for (const auto& [id, b] : banner.items())
        bannerIds.push_back(id);
    EXPECT_EQ(mainIds, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(bannerIds, (std::vector<int>{12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(main.item(4).getTooltipText(), "Undo");
    EXPECT_EQ(banner.item(16).getTooltipText(), "Settings URL");
    for (const auto& [id, b] : main.items())
        EXPECT_FALSE(b->getWantsKeyboardFocus()) << id;
    // Placed at their table rectangles relative to the toolbar.
    main.setBounds(0, 300, 500, 40);
    EXPECT_EQ(main.item(7).getBounds(), juce::Rectangle<int>(85, 8, 326, 30));
}

TEST(Toolbar, UndoItemIsInertWithNothingToUndoAndUndoesAfterAChange)
{
    WYNMainToolbar main(false);
    int value = 0;
    Steps undo(value);
    UndoBridge bridge(main, undo);
    EXPECT_EQ(main.item(4).getCurrentState(), 0u);
    EXPECT_FALSE(intercepts(main.item(4)));

    undo.add();
    ASSERT_EQ(value, 1);
    EXPECT_EQ(main.item(4).getCurrentState(), 1u);
    EXPECT_TRUE(intercepts(main.item(4)));
    main.item(4).mouseDown(clickOn(main.item(4)));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(main.item(4).getCurrentState(), 0u);
    EXPECT_EQ(main.item(5).getCurrentState(), 1u);
}

TEST(Toolbar, WithBActiveTheMiddleItemCopiesBToA)
{
    WYNMainToolbar main(true);
    EXPECT_EQ(main.item(10).getTooltipText(), "Copy B to A");
    EXPECT_EQ(main.item(9).getCurrentState(), 0u);
    EXPECT_EQ(main.item(11).getCurrentState(), 1u);
    const auto& data = main.item(10).getStates()[0];
    ASSERT_TRUE(data && data->textLines);
    EXPECT_EQ(data->textLines->lines.mLines.front().getText(), juce::String::charToString(0xE208).toStdString());
    main.setItemGlyph(false);
    EXPECT_EQ(main.item(10).getTooltipText(), "Copy A to B");
    EXPECT_EQ(main.item(9).getCurrentState(), 1u);
}

TEST(Toolbar, ZoomTooltipsNameTheNeighbouringSteps)
{
    WYNBannerToolbar banner;
    banner.setScaleReadout(100, 100, 2000, 562);
    EXPECT_EQ(banner.item(17).getTooltipText(), "Zoom: 1.2x");
    EXPECT_EQ(banner.item(18).getTooltipText(), "Zoom: 0.8x");
    EXPECT_EQ(banner.item(17).getCurrentState(), 1u);
    // At the largest step the larger item is dim and inert, its tooltip still names that step.
    banner.setScaleReadout(200, 100, 2000, 562);
    EXPECT_EQ(banner.item(17).getCurrentState(), 0u);
    EXPECT_FALSE(intercepts(banner.item(17)));
    EXPECT_EQ(banner.item(17).getTooltipText(), "Zoom: 2.0x");
    // Limits that leave no step.
    const WindowScaleSteps none = windowScaleSteps(100, 5000, 6000, 562);
    EXPECT_FALSE(none.canGrow);
    EXPECT_FALSE(none.canShrink);
    EXPECT_EQ(none.smaller, 100.0f);
}

// The same through the X server on the test's own display: real clicks on the undo item and
// the pointer resting on the A/B and zoom items.
TEST(ToolbarInput, UndoIsInertUntilThereIsAStepAndTheHoveredItemsNameTheirActions)
{
    // The toolbars where the editor puts them: their items follow the editor's layout table.
    controls_test::KindWindow window(562, 360);
    WYNMainToolbar main(true);  // B is the active setting
    WYNBannerToolbar banner;
    main.setBounds(0, 300, 500, 40);
    banner.setBounds(0, 336, 562, 24);
    window.content().addAndMakeVisible(main);
    window.content().addAndMakeVisible(banner);
    main.presetNameChanged("Tape Wash", false);
    banner.setScaleReadout(100, 100, 2000, 562);
    int value = 0;
    Steps undo(value);
    UndoBridge bridge(main, undo);
    ASSERT_TRUE(window.open(banner));
    const auto clickItem = [&](WYNTextButton& b) {
        window.click(b, b.getWidth() / 2, b.getHeight() / 2);
        GLTestWindow::pump(450);  // the next click is no double click
    };

    // Nothing to undo: the click goes nowhere.
    clickItem(main.item(4));
    EXPECT_EQ(bridge.clicks, 0);
    EXPECT_EQ(main.item(4).getCurrentState(), 0u);
    // One step: the same click undoes it, and the item is inert again.
    undo.add();
    ASSERT_EQ(main.item(4).getCurrentState(), 1u);
    clickItem(main.item(4));
    EXPECT_EQ(bridge.clicks, 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(main.item(4).getCurrentState(), 0u);
    clickItem(main.item(4));
    EXPECT_EQ(bridge.clicks, 1);

    // Resting on an item shows its tooltip; leaving it takes the tooltip away.
    struct Hover
    {
        WYNTextButton* item;
        const char* tooltip;
    };
    for (const Hover h : {Hover{&main.item(10), "Copy B to A"}, Hover{&banner.item(17), "Zoom: 1.2x"},
                          Hover{&banner.item(18), "Zoom: 0.8x"}})
    {
        window.moveTo(*h.item, h.item->getWidth() / 2, h.item->getHeight() / 2);
        GLTestWindow::pump(100);
        EXPECT_EQ(h.item->getTooltip(), h.tooltip);
        window.moveTo(window.content(), 300, 150);
        EXPECT_EQ(h.item->getTooltip(), "") << h.tooltip;
    }
    // With B active the middle item shows the "copy B to A" glyph.
    const auto& glyph = main.item(10).getStates()[0];
    ASSERT_TRUE(glyph && glyph->textLines);
    EXPECT_EQ(glyph->textLines->lines.mLines.front().getText(), juce::String::charToString(0xE208).toStdString());
}

namespace
{
// A component on screen that asks for the shared look-and-feel whenever it is told of a change,
// as the toolbars do.
struct AsksAgain : juce::Component
{
    void lookAndFeelChanged() override
    {
        ++told;
        const auto shared = WYNLookAndFeelWrapper::getInstance();
        sawOurs = shared != nullptr && &getLookAndFeel() == shared.get();
    }
    int told = 0;
    bool sawOurs = false;
};
}  // namespace

// Making the shared look-and-feel and letting its last holder go while such a component shows:
// neither may call back into the making (it used to spin forever on its own lock).
TEST(Toolbar, TheSharedLookAndFeelComesAndGoesWhileAComponentAsksForItOnScreen)
{
    controls_test::KindWindow window(100, 60);
    AsksAgain asker;
    asker.setBounds(0, 0, 100, 60);
    window.content().addAndMakeVisible(asker);
    ASSERT_TRUE(window.open(asker));
    for (int round = 0; round < 2; ++round)
    {
        asker.told = 0;
        auto held = WYNLookAndFeelWrapper::getInstance();
        EXPECT_GT(asker.told, 0) << "the new default is announced";
        EXPECT_TRUE(asker.sawOurs) << "and found by the handler that asks for it";
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), held.get());
        ASSERT_EQ(held.use_count(), 1) << "the test holds the last reference";
        held.reset();
        EXPECT_EQ(dynamic_cast<WYNLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
            << "JUCE falls back to its own look-and-feel";
    }
}

TEST(Toolbar, ModifiedShowsAfterADelayUnmodifiedAtOnce)
{
    WYNMainToolbar main(false);
    main.presetNameChanged("Tape Wash", false);
    main.modifiedChanged(false);
    ASSERT_TRUE(main.mNameShown);
    EXPECT_FALSE(main.mShownModified);
    main.modifiedChanged(true);
    EXPECT_FALSE(main.mShownModified);  // not yet
    EXPECT_TRUE(main.mDelayedRefresh.isTimerRunning());
    GLTestWindow::pump(450);
    EXPECT_TRUE(main.mShownModified);
    main.modifiedChanged(false);
    EXPECT_FALSE(main.mShownModified);  // at once
    // Unmarking within the delay leaves the regular name.
    main.modifiedChanged(true);
    main.modifiedChanged(false);
    GLTestWindow::pump(450);
    EXPECT_FALSE(main.mShownModified);
}

TEST(Toolbar, RefreshingBeforeTheNameIsKnownIsAnError)
{
    WYNMainToolbar main(false);
    EXPECT_THROW(main.refreshPresetName(false), std::runtime_error);
}

TEST(TaskButtons, ColumnOfThreeWithTheirLabelsAndCursors)
{
    WYNTaskButtons column;
    column.setBounds(500, 0, 62, 360);
    ASSERT_EQ(column.mButtons.size(), 3u);
    EXPECT_EQ(column.mButtons.at(0)->getBounds(), juce::Rectangle<int>(11, 238, 40, 40));
    EXPECT_EQ(column.mButtons.at(2)->getBounds(), juce::Rectangle<int>(4, 320, 54, 38));
    EXPECT_EQ(column.mButtons.at(3)->getBounds(), juce::Rectangle<int>(0, 0, 62, 62));
    EXPECT_EQ(column.mButtons.at(0)->getTooltipText(), "Advanced Controls");
    EXPECT_EQ(column.mButtons.at(2)->getTooltipText(), "Show Plugin Options");
    EXPECT_EQ(column.mButtons.at(3)->getTooltipText(), "Get Current Settings");
    EXPECT_FALSE(column.mButtons.at(0)->mHandCursor);
    EXPECT_TRUE(column.mButtons.at(2)->mHandCursor);
    for (const auto& [id, b] : column.mButtons)
        EXPECT_FALSE(b->getWantsKeyboardFocus()) << id;
    // The advanced-pane button opens and closes; the others report state 0.
    auto& pane = *column.mButtons.at(0);
    pane.mouseDown(clickOn(pane));
    EXPECT_EQ(pane.getCurrentState(), 1u);
    pane.mouseDown(clickOn(pane));
    EXPECT_EQ(pane.getCurrentState(), 0u);
    EXPECT_EQ(getTaskButtonLabel(20), "Prerelease Version");
    EXPECT_EQ(getTaskButtonLabel(7), "");
}

namespace
{
class ToolbarWindow : public ::testing::TestWithParam<int>
{
};
}  // namespace

TEST_P(ToolbarWindow, BothToolbarsDrawTheirGlyphs)
{
    const int mode = GetParam();
    auto lookAndFeel = WYNLookAndFeelWrapper::getInstance();
    lookAndFeel->setDarkMode(mode);
    constexpr int kW = 562, kH = 360;
    MiniEditor editor(kW, kH, juce::Colour(lookAndFeel->schemeColour(WYNColourIds::kWindowBackground)));
    ASSERT_TRUE(editor.window().waitForContext());
    // The scheme's window colour behind the page and the main toolbar, as the editor's background
    // is light or dark there; the banner and the task column keep the dark strip they sit on.
    widgets_test::Panel backdrop(lookAndFeel->schemeColour(WYNColourIds::kWindowBackground));
    backdrop.setBounds(0, 0, 500, 336);
    editor.content().addAndMakeVisible(backdrop);
    WYNMainToolbar main(false);
    WYNBannerToolbar banner;
    WYNTaskButtons tasks;
    // A dark strip behind the banner, as in the editor.
    main.setBounds(0, 300, 500, 40);
    banner.setBounds(0, 336, 562, 24);
    tasks.setBounds(500, 0, 62, 360);
    for (juce::Component* c : {static_cast<juce::Component*>(&main), static_cast<juce::Component*>(&banner),
                               static_cast<juce::Component*>(&tasks)})
        editor.content().addAndMakeVisible(*c);
    main.presetNameChanged("Tape Wash", false);
    main.modifiedChanged(false);
    main.undoRedoChanged(true, false);
    banner.setScaleReadout(100, 100, 2000, 562);
    tasks.mButtons.at(0)->setState(1, false);

    std::vector<std::uint32_t> px;
    for (int i = 0; i < 3; ++i)
    {
        main.updatePainter(true);
        banner.updatePainter(true);
        tasks.updatePainter(true);
        px = editor.tickAndCapture();
    }
    ASSERT_EQ(px.size(), static_cast<std::size_t>(kW * kH));
    const auto pixel = [&](int x, int y) { return GLTestWindow::pixelAt(px, kW, x, y); };
    const std::uint32_t bg = pixel(300, 150);
    const std::uint32_t strip = pixel(505, 150);  // the task column's ground, between its buttons
    // Every item whose content is a glyph or a name leaves ink in its rectangle.
    const auto inked = [&](int x, int y, int w, int h, std::uint32_t ground) {
        int n = 0;
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                n += pixel(xx, yy) != ground ? 1 : 0;
        return n;
    };
    EXPECT_GT(inked(5, 308, 25, 30, bg), 10);    // undo (full glyph: something to undo)
    EXPECT_GT(inked(85, 308, 326, 30, bg), 40);  // the preset name
    // ... and it reads: a good part of its ink stands well apart from the backdrop.
    int contrasted = 0;
    for (int y = 308; y < 338; ++y)
        for (int x = 85; x < 411; ++x)
        {
            const auto p = pixel(x, y);
            int d = 0;
            for (int shift = 0; shift < 24; shift += 8)
                d = std::max(d, std::abs(int((p >> shift) & 0xff) - int((bg >> shift) & 0xff)));
            contrasted += d > 120 ? 1 : 0;
        }
    EXPECT_GT(contrasted, 20);
    EXPECT_GT(inked(440, 311, 21, 24, bg), 10);  // A
    EXPECT_GT(inked(511, 238, 40, 40, strip), 40);  // the advanced-pane button, on
    EXPECT_GT(inked(500, 0, 62, 62, strip), 40);    // current settings
    ASSERT_TRUE(GLTestWindow::writePng(px, kW, kH,
                                       testOutputPath(mode == 1 ? "controls_toolbars_dark.png" : "controls_toolbars_light.png")));
    editor.content().removeAllChildren();
    lookAndFeel->setDarkMode(2);
}

INSTANTIATE_TEST_SUITE_P(Scheme, ToolbarWindow, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& p) {
    return std::string(p.param == 1 ? "Dark" : "Light");
});

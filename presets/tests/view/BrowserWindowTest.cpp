// The preset browser in a real window on the test's own X server: shortcuts, the toolbar, the
// preset menu's choices, rebuilding after a reload, keeping the current preset in view, wheel
// scrolling through the window, real clicks and drags through the X server, and pictures of the
// browser and the dialogs in both schemes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/WYNColourIds.h"
#include "controls/WYNLookAndFeel.h"
#include "controls/WYNPopupMenu.h"
#include "controls/tests/window/XInputWaits.h"
#include "ui/tests/harness/MiniEditor.h"
#include "presets/WYNPresetModal.h"
#include "presets/WYNPresetView.h"
#include "presets/tests/view/BrowserTestSupport.h"

using namespace browser_test;

namespace
{
// Open popup menus (each is a modal component while it shows).
int openMenus()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// Records what the browser asks of its owner.
struct Owner : WYNSignals::Trackable
{
    void close() { ++closes; }
    void modal(WYNModalSettings s) { requests.push_back(s); }
    void menu(bool shown) { menus.push_back(shown); }
    int closes = 0;
    std::vector<WYNModalSettings> requests;
    std::vector<bool> menus;
};

// A user file of n presets "P0".."P(n-1)" in one section.
std::string manyPresets(int n)
{
    std::string presets;
    for (int i = 0; i < n; ++i)
        presets += std::string(i ? "," : "") + R"({"name": "P)" + std::to_string(i) + R"(", "uuid": "p-)" +
                   std::to_string(i) + R"(", "values": {"18": 10.0}})";
    return R"({"KL3X": {"sections": [{"section": "Many", "presets": [)" + presets + "]}]}}";
}

class BrowserWindow : public BrowserHome
{
protected:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 308;

    void open(int darkMode = 0)
    {
        lookAndFeel = WYNLookAndFeelWrapper::getInstance();
        lookAndFeel->setDarkMode(darkMode);
        controller = makeController();
        editor = std::make_unique<MiniEditor>(kWidth, kHeight, juce::Colours::black);
        ASSERT_TRUE(editor->window().waitForContext());
        view = std::make_shared<WYNPresetView>(controller);
        view->setBounds(0, 0, kWidth, kHeight);
        editor->content().addAndMakeVisible(*view);
        view->closeRequested.connect(&owner, &Owner::close);
        view->modalRequested.connect(&owner, &Owner::modal);
        view->menuShown.connect(&owner, &Owner::menu);
        GLTestWindow::pump(30);
    }
    // Open with every section expanded.
    void openExpanded()
    {
        open();
        for (auto& s : controller->mSections)
            s.expanded = true;
        view->refresh();
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (editor)
            editor->content().removeAllChildren();
        dialog.reset();
        view.reset();
        editor.reset();
        controller.reset();
        if (lookAndFeel)
            lookAndFeel->setDarkMode(2);
        BrowserHome::TearDown();
    }
    bool key(const juce::KeyPress& k) { return view->keyPressed(k); }
    static juce::KeyPress text(char c) { return juce::KeyPress(c, juce::ModifierKeys(), static_cast<juce::juce_wchar>(c)); }
    unsigned indexOf(const std::string& uuid) const { return controller->findPresetIndex(juce::String(uuid)).get(); }
    int viewTop() const { return view->viewport().getViewPosition().y; }
    int visibleHeight() const { return view->viewport().getContentHolder().getHeight(); }
    // A browser over 40 user presets (and the three factory ones), every section open or closed.
    void openMany(bool expanded)
    {
        writeText(userFile(), manyPresets(40));
        open();
        for (auto& s : controller->mSections)
            s.expanded = expanded;
        view->refresh();
    }
    const WYNPresetElement& rowOf(const std::string& uuid) const
    {
        for (const auto& h : view->list()->headers)
            for (const auto& r : h->rows())
                if (r->preset().uuid == juce::String(uuid))
                    return *r;
        throw std::runtime_error(uuid);
    }
    // The row's top in the list's coordinates.
    int rowTop(const std::string& uuid) const
    {
        const auto& r = rowOf(uuid);
        return r.getParentComponent()->getY() + r.getY();
    }

    std::shared_ptr<WYNLookAndFeel> lookAndFeel;
    std::shared_ptr<WYNPresetController> controller;
    std::unique_ptr<MiniEditor> editor;
    std::shared_ptr<WYNPresetView> view;
    std::shared_ptr<WYNPresetModal> dialog;
    Owner owner;
};
}  // namespace

TEST_F(BrowserWindow, ShortcutsActOnTheCurrentUserPresetOnly)
{
    open();
    ASSERT_TRUE(controller->loadPresetByUuid("u-2"));
    struct Case
    {
        juce::KeyPress key;
        bool handled;
        int kind;  // -1: no request
    };
    const Case cases[] = {
        {text('n'), true, 0},
        {text('e'), true, 2},
        {text('u'), true, 1},
        {juce::KeyPress(juce::KeyPress::deleteKey), true, 3},
        {juce::KeyPress(juce::KeyPress::backspaceKey), true, 3},
        {text('E'), false, -1},
        {text('U'), false, -1},
        {text('x'), false, -1},
    };
    for (const auto& c : cases)
    {
        owner.requests.clear();
        EXPECT_EQ(key(c.key), c.handled) << c.key.getTextDescription();
        if (c.kind < 0)
        {
            EXPECT_TRUE(owner.requests.empty());
            continue;
        }
        ASSERT_EQ(owner.requests.size(), 1u) << c.key.getTextDescription();
        const auto& r = owner.requests.front();
        EXPECT_TRUE(r.flag);
        EXPECT_EQ(static_cast<int>(r.values.at(0)), c.kind);
        if (c.kind != 0)
            EXPECT_EQ(r.values.at(3).toString(), "u-2");
        else
            EXPECT_EQ(r.values.count(3), 0u);
    }
    // A factory preset: the same keys are not handled.
    ASSERT_TRUE(controller->loadPresetByUuid("f-2"));
    owner.requests.clear();
    EXPECT_FALSE(key(text('e')));
    EXPECT_FALSE(key(text('u')));
    EXPECT_FALSE(key(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_TRUE(owner.requests.empty());
    // "f" makes the last recorded preset the default.
    EXPECT_TRUE(key(text('f')));
    EXPECT_EQ(controller->mDefaultIndex, indexOf("f-2"));
    EXPECT_TRUE(key(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(owner.closes, 1);
}

TEST_F(BrowserWindow, WithNoCurrentPresetKeysAndTheMenuDoNothingButEscapeCloses)
{
    open();
    controller->mCurrent.invalidate();
    for (const auto& k : {text('e'), text('u'), juce::KeyPress(juce::KeyPress::deleteKey)})
        EXPECT_FALSE(key(k));
    EXPECT_TRUE(owner.requests.empty());
    view->showPresetMenu({});
    EXPECT_TRUE(owner.menus.empty());
    EXPECT_EQ(openMenus(), 0);
    EXPECT_FALSE(view->list()->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_TRUE(key(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(owner.closes, 1);
}

TEST_F(BrowserWindow, ToolbarButtonsSaveShowTheMenuAndClose)
{
    open();
    const auto& buttons = view->toolbarButtons();
    EXPECT_EQ(buttons[0].button->getBounds(), juce::Rectangle<int>(2, 2, 20, 20));
    EXPECT_EQ(buttons[1].button->getBounds(), juce::Rectangle<int>(26, 2, 20, 20));
    EXPECT_EQ(buttons[2].button->getBounds(), juce::Rectangle<int>(kWidth - 22, 2, 20, 20));
    EXPECT_EQ(view->viewport().getBounds(), juce::Rectangle<int>(0, 24, kWidth, kHeight - 24));
    auto click = [](WYNTextButton& b) { b.mouseDown(mouseAt(b, 10.0f, 10.0f, leftButton())); };
    click(*buttons[0].button);
    ASSERT_EQ(owner.requests.size(), 1u);
    EXPECT_EQ(static_cast<int>(owner.requests[0].values.at(0)), 0);
    click(*buttons[1].button);
    EXPECT_EQ(owner.menus, std::vector<bool>{true});
    EXPECT_EQ(openMenus(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    GLTestWindow::pump(50);
    EXPECT_EQ(owner.menus, (std::vector<bool>{true, false}));
    click(*buttons[2].button);
    EXPECT_EQ(owner.closes, 1);
}

TEST_F(BrowserWindow, ThePresetMenuOffersEditingOnlyForUserPresets)
{
    open();
    const auto items = [&](const std::string& uuid) {
        std::vector<std::string> out;
        const auto menu = view->buildPresetMenu(indexOf(uuid));
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            // The title is our own header row (drawn by our look-and-feel), not JUCE's.
            const bool header = dynamic_cast<WYNPopupMenu::Header*>(it.getItem().customComponent.get()) != nullptr;
            EXPECT_FALSE(it.getItem().isSectionHeader);
            out.push_back((header ? "# " : "") + it.getItem().text.toStdString());
        }
        return out;
    };
    EXPECT_EQ(items("f-1"), (std::vector<std::string>{"# \xE2\x80\x9C" "F1\xE2\x80\x9D", "Make Default"}));
    EXPECT_EQ(items("u-3"),
              (std::vector<std::string>{"# \xE2\x80\x9CU3\xE2\x80\x9D", "Make Default", "Edit", "Update", "Delete"}));
    // The answers.
    view->presetMenuResult(WYNPresetView::kEdit, "u-3");
    view->presetMenuResult(WYNPresetView::kUpdate, "u-3");
    view->presetMenuResult(WYNPresetView::kDelete, "u-3");
    view->presetMenuResult(0, "u-3");
    ASSERT_EQ(owner.requests.size(), 3u);
    EXPECT_EQ(static_cast<int>(owner.requests[0].values.at(0)), 2);
    EXPECT_EQ(static_cast<int>(owner.requests[1].values.at(0)), 1);
    EXPECT_EQ(static_cast<int>(owner.requests[2].values.at(0)), 3);
    EXPECT_EQ(owner.requests[2].values.at(3).toString(), "u-3");
    view->presetMenuResult(WYNPresetView::kMakeDefault, "u-3");
    EXPECT_EQ(controller->mDefaultIndex, indexOf("u-3"));
    // A uuid that left the list names nothing.
    const auto before = controller->mDefaultIndex;
    view->presetMenuResult(WYNPresetView::kMakeDefault, "gone");
    EXPECT_EQ(controller->mDefaultIndex, before);
    // A row's popup click opens the menu through the view.
    auto& row = *view->list()->headers.back()->rows().front();
    row.mouseDown(mouseAt(row, 5.0f, 5.0f, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(owner.menus.back(), true);
    EXPECT_EQ(openMenus(), 1);
}

TEST_F(BrowserWindow, AReloadRebuildsTheListOnALaterTurnOfTheLoop)
{
    open();
    const auto first = view->list();
    controller->reloadPresets();
    EXPECT_EQ(view->list(), first);  // not while the reload's caller runs
    GLTestWindow::pump(50);
    EXPECT_NE(view->list(), first);
    EXPECT_EQ(view->viewport().getViewedComponent(), view->list());
    // Showing the browser reads the files again.
    const auto second = view->list();
    view->setVisible(false);
    writeText(userFile(), R"({"KL3X": {"sections": [{"section": "Mine", "presets": [{"name": "Only", "uuid": "o"}]}]}})");
    view->setVisible(true);
    GLTestWindow::pump(50);
    EXPECT_NE(view->list(), second);
    EXPECT_TRUE(controller->findPresetIndex("o").isValid());
    EXPECT_FALSE(controller->findPresetIndex("u-1").isValid());
}

TEST_F(BrowserWindow, TheCurrentPresetIsScrolledIntoViewOnlyAsFarAsNeeded)
{
    openMany(true);
    const int visible = visibleHeight();
    ASSERT_GT(view->list()->getHeight(), 2 * visible);
    const auto bottomAlignedFor = [&](const std::string& uuid) {
        return rowTop(uuid) + rowOf(uuid).getHeight() - visible;
    };
    // The rebuild already brought the current preset (the first factory preset, below the 40 user
    // rows) to the bottom of the view.
    ASSERT_TRUE(controller->mCurrent.isValid());
    const std::string first = controller->mPresets[controller->mCurrent.get()].uuid.toStdString();
    ASSERT_GT(rowTop(first), visible);
    EXPECT_EQ(viewTop(), bottomAlignedFor(first));
    enum Where
    {
        kTop,
        kBottom,
        kStays
    };
    struct Step
    {
        const char* uuid;
        Where where;
    };
    // Each step starts from the position the one before left.
    const Step steps[] = {
        {"p-0", kTop},      // above the view
        {"p-30", kBottom},  // below it
        {"p-29", kStays},   // inside it
        {"p-2", kTop},      // above again
        {"p-3", kStays},    // now the second visible row
        {"p-15", kStays},   // the last whole row below p-2 at the top
        {"p-16", kBottom},  // its bottom just past the visible bottom
    };
    const auto bottomOf = [&](const char* uuid) { return rowTop(uuid) + rowOf(uuid).getHeight(); };
    ASSERT_LE(bottomOf("p-15"), rowTop("p-2") + visible);
    ASSERT_GT(bottomOf("p-16"), rowTop("p-2") + visible);
    for (const auto& step : steps)
    {
        const int before = viewTop();
        ASSERT_TRUE(controller->loadPresetByUuid(step.uuid)) << step.uuid;
        const int expected = step.where == kTop ? rowTop(step.uuid)
                             : step.where == kBottom ? bottomAlignedFor(step.uuid)
                                                     : before;
        EXPECT_EQ(viewTop(), expected) << step.uuid;
        if (step.where != kStays)
        {
            EXPECT_NE(viewTop(), before) << step.uuid << " should have moved";
        }
    }
}

TEST_F(BrowserWindow, LoadingAPresetOfACollapsedSectionOpensItAndScrollsToTheRow)
{
    openMany(false);
    const int visible = visibleHeight();
    ASSERT_LT(view->list()->getHeight(), visible);  // only the section headers
    ASSERT_TRUE(controller->loadPresetByUuid("p-30"));
    // The section opened before the scroll: the row is measured in the new layout.
    const auto& row = rowOf("p-30");
    ASSERT_TRUE(row.isVisible());
    const int bottom = rowTop("p-30") + row.getHeight();
    ASSERT_GT(bottom, visible);
    EXPECT_EQ(viewTop(), bottom - visible);
}

TEST_F(BrowserWindow, WheelDeltasOverTheRowsScrollTheList)
{
    openMany(true);
    ASSERT_TRUE(controller->loadPresetByUuid("p-0"));
    const int start = viewTop();
    auto* peer = editor->content().getPeer();
    ASSERT_NE(peer, nullptr);
    const auto wheelAt = [&](float dy) {
        juce::MouseWheelDetails w{};
        w.deltaY = dy;
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, {200.0f, 150.0f},
                               juce::Time::currentTimeMillis(), w);
        GLTestWindow::pump(20);
    };
    // Down by delta x 14 x 16 pixels, rounded away from zero; at least one pixel.
    wheelAt(-0.25f);
    EXPECT_EQ(viewTop(), start + 56);
    wheelAt(-0.001f);
    EXPECT_EQ(viewTop(), start + 57);
    wheelAt(0.1f);
    EXPECT_EQ(viewTop(), start + 57 - 22);  // 22.4 rounds to 22
    wheelAt(5.0f);
    EXPECT_EQ(viewTop(), 0);  // stops at the top
}

// The same browser driven through the X server: a real click on a row loads its preset, and a
// real drag of a user row by more than half a row moves it one place down in the user file.
TEST_F(BrowserWindow, RealClickLoadsARowAndARealDragReordersTheUserFile)
{
    openExpanded();
    XInputWaits input;
    ASSERT_TRUE(input.isOpen());
    const auto moveTo = [&](juce::Point<int> screen) { ASSERT_TRUE(input.moveTo(screen)) << screen.toString(); };
    const auto button = [&](bool down) { ASSERT_TRUE(input.button(1, down)) << (down ? "down" : "up"); };
    const auto onRow = [&](const std::string& uuid) {
        const auto& r = rowOf(uuid);
        return r.localPointToGlobal(juce::Point<int>(60, r.getHeight() / 2));
    };

    for (const char* uuid : {"u-3", "f-2"})
    {
        moveTo(onRow(uuid));
        button(true);
        button(false);
        EXPECT_EQ(controller->getLastPresetRecorded(), juce::String(uuid));
        EXPECT_EQ(controller->mCurrent.get(), indexOf(uuid));
        GLTestWindow::pump(450);  // the next press is no double click
    }
    EXPECT_EQ(userFileNames(), (std::vector<std::string>{"U1", "U2", "U3", "U4"})) << "clicks move nothing";

    const int rowHeight = rowOf("u-1").getHeight();
    const auto from = onRow("u-1");
    const int dy = rowHeight * 6 / 5;
    moveTo(from);
    button(true);
    for (int y = 4; y < dy; y += 4)
        moveTo(from.translated(0, y));
    moveTo(from.translated(0, dy));
    button(false);
    const std::vector<std::string> moved{"U2", "U1", "U3", "U4"};
    input.waitFor([&] { return userFileNames() == moved; });
    EXPECT_EQ(userFileNames(), moved);
}

TEST_F(BrowserWindow, ARealClickOnARowWithoutAUuidLoadsThatRow)
{
    // Older or hand-edited files: two presets without uuids, told apart only by their rows.
    writeText(userFile(), R"({"KL3X": {"sections": [{"section": "Old", "presets": [
        {"name": "N1", "values": {"18": 11.0}},
        {"name": "N2", "values": {"18": 22.0}},
        {"name": "U9", "uuid": "u-9", "values": {"18": 33.0}}]}]}})");
    openExpanded();
    XInputWaits input;
    ASSERT_TRUE(input.isOpen());
    // Every step waits for what it causes; the time only bounds a hang.
    const auto waitFor = [&](const std::function<bool()>& done) { return input.waitFor(done); };
    const auto rowNamed = [&](const juce::String& name) -> const WYNPresetElement& {
        for (const auto& h : view->list()->headers)
            for (const auto& r : h->rows())
                if (r->preset().name == name)
                    return *r;
        throw std::runtime_error(name.toStdString());
    };
    const auto click = [&](const juce::String& name) {
        ASSERT_TRUE(waitFor([&] { return rowNamed(name).isShowing(); })) << name;
        const auto& r = rowNamed(name);
        const auto at = r.localPointToGlobal(juce::Point<int>(60, r.getHeight() / 2));
        ASSERT_TRUE(input.click(at)) << name;
    };
    auto* mix = mProcessor->getParameterByIndex(18);
    const struct
    {
        const char* name;
        float mix;
    } cases[] = {{"N2", 22.0f}, {"N1", 11.0f}, {"U9", 33.0f}, {"N2", 22.0f}};
    for (const auto& c : cases)
    {
        click(c.name);
        const unsigned row = static_cast<unsigned>(rowNamed(c.name).index());
        EXPECT_TRUE(waitFor([&] { return controller->mCurrent.isValid() && controller->mCurrent.get() == row; }))
            << c.name;
        EXPECT_FLOAT_EQ(mix->getSnappedValue(), c.mix) << c.name;
        EXPECT_EQ(controller->mPresets.at(row).name, juce::String(c.name));
    }
}

namespace
{
// Pictures of the browser and of each dialog, in the light (0) and dark (1) schemes.
class BrowserPictures : public BrowserWindow, public ::testing::WithParamInterface<int>
{
protected:
    void TearDown() override { BrowserWindow::TearDown(); }
    std::vector<std::uint32_t> frame()
    {
        view->updatePainter(true);
        if (dialog)
            dialog->updatePainter(true);
        editor->tickAndCapture();
        return editor->tickAndCapture();
    }
    void save(const std::vector<std::uint32_t>& px, const std::string& name)
    {
        const std::string scheme = GetParam() == 1 ? "dark" : "light";
        ASSERT_TRUE(GLTestWindow::writePng(px, kWidth, kHeight, testOutputPath("presets_" + name + "_" + scheme + ".png")));
    }
    // src drawn over dst (both 0xAARRGGBB), source-over; the result is opaque when dst is.
    static std::uint32_t over(std::uint32_t src, std::uint32_t dst)
    {
        const double a = double(src >> 24) / 255.0;
        const double da = double(dst >> 24) / 255.0;
        const double outA = a + da * (1.0 - a);
        std::uint32_t out = std::uint32_t(std::lround(outA * 255.0)) << 24;
        for (int s = 0; s < 24; s += 8)
        {
            const double c = double((src >> s) & 0xff) * a + double((dst >> s) & 0xff) * da * (1.0 - a);
            out |= std::uint32_t(std::lround(outA > 0.0 ? c / outA : 0.0)) << s;
        }
        return out;
    }
    // Pixels within tol of a colour in a box.
    static int pixelsNear(const std::vector<std::uint32_t>& px, juce::Rectangle<int> box, std::uint32_t colour, int tol)
    {
        int n = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                n += channelDistance(GLTestWindow::pixelAt(px, kWidth, x, y), colour) <= tol ? 1 : 0;
        return n;
    }
    static int channelDistance(std::uint32_t a, std::uint32_t b)
    {
        int d = 0;
        for (int s = 0; s < 24; s += 8)
            d = std::max(d, std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff)));
        return d;
    }
    // Pixels that differ clearly from the colour in a box.
    static int inkIn(const std::vector<std::uint32_t>& px, juce::Rectangle<int> box, std::uint32_t background)
    {
        int n = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                n += channelDistance(GLTestWindow::pixelAt(px, kWidth, x, y), background) > 60 ? 1 : 0;
            }
        return n;
    }
};
}  // namespace

TEST_P(BrowserPictures, TheBrowserShowsItsBandSectionsAndTheCurrentRow)
{
    open(GetParam());
    for (auto& s : controller->mSections)
        s.expanded = true;
    view->refresh();
    ASSERT_TRUE(controller->loadPresetByUuid("u-2"));
    controller->setDefaultPreset(indexOf("f-1"));  // already the default when it is the first
    GLTestWindow::pump(50);
    const auto px = frame();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(kWidth * kHeight));
    save(px, "browser");
    const auto at = [&](int x, int y) { return GLTestWindow::pixelAt(px, kWidth, x, y); };
    // The title band: the title's ink in its middle, none at its right end before the close glyph.
    const std::uint32_t band = lookAndFeel->schemeColour(WYNColourIds::kListBackground) | 0xFF000000u;
    EXPECT_GT(inkIn(px, {kWidth / 2 - 30, 4, 60, 16}, band), 20);
    EXPECT_EQ(inkIn(px, {kWidth / 2 + 60, 2, 80, 20}, band), 0);
    // The current row is filled with the selection colour, its left bar darker.
    const auto& list = *view->list();
    const WYNPresetElement* current = nullptr;
    for (const auto& h : list.headers)
        for (const auto& r : h->rows())
            if (r->preset().uuid == "u-2")
                current = r.get();
    ASSERT_NE(current, nullptr);
    const auto origin = editor->content().getLocalPoint(current, juce::Point<int>());
    const std::uint32_t selection = lookAndFeel->schemeColour(WYNColourIds::kSelection);
    const std::uint32_t panel = lookAndFeel->schemeColour(WYNColourIds::kRaisedBackground);
    const auto near = [](std::uint32_t a, std::uint32_t b, int tol) { return channelDistance(a, b) <= tol; };
    // The row fill keeps the selection colour's own alpha: it is blended over the browser's
    // background (the panel colour at alpha 0xF2 over the window's black).
    const std::uint32_t fill = over(selection, over((panel & 0x00FFFFFFu) | 0xF2000000u, 0xFF000000u));
    const int midY = origin.y + current->getHeight() / 2;
    EXPECT_TRUE(near(at(origin.x + 300, midY), fill, 8)) << std::hex << at(origin.x + 300, midY) << " " << fill;
    // The 4-pixel bar on the left: the selection colour's RGB at 5/6, opaque.
    const auto scaled = [](std::uint32_t c, int s) { return (((c >> s) & 0xffu) * 5u / 6u) << s; };
    const std::uint32_t bar = 0xFF000000u | scaled(selection, 16) | scaled(selection, 8) | scaled(selection, 0);
    EXPECT_TRUE(near(at(origin.x + 1, midY), bar, 8)) << std::hex << at(origin.x + 1, midY) << " " << bar;
    EXPECT_FALSE(near(at(origin.x + 1, midY), fill, 8));
    // Rows that are not current are not filled.
    EXPECT_FALSE(near(at(origin.x + 300, midY + current->getHeight()), fill, 8));
    // The row's name is drawn.
    EXPECT_GT(inkIn(px, {origin.x + 28, origin.y + 2, 30, current->getHeight() - 4}, selection), 5);
}

TEST_P(BrowserPictures, EachDialogDrawsItsTitleFieldsAndButtons)
{
    open(GetParam());
    struct Case
    {
        int kind;
        const char* uuid;
        const char* name;
    };
    const Case cases[] = {{0, "", "dialog_save"},
                          {1, "u-2", "dialog_update"},
                          {2, "u-2", "dialog_edit"},
                          {3, "u-2", "dialog_delete"},
                          {4, "u-2", "dialog_replace"}};
    WYNPresetController::PlainValues values{};
    // The browser alone, to tell the dialogs' ink from what lies behind them.
    const auto behind = frame();
    for (const auto& c : cases)
    {
        WYNModalSettings s(c.kind);
        if (*c.uuid)
            s.values[3] = juce::String(c.uuid);
        s.values[1] = "U2";
        s.values[2] = "";
        s.values[4] = false;
        dialog = WYNPresetModal::create(controller, "https://tovarine.com/kl52?v=1", s, values);
        ASSERT_NE(dialog, nullptr);
        if (c.kind == 0)
        {
            dialog->runConfirm();  // shows the empty-name message
            EXPECT_EQ(dialog->message(), "Preset name is required");
        }
        editor->content().addAndMakeVisible(*dialog);
        dialog->setBounds(0, 0, kWidth, kHeight);
        GLTestWindow::pump(20);
        const auto px = frame();
        save(px, c.name);
        const std::uint32_t panel = lookAndFeel->schemeColour(WYNColourIds::kRaisedBackground);
        // The title is drawn in white in both schemes (on the light panel it hardly contrasts), so
        // its block is looked at for the title's own colour, which the browser behind it lacks.
        const std::uint32_t titleInk = 0xFFFFFFFFu;
        const auto title = editor->content().getLocalArea(dialog->title().get(), dialog->title()->getLocalBounds());
        EXPECT_EQ(pixelsNear(behind, title, titleInk, 8), 0) << c.name;
        EXPECT_GT(pixelsNear(px, title, titleInk, 8), 30) << c.name;
        // The confirm button's label.
        const auto button = editor->content().getLocalArea(dialog->confirmButton().get(),
                                                           dialog->confirmButton()->getLocalBounds());
        EXPECT_GT(inkIn(px, button.reduced(8, 4), panel), 10) << c.name;
        editor->content().removeChildComponent(dialog.get());
        dialog.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Scheme, BrowserPictures, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) { return std::string(p.param == 1 ? "Dark" : "Light"); });

// The editor's menus shown by JUCE in real windows on the test's X server and driven with real X
// input: a right-click on a control opens its menu, a click on an item carries the action out,
// a right-click on the background opens the plug-in menu, and the MIDI-learn frame is drawn.
// Every menu is saved as a PNG beside the build.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/WYNLookAndFeel.h"
#include "controls/tests/window/XInputWaits.h"
#include "editor/tests/EditorMenuSupport.h"
#include "editor/tests/EditorTestSupport.h"
#include "editor/tests/window/WindowTestSupport.h"
#include "editor/tests/window/XWindowGrab.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYValueCurves.h"

namespace
{
using editor_window_test::EditorFixture;
using editor_window_test::rowsOf;
using Editor = WYNAudioProcessorEditor;
using window_test::countDiffering;
using window_test::pngPath;
using window_test::waitFor;

void savePng(const juce::Image& image, const char* name)
{
    window_test::savePng(image, pngPath(name));
}

constexpr int kFeedback = 16;
constexpr int kWait = XInputWaits::kTimeoutMs;  // bounds a hang only

// JUCE's menu windows on the desktop, the top-level menu first.
std::vector<juce::Component*> menuWindows()
{
    std::vector<juce::Component*> out;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c->getName() == "menu" && c->isShowing())
            out.push_back(c);
    return out;
}

class EditorMenuWindow : public EditorFixture
{
protected:
    Editor& openFocused()
    {
        auto& editor = openEditor();
        editor.mReadClipboard = [] { return juce::String(); };
        editor.toFront(true);
        // Menus close when the application is not the active one.
        EXPECT_TRUE(waitFor([] { return juce::Process::isForegroundProcess(); }, kWait)) << "no focus";
        return editor;
    }

    void click(juce::Point<int> screen, unsigned button)
    {
        // JUCE takes no release in a menu during its first 250 ms (the one that opened it); a
        // lower bound from the moment the test first saw the menu, not a wait for anything.
        if (!menuWindows().empty())
            waitFor([&] { return std::chrono::steady_clock::now() > mMenuSeen + std::chrono::milliseconds(300); }, kWait);
        ASSERT_TRUE(input.moveTo(screen)) << screen.toString();
        ASSERT_TRUE(input.button(button, true));
        ASSERT_TRUE(input.button(button, false));
    }

    // The menu's window once it shows; its snapshot saved, its rows checked against the menu's
    // items: one child per row, and text drawn in each row that has any.
    juce::Component* shownMenu(const char* png, const juce::PopupMenu& menu)
    {
        juce::Component* window = nullptr;
        if (!waitFor([&] { return !menuWindows().empty() && (window = menuWindows().front()) != nullptr; }, kWait))
        {
            ADD_FAILURE() << "no menu window for " << png;
            return nullptr;
        }
        mMenuSeen = std::chrono::steady_clock::now();
        const auto rows = rowsOf(menu);
        // Its rows laid out: then it draws what it shows.
        waitFor([&] { return window->getNumChildComponents() == int(rows.size()) && !window->getChildComponent(0)->getBounds().isEmpty(); }, kWait);
        const juce::Image shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
        savePng(shot, png);
        EXPECT_EQ(window->getNumChildComponents(), int(rows.size())) << png;
        const juce::Colour background = mLookAndFeel.findColour(juce::PopupMenu::backgroundColourId);
        for (int i = 0; i < std::min(window->getNumChildComponents(), int(rows.size())); ++i)
        {
            const auto area = window->getChildComponent(i)->getBounds();
            const int ink = countDiffering(shot, area, background);
            if (rows[std::size_t(i)].kind == editor_window_test::MenuRow::Separator)
                EXPECT_LT(ink, area.getWidth()) << png << " row " << i;
            else
                EXPECT_GT(ink, 10) << png << " row " << i << " " << rows[std::size_t(i)].text;
        }
        return window;
    }

    void closeMenus()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE(waitFor([] { return menuWindows().empty(); }, kWait)) << "a menu stayed open";
    }
    // The editor hears of a menu's closing from its callback, after the window went.
    bool menuClosed(Editor& editor)
    {
        return waitFor([&] { return !editor.isPopupMenuShowing(); }, kWait);
    }

    XInputWaits input;
    WYNLookAndFeel mLookAndFeel;
    std::chrono::steady_clock::time_point mMenuSeen;
};
}  // namespace

TEST_F(EditorMenuWindow, RightClickOnAControlOpensItsMenuAndAnItemResetsTheValue)
{
    ASSERT_TRUE(input.isOpen());
    auto& editor = openFocused();
    auto* parameter = processor().getParameterByIndex(kFeedback);
    parameter->setValueNotifyingHost(0.9f);
    const float reset = plainToNormalised(kFeedback, defaultPlainValue(kFeedback));
    ASSERT_NE(parameter->getValue(), reset);

    auto& control = *editor.mControls[kFeedback];
    click(control.getScreenBounds().getCentre(), 3);
    Editor::PopupInfo info;
    const auto centre = editor.mContent.getLocalPoint(&control, control.getLocalBounds().getCentre());
    const juce::PopupMenu expected = editor.buildPopupMenu(centre, &control, info);
    juce::Component* window = shownMenu("menu_parameter.png", expected);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(editor.isPopupMenuShowing());
    // The parameter section: header, manual, reset, lock.
    const auto rows = rowsOf(expected);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, "Feedback");
    ASSERT_EQ(rows[2].text, "Reset to Factory Default Value");

    // While the menu shows the editor takes no clicks.
    EXPECT_FALSE(editor.hitTest(10, 10));

    click(window->getChildComponent(2)->getScreenBounds().getCentre(), 1);
    ASSERT_TRUE(waitFor([&] { return parameter->getValue() == reset; }, kWait)) << parameter->getValue();
    EXPECT_TRUE(waitFor([] { return menuWindows().empty(); }, kWait));
    EXPECT_TRUE(menuClosed(editor));
}

TEST_F(EditorMenuWindow, RightClickOnTheBackgroundOpensThePluginMenu)
{
    ASSERT_TRUE(input.isOpen());
    auto& editor = openFocused();
    // A point of the main page where neither a control nor a picture lies.
    std::optional<juce::Point<int>> free;
    for (int y = 10; y < 300 && !free; y += 6)
        for (int x = 10; x < 490 && !free; x += 6)
        {
            const juce::Point<int> p(x, y);
            bool onPicture = false;
            for (const auto& [id, spec] : sketchSpecs)
                onPicture = onPicture || juce::Rectangle<float>(spec.mBounds.mX, spec.mBounds.mY, spec.mBounds.mWidth,
                                                                spec.mBounds.mHeight).expanded(4.0f).contains(p.toFloat());
            auto* hit = editor.getComponentAt(editor.getLocalPoint(&editor.mContent, p));
            if (!onPicture && (hit == &editor.mSketchHost || hit == &editor || hit == &editor.mContent))
                free = p;
        }
    ASSERT_TRUE(free.has_value()) << "no free background";

    click(editor.mContent.localPointToGlobal(*free), 3);
    Editor::PopupInfo info;
    const juce::PopupMenu expected = editor.buildPopupMenu(*free, &editor.mSketchHost, info);
    EXPECT_FALSE(info.parameter.isValid());
    ASSERT_NE(shownMenu("menu_plugin.png", expected), nullptr);
    closeMenus();
    EXPECT_TRUE(menuClosed(editor));
    editor.stopDiagnosticsMeasurements();
}

TEST_F(EditorMenuWindow, SettingsLanguageAndMidiLearnMenus)
{
    ASSERT_TRUE(input.isOpen());
    auto& editor = openFocused();
    {
        auto lock = processor().lockState();
        processor().pluginState().setMidiMap({{{MidiMessageType::Controller, 74}, 16},
                                              {{MidiMessageType::Note, 60}, 2},
                                              {{MidiMessageType::PitchBend, -1}, 18}});
    }
    editor.refreshMidiMap();
    const juce::Point<int> anchor(90, 338);

    const juce::PopupMenu settings = editor.buildSettingsMenu();
    editor.showMenuAt(settings, anchor);
    shownMenu("menu_settings.png", settings);
    EXPECT_TRUE(editor.isPopupMenuShowing());
    closeMenus();
    EXPECT_TRUE(menuClosed(editor));

    const juce::PopupMenu language = editor.buildLanguageMenu();
    editor.showMenuAt(language, anchor);
    shownMenu("menu_language.png", language);
    closeMenus();

    const juce::PopupMenu learn = editor.buildMidiLearnMenu();
    editor.showMenuAt(learn, anchor);
    juce::Component* window = shownMenu("menu_midi_learn.png", learn);
    ASSERT_NE(window, nullptr);
    // Hovering "Mapped (3) " opens the list of mappings.
    const auto mappedRow = window->getChildComponent(1)->getScreenBounds().getCentre();
    ASSERT_TRUE(input.moveTo(mappedRow.translated(-10, 0)));
    ASSERT_TRUE(input.moveTo(mappedRow));
    ASSERT_TRUE(waitFor([] { return menuWindows().size() == 2; }, kWait)) << "no submenu";
    mMenuSeen = std::chrono::steady_clock::now();
    juce::Component* sub = menuWindows()[0] == window ? menuWindows()[1] : menuWindows()[0];
    waitFor([&] { return sub->getNumChildComponents() == 3 && !sub->getChildComponent(0)->getBounds().isEmpty(); }, kWait);
    const juce::Image shot = sub->createComponentSnapshot(sub->getLocalBounds(), true, 1.0f);
    savePng(shot, "menu_midi_learn_mapped.png");
    ASSERT_EQ(sub->getNumChildComponents(), 3);
    // Choosing "CC #74: Feedback" removes that mapping.
    click(sub->getChildComponent(1)->getScreenBounds().getCentre(), 1);
    // The removal travels through the processor and back.
    ASSERT_TRUE(waitFor([&] { return editor.mMidiMap.size() == 2; }, kWait));
    EXPECT_EQ(editor.mMidiMap.count({MidiMessageType::Controller, 74}), 0u);
    EXPECT_TRUE(waitFor([] { return menuWindows().empty(); }, kWait));
}

TEST_F(EditorMenuWindow, MidiLearnFrameIsDrawnAroundTheContent)
{
    processor().prepareToPlay(48000.0, 256);
    auto& editor = openFocused();
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    const int w = editor.getWidth(), h = editor.getHeight();
    const auto grab = [&] { return grabXWindow(peer->getNativeHandle(), w, h); };
    const auto save = [&](const std::vector<std::uint32_t>& pixels, const char* name) {
        juce::Image image(juce::Image::ARGB, w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt(x, y, juce::Colour(pixels[std::size_t(y * w + x)]));
        savePng(image, name);
    };
    // Pixels of the band along the window's edges that moved towards pink (red up against green:
    // on a light ground green drops, on a dark one red rises) since the reference picture.
    const auto tintedAtEdges = [&](const std::vector<std::uint32_t>& reference, const std::vector<std::uint32_t>& now) {
        int n = 0;
        if (reference.size() != now.size())
            return -1;
        for (std::size_t i = 0; i < now.size(); ++i)
        {
            const int x = int(i % std::size_t(w)), y = int(i / std::size_t(w));
            if (x > 3 && y > 3 && x < w - 4 && y < h - 4)
                continue;
            const auto channel = [](std::uint32_t p, int shift) { return int((p >> shift) & 0xff); };
            const int dr = channel(now[i], 16) - channel(reference[i], 16);
            const int dg = channel(now[i], 8) - channel(reference[i], 8);
            n += dr - dg > 24 ? 1 : 0;
        }
        return n;
    };
    // Give the first frames time to draw the window, then take the picture without the frame.
    ASSERT_TRUE(waitFor([&] {
        editor.requestFrame(); // frames come only for changes otherwise
        return editor.mFramesRendered.load() > 2;
    }, kWait)) << "no frames";
    GLTestWindow::pump(300);
    const auto plain = grab();
    ASSERT_EQ(plain.size(), std::size_t(w * h));

    editor.toggleMidiLearn();
    // Most of the edge band (2 (w + h) pixels per ring, four rings) takes the tint.
    std::vector<std::uint32_t> framed;
    const bool drawn = waitFor([&] { return tintedAtEdges(plain, framed = grab()) > 4 * (w + h); }, kWait);
    save(framed, "editor_midi_learn.png");
    ASSERT_TRUE(drawn) << tintedAtEdges(plain, framed);
    // Inside the band the picture is what it was: the frame covers only the edge.
    int insideChanged = 0;
    for (int y = h / 3; y < 2 * h / 3; ++y)
        for (int x = w / 3; x < 2 * w / 3; ++x)
            insideChanged += (framed[std::size_t(y * w + x)] != plain[std::size_t(y * w + x)]) ? 1 : 0;
    EXPECT_LT(insideChanged, w * h / 50);

    editor.toggleMidiLearn();
    EXPECT_TRUE(waitFor([&] { return tintedAtEdges(plain, grab()) < w / 4; }, kWait)) << "the frame stayed";
}

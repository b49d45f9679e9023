// The editor's overlays, focus order and file drops driven by real X input (XTEST) on the test
// program's X server: clicks open the preset browser and its dialogs over the drawn editor and
// return where they came from, Tab walks the controls in parameter order, and a file dragged onto
// the window reaches the pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "controls/WYNToolbars.h"
#include "controls/tests/window/XInputWaits.h"
#include "editor/tests/EditorTestSupport.h"
#include "editor/tests/window/WindowGrab.h"
#include "editor/tests/window/WindowTestSupport.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNPresetModal.h"
#include "presets/WYNPresetView.h"
#include "productdef/WYProductConstants.h"

namespace
{
using editor_window_test::EditorFixture;
using editor_window_test::grabWindowPixels;
using State = WYNAudioProcessorEditor::WYNModalState;

constexpr unsigned long kTab = 0xff09;
constexpr unsigned long kShift = 0xffe1;

class EditorWindowInput : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Not prepared: no live picture is built, so a test can put its own in place.
        openEditor();
        mEditor->setTopLeftPosition(20, 20);
        mEditor->toFront(true);
        ASSERT_TRUE(input.isOpen());
        // Without a window manager the keyboard follows the pointer: with the pointer on the
        // window, seen there by JUCE, its focus-in has arrived before a test places the focus.
        ASSERT_TRUE(input.moveTo(mEditor->getScreenBounds().getCentre()));
    }

    WYNAudioProcessorEditor& e() { return *mEditor; }

    // Ticks as the timer would, until `done` holds (the time only bounds a hang).
    bool settle(const std::function<bool()>& done) { return input.waitFor(done); }
    // A few frames drawn with what is now on screen.
    void drawn()
    {
        const auto target = e().mFramesRendered.load() + 4;
        settle([&] {
            e().requestFrame(); // frames come only for changes otherwise
            return e().mFramesRendered.load() >= target;
        });
    }

    void click(juce::Component& target)
    {
        ASSERT_TRUE(input.click(target.getScreenBounds().getCentre()));
    }
    void tap(unsigned long sym) { ASSERT_TRUE(input.tap(sym)) << sym; }
    void type(const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
            tap(static_cast<unsigned char>(*c));
    }

    std::shared_ptr<WYNPresetModal> dialog()
    {
        return std::dynamic_pointer_cast<WYNPresetModal>(e().mModalViewer->mCurrentModal);
    }
    std::uint32_t pixel(const std::vector<std::uint32_t>& px, int x, int y)
    {
        return GLTestWindow::pixelAt(px, e().getWidth(), x, y);
    }
    static std::string pngPath(const std::string& name)
    {
        std::filesystem::create_directories(QZV_EDITOR_WINDOW_PNG_DIR);
        return std::string(QZV_EDITOR_WINDOW_PNG_DIR) + "/" + name;
    }
    void savePicture(const std::vector<std::uint32_t>& px, const std::string& name)
    {
        EXPECT_TRUE(GLTestWindow::writePng(px, e().getWidth(), e().getHeight(), pngPath(name)));
    }

    // The parameter of the focused control, or -1.
    int focusedParameter()
    {
        auto* control = dynamic_cast<WYNControl*>(juce::Component::getCurrentlyFocusedComponent());
        return control != nullptr ? int(control->getParameterIndex()) : -1;
    }

    XInputWaits input{[this] {
        if (mEditor != nullptr)
            mEditor->timerCallback();
    }};
};

// A picture that accepts one text file and remembers where it was dropped.
class DropSketch : public WYNSketchAbstract
{
public:
    DropSketch() : WYNSketchAbstract(Config{}) {}
    bool isInterestedInFileDrag(const juce::StringArray& files) override
    {
        return files.size() == 1 && files[0].endsWith(".txt");
    }
    void filesDropped(const juce::StringArray& files, int x, int y, std::vector<WYNSketchParameterChange>&) override
    {
        dropped = files;
        at = {x, y};
    }
    juce::StringArray dropped;
    juce::Point<int> at;
};
}  // namespace

TEST_F(EditorWindowInput, TabWalksTheControlsInParameterOrder)
{
    ASSERT_FALSE(e().isAdvancedPaneOpen());
    // The first ticks apply the controls' shown and hidden states before the reachable set is
    // taken: a few frames drawn.
    drawn();

    // The controls Tab may reach: shown, focusable and not on the closed pane's pages.
    std::vector<int> reachable;
    for (int position = 0; position < int(parameterCount); ++position)
    {
        const int index = parameterOrder.at(std::size_t(position));
        const int page = parameterSpecs.at(std::size_t(index)).mPageGroup;
        const auto& control = *e().mControls.at(std::size_t(index));
        if (page != WYPageAdvanced && page != WYPageAdvancedOther && control.isShowing()
            && control.getWantsKeyboardFocus() && control.isEnabled())
            reachable.push_back(index);
    }
    ASSERT_GT(reachable.size(), 3u);

    // From the first control Tab follows the order and wraps.
    e().mControls.at(std::size_t(reachable.front()))->grabKeyboardFocus();
    ASSERT_TRUE(settle([&] { return focusedParameter() == reachable.front(); })) << focusedParameter();
    std::vector<int> walked;
    for (std::size_t i = 0; i < reachable.size(); ++i)
    {
        const int before = focusedParameter();
        tap(kTab);
        // Each Tab is handled before tap returns; the focus may follow a little later.
        settle([&] { return focusedParameter() != before; });
        walked.push_back(focusedParameter());
    }
    std::vector<int> expected(reachable.begin() + 1, reachable.end());
    expected.push_back(reachable.front());
    EXPECT_EQ(walked, expected);
    // The focused parameter reached the pictures and the processor.
    settle([&] { return e().mSketchHost.mFocusedParameter.get() == reachable.front()
                        && processor().getFocusedParameter() == reachable.front(); });
    EXPECT_EQ(e().mSketchHost.mFocusedParameter.get(), reachable.front());
    EXPECT_EQ(processor().getFocusedParameter(), reachable.front());

    // Shift-Tab goes back, wrapping to the last.
    ASSERT_TRUE(input.key(kShift, true));
    tap(kTab);
    ASSERT_TRUE(input.key(kShift, false));
    EXPECT_TRUE(settle([&] { return focusedParameter() == reachable.back(); })) << focusedParameter();

    // Focus off the controls: no focused parameter.
    e().grabKeyboardFocus();
    settle([&] { return e().mSketchHost.mFocusedParameter.get() == -1 && processor().getFocusedParameter() == -1; });
    EXPECT_EQ(e().mSketchHost.mFocusedParameter.get(), -1);
    EXPECT_EQ(processor().getFocusedParameter(), -1);
}

TEST_F(EditorWindowInput, CoveredControlsAreOutOfTheTabOrder)
{
    const int first = parameterOrder.at(0);
    auto& firstControl = *e().mControls.at(std::size_t(first));
    ASSERT_EQ(parameterSpecs.at(std::size_t(first)).mPageGroup, WYPageMain);
    auto traverser = e().createKeyboardFocusTraverser();
    ASSERT_EQ(traverser->getNextComponent(&e()), &firstControl);

    // Under the browser the main page is out: Tab from the editor finds nothing at position 0,
    // and a walk from a control elsewhere never lands on the main page.
    e().toolbarItemClicked(7, 1);
    ASSERT_EQ(e().mModalState.load(), State::PresetBrowser);
    EXPECT_EQ(traverser->getNextComponent(&e()), nullptr);
    WYNControl* start = nullptr;
    for (const int index : parameterOrder)
    {
        auto& control = *e().mControls.at(std::size_t(index));
        if (control.getSpec().mPageGroup != WYPageMain && control.isShowing() && control.getWantsKeyboardFocus())
        {
            start = &control;
            break;
        }
    }
    ASSERT_NE(start, nullptr);
    std::set<juce::Component*> visited;
    juce::Component* at = start;
    for (int i = 0; i < int(parameterCount) && at != nullptr && visited.insert(at).second; ++i)
    {
        at = traverser->getNextComponent(at);
        auto* control = dynamic_cast<WYNControl*>(at);
        ASSERT_NE(control, nullptr);
        EXPECT_NE(control->getSpec().mPageGroup, WYPageMain) << control->getParameterIndex();
    }

    // Under a dialog nothing remains.
    e().pushModalState(State::PresetDialog, WYNModalViewer::ModalSettings(WYNPresetModal::kSave));
    EXPECT_EQ(traverser->getNextComponent(&firstControl), nullptr);
    EXPECT_EQ(traverser->getPreviousComponent(&firstControl), nullptr);
    e().popModalStates(2);
    EXPECT_EQ(e().mModalState.load(), State::None);
    EXPECT_EQ(traverser->getNextComponent(&e()), &firstControl);
}

TEST_F(EditorWindowInput, BrowserAndDialogsOpenOverTheEditorAndReturnWhereTheyCameFrom)
{
    // A user preset the Save dialog will offer to replace.
    auto presets = processor().presetController();
    WYNPresetController::PlainValues values{};
    for (int i = 0; i < int(parameterCount); ++i)
        values[std::size_t(i)] = processor().getParameterByIndex(i)->getSnappedValue();
    ASSERT_TRUE(presets->savePreset("mine", "", "old", values).isNotEmpty());

    drawn();
    const auto before = grabWindowPixels(e());
    ASSERT_FALSE(before.empty());

    // The preset name button opens the browser over the main page.
    click(e().mMainToolbar->item(7));
    ASSERT_TRUE(settle([&] { return e().mModalState.load() == State::PresetBrowser; }));
    EXPECT_TRUE(e().mPresetView->isShowing());
    drawn();
    const auto browser = grabWindowPixels(e());
    savePicture(browser, "editor_preset_browser.png");
    const auto inside = e().mPresetView->getBounds().getCentre();
    EXPECT_NE(pixel(browser, inside.x, inside.y), pixel(before, inside.x, inside.y));

    // Its Save button opens the dialog over the whole editor, with the keyboard focus inside.
    click(*e().mPresetView->toolbarButtons()[0].button);
    ASSERT_TRUE(settle([&] { return e().mModalState.load() == State::PresetDialog; }));
    auto save = std::dynamic_pointer_cast<WYNPresetSaveModal>(dialog());
    ASSERT_NE(save, nullptr);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE(focused != nullptr && (focused == save.get() || save->isParentOf(focused)));
    EXPECT_FALSE(e().mPresetView->isVisible());

    click(*save->nameField->mEditor);
    type("mine");
    EXPECT_TRUE(settle([&] { return save->nameField->mEditor->getText() == "mine"; })) << save->nameField->mEditor->getText();
    drawn();
    const auto dialogShown = grabWindowPixels(e());
    savePicture(dialogShown, "editor_preset_dialog.png");
    // The viewer dims the whole window, the corner included.
    EXPECT_NE(pixel(dialogShown, 3, 3), pixel(before, 3, 3));

    // The name is taken: Save asks to replace, a second level.
    const auto saveButton = save->confirmButton();
    ASSERT_NE(saveButton, nullptr);
    click(*saveButton);
    ASSERT_TRUE(settle([&] { return dynamic_cast<WYNPresetReplaceModal*>(dialog().get()) != nullptr; }));
    EXPECT_EQ(e().mModalStack.size(), 3u);

    // Replace closes both dialogs and returns to the browser.
    const auto replace = dialog();
    ASSERT_NE(replace, nullptr);
    const auto replaceButton = replace->confirmButton();
    ASSERT_NE(replaceButton, nullptr);
    click(*replaceButton);
    ASSERT_TRUE(settle([&] { return e().mModalState.load() == State::PresetBrowser; }));
    EXPECT_TRUE(e().mPresetView->isShowing());
    EXPECT_FALSE(e().mModalViewer->isVisible());
    EXPECT_EQ(e().mModalStack.size(), 1u);
    // Replaced, not saved a second time.
    int named = 0;
    for (const auto& p : presets->mPresets)
        named += p.name == "mine" ? 1 : 0;
    EXPECT_EQ(named, 1);

    // The button closes the browser again.
    click(e().mMainToolbar->item(7));
    ASSERT_TRUE(settle([&] { return e().mModalState.load() == State::None; }));
    EXPECT_FALSE(e().mPresetView->isVisible());
    EXPECT_TRUE(e().mModalStack.empty());
    EXPECT_EQ(e().mMainToolbar->item(7).getCurrentState(), 0u);
}

TEST_F(EditorWindowInput, EscapeClosesADialogOpenedFromTheEditor)
{
    e().pushModalState(State::PresetDialog, WYNModalViewer::ModalSettings(WYNPresetModal::kSave));
    ASSERT_EQ(e().mModalState.load(), State::PresetDialog);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_TRUE(focused != nullptr && e().mModalViewer->isParentOf(focused));
    // Escape goes from the dialog's focused field up to the viewer.
    tap(0xff1b);
    ASSERT_TRUE(settle([&] { return e().mModalState.load() == State::None; }));
    EXPECT_FALSE(e().mModalViewer->isVisible());
}

TEST_F(EditorWindowInput, ADroppedFileReachesThePictures)
{
    auto* sketch = new DropSketch();
    {
        std::lock_guard<std::recursive_mutex> lock(e().mSketchHost.mSketchMutex);
        e().mSketchHost.mSketch.reset(sketch);
    }
    auto* peer = e().getPeer();
    ASSERT_NE(peer, nullptr);

    // What the window's drag-and-drop handler passes on from the X server.
    juce::ComponentPeer::DragInfo two;
    two.files = {"/tmp/a.txt", "/tmp/b.txt"};
    two.position = {100, 120};
    // Each refused drag leaves the window again, as the X server's drag ends.
    EXPECT_FALSE(peer->handleDragMove(two));
    peer->handleDragExit(two);
    EXPECT_FALSE(e().isInterestedInFileDrag(two.files));
    juce::ComponentPeer::DragInfo wrongKind;
    wrongKind.files = {"/tmp/a.wav"};
    wrongKind.position = {100, 120};
    EXPECT_FALSE(peer->handleDragMove(wrongKind));
    peer->handleDragExit(wrongKind);

    juce::ComponentPeer::DragInfo one;
    one.files = {"/tmp/a.txt"};
    one.position = {100, 120};
    ASSERT_EQ(e().mSketchHost.mSketch.get(), sketch);
    EXPECT_TRUE(e().isInterestedInFileDrag(one.files));
    EXPECT_TRUE(peer->handleDragMove(one));
    EXPECT_TRUE(peer->handleDragDrop(one));
    settle([&] { return !sketch->dropped.isEmpty(); });
    EXPECT_EQ(sketch->dropped, one.files);
    EXPECT_EQ(sketch->at, juce::Point<int>(100, 120));
}

// Modal switching on a real editor: the preset browser and the preset dialogs over the editor, the
// stack of states they return to, the viewer's geometry and the deferred release of a dialog.

#include <gtest/gtest.h>

#include <memory>

#include "controls/WYNTextButton.h"
#include "controls/WYNToolbars.h"
#include "editor/tests/PresetURLTestSupport.h"
#include "presets/WYNPresetModal.h"
#include "presets/WYNPresetView.h"

using namespace url_test;

namespace
{
using State = WYNAudioProcessorEditor::WYNModalState;

// Opens an editor for each test and reads its internal state directly. The helpers drive the modal
// state machine through the same signals and handlers the interface uses, then compare the state,
// the stack, the visible views and the highlighted controls, which have to change together.
class EditorModal : public ProcessorHome
{
protected:
    void SetUp() override
    {
        ProcessorHome::SetUp();
        openEditor();
    }
    WYNAudioProcessorEditor& e() { return *mEditor; }
    State state() { return e().mModalState.load(); }
    // Null when the viewer holds no modal or one of another type, so callers check it before use.
    // The shared pointer keeps the dialog alive for as long as the caller holds it.
    std::shared_ptr<WYNPresetModal> dialog()
    {
        return std::dynamic_pointer_cast<WYNPresetModal>(e().mModalViewer->mCurrentModal);
    }
    // Emits the shown dialog's close request, as its buttons do.
    void dismiss(int count)
    {
        // Holds the dialog across the emit, since the slots it runs may close the dialog and drop
        // the viewer's reference. The assertion below leaves only this helper, not the calling
        // test.
        const auto shown = dialog();
        ASSERT_NE(shown, nullptr);
        shown->dismissRequested.emit(count);
    }
    // Counts the highlighted controls on one side of the page split: the main page group for true,
    // every other group for false. The two calls together cover all controls without overlap.
    int highlighted(bool mainPage)
    {
        int n = 0;
        for (const auto& control : e().mControls)
            if ((control->getSpec().mPageGroup == WYPageMain) == mainPage && control->isHighlighted())
                ++n;
        return n;
    }
    int controlsOn(bool mainPage)
    {
        int n = 0;
        // The comparison binds tighter than the conditional, so each control adds 1 when its side
        // matches mainPage and 0 otherwise.
        for (const auto& control : e().mControls)
            n += (control->getSpec().mPageGroup == WYPageMain) == mainPage ? 1 : 0;
        return n;
    }
    // The browser opened by its toolbar button, as a click leaves it.
    void openBrowser()
    {
        // The handler is called by hand, so the button has to be put in its pressed state first.
        // expectClosedState later checks that closing brought it back to 0.
        e().mMainToolbar->item(7).setState(1, false);
        e().toolbarItemClicked(7, 1);
        ASSERT_EQ(state(), State::PresetBrowser);
    }
    // Checks every trace a modal can leave behind, not just the state value. These are EXPECTs, so
    // one run reports all the leftovers at once.
    void expectClosedState()
    {
        EXPECT_EQ(state(), State::None);
        EXPECT_FALSE(e().mPresetView->isVisible());
        EXPECT_FALSE(e().mModalViewer->isVisible());
        EXPECT_FALSE(e().mModalViewer->mShown.load());
        EXPECT_EQ(highlighted(true) + highlighted(false), 0);
        EXPECT_EQ(e().mMainToolbar->item(7).getCurrentState(), 0u);
        EXPECT_TRUE(e().mModalStack.empty());
    }
};
}  // namespace

TEST_F(EditorModal, TheBrowserCoversOnlyTheMainPage)
{
    openBrowser();
    EXPECT_TRUE(e().mPresetView->isVisible());
    EXPECT_FALSE(e().mModalViewer->isVisible());
    EXPECT_EQ(highlighted(true), controlsOn(true));
    EXPECT_EQ(highlighted(false), 0);
}

TEST_F(EditorModal, ADialogFromTheBrowserReturnsThereOrClosesBothLevels)
{
    // The stack holds the browser below the dialog. A count of 1 pops the dialog and uncovers the
    // browser, while 2 pops both and ends closed.
    for (const unsigned count : {1u, 2u})
    {
        openBrowser();
        // Goes through the browser's own signal instead of pushModalState, so the editor's
        // connection to it is tested too.
        e().mPresetView->modalRequested.emit(WYNModalViewer::ModalSettings(WYNPresetModal::kSave));
        ASSERT_EQ(state(), State::PresetDialog);
        ASSERT_NE(dialog(), nullptr);
        EXPECT_FALSE(e().mPresetView->isVisible());
        EXPECT_TRUE(e().mModalViewer->mShown.load());
        // Unlike the browser, a dialog covers the controls of both pages.
        EXPECT_EQ(highlighted(true) + highlighted(false), int(e().mControls.size()));
        EXPECT_EQ(e().mModalStack.size(), 2u);

        dismiss(int(count));
        if (count == 1)
        {
            EXPECT_EQ(state(), State::PresetBrowser);
            EXPECT_TRUE(e().mPresetView->isVisible());
            EXPECT_FALSE(e().mModalViewer->isVisible());
            EXPECT_EQ(highlighted(false), 0);
            // After one pop the browser is still open. Closing it from the toolbar lets both
            // rounds end in the same check and the second round start from a closed editor.
            e().toolbarItemClicked(7, 0);
        }
        expectClosedState();
    }
}

TEST_F(EditorModal, EscapeOnAClosableDialogReturnsToTheEditor)
{
    // Pushed with no browser below it, so the stack has a single level and Escape ends at None.
    e().pushModalState(State::PresetDialog, WYNModalViewer::ModalSettings(WYNPresetModal::kSave));
    ASSERT_EQ(state(), State::PresetDialog);
    EXPECT_TRUE(e().mModalViewer->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    expectClosedState();
}

TEST_F(EditorModal, TheDialogCarriesTheCurrentSettingsURL)
{
    setPlain(kFeedback, 75.0f);
    e().pushModalState(State::PresetDialog, WYNModalViewer::ModalSettings(WYNPresetModal::kSave));
    auto save = std::dynamic_pointer_cast<WYNPresetSaveModal>(dialog());
    ASSERT_NE(save, nullptr);
    ASSERT_NE(save->urlField, nullptr);
    // The expected text comes from the same function, so this checks that the dialog carries the
    // URL, not how the URL is built.
    EXPECT_EQ(save->urlField->mEditor->getText(), WYNAudioProcessorEditor::currentSettingsURL(processor()));
}

TEST_F(EditorModal, TheViewerAndItsCloseButtonFollowThePane)
{
    struct Case
    {
        bool open;
        juce::Rectangle<int> viewer, close;
    };
    // The close button keeps 4 pixels to the right edge in both cases: 870 + 28 = 898 of 902, and
    // 530 + 28 = 558 of 562.
    for (const Case& c : {Case{true, {0, 0, 902, 360}, {870, 4, 28, 28}}, Case{false, {0, 0, 562, 360}, {530, 4, 28, 28}}})
    {
        e().setAdvancedPaneOpen(c.open, false);
        e().pushModalState(State::PresetDialog, WYNModalViewer::ModalSettings(WYNPresetModal::kSave));
        EXPECT_EQ(e().mModalViewer->getBounds(), c.viewer) << c.open;
        EXPECT_EQ(e().mModalViewer->mCloseButton->getBounds(), c.close) << c.open;
        EXPECT_TRUE(e().mModalViewer->mCloseButton->isVisible());
        EXPECT_EQ(dialog()->getBounds(), juce::Rectangle<int>(0, 0, c.viewer.getWidth(), 360));
        // Read without pumping messages after the push, so the full opacity has to be in place as
        // soon as the push returns.
        EXPECT_EQ(e().mModalViewer->mBackgroundPainter->opacity.load(), WYNModalViewer::kShownOpacity);
        e().popModalState();
        expectClosedState();
    }
}

TEST_F(EditorModal, TheSameRequestTwiceOpensOneDialog)
{
    const WYNModalViewer::ModalSettings save(WYNPresetModal::kSave);
    e().pushModalState(State::PresetDialog, save);
    // Holding the first dialog also keeps its address from being reused, so equal pointers below
    // really mean the same object.
    const auto first = dialog();
    e().pushModalState(State::PresetDialog, save);
    EXPECT_EQ(dialog(), first);
    EXPECT_EQ(e().mModalStack.size(), 1u);
    e().popModalState();
    expectClosedState();
}

TEST_F(EditorModal, AClosedDialogLivesUntilTheEventThatClosedItHasReturned)
{
    e().pushModalState(State::PresetDialog, WYNModalViewer::ModalSettings(WYNPresetModal::kSave));
    // A weak pointer, so that the test itself does not prolong the dialog's life.
    std::weak_ptr<WYNPresetModal> watched = dialog();
    ASSERT_FALSE(watched.expired());
    bool aliveInsideTheSignal = false;
    // A slot connected after the editor's runs after the close, still inside the dialog's signal.
    auto observer = std::make_shared<WYNSignals::Trackable>();
    dialog()->dismissRequested.connectSlot(observer.get(), [&](int) { aliveInsideTheSignal = !watched.expired(); });
    dismiss(1);
    EXPECT_TRUE(aliveInsideTheSignal);
    EXPECT_EQ(state(), State::None);
    // The reference taken inside dismiss is gone by now, so the dialog being alive means the
    // deferred release still owns it.
    EXPECT_FALSE(watched.expired());
    GLTestWindow::pump(100);
    EXPECT_TRUE(watched.expired());
}

TEST_F(EditorModal, RequestsThatCannotBeServedChangeNothing)
{
    // Starting from the open browser makes a refused request visible: a wrong push would hide the
    // browser or grow the stack beyond one level.
    openBrowser();
    // A kind no dialog has, and a delete without the preset it deletes.
    WYNModalViewer::ModalSettings unknown(9);
    WYNModalViewer::ModalSettings deleteWithoutUuid(WYNPresetModal::kDelete);
    for (const auto& settings : {unknown, deleteWithoutUuid})
    {
        e().pushModalState(State::PresetDialog, settings);
        EXPECT_EQ(state(), State::PresetBrowser);
        EXPECT_TRUE(e().mPresetView->isVisible());
        EXPECT_FALSE(e().mModalViewer->isVisible());
        EXPECT_EQ(e().mModalStack.size(), 1u);
    }
}

TEST_F(EditorModal, PoppingPastTheStackEndsClosedAndACountBelowOneDoesNothing)
{
    openBrowser();
    e().pushModalState(State::PresetDialog, WYNModalViewer::ModalSettings(WYNPresetModal::kSave));
    dismiss(0);
    // Converted to unsigned, -1 would become a huge count and close everything, so it has to be
    // rejected while still signed.
    dismiss(-1);
    EXPECT_EQ(state(), State::PresetDialog);
    // Far more levels than there are: the loop stops once closed.
    e().popModalStates(4000000000u);
    expectClosedState();
    // Popping an already empty stack has to be harmless as well.
    e().popModalState();
    expectClosedState();
}

TEST_F(EditorModal, ReloadingAPresetThatHasGoneLeavesTheParameters)
{
    setPlain(kFeedback, 75.0f);
    // Taken after the change to 75, so a reload that fell back to other values would show up as a
    // difference.
    const auto before = allPlain();
    processor().recordPresetUuid("no-such-preset");
    e().reloadRecordedPreset();
    EXPECT_EQ(allPlain(), before);
}

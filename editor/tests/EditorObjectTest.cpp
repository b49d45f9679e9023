/*
 * Opens the plug-in's editor in a real window through the shared fixture and compares the finished
 * component tree with the parameter records behind it. The fixture creates its processor on first
 * use, and openEditor builds the window from that processor, so state meant to influence opening,
 * such as locks or the recorded preset, has to be written beforehand. Once the window is up, the
 * tests emit signals or call handlers directly and read the outcome from the editor's members. The
 * control factory is also called on its own, with single kinds and sliders built outside the
 * window.
 */
#include <gtest/gtest.h>

#include "controls/WYNBlankControl.h"
#include "controls/WYNHUDControl.h"
#include "controls/WYNSlider.h"
#include "controls/WYNToolbars.h"
#include "ui/tests/TestFonts.h"
#include "editor/WYNControlFactory.h"
#include "editor/tests/EditorTestSupport.h"
#include "presets/WYNPresetView.h"
#include "productdef/WYParameterSpec.h"

namespace
{
// Nothing reads this constant; its initialiser is what installs the test fonts, during static
// initialisation and so ahead of the tests.
[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

using editor_window_test::EditorFixture;
using EditorObject = EditorFixture;

// Both advanced page groups share one panel. An unknown group gives null, which the caller has to
// check before it uses the panel.
WYNMetaComponent* panelFor(WYNAudioProcessorEditor& editor, int pageGroup)
{
    switch (pageGroup)
    {
        case WYPageMain: return &editor.mMainPanel;
        case WYPagePower: return &editor.mMasterPanel;
        case WYPageAdvanced:
        case WYPageAdvancedOther: return &editor.mAdvancedPanel;
        default: return nullptr;
    }
}
}  // namespace

TEST_F(EditorObject, BuildsOneControlPerParameterInItsPanel)
{
    auto& editor = openEditor();
    // Has to stop the test on a mismatch, because the loop indexes mControls up to parameterCount.
    ASSERT_EQ(editor.mControls.size(), parameterCount);
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const auto& control = editor.mControls[i];
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->getParameterIndex(), i);
        const WYParameterSpec& spec = parameterSpecs.at(i);
        auto* panel = panelFor(editor, spec.mPageGroup);
        ASSERT_NE(panel, nullptr) << i;
        EXPECT_EQ(control->getParentComponent(), panel) << spec.mName;
        // Design-space bounds, moved into the panel's coordinates.
        EXPECT_EQ(control->getBounds() + panel->getPosition(),
                  juce::Rectangle<int>(int(spec.mBounds.mX), int(spec.mBounds.mY), int(spec.mBounds.mWidth),
                                       int(spec.mBounds.mHeight)))
            << spec.mName;
        // The sketch host keeps its own lookup by parameter index, and it has to refer to the very
        // same control object as the editor's list.
        EXPECT_EQ(editor.mSketchHost.mControlsByParameter.at(unsigned(i)), control);
    }
}

TEST_F(EditorObject, ContentStacksItsPartsInDrawingOrder)
{
    auto& editor = openEditor();
    // JUCE paints children from the first to the last, so the sketch host lies at the back and the
    // modal viewer covers everything else.
    const std::vector<juce::Component*> expected{&editor.mSketchHost,      &editor.mAdvancedPanel,
                                                 &editor.mMainPanel,       &editor.mMasterPanel,
                                                 editor.mHud.get(),        editor.mBannerToolbar.get(), &editor.mBottomPanel,
                                                 editor.mPresetView.get(), editor.mMainToolbar.get(),
                                                 editor.mTaskButtons.get(), editor.mFocusRing.get(),
                                                 editor.mModalViewer.get()};
    // The count is compared too, so a child added to the content without an entry here fails the
    // test.
    ASSERT_EQ(editor.mContent.getNumChildComponents(), int(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(editor.mContent.getChildComponent(int(i)), expected[i]) << i;
    EXPECT_EQ(editor.mContent.getParentComponent(), &editor);
    // Overlays start hidden; so does the closed pane.
    EXPECT_FALSE(editor.mPresetView->isVisible());
    EXPECT_FALSE(editor.mModalViewer->isVisible());
    EXPECT_FALSE(editor.mAdvancedPanel.isVisible());
    EXPECT_TRUE(editor.mMainToolbar->isVisible());
    EXPECT_TRUE(editor.mTaskButtons->isVisible());
    // The layouts are painted by the frame, never by JUCE.
    EXPECT_EQ(editor.mLayout.getParentComponent(), nullptr);
}

TEST_F(EditorObject, RefusedLocksAreWrittenBackCorrected)
{
    {
        // The lock lives only in this block and is released before the editor opens.
        auto lock = processor().lockState();
        // Value-initialised, so every lock not set below starts out false, which the final loop
        // relies on.
        ParameterLockStates locks{};
        locks[0] = true;  // the master switch never locks
        locks[1] = true;
        processor().pluginState().setParameterLockStates(locks);
    }
    auto& editor = openEditor();
    EXPECT_FALSE(editor.mControls[0]->isLocked());
    EXPECT_TRUE(editor.mControls[1]->isLocked());
    // Read again after opening: the editor has cleared entry 0 in the processor's state, not just
    // on its control, and left the permitted entry 1 alone.
    const ParameterLockStates stored = processor().pluginState().getParameterLockStates();
    EXPECT_FALSE(stored[0]);
    EXPECT_TRUE(stored[1]);
    for (std::size_t i = 2; i < stored.size(); ++i)
        EXPECT_FALSE(stored[i]) << i;
}

TEST_F(EditorObject, RecordedPresetThatNoLongerExistsOpensWithAnEmptyName)
{
    {
        auto lock = processor().lockState();
        // Recorded before opening, since the toolbar's name is checked as it stands right after
        // the window is built.
        processor().pluginState().setLastPresetRecorded("00000000-dead-beef-0000-000000000000");
    }
    auto& editor = openEditor();
    ASSERT_NE(editor.mMainToolbar, nullptr);
    EXPECT_TRUE(editor.mMainToolbar->mShownName.isEmpty()) << editor.mMainToolbar->mShownName;
}

TEST_F(EditorObject, UndoStateReachesTheToolbar)
{
    auto& editor = openEditor();
    // Emitting the signal by hand avoids building up a history. The first flag drives item 4
    // (undo) and the second item 5 (redo), with state 1 for available and 0 for not.
    processor().undoManager().mCanUndoRedoChanged.emit(true, false);
    EXPECT_EQ(editor.mMainToolbar->item(4).getCurrentState(), 1u);
    EXPECT_EQ(editor.mMainToolbar->item(5).getCurrentState(), 0u);
    processor().undoManager().mCanUndoRedoChanged.emit(false, true);
    EXPECT_EQ(editor.mMainToolbar->item(4).getCurrentState(), 0u);
    EXPECT_EQ(editor.mMainToolbar->item(5).getCurrentState(), 1u);
}

TEST_F(EditorObject, PopupMenuFlagMakesTheEditorIgnoreClicks)
{
    auto& editor = openEditor();
    EXPECT_TRUE(editor.hitTest(100, 100));
    // The control only emits the signal; the editor keeps the flag and answers hitTest with false
    // until the matching false arrives.
    editor.mControls[16]->menuStateChanged.emit(true);
    EXPECT_FALSE(editor.hitTest(100, 100));
    editor.mControls[16]->menuStateChanged.emit(false);
    EXPECT_TRUE(editor.hitTest(100, 100));
}

TEST_F(EditorObject, HostParameterLookupIsTheControlsIndexExceptWithOption)
{
    auto& editor = openEditor();
    // A component that is not one of the editor's controls yields -1, JUCE's answer for "no
    // parameter here".
    juce::Label plain;
    EXPECT_EQ(editor.getControlParameterIndex(*editor.mControls[17]), 17);
    EXPECT_EQ(editor.getControlParameterIndex(plain), -1);
}

TEST_F(EditorObject, KindsWithoutAControlGiveABlankControlWithoutAPlace)
{
    auto& p = processor();
    struct Case
    {
        int kind;
        bool placed;
    };
    // 4, 5, 9, 10 and kinds above 13 have no control of their own; 11 is the blank kind itself.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{6, true}, Case{7, true}, Case{12, true}, Case{13, true},
                         Case{4, false}, Case{9, false}, Case{11, false}, Case{99, false}, Case{-1, false}})
    {
        // Starts as the opposite of the expected answer, so the factory must write the flag in
        // both directions: for kind 4 it begins true and has to come back false.
        bool placed = !c.placed;
        // The parameter stays at 16 throughout, so differences in the result come from the kind
        // alone. Kinds outside the range, such as -1 and 99, still have to give a usable control,
        // not null.
        auto control = makeControlForKind(c.kind, p.getParameterByIndex(16), 16, nullptr, placed);
        ASSERT_NE(control, nullptr) << c.kind;
        EXPECT_EQ(placed, c.placed) << c.kind;
        EXPECT_EQ(control->getParameterIndex(), 16u);
        if (!c.placed)
        {
            EXPECT_NE(dynamic_cast<WYNBlankControl*>(control.get()), nullptr) << c.kind;
        }
    }
}

// The factory gives every slider the thumb its record asks for (the record's style number is
// not a size), both when the window builds it and when built on its own.
TEST_F(EditorObject, SlidersGetTheirRecordsThumbSize)
{
    auto& editor = openEditor();
    int sliders = 0;
    for (const auto& control : editor.mControls)
    {
        const WYParameterSpec& spec = control->getSpec();
        if (spec.mControlKind != WYControlSlider)
            continue;
        auto* slider = dynamic_cast<WYNSlider*>(control.get());
        ASSERT_NE(slider, nullptr) << spec.mName;
        ++sliders;
        EXPECT_EQ(slider->getGeometry().restingWidth, float(spec.mHandleSize)) << spec.mName;
        EXPECT_EQ(slider->getThumbRect().width, float(spec.mHandleSize)) << spec.mName;
        // Style 10 has a square thumb, other styles a fixed height of 20. A handle size of 30
        // would thus give 30 x 30 for style 10 and 30 x 20 otherwise.
        EXPECT_EQ(slider->getGeometry().restingHeight, spec.mStyle == 10 ? float(spec.mHandleSize) : 20.0f)
            << spec.mName;

        bool placed = false;
        auto built = makeControlForKind(WYControlSlider, processor().getParameterByIndex(int(spec.mIndex)),
                                        unsigned(spec.mIndex), nullptr, placed);
        auto* alone = dynamic_cast<WYNSlider*>(built.get());
        ASSERT_NE(alone, nullptr) << spec.mName;
        EXPECT_EQ(alone->getGeometry().restingWidth, float(spec.mHandleSize)) << spec.mName;
    }
    // Without this the test would pass even if the loop had skipped every control.
    EXPECT_GT(sliders, 0);
}

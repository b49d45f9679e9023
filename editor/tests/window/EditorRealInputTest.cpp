// The editor driven as a user drives it, with real X input (XTEST) on the test program's X
// server: Ctrl in a control and in a picture, a click in MIDI learn mode, the tempo control of a
// state that does not follow the host, and the preset dialogs. Every step waits for what it
// causes (the pointer's arrival as JUCE saw it, a button's state, the editor's answer), never for
// a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "controls/WYNSketchControl.h"
#include "controls/WYNSlider.h"
#include "controls/tests/window/XInputWaits.h"
#include "editor/WYNPresetURL.h"
#include "editor/tests/EditorTestSupport.h"
#include "editor/tests/window/WindowGrab.h"
#include "editor/tests/window/WindowTestSupport.h"
#include "presets/WYNPresetController.h"
#include "presets/WYNPresetModal.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYValueCurves.h"
#include "visualisers/tests/SketchTestSupport.h"

namespace
{
using editor_window_test::EditorFixture;
using State = WYNAudioProcessorEditor::WYNModalState;

constexpr unsigned long kControlKey = 0xffe3;  // XK_Control_L
constexpr unsigned long kShiftKey = 0xffe1;    // XK_Shift_L
constexpr int kFeedback = 16;
constexpr int kOutputGain = 17;
constexpr int kMix = 18;
constexpr int kWait = XInputWaits::kTimeoutMs;  // bounds a hang only

class EditorRealInput : public EditorFixture
{
protected:
    WYNAudioProcessorEditor& open()
    {
        openEditor();
        mEditor->setTopLeftPosition(20, 20);
        mEditor->toFront(true);
        EXPECT_TRUE(input.isOpen());
        // Without a window manager the keyboard follows the pointer: on the window, it types there.
        // From outside the window, so that JUCE sees the pointer enter this one.
        moveTo(mEditor->getScreenBounds().getTopLeft() - juce::Point<int>(10, 10));
        moveTo(mEditor->getScreenBounds().getCentre());
        return *mEditor;
    }

    WYNAudioProcessorEditor& e() { return *mEditor; }

    // Ticks as the editor's timer would, until done holds or the time is up; the last answer.
    bool settle(const std::function<bool()>& done) { return input.waitFor(done, kWait); }

    // Each step waits until JUCE has taken it in (see XInputWaits).
    void moveTo(juce::Point<int> p) { ASSERT_TRUE(input.moveTo(p)) << p.toString(); }
    void button(bool down) { ASSERT_TRUE(input.button(1, down)) << (down ? "down" : "up"); }
    void click(juce::Point<int> p)
    {
        moveTo(p);
        button(true);
        button(false);
    }
    void click(juce::Component& c) { click(c.getScreenBounds().getCentre()); }
    void holdControl(bool down) { ASSERT_TRUE(input.key(kControlKey, down)); }
    // Text into the focused field; Shift for capitals.
    void type(const juce::String& text)
    {
        for (const auto c : text)
        {
            const bool capital = juce::CharacterFunctions::isUpperCase(c);
            if (capital)
            {
                ASSERT_TRUE(input.key(kShiftKey, true));
            }
            ASSERT_TRUE(input.tap(static_cast<unsigned long>(juce::CharacterFunctions::toLowerCase(c))));
            if (capital)
            {
                ASSERT_TRUE(input.key(kShiftKey, false));
            }
        }
    }
    // A drag from p towards larger values of the control (up, or right for a horizontal one) by
    // the given pixels, a few at a time.
    void dragUp(juce::Point<int> p, int pixels, bool horizontal = false)
    {
        moveTo(p);
        button(true);
        for (int d = 4; d <= pixels; d += 4)
            moveTo(horizontal ? p.translated(d, 0) : p.translated(0, -d));
        button(false);
    }

    // A point of the slider's bare track (thumb false) or of its thumb (thumb true), in screen
    // coordinates: the middle one of those on the track's centre line.
    juce::Point<int> sliderPoint(WYNControl& control, bool thumb)
    {
        auto& slider = dynamic_cast<WYNSlider&>(control);
        const auto& g = slider.getGeometry();
        const juce::Rectangle<int> track(int(g.trackX), int(g.trackY), int(g.trackWidth), int(g.trackHeight));
        std::vector<juce::Point<int>> found;
        const auto c = track.getCentre();
        const bool horizontal = control.getSpec().mIsHorizontal;
        // Along the track's centre line, the points of the thumb or of the bare track.
        for (int t = 1; t < (horizontal ? track.getWidth() : track.getHeight()) - 1; ++t)
        {
            const juce::Point<int> q = horizontal ? juce::Point<int>(track.getX() + t, c.y) : juce::Point<int>(c.x, track.getY() + t);
            if (slider.isInValueArea(float(q.x), float(q.y)) == thumb && slider.hitTest(q.x, q.y))
                found.push_back(q);
        }
        if (found.empty())
        {
            ADD_FAILURE() << "no " << (thumb ? "thumb" : "track") << " point on control " << control.getParameterIndex();
            return slider.getScreenBounds().getCentre();
        }
        return slider.localPointToGlobal(found[found.size() / 2]);
    }
    // As sliderPoint, where the slider is also the component a click lands on.
    juce::Point<int> topmostSliderPoint(WYNControl& control, bool thumb)
    {
        auto& slider = dynamic_cast<WYNSlider&>(control);
        for (int y = 2; y < slider.getHeight() - 2; ++y)
            for (int x = 2; x < slider.getWidth() - 2; ++x)
            {
                if (slider.isInValueArea(float(x), float(y)) != thumb || !slider.hitTest(x, y))
                    continue;
                const auto screen = slider.localPointToGlobal(juce::Point<int>(x, y));
                const auto inEditor = e().getLocalPoint(nullptr, screen);
                if (e().getComponentAt(inEditor) == &slider)
                    return screen;
            }
        ADD_FAILURE() << "no " << (thumb ? "thumb" : "track") << " point on control " << control.getParameterIndex();
        return slider.getScreenBounds().getCentre();
    }

    WYNAudioParameter& parameter(int index) { return *processor().getParameterByIndex(index); }
    void setPlain(int index, float plain)
    {
        parameter(index).setValueNotifyingHost(plainToNormalised(index, plain));
        settle([&] { return e().mControls[std::size_t(index)]->getValue() == parameter(index).getValue(); });
    }

    std::shared_ptr<WYNPresetModal> dialog()
    {
        return std::dynamic_pointer_cast<WYNPresetModal>(e().mModalViewer->mCurrentModal);
    }

    XInputWaits input{[this] {
        if (mEditor != nullptr)
            mEditor->timerCallback();
    }};
};

// A picture element that asks for a fixed value of one parameter on every drag, with the keys held.
struct ValueElement : sketch_test::TestElement
{
    ValueElement(int id, int parameter, float normalised) : TestElement(id, {qzv::gfx::Color(0xff336699)})
    {
        mChangeParameter = parameter;
        mChangeValue = normalised;
    }
};
}  // namespace

TEST_F(EditorRealInput, ACtrlDragInAControlStepsFinelyAndOpensNoMenu)
{
    open();
    // Output Gain: 0.1 dB fine steps, 0.5 dB standard ones, over a track of some 150 pixels.
    auto& control = *e().mControls[kOutputGain];
    // The same drag with and without Ctrl, each from its own value (two presses at one spot
    // would make a double click): fine steps cover less.
    float moved[2] = {};
    for (const bool ctrl : {true, false})
    {
        parameter(kOutputGain).setValueNotifyingHost(ctrl ? 0.3f : 0.6f);
        settle([&] { return control.getValue() == parameter(kOutputGain).getValue(); });
        const float before = parameter(kOutputGain).getValue();
        const auto thumb = topmostSliderPoint(control, true);
        if (ctrl)
            holdControl(true);
        dragUp(thumb, 40);
        if (ctrl)
            holdControl(false);
        EXPECT_FALSE(e().isPopupMenuShowing()) << "Ctrl is not the menu key";
        moved[ctrl ? 0 : 1] = parameter(kOutputGain).getValue() - before;
    }
    EXPECT_GT(moved[0], 0.0f) << "a Ctrl drag changes the value";
    EXPECT_LT(moved[0] * 2.0f, moved[1]) << "in much finer steps than a plain drag";
}

TEST_F(EditorRealInput, ACtrlDragInAPictureStepsAsInAControl)
{
    open();
    // -3.3 dB lies on Output Gain's fine grid (0.1) and between two standard steps (0.5).
    const float asked = plainToNormalised(kOutputGain, -3.3f);
    constexpr int kReadout = 0;
    auto element = std::make_shared<ValueElement>(kReadout, kOutputGain, asked);
    {
        std::lock_guard<std::recursive_mutex> lock(e().mSketchHost.mSketchMutex);
        e().mSketchHost.mSketch = std::make_unique<sketch_test::TestSketch>(std::vector<std::shared_ptr<QZVSketch>>{element});
    }
    const auto& bounds = sketchSpecs.at(kReadout).mBounds;
    const auto at = e().mSketchHost.localPointToGlobal(
        juce::Point<int>(int(bounds.mX + bounds.mWidth / 2), int(bounds.mY + bounds.mHeight / 2)));
    auto* hit = e().getComponentAt(e().getLocalPoint(nullptr, at));
    ASSERT_TRUE(hit == &e().mSketchHost || dynamic_cast<WYNSketchControl*>(hit) != nullptr)
        << (hit != nullptr ? hit->getName() : "nothing");

    for (const bool ctrl : {false, true})
    {
        setPlain(kOutputGain, 0.0f);
        if (ctrl)
            holdControl(true);
        dragUp(at, 8);
        if (ctrl)
            holdControl(false);
        const float expected = ctrl ? -3.3f : -3.5f;  // fine with Ctrl, standard without
        EXPECT_TRUE(settle([&] { return parameter(kOutputGain).getSnappedValue() == expected; }))
            << "ctrl " << ctrl << ": " << parameter(kOutputGain).getSnappedValue();
    }
}

TEST_F(EditorRealInput, AClickAnywhereOnAControlArmsMidiLearnForIt)
{
    open();
    setPlain(kFeedback, 20.0f);
    e().toggleMidiLearn();
    ASSERT_TRUE(e().mMidiLearnActive);
    struct Case
    {
        int parameter;
        bool thumb;
    };
    for (const Case c : {Case{kFeedback, false}, Case{kMix, true}, Case{kFeedback, true}, Case{kMix, false}})
    {
        auto& control = *e().mControls[std::size_t(c.parameter)];
        const float before = parameter(c.parameter).getValue();
        click(sliderPoint(control, c.thumb));
        EXPECT_TRUE(settle([&] { return processor().getFocusedParameter() == c.parameter; }))
            << c.parameter << (c.thumb ? " thumb" : " track") << ": " << processor().getFocusedParameter();
        EXPECT_EQ(parameter(c.parameter).getValue(), before) << "learning changes no value";
    }
    e().toggleMidiLearn();
}

TEST_F(EditorRealInput, TheTempoControlTakesValuesWhenTheStateDoesNotFollowTheHost)
{
    const int mode = WYNAudioProcessor::kTempoMode;
    const int tempo = WYNAudioProcessor::kTempoBPM;
    // Modes 1 (BPM Free) and 2 (MS) in the state when the editor opens, with no playback
    // prepared; 0 (BPM Sync) follows the host and stays greyed. An editor opened once before
    // has taken the mode's change in, so the one opened next learns the mode only from the state.
    for (const float value : {1.0f, 2.0f, 0.0f})
    {
        parameter(mode).setValueNotifyingHost(plainToNormalised(mode, value));
        open();
        ASSERT_TRUE(settle([&] { return mEditor->mFramesRendered.load() >= 1; }));
        closeEditor();
        auto& editor = open();
        auto& control = *editor.mControls[std::size_t(tempo)];
        ASSERT_TRUE(settle([&] { return editor.mFramesRendered.load() >= 3; }));
        EXPECT_EQ(control.isEnabled(), value != 0.0f) << "mode " << value;
        if (value == 1.0f)
        {
            const auto shot = editor_window_test::grabWindowPixels(editor);
            ASSERT_FALSE(shot.empty());
            EXPECT_TRUE(GLTestWindow::writePng(shot, editor.getWidth(), editor.getHeight(),
                                               window_test::pngPath("editor_tempo_free_before_prepare.png")));
        }
        if (control.isShowing())
        {
            // A drag on it changes the tempo exactly when it is enabled.
            const float before = parameter(tempo).getValue();
            dragUp(control.getScreenBounds().getCentre(), 24, control.getSpec().mIsHorizontal);
            if (value != 0.0f)
                EXPECT_TRUE(settle([&] { return parameter(tempo).getValue() != before; })) << "mode " << value;
            else
                EXPECT_EQ(parameter(tempo).getValue(), before);
        }
        closeEditor();
    }
}

TEST_F(EditorRealInput, AnEditWithOnlyMakeDefaultTickedSetsTheDefaultAndCloses)
{
    open();
    auto presets = processor().presetController();
    const juce::String uuid = presets->savePreset("mine", "a note", "u", WYNPresetURL::currentPlainValues(processor()));
    ASSERT_TRUE(uuid.isNotEmpty());
    ASSERT_NE(presets->mPresets.at(presets->mDefaultIndex).uuid, uuid);

    WYNModalViewer::ModalSettings edit(WYNPresetModal::kEdit);
    edit.values[WYNPresetModal::kKeyUuid] = uuid;
    e().pushModalState(State::PresetDialog, edit);
    ASSERT_TRUE(settle([&] { return dynamic_cast<WYNPresetEditModal*>(dialog().get()) != nullptr; }));
    auto shown = std::dynamic_pointer_cast<WYNPresetEditModal>(dialog());
    auto& toggle = *shown->makeDefault->mComponent;
    ASSERT_TRUE(settle([&] { return toggle.isShowing(); }));
    click(toggle);
    ASSERT_TRUE(settle([&] { return toggle.getCurrentState() == 1u; }));
    click(*shown->confirmButton());
    EXPECT_TRUE(settle([&] { return e().mModalState.load() == State::None; })) << shown->message();
    EXPECT_TRUE(shown->message().isEmpty()) << shown->message();
    EXPECT_EQ(presets->mPresets.at(presets->mDefaultIndex).uuid, uuid);
    EXPECT_EQ(presets->getPresetNameForUuid(uuid), "mine");
    EXPECT_EQ(presets->getPresetNoteForUuid(uuid).get(), "a note");
}

TEST_F(EditorRealInput, ReplacingAFactoryPresetWithMakeDefaultMakesTheNewCopyTheDefault)
{
    open();
    auto presets = processor().presetController();
    const auto factory = std::find_if(presets->mPresets.begin(), presets->mPresets.end(),
                                      [](const auto& p) { return p.name == "Slapback"; });
    ASSERT_NE(factory, presets->mPresets.end());
    ASSERT_EQ(factory->sourceKind, WYNPresetController::kFactory);
    const juce::String factoryUuid = factory->uuid;

    e().pushModalState(State::PresetDialog, WYNModalViewer::ModalSettings(WYNPresetModal::kSave));
    ASSERT_TRUE(settle([&] { return dynamic_cast<WYNPresetSaveModal*>(dialog().get()) != nullptr; }));
    auto save = std::dynamic_pointer_cast<WYNPresetSaveModal>(dialog());
    ASSERT_TRUE(settle([&] { return save->nameField->mEditor->isShowing(); }));
    click(*save->nameField->mEditor);
    ASSERT_TRUE(settle([&] { return save->nameField->mEditor->hasKeyboardFocus(false); }));
    type("Slapback");
    ASSERT_TRUE(settle([&] { return save->nameField->mEditor->getText() == "Slapback"; }))
        << save->nameField->mEditor->getText();
    auto& toggle = *save->makeDefault->mComponent;
    click(toggle);
    ASSERT_TRUE(settle([&] { return toggle.getCurrentState() == 1u; }));
    click(*save->confirmButton());
    ASSERT_TRUE(settle([&] { return dynamic_cast<WYNPresetReplaceModal*>(dialog().get()) != nullptr; }));
    auto replace = dialog();
    ASSERT_TRUE(settle([&] { return replace->confirmButton()->isShowing(); }));
    click(*replace->confirmButton());
    ASSERT_TRUE(settle([&] { return e().mModalState.load() == State::None; })) << replace->message();

    const auto& chosen = presets->mPresets.at(presets->mDefaultIndex);
    EXPECT_EQ(chosen.name, "Slapback");
    EXPECT_EQ(chosen.sourceKind, WYNPresetController::kUser) << "the new copy, not the factory preset";
    EXPECT_NE(chosen.uuid, factoryUuid);
    EXPECT_EQ(chosen.uuid, presets->getLastPresetRecorded());
    EXPECT_TRUE(presets->findPresetIndex(factoryUuid).isValid());
}

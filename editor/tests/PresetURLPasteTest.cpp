/*
 * Copies and pastes preset URLs on a live processor and checks what that does to its parameters,
 * locks, presets and undo history. The tests move parameters through the host-style setter, take a
 * URL or write one by hand, apply it, then compare snapped plain values for the whole parameter
 * list. Snapshots of values and of the undo count are taken after the setup edits and before the
 * paste, because those edits must not count as part of it. Two kinds of default matter: the fixed
 * ones in the parameter records, which URLs are written against, and the live ones, which a user's
 * default preset can move.
 */
#include <gtest/gtest.h>

#include "editor/WYNAudioProcessorEditor.h"
#include "editor/WYNPresetURL.h"
#include "editor/tests/PresetURLTestSupport.h"

using namespace url_test;

namespace
{
class PresetURLPaste : public ProcessorHome
{
protected:
    juce::String base() const { return WYNPresetURL::baseAddress(); }
    size_t undoSteps() { return mProcessor->undoManager().mSets.size(); }
    // The live default is not necessarily on the parameter's grid, while plain() returns a snapped
    // value, so comparisons between the two go through snapPlainValue first.
    float defaultPlain(int index) { return parameter(index).getDefaultPlain(); }
};
} // namespace

TEST_F(PresetURLPaste, AFreshProcessorWritesTheBareAddress)
{
    EXPECT_EQ(WYNPresetURL::currentSettingsURL(*mProcessor), "https://tovarine.com/kl52/3.15.0");
    setPlain(kATime, 500.0f);
    setPlain(kFeedback, 75.0f);
    EXPECT_EQ(WYNPresetURL::currentSettingsURL(*mProcessor), base() + "?at=500&fb=75");
}

TEST_F(PresetURLPaste, NamedValuesAreSetAndEveryOtherReturnsToItsDefaultInOneUndoStep)
{
    // The master switch and the tempo are moved but not named in the URL, so the paste has to
    // reset them as well as set Feedback.
    setPlain(kMasterOnOff, 0.0f);
    setPlain(kTempoBPM, 140.0f);
    const std::vector<float> before = allPlain();
    const size_t steps = undoSteps();

    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, base() + "?fb=75"));
    EXPECT_EQ(plain(kFeedback), 75.0f);
    for (int i = 0; i < int(parameterCount); ++i)
    {
        if (i != kFeedback)
        {
            EXPECT_EQ(plain(i), snapPlainValue(i, defaultPlain(i))) << i;
        }
    }
    // Feedback, the master switch and the tempo all change, yet they must share one step, or a
    // single undo below would not bring back the whole snapshot.
    EXPECT_EQ(undoSteps(), steps + 1);

    ASSERT_TRUE(mProcessor->undoManager().undo());
    EXPECT_EQ(allPlain(), before);
    ASSERT_TRUE(mProcessor->undoManager().redo());
    EXPECT_EQ(plain(kFeedback), 75.0f);
    // Redo must repeat the resets too: the master switch goes from 0 back to 1 although the URL
    // never named it.
    EXPECT_EQ(plain(kMasterOnOff), 1.0f);
}

TEST_F(PresetURLPaste, SeparatorFormsAndRepeatedKeysGiveTheSameState)
{
    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, base() + "?at=500&fb=75"));
    const std::vector<float> ampersand = allPlain();
    // Feedback is moved away from 75 so that the second paste has to write it; otherwise the
    // comparison would hold even if the colon form did nothing.
    setPlain(kFeedback, 10.0f);
    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, base() + "?at:500/fb:75"));
    EXPECT_EQ(allPlain(), ampersand);
    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, base() + "?fb=75&fb=100"));
    EXPECT_EQ(plain(kFeedback), 100.0f);
}

TEST_F(PresetURLPaste, UnknownIdsAndBadValuesLeaveTheirParameterAtItsDefault)
{
    // Starting from 150 shows that a skipped value gives the default and does not leave the old
    // setting in place.
    setPlain(kFeedback, 150.0f);
    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, base() + "?xyz=1&fb=nan&at=inf"));
    EXPECT_EQ(plain(kFeedback), snapPlainValue(kFeedback, defaultPlain(kFeedback)));
    EXPECT_EQ(plain(kATime), snapPlainValue(kATime, defaultPlain(kATime)));

    // Finite values outside the range are clamped, not skipped: 1e9 becomes Feedback's maximum of
    // 200, and -7 becomes A: Time's minimum of 125.
    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, base() + "?fb=1e9&at=-7"));
    EXPECT_EQ(plain(kFeedback), 200.0f);
    EXPECT_EQ(plain(kATime), 125.0f);
}

TEST_F(PresetURLPaste, RefusedTextsChangeNothingAndMakeNoUndoStep)
{
    setPlain(kFeedback, 150.0f);
    setPlain(kMasterOnOff, 0.0f);
    const std::vector<float> before = allPlain();
    const size_t steps = undoSteps();
    // The last text has the right address and valid pairs but adds 1000 times 7 characters, so it
    // is refused for its length alone.
    for (const juce::String& text : {juce::String(), juce::String("?fb=75"), juce::String("hello"),
                                     juce::String("https://example.org/kl52?fb=75"),
                                     base() + "?fb=75" + juce::String::repeatedString("&at=500", 1000)})
    {
        EXPECT_FALSE(WYNPresetURL::applySettingsURL(*mProcessor, text)) << text.substring(0, 60);
        EXPECT_EQ(allPlain(), before);
        EXPECT_EQ(undoSteps(), steps);
    }
}

TEST_F(PresetURLPaste, LockedParametersKeepTheirValues)
{
    setPlain(kFeedback, 150.0f);
    setPlain(kTempoBPM, 140.0f);
    // The braces start every lock as off. Feedback is locked and named in the URL, the tempo is
    // locked and not named, so the lock has to hold against both the write and the reset to
    // default.
    ParameterLockStates locks{};
    locks[kFeedback] = true;
    locks[kTempoBPM] = true;
    mProcessor->pluginState().setParameterLockStates(locks);

    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, base() + "?fb=75&at=300"));
    EXPECT_EQ(plain(kFeedback), 150.0f);
    EXPECT_EQ(plain(kTempoBPM), 140.0f);
    EXPECT_EQ(plain(kATime), 300.0f);
}

TEST_F(PresetURLPaste, TheBareAddressRestoresEveryDefault)
{
    for (int i : {kMasterOnOff, kATime, kFeedback, kTempoBPM})
        setPlain(i, parameterMaximum(i));
    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, WYNPresetURL::baseAddress()));
    for (int i = 0; i < int(parameterCount); ++i)
        EXPECT_EQ(plain(i), snapPlainValue(i, defaultPlain(i))) << i;
    EXPECT_EQ(WYNPresetURL::currentSettingsURL(*mProcessor), WYNPresetURL::baseAddress());
}

TEST_F(PresetURLPaste, CopyThenPasteReproducesTheSetting)
{
    setPlain(kATime, 333.3f);
    setPlain(kFeedback, 120.0f);
    setPlain(kTempoBPM, 97.5f);
    // With the pan link on, B's panner would be left out of the URL and its -40 could not come
    // back.
    setPlain(kPanLink, 0.0f);
    setPlain(kBPanner, -40.0f);
    const juce::String url = WYNPresetURL::currentSettingsURL(*mProcessor);
    const std::vector<float> copied = allPlain();
    // Everything but the master switch is pushed to its minimum, so the paste has to restore named
    // and unnamed parameters alike. Index 0 is skipped because a URL never carries it.
    for (int i = 1; i < int(parameterCount); ++i)
        setPlain(i, parameterMinimum(i));
    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, url));
    EXPECT_EQ(allPlain(), copied) << url;
    EXPECT_EQ(WYNPresetURL::currentSettingsURL(*mProcessor), url);
}

TEST_F(PresetURLPaste, AUserDefaultPresetChangesNeitherTheCopiedURLNorThePastedValues)
{
    // This machine: a user preset with Feedback 150 and A: Time 300 is the default, so the
    // parameters' own defaults follow it.
    auto values = WYNPresetURL::recordDefaults();
    values[kFeedback] = 150.0f;
    values[kATime] = 300.0f;
    auto presets = mProcessor->presetController();
    const juce::String uuid = presets->savePreset("Mine", "", "", values);
    ASSERT_TRUE(uuid.isNotEmpty());
    ASSERT_TRUE(presets->setDefaultPreset(presets->findPresetIndex(uuid).get()));
    // These two checks guard the rest of the test: unless the live defaults have really moved, the
    // URL comparisons below would prove nothing.
    ASSERT_EQ(defaultPlain(kFeedback), 150.0f);
    ASSERT_EQ(defaultPlain(kATime), 300.0f);

    // Feedback back at its record's default, A: Time at the user's default.
    const float recordFeedback = parameterSpecs[kFeedback].mDefaultValue;
    setPlain(kFeedback, recordFeedback);
    setPlain(kTempoBPM, 97.5f);
    const juce::String url = WYNPresetURL::currentSettingsURL(*mProcessor);
    // A: Time is written although it equals the live default of 300, and Feedback is left out
    // although it differs from the live 150. Both follow from comparing with the record defaults.
    EXPECT_EQ(url, base() + "?at=300&t-bpm=97.5");
    // The save dialog's URL is the copied one.
    EXPECT_EQ(WYNAudioProcessorEditor::settingsToURL(WYNPresetURL::currentPlainValues(*mProcessor)), url);
    const std::vector<float> copied = allPlain();

    // Another machine, without user presets: the same 71 values.
    ::setenv("XDG_DATA_HOME", (mRoot / "other").c_str(), 1);
    // Constructed after the data folder has been switched, so it starts without the preset saved
    // above; the next check confirms that.
    WYNAudioProcessor other;
    ASSERT_EQ(other.getParameterByIndex(kFeedback)->getDefaultPlain(), recordFeedback);
    ASSERT_TRUE(WYNPresetURL::applySettingsURL(other, url));
    std::vector<float> pasted;
    for (int i = 0; i < int(parameterCount); ++i)
        pasted.push_back(other.getParameterByIndex(i)->getSnappedValue());
    EXPECT_EQ(pasted, copied) << url;

    // And back: a URL copied over there gives here what it gave there.
    const float otherFeedback = 20.0f;
    other.getParameterByIndex(kFeedback)->setValueNotifyingHost(plainToNormalised(kFeedback, otherFeedback));
    const juce::String back = WYNPresetURL::currentSettingsURL(other);
    ASSERT_TRUE(WYNPresetURL::applySettingsURL(*mProcessor, back));
    // Feedback must arrive as 20, whatever this machine's own default of 150 says.
    EXPECT_EQ(plain(kFeedback), otherFeedback);
    for (int i = 0; i < int(parameterCount); ++i)
        EXPECT_EQ(plain(i), other.getParameterByIndex(i)->getSnappedValue()) << i << " " << back;
}

/*
 * Passes settings links between the editor, WYNPresetURL, which does the conversion, and the
 * clipboard, which is reached through two callbacks.
 */
#include "editor/WYNAudioProcessorEditor.h"
#include "editor/WYNPresetURL.h"

juce::String WYNAudioProcessorEditor::settingsToURL(const std::array<float, parameterCount>& values)
{
    return WYNPresetURL::settingsToURL(values);
}

juce::String WYNAudioProcessorEditor::currentSettingsURL(const WYNAudioProcessor& processor)
{
    return WYNPresetURL::currentSettingsURL(processor);
}

bool WYNAudioProcessorEditor::applySettingsURL(const juce::String& text)
{
    return WYNPresetURL::applySettingsURL(mProcessor, text);
}

void WYNAudioProcessorEditor::copySettingsURLToClipboard()
{
    if (mCopyToClipboard)
        mCopyToClipboard(currentSettingsURL(mProcessor));
}

bool WYNAudioProcessorEditor::pasteSettingsURLFromClipboard()
{
    // Without a reader this returns false and applies nothing; otherwise the result is that of
    // applySettingsURL.
    return mReadClipboard && applySettingsURL(mReadClipboard());
}

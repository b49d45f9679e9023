/*
 * Creates an editor bound to this processor; the caller must delete it.
 */
#include "editor/WYNAudioProcessorEditor.h"
#include "plugin/WYNAudioProcessor.h"

juce::AudioProcessorEditor* WYNAudioProcessor::createEditor()
{
    return new WYNAudioProcessorEditor(*this);
}

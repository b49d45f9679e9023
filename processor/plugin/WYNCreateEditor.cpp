/*
 * Creates the editor for this processor; the caller owns it.
 */
#include "editor/window/WYNAudioProcessorEditor.h"
#include "processor/plugin/WYNAudioProcessor.h"

juce::AudioProcessorEditor* WYNAudioProcessor::createEditor()
{
    return new WYNAudioProcessorEditor(*this);
}

// Placeholder bodies for the editor's menus, settings and MIDI learn actions; each is replaced by
// its real implementation in its own file.
#include "editor/window/WYNAudioProcessorEditor.h"

void WYNAudioProcessorEditor::showPopupMenu(juce::Point<int>, juce::Component*) {}
void WYNAudioProcessorEditor::showMenuAt(const juce::PopupMenu&, juce::Point<int>) {}
void WYNAudioProcessorEditor::popupMenuFinished(int, WYNAudioProcessorEditor*, PopupInfo) {}
// A default-constructed menu has no items, so a caller that adds it as a submenu or shows it has
// nothing to offer.
juce::PopupMenu WYNAudioProcessorEditor::buildLanguageMenu() { return {}; }
void WYNAudioProcessorEditor::toggleParameterLock(int) {}
void WYNAudioProcessorEditor::resetAllToDefaults() {}
// The one body in this group that acts. It goes through the member mOpenURL rather than launching
// the address directly, so whatever that member holds decides how an address is opened.
void WYNAudioProcessorEditor::openWebAddress(const juce::URL& address) { mOpenURL(address); }
juce::PopupMenu WYNAudioProcessorEditor::buildSettingsMenu() { return {}; }
void WYNAudioProcessorEditor::setLanguage(int) {}
void WYNAudioProcessorEditor::setDarkMode(int) {}
void WYNAudioProcessorEditor::setGranularity(int) {}
void WYNAudioProcessorEditor::setDoubleClickKeyEntry(int) {}
void WYNAudioProcessorEditor::setUIScale(float) {}
void WYNAudioProcessorEditor::setMidiLearnActive(bool) {}
// Empty like the other two menus built here; callers get a fresh object by value.
juce::PopupMenu WYNAudioProcessorEditor::buildMidiLearnMenu() { return {}; }
void WYNAudioProcessorEditor::removeMidiMappings(const std::vector<MidiMap::key_type>&) {}

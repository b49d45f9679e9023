#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The glyph string the symbol fonts draw for a unit text. Sets 1 and 2 have their own glyphs for
// seven units; every other unit and set uses the general set; an unknown unit comes back as is.
juce::String unitGlyphs(const juce::String& unit, int glyphSet);

// The text in typographic double quotes.
juce::String curlyQuoted(const juce::String& text);

// The scale at which the component's width is a whole number of physical pixels on its display:
// ceil(width in its top-level component x display scale) / width. 0 for a null component, one
// without a native window, or one on no display.
float getPhysicalScaleFactor(juce::Component* component);

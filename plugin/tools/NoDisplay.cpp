// Linked into JUCE's LV2 helper, which the build runs to write the bundle's Turtle files: it loads
// the plug-in, whose JUCE opens a display as it starts (":0.0" when DISPLAY is empty, whoever's
// server holds it then), and Xlib ends the helper, and the build with it, when that server goes.
// The helper shows nothing: a display name without a number reaches no server.

#include <cstdlib>

namespace
{
[[maybe_unused]] const int gNoDisplay = setenv("DISPLAY", "none", 1);
}  // namespace

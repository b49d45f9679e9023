#pragma once

#include <string>

#include "dsp/QZVVBConv.h"

// Loads the short and long spring responses at the working rate and installs the four convolvers:
// slot 0 short channel 0, slot 1 short channel 1, slot 2 long channel 0, slot 3 long channel 1.
// Runs as the body of the engine's loader thread, so it never throws: any failure ("Spring Reverb
// Failed", a converter error, out of memory) empties all four slots and leaves area.loaded clear,
// which keeps the reverb silent instead of ending the process. On success area.loaded is set last,
// with release order, so the audio thread that sees it also sees the slots.
// Returns the empty string on success, else the failure's message.
std::string loadSpringImpulseResponses(QZVSpringArea& area, double workingRate);

// The file each response is read from at a working rate: "_48" when the rate is a whole multiple
// of 48000, else "_441".
bool springUses48k(double workingRate);

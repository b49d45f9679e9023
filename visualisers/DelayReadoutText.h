#pragma once

#include <cstdint>
#include <string>

// The delay-time readout's texts and boxes. Below a second the time is whole milliseconds
// ("350ms"); from 1000 ms on, seconds with two decimals ("1.25s"). The unit switch looks at the
// unrounded value, so 999.5 ms reads "1000ms".
std::string delayTimeText(double ms);

// The times the parameters set, in ms, for lines A and B: what the readout shows until the audio
// thread reports the times it plays (a host whose engine has not started never does). The lines'
// quantised times are in thousandths of a beat (the timing pictures' values); the beat comes from
// the tempo settings (plain values, by parameter index) and the host's tempo, as the engine takes
// them.
struct QZVReadoutTimes
{
    float a = 0.0f, b = 0.0f;
};
QZVReadoutTimes timesFromSettings(float quantisedA, float quantisedB, const float* plainValues, double hostBpm) noexcept;

// The readout's colour in a theme (0xAARRGGBB): the sketch row's colour, opaque. At 75 % it read
// 3.7:1 on the card; a text this small needs 4.5:1.
std::uint32_t readoutColour(bool dark) noexcept;

struct QZVReadoutBox
{
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// The box of line A (top) or B (bottom) in an element of width w and height h: 4 pixels in from
// the sides, 13 high, 8 pixels from its end.
QZVReadoutBox readoutBox(bool lineB, float w, float h) noexcept;

// Where a text whose glyph bounds are (boundsLeft, boundsTop, width, height) relative to its
// origin must be drawn for the glyphs to sit centred in the box.
struct QZVReadoutOrigin
{
    float x = 0.0f, y = 0.0f;
};
QZVReadoutOrigin readoutOrigin(const QZVReadoutBox& box, float boundsLeft, float boundsTop, float boundsWidth,
                               float boundsHeight) noexcept;

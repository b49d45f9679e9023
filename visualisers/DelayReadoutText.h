#pragma once

#include <string>

// The delay-time readout's texts and boxes. Below a second the time is whole milliseconds
// ("350ms"); from 1000 ms on, seconds with two decimals ("1.25s"). The unit switch looks at the
// unrounded value, so 999.5 ms reads "1000ms".
std::string delayTimeText(double ms);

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

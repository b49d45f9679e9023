#pragma once

#include <cstdint>

class WYNControl;

// The colour hook of parameter controls: the look-and-feel knows the scheme (light or dark), the
// control knows its parameter. `WYNControl::LookAndFeelMethods` names this interface.
struct WYNControlLookAndFeelMethods
{
    virtual ~WYNControlLookAndFeelMethods() = default;
    // The control's own colour in the current scheme, opaque ARGB.
    virtual std::uint32_t getControlColour(const WYNControl& control) const = 0;
};

#pragma once

#include "controls/WYNControl.h"

// A control with nothing of its own: it draws the common control parts and behaves exactly as the
// base (keys, typed entry, tap tempo), the kind for an invisible tap pad over a drawn area.
class WYNBlankControl : public WYNControl
{
public:
    // index 0..70 (above throws std::out_of_range). A null parameter (one missing from the
    // processor) gives an empty, disabled control; that is logged once.
    WYNBlankControl(WYNAudioParameter* parameter, unsigned index);
    ~WYNBlankControl() override;

    // The options the factory builds it with: no typed entry; a record with a tap scale taps
    // tempo, on click too.
    static Options makeOptions(unsigned index);
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Tooltip state of a control. The JUCE tooltip string stays empty except while the tooltip is
// meant to show, so JUCE's tooltip window only pops up where the control allows it (its value
// area); the text the control would show is kept aside.
class WYNTooltipClient : public juce::SettableTooltipClient
{
public:
    // Shows the kept text through JUCE (once), or hides it.
    void showTooltip()
    {
        if (mTooltipShown)
            return;
        setTooltip(mTooltipText);
        mTooltipShown = true;
    }
    void hideTooltip()
    {
        if (!mTooltipShown)
            return;
        setTooltip({});
        mTooltipShown = false;
    }
    // Changes the kept text; a tooltip on show follows it.
    void setTooltipText(const juce::String& text)
    {
        mTooltipText = text;
        if (mMouseInside && mTooltipShown)
            setTooltip(text);
    }
    const juce::String& getTooltipText() const noexcept { return mTooltipText; }
    bool isTooltipShown() const noexcept { return mTooltipShown; }
    bool isMouseInside() const noexcept { return mMouseInside; }

protected:
    bool mMouseInside = false;
    bool mTooltipShown = false;
    juce::String mTooltipText;
};

#pragma once

#include <memory>

#include <juce_graphics/juce_graphics.h>

// Mix-in of components that can show a keyboard focus ring. The component fills the shared ring
// record; the editor finds it on the focused component and draws the ring in an overlay.
class WYNFocusRing
{
public:
    // Ring geometry and style, in the owning control's coordinates.
    struct Data
    {
        // 0 rounded rectangle, 2 right bracket with rounded corners, 3 lines above and below, any
        // other value a straight line.
        enum Kind
        {
            kRoundedRect = 0,
            kRightBracket = 2,
            kLinesAboveBelow = 3,
            kLine = 1
        };

        int id = -1;
        float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // r, g, b, a; drawn with a x 0.65
        float dashOn = 4.0f;
        float dashOff = 3.0f;
        float outset = 3.0f;
        bool visible = false;
        float x = 0.0f;
        float y = 0.0f;
        float cornerRadius = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float strokeWidth = 2.0f;
        int kind = kRoundedRect;
        juce::AffineTransform transform;

        // Field by field, floats with ==, the transform's six values included.
        bool operator==(const Data& o) const noexcept
        {
            return id == o.id && colour[0] == o.colour[0] && colour[1] == o.colour[1] && colour[2] == o.colour[2]
                   && colour[3] == o.colour[3] && dashOn == o.dashOn && dashOff == o.dashOff && outset == o.outset
                   && visible == o.visible && x == o.x && y == o.y && cornerRadius == o.cornerRadius
                   && width == o.width && height == o.height && strokeWidth == o.strokeWidth && kind == o.kind
                   && transform.mat00 == o.transform.mat00 && transform.mat01 == o.transform.mat01
                   && transform.mat02 == o.transform.mat02 && transform.mat10 == o.transform.mat10
                   && transform.mat11 == o.transform.mat11 && transform.mat12 == o.transform.mat12;
        }
        bool operator!=(const Data& o) const noexcept { return !(*this == o); }
    };

    WYNFocusRing() : mFocusRingData(std::make_shared<Data>()) {}
    virtual ~WYNFocusRing() = default;

    // The record the editor hands to the overlay: an immutable copy of the component's record,
    // made anew (message thread) whenever the component changed its record since the last call.
    // The overlay reads it on the render thread, so the copy handed out is never written again;
    // a new record is a new pointer, which also tells the overlay that the ring changed.
    // The copy is the ring as drawn: the component may fit it to its place first (fitFocusRing).
    const std::shared_ptr<const Data>& getFocusRingData() const
    {
        if (!mPublishedFocusRingData || mPublishedSource != *mFocusRingData)
        {
            mPublishedSource = *mFocusRingData;
            Data drawn = mPublishedSource;
            fitFocusRing(drawn);
            mPublishedFocusRingData = std::make_shared<const Data>(drawn);
        }
        return mPublishedFocusRingData;
    }

    // The record as the component set it, before any fitting.
    const Data& getFocusRingRecord() const { return *mFocusRingData; }

protected:
    // Fits the ring about to be handed out to the component's place (keeps it off the
    // component's texts, inside its bounds); the record itself stays as the component set it.
    virtual void fitFocusRing(Data&) const {}
    // The place changed (a language with other labels): the next copy is fitted afresh.
    void refitFocusRing() { mPublishedFocusRingData.reset(); }

    // The component's own record, changed in place on the message thread only.
    std::shared_ptr<Data> mFocusRingData;

private:
    mutable Data mPublishedSource;
    mutable std::shared_ptr<const Data> mPublishedFocusRingData;
};

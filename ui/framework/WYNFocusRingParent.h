#pragma once

#include <memory>

#include "ui/framework/WYNFocusRing.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "platform/gfx/Path.h"

// The overlay that draws the animated dashed ring around the focused control. The editor's tick
// moves it over the control and stores the control's ring record in `current`; the render pass
// copies the record into the painter only while it is the one the render tree carries, so ring
// and position always come from the same tick.
class WYNFocusRingParent : public WYNComponent
{
public:
    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        explicit Painter(WYNSkiaComponent::Scaffold* scaffoldIn) : scaffold(scaffoldIn) {}
        void paint(qzv::gfx::Canvas* canvas) override;

        // The ring's outline for a record, in the control's coordinates.
        static qzv::gfx::Path outline(const WYNFocusRing::Data& d);
        // The dash intervals and phase for an outline of length L: a whole number of dashes, at
        // least one, fits the outline. False (draw nothing) for an outline or period that has
        // no length.
        struct Dashes
        {
            float on = 0.0f, off = 0.0f, phase = 0.0f;
        };
        static bool dashesFor(float length, const WYNFocusRing::Data& d, float phase, Dashes* out);

        WYNSkiaComponent::Scaffold* scaffold;
        float phase = 0.0f;
        WYNFocusRing::Data data;
    };

    WYNFocusRingParent();
    ~WYNFocusRingParent() override;

    bool updatePainter(bool force) override;

    // Tick side: stores the focused control's record (or null); true when the pointer changed.
    bool setCurrent(std::shared_ptr<const WYNFocusRing::Data> data);
    // Render side: shows the current record when it is the tree's, else the empty record.
    void applyFocusRingData(const std::shared_ptr<const WYNFocusRing::Data>& treeFocusData);

    bool ringChanged = false;
    std::shared_ptr<const WYNFocusRing::Data> current;
    WYNFocusRing::Data applied;
    std::shared_ptr<Painter> painter;
};

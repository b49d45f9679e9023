#pragma once

#include <cstdint>
#include <memory>

#include "editor/WYNAudioProcessorEditor.h"

// The glowing pink frame around the whole content while MIDI learn mode is on. It takes no clicks:
// the controls below stay reachable, and clicking one is how the user picks the parameter to learn.
class WYNAudioProcessorEditor::MidiLearnOverlay : public WYNSkiaComponent
{
public:
    // A soft glow along the overlay's edge: a blurred stroke of the overlay's rectangle.
    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        static constexpr float kStrokeWidth = 4.0f;
        static constexpr std::uint32_t kColour = 0xFFFF1493u;
        static constexpr float kBlurRadius = 10.0f;

        explicit Painter(WYNSkiaComponent::Scaffold* scaffoldIn) : scaffold(scaffoldIn) {}
        // Render thread: the size comes from the node the frame last gave the scaffold.
        void paint(qzv::gfx::Canvas* canvas) override;

        // Not owned: the scaffold owns this painter.
        WYNSkiaComponent::Scaffold* scaffold;
    };

    MidiLearnOverlay() = default;
    ~MidiLearnOverlay() override;
    // Keeps the frame on the content's edge whenever the content changes size.
    void parentSizeChanged() override;

    std::shared_ptr<Painter> painter;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNControl.h"

// A control whose face belongs to a live picture: mouse events go on to the visualiser host (the
// editor's sketch component, which routes them to its elements) and the painter draws only what
// the picture sets (box, hit box, rotation, draw callback) with the value text on top. Keys, typed
// entry, tooltips and focus are the control's own.
//
// The host is a plain JUCE component: the visualisers library builds on this one, so this side
// must not know its type.
class WYNSketchControl : public WYNControl
{
public:
    class ControlPainter;

    // index 0..70 (above throws std::out_of_range); `host` receives the forwarded mouse events and
    // may be null (nothing is forwarded). A null parameter (one missing from the processor) gives
    // an empty, disabled control; that is logged once.
    WYNSketchControl(WYNAudioParameter* parameter, unsigned index, juce::Component* host);
    ~WYNSketchControl() override;

    bool hitTest(int x, int y) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void focusGained(FocusChangeType cause) override;
    void refreshPainterData() override;

    const std::shared_ptr<ControlPainter>& getSketchPainter() const noexcept { return mSketchPainter; }
    juce::Component* getHost() const noexcept { return mHost; }
    void setHost(juce::Component* host) noexcept { mHost = host; }

    static Options makeOptions(unsigned index);

    // Written by the owner.
    bool mTooltipShowsValue = false;
    bool mHiddenBlocksHits = true;

private:
    std::shared_ptr<ControlPainter> mSketchPainter;
    juce::Component* mHost = nullptr;
    juce::String mTooltipText;
};

// What the live picture sets (any thread writes the box atomically; the render thread reads it):
// the box to draw the value text in, the hit box, hidden, corner radius, rotation and a callback
// that draws the picture's own part.
class WYNSketchControl::ControlPainter : public WYNControl::Painter
{
public:
    // x, y, width, height.
    using Box = WYNRenderNodeData::FloatRect;

    // The four floats cross threads together, so a reader never sees one frame's position with
    // another frame's size. A sequence count instead of a 16-byte atomic, which x86-64 only offers
    // through a library call that may lock: one writer at a time; readers retry while a write is
    // under way and never block it.
    class SharedBox
    {
    public:
        void store(const Box& b) noexcept;
        Box load() const noexcept;

    private:
        std::atomic<std::uint32_t> mSequence{0};
        std::atomic<float> mValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };
    using DrawCallback = std::function<void(qzv::gfx::Canvas*, ControlPainter&)>;

    ControlPainter(WYNSketchControl* control, const WYParameterSpec* spec, float value);
    ~ControlPainter() override;

    void paintControl(qzv::gfx::Canvas* canvas, const Data& data) override;

    void setBox(Box b) noexcept { mBox.store(b); }
    Box getBox() const noexcept { return mBox.load(); }
    void setHitBox(Box b) noexcept { mHitBox.store(b); }
    Box getHitBox() const noexcept { return mHitBox.load(); }
    void setHidden(bool hidden) noexcept { mHidden.store(hidden); }
    bool isHidden() const noexcept { return mHidden.load(); }
    void setCornerRadius(float r) noexcept { mCornerRadius.store(r); }
    float getCornerRadius() const noexcept { return mCornerRadius.load(); }
    void setRotation(float radians) noexcept { mRotation.store(radians); }
    float getRotation() const noexcept { return mRotation.load(); }
    // Set before the painter is shared with the render thread, or while it is not drawing.
    void setDrawCallback(DrawCallback callback) { mDrawCallback = std::move(callback); }

private:
    SharedBox mBox;
    SharedBox mHitBox;
    std::atomic<bool> mHidden{false};
    std::atomic<float> mCornerRadius{0.0f};
    std::atomic<float> mRotation{0.0f};
    DrawCallback mDrawCallback;
};

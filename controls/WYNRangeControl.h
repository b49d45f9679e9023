#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/framework/WYNFocusRing.h"
#include "controls/WYNKeyHandler.h"
#include "controls/WYNSlider.h"
#include "processor/QZVDataMover.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "processor/WYNSignals.h"

class WYNAudioParameter;

// Two consecutive parameters shown as the ends of one range: two sliders (the first end in the
// upper half, the second in the lower half) with a band drawn between their thumbs. The two values
// stay independent (nothing clamps one against the other); what ties them is the shared drawing,
// a press on the band between the halves that drags both ends by the same distance, one keyboard
// focus whose arrow keys step both ends, and one enablement rule for clicks.
class WYNRangeControl : public WYNComponent,
                        public WYNFocusRing,
                        public WYNSignals::Trackable,
                        public WYNKeyHandler
{
public:
    class Painter;

    // Tab order inside the range while it holds the focus: first end, then second end.
    class WYNKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        WYNKeyboardFocusTraverser(WYNSlider* first, WYNSlider* second) : mFirst(first), mSecond(second) {}
        juce::Component* getDefaultComponent(juce::Component*) override { return usable(mFirst); }
        juce::Component* getNextComponent(juce::Component*) override { return usable(mSecond); }
        juce::Component* getPreviousComponent(juce::Component*) override { return usable(mFirst); }

    private:
        static juce::Component* usable(WYNSlider* s);
        WYNSlider* mFirst;
        WYNSlider* mSecond;
    };

    // Parameters `a` at index `first` and `b` at index `second` (the factory passes i and i + 1);
    // an index above 70 throws std::out_of_range. A null parameter (one missing from the
    // processor) gives that end an empty, disabled slider, logged once; the whole range then takes
    // no clicks.
    WYNRangeControl(WYNAudioParameter* a, unsigned first, WYNAudioParameter* b, unsigned second);
    ~WYNRangeControl() override;

    void markChanged();
    void updateClickability();

    // ---- JUCE ----------------------------------------------------------------------------
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // ---- held keys -----------------------------------------------------------------------
    bool handleKeyDown(const WYNKeyHandler::HeldKey& key) override;
    bool handleKeyUp(const WYNKeyHandler::HeldKey& key) override;
    bool acceptsKey(juce::Component* originator) override;

    bool updatePainter(bool force) override;

    const std::shared_ptr<WYNSlider>& getFirstSlider() const noexcept { return mFirstSlider; }
    const std::shared_ptr<WYNSlider>& getSecondSlider() const noexcept { return mSecondSlider; }
    const std::shared_ptr<Painter>& getRangePainter() const noexcept { return mRangePainter; }
    bool isPressed() const noexcept { return mPressed.load(); }

    // The gap band between the halves, in pixels.
    static constexpr float kGap = 11.0f;

private:
    void handFocusToEditor();
    void moveFocusToSibling(bool forwards);

    std::shared_ptr<WYNSlider> mFirstSlider;
    std::shared_ptr<WYNSlider> mSecondSlider;
    std::shared_ptr<Painter> mRangePainter;
    std::atomic<bool> mPressed{false};
    std::atomic<bool> mNeedsUpdate{false};
};

// Draws the first slider's background and label drawings, then the band between the thumbs with
// its edges and a connector from each thumb.
class WYNRangeControl::Painter : public WYNSkiaComponent::PainterBase
{
public:
    struct Data
    {
        float firstThumbCentre[2] = {0.0f, 0.0f};
        float secondThumbCentre[2] = {0.0f, 0.0f};
        float band[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom
        std::uint32_t colour = 0;
    };

    explicit Painter(std::shared_ptr<WYNSlider::ControlPainter> firstPainter);
    void paint(qzv::gfx::Canvas* canvas) override;

    // Message thread: the record being prepared, and its publication.
    Data& staged() noexcept { return mData.staged; }
    void publish() { mData.publish(); }

private:
    std::shared_ptr<WYNSlider::ControlPainter> mFirstPainter;
    QZVDataMover<Data> mData;
};

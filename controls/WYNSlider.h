#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "controls/WYNControl.h"
#include "controls/WYNLookAndFeel.h"
#include "processor/QZVDataMover.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Paint.h"

// The slider: its track and labels come with the control's background drawing, so the slider
// itself draws only the thumb, a rounded shape riding on the track. In style 10 the thumb grows
// into a pill that shows the value text while Shift/Command is held, while keys step the value or
// while a value is being typed. Two sliders with roles 1 and 2 make up a range control; each then
// keeps to its own half of the shared area.
class WYNSlider : public WYNControl
{
public:
    enum Role : std::int32_t
    {
        kSingle = 0,
        kRangeFirst = 1,
        kRangeSecond = 2
    };

    // Thumb position and size in thumb space (see thumbTransform).
    struct ThumbRect
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    // What never changes after construction; the painter keeps its own copy so that it stays
    // readable for as long as the painter lives, whatever happens to the slider.
    struct Geometry
    {
        const WYParameterSpec* spec = nullptr;
        std::int32_t role = kSingle;
        float restingWidth = 0.0f;
        float restingHeight = 0.0f;
        float trackX = 0.0f;
        float trackY = 0.0f;
        float trackWidth = 0.0f;
        float trackHeight = 0.0f;
        float rangeGap = 0.0f;
        // The slider's own height (the first end of a range sits above its lower edge); follows
        // the component's size.
        float controlHeight = 0.0f;
    };

    class ControlPainter;

    // index 0..70 (above throws std::out_of_range). A null parameter (one missing from the
    // processor) gives an empty, disabled slider; that is logged once.
    WYNSlider(WYNAudioParameter* parameter, unsigned index, std::int32_t role, std::int32_t thumbSize);
    ~WYNSlider() override;

    // Thumb space to control space. Horizontal: x along the control, y from the track's centre
    // line; vertical: x from the track's centre line, y in the control.
    static qzv::gfx::Matrix thumbTransform(const Geometry& g, bool withRangeOffset, float thumbX, float thumbWidth,
                                           float thumbHeight);
    qzv::gfx::Matrix thumbTransform(bool withRangeOffset) const;

    // ---- JUCE ----------------------------------------------------------------------------
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void focusLost(FocusChangeType cause) override;
    bool hitTest(int x, int y) override;
    void resized() override;

    // ---- control overrides ---------------------------------------------------------------
    bool keyDown(const WYNKeyHandler::HeldKey& key) override;
    void entryTextChanged(const juce::String& text) override;
    bool isInValueArea(float x, float y) override;
    void refreshPainterData() override;
    std::vector<juce::Rectangle<float>> getValueTextBoxes() override;

    // The thumb's centre in the parent's coordinates (without the range lean).
    juce::Point<float> thumbCentreInParent() const;

    const Geometry& getGeometry() const noexcept { return mGeometry; }
    ThumbRect getThumbRect() const noexcept { return mThumbRect; }
    bool isValuePillOpen() const noexcept { return mPressShowsValue || mEntryShowsValue; }
    juce::Rectangle<float> getValueTextBounds() const noexcept { return mValueTextBounds; }
    const std::shared_ptr<ControlPainter>& getSliderPainter() const noexcept { return mSliderPainter; }

    WYNSignals::Signal<void()> mThumbMoved;

private:
    static Geometry makeGeometry(unsigned index, std::int32_t role, std::int32_t thumbSize);
    static Options makeOptions(unsigned index);
    // Where the thumb goes for a normalised value, open as the value pill or at rest, in thumb space.
    ThumbRect targetThumb(float value, bool open, float textWidth, float textHeight) const;
    // How much the pill's text shrinks so that the open pill fits the slider (1: not at all).
    float pillTextScale(float textWidth) const;
    void openValuePill();
    void closeValuePill();
    void publishShowText();
    void updateFocusRing();
    // Sets a plain value on the fine grid through the parameter; returns its normalised value.
    float setSnappedPlain(float plain);

    Geometry mGeometry;
    std::shared_ptr<ControlPainter> mSliderPainter;
    bool mEntryShowsValue = false;
    bool mPressShowsValue = false;
    ThumbRect mThumbRect;
    juce::Rectangle<float> mValueTextBounds;
};

// Draws the thumb on the render thread: a soft shadow, the body in the control's colour and, in
// style 10 with the pill open, the value text.
class WYNSlider::ControlPainter : public WYNControl::Painter
{
public:
    ControlPainter(WYNSlider* slider, const Geometry& geometry, float value);

    void paintControl(qzv::gfx::Canvas* canvas, const Data& data) override;

    // Message thread: the thumb rectangle and the text flag for the next paint.
    void setThumbRect(const ThumbRect& r)
    {
        mThumb.staged = r;
        mThumb.publish();
    }
    void setShowText(bool show) noexcept { mShowText.store(show); }
    void setTextScale(float scale) noexcept { mTextScale.store(scale); }
    float textScale() const noexcept { return mTextScale.load(); }
    void setControlHeight(float h) noexcept { mControlHeight.store(h); }
    bool showsText() const noexcept { return mShowText.load(); }

private:
    const Geometry mGeometry;
    // The four floats travel together: the thumb never shows one frame's position with another
    // frame's size.
    QZVDataMover<ThumbRect> mThumb;
    ThumbRect mLastThumb;
    std::atomic<bool> mShowText{false};
    std::atomic<float> mTextScale{1.0f};
    std::atomic<float> mControlHeight;
    // Built once: a mask filter is an allocation the render thread should not repeat per frame.
    std::shared_ptr<const qzv::gfx::MaskFilter> mSmallBlur;
    std::shared_ptr<const qzv::gfx::MaskFilter> mWideBlur;
    std::shared_ptr<WYNLookAndFeel> mLookAndFeel;
};

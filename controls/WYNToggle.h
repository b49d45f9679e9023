#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/WYNControl.h"
#include "ui/drawing/WYDrawingData.h"
#include "processor/QZVDataMover.h"

// A few discrete values whose choices sit in fixed option rectangles of the layout. Control type
// 7 cycles, type 8 picks the option under the press; style 7 draws a two-position switch (a knob
// sliding between a ring and a bar), type 7 in other styles draws each option's value drawing,
// and every other look only outlines the selected option (the labels belong to the background).
class WYNToggle : public WYNControl
{
public:
    // x, y, width, height in the control's coordinates.
    struct OptionRect
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        bool contains(float px, float py) const noexcept
        {
            return px >= x && py >= y && px < x + width && py < y + height;
        }
    };

    class ControlPainter;

    // index 0..70 (above throws std::out_of_range); optionRects in editor coordinates (the
    // control's position from its record's bounds is taken off). A null parameter (one missing
    // from the processor) gives an empty, disabled toggle; that is logged once.
    WYNToggle(WYNAudioParameter* parameter, unsigned index, const std::vector<WYRectangle>& optionRects);
    // The same with a record of the layout's own in place of the product's (control type, style,
    // geometry and texts); the parameter's value grid stays that of index.
    WYNToggle(WYNAudioParameter* parameter, unsigned index, const std::vector<WYRectangle>& optionRects,
              const WYParameterSpec& record);
    ~WYNToggle() override;

    // ---- JUCE ----------------------------------------------------------------------------
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void resized() override;

    // ---- control overrides ---------------------------------------------------------------
    bool handleKeyDown(const WYNKeyHandler::HeldKey& key) override;
    bool handleKeyUp(const WYNKeyHandler::HeldKey& key) override;
    bool keyDown(const WYNKeyHandler::HeldKey& key) override;
    void refreshPainterData() override;

    // One fine step up from the current value, wrapping from the maximum to the minimum.
    void selectNext();
    // The current value's option index (its plain value on the fine grid).
    int currentIndex() const;

    bool usesValueDrawings() const noexcept { return mUsesValueDrawings; }
    const std::vector<OptionRect>& getOptionRects() const noexcept { return mOptionRects; }
    OptionRect getHighlightRect() const noexcept { return mHighlightRect; }
    const std::shared_ptr<ControlPainter>& getTogglePainter() const noexcept { return mToggleKeepAlive; }

private:
    static Options makeOptions(const WYParameterSpec& record);
    void build(const std::vector<WYRectangle>& optionRects);
    void selectIndex(int i);
    // The first option rectangle holding the point, or -1.
    int optionAt(juce::Point<float> p) const;
    const OptionRect* optionRect(int i) const;
    // Arrow keys over options laid out in space: the key moves towards the option that lies in
    // its direction.
    void spatialStep(const WYNKeyHandler::HeldKey& key);
    void plainStep(const WYNKeyHandler::HeldKey& key);

    bool mUsesValueDrawings = false;
    std::vector<OptionRect> mOptionRects;
    std::shared_ptr<ControlPainter> mToggleKeepAlive;
    OptionRect mHighlightRect;
    float mPressStartValue = 0.0f;
    bool mReportedLayout = false;
};

// Draws the switch (knob, ring and bar) or the options' value drawings and the outline of the
// selected option.
class WYNToggle::ControlPainter : public WYNControl::Painter
{
public:
    ControlPainter(WYNToggle* toggle, const WYParameterSpec& record, bool parameterMissing, bool usesValueDrawings,
                   std::vector<OptionRect> optionRects, float value);

    void paintControl(qzv::gfx::Canvas* canvas, const Data& data) override;

    // Message thread: the selected option's (animated) rectangle for the next paint.
    void setHighlightRect(const OptionRect& r)
    {
        mHighlight.staged = r;
        mHighlight.publish();
    }
    // Render thread: one drawing per value index, in the data's language and theme.
    void loadValueDrawings(const Data& data);
    const std::vector<WYDrawingData>& valueDrawings() const noexcept { return mValueDrawings; }

    // The muted colour of the switch's knob and bar while off: the hue of c, a fifth of its
    // saturation, dark or light by theme.
    static std::uint32_t mutedColour(std::uint32_t c, std::int32_t theme);

private:
    void paintSwitch(qzv::gfx::Canvas& canvas, const Data& data, int value, const OptionRect& h, std::uint32_t c);
    void paintOptions(qzv::gfx::Canvas& canvas, const OptionRect& h, std::uint32_t c);

    // The painter's own copy: it may outlive the toggle.
    const WYParameterSpec mRecord;
    const bool mParameterMissing;
    const bool mUsesValueDrawings;
    const std::vector<OptionRect> mOptionRects;
    QZVDataMover<OptionRect> mHighlight;
    OptionRect mShownHighlight;
    std::vector<WYDrawingData> mValueDrawings;
    std::int32_t mDrawingsLanguage = -1;
    std::int32_t mDrawingsTheme = -1;
};

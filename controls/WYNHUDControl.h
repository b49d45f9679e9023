#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNTextButton.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "processor/WYNSignals.h"
#include "productdef/WYLayoutSpecs.h"

// The heads-up value panel: one multi-state button per shown parameter, each state one plain
// value of it, showing a drawing from the drawing description's "hud-controls" node. A click picks
// the next state and reports (parameter index, normalised value); a change elsewhere selects the
// matching state. The product definition's panel may be empty: then there are no buttons and only
// the background is drawn.
class WYNHUDControl : public WYNComponent, public WYNSignals::Trackable
{
public:
    // The product definition's records, copied by the constructor.
    using Spec = WYHudSpec;
    using Entry = WYHudEntry;
    using State = WYHudState;

    class Painter;

    // Buttons for every entry; drawings come with loadDrawings. `drawings` is the description to
    // read them from (the shared embedded one when null).
    explicit WYNHUDControl(const Spec& spec, std::shared_ptr<WYDrawingJSON> drawings = nullptr);
    ~WYNHUDControl() override;

    void stateClicked(unsigned state, unsigned buttonId);
    void parameterChanged(unsigned index, float normalised);
    void updateValueText(unsigned state, std::size_t entry);
    // Language number 0..12 (see languageCode); also on every language change.
    void loadDrawings(int language);
    bool updatePainter(bool force) override;

    // "en", "ko", ... "none" for 0..12; empty for any other number.
    static const char* languageCode(int language);

    const std::vector<std::unique_ptr<WYNTextButton>>& getButtons() const noexcept { return mButtons; }
    const std::vector<Entry>& getEntries() const noexcept { return mEntries; }
    const std::vector<float>& getRememberedValues() const noexcept { return mRememberedValues; }
    const juce::String& getTooltip(std::size_t entry) const { return mButtons.at(entry)->getTooltipText(); }

    // (parameter index, normalised value) chosen by a click.
    WYNSignals::Signal<void(unsigned int, float)> mValueSelected;

private:
    std::shared_ptr<Painter> mPainter;
    WYRectangle mOrigin;
    std::vector<Entry> mEntries;
    std::vector<std::unique_ptr<WYNTextButton>> mButtons;
    std::vector<float> mRememberedValues;
    std::shared_ptr<WYDrawingJSON> mDrawings;
    bool mReportedMissingDrawing = false;
};

// The panel's background: a faint fill and a soft outline; the buttons draw themselves.
class WYNHUDControl::Painter : public WYNSkiaComponent::PainterBase
{
public:
    explicit Painter(std::weak_ptr<WYNSkiaComponent::Scaffold> scaffold);
    void paint(qzv::gfx::Canvas* canvas) override;

private:
    std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
    std::shared_ptr<const qzv::gfx::MaskFilter> mBlur;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "controls/WYNControl.h"
#include "editor/drawing/WYDrawingData.h"

// The control of parameters whose plain values are the whole numbers 0 .. maximum: on/off
// switches, momentary buttons, mode switches and choice boxes. The record's control type decides
// how a press reads (1 switch, 2 mode switch, 3 and 13 choice box with arrow zones at its ends and
// a popup list between them); its style decides how the body is drawn.
class WYNIndexedControl : public WYNControl
{
public:
    class ControlPainter;

    // index 0..70 (above throws std::out_of_range). A null parameter (one missing from the
    // processor) gives an empty, disabled control; that is logged once.
    WYNIndexedControl(WYNAudioParameter* parameter, unsigned index);
    ~WYNIndexedControl() override;

    // ---- JUCE ----------------------------------------------------------------------------
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // ---- control overrides ---------------------------------------------------------------
    bool handleKeyDown(const WYNKeyHandler::HeldKey& key) override;
    bool handleKeyUp(const WYNKeyHandler::HeldKey& key) override;
    void stepUp(int modifiers) override;
    void stepDown(int modifiers) override;
    void valueChanged() override;
    bool keyDown(const WYNKeyHandler::HeldKey& key) override;

    // The current choice: the value on the parameter's fine grid, as a whole number.
    int currentChoice() const;
    // Builds the list of choices (current one ticked) and shows it against the menu anchor.
    void showChoiceMenu();
    // The answer of a shown list; a null control (deleted meanwhile) ends it at once.
    static void choiceMenuFinished(int result, WYNIndexedControl* control);
    // The list as showChoiceMenu builds it (tests read it without a window).
    juce::PopupMenu buildChoiceMenu();

    // The drawing of a choice from the shared drawing description, in a language (index into
    // the language codes) and theme (1 dark); empty when there is none. Both threads.
    static WYDrawingData loadChoiceDrawing(unsigned parameterIndex, int valueIndex, int language, int theme);

    const WYRectangle& getValueRect() const noexcept { return mValueRect; }
    juce::Rectangle<float> getDecrementZone() const noexcept { return mDecrementZone; }
    juce::Rectangle<float> getIncrementZone() const noexcept { return mIncrementZone; }
    juce::Component& getMenuAnchor() noexcept { return mMenuAnchor; }
    int getOpenMenus() const noexcept { return mOpenMenus; }
    bool isOverValue() const noexcept { return mOverValue; }
    const std::shared_ptr<ControlPainter>& getIndexedPainter() const noexcept { return mIndexedPainter; }

    // Wall clock of the list's quick-close reset, in milliseconds; tests replace it.
    std::function<double()> mWallClockMs;

private:
    static Options makeOptions(unsigned index);
    void updateTooltipText(int choice);
    void setHoveredZone(int zone);
    void pulse();
    // Back to the default after a momentary press or key (the value on the fine grid).
    void releaseMomentary();
    void setChoiceInMouseGesture(float normalised);

    juce::Component mMenuAnchor;
    WYRectangle mValueRect;
    std::shared_ptr<ControlPainter> mIndexedPainter;
    juce::Rectangle<float> mDecrementZone;
    juce::Rectangle<float> mIncrementZone;
    int mOpenMenus = 0;
    bool mOverValue = false;
    double mKeyDownTime = 0.0;
};

// Draws the arrows of a choice box, the body by style (with the press pulse) and the current
// choice as its drawing or its text.
class WYNIndexedControl::ControlPainter : public WYNControl::Painter
{
public:
    ControlPainter(WYNIndexedControl* control, const WYParameterSpec* spec, const WYRectangle& valueRect,
                   float value);

    void paintControl(qzv::gfx::Canvas* canvas, const Data& data) override;

    // 0 no zone, 1 decrement, 2 increment; written by the control.
    std::atomic<int> mHoveredZone{0};

    // Render thread only.
    float zoneHover(int zone) const { return mZoneHover.at(zone); }
    const WYDrawingData& choiceDrawing() const noexcept { return mChoiceDrawing; }

private:
    void paintArrows(qzv::gfx::Canvas& canvas, std::uint32_t rgb);
    void paintBody(qzv::gfx::Canvas& canvas, int choice, float pulse, float progress, std::uint32_t rgb);
    void paintContent(qzv::gfx::Canvas& canvas, const Data& data, int choice, float pulse, std::uint32_t rgb);

    const unsigned mIndex;
    const WYRectangle mValueRect;
    std::map<int, float> mZoneHover{{1, 0.0f}, {2, 0.0f}};
    WYDrawingData mChoiceDrawing;
};

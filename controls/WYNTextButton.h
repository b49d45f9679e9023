#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNLookAndFeel.h"
#include "controls/WYNPainterAnimation.h"
#include "controls/WYNTooltipClient.h"
#include "ui/drawing/WYDrawingData.h"
#include "processor/QZVDataMover.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/text/WYNParagraph.h"
#include "ui/text/WYNTextLine.h"
#include "processor/WYNSignals.h"

// The one clickable button of the interface (toolbar items, task buttons, browser and dialog
// buttons). It has a fixed number of states, each showing its own content (a shaped line, a
// drawing or a paragraph); a plain click cycles to the next state and reports it. Drawn on the
// render thread from a small flag record and the current state's content.
class WYNTextButton : public WYNComponent, public WYNTooltipClient, public WYNSignals::Trackable
{
public:
    enum Shape : std::int32_t
    {
        Circle = 0,
        RoundedRect = 1,
        CheckBox = 2,
        Rect = 3
    };

    // Colour slots of the button's own table.
    enum ColourSlot : int
    {
        kBackgroundOff = 0,
        kOutlineOff = 1,
        kBackgroundOn = 2,
        kOutlineOn = 3,
        kHoverBackground = 4,
        kHoverOutline = 5
    };

    // A shaped line ready to draw; `ready` is set last, so the render thread never sees a half
    // built list.
    struct TextLines
    {
        WYNTextLineList lines;
        float opacity = 1.0f;
        std::atomic<bool> ready{false};
    };

    // One state's content: the first one set is drawn. Several states may share one.
    struct ButtonData
    {
        std::unique_ptr<TextLines> textLines;
        std::shared_ptr<const WYDrawingData> drawing;  // built before it is handed over
        std::shared_ptr<WYNParagraph> paragraph;  // laid out before it is handed over
    };

    class Painter : public WYNAnimatedPainter
    {
    public:
        struct Data
        {
            float stateOpacity = 1.0f;
            float blinkOpacity = 1.0f;
            bool drawOutline = false;
            bool dropShadow = false;
            bool isOn = false;
            std::int32_t shape = Circle;
            bool isHovered = false;
            float popAmount = 0.0f;
            float contentOffset[2] = {0.0f, 0.0f};
        };

        explicit Painter(std::shared_ptr<WYNSkiaComponent::Scaffold> scaffold);
        void paint(qzv::gfx::Canvas* canvas) override;

        QZVDataMover<Data> mData;
        float mSmoothedOn = 0.0f;                // render thread
        std::shared_ptr<ButtonData> mButtonData; // atomic shared-pointer operations only
        const std::shared_ptr<WYNLookAndFeel> mLookAndFeel;

    private:
        void drawShape(qzv::gfx::Canvas* canvas, const WYNSkiaComponent::Scaffold& s, const Data& d, float t) const;
        std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
    };

    WYNTextButton(unsigned id, unsigned numStates);
    ~WYNTextButton() override;

    // (new state, id) after a plain click or Return.
    WYNSignals::Signal<void(unsigned int, unsigned int)> mClicked;
    // (id) after a click with Alt alone, or with the command key (Control here) alone.
    WYNSignals::Signal<void(unsigned int)> mAltClicked;
    WYNSignals::Signal<void(unsigned int)> mCommandClicked;
    // (id) when the blink has run to its end.
    WYNSignals::Signal<void(unsigned int)> mBlinkFinished;

    // One content for every state.
    void addButtonData(const std::string& text, const WYNTextStyle& style, bool animate);
    // The content of one state (an index beyond the states is ignored).
    void setButtonData(unsigned state, const std::string& text, const WYNTextStyle& style, bool animate);
    void setStateData(unsigned state, std::shared_ptr<ButtonData> data, bool animate);
    void setState(unsigned state, bool animate);
    // While one of these states is current, clicks pass through the button.
    void addInertState(unsigned state);
    // Publishes the painter's flag record after owners changed it.
    void publish() { mPainter->mData.publish(); }
    Painter::Data& painterData() noexcept { return mPainter->mData.staged; }

    unsigned getCurrentState() const noexcept { return mCurrentState; }
    unsigned getNumStates() const noexcept { return mNumStates; }
    unsigned getId() const noexcept { return mId; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }
    const std::vector<std::shared_ptr<ButtonData>>& getStates() const noexcept { return mStates; }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    void endHover();
    bool updatePainter(bool force) override;

    static std::shared_ptr<ButtonData> makeTextData(const std::string& text, const WYNTextStyle& style);
    static std::shared_ptr<ButtonData> makeDrawingData(WYDrawingData drawing);

    bool mHovered = false;
    unsigned mId;
    unsigned mNumStates;
    bool mDirty = false;
    bool mTooltipsEnabled = true;
    std::vector<int> mInertStates;
    bool mCyclesOnClick = true;
    bool mHandCursor = false;

private:
    void advance();
    void applyInertness();
    void blinkFinished();

    std::shared_ptr<Painter> mPainter;
    unsigned mCurrentState = 0;
    std::vector<std::shared_ptr<ButtonData>> mStates;
    std::vector<float> mStateOpacity;
};

// Two buttons side by side (the dialogs' confirm and cancel): 80 x 24 each, 6 apart, 8 from the
// row's top, in a 166 x 40 row. The owner makes the buttons with ids 0 and 1.
class WYNTextButtonRow : public WYNMetaComponent
{
public:
    WYNTextButtonRow();
    ~WYNTextButtonRow() override;
    // Adds a button and places it by its index in the row.
    void addButton(std::shared_ptr<WYNTextButton> button);

    std::vector<std::shared_ptr<WYNTextButton>> mButtons;
    int mButtonWidth = 80;
    int mButtonHeight = 24;
    int mGap = 6;
    int mMargin = 8;
};

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNControlLookAndFeel.h"
#include "ui/framework/WYNFocusRing.h"
#include "controls/WYNKeyHandler.h"
#include "controls/WYNPainterAnimation.h"
#include "controls/WYNTooltipClient.h"
#include "controls/WYNValueText.h"
#include "ui/drawing/WYDrawingData.h"
#include "ui/drawing/WYDrawingJSON.h"
#include "processor/QZVDataMover.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "platform/gfx/Path.h"
#include "processor/WYNSignals.h"
#include "processor/QZVChecked.h"
#include "productdef/WYParameterSpec.h"

class WYNAudioParameter;

// The base of every control bound to one host parameter. It shows the parameter's value, its
// enablement, dimming by other parameters, lock and cover marks and hover state, and changes the
// value by mouse, wheel, keys, typed entry and tap tempo, each change inside a change gesture of
// its input source so that hosts record automation and the parameter manager records undo steps.
// Kinds (slider, indexed, number, toggle, sketch, blank) add their drawing by deriving a Painter
// and override the virtual operations below. Message thread only; the painter reads published
// data on the render thread.
class WYNControl : public WYNComponent,
                   public WYNFocusRing,
                   public WYNTooltipClient,
                   public WYNKeyHandler
{
public:
    using LookAndFeelMethods = WYNControlLookAndFeelMethods;

    // The two A/B comparison actions the editor passes to the parameter manager.
    enum class ABAction : std::int32_t
    {
        kSwitch = 0,
        kCopy = 1
    };

    struct Options
    {
        // 0 no typed entry, 1 number or time, 2 choice by digits, 3 frequency or note name,
        // 4 fraction.
        std::int32_t valueKind = 0;
        bool wrapAround = false;
        bool gestureOnPress = false;
        bool invertWheel = false;
        bool ignoreKeyRepeats = false;
        bool tapTempo = false;
        bool tapOnClick = false;
    };

    struct LanguageSettings
    {
        std::int32_t language = 12;
        std::int32_t theme = 2;
        bool hoverMarkers = true;
    };

    // One run of taps; times in seconds of the monotonic clock.
    struct TapRecord
    {
        double maximumInterval = 5.0;
        bool hasPrevious = false;
        double smoothedInterval = 0.0;
        bool hasInterval = false;
        double firstTap = 0.0;
        double lastTap = 0.0;
        std::int32_t source = 0;
    };

    class Painter;

    static constexpr std::size_t kAnimationCount = 7;

    // index 0..70 (above throws std::out_of_range); the parameter outlives the control.
    WYNControl(WYNAudioParameter* parameter, unsigned index, Options options);
    ~WYNControl() override;

    // ---- JUCE ----------------------------------------------------------------------------
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void setVisible(bool shouldBeVisible) override;
    bool hitTest(int x, int y) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    bool updatePainter(bool force) override;

    // ---- the control's own virtual operations ---------------------------------------------
    virtual bool isKeyHandler(juce::Component* originator);
    virtual void updateMouseCursor() {}
    virtual void setLanguage(const LanguageSettings& settings);
    virtual bool handleKeyDown(const WYNKeyHandler::HeldKey& key) override;
    virtual bool handleKeyUp(const WYNKeyHandler::HeldKey& key) override;
    virtual void stepUp(int modifiers);
    virtual void stepDown(int modifiers);
    virtual bool isStepAllowed(std::int32_t granularity, float from, float to);
    virtual void refreshPainterData() {}
    virtual void valueChanged() {}
    virtual bool keyDown(const WYNKeyHandler::HeldKey& key);
    virtual void entryTextChanged(const juce::String&) {}
    virtual bool isInValueArea(float x, float y);
    virtual float dragBy(std::int32_t granularity, float startValue, juce::Point<float> delta);
    // Where the painter may put the control's value text, in the control's own coordinates, for
    // the language and theme set last and every value the control can show (a layout check keeps
    // them inside the card and off the labels). Empty boxes are left out; kinds without a value
    // text give none.
    virtual std::vector<juce::Rectangle<float>> getValueTextBoxes() { return {}; }

    bool acceptsKey(juce::Component* originator) override { return isKeyHandler(originator); }

    // ---- what the editor calls ----------------------------------------------------------
    bool setValue(float normalised);
    void updateEnablement(bool externallyDisabled, bool force);
    void updateDimmedState();
    void setLocked(bool locked);
    void setHighlighted(bool covered);
    // Covered by the preset browser or a dialog: such a control takes no keyboard focus.
    bool isHighlighted() const noexcept;
    // The lock the control shows (it refuses one on the master switch and momentary switches).
    bool isLocked() const noexcept;
    // For a control that collects its dimmers: whether a chained source counts as active. True
    // when the entry changed; false as well when the control keeps no entry for the source.
    bool setChainedSource(unsigned source, bool active);
    // Sets the dependency flag of parameter index; true when it changed.
    bool setDependencyFlag(unsigned index, bool set);

    // ---- gestures (kinds call these from their own mouse handling) -------------------------
    bool handleMouseDown(const juce::MouseEvent& e);
    bool handleAltClick(int modifiers);
    bool trackDragModifiers(int modifiers, bool moved, juce::Point<float> position);
    // A burst of wheel events is one change gesture: it stays open until the wheel rests for
    // kWheelGestureRestMs, a button goes down or the focus goes.
    void endWheelGesture();
    bool isWheelGestureOpen() const noexcept { return mWheelGestureOpen; }
    static constexpr int kWheelGestureRestMs = 200;
    float nextValueUp(std::int32_t granularity, float plain);
    float nextValueDown(std::int32_t granularity, float plain);
    std::int32_t granularityFor(int modifiers) const;

    // ---- typed entry and tap tempo -------------------------------------------------------
    bool insertEntryCharacter(juce::juce_wchar c);
    bool deleteEntryCharacter();
    bool cancelEntry();
    bool commitEntry();
    void tapTempo(std::int32_t source, double timeMs);
    // The plain value typed text reads as, without setting it (nothing for text that reads as no
    // value). Value kinds 1, 3 and 4.
    QZVChecked<float> readEntryValue(const juce::String& text) const;
    const juce::String& getEntryText() const noexcept { return mEntryText; }
    void setEntryText(const juce::String& text);

    // ---- painter data --------------------------------------------------------------------
    // Builds the value text (the typed text or the value with its unit), publishes it and
    // returns its width and height.
    juce::Point<float> buildValueText();
    // The bounds of the value text of a normalised value, shaped as buildValueText shapes it
    // (current language and theme, no typed text), without handing it to the painter.
    juce::Rectangle<float> measureValueText(float normalised);
    // Normalised values whose texts include the widest this control can show: both ends of its
    // range, its default, each of its allowed values, and for each form its text takes (its
    // digits, separators and unit) the value with the widest digits. Worked out once.
    const std::vector<float>& widestTextValues();
    // The hover markers as drawn for the language set last, in the control's coordinates.
    qzv::gfx::Path getHoverMarks() const;

    // ---- state ---------------------------------------------------------------------------
    unsigned getParameterIndex() const noexcept { return mIndex; }
    WYNAudioParameter* getParameter() const noexcept { return mParameter; }
    const WYParameterSpec& getSpec() const noexcept { return mSpec; }
    const Options& getOptions() const noexcept { return mOptions; }
    float getValue() const noexcept { return mValue; }
    bool isBipolar() const noexcept { return mBipolar; }
    bool isSketch() const noexcept { return mIsSketch; }
    bool hasTempoNotation() const noexcept { return mTempoNotation; }
    bool isDimmed() const noexcept { return mDimmed.load(); }
    // The value text and content must be drawn again (a new tempo for a tempo-notated value).
    void raiseContentFlags();
    // What setVisible last asked for (the control stays hidden while its parameter is).
    bool isVisibilityRequested() const noexcept { return mVisibleWish; }
    bool isParameterActive() const noexcept { return mParameterActive.load(); }
    bool isPressed() const noexcept { return mPressed; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }
    const TapRecord* getTapRecord() const noexcept { return mTapRecord.get(); }
    bool isTypingPending() const noexcept { return mTypingPending; }
    bool isLinked(unsigned index) const;

    WYNSignals::Signal<void(bool)> menuStateChanged;
    WYNSignals::Signal<void(ABAction)> abAction;
    // A press on the control while MIDI learn is on (its parameter index): the next controller
    // binds to it. Keyboard focus cannot carry this everywhere: an editor embedded in a host's
    // window may never be given the keyboard.
    WYNSignals::Signal<void(unsigned)> learnTargetChosen;

    // Written by the editor.
    bool mMidiLearnMode = false;
    std::int32_t mKeyboardFocusMode = 0;
    bool mWheelEnabled = false;
    bool mTooltipsEnabled = false;
    std::int32_t mGranularityPreference = 0;
    QZVChecked<double> mTempo;
    bool mMenuOpen = false;

protected:
    // The monotonic clock of wheel and tap timing, in milliseconds; tests replace it.
    virtual double nowMonotonicMs() const;

    // Sets a normalised value and tells the host and listeners; no gesture of its own.
    void setAndNotify(float normalised);
    // Sets a committed plain value inside a keyboard gesture.
    void setCommittedValue(float plain);
    void beginKeyboardGesture();
    void endKeyboardGesture();
    void handFocusBack();
    void resetDefault();
    void resetTapRun();

    std::shared_ptr<Painter> mPainter;

    // press and drag
    bool mPressed = false;
    bool mDragBegun = false;
    QZVChecked<std::int64_t> mAnchorPosition;
    QZVChecked<float> mAnchorValue;
    QZVChecked<std::int32_t> mPressModifiers;
    juce::Point<float> mWheelAccumulator;
    std::int64_t mFocusByClickTime = 0;
    double mLastWheelEventTime = -1.0e9;
    double mLastWheelStepTime = -1.0e9;
    double mMouseDownTime = 0.0;

    WYNAudioParameter* mParameter;
    unsigned mIndex;
    Options mOptions;
    WYParameterSpec mSpec;
    bool mIsSketch = false;
    bool mBipolar = false;
    bool mTempoNotation = false;
    // A line time, in thousandths of the line's beat (a quarter note): note lengths typed into
    // it need no tempo.
    bool mBeatNotation = false;
    bool mVisibleWish = true;
    std::array<std::atomic<bool>, parameterCount> mDependencyFlags{};
    std::atomic<bool> mDimmed{false};
    std::atomic<bool> mExternallyDisabled{false};
    std::atomic<bool> mPainterUpdateNeeded{false};
    float mCaretPhase = 0.0f;
    // The unit goes on a line of its own under the number, smaller (a knob whose widest value
    // and unit do not fit across its face on one line).
    bool mUnitBelow = false;
    std::vector<float> mWidestTextValues;
    // Focus ring and hover markers keep off the control's own texts (labels, scale numbers) and
    // inside its bounds.
    void fitFocusRing(WYNFocusRing::Data& ring) const override;
    const std::vector<juce::Rectangle<float>>& markKeepOut() const;
    void updateMarkKeepOut(std::int32_t language);
    mutable std::vector<juce::Rectangle<float>> mMarkKeepOut;
    mutable std::int32_t mMarkKeepOutLanguage = -1;
    // Fills the value text's two lists (see buildValueText).
    void fillValueText(WYNValueText (&lists)[2], float normalised, bool withEntry);
    float mValue = 0.0f;
    std::atomic<bool> mParameterActive{false};
    std::atomic<bool> mTextDirty{false};
    juce::String mEntryText;
    std::function<void(juce::String)> mEntryTextCallback;
    std::map<unsigned, std::atomic<bool>> mLinkedParameters;
    bool mTypingPending = false;
    double mLastDigitTime = 0.0;
    std::unique_ptr<TapRecord> mTapRecord;
    void beginWheelGesture();
    void stepBy(bool up, int modifiers);
    void setHover(bool hover);
    float nextValueUpOnGrid(std::int32_t granularity, float plain);
    float nextValueDownOnGrid(std::int32_t granularity, float plain);
    struct WheelGestureTimer : juce::Timer
    {
        explicit WheelGestureTimer(WYNControl& c) : control(c) {}
        void timerCallback() override { control.endWheelGesture(); }
        WYNControl& control;
    } mWheelGestureTimer{*this};
    bool mWheelGestureOpen = false;
    // Keyboard gestures this control opened and has not closed (the parameter's count of its
    // keyboard source, as far as this control is concerned).
    std::int32_t mOpenKeyboardGestures = 0;
};

// Draws a control on the render thread from the record the control publishes: hover markers, the
// lock hatch and the dimming and tap-flash opacity, then the kind's own drawing, then one frame
// of its animations.
class WYNControl::Painter : public WYNAnimatedPainter
{
public:
    struct TextData
    {
        WYNValueText lists[2];
    };

    struct Data
    {
        std::int32_t language = 12;
        std::int32_t theme = 2;
        bool hoverMarkers = true;
        float value = 0.0f;
        float dimAmount = 0.0f;
        bool locked = false;
        bool hover = false;
        bool covered = false;
        bool lockAllowed = false;
        std::shared_ptr<TextData> text;
        // The hover markers fitted to the labels of the language set (null: the plain brackets).
        std::shared_ptr<const qzv::gfx::Path> hoverMarks;
    };

    Painter(WYNControl* control, std::size_t animationCount, const WYParameterSpec* spec, float value);

    void paint(qzv::gfx::Canvas* canvas) final;
    virtual void paintControl(qzv::gfx::Canvas*, const Data&) {}

    // Message thread: the record being prepared, and its publication.
    Data& staged() noexcept { return mMover.staged; }
    void publish() { mMover.publish(); }

    // The control's colour in a theme (opaque ARGB).
    static std::uint32_t controlColour(const WYParameterSpec& spec, std::int32_t theme);
    // The value text colour of a record in a theme, transparent when covered.
    static std::uint32_t valueTextColour(const WYParameterSpec& spec, std::int32_t theme, bool covered);

    // Render thread: rebuilds the background and label drawings when language, theme or hover
    // markers changed since they were built.
    void updateLayoutDrawings(const Data& data);
    const WYDrawingData& labelDrawing() const noexcept { return mLabelDrawing; }
    const WYDrawingData& backgroundDrawing() const noexcept { return mBackgroundDrawing; }

    float hoverAmount() const noexcept { return mHoverAmount; }
    const qzv::gfx::Path& hatchPath() const noexcept { return mHatchPath; }
    bool isHatchBuilt() const noexcept { return mHatchBuilt; }
    // The hatch of the lock mark in a control of size (w, h) around its value rectangle.
    static qzv::gfx::Path buildHatch(float w, float h, const WYRectangle& valueRect);
    // The first parameter a sketch area shows, or -1.
    static int sketchFirstParameter(int sketchIndex);
    // The hover markers of a control: a bracket at each corner of its frame, in its own
    // coordinates, 1 px wide (empty for a control without a frame), each arm shortened or left
    // out where it would touch one of the boxes (the control's labels and scale numbers).
    static qzv::gfx::Path hoverPath(const WYParameterSpec& spec,
                                    const std::vector<juce::Rectangle<float>>& keepOut = {});

    std::atomic<bool> mContentChanged{true};

protected:
    // Not owned: the scaffold owns this painter (a shared pointer back would keep both alive).
    WYNSkiaComponent::Scaffold* mScaffold;
    const WYParameterSpec* mSpec;

private:
    void buildHoverPath();

    float mHoverAmount = 0.0f;
    struct LayoutKey
    {
        std::int32_t language = 12;
        std::int32_t theme = 2;
        bool hoverMarkers = true;
        bool operator==(const LayoutKey&) const = default;
    } mLayoutKey;
    bool mLayoutValid = false;
    WYDrawingData mLabelDrawing;
    WYDrawingData mBackgroundDrawing;
    QZVDataMover<Data> mMover;
    std::shared_ptr<WYDrawingJSON> mDrawingJSON;
    bool mHatchBuilt = false;
    qzv::gfx::Path mHatchPath;
    bool mHoverPathBuilt = false;
    qzv::gfx::Path mHoverPath;
};

#pragma once
// A sketch: the container of the sketch elements of one editor. It owns the element list, keeps
// the current and the smoothed values of the 71 parameters for the elements, holds the render
// thread's GPU objects, renders and composites its elements every frame and routes mouse, key
// and file-drop input to them. The product derives its sketch from it, creating the elements in
// its constructor and overriding update().
//
// Threads: everything runs on the OpenGL render thread, or on the message thread while the host
// holds its recursive sketch mutex (input routing). The members both threads touch are atomic.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/WYNSignals.h"
#include "visualisers/QZVSketch.h"
#include "visualisers/WYNSketchTypes.h"
#include "productdef/generated/WYParameterIndices.h"

class WYNGPUContext;
class WYNRenderTarget;
class WYNControl;

// One parameter's value pair as the editor hands it over: the latest normalised value, and a value
// to apply before it (a jump the latest value would hide). Eight bytes, so one lock-free atomic.
struct WYNSketchValuePair
{
    float mLatest = 0.0f;
    float mBefore = 0.0f;
};
using WYNSketchValuePairs = std::array<std::atomic<WYNSketchValuePair>, wy_parameter::kCount>;

// A mouse gesture the host opens or closes on a parameter.
struct WYNSketchGesture
{
    int mParameter = 0;
    bool mBegin = false;
    bool operator==(const WYNSketchGesture&) const = default;
};

// What the frame render needs of the editor's OpenGL context: its rendering scale, whether it is
// current on this thread, and the editor's own user-interface scale.
struct WYNSketchGLContext
{
    double mRenderingScale = 1.0;
    bool mActive = false;
    float mInterfaceScale = 1.0f;
};

class WYNSketchAbstract : public WYNSignals::Trackable, public WYNKeyHandler
{
public:
    static constexpr int kParameterCount = wy_parameter::kCount;
    static constexpr float kFrameSeconds = 1.0f / 60.0f;
    // A quarter of a 60 Hz frame: elements whose redraws take longer on average skip frames.
    static constexpr float kDrawTimeBudgetMs = 4.1666665f;

    struct Config
    {
        int mWidth = 902;
        int mHeight = 360;
        bool mUseGPU = false;
    };

    // Where an element's output texture sits in device pixels: the whole pixel below its corner,
    // the fraction left over (the canvas is moved by it) and a size that covers the rectangle.
    struct OutputPlacement
    {
        float mOriginX = 0.0f;
        float mOriginY = 0.0f;
        float mFractionX = 0.0f;
        float mFractionY = 0.0f;
        int mWidth = 0;
        int mHeight = 0;
    };
    static OutputPlacement placeOutput(const WYRectangle& r, float scale);

    struct ParameterView
    {
        float* mValue = nullptr;
        bool* mChanged = nullptr;
        bool* mIncreased = nullptr;
        bool* mDecreased = nullptr;
    };

    explicit WYNSketchAbstract(const Config& config);
    ~WYNSketchAbstract() override;
    WYNSketchAbstract(const WYNSketchAbstract&) = delete;
    WYNSketchAbstract& operator=(const WYNSketchAbstract&) = delete;

    virtual void setSketchControls(const std::vector<std::shared_ptr<WYNComponent>>& controls);
    virtual void update(float frameSeconds);
    virtual void afterUpdate(float frameSeconds);
    virtual void setHostTimeValues(double positionQuarterNotes, double tempoBpm);
    virtual void setHostTempo(double tempoBpm);
    virtual bool hasFocusedElement();
    virtual bool keyDown(const WYNSketchKeyEvent& key);
    virtual bool keyUp(const WYNSketchKeyEvent& key);
    virtual bool isInterestedInFileDrag(const juce::StringArray& files);
    virtual void filesDropped(const juce::StringArray& files, int x, int y,
                              std::vector<WYNSketchParameterChange>& changes);
    virtual void resetVisualisers();
    virtual void themeChanged();
    virtual void paneStateChanged();

    // The key-handler side: keys are ours while an element has the keyboard focus.
    bool handleKeyDown(const WYNKeyHandler::HeldKey& key) override { return keyDown(key); }
    bool handleKeyUp(const WYNKeyHandler::HeldKey& key) override { return keyUp(key); }
    bool acceptsKey(juce::Component*) override { return mFocusedElement.load() != -1; }

    // Appends the element and keeps the list stably sorted by drawing order.
    void addElement(std::shared_ptr<QZVSketch> element);

    // Once per frame before rendering: takes the editor's value pairs (see the .cpp).
    void updateParameterValues(bool valuesChanged, WYNSketchValuePairs& pairs);
    // Once per composited frame: moves the fade on.
    void advanceFade();
    // Sets the fade time and recomputes its step and per-frame coefficient.
    void setFadeTimeMs(float ms);
    // Releases every GPU object of the sketch (GL thread; the context is closing or the sketch is
    // being replaced).
    void releaseGLResources();

    // Frame rendering (render thread).
    void renderFrame(const WYNSketchGLContext* context, bool glChanged);
    void composite(WYNRenderTarget* target, int lowestOrder, int highestOrder);
    // Render thread, after a frame's composite: whether the pictures may change in the next
    // frame without new input: a fade under way, an element animating by itself, or one waiting
    // for a redraw.
    bool isBusy() const;

    // Render thread, between renderFrame and composite: what the coming composite without a
    // render target changes on screen. `box` grows by the device-pixel area (left, top, right,
    // bottom from the frame's top-left corner) of every element it will redraw; `drawn` gets the
    // ids of the elements it draws, in order (a different list changes what shows too).
    // A few rectangles (left, top, right, bottom); overlapping ones are joined, and past a few
    // all of them become one.
    struct Box
    {
        struct Rect
        {
            float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        };
        static constexpr std::size_t kMaxRects = 6;
        std::array<Rect, kMaxRects> rects{};
        std::size_t count = 0;
        bool empty() const noexcept { return count == 0; }
        void add(float l, float t, float r, float b) noexcept;
    };
    void pendingDamage(Box& box, std::vector<int>& drawn) const;
    void renderElement(SkiaCanvasWithBackingTexture& output, QZVSketch& element, bool force);

    // Input routing (message thread, under the host's sketch mutex).
    bool routeMouseEvent(int kind, const juce::MouseEvent& event, std::vector<WYNSketchParameterChange>& changes,
                         std::vector<WYNSketchGesture>& gestures);
    bool sendMouseEvent(size_t elementIndex, int kind, const juce::MouseEvent& event,
                        std::vector<WYNSketchParameterChange>& changes);
    bool moveFocusFromElement(QZVSketch& element, bool forward);
    bool pressArrowKey(QZVSketch& element, const WYNSketchKeyEvent& key);

    // Why an element left the rendering for good (its id is in mHiddenElementIds); empty if none.
    std::string hiddenReason(int id) const;

    const Config mConfig;
    std::vector<ParameterView> mCurrentValues;
    std::vector<ParameterView> mSmoothedValues;
    const bool mUseGPU;
    std::vector<std::shared_ptr<QZVSketch>> mElements;
    std::vector<std::shared_ptr<QZVSketch>> mVisibleElements;
    std::set<int> mHiddenElementIds;
    std::unique_ptr<WYNGPUContext> mGPUContext;
    bool mFirstValues = true;
    std::atomic<bool> mPaneOpen{false};
    std::atomic<float> mPaneX{0.0f};
    int mMouseElement = 0;
    bool mHasMouseElement = false;
    int mFocusedParameter = -1;
    std::atomic<int> mFocusedElement{-1};
    std::atomic<bool> mDoubleClickEntry{false};
    std::map<int, std::vector<int>> mHeldKeyParameters;
    std::function<WYNControl*(unsigned)> mControlLookup;
    std::vector<int> mGestureParameters;
    float mRawValues[kParameterCount] = {};
    float mSmoothedNormalised[kParameterCount] = {};
    float mCurrentPlain[kParameterCount] = {};
    float mSmoothedPlain[kParameterCount] = {};
    bool mCurrentChanged[kParameterCount] = {};
    bool mSmoothedChanged[kParameterCount] = {};
    bool mCurrentIncreased[kParameterCount] = {};
    bool mSmoothedIncreased[kParameterCount] = {};
    bool mCurrentDecreased[kParameterCount] = {};
    bool mSmoothedDecreased[kParameterCount] = {};
    WYNSignals::Signal<void()> mFadeDone;
    std::atomic<bool> mFadeRunning{false};
    std::atomic<float> mFadeValue{1.0f};
    std::atomic<float> mFadeTimeMs{0.0f};
    std::atomic<float> mFadeStep{1.0f / 6.0f};
    std::atomic<float> mFadeResidual{0.0f};
    float mFrameRate = 60.0f;
    std::atomic<float> mFadeCoefficient{0.0f};
    std::atomic<bool> mFadeRestart{false};
    std::atomic<bool> mFadeCompleted{false};
    float mScale = 0.0f;
    std::chrono::steady_clock::time_point mLastMark{};
    bool mForceRedraw = true;

private:
    bool isOutsidePane(const WYSketchSpec& row, bool paneOpen, float paneX) const;
    float paneOffset(const WYSketchSpec& row) const;
    void updateVisibility(bool glChanged);
    bool isSketchControl(const juce::Component* component) const;
    void makeOutput(QZVSketch& element);
    void hideForGood(const QZVSketch& element, const char* what);
    template <typename Fn>
    bool guarded(QZVSketch& element, const char* what, Fn&& fn);

    std::map<int, std::string> mHiddenReasons;

public:
    // The last failure of the sketch's own per-frame update (empty when none); for diagnostics.
    std::string mLastUpdateError;
};

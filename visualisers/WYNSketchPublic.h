#pragma once
// The editor's component for the live pictures. It owns the sketch and rebuilds it whenever the
// processor publishes new audio settings or a new meter channel; it hands the sketch the host's
// musical position, the parameter values, the display settings and the per-element control
// states, calls its frame render and composite on the OpenGL render thread, and routes the mouse,
// keys, focus and file drops to it on the message thread. Its coordinates are those of the
// 902 x 360 editor canvas.
//
// Threads: the sketch is replaced on the render thread and reached by input on the message
// thread; mSketchMutex keeps the two apart, and the render and composite passes take it as well
// so that input routing and drawing never touch an element at once. Everything else that crosses
// threads is atomic or goes through a triple buffer.

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/framework/WYNFocusRing.h"
#include "processor/QZVDataMover.h"
#include "processor/MeterMessaging.h"
#include "visualisers/WYNSketchAbstract.h"

namespace juce
{
class AudioProcessor;
}
class WYNAudioParameter;
class WYNComponent;
class WYNControl;

// A display setting the editor writes on the message thread and the render thread takes once per
// frame: both the value and its changed flag are atomic, so a read never sees half a write.
template <typename T>
struct WYNSketchSetting
{
    std::atomic<T> mValue{};
    std::atomic<bool> mChanged{false};

    void set(T value)
    {
        mValue.store(value);
        mChanged.store(true);
    }
    // True (and the value) when a write waits since the last take.
    bool take(T& value)
    {
        if (!mChanged.exchange(false))
            return false;
        value = mValue.load();
        return true;
    }
    T get() const { return mValue.load(); }
};

class WYNSketchPublic : public juce::Component, public WYNFocusRing
{
public:
    using SketchFactory = std::function<std::unique_ptr<WYNSketchAbstract>(
        const WYNSketchAbstract::Config&, const WYSketchAudioParams&, const std::shared_ptr<MeterMessaging>&)>;

    // Forwards the keys of the editor's sketch controls to the elements that adopted them.
    class SketchControlKeyForwarder : public juce::KeyListener
    {
    public:
        explicit SketchControlKeyForwarder(WYNSketchPublic& host) : mHost(host) {}
        bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
        bool keyStateChanged(bool keyDown, juce::Component* origin) override;

    private:
        WYNSketchPublic& mHost;
    };

    // processor: its parameters 0..70 are cached (those that are not ours stay null). factory
    // builds the product's sketch for a configuration, audio settings and meter channel.
    WYNSketchPublic(juce::AudioProcessor& processor, bool useGPU, SketchFactory factory);
    ~WYNSketchPublic() override;

    // Render thread.
    void setAudioParams(std::weak_ptr<MeterMessaging> channel, WYSketchAudioParams params);
    void initializeSketch();
    void setHostTimeValues(double position, double tempo);
    void renderSketch(const WYNSketchGLContext& context);
    void compositeSketch(const WYNSketchGLContext& context);
    // The same in parts, for a frame that draws in several places: the composite itself, as often
    // as needed (only the first redraws elements), then once what follows it.
    void drawSketch();
    void finishSketchFrame();
    // Render thread, between renderSketch and compositeSketch: see WYNSketchAbstract::pendingDamage
    // (nothing without a sketch).
    void pendingDamage(WYNSketchAbstract::Box& box, std::vector<int>& drawn);
    void openGLContextClosing();
    // Delivers the waiting meter records to the elements' handlers, under the sketch mutex (the
    // handlers change elements that input routing reads). The editor calls this once per frame
    // before renderSketch.
    void dispatchMeters();

    // Any thread: whether input waits for the next renderSketch (settings, parameter values,
    // control states, a rebuild), so that a frame should come.
    bool hasPendingInput() const noexcept;

    // Message thread: takes over the focus ring the last composite worked out into the record
    // the editor reads (the record is the message thread's; the composite stages it).
    void takeFocusRing();

    // Message thread.
    void setControlState(int elementId, int parameterIndex, bool dims);
    void filesDropped(const juce::StringArray& files, int x, int y);
    bool isInterestedInFileDrag(const juce::StringArray& files);
    // Editor side of the parameter values: a new latest value (and, for a jump, the one before).
    void setParameterValue(int index, float latest, float before);

    // The step granularity (0 fine, 1 standard, 2 coarse) for a change made with the given
    // modifiers, under the user's Granularity setting: the controls' mapping.
    static int granularityFor(const WYNSketchParameterChange& change, int setting);

    // How the pictures are drawn and what went wrong, for the editor's diagnostics.
    juce::String getDiagnostics();

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    // Runs fn with the sketch (or null) under the sketch mutex.
    template <typename Fn>
    auto withSketch(Fn&& fn)
    {
        std::lock_guard<std::recursive_mutex> lock(mSketchMutex);
        return fn(mSketch.get());
    }

    const bool mUseGPU;
    // How many times the pictures were built (render thread writes; diagnostics and tests read).
    std::atomic<int> mBuilds{0};
    std::atomic<bool> mMidiLearnActive{false};
    juce::MouseCursor mSavedCursor;
    bool mCursorOverridden = false;
    std::atomic<bool> mHasFocus{false};
    std::atomic<bool> mGLChanged{false};
    // Written after each composite (render thread): the pictures may change in the next frame
    // without new input (see WYNSketchAbstract::isBusy); false without a sketch.
    std::atomic<bool> mBusy{true};
    WYSketchAudioParams mAudioParams;
    std::array<WYNAudioParameter*, WYNSketchAbstract::kParameterCount> mParameters{};
    double mHostTime[2] = {0.0, 120.0};
    double mPreviousHostTime[2] = {0.0, 120.0};
    bool mHostTimeChanged = true;
    bool mHostTimeIncreased = false;
    bool mHostTimeDecreased = false;
    std::unique_ptr<WYNSketchAbstract> mSketch;
    // The sketch mutex: replacement of the sketch, input routing, and (so the two never meet in an
    // element) the render and composite passes.
    std::recursive_mutex mSketchMutex;
    std::shared_ptr<MeterMessaging> mMeterMessaging;
    WYNSketchValuePairs mParameterValues{};
    std::atomic<bool> mValuesChanged{false};
    std::vector<std::shared_ptr<WYNComponent>> mSketchControls;
    std::unordered_map<unsigned, std::shared_ptr<WYNControl>> mControlsByParameter;
    SketchControlKeyForwarder mKeyForwarder{*this};

    WYNSketchSetting<bool> mPaneOpen;
    WYNSketchSetting<int> mLanguage;
    WYNSketchSetting<int> mDarkMode;
    WYNSketchSetting<bool> mMetering;
    WYNSketchSetting<int> mDoubleClickEntry;
    WYNSketchSetting<int> mGranularity;
    WYNSketchSetting<int> mFocusedParameter;

    std::map<int, std::map<int, bool>> mControlStates;
    QZVDataMover<std::map<int, std::map<int, bool>>> mControlStatesMover;
    std::atomic<bool> mControlStatesChanged{false};
    std::vector<WYNSketchParameterChange> mPendingChanges;
    std::vector<WYNSketchGesture> mPendingGestures;

private:
    bool routeMouse(int kind, const juce::MouseEvent& e);
    void applyChanges(int source, bool withGestures);
    void releaseSketchGPU();
    void rebuild(const std::shared_ptr<MeterMessaging>& channel, const WYSketchAudioParams& params);
    void applyControlStates();
    void pushPaneOpen(bool open);
    void pushLanguage(int language);
    void pushDarkMode(int mode);
    void pushFocusedParameter(int parameter);
    void pushMetering(bool on);
    void pushDoubleClickEntry(int value);
    static void closeChannel(MeterMessaging* channel);

    SketchFactory mFactory;
    // The focus ring worked out by the last composite and not yet taken over (sketch mutex).
    WYNFocusRing::Data mStagedRing;
    bool mRingStaged = false;
    // Set when the GL context closed with a sketch subscribed: the next frame rebuilds the sketch
    // so that its elements subscribe the channel again (otherwise live pictures would freeze until
    // the audio settings change).
    std::atomic<bool> mResubscribe{false};
    std::atomic<int> mIgnoredChanges{0};
};

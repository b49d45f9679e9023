#pragma once
// Small fixtures shared by the visualiser tests: an element whose layers fill themselves with a
// colour and count their draws, a sketch that takes a list of elements, a parameter control that
// records its keys, and mouse events at canvas positions.

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/gfx/Paint.h"
#include "visualisers/WYNSketchAbstract.h"

namespace sketch_test
{

class TestElement : public QZVSketch
{
public:
    // One layer per colour; each draw fills the element's rectangle with its colour.
    TestElement(int id, std::vector<qzv::gfx::Color> colours, bool mustRedrawOnly = false, int drawOrder = 0)
        : QZVSketch(id, mustRedrawOnly), mColours(std::move(colours))
    {
        mDrawOrder = drawOrder;
        mDraws.assign(mColours.size(), 0);
        for (unsigned i = 0; i < mColours.size(); ++i)
            setLayerDrawFunction(i, [this, i](qzv::gfx::Canvas* canvas) {
                ++mDraws[i];
                if (mThrowInDraw)
                    throw std::runtime_error("draw failed");
                if (canvas == nullptr)
                    return;
                qzv::gfx::Paint paint;
                paint.setColor(mColours[i]);
                canvas->drawRect(qzv::gfx::Rect::makeXYWH(0.0f, 0.0f, spec().mBounds.mWidth, spec().mBounds.mHeight),
                                 paint);
            });
    }

    void update(float) override
    {
        ++mUpdates;
        if (mThrowInUpdate)
            throw std::runtime_error("update failed");
        if (mUpdateHook)
            mUpdateHook();
    }
    void visibilityChanged() override { ++mVisibilityChanges; }

    bool mouseEvent(int kind, const juce::MouseEvent& e, std::vector<WYNSketchParameterChange>& changes) override
    {
        mEvents.push_back({kind, e.position.x, e.position.y, e.mouseDownPosition.x, e.mouseDownPosition.y});
        if (kind == 5 && mChangeParameter >= 0)
            changes.push_back({mChangeParameter, mChangeValue, e.mods.getRawFlags(), true});
        return kind != 2 || mHandlesDown;
    }
    QZVChecked<juce::MouseCursor> getMouseCursor() override
    {
        return mCursor ? QZVChecked<juce::MouseCursor>(*mCursor, true) : QZVChecked<juce::MouseCursor>();
    }
    void arrowKeyParameters(const WYNSketchKeyEvent&, std::vector<int>& parameters) override
    {
        parameters.insert(parameters.end(), mArrowParameters.begin(), mArrowParameters.end());
    }
    QZVSketchFocusRing getFocusRing() override { return mRing; }

    struct Event
    {
        int kind;
        float x, y, downX, downY;
    };

    std::vector<qzv::gfx::Color> mColours;
    std::vector<int> mDraws;
    int mUpdates = 0;
    int mVisibilityChanges = 0;
    bool mThrowInUpdate = false;
    bool mThrowInDraw = false;
    std::function<void()> mUpdateHook;
    std::vector<Event> mEvents;
    bool mHandlesDown = true;
    int mChangeParameter = -1;
    float mChangeValue = 0.0f;
    std::unique_ptr<juce::MouseCursor> mCursor;
    std::vector<int> mArrowParameters;
    QZVSketchFocusRing mRing;
};

class TestSketch : public WYNSketchAbstract
{
public:
    explicit TestSketch(std::vector<std::shared_ptr<QZVSketch>> elements, bool useGPU = false)
        : WYNSketchAbstract(Config{902, 360, useGPU})
    {
        for (auto& e : elements)
            addElement(std::move(e));
    }
};

// A mouse event at canvas position pos that was pressed at down (JUCE's main mouse source).
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> pos, juce::Point<float> down,
                                int clicks = 1, juce::ModifierKeys mods = {})
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &component, &component, now, down, now, clicks, false);
}

inline WYNSketchKeyEvent keyEvent(int code, juce::Component* origin = nullptr, int mods = 0, juce::juce_wchar text = 0)
{
    WYNSketchKeyEvent e;
    e.key = juce::KeyPress(code, juce::ModifierKeys(mods), text);
    e.originator = origin;
    return e;
}

}  // namespace sketch_test

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/WYNControl.h"
#include "plugin/WYNAudioParameter.h"
#include "productdef/WYValueCurves.h"

namespace sketch_test
{

// A processor with the product's 71 parameters and nothing else, for the host.
class TestProcessor : public juce::AudioProcessor
{
public:
    TestProcessor()
    {
        for (int i = 0; i < WYNSketchAbstract::kParameterCount; ++i)
        {
            mOwn.push_back(new WYNAudioParameter(i, normalisedToPlain(i, 0.0f)));
            addParameter(mOwn.back());
        }
    }
    WYNAudioParameter& parameter(int i) { return *mOwn.at(size_t(i)); }
    std::vector<WYNAudioParameter*> mOwn;  // owned by the processor

    const juce::String getName() const override { return "test"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// Usable settings: 256-sample blocks at 48 kHz, stereo.
inline WYSketchAudioParams usableParams(uint32_t block = 256)
{
    WYSketchAudioParams p;
    p.mDSPBlockSize = p.mHostBlockSize = block;
    p.mDSPSampleRate = p.mHostSampleRate = 48000.0;
    p.mInputChannels = p.mOutputChannels = 2;
    p.mExtra1 = p.mExtra2 = 1;
    return p;
}

// A parameter control that records the keys routing hands it, then lets the control act on them.
class FakeControl : public WYNControl
{
public:
    FakeControl(WYNAudioParameter* parameter, unsigned index) : WYNControl(parameter, index, Options{}) {}
    // The control's default painter and its scaffold keep each other alive; letting go of the
    // painter here keeps the leak checker's report about our code.
    ~FakeControl() override { setPainter(nullptr); }
    bool keyDown(const WYNKeyHandler::HeldKey& key) override
    {
        mDowns.push_back(key.key.getKeyCode());
        return WYNControl::keyDown(key);
    }
    bool handleKeyUp(const WYNKeyHandler::HeldKey& key) override
    {
        mUps.push_back(key.key.getKeyCode());
        return WYNControl::handleKeyUp(key);
    }
    std::vector<int> mDowns;
    std::vector<int> mUps;
};

}  // namespace sketch_test

#pragma once
// What the control tests share: the plug-in's processor (its real parameters), gesture counting,
// a small control kind that drags and draws a bar with its value text, a clock the test sets, and
// synthetic mouse events.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNControl.h"
#include "plugin/WYNAudioParameter.h"
#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/ParameterSetFixture.h"
#include "productdef/WYControlGrid.h"
#include "productdef/WYValueCurves.h"

namespace controls_test
{
// Look-up by name and the listener that counts values and gestures: the processor tests' own.
using ::indexOf;
using ::ParameterEvents;

// The processor of the plug-in, one per test.
struct Plugin
{
    Plugin() : processor(std::make_unique<WYNAudioProcessor>()) {}
    WYNAudioParameter& parameter(int32_t index) { return *processor->getParameterByIndex(index); }
    std::unique_ptr<WYNAudioProcessor> processor;
};

// A control kind for tests: vertical or horizontal drags through the base's services, a bar of
// its value and its value text, and a clock the test moves.
class TestControl : public WYNControl
{
public:
    class BarPainter : public WYNControl::Painter
    {
    public:
        using WYNControl::Painter::Painter;
        void paintControl(qzv::gfx::Canvas* canvas, const Data& data) override
        {
            const auto& r = mSpec->mValueArea;
            const std::uint32_t colour = controlColour(*mSpec, data.theme);
            canvas->drawRect(qzv::gfx::Rect::makeXYWH(r.mX, r.mY, r.mWidth, r.mHeight), qzv::gfx::Paint(0x40000000u | (colour & 0xFFFFFF)));
            const float filled = mSpec->mIsHorizontal ? r.mWidth * data.value : r.mHeight * data.value;
            const auto bar = mSpec->mIsHorizontal ? qzv::gfx::Rect::makeXYWH(r.mX, r.mY, filled, r.mHeight)
                                                  : qzv::gfx::Rect::makeXYWH(r.mX, r.mY + r.mHeight - filled, r.mWidth, filled);
            canvas->drawRect(bar, qzv::gfx::Paint(colour));
            if (data.text)
                data.text->lists[0].draw(*canvas, qzv::gfx::Rect::makeXYWH(r.mX, r.mY, r.mWidth, r.mHeight), 1.0f);
        }
    };

    TestControl(WYNAudioParameter* parameter, unsigned index, Options options) : WYNControl(parameter, index, options)
    {
        mPainter = std::make_shared<BarPainter>(this, kAnimationCount, &parameterSpecs[index], getValue());
        mPainter->animation(6).setDuration(90.0f);
        setPainter(mPainter);
        const auto& b = getSpec().mBounds;
        setBounds(0, 0, static_cast<int>(b.mWidth), static_cast<int>(b.mHeight));
        updateEnablement(false, true);
        updatePainter(true);
        if (parameter != nullptr)
            parameter->addListener(&mFollower);
    }
    ~TestControl() override
    {
        if (getParameter() != nullptr)
            getParameter()->removeListener(&mFollower);
    }

    // The editor shows every parameter change on its control; here the control follows itself.
    struct Follower : juce::AudioProcessorParameter::Listener
    {
        explicit Follower(TestControl& c) : control(c) {}
        void parameterValueChanged(int, float value) override { control.setValue(value); }
        void parameterGestureChanged(int, bool) override {}
        TestControl& control;
    } mFollower{*this};

    void mouseDown(const juce::MouseEvent& e) override
    {
        if (handleMouseDown(e))
            return;
        handleAltClick(e.mods.withoutMouseButtons().getRawFlags());
    }
    void mouseDrag(const juce::MouseEvent& e) override
    {
        const int mods = e.mods.withoutMouseButtons().getRawFlags();
        if (trackDragModifiers(mods, e.mouseWasDraggedSinceMouseDown(), e.position))
            return;
        if (!mAnchorValue.isValid())
        {
            mAnchorValue.set(getValue());
            mAnchorPosition.set(static_cast<std::int64_t>(getSpec().mIsHorizontal ? e.mouseDownPosition.x
                                                                                    : e.mouseDownPosition.y));
        }
        const float along = getSpec().mIsHorizontal ? e.position.x : e.position.y;
        const float moved = along - static_cast<float>(mAnchorPosition.get());
        const auto delta = getSpec().mIsHorizontal ? juce::Point<float>(moved, 0) : juce::Point<float>(0, moved);
        setValue(dragBy(granularityFor(mods), mAnchorValue.get(), delta));
    }
    void refreshPainterData() override { buildValueText(); }

    double nowMonotonicMs() const override { return clockMs; }
    double clockMs = 1000.0;
};

// A mouse event on a component, as JUCE would deliver it.
inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1,
                                   juce::Point<float> downAt = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            dragged ? downAt : at, now, clicks, dragged);
}

// A test suite sharing one processor (building one per test costs time).
class PluginSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { plugin = new Plugin(); }
    static void TearDownTestSuite()
    {
        delete plugin;
        plugin = nullptr;
    }
    static std::unique_ptr<TestControl> make(int32_t i, WYNControl::Options o = {})
    {
        return std::make_unique<TestControl>(&plugin->parameter(i), static_cast<unsigned>(i), o);
    }
    static std::unique_ptr<TestControl> make(const char* name, WYNControl::Options o = {})
    {
        return make(indexOf(name), o);
    }
    static inline Plugin* plugin = nullptr;
};

// Preset and preference files of the processor go to a folder of the test program's.
inline bool usePrivateFolders(const char* prefix)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile(juce::String(prefix) + juce::String(juce::Time::currentTimeMillis()));
    dir.createDirectory();
    setenv("XDG_DATA_HOME", dir.getChildFile("data").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", dir.getChildFile("config").getFullPathName().toRawUTF8(), 1);
    return true;
}

inline juce::MouseWheelDetails wheel(float dx, float dy, bool smooth)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = smooth;
    w.isInertial = false;
    return w;
}

inline float plainOf(int32_t index, float normalised)
{
    return snapPlainValueAt(index, 0, normalisedToPlain(index, normalised));
}
}  // namespace controls_test

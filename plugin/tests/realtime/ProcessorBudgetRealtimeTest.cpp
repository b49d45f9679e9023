// No parameter change may make a block exceed its budget. Measured without clocks, the same on
// every run: the bytes a block moves in bulk (memcpy, memmove, memset), counted on the thread that
// processes while the block runs. A copy or clear of seconds of delay history moves tens of
// megabytes, milliseconds of work, where a block of 64 frames moves kilobytes. The blocks run under
// the realtime sanitizer too, so every path a switch or choice takes is checked for allocation,
// locks and waits as well.

#include <gtest/gtest.h>

#include <cstddef>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/RealtimeCheck.h"
#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"
#include "processor/QZVPublicDSP.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"

// The bytes moved on this thread while counting is on.
thread_local bool tCounting = false;
thread_local std::size_t tBytesMoved = 0;

extern "C" {
// glibc's checked entry points run its own implementations, never these.
void* __memcpy_chk(void* to, const void* from, std::size_t n, std::size_t room);
void* __memmove_chk(void* to, const void* from, std::size_t n, std::size_t room);
void* __memset_chk(void* to, int value, std::size_t n, std::size_t room);

// Every call of the program's code (the plug-in's, JUCE's) reaches these.
void* memcpy(void* to, const void* from, std::size_t n)
{
    if (tCounting)
        tBytesMoved += n;
    return __memcpy_chk(to, from, n, n);
}
void* memmove(void* to, const void* from, std::size_t n)
{
    if (tCounting)
        tBytesMoved += n;
    return __memmove_chk(to, from, n, n);
}
void* memset(void* to, int value, std::size_t n)
{
    if (tCounting)
        tBytesMoved += n;
    return __memset_chk(to, value, n, n);
}
}

namespace {

// Real-time mode at 48 kHz in blocks of 64 (1.33 ms each), playing short bursts of noise so that
// the delay lines hold sound everywhere.
struct BudgetRig
{
    static constexpr int kBlock = 64;
    static constexpr double kRate = 48000.0;

    BudgetRig() : buffer(2, kBlock)
    {
        plugin_test::MessageThread::instance();
        processor.setNonRealtime(false);
        processor.setPlayConfigDetails(2, 2, kRate, kBlock);
        processor.prepareToPlay(kRate, kBlock);
    }
    ~BudgetRig() { processor.releaseResources(); }

    // Plays seconds of audio; returns the most bytes one block moved.
    std::size_t play(double seconds)
    {
        std::size_t worst = 0;
        const auto blocks = static_cast<int>(std::ceil(seconds * kRate / kBlock));
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i, ++position)
            {
                const int64_t t = position % 12000;
                noise = noise * 1664525u + 1013904223u;
                const float white = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
                const float v = t < 2400 ? 0.5f * std::exp(-float(t) / 300.0f) * white : 0.0f;
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, -v);
            }
            tBytesMoved = 0;
            tCounting = true;
            {
                qzv::rt::RealtimeScope audio;
                processor.processBlock(buffer, midi);
            }
            tCounting = false;
            worst = std::max(worst, tBytesMoved);
        }
        return worst;
    }

    void set(int index, float plain)
    {
        processor.getParameterByIndex(index)->setValue(plainToNormalisedWithinRange(index, plain));
    }

    // Until an HQ Mode change has been taken up (the new engine is built in the background), and
    // 0.2 s more; worst: the most bytes one block moved meanwhile.
    bool settleQuality(bool hq, std::size_t& worst)
    {
        for (int tries = 0; tries < 3000; ++tries)
        {
            worst = std::max(worst, play(0.02));
            const auto dsp = processor.getPublicDSP();
            if (dsp->activeIsHighQuality() == hq && !dsp->isSwapPending())
            {
                worst = std::max(worst, play(0.2));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    WYNAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int64_t position = 0;
    uint32_t noise = 99;
};

} // namespace

// Every switch and choice toggled through its values, with HQ Mode off and on, at 64 frames: no
// block moves more than a bounded amount (the blocks' own audio and the lines' share of history
// work spread over the blocks), where one block after Kill Feedback or Kill All used to copy or
// clear the whole history of both lines.
TEST(ProcessorBudgetRealtime, NoSwitchOrChoiceMakesABlockMoveTheDelayHistory)
{
    BudgetRig rig;
    // What one block may move: 4 MB, a third of a 1.33 ms budget at memory speed (about 10 GB/s).
    // The blocks move about 0.5 MB of their own; the history of one buffer of one line is 6 MB,
    // 12 MB in HQ.
    constexpr std::size_t kMostBytesPerBlock = std::size_t(4) << 20;
    constexpr int kHQ = 48;
    std::string worstCase;
    std::size_t worstBytes = 0;
    for (const bool hq : {false, true})
    {
        SCOPED_TRACE(hq ? "HQ on" : "HQ off");
        rig.play(1.0);
        rig.set(kHQ, hq ? 1.0f : 0.0f);
        std::size_t switching = 0;
        ASSERT_TRUE(rig.settleQuality(hq, switching));
        EXPECT_LE(switching, kMostBytesPerBlock) << "HQ Mode";
        rig.play(1.0);
        for (std::size_t i = 0; i < parameterCount; ++i)
        {
            const auto index = int32_t(i);
            const WYParameterSpec& spec = parameterSpecs[i];
            if (spec.mValueTexts.empty() || index == kHQ)
                continue;
            const float low = std::min(parameterMinimum(index), parameterMaximum(index));
            const float high = std::max(parameterMinimum(index), parameterMaximum(index));
            const float start = normalisedToSnappedPlain(index, rig.processor.getParameterByIndex(index)->getValue());
            std::vector<float> values;
            for (float v = std::ceil(low); v <= high; v += 1.0f)
                values.push_back(v);
            values.push_back(start);
            for (const float v : values)
            {
                rig.set(index, v);
                const std::size_t worst = rig.play(0.3);
                EXPECT_LE(worst, kMostBytesPerBlock) << spec.mName << " = " << v;
                if (worst > worstBytes)
                {
                    worstBytes = worst;
                    worstCase = std::string(spec.mName) + " = " + std::to_string(int(v)) + (hq ? ", HQ on" : ", HQ off");
                }
            }
        }
    }
    std::printf("most bytes one block moved: %zu, after %s\n", worstBytes, worstCase.c_str());
}

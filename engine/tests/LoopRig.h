#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/DelayLoop.h"

namespace qzv::test {

// Drives a DelayLoop the way the engine does: host blocks cut into slices of one sub-block at the
// host rate, the line buffer's view re-pointed at each slice, the loop's parameter copy at the start
// of every block and the end-of-block bookkeeping after it. Only the loop's members are touched;
// the engine's own mapping is not involved.
struct LoopRig
{
    std::shared_ptr<QZVResetter> registry = std::make_shared<QZVResetter>();
    std::vector<QZVAbstractDSP::ParameterSlot> params = std::vector<QZVAbstractDSP::ParameterSlot>(71);
    std::unique_ptr<DelayLoop> loop;
    QZVAudioBuffer<float> lines;
    QZVAudioBuffer<float> view;
    uint32_t hostBlock;

    LoopRig(double rate, uint32_t block, uint32_t highQuality = 0, int32_t pannerLatency = 5)
        : lines(2, block), view(lines, 0, 2), hostBlock(block)
    {
        loop = std::make_unique<DelayLoop>(QZVAudioConfig{int32_t(block), rate, registry, 2}, highQuality,
                                           pannerLatency, params);
        clearFlags();
    }

    // What the engine's base records when a parameter is set.
    void setParam(uint32_t index, float v)
    {
        auto& s = params[index];
        if (s.value == v)
            return;
        s.rising = v > s.value;
        s.falling = v < s.value;
        s.previous = s.value;
        s.value = v;
        s.changed = true;
    }

    void clearFlags()
    {
        for (auto& s : params)
        {
            s.changed = s.rising = s.falling = s.takeAsIs = false;
            s.previous = s.value;
        }
    }

    // Delay of a line's repeats in working-rate frames (at least the line's minimum).
    void setDelayFrames(DelayAB& line, double frames) { line.mDelayTarget.set(float(frames - double(line.mMinDelay))); }

    void setTape(float amount, float lofi)
    {
        loop->mTape.setModuleValue(TapeStage::kTapeAmount, amount);
        loop->mTape.setModuleValue(TapeStage::kLofiAmount, lofi);
    }

    void setWobble(float amount, float depth, bool mono)
    {
        loop->mWobble.mWobbleAmount = amount;
        loop->mWobble.mWobbleDepth = depth * loop->mWobble.mWobbleDepthRef;
        loop->mWobble.mWobbleMono = mono ? 1 : 0;
        loop->mWobble.updateWobble();
    }

    void setFilter(float onOff, float amount, float frequency)
    {
        setParam(DelayLoop::kFilterOnOff, onOff);
        setParam(DelayLoop::kFilterAmount, amount);
        setParam(DelayLoop::kFilterFreq, frequency);
    }

    // One host block in place: channel 0 line A's input, channel 1 line B's.
    void process(float* a, float* b, uint32_t n)
    {
        loop->copyLoopParameters(params);
        std::copy(a, a + n, lines.getChannel(0));
        std::copy(b, b + n, lines.getChannel(1));
        const uint32_t slice = uint32_t(loop->mSubBlockLength / loop->mFactor);
        for (uint32_t o = 0; o < n; o += slice)
        {
            view.mChannels[0] = lines.getChannel(0) + o;
            view.mChannels[1] = lines.getChannel(1) + o;
            loop->runSubBlock(view, std::min(slice, n - o));
        }
        std::copy(lines.getChannel(0), lines.getChannel(0) + n, a);
        std::copy(lines.getChannel(1), lines.getChannel(1) + n, b);
        clearFlags();
    }

    // Runs whole signals through in host blocks; the same signal on both lines unless b is given.
    std::vector<std::vector<float>> run(std::vector<float> a, std::vector<float> b = {})
    {
        if (b.empty())
            b = a;
        for (size_t s = 0; s < a.size(); s += hostBlock)
        {
            const uint32_t n = uint32_t(std::min<size_t>(hostBlock, a.size() - s));
            process(a.data() + s, b.data() + s, n);
        }
        return {a, b};
    }
};

} // namespace qzv::test

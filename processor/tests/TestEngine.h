/*
 * The factory from engineFactory builds a TestEngine per call, scaling by one of two factors
 * depending on whether oversampling is zero. Given a probe, each engine adds a record to it when
 * constructed and marks that record when destroyed, so a test can ask on which thread either
 * happened. The probe's mutex and condition variable also form a gate: a test closes it, waits
 * until a build is held there, then opens it to let the constructor finish. process keeps its own
 * observations in plain members of the engine, outside that lock.
 */
#pragma once

// A small engine of the tests' own for the DSP host frame: output = input x a fixed factor (the
// first input channel feeds outputs beyond the inputs), with a probe that records where instances
// are built and destroyed and what they saw.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "processor/QZVAbstractDSP.h"
#include "processor/QZVPublicDSP.h"
#include "productdef/WYValueCurves.h"
#include "vector/QZVKernel.h"

namespace qzv_test {

struct EngineProbe
{
    // Records are never erased, so one outlives its engine and its index stays valid.
    struct Instance
    {
        uint32_t oversampling = 0;
        std::thread::id builtOn;
        std::thread::id destroyedOn;
        bool destroyed = false;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Instance> instances;

    // While closed, building a high-quality instance waits (to hold a rebuild on the worker).
    bool hqGateOpen = true;
    // True only while a constructor is blocked at the gate.
    bool hqBuildWaiting = false;

    // Waits until a high-quality build is held at the closed gate.
    void waitForHeldBuild()
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a build that reached the gate before this call, whose
        // notification has already gone by.
        changed.wait(lock, [this] { return hqBuildWaiting; });
    }

    void openHQGate()
    {
        {
            std::lock_guard lock(mutex);
            hqGateOpen = true;
        }
        changed.notify_all();
    }

    int builtCount()
    {
        std::lock_guard lock(mutex);
        // Counts destroyed instances too, but not a build still held at the gate, which adds its
        // record only afterwards.
        return int(instances.size());
    }
    int destroyedCount()
    {
        std::lock_guard lock(mutex);
        int n = 0;
        for (auto& i : instances)
            n += i.destroyed ? 1 : 0;
        return n;
    }
    // Returns a copy, so the caller can read it without the lock; an index out of range throws.
    Instance instance(std::size_t i)
    {
        std::lock_guard lock(mutex);
        return instances.at(i);
    }
};

class TestEngine : public QZVAbstractDSP
{
public:
    TestEngine(const HostConfig& h, uint32_t oversampling, float factor, std::shared_ptr<EngineProbe> probe)
        : QZVAbstractDSP(h, oversampling, dspParameterSpecs.data(), uint32_t(dspParameterSpecs.size()), 0, 8,
                         [](uint32_t i, float v) { return snapPlainValue(int32_t(i), v); },
                         [](uint32_t i, float v) { return plainToNormalised(int32_t(i), v); }),
          mFactor(factor), mProbe(std::move(probe))
    {
        // Without a probe the engine records nothing and ignores the gate.
        if (!mProbe)
            return;
        std::unique_lock lock(mProbe->mutex);
        if (oversampling != 0 && !mProbe->hqGateOpen)
        {
            mProbe->hqBuildWaiting = true;
            mProbe->changed.notify_all();
            // Waiting releases the mutex, so the test can still query the probe and open the gate
            // meanwhile.
            mProbe->changed.wait(lock, [this] { return mProbe->hqGateOpen; });
            mProbe->hqBuildWaiting = false;
        }
        // Index and record are made under one lock, so concurrent builds get distinct slots. An
        // index is kept rather than a pointer because push_back may move the records.
        mIndex = mProbe->instances.size();
        mProbe->instances.push_back({oversampling, std::this_thread::get_id(), {}, false});
    }

    ~TestEngine() override
    {
        if (!mProbe)
            return;
        std::lock_guard lock(mProbe->mutex);
        mProbe->instances[mIndex].destroyed = true;
        mProbe->instances[mIndex].destroyedOn = std::this_thread::get_id();
    }

    using QZVAbstractDSP::process;
    void process(QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, QZVAudioBuffer<float>&,
                 uint32_t n, bool) override
    {
        if (mBlocks == 0)
        {
            // Stays true only if every parameter is flagged as changed in the very first block;
            // one unchanged parameter clears it for good.
            mFirstBlockAllChanged = true;
            for (const auto& s : mParameters)
                mFirstBlockAllChanged = mFirstBlockAllChanged && s.changed;
            mFirstBlockPlaying = mTransport.playing;
        }
        ++mBlocks;
        mCSRInProcess = vQZV_currentSIMD->getCSR();
        for (uint32_t c = 0; c < output.mNumChannels; ++c)
        {
            // Outputs past the inputs reuse the last input: with one input, output 1 reads min(1,
            // 0) = channel 0.
            const float* in = input.mChannels[std::min(c, input.mNumChannels - 1)];
            float* out = output.mChannels[c];
            if (mFactor == 1.0f)
            {
                // When processing in place at unity gain the samples are already there, and
                // std::copy must not be given its own source as destination.
                if (in != out)
                    std::copy(in, in + n, out);
            }
            else
                for (uint32_t i = 0; i < n; ++i)
                    out[i] = in[i] * mFactor;
        }
    }

    void onReset() override { ++mOnResets; }

    float mFactor;
    std::shared_ptr<EngineProbe> mProbe;
    std::size_t mIndex = 0;
    int mBlocks = 0;
    int mOnResets = 0;
    bool mFirstBlockAllChanged = false;
    bool mFirstBlockPlaying = false;
    int64_t mCSRInProcess = 0;
};

// Ordinary instances scale by ordinaryFactor, high-quality ones by hqFactor.
inline QZVPublicDSP::EngineFactory engineFactory(std::shared_ptr<EngineProbe> probe, float ordinaryFactor,
                                                 float hqFactor)
{
    // The probe is captured by value, so the factory and its engines share ownership of it.
    return [probe, ordinaryFactor, hqFactor](const QZVAbstractDSP::HostConfig& h, uint32_t oversampling) {
        return std::make_shared<TestEngine>(h, oversampling, oversampling != 0 ? hqFactor : ordinaryFactor, probe);
    };
}

inline QZVAbstractDSP::HostConfig hostConfig(int32_t blockSize, double sampleRate, int32_t inputs = 2,
                                             int32_t outputs = 2)
{
    QZVAbstractDSP::HostConfig h;
    h.blockSize = blockSize;
    h.sampleRate = sampleRate;
    h.numInputChannels = inputs;
    h.numOutputChannels = outputs;
    h.inputLayoutIndex = inputs == 1 ? 0 : 1;
    h.outputLayoutIndex = 1;
    h.inputChannelTypes.assign(std::size_t(inputs), 1);
    h.wrapperType = 1;
    return h;
}

} // namespace qzv_test

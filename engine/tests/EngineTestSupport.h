#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "processor/QZVAbstractDSP.h"
#include "vector/vQZV_dazftzSentry.h"

// Shared by the engine's tests, realtime tests and benchmarks.
namespace qzv::test {

// The sanitizers run the engine many times slower: long runs are shortened there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// A host configuration with one or two main input and output channels.
inline QZVAbstractDSP::HostConfig hostConfig(double rate, int32_t block, int32_t inputs = 2, int32_t outputs = 2)
{
    QZVAbstractDSP::HostConfig c;
    c.blockSize = block;
    c.sampleRate = rate;
    c.numInputChannels = inputs;
    c.numOutputChannels = outputs;
    c.inputLayoutIndex = inputs == 1 ? 0 : 1;
    c.outputLayoutIndex = outputs == 1 ? 0 : 1;
    c.inputChannelTypes.assign(size_t(inputs), 0);
    return c;
}

// One block of n frames as the host frame runs it, under the denormal guard: the active-state
// update, the process, the post-process and the block's flags cleared.
inline void runBlock(QZVAbstractDSP& dsp, QZVAudioBuffer<float>& in, QZVAudioBuffer<float>& out,
                     QZVAudioBuffer<float>& sidechain, uint32_t n)
{
    vQZV_dazftzSentry guard;
    dsp.updateActiveState();
    dsp.process(in, out, sidechain, n, false);
    dsp.postProcess(out, n);
    dsp.clearBlockFlags();
}

// Every meter the visualisers read subscribed and the channel open, as with the editor showing: the
// meter writes are part of the audio path.
inline void subscribeEveryMeter(QZVAbstractDSP& dsp, uint32_t capacity)
{
    for (uint32_t id : {0u, 2u, 4u, 6u, 7u})
        dsp.mMeters->subscribe(id, 0, [](const MeterData&) {}, capacity);
    for (uint32_t id : {2u, 4u})
        dsp.mMeters->subscribe(id, 1, [](const MeterData&) {}, capacity);
    dsp.mMeters->open();
}

// The largest magnitude in x[from, to).
template <typename T>
T peak(const std::vector<T>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    T m = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

// Where the first largest magnitude in x[from, to) is.
template <typename T>
size_t peakIndex(const std::vector<T>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    size_t best = from;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

} // namespace qzv::test

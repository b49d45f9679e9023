// Whole blocks of the product engine inside the realtime sanitizer's bracket, with parameter
// changes, host tempi, transport starts, kills, holds, meters and a reset: any allocation, free,
// lock or blocking call ends the program with a report. The engine is built outside, as the host
// frame builds it; the first blocks run while the spring loader may still be working.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"
#include "platform/RealtimeCheck.h"
#include "productdef/WYProductDefinition.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

using qzv::test::hostConfig;
using qzv::test::subscribeEveryMeter;

void runBlocks(QZV0052DSP& dsp, QZVAudioBuffer<float>& in, QZVAudioBuffer<float>& out, std::mt19937& rng,
               int blocks, int firstBlock)
{
    QZVAudioBuffer<float> sidechain(0, 0);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<uint32_t> size(0, in.mNumFrames);
    // Values drawn before the bracket: the draws themselves are the test's, not the engine's.
    std::vector<float> draws(size_t(blocks) * 80);
    for (float& d : draws)
        d = unit(rng);
    std::vector<uint32_t> sizes(static_cast<size_t>(blocks));
    for (uint32_t& s : sizes)
        s = size(rng);

    qzv::rt::RealtimeScope bracket;
    for (int b = 0; b < blocks; ++b)
    {
        const int k = firstBlock + b;
        const float* d = &draws[size_t(b) * 80];
        const uint32_t n = sizes[size_t(b)];
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
                in.getChannel(c)[i] = std::sin(0.01f * float(k * 512 + int(i))) * (d[c] - 0.5f);
        switch (k % 12)
        {
        case 0: // everything at once
            for (uint32_t i = 0; i < QZV0052DSP::kParameterCount; ++i)
                if (i != 48)
                    dsp.setParameter(i, true, normalisedToSnappedPlain(int32_t(i), d[2 + i % 70]));
            break;
        case 3: dsp.setParameter(19, true, float(k / 12 % 2)); break; // Kill All
        case 5: dsp.setParameter(20, true, float(k / 12 % 2)); break; // Kill Feedback
        case 7: dsp.setParameter(21, true, float(k / 12 % 2)); break; // Infinite Hold
        case 8: dsp.setParameter(22, true, float(k / 12 % 2)); break; // Spring Hold
        case 9:
            dsp.setTempoAndPosition(double(k), k % 5 == 0 ? std::numeric_limits<double>::quiet_NaN() : 40.0 + double(d[3]) * 200.0);
            break;
        case 10: dsp.setPlaying(k / 12 % 2 == 0); break;
        default: break;
        }
        {
            vQZV_dazftzSentry guard;
            dsp.updateActiveState();
            dsp.process(in, out, sidechain, n, false);
            dsp.postProcess(out, n);
            dsp.clearBlockFlags();
        }
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(out.getChannel(c)[i]));
        // The second reset comes with the spring's convolvers loaded: their tails are cleared too.
        if (k == 150 || k == 450)
            dsp.reset();
    }
}

TEST(ProductEngineRealtime, BlocksWithParameterChangesNeitherAllocateNorLockNorWait)
{
    for (uint32_t hq : {0u, 1u})
    {
        const int32_t block = 512;
        auto dsp = std::make_unique<QZV0052DSP>(hostConfig(hq != 0 ? 44100.0 : 48000.0, block), hq);
        dsp->reset();
        subscribeEveryMeter(*dsp, uint32_t(block));

        QZVAudioBuffer<float> in(2, uint32_t(block)), out(2, uint32_t(block));
        std::mt19937 rng(hq + 1);
        // At once after construction: the loader may still be reading the responses.
        runBlocks(*dsp, in, out, rng, 200, 0);
        // And with the spring's convolvers in place.
        dsp->mSpring.waitForLoader();
        ASSERT_TRUE(dsp->mSpring.isLoaded());
        dsp->setParameter(15, true, 80.0f);
        dsp->setParameter(44, true, 1.0f);
        runBlocks(*dsp, in, out, rng, 400, 200);
        dsp->mMeters->close();
    }
}

} // namespace

// The FFT equaliser's audio path inside the realtime sanitizer's bracket: processing in float and
// double, curve changes (each one a design and a crossfade), crossfade time and reset. Only setup,
// which builds everything, runs outside, as it does off the audio thread.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/QZVFAMEQ.h"
#include "platform/RealtimeCheck.h"

namespace {

constexpr uint32_t kBlock = 256;

struct Shape
{
    uint32_t n;
    bool linear;
};

TEST(FAMEQRealtime, ProcessAndCurveChanges)
{
    // A fresh equaliser runs the same schedule of changes for each shape; the smallest has n equal
    // to the block length.
    for (const Shape s : {Shape{8192, false}, Shape{2048, true}, Shape{256, false}})
    {
        QZVFAMEQ<float, double> eq;
        eq.setup(QZVAudioConfig{int32_t(kBlock), 48000.0, nullptr, 2}, s.n, s.linear, 1.0);
        eq.partitionThresholdDb = -60.0f;
        // Asked after setup, because it sizes the arrays that getBinFrequencies fills and
        // setMagnitudes reads, and these must be allocated before the bracket opens.
        const uint32_t m = eq.getNumMagnitudes();
        std::vector<double> curve(m), bins(m);
        std::vector<double> frequencies = {40.0, 400.0, 4000.0, 16000.0};
        const std::vector<double> db = {3.0, -2.0, 6.0, -12.0};
        QZVAudioBuffer<float> buffer(2, kBlock);
        QZVAudioBuffer<double> doubles(2, kBlock);
        double energy = 0.0;
        {
            qzv::rt::RealtimeScope bracket;
            eq.getBinFrequencies(bins.data());
            for (int block = 0; block < 200; ++block)
            {
                // Curves arrive on two schedules: per-bin magnitudes here at blocks 3, 28 and so
                // on up to 178, and four points through setCurve at 17, 57 and so on up to 177. At
                // 177 and 178 one change directly follows the other.
                if (block % 25 == 3)
                {
                    for (uint32_t k = 0; k < m; ++k)
                        curve[k] = 6.0 * std::sin(0.01 * double(k) * double(block + 1));
                    eq.setMagnitudes(curve.data());
                }
                if (block % 40 == 17)
                    eq.setCurve(frequencies.data(), db.data(), 4);
                if (block == 60)
                    eq.setCrossfadeTime(20.0);
                // The null curve set at block 120 stays until the next setMagnitudes, at block
                // 128.
                if (block == 120)
                    eq.setMagnitudes(nullptr);
                if (block == 150)
                    eq.reset();
                for (uint32_t c = 0; c < 2; ++c)
                    for (uint32_t i = 0; i < kBlock; ++i)
                    {
                        buffer.getChannel(c)[i] = float(std::sin(0.03 * (i + kBlock * block) + c));
                        doubles.getChannel(c)[i] = std::sin(0.05 * (i + kBlock * block) - c);
                    }
                eq.process(buffer, block % 3 == 0 ? kBlock : 100 + uint32_t(block));
                eq.process(doubles, kBlock);
                // Takes one sample a block, squared and summed. A NaN or infinity cannot leave the
                // sum again, so the single finite check after the bracket covers sample 7 of all
                // 200 blocks.
                energy += double(buffer.getChannel(0)[7]) * double(buffer.getChannel(0)[7]);
            }
        }
        EXPECT_TRUE(std::isfinite(energy));
        EXPECT_GT(energy, 0.0);
    }
}

} // namespace

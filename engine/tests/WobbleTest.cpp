#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "engine/DelayAB.h"
#include "engine/Wobble.h"

namespace {

struct Generator
{
    std::shared_ptr<QZVResetter> registry = std::make_shared<QZVResetter>();
    WobbleGenerator wobble;

    Generator(double rate, int32_t subBlock) : wobble(QZVAudioConfig{subBlock, rate, registry, 2}) {}

    void set(float amount, float depthFraction, bool mono)
    {
        wobble.mWobbleAmount = amount;
        wobble.mWobbleDepth = depthFraction * wobble.mWobbleDepthRef;
        wobble.mWobbleMono = mono ? 1 : 0;
        wobble.updateWobble();
    }

    // Runs whole sub-blocks; returns both channels' offsets.
    std::vector<std::vector<double>> run(size_t frames)
    {
        const uint32_t block = wobble.mWobbleBuffer.mNumFrames;
        std::vector<std::vector<double>> out(2);
        for (size_t done = 0; done < frames; done += block)
        {
            wobble.generate(block);
            for (uint32_t c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), wobble.mWobbleBuffer.getChannel(c),
                              wobble.mWobbleBuffer.getChannel(c) + block);
        }
        return out;
    }
};

// |H| of the smoothing filter's (normalised) section at f.
double sectionGain(const QZVBiquad<double>& filter, double f, double rate)
{
    const double* c = filter.mCoefficients.data();
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / rate);
    return std::abs((c[0] + c[1] * z1 + c[2] * z1 * z1) / (1.0 + c[3] * z1 + c[4] * z1 * z1));
}

double peakOf(const std::vector<double>& x)
{
    double m = 0.0;
    for (double v : x)
        m = std::max(m, std::fabs(v));
    return m;
}

} // namespace

// The two ends of "Tape Wobble": 0.55 Hz with a 20 dB resonance, 13.70 Hz with 7.5 dB. The
// smoothing filter's response peaks at the rate with that gain.
TEST(Wobble, RateAndResonanceAtBothEndsOfTheRange)
{
    struct Case
    {
        float amount;
        double rate;
        double resonanceDb;
    };
    for (const Case& c : {Case{0.0f, 0.55, 20.0}, Case{1.0f, 13.70, 7.5}})
    {
        EXPECT_NEAR(WobbleGenerator::wobbleRate(c.amount), c.rate, 0.005) << c.amount;
        Generator g(48000.0, 136);
        g.set(c.amount, 1.0f, false);
        const QZVBiquad<double>& filter = *g.wobble.mWobbleFilter.mFilters[1];
        const double nu = WobbleGenerator::wobbleRate(c.amount);
        EXPECT_NEAR(20.0 * std::log10(sectionGain(filter, nu, 48000.0)), c.resonanceDb, 0.05) << c.amount;
        // Below the rate the filter passes, far above it rejects.
        EXPECT_NEAR(sectionGain(filter, nu / 100.0, 48000.0), 1.0, 0.01);
        EXPECT_LT(sectionGain(filter, nu * 10.0, 48000.0), 0.1);
    }
}

// The largest offset is 115 ms at the working rate, rounded; the lines' buffers have exactly this
// margin beyond their 8 seconds.
TEST(Wobble, ClipInFramesMatchesTheLinesMargin)
{
    struct Case
    {
        double rate;
        int32_t subBlock;
        float clip;
    };
    for (const Case& c : {Case{44100.0, 128, 5092.0f}, Case{48000.0, 136, 5542.0f}})
    {
        Generator g(c.rate, c.subBlock);
        EXPECT_EQ(g.wobble.mWobbleClip, c.clip) << c.rate;
        auto registry = std::make_shared<QZVResetter>();
        const float r = static_cast<float>(c.rate) / 1000.0f;
        DelayAB line(QZVAudioConfig{c.subBlock, c.rate, registry, 2}, c.subBlock, 1, 5, std::floor(r * 3.125f),
                     std::ceil(r * 8000.0f));
        EXPECT_EQ(double(line.mCapacity) - double(std::ceil(r * 8000.0f)), double(c.clip)) << c.rate;
    }
}

// However deep the walk, no offset beyond the clip reaches a line.
TEST(Wobble, OffsetsNeverExceedTheClip)
{
    Generator g(44100.0, 128);
    g.set(0.05f, 1.0f, false);
    g.wobble.mWobbleDepth = 1.0e7f; // far beyond the parameter's reach
    g.wobble.updateWobble();
    const auto out = g.run(44100 * 20);
    for (const auto& channel : out)
    {
        EXPECT_LE(peakOf(channel), double(g.wobble.mWobbleClip));
        EXPECT_EQ(peakOf(channel), double(g.wobble.mWobbleClip)); // it is actually reached
    }
}

// With the tape off (depth 0) or the wobble at 0 the walk holds at 0 and the offsets decay to 0.
TEST(Wobble, NoDepthOrNoWobbleDecaysToZero)
{
    struct Case
    {
        float amount;
        float depth;
    };
    for (const Case& c : {Case{0.5f, 0.0f}, Case{0.0f, 1.0f}})
    {
        Generator g(48000.0, 136);
        g.set(0.5f, 1.0f, false);
        g.run(48000 * 5);
        g.set(c.amount, c.depth, false);
        EXPECT_EQ(g.wobble.mWalkBounds[0], 0.0);
        EXPECT_EQ(g.wobble.mWalkBounds[1], 0.0);
        EXPECT_EQ(g.wobble.mWobbleNoise.mMuted, c.depth == 0.0f);
        g.run(48000 * 30);
        const auto tail = g.run(48000);
        EXPECT_LT(peakOf(tail[0]), 1e-6) << c.amount << " " << c.depth;
        EXPECT_LT(peakOf(tail[1]), 1e-6) << c.amount << " " << c.depth;
    }
}

// Mono gives both lines the same offsets; stereo gives them independent walks.
TEST(Wobble, MonoSharesOneWalkStereoHasTwo)
{
    for (bool mono : {true, false})
    {
        Generator g(48000.0, 136);
        g.set(0.3f, 1.0f, mono);
        const auto out = g.run(48000 * 4);
        double diff = 0.0, energy = 0.0;
        for (size_t i = 0; i < out[0].size(); ++i)
        {
            diff = std::max(diff, std::fabs(out[0][i] - out[1][i]));
            energy += out[0][i] * out[0][i];
        }
        EXPECT_GT(energy, 0.0);
        if (mono)
            EXPECT_EQ(diff, 0.0);
        else
            EXPECT_GT(diff, 1.0);
    }
}

// The same reseed gives the same wobble; an empty sub-block still draws, so it shifts the sequence.
TEST(Wobble, ReseedReproducesAndEmptyBlocksDraw)
{
    Generator a(48000.0, 136), b(48000.0, 136), c(48000.0, 136);
    for (Generator* g : {&a, &b, &c})
    {
        g->set(0.4f, 1.0f, false);
        g->run(48000);
    }
    a.wobble.reseed(12345u);
    b.wobble.reseed(12345u);
    c.wobble.reseed(12345u);
    c.wobble.generate(0);
    const auto ra = a.run(48000), rb = b.run(48000), rc = c.run(48000);
    EXPECT_EQ(ra, rb);
    EXPECT_NE(ra[0], rc[0]);
}

// The walk's noise: centred, uniform over about +-0.25 a d per step, zeros when muted.
TEST(Wobble, NoiseIsCentredAndScaled)
{
    QZVNoiseTable noise(256, 0);
    noise.mScale = 1.0 / 1073741823.0; // a step of about +-1
    std::vector<double> out(256);
    double lo = 1.0, hi = -1.0, sum = 0.0;
    size_t count = 0;
    for (int b = 0; b < 2000; ++b)
    {
        fillWobbleNoise(noise, out.data(), 256);
        for (double v : out)
        {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
            ++count;
        }
    }
    EXPECT_GT(lo, -1.0 - 1e-9);
    EXPECT_LT(hi, 1.0 + 1e-9);
    EXPECT_LT(lo, -0.99);
    EXPECT_GT(hi, 0.99);
    EXPECT_NEAR(sum / double(count), 0.0, 0.01);

    noise.mMuted = true;
    const std::vector<double> before(noise.mTable.data(), noise.mTable.data() + 256);
    fillWobbleNoise(noise, out.data(), 256);
    EXPECT_EQ(out, std::vector<double>(256, 0.0));
    EXPECT_EQ(before, std::vector<double>(noise.mTable.data(), noise.mTable.data() + 256));
}

// Every table entry the block uses steps its own congruential sequence, bit for bit the scalar
// formula (whichever instruction set runs it), and the outputs are those entries centred and
// scaled; one and two channels per sample, at lengths that leave remainders to the vector steps.
TEST(Wobble, NoiseSequencesAreTheScalarFormulaBitForBit)
{
    struct Case
    {
        uint32_t stereo;
        uint32_t n;
    };
    for (const Case c : {Case{0, 256}, Case{0, 61}, Case{1, 256}, Case{1, 7}})
    {
        SCOPED_TRACE(testing::Message() << "stereo " << c.stereo << ", n " << c.n);
        QZVNoiseTable noise(256, c.stereo);
        noise.reseed(1234);
        noise.mGain = 0.75;
        std::vector<double> out(c.n);
        for (int b = 0; b < 5; ++b)
        {
            // The model: the table as it was, with the next entry redrawn from a copy of the generator.
            const uint32_t bank = noise.mBlockSize * noise.mChannels;
            std::vector<double> model(noise.mTable.data(), noise.mTable.data() + bank);
            QZVRandom draw = noise.mRandom;
            const uint32_t redrawn = noise.mPosition + 1 >= bank ? 0 : noise.mPosition + 1;
            model[redrawn] = draw.uniformInline(0.0, 1.0) * 2147483647.0;
            fillWobbleNoise(noise, out.data(), c.n);
            ASSERT_EQ(noise.mPosition, redrawn);
            for (uint32_t i = 0; i < c.n * noise.mChannels; ++i)
            {
                double x = model[i] * 2147483629.0 + 2147483587.0;
                x *= 4.656612875245797e-10;
                x -= std::floor(x);
                model[i] = x * 2147483647.0;
            }
            for (uint32_t i = 0; i < bank; ++i)
                ASSERT_EQ(noise.mTable[i], model[i]) << "entry " << i;
            const double scale = noise.mScale * noise.mGain;
            for (uint32_t i = 0; i < c.n; ++i)
            {
                const double expected =
                    noise.mChannels == 1
                        ? (model[i] - 1073741823.0) * scale
                        : ((model[2 * i] - 1073741823.0) + (model[2 * i + 1] - 1073741823.0)) * (scale * 0.5);
                ASSERT_EQ(out[i], expected) << "output " << i;
            }
        }
    }
}

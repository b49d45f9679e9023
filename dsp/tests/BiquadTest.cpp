// Biquad filter units: measured responses, the crossfade on a change, section layout, per-channel
// filters, and the gliding filter's orders, glides and design interval.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "FilterResponse.h"
#include "dsp/QZVBiquad.h"

namespace {

using qzv::test::db;
using qzv::test::design;
using qzv::test::response;

QZVAudioConfig config(int32_t blockSize, double fs, uint32_t channels = 1,
                      std::shared_ptr<QZVResetter> registry = nullptr)
{
    return QZVAudioConfig{blockSize, fs, std::move(registry), channels};
}

// The amplitude of the sinusoid of angular frequency w (per sample) in y[start ..], by least
// squares on a cosine and a sine: exact for a pure sinusoid whatever the window.
double sineAmplitude(const std::vector<double>& y, size_t start, double w)
{
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (size_t n = start; n < y.size(); ++n)
    {
        const double c = std::cos(w * double(n)), s = std::sin(w * double(n));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y[n] * c;
        ys += y[n] * s;
    }
    const double det = cc * ss - cs * cs;
    return std::hypot((yc * ss - ys * cs) / det, (ys * cc - yc * cs) / det);
}

template <typename T>
class BiquadTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BiquadTyped, FloatTypes);

// Sine waves through the unit, measured at steady state, against the analytic magnitude.
TYPED_TEST(BiquadTyped, MeasuredResponseMatchesTheDesign)
{
    using T = TypeParam;
    const double fs = 48000;
    struct Case
    {
        const char* name;
        std::vector<QZVFilterSpec> specs;
    };
    const std::vector<Case> cases = {
        {"Butterworth low-pass 4 at 1 kHz", {{1000, 0, 0.7, 4, kQZVButterworthLowPass, false}}},
        {"Butterworth high-pass 3 at 500 Hz", {{500, 0, 0.7, 3, kQZVButterworthHighPass, false}}},
        {"peak +9 dB at 2 kHz and low shelf -6 dB at 200 Hz",
         {{2000, 9, 1.5, 0, kQZVPeaking, false}, {200, -6, 1, 0, kQZVLowShelf, false}}},
        {"high shelf +4 dB at 6 kHz", {{6000, 4, 0.8, 0, kQZVHighShelf, false}}},
    };
    const double tolerance = std::is_same_v<T, float> ? 2e-3 : 1e-6; // dB
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<QZVFilterSection> all;
        for (const QZVFilterSpec& s : c.specs)
            for (const QZVFilterSection& sec : design(s.type, fs, s.frequency, s.gain, s.q, s.order))
                all.push_back(sec);
        for (double f : {100.0, 250.0, 1000.0, 2000.0, 4000.0, 12000.0})
        {
            QZVBiquad<T> filter(config(512, fs), 8, false);
            filter.setFilters(c.specs.data(), uint32_t(c.specs.size()));
            const double w = 2 * M_PI * f / fs;
            std::vector<double> out;
            std::vector<T> block(512);
            for (size_t n0 = 0; n0 < 24576; n0 += 512)
            {
                for (size_t i = 0; i < 512; ++i)
                    block[i] = static_cast<T>(std::sin(w * double(n0 + i)));
                filter.process(block.data(), 512);
                out.insert(out.end(), block.begin(), block.end());
            }
            EXPECT_NEAR(db(sineAmplitude(out, 16384, w)), db(std::abs(response(all, f, fs))), tolerance) << f << " Hz";
        }
    }
}

// A change with smoothing: the old filter at the start of the next block, the new one
// ceil(0.15 fs) samples later, and nothing sudden in between. Old: unity; new: inverted unity, so
// a constant input shows the crossfade itself.
TYPED_TEST(BiquadTyped, ACrossfadeHandsOverInFifteenHundredthsOfASecond)
{
    using T = TypeParam;
    struct Case
    {
        double fs;
        uint32_t length;
    };
    for (const Case& c : {Case{22050, 3308}, Case{44100, 6615}, Case{48000, 7200}, Case{96000, 14400}})
    {
        SCOPED_TRACE(c.fs);
        const uint32_t block = 256;
        QZVBiquad<T> filter(config(block, c.fs), 2, true);
        const QZVFilterSpec unity{1000, 0, 0.7, 0, kQZVGain, false};
        const QZVFilterSpec inverted{1000, 0, 0.7, 0, kQZVGain, true};
        std::vector<T> x(block);
        filter.setFilters(&unity, 1);
        std::fill(x.begin(), x.end(), T(1));
        filter.process(x.data(), block);

        filter.setFilters(&inverted, 1);
        std::vector<T> out((c.length / block + 3) * block);
        for (size_t start = 0; start < out.size(); start += block)
        {
            std::fill(x.begin(), x.end(), T(1));
            filter.process(x.data(), block);
            std::copy(x.begin(), x.end(), out.begin() + std::ptrdiff_t(start));
        }
        const T first = out.at(0), beforeLast = out.at(c.length - 2), last = out.at(c.length - 1);
        EXPECT_GT(first, T(0.9999));
        EXPECT_GT(beforeLast, T(-1));
        EXPECT_EQ(last, T(-1));
        for (size_t n = c.length; n < out.size(); ++n)
            ASSERT_EQ(out[n], T(-1)) << n;
        // The smoothstep's steepest step: 1.5 / length of the change of 2.
        for (size_t n = 1; n < out.size(); ++n)
            ASSERT_LE(std::fabs(double(out[n]) - double(out[n - 1])), 3.0 / c.length * 1.01) << n;
        EXPECT_FALSE(filter.mCrossfade->isEasing());
    }
}

// Right after construction or a reset a change needs no crossfade: nothing was playing through the
// old filter.
TYPED_TEST(BiquadTyped, TheFirstDesignAfterConstructionOrResetTakesEffectAtOnce)
{
    using T = TypeParam;
    const QZVFilterSpec inverted{1000, 0, 0.7, 0, kQZVGain, true};
    const QZVFilterSpec half{1000, -6.020599913279624, 0.7, 0, kQZVGain, false};
    for (bool smooth : {true, false})
    {
        QZVBiquad<T> filter(config(64, 48000), 1, smooth);
        std::vector<T> x(64, T(1));
        filter.setFilters(&inverted, 1);
        filter.process(x.data(), 64);
        for (T v : x)
            ASSERT_EQ(v, T(-1)) << smooth;
        filter.reset();
        filter.setFilters(&half, 1);
        std::fill(x.begin(), x.end(), T(1));
        filter.process(x.data(), 64);
        for (T v : x)
            ASSERT_NEAR(double(v), 0.5, 1e-7) << smooth;
    }
}

TEST(Biquad, ChangesDuringACrossfadeWaitAndOnlyTheLatestIsLoaded)
{
    const uint32_t block = 480;
    QZVBiquad<double> filter(config(block, 48000), 1, true);
    std::vector<double> x(block);
    auto run = [&](const QZVFilterSpec* spec) {
        if (spec)
            filter.setFilters(spec, 1);
        std::fill(x.begin(), x.end(), 1.0);
        filter.process(x.data(), block);
        return x;
    };
    const QZVFilterSpec g0{1000, 0, 0.7, 0, kQZVGain, false}, g6{1000, 6.0206, 0.7, 0, kQZVGain, false},
        gm6{1000, -6.0206, 0.7, 0, kQZVGain, false}, g12{1000, 12.0412, 0.7, 0, kQZVGain, false};
    run(&g0);
    run(&g6); // starts a crossfade of 15 blocks
    run(&gm6);
    run(&g12); // both wait; only this one will be loaded
    for (int i = 0; i < 12; ++i)
        run(nullptr);
    EXPECT_NEAR(x[block - 1], 2.0, 1e-4); // the first change has arrived
    run(nullptr);                          // the block after: both still run, then the new one is current
    const std::vector<double> next = run(nullptr); // the waiting change starts from 2 towards 4
    EXPECT_GT(next[block - 1], 2.0);
    for (int i = 0; i < 16; ++i)
        run(nullptr);
    EXPECT_NEAR(x[0], std::pow(10.0, 12.0412 / 20), 1e-12);
}

TEST(Biquad, WithoutSmoothingANewFilterStartsFromSilenceInTheNextBlock)
{
    const uint32_t block = 128;
    QZVBiquad<double> filter(config(block, 48000), 4, false);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<double> x(block);
    const QZVFilterSpec lp{800, 0, 0.7, 4, kQZVButterworthLowPass, false};
    const QZVFilterSpec hp{3000, 0, 0.7, 3, kQZVButterworthHighPass, false};
    filter.setFilters(&lp, 1);
    for (int i = 0; i < 3; ++i)
    {
        for (double& v : x)
            v = noise(rng);
        filter.process(x.data(), block);
    }
    filter.setFilters(&hp, 1);
    for (double& v : x)
        v = noise(rng);
    std::vector<double> expected = x;
    filter.process(x.data(), block);

    vQZV_biquad::Vectorized<double> fresh(4);
    std::vector<double> c;
    for (const QZVFilterSection& s : design(1, 48000, 3000, 0, 0.7, 3))
        c.insert(c.end(), {s[0] / s[3], s[1] / s[3], s[2] / s[3], s[4] / s[3], s[5] / s[3]});
    fresh.setCoefficients(2, c.data());
    fresh.process(expected.data(), block);
    for (uint32_t i = 0; i < block; ++i)
        ASSERT_NEAR(x[i], expected[i], 1e-14) << i;
}

TEST(Biquad, DescriptionsFillSectionsInOrderAndNeverPastTheCapacity)
{
    const std::vector<QZVFilterSpec> specs = {
        {700, 0, 0.7, 1, kQZVButterworthLowPass, false},
        {2000, 0, 0.7, 4, kQZVButterworthHighPass, false},
        {2000, 0, 0.7, 4, kQZVNoFilter, false},
        {5000, 3, 2, 0, kQZVPeaking, true},
    };
    std::vector<QZVFilterSection> expected;
    for (const QZVFilterSpec& s : specs)
        for (const QZVFilterSection& sec : design(s.type, 48000, s.frequency, s.gain, s.q, s.order, s.invert))
            expected.push_back(sec);
    ASSERT_EQ(expected.size(), 4u);

    for (uint32_t capacity : {6u, 4u, 3u, 1u, 0u})
    {
        SCOPED_TRACE(capacity);
        QZVBiquad<float> filter(config(64, 48000), capacity, true);
        filter.setFilters(specs.data(), uint32_t(specs.size()));
        EXPECT_EQ(filter.mActiveSections, std::min(capacity, 4u));
        for (uint32_t k = 0; k < capacity; ++k)
        {
            const double* c = filter.mCoefficients.data() + 5 * k;
            if (k < 4)
            {
                const QZVFilterSection& s = expected[k];
                const double n[5] = {s[0] / s[3], s[1] / s[3], s[2] / s[3], s[4] / s[3], s[5] / s[3]};
                for (int i = 0; i < 5; ++i)
                    EXPECT_EQ(c[i], n[i]) << "section " << k;
            }
            else
                for (int i = 0; i < 5; ++i)
                    EXPECT_EQ(c[i], i == 0 ? 1.0 : 0.0) << "section " << k;
        }
    }
}

TEST(Biquad, PerChannelFiltersAreResetWithTheirUnit)
{
    auto registry = std::make_shared<QZVResetter>();
    QZVBiquadM<double> filters(config(64, 48000, 3, registry), 2, false);
    ASSERT_EQ(filters.mFilters.size(), 3u);
    EXPECT_EQ(registry->mUnits.size(), 1u); // the channels sit in the unit's own registry
    const QZVFilterSpec lp{500, 0, 0.7, 4, kQZVButterworthLowPass, false};
    std::vector<double> x(64);
    for (auto& f : filters.mFilters)
    {
        f->setFilters(&lp, 1);
        std::fill(x.begin(), x.end(), 1.0);
        f->process(x.data(), 64);
    }
    resetRegisteredUnits(*registry);
    for (auto& f : filters.mFilters)
    {
        std::fill(x.begin(), x.end(), 0.0);
        f->process(x.data(), 64);
        for (double v : x)
            ASSERT_EQ(v, 0.0); // no ringing left in any channel
    }
}

// A stereo pair run together gives each channel's own bits, through design changes, crossfades
// and section counts that differ between the channels (which run them one at a time).
TEST(Biquad, APairRunTogetherMatchesItsChannelsRunAlone)
{
    struct Change
    {
        uint32_t block;
        QZVFilterSpec left, right;
    };
    const QZVFilterSpec lp4{900, 0, 0.7, 4, kQZVButterworthLowPass, false};
    const QZVFilterSpec lp2{1500, 0, 0.7, 2, kQZVButterworthLowPass, false};
    const QZVFilterSpec peak{2000, 6, 1.5, 2, kQZVPeaking, false};
    const QZVFilterSpec hp3{300, 0, 0.7, 3, kQZVButterworthHighPass, false};
    // A Q below zero puts the poles outside the unit circle: the output runs off to infinity.
    const QZVFilterSpec unstable{1000, 0, -0.5, 2, kQZVLowPass, false};
    const std::vector<Change> changes = {
        {0, lp4, lp4},   // the same design on both
        {5, lp4, hp3},   // different designs, different section counts
        {40, lp2, peak}, // equal counts again, mid-signal
        {80, peak, peak},
        {120, unstable, lp2}, // one side runs off to infinity, more than once: each time its
                              // output and state are cleared, and the other side runs on
    };
    for (bool smooth : {true, false})
    {
        SCOPED_TRACE(smooth ? "smoothed" : "not smoothed");
        QZVBiquadM<double> together(config(64, 48000, 2), 4, smooth);
        QZVBiquadM<double> alone(config(64, 48000, 2), 4, smooth);
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> d(-1.0, 1.0);
        size_t next = 0;
        for (uint32_t block = 0; block < 420; ++block)
        {
            if (next < changes.size() && changes[next].block == block)
            {
                for (auto* m : {&together, &alone})
                {
                    m->mFilters[0]->setFilters(&changes[next].left, 1);
                    m->mFilters[1]->setFilters(&changes[next].right, 1);
                }
                ++next;
            }
            const uint32_t n = block % 7 == 3 ? 17 : 64; // a short block now and then
            std::vector<double> l(n), r(n);
            for (uint32_t i = 0; i < n; ++i)
                l[i] = d(rng), r[i] = d(rng);
            auto l2 = l, r2 = r;
            together.processPair(l.data(), r.data(), n);
            alone.mFilters[0]->process(l2.data(), n);
            alone.mFilters[1]->process(r2.data(), n);
            ASSERT_EQ(0, std::memcmp(l.data(), l2.data(), n * sizeof(double))) << "block " << block;
            ASSERT_EQ(0, std::memcmp(r.data(), r2.data(), n * sizeof(double))) << "block " << block;
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "block " << block << ", sample " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// QZVBiquadS

// Reference: cascades of the given designs run sample by sample, mixed with a fixed weight.
struct MixedReference
{
    MixedReference(const std::vector<QZVFilterSection>& a, const std::vector<QZVFilterSection>& b, double weight)
        : first(8), second(8), w(weight)
    {
        load(first, a);
        load(second, b);
    }

    static void load(vQZV_biquad::Scalar<double>& cascade, const std::vector<QZVFilterSection>& sections)
    {
        std::vector<double> c;
        for (const QZVFilterSection& s : sections)
            c.insert(c.end(), {s[0] / s[3], s[1] / s[3], s[2] / s[3], s[4] / s[3], s[5] / s[3]});
        cascade.setCoefficients(uint32_t(sections.size()), c.data());
    }

    double operator()(double x)
    {
        double y1 = x, y2 = x;
        first.processSample(&y1);
        second.processSample(&y2);
        return y1 * w + y2 * (1 - w);
    }

    vQZV_biquad::Scalar<double> first, second;
    double w;
};

void fillNoise(QZVAudioBuffer<double>& b, std::mt19937& rng, uint32_t n)
{
    std::uniform_real_distribution<double> noise(-1, 1);
    for (uint32_t c = 0; c < b.mNumChannels; ++c)
        for (uint32_t i = 0; i < n; ++i)
            b.getChannel(c)[i] = noise(rng);
}

// A continuous order mixes the two designs of neighbouring orders, also after the unit returns to
// block processing; with capacity 1 any order of 2 or more is the pure order-2 design.
TEST(BiquadS, ContinuousOrdersMixNeighbouringDesigns)
{
    struct Case
    {
        uint32_t capacity;
        double order;
        double even, odd, weightOfEven;
    };
    for (const Case& c : {Case{1, 1.5, 2, 1, 0.5}, Case{1, 2.0, 2, 1, 1.0}, Case{1, 5.0, 2, 1, 1.0},
                          Case{4, 3.25, 4, 3, 0.25}, Case{4, 6.0, 6, 7, 1.0}, Case{3, 0.5, 0, 1, 0.5}})
    {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " order " << c.order);
        const uint32_t block = 64;
        QZVBiquadS<double> filter(config(block, 48000, 2), c.capacity);
        filter.setParameters(kQZVButterworthLowPass, 1500, 0, 0.7, c.order);
        MixedReference left(design(0, 48000, 1500, 0, 0.7, c.even), design(0, 48000, 1500, 0, 0.7, c.odd),
                            c.weightOfEven);
        QZVAudioBuffer<double> buffer(2, block);
        std::mt19937 rng(1);
        for (int b = 0; b < 5; ++b)
        {
            fillNoise(buffer, rng, block);
            const std::vector<double> in(buffer.getChannel(0), buffer.getChannel(0) + block);
            filter.process(buffer, block);
            for (uint32_t i = 0; i < block; ++i)
                ASSERT_NEAR(buffer.getChannel(0)[i], left(in[i]), 1e-12) << "block " << b << " sample " << i;
        }
        EXPECT_FALSE(filter.mMoving); // back to block processing after the first block
    }
}

TEST(BiquadS, TheSameParametersTwiceDoNothing)
{
    QZVBiquadS<double> filter(config(64, 48000, 1), 2);
    QZVAudioBuffer<double> buffer(1, 64);
    filter.setParameters(kQZVPeaking, 1000, 6, 1, 0);
    filter.process(buffer, 64);
    ASSERT_FALSE(filter.mMoving);
    filter.setParameters(kQZVPeaking, 1000, 6, 1, 0);
    EXPECT_FALSE(filter.mMoving);
    // A frequency above the limit is stored clamped, so asking for it again is the same request.
    filter.setParameters(kQZVPeaking, 40000, 6, 1, 0);
    filter.process(buffer, 64);
    filter.setParameters(kQZVPeaking, 30000, 6, 1, 0);
    EXPECT_EQ(filter.mLastFrequency, 0.99 * 24000);
}

// The frequency glides in log-frequency for at least 125 ms, longer for large changes: 500 ms for a
// factor of 100. Gain and Q glide 18 units per 500 ms.
TEST(BiquadS, GlidesLastAsTheirRampsSay)
{
    struct Case
    {
        double from, to;
        uint32_t length;
    };
    for (const Case& c : {Case{1000, 100000.0 / 100 * 100, 24000}, Case{200, 20000, 24000}, Case{1000, 2000, 6000},
                          Case{10000, 100, 24000}, Case{1000, 1001, 6000}})
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const uint32_t block = 500;
        QZVBiquadS<double> filter(config(block, 48000, 1), 2);
        QZVAudioBuffer<double> buffer(1, block);
        filter.setParameters(kQZVPeaking, c.from, 6, 1, 0);
        filter.process(buffer, block);
        const double to = std::min(c.to, 23760.0);
        filter.setParameters(kQZVPeaking, to, 6, 1, 0);
        if (c.to > 23760.0)
            continue;
        EXPECT_EQ(filter.mFrequencyRamp->mRampLength, c.length);
        uint32_t processed = 0;
        while (filter.mMoving)
        {
            filter.process(buffer, block);
            processed += block;
        }
        // The ramp, the block in which it ended counting as moving, and one more.
        EXPECT_EQ(processed, (c.length + block - 1) / block * block + (c.length % block == 0 ? block : 0));
        EXPECT_NEAR(filter.mFrequencyRamp->mOutput, to, to * 1e-12);
    }
    QZVBiquadS<double> filter(config(64, 48000, 1), 2);
    QZVAudioBuffer<double> buffer(1, 64);
    filter.setParameters(kQZVPeaking, 1000, 0, 1, 0);
    filter.process(buffer, 64);
    filter.setParameters(kQZVPeaking, 1000, 18, 1, 0);
    EXPECT_EQ(filter.mGainRamp->mRampLength, 24000u);
    filter.setParameters(kQZVPeaking, 1000, 18, 10, 0);
    EXPECT_EQ(filter.mQRamp->mRampLength, 12000u);
}

TEST(BiquadS, ATypeChangeJumpsToTheNewValues)
{
    QZVBiquadS<double> filter(config(64, 48000, 1), 2);
    QZVAudioBuffer<double> buffer(1, 64);
    filter.setParameters(kQZVPeaking, 1000, 6, 1, 0);
    filter.process(buffer, 64);
    EXPECT_FALSE(filter.mTwoOrderMode);
    filter.setParameters(kQZVButterworthHighPass, 4000, 0, 0.7, 3);
    EXPECT_TRUE(filter.mMoving);
    EXPECT_TRUE(filter.mTwoOrderMode);
    for (auto* ramp : {filter.mFrequencyRamp.get(), filter.mGainRamp.get(), filter.mQRamp.get(), filter.mOrderRamp.get()})
        EXPECT_FALSE(ramp->isEasing());
    EXPECT_NEAR(filter.mFrequencyRamp->mOutput, 4000, 1e-9);
    EXPECT_NEAR(filter.mOrderRamp->mOutput, 4.0, 1e-12); // 1 + order
    // One moving block, then block processing.
    filter.process(buffer, 64);
    EXPECT_FALSE(filter.mMoving);
}

// A full design every K + 1 samples: two-order mode updates its weights only then, and
// single-order mode glides linearly from one design to the next over K + 1 samples.
TEST(BiquadS, TheDesignIntervalSpansKPlusOneSamples)
{
    const uint32_t block = 64;
    {
        QZVBiquadS<double> filter(config(block, 48000, 1), 2);
        QZVAudioBuffer<double> buffer(1, block);
        filter.setParameters(kQZVButterworthLowPass, 1000, 0, 0.7, 1);
        filter.process(buffer, block);
        filter.mDesignInterval = 3;
        filter.setParameters(kQZVButterworthLowPass, 1000, 0, 0.7, 3);
        filter.process(buffer, block);
        for (uint32_t i = 1; i < block; ++i)
        {
            if (i % 4 != 0)
                EXPECT_EQ(filter.mWeights[i], filter.mWeights[i - 1]) << i;
            else
                EXPECT_NE(filter.mWeights[i], filter.mWeights[i - 1]) << i;
        }
    }
    {
        QZVBiquadS<double> filter(config(block, 48000, 1), 1);
        QZVAudioBuffer<double> buffer(1, block);
        filter.setParameters(kQZVPeaking, 1000, 0, 1, 0);
        filter.process(buffer, block);
        filter.mDesignInterval = 3;
        filter.setParameters(kQZVPeaking, 8000, 12, 1, 0);
        for (uint32_t n = 1; n <= 4; ++n)
        {
            filter.process(buffer, 1); // counting restarts in every call: a design each time
            EXPECT_EQ(filter.mState1.mCountC, 1u);
        }
        filter.process(buffer, 3); // designs at the first sample, then c = 1, 2
        const auto& s = filter.mState1;
        for (uint32_t j = 0; j < 5; ++j)
            EXPECT_DOUBLE_EQ(s.mC[j], s.mB[j] + (s.mA[j] - s.mB[j]) * 2.0 / 4.0) << j;
        EXPECT_NE(s.mA[1], s.mB[1]);
    }
}

// Gliding and settling never break the signal: the unit with resting parameters filters exactly as
// a cascade of its design, across the hand-over from sample to block processing.
TEST(BiquadS, RestingParametersFilterAsTheirDesign)
{
    const uint32_t block = 100;
    QZVBiquadS<double> filter(config(block, 44100, 2), 2);
    filter.setParameters(kQZVLowShelf, 300, -8, 0.9, 0);
    MixedReference reference(design(4, 44100, 300, -8, 0.9, 0), {}, 1.0);
    QZVAudioBuffer<double> buffer(2, block);
    std::mt19937 rng(9);
    for (int b = 0; b < 4; ++b)
    {
        fillNoise(buffer, rng, block);
        const std::vector<double> in(buffer.getChannel(1), buffer.getChannel(1) + block);
        filter.process(buffer, block);
        for (uint32_t i = 0; i < block; ++i)
            ASSERT_NEAR(buffer.getChannel(1)[i], reference(in[i]), 1e-13) << b << " " << i;
    }
}

TEST(BiquadS, AGlideMovesSmoothlyToItsTarget)
{
    const uint32_t block = 256;
    QZVBiquadS<double> filter(config(block, 48000, 1), 4);
    QZVAudioBuffer<double> buffer(1, block);
    filter.setParameters(kQZVButterworthLowPass, 500, 0, 0.7, 2);
    std::vector<double> out;
    const double w = 2 * M_PI * 300 / 48000;
    size_t n = 0;
    for (int b = 0; b < 200; ++b)
    {
        if (b == 20)
            filter.setParameters(kQZVButterworthLowPass, 5000, 0, 0.7, 6.5);
        for (uint32_t i = 0; i < block; ++i, ++n)
            buffer.getChannel(0)[i] = std::sin(w * double(n));
        filter.process(buffer, block);
        out.insert(out.end(), buffer.getChannel(0), buffer.getChannel(0) + block);
    }
    EXPECT_FALSE(filter.mMoving);
    // A 300 Hz sine through a sweeping low-pass: no step larger than the sine's own.
    for (size_t k = 1; k < out.size(); ++k)
        ASSERT_LT(std::fabs(out[k] - out[k - 1]), 1.5 * w) << k;
    const auto target6 = design(0, 48000, 5000, 0, 0.7, 6), target7 = design(0, 48000, 5000, 0, 0.7, 7);
    const double expected = std::abs(0.5 * response(target6, 300, 48000) + 0.5 * response(target7, 300, 48000));
    EXPECT_NEAR(sineAmplitude(out, out.size() - 8192, w), expected, 1e-9);
}

} // namespace

namespace {

// In two-order mode the highest order is twice the capacity; a squared Butterworth of that order
// needs one section more than an odd capacity holds. The design keeps what fits and the unit runs.
TEST(BiquadS, ASquaredDesignLargerThanAnOddCapacityIsCutToFit)
{
    for (uint32_t type : {kQZVLinkwitzRileyLowPass, kQZVLinkwitzRileyHighPass})
    {
        QZVBiquadS<double> filter(config(64, 48000, 2), 3);
        QZVAudioBuffer<double> buffer(2, 64);
        std::mt19937 rng(3);
        filter.setParameters(type, 1000, 0, 0.7, 8); // state 1 at order 6: 4 sections wanted
        for (int b = 0; b < 4; ++b)
        {
            fillNoise(buffer, rng, 64);
            filter.process(buffer, 64);
        }
        EXPECT_EQ(filter.mState1.mCountA, 3u);
        EXPECT_EQ(filter.mState2.mCountA, 2u); // order 5: the order-2 Butterworth twice
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getChannel(0)[i]));
    }
}

} // namespace

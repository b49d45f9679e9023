// FFT equaliser: the flat bypass (bit-identical, or exactly N/2 late for linear phase), the measured
// response of designed curves against the requested one, the crossfade between designs (its length,
// its smoothness, one design per crossfade), curve interpolation and clipping, the cutting of long
// calls at convolver blocks, the direct mode for short filters, and hostile inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "ConvolutionReference.h"
#include "dsp/QZVFAMEQ.h"

namespace {

using qzv::test::convolve;
using qzv::test::noise;
using EQ = QZVFAMEQ<float, double>;

constexpr double kRate = 48000.0;

std::unique_ptr<EQ> makeEQ(uint32_t n, bool linear, uint32_t block = 512, uint32_t channels = 2, double rate = kRate)
{
    auto eq = std::make_unique<EQ>();
    eq->setup(QZVAudioConfig{int32_t(block), rate, nullptr, channels}, n, linear, 1.0);
    return eq;
}

// The tape-like test curve: a low shelf, a presence dip and an air lift, all smooth.
const std::vector<double> kCurveFrequencies = {30.0, 120.0, 800.0, 3000.0, 9000.0, 20000.0};
const std::vector<double> kCurveDb = {4.0, 6.0, 0.0, -9.0, 3.0, -2.0};

// The requested curve, interpolated on log frequency as setCurve does.
double requestedDb(double f)
{
    const auto& fr = kCurveFrequencies;
    if (f <= fr.front())
        return kCurveDb.front();
    if (f >= fr.back())
        return kCurveDb.back();
    size_t j = 1;
    while (fr[j] < f)
        ++j;
    const double t = (std::log(f) - std::log(fr[j - 1])) / (std::log(fr[j]) - std::log(fr[j - 1]));
    return t * kCurveDb[j] + (1.0 - t) * kCurveDb[j - 1];
}

void setTestCurve(EQ& eq)
{
    std::vector<double> f = kCurveFrequencies;
    eq.setCurve(f.data(), kCurveDb.data(), uint32_t(f.size()));
}

// Runs one channel through the equaliser in calls of `block` samples (both channels get the signal).
std::vector<float> run(EQ& eq, const std::vector<float>& x, uint32_t block, std::vector<bool>* results = nullptr)
{
    QZVAudioBuffer<float> io(2, block);
    std::vector<float> y(x.size());
    for (size_t t = 0; t < x.size(); t += block)
    {
        const uint32_t n = uint32_t(std::min<size_t>(block, x.size() - t));
        for (uint32_t c = 0; c < 2; ++c)
            std::copy(x.begin() + t, x.begin() + t + n, io.getChannel(c));
        const bool r = eq.process(io, n);
        if (results)
            results->push_back(r);
        std::copy(io.getChannel(0), io.getChannel(0) + n, y.begin() + t);
    }
    return y;
}

// The impulse response the equaliser currently applies, N taps.
std::vector<float> captureImpulse(EQ& eq, uint32_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    eq.reset();
    return run(eq, x, 128);
}

double magnitudeDb(const std::vector<float>& h, double f, double rate)
{
    std::complex<double> sum = 0.0;
    const double w = -2.0 * M_PI * f / rate;
    for (size_t i = 0; i < h.size(); ++i)
        sum += double(h[i]) * std::polar(1.0, w * double(i));
    return 20.0 * std::log10(std::abs(sum));
}

// Samples processed from a curve change until the crossfade is over.
uint32_t crossfadeLength(EQ& eq, uint32_t block)
{
    QZVAudioBuffer<float> io(2, block);
    uint32_t samples = 0;
    do
    {
        eq.process(io, block);
        samples += block;
    } while (eq.mCrossfading && samples < 1000000);
    return samples;
}

class FAMEQFlat : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(FAMEQFlat, MinimumPhaseFlatIsBitIdenticalAndReturnsFalse)
{
    const uint32_t n = GetParam();
    // Every point within a millionth of a dB of 0 counts as flat, as does a null curve.
    std::vector<double> nearlyFlat(n / 2);
    for (size_t k = 0; k < nearlyFlat.size(); ++k)
        nearlyFlat[k] = (k % 2 ? 1.0 : -1.0) * 9.9e-7;
    for (const double* curve : std::vector<const double*>{nullptr, nearlyFlat.data()})
    {
        auto eq = makeEQ(n, false);
        eq->setMagnitudes(curve);
        const std::vector<float> x = noise(4096, 7);
        QZVAudioBuffer<float> io(2, 512);
        for (uint32_t t = 0; t < 4096; t += 300)
        {
            const uint32_t count = std::min(300u, 4096 - t);
            std::copy(x.begin() + t, x.begin() + t + count, io.getChannel(0));
            std::copy(x.begin() + t, x.begin() + t + count, io.getChannel(1));
            EXPECT_FALSE(eq->process(io, count));
            EXPECT_EQ(std::memcmp(io.getChannel(0), x.data() + t, count * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(io.getChannel(1), x.data() + t, count * sizeof(float)), 0);
        }
        // Doubles that floats cannot hold come back exactly.
        QZVAudioBuffer<double> d(2, 512);
        for (uint32_t i = 0; i < 512; ++i)
            d.getChannel(0)[i] = d.getChannel(1)[i] = 0.1 + 1e-12 * i;
        eq->process(d, 512);
        for (uint32_t i = 0; i < 512; ++i)
            ASSERT_EQ(d.getChannel(0)[i], 0.1 + 1e-12 * i) << i;
    }
}

TEST_P(FAMEQFlat, LinearPhaseFlatDelaysByHalfTheLength)
{
    const uint32_t n = GetParam();
    auto eq = makeEQ(n, true);
    eq->setMagnitudes(nullptr);
    std::vector<float> x(3 * n, 0.0f);
    x[10] = 1.0f;
    x[11] = -0.5f;
    std::vector<bool> results;
    const std::vector<float> y = run(*eq, x, 100, &results);
    for (bool r : results)
        EXPECT_TRUE(r);
    for (size_t t = 0; t < y.size(); ++t)
    {
        const float expected = t == 10 + n / 2 ? 1.0f : t == 11 + n / 2 ? -0.5f : 0.0f;
        ASSERT_NEAR(y[t], expected, 1e-6) << "t " << t;
    }
}

// 256 runs the direct convolvers; the others the partitioned one.
INSTANTIATE_TEST_SUITE_P(Sizes, FAMEQFlat, ::testing::Values(64u, 256u, 1024u, 8192u));

TEST(FAMEQ, FlatAgainAfterACurveReturnsToBypass)
{
    auto eq = makeEQ(2048, false);
    setTestCurve(*eq);
    QZVAudioBuffer<float> io(2, 512);
    EXPECT_TRUE(eq->process(io, 512));
    eq->setMagnitudes(nullptr);
    crossfadeLength(*eq, 512);
    const std::vector<float> x = noise(512, 3);
    std::copy(x.begin(), x.end(), io.getChannel(0));
    EXPECT_FALSE(eq->process(io, 512));
    EXPECT_EQ(std::memcmp(io.getChannel(0), x.data(), 512 * sizeof(float)), 0);
}

struct ResponseCase
{
    uint32_t n;
    bool linear;
    double rate;
    double toleranceDb;
};

class FAMEQResponse : public ::testing::TestWithParam<ResponseCase>
{
};

// The impulse response through process, measured by DFT at log-spaced frequencies, against the
// requested curve. The window smooths the curve over a few bins, so the tolerance widens as N shrinks.
TEST_P(FAMEQResponse, MeasuredMagnitudeFollowsTheRequestedCurve)
{
    const ResponseCase c = GetParam();
    auto eq = makeEQ(c.n, c.linear, 512, 2, c.rate);
    setTestCurve(*eq);
    const std::vector<float> h = captureImpulse(*eq, c.n);
    double worst = 0.0;
    for (double f = 60.0; f < 18000.0; f *= 1.1)
    {
        const double error = std::abs(magnitudeDb(h, f, c.rate) - requestedDb(f));
        worst = std::max(worst, error);
        EXPECT_LT(error, c.toleranceDb) << "f " << f;
    }
    RecordProperty("worstErrorDb", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Designs, FAMEQResponse,
                         ::testing::Values(ResponseCase{8192, false, 48000.0, 0.05}, ResponseCase{8192, true, 48000.0, 0.05},
                                           ResponseCase{16384, false, 96000.0, 0.05},
                                           ResponseCase{2048, false, 48000.0, 0.5},
                                           // Long enough for the convolver's second level.
                                           ResponseCase{32768, false, 192000.0, 0.05},
                                           ResponseCase{131072, false, 768000.0, 0.05},
                                           ResponseCase{32768, true, 192000.0, 0.05}));

// A filter designed aside (as a design thread does) and taken in by process sounds exactly like the
// same curve designed by setMagnitudes on the processing thread: first without crossfade, then with
// one, then flat; the processing thread designs nothing. A filter staged for a request that the
// processing thread has since overtaken is dropped unheard.
TEST(FAMEQ, FiltersDesignedAsideSoundLikeThoseDesignedInProcess)
{
    for (const uint32_t n : {8192u, 32768u})
    {
        const double rate = n > 8192 ? 192000.0 : 48000.0;
        auto here = makeEQ(n, false, 512, 2, rate);
        auto aside = makeEQ(n, false, 512, 2, rate);
        aside->enableBackgroundDesign();
        std::vector<double> curve(n / 2), other(n / 2);
        std::vector<double> f(n / 2);
        here->getBinFrequencies(f.data());
        for (size_t k = 0; k < f.size(); ++k)
        {
            curve[k] = requestedDb(std::max(f[k], 1.0));
            other[k] = -0.5 * curve[k];
        }
        const std::vector<float> x = noise(size_t(rate * 0.4), 30);
        uint64_t tag = 0;
        const double* const curves[] = {curve.data(), other.data(), nullptr};
        for (const double* dB : curves)
        {
            here->setMagnitudes(dB);
            ASSERT_TRUE(aside->backgroundSlotFree());
            std::vector<double> flat(n / 2, 0.0);
            aside->designInBackground(dB != nullptr ? dB : flat.data(), ++tag);
            EXPECT_FALSE(aside->backgroundSlotFree());
            const std::vector<float> a = run(*here, x, 512), b = run(*aside, x, 512);
            EXPECT_EQ(aside->getStagedInstalls(), tag);
            EXPECT_TRUE(aside->backgroundSlotFree());
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << n << " " << tag;
        }
        EXPECT_EQ(aside->getProcessingThreadDesigns(), 0u);
        // The flat curve is a unit filter: nothing to design.
        EXPECT_EQ(here->getProcessingThreadDesigns(), 2u);

        // Overtaken: a design here after the request that the staged filter answers.
        aside->designInBackground(curve.data(), ++tag);
        aside->setMinimumStagedTag(tag + 1);
        aside->setMagnitudes(nullptr);
        here->setMagnitudes(nullptr);
        const std::vector<float> a = run(*here, x, 512), b = run(*aside, x, 512);
        EXPECT_EQ(aside->getStagedInstalls(), tag - 1);
        EXPECT_TRUE(aside->backgroundSlotFree());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "flat, as designed here";
    }
}

// A steady sine through the filter comes out at the curve's gain: the same measurement in time.
TEST(FAMEQ, SineGainMatchesTheCurve)
{
    for (bool linear : {false, true})
    {
        auto eq = makeEQ(8192, linear);
        setTestCurve(*eq);
        for (double f : {100.0, 1000.0, 3000.0, 12000.0})
        {
            eq->reset();
            std::vector<float> x(8192 * 3);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = float(0.5 * std::sin(2.0 * M_PI * f / kRate * double(i)));
            const std::vector<float> y = run(*eq, x, 512);
            double peak = 0.0;
            for (size_t i = 8192 * 2; i < y.size(); ++i)
                peak = std::max(peak, double(std::abs(y[i])));
            EXPECT_NEAR(20.0 * std::log10(peak / 0.5), requestedDb(f), 0.3) << "f " << f << " linear " << linear;
        }
    }
}

// Beyond +-300 dB the design is that of +-300 dB, bit for bit; the caller's curve is kept as given.
TEST(FAMEQ, ExtremeDecibelsAreDesignedAs300)
{
    auto clipped = makeEQ(1024, false);
    auto reference = makeEQ(1024, false);
    std::vector<double> db(clipped->getNumMagnitudes(), 0.0), ref(db.size(), 0.0);
    for (size_t k = 0; k < db.size(); ++k)
    {
        db[k] = k < 100 ? 1000.0 : (k < 200 ? -1000.0 : 299.0);
        ref[k] = k < 100 ? 300.0 : (k < 200 ? -300.0 : 299.0);
    }
    clipped->setMagnitudes(db.data());
    reference->setMagnitudes(ref.data());
    EXPECT_EQ(std::memcmp(clipped->mPendingKernel->mTaps.data(), reference->mPendingKernel->mTaps.data(),
                          1024 * sizeof(float)),
              0);
    EXPECT_EQ(clipped->mDbPoints[0], 1000.0);
    // 299 dB is kept: clipping at the wrong level would change the design.
    ref[300] = 298.0;
    reference->setMagnitudes(ref.data());
    EXPECT_NE(std::memcmp(clipped->mPendingKernel->mTaps.data(), reference->mPendingKernel->mTaps.data(),
                          1024 * sizeof(float)),
              0);
}

// Infinite points clip like any other; a NaN point counts as 0 dB instead of spoiling the taps.
TEST(FAMEQ, NonFiniteDecibelsDesignAsClippedOrZero)
{
    auto hostile = makeEQ(512, false);
    auto reference = makeEQ(512, false);
    std::vector<double> db(256, 2.0), ref(256, 2.0);
    db[10] = INFINITY;
    ref[10] = 300.0;
    db[20] = -INFINITY;
    ref[20] = -300.0;
    db[30] = NAN;
    ref[30] = 0.0;
    hostile->setMagnitudes(db.data());
    reference->setMagnitudes(ref.data());
    EXPECT_EQ(std::memcmp(hostile->mPendingKernel->mTaps.data(), reference->mPendingKernel->mTaps.data(),
                          512 * sizeof(float)),
              0);
    // All NaN: nothing to design from, so flat.
    std::vector<double> nans(256, NAN);
    hostile->setMagnitudes(nans.data());
    EXPECT_TRUE(hostile->mPendingKernel->mUnit);
}

TEST(FAMEQ, FirstProcessInstallsWithoutCrossfade)
{
    auto eq = makeEQ(4096, false);
    setTestCurve(*eq);
    QZVAudioBuffer<float> io(2, 64);
    EXPECT_TRUE(eq->process(io, 64));
    EXPECT_FALSE(eq->mCrossfading);
    EXPECT_FALSE(eq->mActiveIsUnit);
}

struct FadeCase
{
    bool linear;
    double milliseconds; // < 0: the default
    uint32_t block;
    uint32_t expectedSamples; // from the change to the end, whole blocks
};

class FAMEQCrossfadeTime : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P(FAMEQCrossfadeTime, LastsTheCrossfadeTime)
{
    const FadeCase c = GetParam();
    const uint32_t n = 2048;
    auto eq = makeEQ(n, c.linear, c.block);
    if (c.milliseconds >= 0.0)
        eq->setCrossfadeTime(c.milliseconds);
    QZVAudioBuffer<float> io(2, c.block);
    eq->process(io, c.block);
    setTestCurve(*eq);
    EXPECT_EQ(crossfadeLength(*eq, c.block), c.expectedSamples);
}

// 75 ms at 48 kHz is 3600 samples. The smoothed value still reports the block in which its ramp
// reaches 1 as moving, so minimum phase swaps at the end of the block after it (3648 + 64,
// 3600 + 100, 512 + 64 for 10 ms); linear phase then runs on for at least N/2 = 1024 more samples in
// whole blocks. 0 ms completes within the block of the change.
INSTANTIATE_TEST_SUITE_P(Times, FAMEQCrossfadeTime,
                         ::testing::Values(FadeCase{false, -1.0, 64, 3712}, FadeCase{false, -1.0, 100, 3700},
                                           FadeCase{false, 10.0, 64, 576}, FadeCase{false, 0.0, 512, 512},
                                           FadeCase{false, 0.0, 37, 37}, FadeCase{true, -1.0, 100, 4800},
                                           FadeCase{true, 0.0, 512, 1536}));

TEST(FAMEQ, ChangesDuringACrossfadeLeadToOneDesignOfTheLast)
{
    const uint32_t n = 1024;
    auto eq = makeEQ(n, false, 256);
    QZVAudioBuffer<float> io(2, 256);
    eq->process(io, 256);
    std::vector<double> a(n / 2, 2.0), b(n / 2, -4.0), third(n / 2);
    for (uint32_t k = 0; k < n / 2; ++k)
        third[k] = 6.0 * std::sin(0.02 * k);
    eq->setMagnitudes(a.data());
    eq->process(io, 256);
    ASSERT_TRUE(eq->mCrossfading);
    const std::vector<float> designedA(eq->mPendingKernel->mTaps.data(), eq->mPendingKernel->mTaps.data() + n);

    eq->setMagnitudes(b.data());
    eq->process(io, 256);
    eq->setMagnitudes(nullptr);
    eq->setMagnitudes(third.data());
    // Nothing is designed while the fade runs.
    EXPECT_TRUE(eq->mDesignPending);
    EXPECT_EQ(std::memcmp(eq->mPendingKernel->mTaps.data(), designedA.data(), n * sizeof(float)), 0);
    while (eq->mCrossfading)
        eq->process(io, 256);
    EXPECT_TRUE(eq->mDesignPending);

    // The first block after the fade designs the third curve and fades to it.
    eq->process(io, 256);
    EXPECT_FALSE(eq->mDesignPending);
    EXPECT_TRUE(eq->mCrossfading);
    auto reference = makeEQ(n, false, 256);
    reference->setMagnitudes(third.data());
    EXPECT_EQ(std::memcmp(eq->mPendingKernel->mTaps.data(), reference->mPendingKernel->mTaps.data(), n * sizeof(float)), 0);
    // And then nothing more happens.
    while (eq->mCrossfading)
        eq->process(io, 256);
    eq->process(io, 256);
    EXPECT_FALSE(eq->mCrossfading);
    EXPECT_FALSE(eq->mInstallPending);
}

// Largest step between neighbouring output samples of a 1 kHz sine while the curve jumps by +9 dB.
double largestStep(bool linear, double milliseconds)
{
    auto eq = makeEQ(4096, linear, 64);
    eq->setCrossfadeTime(milliseconds);
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.5 * std::sin(2.0 * M_PI * 1000.0 / kRate * double(i)));
    QZVAudioBuffer<float> io(2, 64);
    std::vector<float> y;
    std::vector<double> boost(2048, 9.0);
    for (size_t t = 0; t < x.size(); t += 64)
    {
        if (t == 16384)
            eq->setMagnitudes(boost.data());
        std::copy(x.begin() + t, x.begin() + t + 64, io.getChannel(0));
        std::copy(x.begin() + t, x.begin() + t + 64, io.getChannel(1));
        eq->process(io, 64);
        y.insert(y.end(), io.getChannel(0), io.getChannel(0) + 64);
    }
    double step = 0.0;
    for (size_t i = 8192; i + 1 < y.size(); ++i)
        step = std::max(step, double(std::abs(y[i + 1] - y[i])));
    return step;
}

TEST(FAMEQ, DesignSwapCrossfadesWithoutClicks)
{
    // A sine's largest step is amplitude x 2 pi f / fs; after +9 dB the amplitude is 1.41.
    const double sineStep = 0.5 * std::pow(10.0, 9.0 / 20.0) * 2.0 * M_PI * 1000.0 / kRate;
    for (bool linear : {false, true})
    {
        EXPECT_LT(largestStep(linear, 75.0), sineStep * 1.05) << "linear " << linear;
        // Without a fade the new filter starts from empty history: the step the fade avoids.
        EXPECT_GT(largestStep(linear, 0.0), sineStep * 1.5) << "linear " << linear;
    }
}

// Fading between two filters with the same response must not change the signal: the two paths'
// weights sum to 1 at every sample. For linear phase this holds only if the gain after the filter
// follows the ramp as it was N/2 samples earlier, when the filtered samples went in.
TEST(FAMEQ, CrossfadeBetweenEqualResponsesKeepsTheSignal)
{
    for (bool linear : {false, true})
    {
        const uint32_t n = 2048;
        auto eq = makeEQ(n, linear, 128);
        const uint32_t delay = linear ? n / 2 : 0;
        const std::vector<float> x = noise(94 * 128, 21);
        QZVAudioBuffer<float> io(2, 128);
        std::vector<double> barely(n / 2, 1e-5); // not flat, so designed, but the same response
        double worst = 0.0;
        bool faded = false;
        for (uint32_t t = 0; t < x.size(); t += 128)
        {
            if (t == 1024)
                eq->setMagnitudes(barely.data());
            for (uint32_t c = 0; c < 2; ++c)
                std::copy(x.begin() + t, x.begin() + t + 128, io.getChannel(c));
            eq->process(io, 128);
            faded = faded || eq->mCrossfading;
            for (uint32_t i = 0; i < 128; ++i)
            {
                const double expected = t + i >= delay ? double(x[t + i - delay]) : 0.0;
                worst = std::max(worst, std::abs(double(io.getChannel(0)[i]) - expected));
            }
        }
        EXPECT_TRUE(faded);
        EXPECT_FALSE(eq->mCrossfading);
        EXPECT_LT(worst, 1e-4) << "linear " << linear;
    }
}

TEST(FAMEQ, SetCurveInterpolatesOnLogFrequencyAndClipsTheCallersFrequencies)
{
    auto eq = makeEQ(1024, false);
    const uint32_t m = eq->getNumMagnitudes();

    std::vector<double> one = {1000.0};
    const std::vector<double> oneDb = {-3.5};
    eq->setCurve(one.data(), oneDb.data(), 1);
    for (uint32_t k = 0; k < m; ++k)
        ASSERT_EQ(eq->mDbPoints[k], -3.5) << k;

    std::vector<double> f = {0.25, 100.0, 1000.0, 30000.0};
    const std::vector<double> db = {1.0, 2.0, 12.0, 5.0};
    eq->setCurve(f.data(), db.data(), 4);
    EXPECT_EQ(f[0], 1.0);
    EXPECT_EQ(f[3], 24000.0);
    for (uint32_t k = 0; k < m; ++k)
    {
        const double fk = std::max(1.0, double(k) / double(m - 1) * 24000.0);
        double expected;
        if (fk <= 1.0)
            expected = 1.0;
        else if (fk <= 100.0)
            expected = 1.0 + (std::log(fk) - std::log(1.0)) / (std::log(100.0) - std::log(1.0));
        else if (fk <= 1000.0)
            expected = 2.0 + 10.0 * (std::log(fk) - std::log(100.0)) / (std::log(1000.0) - std::log(100.0));
        else
            expected = 12.0 - 7.0 * (std::log(fk) - std::log(1000.0)) / (std::log(24000.0) - std::log(1000.0));
        ASSERT_NEAR(eq->mDbPoints[k], expected, 1e-9) << k;
    }
    EXPECT_EQ(eq->mDbPoints[m - 1], 5.0);
}

TEST(FAMEQ, BinFrequencies)
{
    auto eq = makeEQ(512, false, 512, 2, 44100.0);
    ASSERT_EQ(eq->getNumMagnitudes(), 256u);
    std::vector<double> f(256, -1.0);
    eq->getBinFrequencies(f.data());
    for (uint32_t k = 0; k < 256; ++k)
        EXPECT_DOUBLE_EQ(f[k], k * 44100.0 / 512.0);
    EQ unset;
    double untouched = -1.0;
    unset.getBinFrequencies(&untouched);
    EXPECT_EQ(untouched, -1.0);
}

// A 300-sample call is cut at the convolver's 128-sample blocks: the same result, bit for bit, as
// calls of 128, 128 and 44, and 44 samples left in the convolver's input ring.
TEST(FAMEQ, LongCallsAreCutAtConvolverBlocks)
{
    auto whole = makeEQ(1024, false);
    auto cut = makeEQ(1024, false);
    setTestCurve(*whole);
    setTestCurve(*cut);
    const std::vector<float> x = noise(300, 5);
    QZVAudioBuffer<float> a(2, 512), b(2, 512);
    for (uint32_t c = 0; c < 2; ++c)
    {
        std::copy(x.begin(), x.end(), a.getChannel(c));
        std::copy(x.begin(), x.end(), b.getChannel(c));
    }
    whole->process(a, 300);
    const QZVPartitionedConvolver& active = whole->mAActive ? *whole->mConvolverA : *whole->mConvolverB;
    EXPECT_EQ(active.mInputRing.getFillCount(), 44u);

    std::vector<float> pieces;
    uint32_t offset = 0;
    for (uint32_t n : {128u, 128u, 44u})
    {
        for (uint32_t c = 0; c < 2; ++c)
            std::copy(x.begin() + offset, x.begin() + offset + n, b.getChannel(c));
        cut->process(b, n);
        pieces.insert(pieces.end(), b.getChannel(0), b.getChannel(0) + n);
        offset += n;
    }
    EXPECT_EQ(std::memcmp(a.getChannel(0), pieces.data(), 300 * sizeof(float)), 0);

    // And it is the convolution with the designed taps.
    const std::vector<float> taps(whole->mPendingKernel->mTaps.data(), whole->mPendingKernel->mTaps.data() + 1024);
    const std::vector<double> ref = convolve(x, taps);
    for (uint32_t t = 0; t < 300; ++t)
        ASSERT_NEAR(a.getChannel(1)[t], ref[t], 1e-5) << t;
}

TEST(FAMEQ, ShortFiltersRunDirect)
{
    auto eq = makeEQ(256, false);
    EXPECT_TRUE(eq->mDirectMode);
    setTestCurve(*eq);
    const std::vector<float> x = noise(1000, 9);
    const std::vector<float> y = run(*eq, x, 100);
    const std::vector<float> taps(eq->mPendingKernel->mTaps.data(), eq->mPendingKernel->mTaps.data() + 256);
    const std::vector<double> ref = convolve(x, taps);
    for (size_t t = 0; t < y.size(); ++t)
        ASSERT_NEAR(y[t], ref[t], 1e-5) << t;
    // The partitioned convolvers are never loaded.
    EXPECT_TRUE(eq->mConvolverA->passthrough);
    EXPECT_TRUE(eq->mConvolverB->passthrough);
    EXPECT_FALSE(makeEQ(512, false)->mDirectMode);
}

TEST(FAMEQ, ResetCompletesAPendingChangeWithoutCrossfade)
{
    auto eq = makeEQ(1024, false);
    QZVAudioBuffer<float> io(2, 128);
    eq->process(io, 128);
    setTestCurve(*eq);
    eq->reset();
    EXPECT_FALSE(eq->mCrossfading);
    EXPECT_FALSE(eq->mInstallPending);
    EXPECT_FALSE(eq->mActiveIsUnit);
}

TEST(FAMEQ, DoubleProcessMatchesFloat)
{
    auto f = makeEQ(2048, true);
    auto d = makeEQ(2048, true);
    setTestCurve(*f);
    setTestCurve(*d);
    const std::vector<float> x = noise(512, 13);
    QZVAudioBuffer<float> fb(2, 512);
    QZVAudioBuffer<double> db(2, 512);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 512; ++i)
            db.getChannel(c)[i] = fb.getChannel(c)[i] = x[i];
    f->process(fb, 512);
    d->process(db, 512);
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(db.getChannel(1)[i], double(fb.getChannel(1)[i])) << i;
}

// Noise, silence longer than the filter, a click, silence and noise again, in double precision and
// calls of several lengths, through one and two convolver levels, minimum and linear phase: with
// the silent calls left out the output is the same as with all of them convolved, and calls of
// zeros were left out.
TEST(FAMEQ, SilenceInDoublePrecisionChangesNoOutput)
{
    struct Case
    {
        uint32_t n;
        bool linear;
        uint32_t call;
    };
    for (const Case c : {Case{8192, false, 300}, Case{8192, true, 128}, Case{32768, false, 37}})
    {
        auto shortcut = makeEQ(c.n, c.linear);
        auto full = makeEQ(c.n, c.linear);
        for (EQ* eq : {shortcut.get(), full.get()})
            setTestCurve(*eq);
        full->mConvolverA->silentShortcuts = full->mConvolverB->silentShortcuts = false;
        const size_t total = 3000 + 3 * size_t(c.n) + 2 * size_t(c.n) + 2000;
        std::vector<float> x = noise(total, 17);
        std::fill(x.begin() + 3000, x.end() - 2000, 0.0f);
        x[3000 + 3 * size_t(c.n)] = 0.5f;
        QZVAudioBuffer<double> a(2, 512), b(2, 512);
        for (size_t t = 0; t < total; t += c.call)
        {
            const auto m = uint32_t(std::min<size_t>(c.call, total - t));
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t i = 0; i < m; ++i)
                    a.getChannel(ch)[i] = b.getChannel(ch)[i] = double(x[t + i]) * (ch == 0 ? 1.0 : -0.5);
            shortcut->process(a, m);
            full->process(b, m);
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t i = 0; i < m; ++i)
                    ASSERT_EQ(a.getChannel(ch)[i], b.getChannel(ch)[i])
                        << "length " << c.n << " channel " << ch << " t " << t + i;
        }
        EXPECT_GT(shortcut->mZeroCalls, 0u) << c.n;
        EXPECT_EQ(full->mZeroCalls, 0u) << c.n;
    }
}

bool allClean(const float* x, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (!(x[i] == 0.0f || std::isnormal(x[i])))
            return false;
    return true;
}

bool allClean(const double* x, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (!(x[i] == 0.0 || std::isnormal(x[i])))
            return false;
    return true;
}

struct HostileCase
{
    uint32_t n;
    bool linear;
};

class FAMEQHostile : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(FAMEQHostile, NoNaNInfinityOrDenormalLeaves)
{
    const HostileCase c = GetParam();
    auto eq = makeEQ(c.n, c.linear, 256);
    const float specials[] = {std::nanf(""), INFINITY, -INFINITY, 1e-40f, -1e-42f, 3e38f, -3e38f, 1e-30f};
    std::vector<double> curve(c.n / 2, 0.0);
    curve[3] = 1000.0;
    curve[4] = NAN;
    curve[5] = INFINITY;
    QZVAudioBuffer<float> io(2, 256);
    QZVAudioBuffer<double> dio(2, 256);
    for (int block = 0; block < 60; ++block)
    {
        if (block == 5)
            eq->setMagnitudes(curve.data());
        if (block == 25)
        {
            curve[4] = 40.0;
            curve[5] = -1000.0;
            eq->setMagnitudes(curve.data());
        }
        if (block == 45)
            eq->setMagnitudes(nullptr);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < 256; ++i)
            {
                const float v = (i + block) % 5 == 0 ? specials[(i + ch) % 8] : float(std::sin(0.1 * i));
                io.getChannel(ch)[i] = v;
                dio.getChannel(ch)[i] = (i + block) % 7 == 0 ? 1e-310 : (i % 11 == 0 ? double(NAN) : double(v));
            }
        eq->process(io, 256);
        if (block % 2)
            eq->process(dio, 256);
        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            ASSERT_TRUE(allClean(io.getChannel(ch), 256)) << "block " << block;
            if (block % 2)
            {
                ASSERT_TRUE(allClean(dio.getChannel(ch), 256)) << "block " << block;
            }
        }
    }
    // Clean input afterwards comes out finite and not silent.
    for (int block = 0; block < 40; ++block)
    {
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < 256; ++i)
                io.getChannel(ch)[i] = float(std::sin(0.1 * (i + 256 * block)));
        eq->process(io, 256);
    }
    double energy = 0.0;
    for (uint32_t i = 0; i < 256; ++i)
        energy += double(io.getChannel(0)[i]) * double(io.getChannel(0)[i]);
    EXPECT_TRUE(allClean(io.getChannel(0), 256));
    EXPECT_GT(energy, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FAMEQHostile,
                         ::testing::Values(HostileCase{256, false}, HostileCase{256, true}, HostileCase{2048, false},
                                           HostileCase{2048, true}));

} // namespace

// Partitioned convolver with a background stage: partition levels for the worked sizes, output
// against a reference convolution across level boundaries and call patterns, threaded against
// inline, the worked delays, clearing, replacing an installed convolver, and a twin's borrowed spectra.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "ConvolutionReference.h"
#include "dsp/QZVVBConv.h"

namespace {

using qzv::test::convolve;
using qzv::test::decayingNoise;
using qzv::test::noise;

constexpr float kGainAt44k = 0.03981071f; // -28 dB

struct SizeCase
{
    uint32_t block, length, e, levelCount;
};

class VBConvSizes : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(VBConvSizes, PartitionLevels)
{
    const SizeCase c = GetParam();
    QZVVBConv<float> conv(c.block, c.length);
    EXPECT_EQ(conv.levelCount, c.levelCount);
    ASSERT_EQ(conv.levels.size(), c.levelCount);
    EXPECT_EQ(conv.partitionLengths[0], c.e / 2);
    EXPECT_EQ(conv.partitionLengths[1], c.e);
    EXPECT_EQ(conv.partitionLengths[2], 2 * c.e);
    // Partition lengths e/2, e/2, e, 2e, 2e, ...; sharing levels 1 and 5 and up.
    const uint32_t expectedLengths[] = {c.e / 2, c.e / 2, c.e, 2 * c.e, 2 * c.e, 2 * c.e};
    for (uint32_t j = 0; j < c.levelCount; ++j)
    {
        EXPECT_EQ(conv.levels[j]->partitionLength, expectedLengths[std::min(j, 5u)]) << "level " << j;
        EXPECT_EQ(conv.levels[j]->sharesTransforms, (j == 1 || j >= 5) ? 1u : 0u) << "level " << j;
    }
    // The levels cover the response, and long responses get not one level more. Short ones always
    // have two levels, the second possibly empty.
    uint64_t covered = 0;
    for (uint32_t j = 0; j < c.levelCount; ++j)
        covered += conv.levels[j]->partitionLength;
    EXPECT_GE(covered, c.length);
    if (c.length >= 2048)
    {
        EXPECT_LT(covered - conv.levels.back()->partitionLength, c.length);
    }
}

INSTANTIATE_TEST_SUITE_P(Worked, VBConvSizes,
                         ::testing::Values(SizeCase{512, 288000, 2048, 73}, SizeCase{2048, 39450, 4096, 7},
                                           SizeCase{512, 1000, 1024, 2}, SizeCase{128, 2048, 2048, 2},
                                           SizeCase{128, 2049, 2048, 3}, SizeCase{128, 8192, 2048, 4},
                                           SizeCase{128, 8193, 2048, 5}, SizeCase{64, 3, 4, 2},
                                           SizeCase{64, 1, 2, 2}));

TEST(VBConv, EmptyResponseHasNoLevels)
{
    QZVVBConv<float> conv(128, 0);
    conv.loadImpulse(nullptr, 0, 44100.0f);
    EXPECT_EQ(conv.levelCount, 0u);
    EXPECT_EQ(conv.activeLevels, 0u);
}

// Feeds x in calls whose lengths come from the pattern (0 means random in 1 .. e/2), in place.
std::vector<float> run(QZVVBConv<float>& conv, const std::vector<float>& x, const std::vector<uint32_t>& pattern,
                       uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    const uint32_t most = conv.partitionLengths[0];
    std::uniform_int_distribution<uint32_t> any(1, most);
    std::vector<float> y = x;
    size_t t = 0;
    for (size_t k = 0; t < y.size(); ++k)
    {
        uint32_t n = pattern[k % pattern.size()];
        n = n == 0 ? any(rng) : std::min(n, most);
        n = uint32_t(std::min<size_t>(n, y.size() - t));
        conv.process(y.data() + t, y.data() + t, n);
        t += n;
    }
    return y;
}

// y is g times the convolution of x with h, within a few float roundings at the output's own
// scale however long the response (the errors measured stay within a fifth of the tolerance).
void expectConvolutionOf(const std::vector<float>& y, const std::vector<float>& x, const std::vector<float>& h,
                         double g, const char* label)
{
    const std::vector<double> ref = convolve(x, h);
    double energy = 0.0;
    for (float v : h)
        energy += double(v) * double(v);
    const double tolerance = 5e-6 * g * std::sqrt(energy);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[t], g * ref[t], tolerance) << label << " t " << t;
}

struct MatchCase
{
    uint32_t block, length;
    std::vector<uint32_t> pattern;
};

class VBConvMatches : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(VBConvMatches, ReferenceConvolutionThreadedAndInlineAlike)
{
    const MatchCase c = GetParam();
    const std::vector<float> h = decayingNoise(c.length, 21 + c.length);
    const std::vector<float> x = noise(c.length + 9000, 22);
    const float rate = 48000.0f;
    const double g = double((44100.0f / rate) * kGainAt44k);

    QZVVBConv<float> threaded(c.block, c.length);
    threaded.loadImpulse(h.data(), c.length, rate);
    ASSERT_TRUE(threaded.ready);
    QZVVBConv<float> inlined(c.block, c.length);
    inlined.loadImpulse(h.data(), c.length, rate);
    inlined.threaded = false;

    const std::vector<float> a = run(threaded, x, c.pattern);
    const std::vector<float> b = run(inlined, x, c.pattern);
    const std::vector<double> ref = convolve(x, h);
    double energy = 0.0;
    for (float v : h)
        energy += double(v) * double(v);
    const double tolerance = g * (3e-6 * std::sqrt(energy * double(c.length)) + 1e-6);
    for (size_t t = 0; t < x.size(); ++t)
    {
        ASSERT_EQ(a[t], b[t]) << "threaded and inline differ at " << t;
        ASSERT_NEAR(a[t], g * ref[t], tolerance) << "t " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VBConvMatches,
    ::testing::Values(MatchCase{512, 1000, {512}}, MatchCase{512, 1000, {0}}, MatchCase{128, 2048, {1024, 37}},
                      MatchCase{128, 3000, {1024}}, MatchCase{128, 3000, {0}}, MatchCase{128, 7000, {128}},
                      MatchCase{128, 8193, {0}}, MatchCase{128, 12000, {1024}}, MatchCase{128, 20000, {0, 1024, 5}},
                      MatchCase{1024, 25000, {0}}));

TEST(VBConv, UnitImpulsesGiveTheGainAndTheDelay)
{
    for (uint32_t tap : {0u, 5000u})
    {
        std::vector<float> h(20000, 0.0f);
        h[tap] = 1.0f;
        QZVVBConv<float> conv(256, 20000);
        conv.loadImpulse(h.data(), 20000, 44100.0f);
        const std::vector<float> x = noise(30000, 23);
        const std::vector<float> y = run(conv, x, {0});
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR(y[t], t < tap ? 0.0f : kGainAt44k * x[t - tap], 2e-7) << "tap " << tap << " t " << t;
    }
}

TEST(VBConv, VaryingCallsMatchWholePartitions)
{
    const std::vector<float> h = decayingNoise(15000, 24);
    const std::vector<float> x = noise(40000, 25);
    QZVVBConv<float> whole(128, 15000), varying(128, 15000);
    whole.loadImpulse(h.data(), 15000, 44100.0f);
    varying.loadImpulse(h.data(), 15000, 44100.0f);
    const std::vector<float> a = run(whole, x, {1024});
    const std::vector<float> b = run(varying, x, {0, 1, 1023, 0}, 7);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(a[t], b[t], 1e-6) << "t " << t;
}

// Bursts of noise with silence around them: the reference of a response of seconds stays cheap to
// compute while the whole response still rings out in the output.
std::vector<float> bursts(size_t n, uint32_t seed)
{
    std::vector<float> x(n, 0.0f);
    const std::vector<float> v = noise(n, seed);
    for (size_t t = 0; t < n; ++t)
        if (t < 4000 || (t >= n / 3 && t < n / 3 + 2000))
            x[t] = v[t];
    return x;
}

// Which calls convolve level 0 directly: those the convolver picks, none, or all.
enum class Direct
{
    Chosen,
    Never,
    Always
};

struct MixedCase
{
    uint32_t block, length;
    uint32_t loaded; // taps given to loadImpulse, at most length
    std::vector<uint32_t> pattern;
    Direct direct = Direct::Chosen;
};

class VBConvMixedCalls : public ::testing::TestWithParam<MixedCase>
{
};

// Calls of a few samples, which convolve level 0 directly, among calls that transform it: the
// overlap either path leaves is the other's to continue, at any call length.
TEST_P(VBConvMixedCalls, ReferenceConvolution)
{
    const MixedCase c = GetParam();
    const std::vector<float> h = decayingNoise(c.loaded, 51 + c.loaded);
    const std::vector<float> x = bursts(size_t(c.length) + 20000, 52);
    const float rate = 48000.0f;
    const double g = double((44100.0f / rate) * kGainAt44k);

    QZVVBConv<float> conv(c.block, c.length);
    conv.loadImpulse(h.data(), c.loaded, rate);
    ASSERT_TRUE(conv.ready);
    const uint32_t half = conv.partitionLengths[0];
    if (c.direct == Direct::Never)
        conv.directLimit = 0;
    else if (c.direct == Direct::Always)
        conv.directLimit = half;
    else
    {
        // The pattern holds calls on both sides of the limit.
        ASSERT_TRUE(std::any_of(c.pattern.begin(), c.pattern.end(),
                                [&](uint32_t n) { return n != 0 && std::min(n, half) <= conv.directLimit; }));
        ASSERT_TRUE(std::any_of(c.pattern.begin(), c.pattern.end(),
                                [&](uint32_t n) { return std::min(n, half) > conv.directLimit; }));
    }

    const std::vector<float> y = run(conv, x, c.pattern, 53);
    expectConvolutionOf(y, x, h, g, "");
}

// A response shorter than level 0's partition (fewer taps loaded than the convolver was built
// for); a short response with its own small transforms; three seconds at 48 kHz with background
// levels, the limit's own calls and the calls either side of it, and the same with the direct
// path forced off and on; a host block that doubles the transforms (e = 4096).
INSTANTIATE_TEST_SUITE_P(
    Cases, VBConvMixedCalls,
    ::testing::Values(MixedCase{128, 4096, 700, {1, 3, 17, 1, 1024, 5}},
                      MixedCase{128, 700, 700, {1, 2, 0, 1, 511, 29, 31}},
                      MixedCase{128, 144000, 144000, {1, 3, 17, 1, 1024, 5, 33, 34, 0, 1, 1}},
                      MixedCase{128, 30000, 30000, {1, 3, 17, 1, 1024, 5, 33, 34, 0}, Direct::Never},
                      MixedCase{128, 30000, 30000, {1, 3, 17, 1, 1024, 5, 33, 34, 0}, Direct::Always},
                      MixedCase{2048, 40000, 40000, {1, 2048, 7, 36, 37, 0, 2}}));

// Calls of 64 samples and more always transform, whatever the partition: the direct path is for
// the few-sample calls where the transforms cost the most per sample.
TEST(VBConv, DirectLimitStaysBelowSixtyFourAndWithinThePartition)
{
    for (uint32_t half = 1; half <= (1u << 20); half *= 2)
    {
        const uint32_t limit = QZVVBConv<float>::directLimitFor(half);
        EXPECT_GE(limit, 1u) << "half " << half;
        EXPECT_LE(limit, half) << "half " << half;
        EXPECT_LT(limit, 64u) << "half " << half;
    }
    QZVVBConv<float> conv(128, 30000);
    EXPECT_EQ(conv.directLimit, QZVVBConv<float>::directLimitFor(conv.partitionLengths[0]));
}

// Non-finite and subnormal input samples count as zeros at every level, the background stage
// included: the output is bit for bit that of the cleaned input, and finite. Hostile samples sit
// at level boundaries and inside partitions, so each level's input meets some, and the calls run
// in place with lengths that do not line up with the partitions.
TEST(VBConv, HostileInputSoundsLikeZeros)
{
    const uint32_t length = 30000; // levels 0 to 6 at e = 2048
    const std::vector<float> h = decayingNoise(length, 28);
    std::vector<float> x = noise(60000, 29);
    std::vector<float> cleaned = x;
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                             -1e-40f};
    size_t k = 0;
    for (size_t t : {0, 1023, 1024, 2047, 3000, 4095, 4096, 9000, 16383, 20000, 33333})
    {
        x[t] = hostile[k++ % std::size(hostile)];
        cleaned[t] = 0.0f;
    }
    // Also in calls of a few samples, which convolve level 0 without transforms.
    const std::vector<uint32_t> patterns[] = {{0, 1024, 7}, {1, 3, 17, 1, 1024, 5}};
    for (const std::vector<uint32_t>& pattern : patterns)
    {
        QZVVBConv<float> dirty(128, length), clean(128, length);
        dirty.loadImpulse(h.data(), length, 48000.0f);
        clean.loadImpulse(h.data(), length, 48000.0f);
        ASSERT_GE(dirty.activeLevels, 6u);
        const std::vector<float> a = run(dirty, x, pattern, 3);
        const std::vector<float> b = run(clean, cleaned, pattern, 3);
        for (size_t t = 0; t < x.size(); ++t)
        {
            ASSERT_TRUE(std::isfinite(a[t])) << "t " << t;
            ASSERT_EQ(a[t], b[t]) << "t " << t;
        }
    }
}

// The largest finite samples, in calls of every length: products that overflow may silence some
// output, but nothing that is not finite comes out, and the convolver recovers once the input is
// ordinary again.
TEST(VBConv, HugeInputGivesFiniteOutput)
{
    const uint32_t length = 30000;
    const std::vector<float> h = decayingNoise(length, 34);
    std::vector<float> x = noise(100000, 35);
    for (size_t t = 0; t < 20000; ++t)
        x[t] = (t % 3 == 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::max();
    QZVVBConv<float> conv(128, length), fresh(128, length);
    conv.loadImpulse(h.data(), length, 48000.0f);
    fresh.loadImpulse(h.data(), length, 48000.0f);
    const std::vector<float> y = run(conv, x, {1, 3, 17, 1, 1024, 5, 0}, 4);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_TRUE(std::isfinite(y[t])) << "t " << t;
    // Once the huge samples have left every level (the last level's transforms spread an overflow
    // over whole partitions, beyond the response's end), the output is that of the ordinary input.
    std::vector<float> ordinary = x;
    std::fill(ordinary.begin(), ordinary.begin() + 20000, 0.0f);
    const std::vector<float> expected = run(fresh, ordinary, {1, 3, 17, 1, 1024, 5, 0}, 4);
    for (size_t t = 20000 + 2 * length; t < x.size(); ++t)
        ASSERT_NEAR(y[t], expected[t], 1e-5) << "t " << t;
}

TEST(VBConv, DestroyingWhileTheBackgroundStageMayRunIsSafe)
{
    const std::vector<float> h = decayingNoise(60000, 26);
    const std::vector<float> x = noise(8192, 27);
    for (int round = 0; round < 20; ++round)
    {
        QZVVBConv<float> conv(128, 60000);
        conv.loadImpulse(h.data(), 60000, 44100.0f);
        std::vector<float> y = x;
        // Exactly one level-3 period: the stage is posted by the last call and may still run.
        for (size_t t = 0; t < 4096; t += 1024)
            conv.process(y.data() + t, y.data() + t, 1024);
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v));
    }
}

struct ClearCase
{
    uint32_t length;
    bool threaded;
    size_t clearAt; // input frames before the clear; not a whole level-3 period
    std::vector<uint32_t> pattern = {0}; // call lengths, 0 random in 1 .. e/2
};

class VBConvClear : public ::testing::TestWithParam<ClearCase>
{
};

TEST_P(VBConvClear, ClearedSoundsLikeFresh)
{
    const ClearCase c = GetParam();
    const std::vector<float> h = decayingNoise(c.length, 31 + c.length);
    auto make = [&] {
        auto conv = std::make_unique<QZVVBConv<float>>(128, c.length);
        conv->loadImpulse(h.data(), c.length, 44100.0f);
        conv->threaded = c.threaded;
        return conv;
    };
    auto used = make();
    auto uncleared = make();
    auto fresh = make();

    // An impulse and then noise, stopped in the middle of a period.
    std::vector<float> before = noise(c.clearAt, 32);
    before[0] = 1.0f;
    run(*used, before, c.pattern);
    run(*uncleared, before, c.pattern);
    used->clear();

    // Silence longer than the response, then a new impulse followed by noise.
    const size_t silence = c.length + 5000;
    std::vector<float> after(silence + c.length + 5000, 0.0f);
    after[silence] = 1.0f;
    const std::vector<float> tail = noise(c.length, 33);
    std::copy(tail.begin(), tail.end(), after.begin() + long(silence) + 1);

    const std::vector<float> a = run(*used, after, c.pattern, 5);
    const std::vector<float> b = run(*fresh, after, c.pattern, 5);
    const std::vector<float> stale = run(*uncleared, after, c.pattern, 5);
    float staleEnergy = 0.0f;
    for (size_t t = 0; t < silence; ++t)
        staleEnergy += stale[t] * stale[t];
    ASSERT_GT(staleEnergy, 1e-6f) << "without the clear the old signal rings on";
    // Up to the call that may hold the new impulse, whose rounding noise reaches its earlier samples.
    for (size_t t = 0; t + used->partitionLengths[0] < silence; ++t)
        ASSERT_EQ(a[t], 0.0f) << "t " << t;
    for (size_t t = 0; t < after.size(); ++t)
        ASSERT_EQ(a[t], b[t]) << "t " << t;
}

// Two levels only; four levels (no background stage); many background levels, inline and threaded;
// calls of a few samples among longer ones, so the clear meets an overlap the direct path left.
INSTANTIATE_TEST_SUITE_P(Cases, VBConvClear,
                         ::testing::Values(ClearCase{1500, true, 3001}, ClearCase{7000, true, 9999},
                                           ClearCase{60000, false, 30001}, ClearCase{60000, true, 30001},
                                           ClearCase{60000, true, 4096 + 100},
                                           ClearCase{1500, true, 3001, {1, 3, 17, 1, 512, 5}},
                                           ClearCase{60000, true, 30001, {1, 3, 17, 1, 1024, 5, 0}}));

// The loader warms each convolver up before the audio thread gets it: afterwards it sounds
// exactly like one that never ran, whatever the length of the calls that follow.
TEST(VBConv, AWarmedUpConvolverSoundsLikeAFreshOne)
{
    for (uint32_t length : {1500u, 60000u})
        for (const std::vector<uint32_t>& pattern : {std::vector<uint32_t>{0}, std::vector<uint32_t>{1, 3, 17, 1, 1024, 5}})
        {
            const std::vector<float> h = decayingNoise(length, 41 + length);
            QZVVBConv<float> fresh(128, length), warmed(128, length);
            fresh.loadImpulse(h.data(), length, 44100.0f);
            warmed.loadImpulse(h.data(), length, 44100.0f);
            warmed.warmUp();
            std::vector<float> x = noise(length + 9000, 42);
            x[0] = 1.0f;
            const std::vector<float> a = run(warmed, x, pattern, 7);
            const std::vector<float> b = run(fresh, x, pattern, 7);
            ASSERT_GT(std::fabs(b[100]), 0.0f);
            for (size_t t = 0; t < x.size(); ++t)
                ASSERT_EQ(a[t], b[t]) << "length " << length << ", t " << t;
        }
}

TEST(VBConv, InstallReplacesTheSlot)
{
    QZVSpringArea area;
    area.blockLength = 256;
    std::vector<float> first(5000, 0.0f), second(3000, 0.0f);
    first[0] = 1.0f;
    second[10] = 1.0f;
    installSpringConvolver(area, 2, first.data(), 5000, 44100.0f);
    ASSERT_NE(area.slots[2], nullptr);
    installSpringConvolver(area, 2, second.data(), 3000, 88200.0f);
    ASSERT_NE(area.slots[2], nullptr);
    EXPECT_EQ(area.slots[2]->impulseLength, 3000u);
    EXPECT_TRUE(area.slots[2]->ready);
    EXPECT_EQ(area.slots[0], nullptr);
    std::vector<float> x(512, 0.0f);
    x[0] = 1.0f;
    area.slots[2]->process(x.data(), x.data(), 256);
    area.slots[2]->process(x.data() + 256, x.data() + 256, 256);
    EXPECT_NEAR(x[10], 0.5f * kGainAt44k, 1e-7) << "the gain follows the sample rate";
    EXPECT_NEAR(x[0], 0.0f, 1e-7);
    installSpringConvolver(area, 4, first.data(), 5000, 44100.0f); // ignored
}

struct TwinCase
{
    uint32_t block, shortLength, longLength;
    std::vector<uint32_t> pattern; // call lengths, 0 random in 1 .. e/2
};

class VBConvTwin : public ::testing::TestWithParam<TwinCase>
{
};

// The long response borrowing the short one's input spectra gives the same bits as computing
// its own, also where the two stop hearing the same samples: a clear of the long pair alone
// (their rings fall out of step), calls where the long one hears other input, and calls where the
// twin convolved in place (its input is gone, so nothing may be borrowed). A third convolver that
// names the borrower as its twin gets the same bits too: a spectrum the borrower read in place of
// its own must not be passed on.
TEST_P(VBConvTwin, BorrowedSpectraGiveTheSameBits)
{
    const TwinCase c = GetParam();
    const std::vector<float> hs = decayingNoise(c.shortLength, 41);
    const std::vector<float> hl = decayingNoise(c.longLength, 42);
    auto make = [&](const std::vector<float>& h) {
        auto conv = std::make_unique<QZVVBConv<float>>(c.block, uint32_t(h.size()));
        conv->loadImpulse(h.data(), uint32_t(h.size()), 48000.0f);
        return conv;
    };
    auto twin = make(hs), borrower = make(hl), own = make(hl), chained = make(hl);
    const uint32_t most = std::min(twin->partitionLengths[0], own->partitionLengths[0]);

    const size_t total = size_t(c.longLength) * 3 + 20000;
    const std::vector<float> x = noise(total, 43);
    const std::vector<float> other = noise(total, 44);
    std::vector<float> ys(most), yb(most), yo(most), yc(most), inPlace(most);
    std::mt19937 rng(45);
    std::uniform_int_distribution<uint32_t> any(1, most);
    size_t t = 0, sameInputCalls = 0;
    for (size_t k = 0; t < total; ++k)
    {
        uint32_t n = c.pattern[k % c.pattern.size()];
        n = uint32_t(std::min<size_t>(n == 0 ? any(rng) : std::min(n, most), total - t));
        const float* in = x.data() + t;
        if (t > total / 2 && t < total / 2 + 3 * most)
            in = other.data() + t; // the long pair hears something else for a while
        if (k % 7 == 3)
        {
            std::copy(x.begin() + long(t), x.begin() + long(t + n), inPlace.begin());
            twin->process(inPlace.data(), inPlace.data(), n);
        }
        else
        {
            twin->process(x.data() + t, ys.data(), n);
            sameInputCalls += in == x.data() + t ? 1 : 0;
        }
        borrower->process(in, yb.data(), n, twin.get());
        own->process(in, yo.data(), n);
        chained->process(in, yc.data(), n, borrower.get());
        ASSERT_EQ(0, std::memcmp(yb.data(), yo.data(), n * sizeof(float))) << "call " << k << " at " << t;
        ASSERT_EQ(0, std::memcmp(yc.data(), yo.data(), n * sizeof(float))) << "chained, call " << k << " at " << t;
        t += n;
        if (t >= total / 3 && t - n < total / 3)
        {
            borrower->clear();
            own->clear();
            chained->clear();
        }
    }
    ASSERT_GT(sameInputCalls, 0u);
    // The output is the convolution it should be, not merely equal to a copy of itself.
    float energy = 0.0f;
    for (float v : yo)
        energy += v * v;
    EXPECT_GT(energy, 0.0f);
}

// A twin with levels 0 to 4, one with levels 0 to 2, one with levels 0 and 1 only, one with another
// transform size (nothing to borrow); varying calls; calls of a few samples, whose level 0 neither
// transforms nor borrows, among calls that do.
INSTANTIATE_TEST_SUITE_P(Cases, VBConvTwin,
                         ::testing::Values(TwinCase{256, 12000, 30000, {256}}, TwinCase{256, 3000, 30000, {256}},
                                           TwinCase{256, 1500, 30000, {0}}, TwinCase{256, 1000, 30000, {0}}, TwinCase{128, 20000, 40000, {0, 1024, 5}},
                                           TwinCase{128, 20000, 40000, {1, 3, 17, 1, 1024, 5, 33, 34}},
                                           TwinCase{256, 1000, 30000, {1, 2, 0, 1}}));

// A twin whose level 0 last went the direct way holds the spectrum of an earlier input: the
// borrower, transforming the same samples, must compute its own rather than take that one. The
// twin's limit is switched from call to call so both of its paths meet the borrower's transforms.
TEST(VBConv, ATwinThatConvolvedDirectlyLendsNoSpectrum)
{
    const std::vector<float> hs = decayingNoise(12000, 46);
    const std::vector<float> hl = decayingNoise(30000, 47);
    auto make = [](const std::vector<float>& h) {
        auto conv = std::make_unique<QZVVBConv<float>>(128, uint32_t(h.size()));
        conv->loadImpulse(h.data(), uint32_t(h.size()), 48000.0f);
        return conv;
    };
    auto twin = make(hs), borrower = make(hl), own = make(hl);
    ASSERT_EQ(twin->fftSizes[0], borrower->fftSizes[0]);
    const uint32_t half = twin->partitionLengths[0];
    borrower->directLimit = 0;
    own->directLimit = 0;
    const std::vector<float> x = noise(60000, 48);
    std::vector<float> ys(half), yb(half), yo(half);
    const uint32_t lengths[] = {1024, 5, 5, 300, 1, 1, 700, 2};
    size_t t = 0;
    for (size_t k = 0; t + half <= x.size(); ++k)
    {
        const uint32_t n = lengths[k % std::size(lengths)];
        twin->directLimit = (k / 3) % 2 == 0 ? 0 : half;
        twin->process(x.data() + t, ys.data(), n);
        borrower->process(x.data() + t, yb.data(), n, twin.get());
        own->process(x.data() + t, yo.data(), n);
        ASSERT_EQ(0, std::memcmp(yb.data(), yo.data(), n * sizeof(float))) << "call " << k << " at " << t;
        t += n;
    }
}

// The engine's pairing: the short and the long response hear the same line, the long one naming
// the short one as its twin, in calls of a few samples and of whole partitions; both sound as
// their references.
TEST(VBConv, TwinPairMatchesItsReferencesInMixedCalls)
{
    const float rate = 48000.0f;
    const double g = double((44100.0f / rate) * kGainAt44k);
    const std::vector<float> hs = decayingNoise(12000, 61);
    const std::vector<float> hl = decayingNoise(60000, 62);
    QZVVBConv<float> shortConv(128, uint32_t(hs.size())), longConv(128, uint32_t(hl.size()));
    shortConv.loadImpulse(hs.data(), uint32_t(hs.size()), rate);
    longConv.loadImpulse(hl.data(), uint32_t(hl.size()), rate);
    const std::vector<float> x = bursts(hl.size() + 20000, 63);
    std::vector<float> ys(x.size()), yl(x.size());
    const uint32_t lengths[] = {1, 3, 17, 1, 1024, 5, 33, 34, 1, 64};
    for (size_t t = 0, k = 0; t < x.size(); ++k)
    {
        const uint32_t n = uint32_t(std::min<size_t>(lengths[k % std::size(lengths)], x.size() - t));
        shortConv.process(x.data() + t, ys.data() + t, n);
        longConv.process(x.data() + t, yl.data() + t, n, &shortConv);
        t += n;
    }
    const std::vector<float>* responses[] = {&hs, &hl};
    const std::vector<float>* outputs[] = {&ys, &yl};
    for (int which = 0; which < 2; ++which)
        expectConvolutionOf(*outputs[which], x, *responses[which], g, which == 0 ? "short" : "long");
}

// Signal, silence longer than the response, and signal again, in calls of every kind: with the
// silent partitions left out the output holds the same values as with all of them convolved, in a
// twin pair as the spring runs it, threaded and inline; and the silence did leave work out.
struct SilenceCase
{
    uint32_t block, length;
    bool threaded;
};

class VBConvSilence : public ::testing::TestWithParam<SilenceCase>
{
};

TEST_P(VBConvSilence, LeavingOutSilentPartitionsChangesNoOutput)
{
    const SilenceCase c = GetParam();
    const float rate = 48000.0f;
    const std::vector<float> hs = decayingNoise(c.length / 4 + 1, 71);
    const std::vector<float> hl = decayingNoise(c.length, 72);
    // Noise, then more than the response of silence, a single sample, silence again, noise.
    const size_t quiet = size_t(c.length) + 20000;
    std::vector<float> x(4000 + quiet + 1 + quiet + 3000, 0.0f);
    const std::vector<float> v = noise(x.size(), 73);
    for (size_t t = 0; t < 4000; ++t)
        x[t] = v[t];
    x[4000 + quiet] = 0.5f;
    for (size_t t = x.size() - 3000; t < x.size(); ++t)
        x[t] = v[t];

    struct Pair
    {
        std::unique_ptr<QZVVBConv<float>> s, l;
        std::vector<float> ys, yl;
    };
    Pair pairs[2];
    for (int p = 0; p < 2; ++p)
    {
        pairs[p].s = std::make_unique<QZVVBConv<float>>(c.block, uint32_t(hs.size()));
        pairs[p].l = std::make_unique<QZVVBConv<float>>(c.block, uint32_t(hl.size()));
        pairs[p].s->loadImpulse(hs.data(), uint32_t(hs.size()), rate);
        pairs[p].l->loadImpulse(hl.data(), uint32_t(hl.size()), rate);
        for (QZVVBConv<float>* conv : {pairs[p].s.get(), pairs[p].l.get()})
        {
            conv->threaded = c.threaded;
            conv->silentShortcuts = p == 0;
        }
        pairs[p].ys.assign(x.size(), 0.0f);
        pairs[p].yl.assign(x.size(), 0.0f);
    }
    ASSERT_GE(pairs[0].l->activeLevels, 5u);
    const uint32_t lengths[] = {1, 3, 17, 1, 1024, 5, 33, 34, 1, 64, 128, 128, 100};
    for (int p = 0; p < 2; ++p)
        for (size_t t = 0, k = 0; t < x.size(); ++k)
        {
            const uint32_t n = uint32_t(std::min<size_t>(lengths[k % std::size(lengths)], x.size() - t));
            pairs[p].s->process(x.data() + t, pairs[p].ys.data() + t, n);
            pairs[p].l->process(x.data() + t, pairs[p].yl.data() + t, n, pairs[p].s.get());
            t += n;
        }
    for (size_t t = 0; t < x.size(); ++t)
    {
        ASSERT_EQ(pairs[0].ys[t], pairs[1].ys[t]) << "short t " << t;
        ASSERT_EQ(pairs[0].yl[t], pairs[1].yl[t]) << "long t " << t;
    }
    // The output of the silence is +0, not merely equal to zero.
    for (size_t t = 4000 + 2 * size_t(c.length); t < 4000 + quiet; ++t)
        ASSERT_FALSE(std::signbit(pairs[0].yl[t])) << "t " << t;
    EXPECT_GT(pairs[0].s->silentCalls, 0u);
    EXPECT_GT(pairs[0].l->silentCalls, 0u);
    EXPECT_GT(pairs[0].l->silentBackgroundStages, 0u);
    EXPECT_EQ(pairs[1].l->silentCalls, 0u);
    EXPECT_EQ(pairs[1].l->silentBackgroundStages, 0u);
    // And the signal after the silence is still the convolution it should be.
    const double g = double((44100.0f / rate) * kGainAt44k);
    expectConvolutionOf(pairs[0].yl, x, hl, g, "long");
}

INSTANTIATE_TEST_SUITE_P(Cases, VBConvSilence,
                         ::testing::Values(SilenceCase{128, 30000, true}, SilenceCase{128, 30000, false},
                                           SilenceCase{256, 60000, true}, SilenceCase{2048, 40000, true}));

} // namespace

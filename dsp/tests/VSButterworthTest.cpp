// Variable-slope Butterworth: the settled response against the analytic mix of Butterworth responses
// at several slopes, the filter orders that a sweep through a whole number redesigns, the weight's
// glide, and channel handling.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "FilterResponse.h"
#include "dsp/QZVVSButterworth.h"

namespace {

// Runs impulses, a two-tone signal and silence through a QZVVSButterworth, then checks either its
// output or its internal orders and weight. For the response tests, a Rig collects the impulse
// response block by block, dft evaluates it at one frequency, and the result is compared with a
// weighted sum of closed-form Butterworth responses. Parameters set before the first processed
// block take effect at once, while later ones make the weight glide, so the order of setParameters
// and process calls decides what a test sees.
constexpr double kRate = 48000.0;
// 480 samples at 48 kHz is 10 ms, so a glide of 150 ms spans 15 blocks.
constexpr uint32_t kBlock = 480;

using cd = std::complex<double>;

// The analog prototype of order 0, 1 or 2 at the frequency the bilinear transform maps f to.
cd butterworth(uint32_t type, uint32_t order, double f, double fc)
{
    // Dividing by the cutoff's tangent puts the cutoff at s = i, where both low-pass forms have
    // magnitude 1/sqrt(2).
    const cd s(0.0, std::tan(M_PI * f / kRate) / std::tan(M_PI * fc / kRate));
    const cd low1 = 1.0 / (s + 1.0);
    const cd low2 = 1.0 / (s * s + std::sqrt(2.0) * s + 1.0);
    switch (order)
    {
    case 0: return 1.0;
    case 1: return type == kQZVButterworthHighPass ? s * low1 : low1;
    // Any order above 1 lands here; expectedResponse asks for 2 at most.
    default: return type == kQZVButterworthHighPass ? s * s * low2 : low2;
    }
}

// The mix the slope stands for: (1 - fraction) of order d and fraction of order d + 1.
cd expectedResponse(uint32_t type, double slope, double f, double fc)
{
    // Capping d at 1 keeps d + 1 within order 2. Slope 1.1 gives d = 1 and fraction 0.1; slope 2.0
    // gives d = 1 and fraction 1, pure second order; slope 3.5 would give fraction 2.5, which the
    // min below limits to 1, the same result as 2.0.
    const uint32_t d = slope >= 2.0 ? 1 : uint32_t(slope);
    const double fraction = std::min(slope - d, 1.0);
    // The responses are added as complex numbers, so the phase difference between the two orders
    // shapes the mix.
    return (1.0 - fraction) * butterworth(type, d, f, fc) + fraction * butterworth(type, d + 1, f, fc);
}

struct Rig
{
    explicit Rig(uint32_t channels = 2)
        : registry(std::make_shared<QZVResetter>()),
          filter(QZVAudioConfig{int32_t(kBlock), kRate, registry, channels})
    {
    }

    // The response to a unit impulse (channel 1 gets the impulse times -2, a power of two, so the copy is exact), length blocks * kBlock.
    std::vector<double> impulseResponse(uint32_t blocks, std::vector<double>* second = nullptr)
    {
        std::vector<double> out;
        std::vector<double> a(kBlock), b(kBlock);
        for (uint32_t k = 0; k < blocks; ++k)
        {
            std::fill(a.begin(), a.end(), 0.0);
            std::fill(b.begin(), b.end(), 0.0);
            // Only the first block carries the impulse; the later blocks are fed zeros and record
            // the filter ringing on from its kept state.
            if (k == 0)
            {
                a[0] = 1.0;
                b[0] = -2.0;
            }
            // process works in place. Channel 0 goes first in each block because its call is the
            // one that advances the weight.
            filter.process(a.data(), 0, kBlock);
            filter.process(b.data(), 1, kBlock);
            out.insert(out.end(), a.begin(), a.end());
            if (second)
                second->insert(second->end(), b.begin(), b.end());
        }
        return out;
    }

    // Must stay declared before filter: members are initialised in declaration order, and the
    // filter's config takes this pointer.
    std::shared_ptr<QZVResetter> registry;
    QZVVSButterworth<double> filter;
};

// The sum equals the frequency response only if h has decayed by its end. The response tests pass
// 20 blocks, 200 ms, which is ample for their lowest cutoff of 300 Hz.
cd dft(const std::vector<double>& h, double f)
{
    cd sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -2.0 * M_PI * f * double(n) / kRate);
    return sum;
}

struct SlopeCase
{
    uint32_t type;
    double slope;
    double cutoff;
};

class VSButterworthResponse : public ::testing::TestWithParam<SlopeCase>
{
};

TEST_P(VSButterworthResponse, MatchesTheAnalyticMixOfButterworthResponses)
{
    const SlopeCase c = GetParam();
    Rig rig;
    // Set ahead of setParameters so that the first design already has the right type.
    rig.filter.mFilterType = c.type;
    // Before the first block: the weight and both designs are taken at once.
    rig.filter.setParameters(c.cutoff, c.slope, 0.0);
    std::vector<double> second;
    const std::vector<double> h = rig.impulseResponse(20, &second);
    for (size_t n = 0; n < h.size(); ++n)
        // Exact but for the tail that the filter flushes where it would turn denormal.
        ASSERT_NEAR(second[n], -2.0 * h[n], 1e-300) << "every channel gets channel 0's design";
    for (double f : {50.0, 200.0, c.cutoff * 0.7, c.cutoff, c.cutoff * 1.5, 5000.0, 15000.0})
    {
        const cd expected = expectedResponse(c.type, c.slope, f, c.cutoff);
        const cd measured = dft(h, f);
        // Taking the magnitude of the complex difference checks phase as well as level.
        EXPECT_LT(std::abs(measured - expected), 1e-6) << "f " << f << " expected " << expected << " got " << measured;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Slopes, VSButterworthResponse,
    ::testing::Values(SlopeCase{kQZVButterworthHighPass, 0.0, 1000.0}, SlopeCase{kQZVButterworthHighPass, 0.5, 1000.0},
                      SlopeCase{kQZVButterworthHighPass, 0.9, 1000.0}, SlopeCase{kQZVButterworthHighPass, 1.0, 1000.0},
                      SlopeCase{kQZVButterworthHighPass, 1.1, 1000.0}, SlopeCase{kQZVButterworthHighPass, 1.5, 300.0},
                      SlopeCase{kQZVButterworthHighPass, 2.0, 1000.0}, SlopeCase{kQZVButterworthHighPass, 3.5, 1000.0},
                      SlopeCase{kQZVButterworthLowPass, 0.25, 2000.0}, SlopeCase{kQZVButterworthLowPass, 1.0, 2000.0},
                      SlopeCase{kQZVButterworthLowPass, 1.75, 2000.0}, SlopeCase{kQZVButterworthLowPass, 2.0, 500.0}));

// The gain argument raises the second-order section's resonance as the designer does; the
// first-order filter ignores it.
TEST(VSButterworth, GainRaisesTheResonanceOfTheSecondOrderPart)
{
    Rig rig;
    rig.filter.setParameters(1000.0, 1.5, 6.0);
    const std::vector<double> h = rig.impulseResponse(20);
    const auto second = qzv::test::design(kQZVButterworthHighPass, kRate, 1000.0, 6.0, 0.0, 2.0);
    ASSERT_EQ(second.size(), 1u);
    for (double f : {300.0, 1000.0, 3000.0})
    {
        // Slope 1.5 weighs both orders equally, and only the second-order half is designed with
        // the gain of 6.
        const cd expected = 0.5 * butterworth(kQZVButterworthHighPass, 1, f, 1000.0)
                            + 0.5 * qzv::test::response(second, f, kRate);
        EXPECT_LT(std::abs(dft(h, f) - expected), 1e-6) << "f " << f;
    }
    // Guards against a gain that does nothing in both the filter and the reference design: without
    // gain the magnitude here is about 0.707, so the bound is about 1.06.
    EXPECT_GT(std::abs(qzv::test::response(second, 1000.0, kRate)),
              std::abs(butterworth(kQZVButterworthHighPass, 2, 1000.0, 1000.0)) * 1.5)
        << "the gain does raise the response at the cutoff";
}

TEST(VSButterworth, SlopeZeroPassesTheSignalUnchanged)
{
    Rig rig;
    rig.filter.setParameters(1000.0, 0.0, 0.0);
    std::vector<double> x(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
        x[i] = std::sin(0.01 * i) + 0.25 * std::cos(1.3 * i);
    // A copy is needed because process overwrites its buffer. The comparison below is exact, so
    // even rounding noise from the unused first-order part would fail.
    std::vector<double> y = x;
    rig.filter.process(y.data(), 0, kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(y[i], x[i]);
}

struct OrderCase
{
    double slope;
    uint32_t orderA, orderB;
    // The share of filter A; B gets the rest. At slope 1.1, A is second order with 0.1 and B first
    // order with 0.9.
    double weight;
};

class VSButterworthOrders : public ::testing::TestWithParam<OrderCase>
{
};

// Which filter holds which order: the sweep through 1 must redesign A only, where A has no weight.
TEST_P(VSButterworthOrders, FilterOrdersAndWeight)
{
    const OrderCase c = GetParam();
    Rig rig;
    rig.filter.setParameters(1000.0, c.slope, 0.0);
    std::vector<double> x(kBlock, 0.0);
    // Silence is enough, since only the designs and the weight are inspected afterwards.
    rig.filter.process(x.data(), 0, kBlock);
    // Orders 1 and 2 both fit in one section, so this count only separates them from order 0; the
    // coefficient check below tells them apart.
    EXPECT_EQ(rig.filter.mFilterA->mFilters[0]->mActiveSections, c.orderA == 0 ? 0u : 1u);
    EXPECT_EQ(rig.filter.mFilterB->mFilters[0]->mActiveSections, c.orderB == 0 ? 0u : 1u);
    // A first-order section has b2 = a2 = 0.
    auto isFirstOrder = [](const QZVBiquad<double>& b) { return b.mCoefficients[2] == 0.0 && b.mCoefficients[4] == 0.0; };
    if (c.orderA > 0)
    {
        EXPECT_EQ(isFirstOrder(*rig.filter.mFilterA->mFilters[1]), c.orderA == 1);
    }
    if (c.orderB > 0)
    {
        EXPECT_EQ(isFirstOrder(*rig.filter.mFilterB->mFilters[1]), c.orderB == 1);
    }
    EXPECT_NEAR(rig.filter.mWeight->mValue, c.weight, 1e-12);
}

// From 0.9 to 1.1, A goes from order 0 to order 2 while its weight passes through 0, and B stays
// first order throughout.
INSTANTIATE_TEST_SUITE_P(Slopes, VSButterworthOrders,
                         ::testing::Values(OrderCase{0.0, 0, 1, 1.0}, OrderCase{0.9, 0, 1, 0.1}, OrderCase{1.0, 2, 1, 0.0},
                                           OrderCase{1.1, 2, 1, 0.1}, OrderCase{1.5, 2, 1, 0.5},
                                           OrderCase{2.0, 2, 1, 1.0}, OrderCase{7.0, 2, 1, 1.0}));

TEST(VSButterworth, LaterChangesGlideAtFullScaleIn150Ms)
{
    Rig rig;
    rig.filter.setParameters(1000.0, 0.5, 0.0); // weight 0.5 at once
    std::vector<double> x(kBlock, 0.0);
    rig.filter.process(x.data(), 0, kBlock);
    ASSERT_EQ(rig.filter.mWeight->mValue, 0.5);

    rig.filter.setParameters(1000.0, 1.0, 0.0); // weight 0: a change of 0.5 takes 75 ms = 7.5 blocks
    // Each block moves the weight by 10/150, about 0.067, so seven blocks leave about 0.033 and
    // the eighth must stop exactly at 0.
    for (int b = 0; b < 7; ++b)
    {
        const double before = rig.filter.mWeight->mValue;
        rig.filter.process(x.data(), 0, kBlock);
        EXPECT_LT(rig.filter.mWeight->mValue, before) << "block " << b;
        EXPECT_GT(rig.filter.mWeight->mValue, 0.0) << "block " << b;
    }
    rig.filter.process(x.data(), 0, kBlock);
    EXPECT_EQ(rig.filter.mWeight->mValue, 0.0);
}

TEST(VSButterworth, OnlyChannelZeroAdvancesTheWeight)
{
    Rig rig;
    rig.filter.setParameters(1000.0, 0.5, 0.0);
    std::vector<double> x(kBlock, 0.0);
    rig.filter.process(x.data(), 0, kBlock);
    rig.filter.setParameters(1000.0, 1.0, 0.0);
    // 20 blocks are 200 ms, well past the 75 ms this glide needs, so any advance by channel 1
    // would show.
    for (int b = 0; b < 20; ++b)
        rig.filter.process(x.data(), 1, kBlock);
    EXPECT_EQ(rig.filter.mWeight->mValue, 0.5);
}

TEST(VSButterworth, ResetMakesTheNextTargetJump)
{
    Rig rig;
    rig.filter.setParameters(1000.0, 0.5, 0.0);
    std::vector<double> x(kBlock, 0.0);
    rig.filter.process(x.data(), 0, kBlock);
    resetRegisteredUnits(*rig.registry);
    rig.filter.setParameters(1000.0, 1.0, 0.0);
    // Gliding would leave the weight near 0.433 after this one block; reaching 0 shows that it
    // jumped.
    rig.filter.process(x.data(), 0, kBlock);
    EXPECT_EQ(rig.filter.mWeight->mValue, 0.0);
}

TEST(VSButterworth, NonFiniteParametersKeepTheDesign)
{
    Rig rig;
    rig.filter.setParameters(1000.0, 2.0, 0.0);
    const std::vector<double> before = rig.impulseResponse(4);
    for (double bad : {std::nan(""), double(INFINITY)})
    {
        Rig other;
        other.filter.setParameters(1000.0, 2.0, 0.0);
        // Each call spoils a different argument. Where the slope is finite it is 1.0 instead of
        // 2.0, so a call accepted in part would change the response.
        other.filter.setParameters(bad, 1.0, 0.0);
        other.filter.setParameters(1000.0, bad, 0.0);
        other.filter.setParameters(1000.0, 1.0, bad);
        const std::vector<double> after = other.impulseResponse(4);
        for (size_t n = 0; n < before.size(); ++n)
            ASSERT_EQ(after[n], before[n]) << n;
    }
}

} // namespace

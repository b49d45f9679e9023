#include "vector/vQZV_biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using vQZV_biquad::Biquad;
using vQZV_biquad::Scalar;
using vQZV_biquad::Vectorized;

// Opens a cascade's storage to the tests.
template <typename T>
class Probe : public Vectorized<T>
{
public:
    using Vectorized<T>::Vectorized;
    std::vector<T> stateWords() const { return {this->state.begin(), this->state.end()}; }
    std::vector<T> coefficientWords() const { return {this->coefficients.begin(), this->coefficients.end()}; }
    void setStateWords(const std::vector<T>& words)
    {
        for (unsigned i = 0; i < words.size(); ++i)
            this->state[i] = words[i];
    }
};

template <typename T>
class BiquadTyped : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BiquadTyped, FloatTypes);

template <typename T>
std::vector<T> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<T> v(n);
    for (T& x : v)
        x = static_cast<T>(d(rng));
    return v;
}

constexpr double kPi = 3.14159265358979323846;

// Sections as the cascade reads them: b0, b1, b2, a1, a2 each, normalised to a0 = 1.
std::vector<double> lowpass(double f, double q, double fs)
{
    const double w = 2 * kPi * f / fs, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
    return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}
std::vector<double> peaking(double f, double q, double gainDb, double fs)
{
    const double A = std::pow(10.0, gainDb / 40), w = 2 * kPi * f / fs, alpha = std::sin(w) / (2 * q),
                 c = std::cos(w), a0 = 1 + alpha / A;
    return {(1 + alpha * A) / a0, -2 * c / a0, (1 - alpha * A) / a0, -2 * c / a0, (1 - alpha / A) / a0};
}
std::vector<double> highpass(double f, double q, double fs)
{
    const double w = 2 * kPi * f / fs, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

std::vector<double> join(std::initializer_list<std::vector<double>> sections)
{
    std::vector<double> all;
    for (const auto& s : sections)
        all.insert(all.end(), s.begin(), s.end());
    return all;
}

// The cascade's response at angular frequency w, from the section coefficients.
std::complex<double> response(const std::vector<double>& c, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    std::complex<double> h = 1;
    for (size_t k = 0; k + 4 < c.size(); k += 5)
        h *= (c[k] + c[k + 1] * z1 + c[k + 2] * z2) / (1.0 + c[k + 3] * z1 + c[k + 4] * z2);
    return h;
}

// The direct-form difference equation per section, in long double.
std::vector<long double> reference(const std::vector<double>& c, const std::vector<long double>& x)
{
    std::vector<long double> y = x;
    for (size_t k = 0; k + 4 < c.size(); k += 5)
    {
        long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (long double& v : y)
        {
            const long double in = v;
            const long double out = c[k] * in + c[k + 1] * x1 + c[k + 2] * x2 - c[k + 3] * y1 - c[k + 4] * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

// Runs x through the cascade in blocks of the given sizes (cycling), or a sample at a time when
// blocks is empty.
template <typename T>
std::vector<T> run(Biquad<T>& cascade, std::vector<T> x, const std::vector<unsigned>& blocks)
{
    if (blocks.empty())
    {
        for (T& v : x)
            cascade.processSample(&v);
        return x;
    }
    size_t pos = 0;
    for (size_t b = 0; pos < x.size(); ++b)
    {
        const unsigned len = std::min<unsigned>(blocks[b % blocks.size()], unsigned(x.size() - pos));
        cascade.process(x.data() + pos, len);
        pos += len;
    }
    return x;
}

// ---------------------------------------------------------------------------------------------
// Filtering

TYPED_TEST(BiquadTyped, FrequencyResponseOfDesignedCascadesMatchesTheirTransferFunction)
{
    using T = TypeParam;
    const double fs = 48000;
    const std::vector<std::vector<double>> designs = {
        join({lowpass(1000, 0.5412, fs), lowpass(1000, 1.3066, fs)}), // 4th-order Butterworth
        join({highpass(200, 0.7071, fs)}),
        join({peaking(3000, 2.0, 9.0, fs), peaking(8000, 0.7, -6.0, fs), lowpass(16000, 0.7071, fs)}),
    };
    const double tolerance = std::is_same_v<T, float> ? 2e-4 : 1e-10;
    for (size_t d = 0; d < designs.size(); ++d)
    {
        const auto& c = designs[d];
        const unsigned sections = unsigned(c.size() / 5);
        // The impulse response of the running cascade, then its DTFT at a few frequencies.
        for (bool vectorized : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "design " << d << (vectorized ? " block" : " per sample"));
            Vectorized<T> cascade(4);
            cascade.setCoefficients(sections, c.data());
            std::vector<T> impulse(8192, T(0));
            impulse[0] = T(1);
            const std::vector<T> h = run(cascade, impulse, vectorized ? std::vector<unsigned>{8192} : std::vector<unsigned>{});
            for (double f : {20.0, 300.0, 1000.0, 2500.0, 3000.0, 7000.0, 12000.0, 20000.0})
            {
                const double w = 2 * kPi * f / fs;
                std::complex<double> H = 0;
                for (size_t t = 0; t < h.size(); ++t)
                    H += double(h[t]) * std::polar(1.0, -w * double(t));
                const std::complex<double> want = response(c, w);
                EXPECT_NEAR(std::abs(H - want), 0.0, tolerance * std::max(1.0, std::abs(want))) << f << " Hz";
            }
        }
    }
}

TYPED_TEST(BiquadTyped, BlocksOfAnySizeContinueTheSameFilterAsOneSampleAtATime)
{
    using T = TypeParam;
    const auto c = join({lowpass(2000, 0.9, 44100), peaking(500, 1.0, 6.0, 44100), highpass(400, 0.7, 44100)});
    const std::vector<T> x = noise<T>(3000, 11);

    Vectorized<T> whole(3);
    whole.setCoefficients(3, c.data());
    const std::vector<T> want = run<T>(whole, x, {3000});

    // Block boundaries leave no trace: the state carries every bit across them.
    for (const std::vector<unsigned>& blocks : {std::vector<unsigned>{1}, {7, 64, 1, 129, 0, 33}, {256}})
    {
        Vectorized<T> cascade(3);
        cascade.setCoefficients(3, c.data());
        EXPECT_EQ(run(cascade, x, blocks), want) << blocks.size();
    }

    // One sample at a time, and the difference equation with the coefficients as stored, agree with
    // the blocks to rounding (a kernel with fused multiply-adds rounds differently in the last bits).
    Scalar<T> oneByOne(3);
    oneByOne.setCoefficients(3, c.data());
    const std::vector<T> perSample = run<T>(oneByOne, x, {});
    std::vector<double> stored;
    for (double v : c)
        stored.push_back(double(T(v)));
    const std::vector<long double> exact = reference(stored, std::vector<long double>(x.begin(), x.end()));
    const double tolerance = std::is_same_v<T, float> ? 2e-5 : 1e-12;
    for (size_t t = 0; t < x.size(); ++t)
    {
        ASSERT_NEAR(double(want[t]), double(exact[t]), tolerance) << t;
        ASSERT_NEAR(double(perSample[t]), double(exact[t]), tolerance) << t;
    }
}

TYPED_TEST(BiquadTyped, KnownSectionsGiveTheirImpulseResponses)
{
    using T = TypeParam;
    struct Case
    {
        const char* name;
        std::vector<double> c;
        std::vector<double> response; // to 1, 0, 0, ...
    };
    const std::vector<Case> cases = {
        {"two-tap average", {0.5, 0.5, 0, 0, 0}, {0.5, 0.5, 0, 0, 0}},
        {"one pole at 0.5", {1, 0, 0, -0.5, 0}, {1, 0.5, 0.25, 0.125, 0.0625}},
        {"pure delay of two", {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
        {"resonator a2 = 0.25", {1, 0, 0, 0, 0.25}, {1, 0, -0.25, 0, 0.0625}},
        {"two pass-through sections", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},
        {"cascade of two averages", {0.5, 0.5, 0, 0, 0, 0.5, 0.5, 0, 0, 0}, {0.25, 0.5, 0.25, 0, 0}},
    };
    for (const Case& k : cases)
        for (bool vectorized : {true, false})
        {
            Probe<T> cascade(4);
            cascade.setCoefficients(unsigned(k.c.size() / 5), k.c.data());
            std::vector<T> x;
            for (size_t t = 0; t < k.response.size(); ++t)
                x.push_back(t == 0 ? T(1) : T(0));
            const std::vector<T> y = run<T>(cascade, x, vectorized ? std::vector<unsigned>{2, 3} : std::vector<unsigned>{});
            for (size_t t = 0; t < y.size(); ++t)
                EXPECT_EQ(y[t], T(k.response[t])) << k.name << " t=" << t << (vectorized ? " block" : " sample");
        }
}

// ---------------------------------------------------------------------------------------------
// Sections, coefficients and delays

TYPED_TEST(BiquadTyped, NewCascadePassesThroughWithNoSectionsInUse)
{
    using T = TypeParam;
    Probe<T> cascade(4);
    EXPECT_EQ(cascade.getDelayLength(), 0u);
    EXPECT_EQ(cascade.getMaxDelayLength(), 8u);
    // Every section is a pass-through: b0 = a0 = 1, the rest 0.
    const std::vector<T> identity = {1, 0, 0, 1, 0, 0};
    const std::vector<T> words = cascade.coefficientWords();
    ASSERT_EQ(words.size(), 24u);
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_EQ(std::vector<T>(words.begin() + 6 * k, words.begin() + 6 * k + 6), identity) << k;

    const std::vector<T> x = noise<T>(37, 1);
    EXPECT_EQ(run<T>(cascade, x, {37}), x);
    EXPECT_EQ(run<T>(cascade, x, {}), x);

    Biquad<T> empty;
    EXPECT_EQ(empty.getMaxDelayLength(), 0u);
    EXPECT_EQ(run<T>(empty, x, {5}), x);
}

TYPED_TEST(BiquadTyped, PassThroughSectionsKeepTheirStateAtZero)
{
    using T = TypeParam;
    const double c[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    Probe<T> cascade(4);
    cascade.setCoefficients(2, c);
    const std::vector<T> x = noise<T>(100, 2);
    EXPECT_EQ(run<T>(cascade, x, {100}), x);
    EXPECT_EQ(cascade.stateWords(), std::vector<T>(8, T(0)));
}

TYPED_TEST(BiquadTyped, CoefficientsAreStoredInTheSixWordLayout)
{
    using T = TypeParam;
    const double c[] = {0.1, 0.2, 0.3, 0.4, 0.5, -1.5, 2.5, -3.5, 4.5, -5.5};
    Probe<T> cascade(3);
    cascade.setCoefficients(2, c);
    // T(0.1) is the T nearest to 0.1: the doubles are rounded to nearest once, on storing.
    const std::vector<T> want = {T(0.1), T(0.2), T(0.3), T(1), T(0.4), T(0.5),
                                 T(-1.5), T(2.5), T(-3.5), T(1), T(4.5), T(-5.5),
                                 T(1), T(0), T(0), T(1), T(0), T(0)}; // section 2 unused
    EXPECT_EQ(cascade.coefficientWords(), want);
    EXPECT_EQ(cascade.getDelayLength(), 4u);
}

TYPED_TEST(BiquadTyped, RetuningKeepsTheDelaysOfSectionsThatStay)
{
    using T = TypeParam;
    const auto a = join({lowpass(1000, 0.7, 48000), lowpass(3000, 0.7, 48000), lowpass(5000, 0.7, 48000)});
    const auto b = join({lowpass(1200, 0.7, 48000), lowpass(3300, 0.7, 48000), lowpass(6000, 0.7, 48000)});
    Probe<T> cascade(4);
    cascade.setCoefficients(3, a.data());
    run<T>(cascade, noise<T>(50, 3), {50});
    const std::vector<T> before = cascade.stateWords();
    ASSERT_TRUE(before.at(0) != T(0));

    // Same count, new values: no delay word changes.
    cascade.setCoefficients(3, b.data());
    EXPECT_EQ(cascade.stateWords(), before);

    // Three sections down to one: words 2 to 7 are cleared, words 0 and 1 kept.
    cascade.setCoefficients(1, b.data());
    std::vector<T> want(8, T(0));
    want[0] = before[0];
    want[1] = before[1];
    EXPECT_EQ(cascade.stateWords(), want);
    EXPECT_EQ(cascade.getDelayLength(), 2u);

    // No sections: everything cleared, and blocks pass unchanged.
    cascade.setCoefficients(0, nullptr);
    EXPECT_EQ(cascade.stateWords(), std::vector<T>(8, T(0)));
    const std::vector<T> x = noise<T>(20, 4);
    EXPECT_EQ(run<T>(cascade, x, {20}), x);
}

TYPED_TEST(BiquadTyped, MoreSectionsThanTheCapacityRunTheCapacity)
{
    using T = TypeParam;
    // Exactly two sections' worth of coefficients: reading a third would leave the array (the
    // sanitizer build catches it), and so would writing a third section's words.
    const std::vector<double> c = join({lowpass(1000, 0.7, 48000), lowpass(1000, 0.7, 48000)});
    Probe<T> cascade(2);
    cascade.setCoefficients(5, c.data());
    EXPECT_EQ(cascade.getDelayLength(), 4u);

    Probe<T> exact(2);
    exact.setCoefficients(2, c.data());
    const std::vector<T> x = noise<T>(64, 5);
    EXPECT_EQ(run<T>(cascade, x, {64}), run<T>(exact, x, {64}));
    EXPECT_EQ(cascade.stateWords(), exact.stateWords());
}

TYPED_TEST(BiquadTyped, DelaysAreReadAndCopiedByTheSectionsInUse)
{
    using T = TypeParam;
    const auto c = join({lowpass(1000, 0.7, 48000), lowpass(2000, 0.7, 48000), lowpass(4000, 0.7, 48000)});

    // With no sections, getDelays writes 2 * maxSections zeros and nothing more.
    Probe<T> idle(3);
    std::vector<T> out(8, T(7));
    idle.setStateWords({1, 2, 3, 4, 5, 6});
    idle.getDelays(out.data());
    EXPECT_EQ(out, (std::vector<T>{0, 0, 0, 0, 0, 0, 7, 7}));

    // From one section into three of capacity 3: words 0 and 1 from the source, 2 to 5 zero.
    Probe<T> source(1);
    source.setCoefficients(1, c.data());
    run<T>(source, noise<T>(30, 6), {30});
    Probe<T> target(3);
    target.setCoefficients(3, c.data());
    run<T>(target, noise<T>(30, 7), {30});
    target.copyDelays(source);
    const std::vector<T> s = source.stateWords();
    EXPECT_EQ(target.stateWords(), (std::vector<T>{s[0], s[1], 0, 0, 0, 0}));

    // From three sections in use into a capacity of one: only the first section's words, and
    // nothing written beyond the target's storage.
    Probe<T> wide(3);
    wide.setCoefficients(3, c.data());
    run<T>(wide, noise<T>(30, 8), {30});
    Probe<T> narrow(1);
    narrow.copyDelays(wide);
    EXPECT_EQ(narrow.stateWords(), (std::vector<T>{wide.stateWords()[0], wide.stateWords()[1]}));

    // A source with no sections in use clears the target.
    target.copyDelays(idle);
    EXPECT_EQ(target.stateWords(), std::vector<T>(6, T(0)));
}

TYPED_TEST(BiquadTyped, AVectorizedCascadeTakesOverAScalarSweepWithoutASeam)
{
    using T = TypeParam;
    const std::vector<T> x = noise<T>(600, 9);
    // A sweep: the scalar cascade is retuned for every sample, then the block cascade takes over
    // its state with the final coefficients.
    Scalar<T> sweep(2);
    std::vector<T> swept(x.begin(), x.begin() + 300);
    std::vector<double> c;
    for (size_t t = 0; t < swept.size(); ++t)
    {
        c = join({lowpass(500 + 10.0 * double(t), 0.7, 48000), highpass(300, 0.7, 48000)});
        sweep.setCoefficients(2, c.data());
        sweep.processSample(&swept[t]);
    }
    Vectorized<T> steady(2);
    steady.setCoefficients(2, c.data());
    steady.copyDelays(sweep);
    std::vector<T> rest(x.begin() + 300, x.end());
    steady.process(rest.data(), unsigned(rest.size()));

    // The scalar cascade carrying on gives the same samples, to the last bits in which a kernel with
    // fused multiply-adds rounds differently; a seam would show at full signal level.
    std::vector<T> carried(x.begin() + 300, x.end());
    for (T& v : carried)
        sweep.processSample(&v);
    const double tolerance = std::is_same_v<T, float> ? 1e-4 : 1e-12;
    for (size_t t = 0; t < rest.size(); ++t)
        ASSERT_NEAR(double(rest[t]), double(carried[t]), tolerance) << t;
}

// ---------------------------------------------------------------------------------------------
// Copies and assignment

TYPED_TEST(BiquadTyped, CopiesAreIndependentCascadesWithTheSameMemory)
{
    using T = TypeParam;
    const auto c = join({lowpass(1000, 0.7, 48000), peaking(3000, 1.0, 4.0, 48000)});
    Probe<T> original(3);
    original.setCoefficients(2, c.data());
    run<T>(original, noise<T>(40, 10), {40});

    Probe<T> copy(original);
    EXPECT_EQ(copy.getMaxDelayLength(), 6u);
    EXPECT_EQ(copy.getDelayLength(), 4u);
    EXPECT_EQ(copy.coefficientWords(), original.coefficientWords());
    EXPECT_EQ(copy.stateWords(), original.stateWords());

    const std::vector<T> x = noise<T>(50, 11);
    const std::vector<T> fromCopy = run<T>(copy, x, {50});
    EXPECT_FALSE(copy.stateWords() == original.stateWords()); // the original did not run
    EXPECT_EQ(run<T>(original, x, {50}), fromCopy);
}

TYPED_TEST(BiquadTyped, AssignmentLeavesNoStaleDelaysBehind)
{
    using T = TypeParam;
    const auto c = join({lowpass(1000, 0.7, 48000), lowpass(2000, 0.7, 48000), lowpass(4000, 0.7, 48000)});
    Probe<T> source(3);
    source.setCoefficients(1, c.data());
    run<T>(source, noise<T>(30, 12), {30});

    // Equal capacity: the target's words beyond the source's section are cleared, not kept.
    Probe<T> target(3);
    target.setCoefficients(3, c.data());
    run<T>(target, noise<T>(30, 13), {30});
    ASSERT_TRUE(target.stateWords().at(4) != T(0));
    target = source;
    EXPECT_EQ(target.getDelayLength(), 2u);
    EXPECT_EQ(target.coefficientWords(), source.coefficientWords());
    const std::vector<T> s = source.stateWords();
    EXPECT_EQ(target.stateWords(), (std::vector<T>{s[0], s[1], 0, 0, 0, 0}));
    // Taking the two dropped sections back starts them from silence.
    target.setCoefficients(3, c.data());
    Probe<T> fresh(3);
    fresh.setCoefficients(1, c.data());
    fresh.copyDelays(source);
    fresh.setCoefficients(3, c.data());
    const std::vector<T> x = noise<T>(40, 14);
    EXPECT_EQ(run<T>(target, x, {40}), run<T>(fresh, x, {40}));

    // Another capacity: the target takes it.
    Probe<T> small(1);
    small = source;
    EXPECT_EQ(small.getMaxDelayLength(), 6u);
    EXPECT_EQ(small.stateWords(), (std::vector<T>{s[0], s[1], 0, 0, 0, 0}));

    // Self-assignment changes nothing.
    const std::vector<T> before = source.stateWords();
    Biquad<T>& alias = source;
    source = static_cast<Probe<T>&>(alias);
    EXPECT_EQ(source.stateWords(), before);
}

TYPED_TEST(BiquadTyped, ClearSilencesTheDelaysAndKeepsTheFilter)
{
    using T = TypeParam;
    const auto c = join({lowpass(1000, 0.7, 48000)});
    Probe<T> cascade(2);
    cascade.setCoefficients(1, c.data());
    run<T>(cascade, noise<T>(30, 15), {30});
    cascade.clear();
    EXPECT_EQ(cascade.stateWords(), std::vector<T>(4, T(0)));
    EXPECT_EQ(cascade.getDelayLength(), 2u);

    Probe<T> fresh(2);
    fresh.setCoefficients(1, c.data());
    const std::vector<T> x = noise<T>(30, 16);
    EXPECT_EQ(run<T>(cascade, x, {30}), run<T>(fresh, x, {30}));
}

} // namespace

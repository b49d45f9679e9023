// The guard at the end of every unit's audio path: NaN, infinities and subnormals become +0, every
// other value passes bit for bit, and the result says whether anything was not finite. Checked
// against the rule itself for every length up to a few vector steps, at offsets that leave each
// value in every lane and in the remainder, for float and double.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/QZVSanitize.h"

namespace {

template <typename T>
std::vector<T> specialValues()
{
    using L = std::numeric_limits<T>;
    T nanWithPayload = L::quiet_NaN();
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &nanWithPayload, sizeof(T));
    bytes[0] ^= 0x5a;
    std::memcpy(&nanWithPayload, bytes, sizeof(T));
    return {T(0.5),      T(-0.0),         T(0.0),          L::min(),         -L::min(),
            L::denorm_min(), -L::denorm_min(), L::min() / T(2), L::max(),         -L::max(),
            L::infinity(), -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(), nanWithPayload,
            T(-3.25),    std::nextafter(L::min(), T(0)), std::nextafter(L::max(), T(1)), T(1e-3), T(-7)};
}

template <typename T>
void checkEveryPosition(bool (*sanitize)(T*, uint32_t));

template <typename T>
class SanitizeTyped : public ::testing::Test
{
};

using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SanitizeTyped, FloatTypes);

TYPED_TEST(SanitizeTyped, EveryValueInEveryPositionFollowsTheRule)
{
    using T = TypeParam;
    struct Form
    {
        const char* name;
        bool (*run)(T*, uint32_t);
        bool available;
    };
    const Form forms[] = {{"dispatched", [](T* x, uint32_t n) { return qzv::dsp::sanitize(x, n); }, true},
                          {"SSE2", [](T* x, uint32_t n) { return qzv::dsp::detail::sanitizeSse2(x, n); }, true},
                          {"AVX2", [](T* x, uint32_t n) { return qzv::dsp::detail::sanitizeAvx2(x, n); },
                           qzv::dsp::detail::hasAvx2()},
                          {"AVX-512", [](T* x, uint32_t n) { return qzv::dsp::detail::sanitizeAvx512(x, n); },
                           qzv::dsp::detail::hasAvx512()}};
    for (const Form& form : forms)
    {
        if (!form.available)
            continue;
        SCOPED_TRACE(form.name);
        checkEveryPosition<T>(form.run);
    }
}

template <typename T>
void checkEveryPosition(bool (*sanitize)(T*, uint32_t))
{
    const std::vector<T> specials = specialValues<T>();
    // Three steps of the widest form (two 64-byte vectors) and a few more.
    for (uint32_t n = 0; n <= 3 * 2 * 64 / sizeof(T) + 3; ++n)
        for (size_t s = 0; s < specials.size(); ++s)
            for (uint32_t at = 0; at < std::max(n, 1u); at += (n > 12 ? 5 : 1))
            {
                // Ordinary values around one special value, one element into the array so that
                // loads are not aligned; a canary after the end.
                std::vector<T> x(n + 2, T(0.75));
                for (uint32_t i = 0; i < n; ++i)
                    x[1 + i] = T(0.125) * T(i + 1) * (i % 2 != 0 ? T(-1) : T(1));
                if (n > 0)
                    x[1 + at] = specials[s];
                x[n + 1] = specials[s];
                const std::vector<T> before = x;
                const bool bad = sanitize(x.data() + 1, n);

                bool expectBad = false;
                for (uint32_t i = 0; i < n; ++i)
                {
                    const T v = before[1 + i];
                    const bool keep = std::isnormal(v) || (v == T(0) && !std::signbit(v));
                    expectBad = expectBad || !std::isfinite(v);
                    const T expected = std::isnormal(v) ? v : T(0);
                    ASSERT_EQ(0, std::memcmp(&x[1 + i], &expected, sizeof(T)))
                        << "n " << n << " special " << s << " at " << at << " index " << i << " keep " << keep;
                }
                ASSERT_EQ(bad, expectBad) << "n " << n << " special " << s << " at " << at;
                ASSERT_EQ(0, std::memcmp(&x[0], &before[0], sizeof(T))) << "wrote before the start";
                ASSERT_EQ(0, std::memcmp(&x[n + 1], &before[n + 1], sizeof(T))) << "wrote past the end";
            }
}

// The guard fused with a change of precision against the passes it replaces: converting and
// guarding separately. Doubles that overflow a float, that become subnormal floats or that round
// to a float's edge, and floats of every kind, each at every position of a few vector steps.
TEST(Sanitize, ConversionsWithTheGuardGiveTheBitsOfConvertingThenGuarding)
{
    std::vector<double> doubles = specialValues<double>();
    for (double v : {1e39, -1e39, 1e-40, -1e-40, 1.1754942e-38, double(std::numeric_limits<float>::max()) * 1.0000001,
                     3.4028234e38, 0.1})
        doubles.push_back(v);
    const std::vector<float> floats = specialValues<float>();
    for (uint32_t n = 0; n <= 37; ++n)
        for (uint32_t shift = 0; shift < 5; ++shift)
        {
            SCOPED_TRACE("n=" + std::to_string(n) + " shift=" + std::to_string(shift));
            std::vector<double> x(n), wantX(n);
            std::vector<float> in(n), out(n, 9.0f), want(n);
            std::vector<double> wide(n, 9.0), wantWide(n);
            for (uint32_t i = 0; i < n; ++i)
            {
                x[i] = doubles[(i + shift) % doubles.size()];
                in[i] = floats[(i * 3 + shift) % floats.size()];
            }
            wantX = x;
            qzv::dsp::sanitize(wantX.data(), n);
            for (uint32_t i = 0; i < n; ++i)
                want[i] = float(wantX[i]);
            qzv::dsp::sanitize(want.data(), n);
            for (uint32_t i = 0; i < n; ++i)
                wantWide[i] = double(in[i]);
            qzv::dsp::sanitize(wantWide.data(), n);
            // The form this processor takes, and the SSE2 form every processor has.
            for (bool sse2 : {false, true})
            {
                auto y = x;
                std::fill(out.begin(), out.end(), 9.0f);
                std::fill(wide.begin(), wide.end(), 9.0);
                (sse2 ? qzv::dsp::detail::narrowGuardedSse2 : qzv::dsp::narrowGuarded)(y.data(), out.data(), n);
                (sse2 ? qzv::dsp::detail::widenGuardedSse2 : qzv::dsp::widenGuarded)(in.data(), wide.data(), n);
                if (n == 0)
                    continue;
                ASSERT_EQ(0, std::memcmp(y.data(), wantX.data(), n * sizeof(double))) << "sse2=" << sse2;
                ASSERT_EQ(0, std::memcmp(out.data(), want.data(), n * sizeof(float))) << "sse2=" << sse2;
                ASSERT_EQ(0, std::memcmp(wide.data(), wantWide.data(), n * sizeof(double))) << "sse2=" << sse2;
            }
        }
}

} // namespace

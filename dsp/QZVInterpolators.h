#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dsp/QZVBiquad.h"

// Polynomial interpolation kernels for reading a delay line between samples. Each takes a pointer
// to its first tap (y[-2] of the 6-point kernels, y[-3] of the 8-point ones) and the fraction x in
// [0, 1) past y[0], and is evaluated in double precision in nested form.
using QZVInterpolationKernel = double (*)(const double* firstTap, double x);

namespace qzv::interp {

// The kernels are inline so that a delay's read loop, which picks one before it starts, runs it
// without a call per sample.
//
// optimal2x: the optimal 6-point, 5th-order polynomial for 2x-oversampled input (z-form). It does
// not pass through the samples at x = 0, so a line read with it also routes integer reads through
// it.
// hermite6: quintic Hermite over 6 points with five-point derivative estimates; exact at x = 0.
// point8: 8-point, 5th-order polynomial with integer weights over 15472; exact at x = 0.
// lagrange8: 8-point, 7th-order Lagrange polynomial through y[-3] .. y[4]; exact at x = 0. Its
// weights (coefficient k of tap j, times 5040, the common denominator of the eight basis
// polynomials) are built at compile time from the definition, so the table is the generator's
// output: lagrange8Weight(k, j).

inline double optimal2x(const double* p, double x)
{
    const double* y = p + 2; // y[0]
    const double z = x - 0.5;
    const double even1 = y[1] + y[0], odd1 = y[1] - y[0];
    const double even2 = y[2] + y[-1], odd2 = y[2] - y[-1];
    const double even3 = y[3] + y[-2], odd3 = y[3] - y[-2];
    const double c0 = even1 * 0.40513396007145713 + even2 * 0.09251794438424393 + even3 * 0.0023480660357067;
    const double c1 = odd1 * 0.2834280633890669 + odd2 * 0.217032770240549 + odd3 * 0.01309294748731515;
    const double c2 = even1 * -0.19133768254035194 + even2 * 0.16187844487943592 + even3 * 0.02946017143111912;
    const double c3 = odd1 * -0.16471626190554542 + odd2 * -0.00154547203542499 + odd3 * 0.03399271444851909;
    const double c4 = even1 * 0.03845798729588149 + even2 * -0.05712936104242644 + even3 * 0.0186675092992107;
    const double c5 = odd1 * 0.04317950185225609 + odd2 * -0.01802814255926417 + odd3 * 0.00152170021558204;
    return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
}

inline double hermite6(const double* p, double x)
{
    const double* y = p + 2;
    const double c1 = 2.0 * y[-2] - 16.0 * y[-1] + 16.0 * y[1] - 2.0 * y[2];
    const double c2 = -y[-2] + 16.0 * y[-1] - 30.0 * y[0] + 16.0 * y[1] - y[2];
    const double c3 = -9.0 * y[-2] + 39.0 * y[-1] - 70.0 * y[0] + 66.0 * y[1] - 33.0 * y[2] + 7.0 * y[3];
    const double c4 = 13.0 * y[-2] - 64.0 * y[-1] + 126.0 * y[0] - 124.0 * y[1] + 61.0 * y[2] - 12.0 * y[3];
    const double c5 = -5.0 * y[-2] + 25.0 * y[-1] - 50.0 * y[0] + 50.0 * y[1] - 25.0 * y[2] + 5.0 * y[3];
    return y[0] + x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * c5)))) / 24.0;
}

inline double point8(const double* p, double x)
{
    const double* y = p + 3;
    const double c1 = -1078.0 * y[-3] + 4532.0 * y[-2] - 13566.0 * y[-1] + 13566.0 * y[1] - 4532.0 * y[2]
                      + 1078.0 * y[3];
    const double c2 = 2171.0 * y[-3] - 5102.0 * y[-2] + 17169.0 * y[-1] - 28476.0 * y[0] + 17169.0 * y[1]
                      - 5102.0 * y[2] + 2171.0 * y[3];
    const double c3 = -45.0 * y[-3] - 5403.0 * y[-2] + 6659.0 * y[-1] + 2141.0 * y[0] - 6659.0 * y[1]
                      + 5403.0 * y[2] + 45.0 * y[3] - 2141.0 * y[4];
    const double c4 = -2111.0 * y[-3] + 9062.0 * y[-2] - 15093.0 * y[-1] + 17352.0 * y[0] - 15093.0 * y[1]
                      + 9062.0 * y[2] - 6383.0 * y[3] + 3204.0 * y[4];
    const double c5 = 1063.0 * y[-3] - 3089.0 * y[-2] + 4831.0 * y[-1] - 6489.0 * y[0] + 6489.0 * y[1]
                      - 4831.0 * y[2] + 3089.0 * y[3] - 1063.0 * y[4];
    return y[0] + x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * c5)))) / 15472.0;
}

namespace detail {

using LagrangeTable = std::array<std::array<int64_t, 8>, 8>; // [power][tap]

// weight_j(x) = 5040 / prod_{m != j} (j - m) * prod_{m != j} (x - m), nodes m = -3 .. 4, expanded
// into powers of x with integer coefficients (5040 / denominator is an integer for every node).
constexpr LagrangeTable makeLagrangeTable()
{
    LagrangeTable table{};
    for (int j = -3; j <= 4; ++j)
    {
        std::array<int64_t, 8> poly{};
        poly[0] = 1;
        int64_t denominator = 1;
        int degree = 0;
        for (int m = -3; m <= 4; ++m)
        {
            if (m == j)
                continue;
            denominator *= j - m;
            // poly *= (x - m)
            for (int k = degree + 1; k >= 0; --k)
                poly[size_t(k)] = (k > 0 ? poly[size_t(k - 1)] : 0) - m * poly[size_t(k)];
            ++degree;
        }
        const int64_t scale = 5040 / denominator;
        for (size_t k = 0; k < 8; ++k)
            table[k][size_t(j + 3)] = poly[k] * scale;
    }
    return table;
}

inline constexpr LagrangeTable kLagrange = makeLagrangeTable();
static_assert(kLagrange[0][3] == 5040, "the constant term is y[0]");

} // namespace detail

inline int64_t lagrange8Weight(uint32_t k, uint32_t j)
{
    return detail::kLagrange[k][j];
}

// The Lagrange polynomial for a double or for a vector of doubles (GCC's generic vectors, each lane
// its own taps and position): one formula, so every lane gives the scalar kernel's bits. Always
// inlined, so a caller compiled for a wider instruction set runs it in that set; by reference,
// since passing wide vectors by value depends on the instruction set.
template <typename V>
[[gnu::always_inline]] inline void lagrange8Of(const V* y, const V& x, V& out)
{
    V c[8];
    for (size_t k = 1; k < 8; ++k)
    {
        V s{};
        for (size_t j = 0; j < 8; ++j)
            s += double(detail::kLagrange[k][j]) * y[j];
        c[k] = s;
    }
    out = y[3] + x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * (c[5] + x * (c[6] + x * c[7])))))) / 5040.0;
}

inline double lagrange8(const double* y, double x)
{
    double out;
    lagrange8Of(y, x, out);
    return out;
}

} // namespace qzv::interp

// Base of the interpolation state of a delay line.
template <typename T>
class QZVInterpolator
{
public:
    virtual ~QZVInterpolator() = default;
};

// The interpolation state of QZVInterpolatedDelay: the kernel chosen by the interpolation type and
// the oversampling factor of the delayed signal, and for 2x oversampled input the peaking prefilter
// that flattens the optimal kernel's passband droop.
template <typename T>
class QZVInterpolatorOS : public QZVInterpolator<T>
{
public:
    uint32_t tapsBefore = 0; // taps before the integer position: 2 for 6-point, 3 for 8-point kernels
    uint32_t interpolationType = 0;
    QZVInterpolationKernel kernel = nullptr; // none for types other than 2, 3 and 4
    uint32_t oversampling = 0;
    bool prefilter = false; // input passes `filter`; integer reads go through the kernel too
    std::unique_ptr<QZVBiquadM<double>> filter;
};

extern template class QZVInterpolator<double>;
extern template class QZVInterpolatorOS<double>;

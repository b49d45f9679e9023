/*
 * Strided-array arithmetic for float and double, written once as templates in the unnamed
 * namespace and exposed through overloads that mostly just forward, so a change to a result
 * belongs in the template. Strides count elements of the pointer's own type, and scalar operands
 * arrive by pointer. Nothing here keeps state or allocates, so calls are independent of one
 * another and the caller owns the arrays and must size them for the count and stride.
 * Exponentials, logarithms, powers and trigonometric functions go to the math routines instead of
 * loops here. Edge cases such as empty input, NaN and out-of-range positions are settled by how
 * each comparison is written, so rewriting a comparison can change results.
 */
#include "platform/Accelerate.h"

#include "platform/VectorMath.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qzv::accel {

namespace {

// Element i of a strided array.
template <typename P>
inline P* at(P* p, ptrdiff_t stride, size_t i)
{
    // The index is made signed before the multiplication so that a negative stride walks
    // backwards: stride -1 with i = 2 gives p - 2, whereas an unsigned product would wrap.
    return p + ptrdiff_t(i) * stride;
}

// Applies f(i) for i = 0 .. n - 1. When every stride is 1 the loop has no multiplications left,
// which is what lets the compiler vectorise the common case.
template <typename F>
inline void each(size_t n, F&& f)
{
    // Elements are finished in ascending order, so an output laid exactly over its input works,
    // while one shifted ahead of it would feed results into later reads.
    for (size_t i = 0; i < n; ++i)
        f(i);
}

// Starts below every finite value, so an empty array gives -infinity. A NaN fails the comparison
// and is skipped: NaN, -3, -1 gives -1.
template <typename T>
void maxvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    T m = -std::numeric_limits<T>::infinity();
    for (size_t i = 0; i < n; ++i)
        if (*at(a, sa, i) > m)
            m = *at(a, sa, i);
    *c = m;
}

// The mirror of maxvT: empty or all-NaN input gives +infinity.
template <typename T>
void minvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    T m = std::numeric_limits<T>::infinity();
    for (size_t i = 0; i < n; ++i)
        if (*at(a, sa, i) < m)
            m = *at(a, sa, i);
    *c = m;
}

template <typename T>
void maxmgvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    // Zero is the smallest possible magnitude, so it serves both as the start and as the result
    // for an empty array. The result carries no sign: -5, 3 gives 5.
    T m = 0;
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(*at(a, sa, i)) > m)
            m = std::fabs(*at(a, sa, i));
    *c = m;
}

// Plain left-to-right sum shared by sve and meanvT; an empty array gives 0. The order of additions
// fixes the rounding, so regrouping them can change the last bits.
template <typename T>
T sumT(const T* a, ptrdiff_t sa, size_t n)
{
    T s = 0;
    for (size_t i = 0; i < n; ++i)
        s += *at(a, sa, i);
    return s;
}

// An empty array has mean 0; the division alone would be 0 / 0, a NaN.
template <typename T>
void meanvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    *c = n == 0 ? T(0) : sumT(a, sa, n) / T(n);
}

template <typename T>
void rmsqvT(const T* a, ptrdiff_t sa, T* c, size_t n)
{
    // As in meanvT, an empty array must not reach the division by zero. For 3, 4 the code below
    // gives sqrt(25 / 2), about 3.54.
    if (n == 0)
    {
        *c = 0;
        return;
    }
    T s = 0;
    for (size_t i = 0; i < n; ++i)
        s += *at(a, sa, i) * *at(a, sa, i);
    *c = std::sqrt(s / T(n));
}

// Sliding sums: output i is the sum of the w inputs from i onwards, so n outputs read n + w - 1
// inputs. The first window is added in full and each later one is derived from its predecessor.
// With a = 1, 2, 3, 4, w = 2 and n = 3: 1 + 2 = 3, then 3 + 3 - 1 = 5, then 5 + 4 - 2 = 7.
template <typename T>
void vswsumT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n, size_t w)
{
    // Without this, n = 0 would still write the first output.
    if (n == 0)
        return;
    T s = 0;
    for (size_t p = 0; p < w; ++p)
        s += *at(a, sa, p);
    *c = s;
    for (size_t i = 1; i < n; ++i)
    {
        // Takes in the entering element and drops the leaving one. It reads a[i - 1] after output
        // i - 1 was written, so c must not overlie a. Rounding errors carry along, and once a NaN
        // enters the running sum it stays in every later output.
        s = s + *at(a, sa, i + w - 1) - *at(a, sa, i - 1);
        *at(c, sc, i) = s;
    }
}

// Slides f over a without reversing it, which is a correlation; for a true convolution the caller
// passes the last filter element with a negative stride. Reads n + nF - 1 inputs. With a = 1, 2, 3
// and f = 10, 1, the two outputs are 10 + 2 = 12 and 20 + 3 = 23.
template <typename T>
void convT(const T* a, ptrdiff_t sa, const T* f, ptrdiff_t sf, T* c, ptrdiff_t sc, size_t n, size_t nF)
{
    for (size_t k = 0; k < n; ++k)
    {
        T s = 0;
        for (size_t p = 0; p < nF; ++p)
            s += *at(a, sa, k + p) * *at(f, sf, p);
        *at(c, sc, k) = s;
    }
}

// Complex product of split arrays. A conjugate value of -1 conjugates a, the first operand; any
// other value multiplies plainly. For a = 1 + 2i and b = 3 + 4i the plain product is -5 + 10i and
// the conjugated one is 11 - 2i.
template <typename T>
void zvmulT(const SplitComplex<T>* a, ptrdiff_t sa, const SplitComplex<T>* b, ptrdiff_t sb,
            const SplitComplex<T>* c, ptrdiff_t sc, size_t n, int conjugate)
{
    const T sign = conjugate == -1 ? T(-1) : T(1);
    for (size_t i = 0; i < n; ++i)
    {
        // All four parts are read before either result is stored, so c may be the same array as a
        // or b; otherwise the new real part would spoil the imaginary one.
        const T ar = *at(a->realp, sa, i), ai = sign * *at(a->imagp, sa, i);
        const T br = *at(b->realp, sb, i), bi = *at(b->imagp, sb, i);
        *at(c->realp, sc, i) = ar * br - ai * bi;
        *at(c->imagp, sc, i) = ar * bi + ai * br;
    }
}

// Truncation to int without undefined behaviour outside the int range.
template <typename T>
int fix32(T x)
{
    // -2^31 is exact in both types; 2^31 too, and every value below it truncates into range.
    if (!(x > T(-2147483649.0)) || !(x < T(2147483648.0)))
        return std::numeric_limits<int>::min();
    // NaN and values beyond either end have already returned the smallest int. In float the lower
    // bound rounds to -2^31, so -2^31 itself returns early too, with the same result as the cast.
    return static_cast<int>(x);
}

// Shared loop for one-input functions on contiguous arrays. The count arrives by pointer as an
// int; zero or a negative count does nothing.
template <typename T, typename F>
void unary(T* y, const T* x, const int* n, F&& f)
{
    for (int i = 0; i < *n; ++i)
        y[i] = f(x[i]);
}

// The function receives y's element first and x's second, which vvcopysignT relies on.
template <typename T, typename F>
void binary(T* z, const T* y, const T* x, const int* n, F&& f)
{
    for (int i = 0; i < *n; ++i)
        z[i] = f(y[i], x[i]);
}

template <typename T>
void blasCopy(int n, const T* x, int incx, T* y, int incy)
{
    // Needed before the pointer setup, whose offset is only meaningful for at least one element.
    if (n <= 0)
        return;
    // A negative increment starts at the far end of its array.
    const T* px = incx < 0 ? x + ptrdiff_t(1 - n) * incx : x;
    T* py = incy < 0 ? y + ptrdiff_t(1 - n) * incy : y;
    // With n = 3, incx = -1 and incy = 1, px is x + 2, so y receives x[2], x[1], x[0]. An incx of
    // 0 repeats x[0] n times.
    for (int i = 0; i < n; ++i)
        py[ptrdiff_t(i) * incy] = px[ptrdiff_t(i) * incx];
}

// The divisor array comes first in the argument list: the result is a / b. Zero divisors are not
// intercepted and follow floating-point rules, giving an infinity or a NaN.
template <typename T>
void vdivT(const T* b, ptrdiff_t sb, const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = *at(a, sa, i) / *at(b, sb, i); });
}

template <typename T>
void vsdivT(const T* a, ptrdiff_t sa, const T* b, T* c, ptrdiff_t sc, size_t n)
{
    // The scalar is copied before the loop, so an output that covers it cannot change the divisor
    // midway. Dividing by it, rather than multiplying by its reciprocal, keeps each quotient
    // rounded once.
    const T d = *b;
    each(n, [&](size_t i) { *at(c, sc, i) = *at(a, sa, i) / d; });
}

template <typename T>
void vnegT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = -*at(a, sa, i); });
}

template <typename T>
void vabsT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = std::fabs(*at(a, sa, i)); });
}

// Not symmetric for NaN: a failed comparison picks b's element, so a NaN in a is replaced by b,
// while a NaN in b is passed on. Swapping the operands changes that.
template <typename T>
void vmaxT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i), y = *at(b, sb, i);
        *at(c, sc, i) = x > y ? x : y;
    });
}

// Same rule as vmaxT: when the elements are equal or one is NaN, b's element is taken.
template <typename T>
void vminT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i), y = *at(b, sb, i);
        *at(c, sc, i) = x < y ? x : y;
    });
}

// Compares and returns magnitudes, so the sign is lost: -5 and 3 give 5.
template <typename T>
void vmaxmgT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = std::fabs(*at(a, sa, i)), y = std::fabs(*at(b, sb, i));
        *at(c, sc, i) = x > y ? x : y;
    });
}

// Length of the vector (a, b): 3 and 4 give 5. The squares are formed in T without scaling, so
// each component must be small enough for its square to fit.
template <typename T>
void vdistT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i), y = *at(b, sb, i);
        *at(c, sc, i) = std::sqrt(x * x + y * y);
    });
}

// The sum is formed first and then scaled: a = 1, b = 2, scale 10 gives 30.
template <typename T>
void vasmT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, const T* c, T* d, ptrdiff_t sd,
          size_t n)
{
    const T s = *c;
    each(n, [&](size_t i) { *at(d, sd, i) = (*at(a, sa, i) + *at(b, sb, i)) * s; });
}

// Both b and c are scalars here, the factor and the offset: a = 3 with factor 2 and offset 1 gives
// 7.
template <typename T>
void vsmsaT(const T* a, ptrdiff_t sa, const T* b, const T* c, T* d, ptrdiff_t sd, size_t n)
{
    const T s = *b, t = *c;
    each(n, [&](size_t i) { *at(d, sd, i) = *at(a, sa, i) * s + t; });
}

// Product minus the third array, a * b - c, with all three operands strided.
template <typename T>
void vmsbT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, const T* c, ptrdiff_t sc, T* d,
          ptrdiff_t sd, size_t n)
{
    each(n, [&](size_t i) { *at(d, sd, i) = *at(a, sa, i) * *at(b, sb, i) - *at(c, sc, i); });
}

// Blend from a to b: weight 0.25 between 2 and 6 gives 2 + 0.25 * 4 = 3. The weight is not
// limited, so values outside 0 to 1 extrapolate beyond the two inputs.
template <typename T>
void vintbT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, const T* c, T* d, ptrdiff_t sd,
           size_t n)
{
    const T s = *c;
    each(n, [&](size_t i) {
        // Read once into a local because it is used twice and d may overlie a.
        const T x = *at(a, sa, i);
        *at(d, sd, i) = x + s * (*at(b, sb, i) - x);
    });
}

template <typename T>
void vaddT(const T* a, ptrdiff_t sa, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = *at(a, sa, i) + *at(b, sb, i); });
}

// Raises anything below the threshold to the threshold. A NaN fails the test and becomes the
// threshold too, which writing the test as x < t would not do.
template <typename T>
void vthrT(const T* a, ptrdiff_t sa, const T* b, T* c, ptrdiff_t sc, size_t n)
{
    const T t = *b;
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i);
        *at(c, sc, i) = x >= t ? x : t;
    });
}

// Unlike vthrT, values below the threshold become 0 instead of the threshold; NaN also becomes 0.
// With threshold 2, the inputs 1, 2, 3 give 0, 2, 3.
template <typename T>
void vthresT(const T* a, ptrdiff_t sa, const T* b, T* c, ptrdiff_t sc, size_t n)
{
    const T t = *b;
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i);
        *at(c, sc, i) = x >= t ? x : T(0);
    });
}

// Keeps only which side of the threshold an input is on: at or above it gives +v, below it or NaN
// gives -v.
template <typename T>
void vthrscT(const T* a, ptrdiff_t sa, const T* b, const T* c, T* d, ptrdiff_t sd, size_t n)
{
    const T t = *b, v = *c;
    each(n, [&](size_t i) { *at(d, sd, i) = *at(a, sa, i) >= t ? v : -v; });
}

// The lower bound is tested first and so wins if the bounds are crossed. A NaN fails both tests
// and passes through unchanged, unlike in vthrT.
template <typename T>
void vclipT(const T* a, ptrdiff_t sa, const T* lo, const T* hi, T* d, ptrdiff_t sd, size_t n)
{
    const T l = *lo, h = *hi;
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i);
        *at(d, sd, i) = x < l ? l : (x > h ? h : x);
    });
}

// The fraction keeps the input's sign because truncation goes towards zero: -1.25 gives -0.25, not
// 0.75.
template <typename T>
void vfracT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) {
        const T x = *at(a, sa, i);
        *at(c, sc, i) = x - std::trunc(x);
    });
}

template <typename T>
void vrvrsT(T* c, ptrdiff_t sc, size_t n)
{
    // Here j is one past the element to swap, so the test needs no subtraction that would wrap for
    // n = 0. With n = 5 it swaps 0 with 4 and 1 with 3, then stops at i = 2, j = 3, leaving the
    // middle in place.
    for (size_t i = 0, j = n; i + 1 < j; ++i, --j)
    {
        const T t = *at(c, sc, i);
        *at(c, sc, i) = *at(c, sc, j - 1);
        *at(c, sc, j - 1) = t;
    }
}

// Table lookup without interpolation: positions are truncated, so 2.9 reads a[2]. The table's
// length is not passed, so the caller must keep each position inside it and free of NaN.
template <typename T>
void vindexT(const T* a, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = a[static_cast<ptrdiff_t>(*at(b, sb, i))]; });
}

template <typename T>
void vrampT(const T* start, const T* step, T* c, ptrdiff_t sc, size_t n)
{
    const T a = *start, b = *step;
    // Each value is computed from its index instead of by repeated addition, so rounding errors do
    // not build up along the ramp. Start 1 and step 0.5 give 1, 1.5, 2.
    each(n, [&](size_t i) { *at(c, sc, i) = a + T(i) * b; });
}

template <typename T>
void vclrT(T* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = T(0); });
}

// Magnitude of each split complex element, with the same unscaled squares as vdistT.
template <typename T>
void zvabsT(const SplitComplex<T>* a, ptrdiff_t sa, T* c, ptrdiff_t sc, size_t n)
{
    const T* re = a->realp;
    const T* im = a->imagp;
    each(n, [&](size_t i) {
        const T x = *at(re, sa, i), y = *at(im, sa, i);
        *at(c, sc, i) = std::sqrt(x * x + y * y);
    });
}

// Joins split parts into pairs. The stride sc counts single values of type T, not pairs, so
// tightly packed output needs sc = 2; a stride of 1 would make neighbouring pairs overwrite each
// other.
template <typename T>
void ztocT(const SplitComplex<T>* z, ptrdiff_t sz, T* c, ptrdiff_t sc, size_t n)
{
    const T* re = z->realp;
    const T* im = z->imagp;
    each(n, [&](size_t i) {
        at(c, sc, i)[0] = *at(re, sz, i);
        at(c, sc, i)[1] = *at(im, sz, i);
    });
}

// Inverse of ztocT, with the same stride rule: packed pairs are read with sc = 2.
template <typename T>
void ctozT(const T* c, ptrdiff_t sc, const SplitComplex<T>* z, ptrdiff_t sz, size_t n)
{
    T* re = z->realp;
    T* im = z->imagp;
    each(n, [&](size_t i) {
        *at(re, sz, i) = at(c, sc, i)[0];
        *at(im, sz, i) = at(c, sc, i)[1];
    });
}

template <typename T>
void vvsqrtT(T* y, const T* x, const int* n) { unary(y, x, n, [](T v) { return std::sqrt(v); }); }

// An input of 4 gives 0.5, +0 gives +infinity and a negative number gives NaN; none of these is
// treated specially.
template <typename T>
void vvrsqrtT(T* y, const T* x, const int* n)
{
    unary(y, x, n, [](T v) { return T(1) / std::sqrt(v); });
}

// Rounds towards minus infinity, so -1.5 gives -2, where truncation would give -1.
template <typename T>
void vvfloorT(T* y, const T* x, const int* n)
{
    unary(y, x, n, [](T v) { return std::floor(v); });
}

template <typename T>
void vvnintT(T* y, const T* x, const int* n)
{
    // Follows the current rounding mode; in the default one, ties go to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4.
    unary(y, x, n, [](T v) { return std::nearbyint(v); });
}

// The magnitude comes from y and the sign from x: y = 3, x = -0.5 gives -3.
template <typename T>
void vvcopysignT(T* z, const T* y, const T* x, const int* n)
{
    binary(z, y, x, n, [](T mag, T sgn) { return std::copysign(mag, sgn); });
}

// The first extreme met in scan order wins: an equal value later on, or a NaN, never replaces it.
template <typename T, typename Value, typename Better>
void searchIndexT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t* i, size_t n, T start, Value value, Better better)
{
    // If no element beats the start value, as with empty or all-NaN input, the caller gets the
    // start value and index 0, so index 0 alone does not prove that an element was found.
    T m = start;
    size_t found = 0;
    for (size_t k = 0; k < n; ++k)
    {
        const T v = value(*at(a, sa, k));
        if (better(v, m))
        {
            // m holds the mapped value, not the raw element. The index is multiplied by the stride
            // on return, making it an offset into a: the third element at stride 2 is reported as
            // 4.
            m = v;
            found = k;
        }
    }
    *c = m;
    *i = ptrdiff_t(found) * sa;
}

// For 1, 7, 7 at stride 1 this gives value 7 and index 1.
template <typename T>
void maxviT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t* i, size_t n)
{
    searchIndexT(
        a, sa, c, i, n, -std::numeric_limits<T>::infinity(), [](T v) { return v; }, [](T v, T m) { return v > m; });
}

template <typename T>
void minviT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t* i, size_t n)
{
    searchIndexT(
        a, sa, c, i, n, std::numeric_limits<T>::infinity(), [](T v) { return v; }, [](T v, T m) { return v < m; });
}

// Returns the magnitude, not the signed element: -5, 3 gives 5 at index 0. Since the start is 0,
// an array of zeros also reports index 0.
template <typename T>
void maxmgviT(const T* a, ptrdiff_t sa, T* c, ptrdiff_t* i, size_t n)
{
    searchIndexT(
        a, sa, c, i, n, T(0), [](T v) { return std::fabs(v); }, [](T v, T m) { return v > m; });
}

// Scaled running sum whose first output is 0: a[0] is never read into it. For a = 9, 1, 2 and
// scale 0.5 the outputs are 0, 0.5, 1.5.
template <typename T>
void vrsumT(const T* a, ptrdiff_t sa, const T* s, T* c, ptrdiff_t sc, size_t n)
{
    if (n == 0)
        return;
    const T w = *s;
    T sum = 0;
    *c = sum;
    for (size_t k = 1; k < n; ++k)
    {
        // Each term is scaled before it is added; scaling the finished sum instead would round
        // differently.
        sum += w * *at(a, sa, k);
        *at(c, sc, k) = sum;
    }
}

// The integral part of a position, held to [lo, hi] (top is T(hi)). The position is held in
// floating point before the conversion, so that none (a NaN, an infinity, a huge value) makes it
// undefined; NaN goes to lo. The conversion is the processor's signed truncation, not a call.
template <typename T>
inline ptrdiff_t heldIndex(T p, ptrdiff_t lo, ptrdiff_t hi, T top)
{
    const T above = T(lo) < p ? p : T(lo); // a NaN fails the comparison and becomes lo
    const T held = above < top ? above : top;
    // The held value is not below lo, which both callers give as 0 or 1, so truncation here equals
    // rounding down.
    const ptrdiff_t j = static_cast<ptrdiff_t>(held);
    // For example, hi = 16777219 becomes 16777220 in float, and without this test an index one
    // past hi could be returned.
    return j < hi ? j : hi; // top may round above hi in float
}

// Linear interpolation in a table of m entries. Only the index is held in range, not the position,
// so positions beyond the ends continue the first or last segment. With a = 10, 20, 40: position
// 1.5 gives 20 + 0.5 * 20 = 30, position 3 gives 40 + 20 = 60, and position -1 gives 10 - 10 = 0.
// A NaN position gives NaN.
template <typename T>
void vlintT(const T* a, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n, size_t m)
{
    // One entry has no segment to interpolate and acts as a constant; an empty table gives 0.
    // Returning here also keeps m - 1 below from wrapping.
    if (m < 2)
    {
        const T v = m == 1 ? a[0] : T(0);
        each(n, [&](size_t i) { *at(c, sc, i) = v; });
        return;
    }
    const ptrdiff_t last = ptrdiff_t(m - 1);
    const T top = T(last);
    for (size_t i = 0; i < n; ++i)
    {
        const T p = *at(b, sb, i);
        const ptrdiff_t j = heldIndex(p, 0, last, top);
        // On or past the last entry: the last segment, anchored at its end, so that position
        // m - 1 gives exactly a[m - 1].
        const bool end = j == last;
        // Keeps k + 1 at or below the last entry, so the two reads below stay inside the table.
        const ptrdiff_t k = end ? last - 1 : j;
        const T lo = a[k], hi = a[k + 1];
        *at(c, sc, i) = end ? hi + (p - top) * (hi - lo) : lo + (p - T(j)) * (hi - lo);
    }
}

// Fits a parabola through entries j - 1, j and j + 1. The three weights sum to 1 and reproduce the
// entries exactly at f = -1, 0 and 1. For the table 0, 1, 4, 9 at position 2.5: j = 2, f = 0.5,
// the weights are -0.125, 0.75, 0.375 and the result is 6.25.
template <typename T>
void vqintT(const T* a, const T* b, ptrdiff_t sb, T* c, ptrdiff_t sc, size_t n, size_t m)
{
    // Three entries are needed for a parabola; shorter tables fall back to vlintT, which also
    // covers lengths 0 and 1.
    if (m < 3)
    {
        vlintT(a, b, sb, c, sc, n, m);
        return;
    }
    const ptrdiff_t hi = ptrdiff_t(m - 2);
    const T top = T(hi);
    for (size_t i = 0; i < n; ++i)
    {
        const T p = *at(b, sb, i);
        // The centre is held to 1 .. m - 2 so that both neighbours exist. Positions in the first
        // segment therefore use j = 1 with a negative f, and position m - 1 uses j = m - 2 with f
        // = 1.
        const ptrdiff_t j = heldIndex(p, 1, hi, top);
        const T f = p - T(j);
        const T ff = f * f;
        *at(c, sc, i) = a[j - 1] * ((ff - f) / T(2)) + a[j] * (T(1) - ff) + a[j + 1] * ((ff + f) / T(2));
    }
}

// Maps each input to a table position by scale and offset, then interpolates linearly. Unlike
// vlintT it holds the ends instead of extrapolating. With table 0, 10, 20, scale 2 and offset 1,
// input 0.25 lands at 1.5 and gives 15, while input 5 lands at 11 and gives 20.
template <typename T>
void vtabiT(const T* a, ptrdiff_t sa, const T* scale, const T* offset, const T* table, size_t m, T* d,
            ptrdiff_t sd, size_t n)
{
    const T s = *scale, o = *offset;
    // The table must have at least one entry; with m = 0 this would wrap.
    const size_t last = m - 1;
    const T top = T(last);
    for (size_t i = 0; i < n; ++i)
    {
        const T q = *at(a, sa, i) * s + o;
        T v;
        // Written as a negated test so that a NaN position also takes the first entry and never
        // reaches the integer conversion.
        if (!(q >= T(0)))
            v = table[0];
        else if (q >= top)
            v = table[last];
        else
        {
            // 0 <= q < m - 1: the signed conversion truncates and is defined.
            const size_t j = static_cast<size_t>(static_cast<ptrdiff_t>(q));
            // j can reach the last entry only where T cannot hold m - 1 exactly.
            v = j < last ? table[j] + (q - T(j)) * (table[j + 1] - table[j]) : table[last];
        }
        *at(d, sd, i) = v;
    }
}

// Hann window 0.5 * (1 - cos(2 pi k / n)). The divisor is n, not n - 1, so it is the periodic
// form: the first value is 0 but the last is not. Half of it is computed and the rest mirrored.
template <typename T>
void hannT(T* c, size_t n, int flag)
{
    if (n == 0)
        return;
    // Bit 0 of the flag asks for the first half only, rounded up: n = 8 writes 4 values and n = 5
    // writes 3. Other bits are ignored.
    const size_t count = (flag & 1) ? (n + 1) / 2 : n;
    // Angles in units of pi / (2n): the window's angle 2 pi k / n is 4k units. Each branch keeps
    // the angle it evaluates within pi / 4, where sin and cos are most accurate, and the branch
    // points and mirror images are chosen by integer arithmetic, so they are exact.
    const double unit = 3.141592653589793 / (2.0 * double(n));
    const double dn = double(n);
    for (size_t k = 0; 2 * k <= n; ++k)
    {
        const double k4 = 4.0 * double(k);
        // With n = 8, k = 1 takes the first branch (about 0.146), k = 2 and k = 3 the second (0.5
        // and about 0.854) and k = 4 the third (1).
        double w;
        if (8 * k <= n)
        {
            // sin^2(theta / 2): no cancellation near the window's zero.
            const double s = std::sin(unit * (k4 / 2.0));
            w = s * s;
        }
        else if (8 * k <= 3 * n)
            w = 0.5 * (1.0 - std::sin(unit * (dn - k4))); // cos(theta) = sin(pi / 2 - theta)
        else
            w = 0.5 * (1.0 - -std::cos(unit * (2.0 * dn - k4))); // cos(theta) = -cos(pi - theta)
        // Computed in double and rounded to T once, so an entry and its mirror image are bit for
        // bit equal.
        const T v = static_cast<T>(w);
        if (k < count)
            c[k] = v;
        // The mirror of k = 0 would be c[n], one past the end, and for even n the middle is its
        // own mirror. The last test suppresses the mirrored half when only the first half was
        // asked for.
        if (k != 0 && n - k != k && n - k < count)
            c[n - k] = v;
    }
}

// Saturating conversion to short; NaN gives 0.
template <typename T>
short fix16(T x)
{
    // NaN fails both range tests below and would otherwise reach the cast, which is undefined for
    // it.
    if (x != x)
        return 0;
    // The limits are tested before the cast because converting an out-of-range value is undefined.
    // Both limits are exact in float and double.
    if (x >= T(32767))
        return 32767;
    if (x <= T(-32768))
        return -32768;
    // Truncates towards zero, so -1.9 gives -1. Out-of-range values saturate by sign, whereas
    // fix32 answers the smallest int for both directions.
    return static_cast<short>(x);
}

} // namespace

void vfilli(const int* value, int* out, ptrdiff_t stride, size_t n)
{
    // Copied first, so the fill may overwrite the location the value came from.
    const int v = *value;
    // Contiguous fills get their own loop without the stride multiplication.
    if (stride == 1)
    {
        for (size_t k = 0; k < n; ++k)
            out[k] = v;
        return;
    }
    for (size_t k = 0; k < n; ++k)
        out[ptrdiff_t(k) * stride] = v;
}

// Reductions -----------------------------------------------------------------------------------

void maxv(const float* a, ptrdiff_t sa, float* c, size_t n) { maxvT(a, sa, c, n); }
void maxv(const double* a, ptrdiff_t sa, double* c, size_t n) { maxvT(a, sa, c, n); }
void minv(const float* a, ptrdiff_t sa, float* c, size_t n) { minvT(a, sa, c, n); }
void minv(const double* a, ptrdiff_t sa, double* c, size_t n) { minvT(a, sa, c, n); }
void maxmgv(const float* a, ptrdiff_t sa, float* c, size_t n) { maxmgvT(a, sa, c, n); }
void maxmgv(const double* a, ptrdiff_t sa, double* c, size_t n) { maxmgvT(a, sa, c, n); }
void meanv(const float* a, ptrdiff_t sa, float* c, size_t n) { meanvT(a, sa, c, n); }
void meanv(const double* a, ptrdiff_t sa, double* c, size_t n) { meanvT(a, sa, c, n); }
void rmsqv(const float* a, ptrdiff_t sa, float* c, size_t n) { rmsqvT(a, sa, c, n); }
void rmsqv(const double* a, ptrdiff_t sa, double* c, size_t n) { rmsqvT(a, sa, c, n); }
// sumT returns its result by value, so the store through c happens here; an empty array stores 0.
void sve(const float* a, ptrdiff_t sa, float* c, size_t n) { *c = sumT(a, sa, n); }
void sve(const double* a, ptrdiff_t sa, double* c, size_t n) { *c = sumT(a, sa, n); }
// The index written to i is already multiplied by sa, so a[*i] is the element found.
void maxvi(const float* a, ptrdiff_t sa, float* c, ptrdiff_t* i, size_t n) { maxviT(a, sa, c, i, n); }
void maxvi(const double* a, ptrdiff_t sa, double* c, ptrdiff_t* i, size_t n) { maxviT(a, sa, c, i, n); }
void minvi(const float* a, ptrdiff_t sa, float* c, ptrdiff_t* i, size_t n) { minviT(a, sa, c, i, n); }
void minvi(const double* a, ptrdiff_t sa, double* c, ptrdiff_t* i, size_t n) { minviT(a, sa, c, i, n); }
void maxmgvi(const float* a, ptrdiff_t sa, float* c, ptrdiff_t* i, size_t n) { maxmgviT(a, sa, c, i, n); }
void maxmgvi(const double* a, ptrdiff_t sa, double* c, ptrdiff_t* i, size_t n) { maxmgviT(a, sa, c, i, n); }
void vrsum(const float* a, ptrdiff_t sa, const float* s, float* c, ptrdiff_t sc, size_t n)
{
    vrsumT(a, sa, s, c, sc, n);
}
void vrsum(const double* a, ptrdiff_t sa, const double* s, double* c, ptrdiff_t sc, size_t n)
{
    vrsumT(a, sa, s, c, sc, n);
}

// Element-wise arithmetic ---------------------------------------------------------------------

void vdiv(const float* b, ptrdiff_t sb, const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n)
{
    vdivT(b, sb, a, sa, c, sc, n);
}
void vdiv(const double* b, ptrdiff_t sb, const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n)
{
    // Argument order is kept as divisor, then dividend; exchanging the two pairs would invert the
    // quotient.
    vdivT(b, sb, a, sa, c, sc, n);
}
void vsdiv(const float* a, ptrdiff_t sa, const float* b, float* c, ptrdiff_t sc, size_t n)
{
    vsdivT(a, sa, b, c, sc, n);
}
void vsdiv(const double* a, ptrdiff_t sa, const double* b, double* c, ptrdiff_t sc, size_t n)
{
    vsdivT(a, sa, b, c, sc, n);
}
void vneg(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n) { vnegT(a, sa, c, sc, n); }
void vneg(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n) { vnegT(a, sa, c, sc, n); }
void vabs(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n) { vabsT(a, sa, c, sc, n); }
void vabs(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n) { vabsT(a, sa, c, sc, n); }
void vmax(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vmaxT(a, sa, b, sb, c, sc, n);
}
void vmax(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vmaxT(a, sa, b, sb, c, sc, n);
}
void vmin(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vminT(a, sa, b, sb, c, sc, n);
}
void vmin(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vminT(a, sa, b, sb, c, sc, n);
}
void vmaxmg(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vmaxmgT(a, sa, b, sb, c, sc, n);
}
void vmaxmg(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vmaxmgT(a, sa, b, sb, c, sc, n);
}
void vdist(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vdistT(a, sa, b, sb, c, sc, n);
}
void vdist(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vdistT(a, sa, b, sb, c, sc, n);
}
void vasm(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, const float* c, float* d, ptrdiff_t sd,
          size_t n)
{
    vasmT(a, sa, b, sb, c, d, sd, n);
}
void vasm(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, const double* c, double* d, ptrdiff_t sd,
          size_t n)
{
    vasmT(a, sa, b, sb, c, d, sd, n);
}
void vsmsa(const float* a, ptrdiff_t sa, const float* b, const float* c, float* d, ptrdiff_t sd, size_t n)
{
    vsmsaT(a, sa, b, c, d, sd, n);
}
void vsmsa(const double* a, ptrdiff_t sa, const double* b, const double* c, double* d, ptrdiff_t sd, size_t n)
{
    vsmsaT(a, sa, b, c, d, sd, n);
}
void vmsb(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, const float* c, ptrdiff_t sc, float* d,
          ptrdiff_t sd, size_t n)
{
    vmsbT(a, sa, b, sb, c, sc, d, sd, n);
}
void vmsb(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, const double* c, ptrdiff_t sc, double* d,
          ptrdiff_t sd, size_t n)
{
    vmsbT(a, sa, b, sb, c, sc, d, sd, n);
}
void vintb(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, const float* c, float* d, ptrdiff_t sd,
           size_t n)
{
    vintbT(a, sa, b, sb, c, d, sd, n);
}
void vintb(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, const double* c, double* d, ptrdiff_t sd,
           size_t n)
{
    vintbT(a, sa, b, sb, c, d, sd, n);
}
void vadd(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vaddT(a, sa, b, sb, c, sc, n);
}
void vadd(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vaddT(a, sa, b, sb, c, sc, n);
}

// The largest int plus 1 gives the smallest int; a direct signed addition would be undefined
// there.
void vaddi(const int* a, ptrdiff_t sa, const int* b, ptrdiff_t sb, int* c, ptrdiff_t sc, size_t n)
{
    // Wrap-around addition: add as unsigned, then convert back (modular since C++20).
    each(n, [&](size_t i) {
        *at(c, sc, i) = static_cast<int>(static_cast<uint32_t>(*at(a, sa, i)) + static_cast<uint32_t>(*at(b, sb, i)));
    });
}

// Conversions ----------------------------------------------------------------------------------

void vflt32(const int* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n)
{
    // Float holds integers exactly up to 2^24; beyond that the result is rounded, so 16777217
    // becomes 16777216.
    each(n, [&](size_t i) { *at(c, sc, i) = static_cast<float>(*at(a, sa, i)); });
}
void vflt32(const int* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n)
{
    // Exact for each int, unlike the float overload.
    each(n, [&](size_t i) { *at(c, sc, i) = static_cast<double>(*at(a, sa, i)); });
}
// Truncates: 1.9 gives 1 and -1.9 gives -1. An input of 3e9 gives the smallest int, not the
// largest.
void vfix32(const float* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = fix32(*at(a, sa, i)); });
}
void vfix32(const double* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = fix32(*at(a, sa, i)); });
}
void vfixr32(const float* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n)
{
    // Rounds to an integral value before fix32, so its truncation has nothing left to cut. In the
    // default rounding mode 2.5 gives 2.
    each(n, [&](size_t i) { *at(c, sc, i) = fix32(std::nearbyint(*at(a, sa, i))); });
}
void vfixr32(const double* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n)
{
    // Rounding precedes the range test, so an input such as 2147483647.5, which rounds up to 2^31,
    // is caught as out of range.
    each(n, [&](size_t i) { *at(c, sc, i) = fix32(std::nearbyint(*at(a, sa, i))); });
}
// Saturates instead of wrapping: 40000 gives 32767, -40000 gives -32768 and NaN gives 0.
void vfix16(const float* a, ptrdiff_t sa, short* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = fix16(*at(a, sa, i)); });
}
void vfix16(const double* a, ptrdiff_t sa, short* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = fix16(*at(a, sa, i)); });
}
void vfixr16(const float* a, ptrdiff_t sa, short* c, ptrdiff_t sc, size_t n)
{
    // A NaN survives the rounding and is turned into 0 by fix16; rounding past a limit saturates.
    each(n, [&](size_t i) { *at(c, sc, i) = fix16(std::nearbyint(*at(a, sa, i))); });
}
void vfixr16(const double* a, ptrdiff_t sa, short* c, ptrdiff_t sc, size_t n)
{
    each(n, [&](size_t i) { *at(c, sc, i) = fix16(std::nearbyint(*at(a, sa, i))); });
}
void vdpsp(const double* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n)
{
    // Narrowing rounds to float precision, so a later vspdp does not restore the lost digits.
    each(n, [&](size_t i) { *at(c, sc, i) = static_cast<float>(*at(a, sa, i)); });
}
void vspdp(const float* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n)
{
    // Widening is exact, so converting back with vdpsp returns the original values.
    each(n, [&](size_t i) { *at(c, sc, i) = static_cast<double>(*at(a, sa, i)); });
}

// Thresholds, clipping, fractions, order and lookup -------------------------------------------

void vthr(const float* a, ptrdiff_t sa, const float* b, float* c, ptrdiff_t sc, size_t n)
{
    vthrT(a, sa, b, c, sc, n);
}
void vthr(const double* a, ptrdiff_t sa, const double* b, double* c, ptrdiff_t sc, size_t n)
{
    vthrT(a, sa, b, c, sc, n);
}
void vthres(const float* a, ptrdiff_t sa, const float* b, float* c, ptrdiff_t sc, size_t n)
{
    vthresT(a, sa, b, c, sc, n);
}
void vthres(const double* a, ptrdiff_t sa, const double* b, double* c, ptrdiff_t sc, size_t n)
{
    vthresT(a, sa, b, c, sc, n);
}
void vthrsc(const float* a, ptrdiff_t sa, const float* b, const float* c, float* d, ptrdiff_t sd, size_t n)
{
    vthrscT(a, sa, b, c, d, sd, n);
}
void vthrsc(const double* a, ptrdiff_t sa, const double* b, const double* c, double* d, ptrdiff_t sd, size_t n)
{
    vthrscT(a, sa, b, c, d, sd, n);
}
void vclip(const float* a, ptrdiff_t sa, const float* lo, const float* hi, float* d, ptrdiff_t sd, size_t n)
{
    vclipT(a, sa, lo, hi, d, sd, n);
}
void vclip(const double* a, ptrdiff_t sa, const double* lo, const double* hi, double* d, ptrdiff_t sd, size_t n)
{
    vclipT(a, sa, lo, hi, d, sd, n);
}
void vfrac(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n) { vfracT(a, sa, c, sc, n); }
void vfrac(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n) { vfracT(a, sa, c, sc, n); }
void vrvrs(float* c, ptrdiff_t sc, size_t n) { vrvrsT(c, sc, n); }
void vrvrs(double* c, ptrdiff_t sc, size_t n) { vrvrsT(c, sc, n); }
void vindex(const float* a, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n)
{
    vindexT(a, b, sb, c, sc, n);
}
void vindex(const double* a, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n)
{
    vindexT(a, b, sb, c, sc, n);
}
void vswsum(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n, size_t w) { vswsumT(a, sa, c, sc, n, w); }
void vswsum(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n, size_t w) { vswsumT(a, sa, c, sc, n, w); }
void conv(const float* a, ptrdiff_t sa, const float* f, ptrdiff_t sf, float* c, ptrdiff_t sc, size_t n, size_t nF)
{
    convT(a, sa, f, sf, c, sc, n, nF);
}
void conv(const double* a, ptrdiff_t sa, const double* f, ptrdiff_t sf, double* c, ptrdiff_t sc, size_t n, size_t nF)
{
    convT(a, sa, f, sf, c, sc, n, nF);
}
void vramp(const float* start, const float* step, float* c, ptrdiff_t sc, size_t n) { vrampT(start, step, c, sc, n); }
void vramp(const double* start, const double* step, double* c, ptrdiff_t sc, size_t n)
{
    vrampT(start, step, c, sc, n);
}
void vclr(float* c, ptrdiff_t sc, size_t n) { vclrT(c, sc, n); }
void vclr(double* c, ptrdiff_t sc, size_t n) { vclrT(c, sc, n); }
void vlint(const float* a, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n, size_t m)
{
    vlintT(a, b, sb, c, sc, n, m);
}
void vlint(const double* a, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n, size_t m)
{
    vlintT(a, b, sb, c, sc, n, m);
}
void vqint(const float* a, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n, size_t m)
{
    vqintT(a, b, sb, c, sc, n, m);
}
void vqint(const double* a, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n, size_t m)
{
    vqintT(a, b, sb, c, sc, n, m);
}
void vtabi(const float* a, ptrdiff_t sa, const float* scale, const float* offset, const float* table, size_t m,
           float* d, ptrdiff_t sd, size_t n)
{
    vtabiT(a, sa, scale, offset, table, m, d, sd, n);
}
void vtabi(const double* a, ptrdiff_t sa, const double* scale, const double* offset, const double* table,
           size_t m, double* d, ptrdiff_t sd, size_t n)
{
    vtabiT(a, sa, scale, offset, table, m, d, sd, n);
}
// An odd flag writes only (n + 1) / 2 values, so c may then be shorter than n.
void hann_window(float* c, size_t n, int flag) { hannT(c, n, flag); }
void hann_window(double* c, size_t n, int flag) { hannT(c, n, flag); }

// Complex arrays ------------------------------------------------------------------------------

void zvabs(const SplitComplex<float>* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n) { zvabsT(a, sa, c, sc, n); }
void zvabs(const SplitComplex<double>* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n) { zvabsT(a, sa, c, sc, n); }
void ztoc(const SplitComplex<float>* z, ptrdiff_t sz, float* c, ptrdiff_t sc, size_t n) { ztocT(z, sz, c, sc, n); }
void ztoc(const SplitComplex<double>* z, ptrdiff_t sz, double* c, ptrdiff_t sc, size_t n) { ztocT(z, sz, c, sc, n); }
void ctoz(const float* c, ptrdiff_t sc, const SplitComplex<float>* z, ptrdiff_t sz, size_t n)
{
    ctozT(c, sc, z, sz, n);
}
void ctoz(const double* c, ptrdiff_t sc, const SplitComplex<double>* z, ptrdiff_t sz, size_t n)
{
    ctozT(c, sc, z, sz, n);
}
void zvmul(const SplitComplex<float>* a, ptrdiff_t sa, const SplitComplex<float>* b, ptrdiff_t sb,
           const SplitComplex<float>* c, ptrdiff_t sc, size_t n, int conjugate)
{
    zvmulT(a, sa, b, sb, c, sc, n, conjugate);
}
void zvmul(const SplitComplex<double>* a, ptrdiff_t sa, const SplitComplex<double>* b, ptrdiff_t sb,
           const SplitComplex<double>* c, ptrdiff_t sc, size_t n, int conjugate)
{
    zvmulT(a, sa, b, sb, c, sc, n, conjugate);
}

// Element-wise functions ----------------------------------------------------------------------

// The transcendental functions run vectorised (1 ulp); see VectorMath.cpp.
void vvexp(float* y, const float* x, const int* n) { math::exp(y, x, *n); }
// The math routines take the count by value, hence the dereference here; n must point to a valid
// count.
void vvexp(double* y, const double* x, const int* n) { math::exp(y, x, *n); }
void vvlog(float* y, const float* x, const int* n) { math::log(y, x, *n); }
void vvlog(double* y, const double* x, const int* n) { math::log(y, x, *n); }
void vvsin(float* y, const float* x, const int* n) { math::sin(y, x, *n); }
void vvsin(double* y, const double* x, const int* n) { math::sin(y, x, *n); }
void vvcos(float* y, const float* x, const int* n) { math::cos(y, x, *n); }
void vvcos(double* y, const double* x, const int* n) { math::cos(y, x, *n); }
void vvsincos(float* z, float* y, const float* x, const int* n) { math::sincos(z, y, x, *n); }
void vvsincos(double* z, double* y, const double* x, const int* n) { math::sincos(z, y, x, *n); }
void vvatan(float* y, const float* x, const int* n) { math::atan(y, x, *n); }
void vvatan(double* y, const double* x, const int* n) { math::atan(y, x, *n); }
// The arguments keep their order here, y before x, unlike in vvpow.
void vvatan2(float* z, const float* y, const float* x, const int* n) { math::atan2(z, y, x, *n); }
void vvatan2(double* z, const double* y, const double* x, const int* n) { math::atan2(z, y, x, *n); }
// Exponent first, base second, as the routine this replaces takes them.
void vvpow(float* z, const float* y, const float* x, const int* n) { math::pow(z, x, y, *n); }
// The last two inputs are exchanged on the way through: y holds the exponents and x the bases, so
// y = 3 and x = 2 gives 8. Keep both overloads swapped alike.
void vvpow(double* z, const double* y, const double* x, const int* n) { math::pow(z, x, y, *n); }
// From here on the functions use the scalar loops in this file rather than the math routines.
void vvsqrt(float* y, const float* x, const int* n) { vvsqrtT(y, x, n); }
void vvsqrt(double* y, const double* x, const int* n) { vvsqrtT(y, x, n); }
void vvrsqrt(float* y, const float* x, const int* n) { vvrsqrtT(y, x, n); }
void vvrsqrt(double* y, const double* x, const int* n) { vvrsqrtT(y, x, n); }
void vvfloor(float* y, const float* x, const int* n) { vvfloorT(y, x, n); }
void vvfloor(double* y, const double* x, const int* n) { vvfloorT(y, x, n); }
void vvnint(float* y, const float* x, const int* n) { vvnintT(y, x, n); }
void vvnint(double* y, const double* x, const int* n) { vvnintT(y, x, n); }
void vvcopysign(float* z, const float* y, const float* x, const int* n) { vvcopysignT(z, y, x, n); }
void vvcopysign(double* z, const double* y, const double* x, const int* n) { vvcopysignT(z, y, x, n); }

// BLAS -----------------------------------------------------------------------------------------

void cblas_scopy(int n, const float* x, int incx, float* y, int incy) { blasCopy(n, x, incx, y, incy); }
// A negative increment reverses the walk from the far end of the array, unlike a negative stride
// in the routines above, which steps back from the pointer given.
void cblas_dcopy(int n, const double* x, int incx, double* y, int incy) { blasCopy(n, x, incx, y, incy); }

} // namespace qzv::accel

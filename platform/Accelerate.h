#pragma once

#include <cstddef>

// Our stand-in for the platform vector routines the vector library calls. Each function keeps the
// argument order, stride and result conventions of the routine it stands for, written as plain
// loops the compiler vectorises. Strides are in elements. Where the routine has a single- and a
// double-precision form (a trailing D), both are overloads of one name here.
//
// The FFT routines are in platform/AccelerateFFT.h.
namespace qzv::accel {

// A split complex array: real parts and imaginary parts in two arrays.
template <typename T>
struct SplitComplex
{
    T* realp;
    T* imagp;
};

// out[k * stride] = *value, for k = 0 .. n - 1.
void vfilli(const int* value, int* out, ptrdiff_t stride, size_t n);

// ---------------------------------------------------------------------------------------------
// Reductions. With n = 0: maxv gives -infinity, minv +infinity, maxmgv, meanv, rmsqv and sve 0.
// NaN elements are skipped by the three searches (a comparison with NaN is false).

void maxv(const float* a, ptrdiff_t sa, float* c, size_t n);   // *c = largest a
void maxv(const double* a, ptrdiff_t sa, double* c, size_t n);
void minv(const float* a, ptrdiff_t sa, float* c, size_t n);   // *c = smallest a
void minv(const double* a, ptrdiff_t sa, double* c, size_t n);
void maxmgv(const float* a, ptrdiff_t sa, float* c, size_t n); // *c = largest |a|
void maxmgv(const double* a, ptrdiff_t sa, double* c, size_t n);
void meanv(const float* a, ptrdiff_t sa, float* c, size_t n);  // *c = sum(a) / n
void meanv(const double* a, ptrdiff_t sa, double* c, size_t n);
void rmsqv(const float* a, ptrdiff_t sa, float* c, size_t n);  // *c = sqrt(sum(a * a) / n)
void rmsqv(const double* a, ptrdiff_t sa, double* c, size_t n);
void sve(const float* a, ptrdiff_t sa, float* c, size_t n);    // *c = sum(a)
void sve(const double* a, ptrdiff_t sa, double* c, size_t n);

// The searches that also report where: *i = (the scan step at which the first extreme was met)
// times the stride. The index is signed here, so a negative stride gives a negative index and
// a + *i is still the element found. With n = 0 they write the values above and *i = 0.
void maxvi(const float* a, ptrdiff_t sa, float* c, ptrdiff_t* i, size_t n);
void maxvi(const double* a, ptrdiff_t sa, double* c, ptrdiff_t* i, size_t n);
void minvi(const float* a, ptrdiff_t sa, float* c, ptrdiff_t* i, size_t n);
void minvi(const double* a, ptrdiff_t sa, double* c, ptrdiff_t* i, size_t n);
void maxmgvi(const float* a, ptrdiff_t sa, float* c, ptrdiff_t* i, size_t n);
void maxmgvi(const double* a, ptrdiff_t sa, double* c, ptrdiff_t* i, size_t n);

// Running sum as the routine defines it: c[0] = 0, then c[k] = c[k - 1] + *s * a[k]. a[0] is never
// read. c may be a.
void vrsum(const float* a, ptrdiff_t sa, const float* s, float* c, ptrdiff_t sc, size_t n);
void vrsum(const double* a, ptrdiff_t sa, const double* s, double* c, ptrdiff_t sc, size_t n);

// ---------------------------------------------------------------------------------------------
// Element-wise arithmetic.

// c = a / b. The divisor b comes first, as in the routine.
void vdiv(const float* b, ptrdiff_t sb, const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n);
void vdiv(const double* b, ptrdiff_t sb, const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n);
// c = a / *b.
void vsdiv(const float* a, ptrdiff_t sa, const float* b, float* c, ptrdiff_t sc, size_t n);
void vsdiv(const double* a, ptrdiff_t sa, const double* b, double* c, ptrdiff_t sc, size_t n);
// c = -a.
void vneg(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n);
void vneg(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n);
// c = |a|.
void vabs(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n);
void vabs(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n);
// c = a > b ? a : b (b when either is NaN).
void vmax(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n);
void vmax(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n);
// c = a < b ? a : b (b when either is NaN).
void vmin(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n);
void vmin(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n);
// c = |a| > |b| ? |a| : |b|.
void vmaxmg(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n);
void vmaxmg(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n);
// c = sqrt(a * a + b * b).
void vdist(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n);
void vdist(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n);
// d = (a + b) * *c.
void vasm(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, const float* c, float* d, ptrdiff_t sd,
          size_t n);
void vasm(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, const double* c, double* d,
          ptrdiff_t sd, size_t n);
// d = a * *b + *c.
void vsmsa(const float* a, ptrdiff_t sa, const float* b, const float* c, float* d, ptrdiff_t sd, size_t n);
void vsmsa(const double* a, ptrdiff_t sa, const double* b, const double* c, double* d, ptrdiff_t sd, size_t n);
// d = a * b - c.
void vmsb(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, const float* c, ptrdiff_t sc, float* d,
          ptrdiff_t sd, size_t n);
void vmsb(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, const double* c, ptrdiff_t sc, double* d,
          ptrdiff_t sd, size_t n);
// d = a + *c * (b - a).
void vintb(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, const float* c, float* d, ptrdiff_t sd,
           size_t n);
void vintb(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, const double* c, double* d,
           ptrdiff_t sd, size_t n);
// c = a + b on 32-bit integers; overflow wraps around.
void vaddi(const int* a, ptrdiff_t sa, const int* b, ptrdiff_t sb, int* c, ptrdiff_t sc, size_t n);
// c = a + b.
void vadd(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n);
void vadd(const double* a, ptrdiff_t sa, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n);

// ---------------------------------------------------------------------------------------------
// Thresholds, clipping, fractions, order and lookup.

// c = a >= *b ? a : *b.
void vthr(const float* a, ptrdiff_t sa, const float* b, float* c, ptrdiff_t sc, size_t n);
void vthr(const double* a, ptrdiff_t sa, const double* b, double* c, ptrdiff_t sc, size_t n);
// c = a >= *b ? a : 0.
void vthres(const float* a, ptrdiff_t sa, const float* b, float* c, ptrdiff_t sc, size_t n);
void vthres(const double* a, ptrdiff_t sa, const double* b, double* c, ptrdiff_t sc, size_t n);
// d = a >= *b ? *c : -*c (so +c at a == b).
void vthrsc(const float* a, ptrdiff_t sa, const float* b, const float* c, float* d, ptrdiff_t sd, size_t n);
void vthrsc(const double* a, ptrdiff_t sa, const double* b, const double* c, double* d, ptrdiff_t sd, size_t n);
// d = a < *lo ? *lo : (a > *hi ? *hi : a); a NaN passes through.
void vclip(const float* a, ptrdiff_t sa, const float* lo, const float* hi, float* d, ptrdiff_t sd, size_t n);
void vclip(const double* a, ptrdiff_t sa, const double* lo, const double* hi, double* d, ptrdiff_t sd, size_t n);
// c = a - trunc(a), keeping the sign of a.
void vfrac(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n);
void vfrac(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n);
// Reverses c in place.
void vrvrs(float* c, ptrdiff_t sc, size_t n);
void vrvrs(double* c, ptrdiff_t sc, size_t n);
// c = a[trunc(b)]; every index must lie inside a.
void vindex(const float* a, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n);
void vindex(const double* a, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n);
// Sliding-window sum of w elements, kept as a running sum as the routine defines it:
// c[0] = a[0] + .. + a[w - 1], then c[i] = c[i - 1] + a[i + w - 1] - a[i - 1]. a holds n + w - 1.
void vswsum(const float* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n, size_t w);
void vswsum(const double* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n, size_t w);
// c[k] = sum over p < nF of a[k + p] * f[p], strides applied; with a negative sf, f points at the
// filter's last element and is read backwards (convolution instead of correlation).
void conv(const float* a, ptrdiff_t sa, const float* f, ptrdiff_t sf, float* c, ptrdiff_t sc, size_t n,
          size_t nF);
void conv(const double* a, ptrdiff_t sa, const double* f, ptrdiff_t sf, double* c, ptrdiff_t sc, size_t n,
          size_t nF);
// c[i] = *start + i * *step.
void vramp(const float* start, const float* step, float* c, ptrdiff_t sc, size_t n);
void vramp(const double* start, const double* step, double* c, ptrdiff_t sc, size_t n);
// c = 0.
void vclr(float* c, ptrdiff_t sc, size_t n);
void vclr(double* c, ptrdiff_t sc, size_t n);

// ---------------------------------------------------------------------------------------------
// Interpolation in a table a of m entries at fractional positions b. With j = trunc(b) and
// f = b - j:
//   vlint: c = a[j] + f * (a[j + 1] - a[j]);
//   vqint: c = a[j - 1] * (f * f - f) / 2 + a[j] * (1 - f * f) + a[j + 1] * (f * f + f) / 2.
// No entry outside the table is read. The segment (vlint) or the three entries (vqint) are the
// nearest ones inside the table, so positions beyond either end extrapolate along the end segment
// or the end parabola, and vqint below position 1 uses entries 0, 1 and 2 (exact at position 0).
// At j = m - 1 and above, vlint takes the last segment anchored at its end: exactly a[m - 1] at
// position m - 1. A NaN position gives NaN. vqint needs m >= 3 and falls back to vlint on fewer;
// vlint on one entry gives a[0], on none 0.
void vlint(const float* a, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n, size_t m);
void vlint(const double* a, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n, size_t m);
void vqint(const float* a, const float* b, ptrdiff_t sb, float* c, ptrdiff_t sc, size_t n, size_t m);
void vqint(const double* a, const double* b, ptrdiff_t sb, double* c, ptrdiff_t sc, size_t n, size_t m);

// Clamped table lookup in a table of m >= 1 entries at q = a * *scale + *offset:
// d = table[0] for q < 0 (and for a NaN q), table[m - 1] for q >= m - 1, otherwise
// table[j] + (q - j) * (table[j + 1] - table[j]) with j = trunc(q).
void vtabi(const float* a, ptrdiff_t sa, const float* scale, const float* offset, const float* table, size_t m,
           float* d, ptrdiff_t sd, size_t n);
void vtabi(const double* a, ptrdiff_t sa, const double* scale, const double* offset, const double* table,
           size_t m, double* d, ptrdiff_t sd, size_t n);

// Hann window. flag 0: the periodic, unnormalised window of length n,
// c[k] = 0.5 * (1 - cos(2 pi k / n)), so c[0] = 0 and the peak 1 is at k = n / 2. Flag bit 1
// (half window) writes only c[0 .. (n + 1) / 2 - 1]; other bits are ignored (the normalised
// form is not provided).
// Evaluated in double on angles reduced to at most pi / 4, and mirrored, so c[k] == c[n - k]
// exactly, c[n / 4] is exactly 0.5 when 4 divides n, and c[n / 2] exactly 1 when n is even.
void hann_window(float* c, size_t n, int flag);
void hann_window(double* c, size_t n, int flag);

// ---------------------------------------------------------------------------------------------
// Complex arrays. Interleaved strides count scalars: 2 is contiguous complex values.

// c = sqrt(re * re + im * im).
void zvabs(const SplitComplex<float>* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n);
void zvabs(const SplitComplex<double>* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n);
// Split to interleaved: c[k * sc] = re[k * sz], c[k * sc + 1] = im[k * sz].
void ztoc(const SplitComplex<float>* z, ptrdiff_t sz, float* c, ptrdiff_t sc, size_t n);
void ztoc(const SplitComplex<double>* z, ptrdiff_t sz, double* c, ptrdiff_t sc, size_t n);
// Interleaved to split: re[k * sz] = c[k * sc], im[k * sz] = c[k * sc + 1].
void ctoz(const float* c, ptrdiff_t sc, const SplitComplex<float>* z, ptrdiff_t sz, size_t n);
void ctoz(const double* c, ptrdiff_t sc, const SplitComplex<double>* z, ptrdiff_t sz, size_t n);
// c = a * b, or conj(a) * b when conjugate is -1. c may be a or b.
void zvmul(const SplitComplex<float>* a, ptrdiff_t sa, const SplitComplex<float>* b, ptrdiff_t sb,
           const SplitComplex<float>* c, ptrdiff_t sc, size_t n, int conjugate);
void zvmul(const SplitComplex<double>* a, ptrdiff_t sa, const SplitComplex<double>* b, ptrdiff_t sb,
           const SplitComplex<double>* c, ptrdiff_t sc, size_t n, int conjugate);

// ---------------------------------------------------------------------------------------------
// Conversions.

// Integers to floating values, exact in double, rounded to nearest in float above 2^24.
void vflt32(const int* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n);
void vflt32(const int* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n);
// Truncation towards zero. A NaN or a value outside the int range gives -2^31, the processor's
// integer-indefinite value, as the vector kernels' integer conversions do.
void vfix32(const float* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n);
void vfix32(const double* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n);
// Rounding to the nearest int, ties to even (under the default rounding mode); a NaN or a result
// outside the int range gives -2^31, as vfix32 does.
void vfixr32(const float* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n);
void vfixr32(const double* a, ptrdiff_t sa, int* c, ptrdiff_t sc, size_t n);
// To 16-bit integers, truncating (vfix16) or rounding to nearest with ties to even (vfixr16).
// Results outside the short range saturate to -32768 or 32767, as audio sample conversion wants,
// and a NaN gives 0.
void vfix16(const float* a, ptrdiff_t sa, short* c, ptrdiff_t sc, size_t n);
void vfix16(const double* a, ptrdiff_t sa, short* c, ptrdiff_t sc, size_t n);
void vfixr16(const float* a, ptrdiff_t sa, short* c, ptrdiff_t sc, size_t n);
void vfixr16(const double* a, ptrdiff_t sa, short* c, ptrdiff_t sc, size_t n);
void vdpsp(const double* a, ptrdiff_t sa, float* c, ptrdiff_t sc, size_t n);
void vspdp(const float* a, ptrdiff_t sa, double* c, ptrdiff_t sc, size_t n);

// ---------------------------------------------------------------------------------------------
// Element-wise functions (vForce): output first, count by pointer, as the routines take them.
// A count below 1 does nothing.

void vvexp(float* y, const float* x, const int* n);
void vvexp(double* y, const double* x, const int* n);
void vvlog(float* y, const float* x, const int* n);
void vvlog(double* y, const double* x, const int* n);
void vvsin(float* y, const float* x, const int* n);
void vvsin(double* y, const double* x, const int* n);
void vvcos(float* y, const float* x, const int* n);
void vvcos(double* y, const double* x, const int* n);
// z = sin(x), y = cos(x).
void vvsincos(float* z, float* y, const float* x, const int* n);
void vvsincos(double* z, double* y, const double* x, const int* n);
void vvatan(float* y, const float* x, const int* n);
void vvatan(double* y, const double* x, const int* n);
// z = atan2(y, x).
void vvatan2(float* z, const float* y, const float* x, const int* n);
void vvatan2(double* z, const double* y, const double* x, const int* n);
// z = x raised to y: the exponent comes first, the base second.
void vvpow(float* z, const float* y, const float* x, const int* n);
void vvpow(double* z, const double* y, const double* x, const int* n);
void vvsqrt(float* y, const float* x, const int* n);
void vvsqrt(double* y, const double* x, const int* n);
// y = 1 / sqrt(x).
void vvrsqrt(float* y, const float* x, const int* n);
void vvrsqrt(double* y, const double* x, const int* n);
void vvfloor(float* y, const float* x, const int* n);
void vvfloor(double* y, const double* x, const int* n);
// Nearest integer, ties to even (under the default rounding mode).
void vvnint(float* y, const float* x, const int* n);
void vvnint(double* y, const double* x, const int* n);
// z = the magnitude of y with the sign of x.
void vvcopysign(float* z, const float* y, const float* x, const int* n);
void vvcopysign(double* z, const double* y, const double* x, const int* n);

// ---------------------------------------------------------------------------------------------
// BLAS strided copies: y[i * incy] = x[i * incx]; a negative increment walks its array from the
// far end, as BLAS defines it.

void cblas_scopy(int n, const float* x, int incx, float* y, int incy);
void cblas_dcopy(int n, const double* x, int incx, double* y, int incy);

} // namespace qzv::accel

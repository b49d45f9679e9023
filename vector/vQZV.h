#pragma once

// The vector library's free functions. Most forward to the current kernel (read afresh through
// vQZV_currentSIMD on every call), to one of our platform vector routines, or to a memory routine,
// and do nothing before or after; the packed-spectrum, polar and mid/side functions at the end
// compose those. Conventions: contiguous arrays unless a stride is given, element count n last but
// for a few flags, nothing checked, nothing allocated, nothing locked. With n = 0 the element-wise
// functions write nothing.
//
// Overloads for float and double are written once per group, for an element type T.

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/Accelerate.h"
#include "vector/QZVComplex.h"
#include "vector/QZVKernel.h"

namespace qzv::detail {

template <typename T>
inline qzv::accel::SplitComplex<T> accelSplit(const QZVSplitComplex<T>& z)
{
    return {z.realp, z.imagp};
}

template <typename T>
inline qzv::accel::SplitComplex<T> accelSplit(const T* re, const T* im)
{
    return {const_cast<T*>(re), const_cast<T*>(im)};
}

} // namespace qzv::detail

// ---------------------------------------------------------------------------------------------
// Housekeeping and queries

// The kernel is installed when the library loads; nothing is left to do here.
inline void vQZV_vInit() {}

inline unsigned vQZV_alignment() { return vQZV_currentSIMD->getAlignment(); }

inline bool vQZV_isAligned(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & uintptr_t(vQZV_currentSIMD->getAlignment() - 1)) == 0;
}

// At least the widest kernel's lane count, so callers that size blocks by it plan the same blocks
// whichever kernel runs.
inline unsigned vQZV_getNumParallel(const float* p)
{
    const unsigned lanes = vQZV_currentSIMD->getNumParallel(p);
    return lanes < 16 ? 16 : lanes;
}
inline unsigned vQZV_getNumParallel(const double* p)
{
    const unsigned lanes = vQZV_currentSIMD->getNumParallel(p);
    return lanes < 8 ? 8 : lanes;
}

inline void vQZV_pause() { _mm_pause(); }

inline void vQZV_setDAZFTZ(bool on) { vQZV_currentSIMD->setDAZFTZ(on); }

// Tells callers that the scalar-weighted two-term sum below exists for T.
template <typename T>
bool vQZV_vsMulsMulAdd();
template <>
inline bool vQZV_vsMulsMulAdd<float>()
{
    return true;
}
template <>
inline bool vQZV_vsMulsMulAdd<double>()
{
    return true;
}

// ---------------------------------------------------------------------------------------------
// Forwarded to the kernel operation of the same name

#define QZV_FACADE_KERNEL(T)                                                                          \
    inline void vQZV_dotProduct(const T* a, const T* b, T* out, unsigned n)                           \
    {                                                                                                 \
        vQZV_currentSIMD->dotProduct(a, b, out, n);                                                   \
    }                                                                                                 \
    inline void vQZV_dotProduct2(const T* a, const T* b, const T* c, T* out1, T* out2, unsigned n)    \
    {                                                                                                 \
        vQZV_currentSIMD->dotProduct2(a, b, c, out1, out2, n);                                        \
    }                                                                                                 \
    inline void vQZV_meanSq(const T* x, T* out, unsigned n) { vQZV_currentSIMD->meanSq(x, out, n); }  \
    inline void vQZV_sumSq(const T* x, T* out, unsigned n) { vQZV_currentSIMD->sumSq(x, out, n); }    \
    inline void vQZV_svDiv(T s, const T* x, T* out, unsigned n) { vQZV_currentSIMD->svDiv(s, x, out, n); } \
    inline void vQZV_vAdd(const T* x, T* io, unsigned n) { vQZV_currentSIMD->vAdd(x, io, n); }         \
    inline void vQZV_vAdd(const T* a, const T* b, T* out, unsigned n) { vQZV_currentSIMD->vAdd(a, b, out, n); } \
    inline void vQZV_vAddMul(const T* a, const T* b, const T* c, T* out, unsigned n)                  \
    {                                                                                                 \
        vQZV_currentSIMD->vAddMul(a, b, c, out, n);                                                   \
    }                                                                                                 \
    inline void vQZV_vCrossfade(const T* a, const T* b, const T* c, T* out, unsigned n)               \
    {                                                                                                 \
        vQZV_currentSIMD->vCrossfade(a, b, c, out, n);                                                \
    }                                                                                                 \
    inline void vQZV_vComplexToReal(const T* interleaved, T* re, T* im, unsigned n)                   \
    {                                                                                                 \
        vQZV_currentSIMD->vComplexToReal(interleaved, re, im, n);                                     \
    }                                                                                                 \
    inline void vQZV_vComplexToReal(const QZVComplex<T>* z, T* re, T* im, unsigned n)                 \
    {                                                                                                 \
        vQZV_currentSIMD->vComplexToReal(z, re, im, n);                                               \
    }                                                                                                 \
    inline void vQZV_vComplexToReal(const QZVComplex<T>* z, const QZVSplitComplex<T>* out, unsigned n) \
    {                                                                                                 \
        vQZV_currentSIMD->vComplexToReal(z, out->realp, out->imagp, n);                               \
    }                                                                                                 \
    inline void vQZV_vDownsample(const T* x, int step, const T* f, unsigned nF, T* out, unsigned nOut) \
    {                                                                                                 \
        vQZV_currentSIMD->vDownsample(x, step, f, nF, out, nOut);                                     \
    }                                                                                                 \
    inline void vQZV_vDownsample2(const T* x1, const T* x2, int step, const T* f, unsigned nF, T* out1, \
                                  T* out2, unsigned nOut)                                             \
    {                                                                                                 \
        vQZV_currentSIMD->vDownsample2(x1, x2, step, f, nF, out1, out2, nOut);                        \
    }                                                                                                 \
    inline void vQZV_vFill(T* out, T value, unsigned n) { vQZV_currentSIMD->vFill(out, value, n); }   \
    inline void vQZV_vMul(const T* x, T* io, unsigned n) { vQZV_currentSIMD->vMul(x, io, n); }         \
    inline void vQZV_vMul(const T* a, const T* b, T* out, unsigned n) { vQZV_currentSIMD->vMul(a, b, out, n); } \
    inline void vQZV_vMul(const int* a, const T* b, int* out, unsigned n) { vQZV_currentSIMD->vMul(a, b, out, n); } \
    inline void vQZV_vMulAdd(const T* a, const T* b, const T* c, T* out, unsigned n)                  \
    {                                                                                                 \
        vQZV_currentSIMD->vMulAdd(a, b, c, out, n);                                                   \
    }                                                                                                 \
    inline void vQZV_vMulMul(const T* a, const T* b, const T* c, T* out, unsigned n)                  \
    {                                                                                                 \
        vQZV_currentSIMD->vMulMul(a, b, c, out, n);                                                   \
    }                                                                                                 \
    inline void vQZV_vMulMulAdd(const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)   \
    {                                                                                                 \
        vQZV_currentSIMD->vMulMulAdd(a, b, c, d, out, n);                                             \
    }                                                                                                 \
    inline void vQZV_vMulMulSub(const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)   \
    {                                                                                                 \
        vQZV_currentSIMD->vMulMulSub(a, b, c, d, out, n);                                             \
    }                                                                                                 \
    inline void vQZV_vMulSub(const T* a, const T* b, const T* c, T* out, unsigned n)                  \
    {                                                                                                 \
        vQZV_currentSIMD->vMulSub(a, b, c, out, n);                                                   \
    }                                                                                                 \
    inline void vQZV_vPoly(const T* x, const T* coefficients, unsigned nCoefficients, T* out, unsigned n) \
    {                                                                                                 \
        vQZV_currentSIMD->vPoly(x, coefficients, nCoefficients, out, n);                              \
    }                                                                                                 \
    inline void vQZV_vRec(const T* x, T* out, unsigned n) { vQZV_currentSIMD->vRec(x, out, n); }       \
    inline void vQZV_vSignSplit(const T* x, T* pos, T* neg, unsigned n, bool negate)                  \
    {                                                                                                 \
        vQZV_currentSIMD->vSignSplit(x, pos, neg, n, negate);                                         \
    }                                                                                                 \
    inline void vQZV_vSub(const T* a, const T* b, T* out, unsigned n) { vQZV_currentSIMD->vSub(a, b, out, n); } \
    inline void vQZV_vSubMul(const T* a, const T* b, const T* c, T* out, unsigned n)                  \
    {                                                                                                 \
        vQZV_currentSIMD->vSubMul(a, b, c, out, n);                                                   \
    }                                                                                                 \
    inline void vQZV_vSubsMul(const T* a, const T* b, T s, T* out, unsigned n)                        \
    {                                                                                                 \
        vQZV_currentSIMD->vSubsMul(a, b, s, out, n);                                                  \
    }                                                                                                 \
    inline void vQZV_vsAdd(const T* x, T s, T* out, unsigned n) { vQZV_currentSIMD->vsAdd(x, s, out, n); } \
    inline void vQZV_vsMul(const T* x, T s, T* out, unsigned n) { vQZV_currentSIMD->vsMul(x, s, out, n); } \
    inline void vQZV_vsMulAdd(const T* a, T s, const T* b, T* out, unsigned n)                        \
    {                                                                                                 \
        vQZV_currentSIMD->vsMulAdd(a, s, b, out, n);                                                  \
    }                                                                                                 \
    inline void vQZV_vsMulsMulAdd(const T* a, T s, const T* b, T t, T* out, unsigned n)               \
    {                                                                                                 \
        vQZV_currentSIMD->vsMulsMulAdd(a, s, b, t, out, n);                                           \
    }                                                                                                 \
    inline void vQZV_vSq(T* io, unsigned n) { vQZV_currentSIMD->vSq(io, n); }                         \
    inline void vQZV_vSq(const T* x, T* out, unsigned n) { vQZV_currentSIMD->vSq(x, out, n); }         \
    inline void vQZV_vSwap(T* a, T* b, unsigned n) { vQZV_currentSIMD->vSwap(a, b, n); }               \
    inline void vQZV_vTri(const T* x, T a, T b, T* out, unsigned n) { vQZV_currentSIMD->vTri(x, a, b, out, n); } \
    inline void vQZV_vTriNorm(const T* x, T* out, unsigned n) { vQZV_currentSIMD->vTriNorm(x, out, n); } \
    inline void vQZV_vSignedThreshold(const T* x, T t, T* out, unsigned n)                            \
    {                                                                                                 \
        vQZV_currentSIMD->vSignedThreshold(x, t, out, n);                                             \
    }                                                                                                 \
    inline void vQZV_zvAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, \
                           unsigned n)                                                                \
    {                                                                                                 \
        vQZV_currentSIMD->zvAdd(aRe, aIm, bRe, bIm, outRe, outIm, n);                                 \
    }                                                                                                 \
    inline void vQZV_zvMul(const QZVComplex<T>* a, const QZVComplex<T>* b, QZVComplex<T>* out, unsigned n) \
    {                                                                                                 \
        vQZV_currentSIMD->zvMul(a, b, out, n);                                                        \
    }                                                                                                 \
    inline void vQZV_zvMul(QZVSplitComplex<T>* io, const QZVSplitComplex<T>* b, unsigned n)           \
    {                                                                                                 \
        vQZV_currentSIMD->zvMul(io, b, n);                                                            \
    }                                                                                                 \
    inline void vQZV_zvMulAdd(const QZVComplex<T>* a, const QZVComplex<T>* b, QZVComplex<T>* io, unsigned n) \
    {                                                                                                 \
        vQZV_currentSIMD->zvMulAdd(a, b, io, n);                                                      \
    }                                                                                                 \
    /* The cascade's block operation; with no sections there is nothing to run. */                   \
    inline void vQZV_vBiquadProcess(T* io, unsigned n, const T* coefficients, T* state, unsigned nSections) \
    {                                                                                                 \
        if (nSections > 0)                                                                            \
            vQZV_currentSIMD->vBiquadProcess(io, n, coefficients, state, nSections);                  \
    }

QZV_FACADE_KERNEL(float)
QZV_FACADE_KERNEL(double)
#undef QZV_FACADE_KERNEL

inline void vQZV_vsAdd(const int* x, int s, int* out, unsigned n) { vQZV_currentSIMD->vsAdd(x, s, out, n); }
inline void vQZV_vsMul(const int* x, int s, int* out, unsigned n) { vQZV_currentSIMD->vsMul(x, s, out, n); }

inline void vQZV_vThreshSignedConst(const double* x, double t, double c, double* out, unsigned n)
{
    vQZV_currentSIMD->vThreshSignedConst(x, t, c, out, n);
}

inline void vQZV_vTabi(const double* x, double scale, double offset, const double* table, unsigned M, double* out,
                       unsigned n)
{
    vQZV_currentSIMD->vTabi(x, scale, offset, table, M, out, n);
}

// Split complex multiply, double: the kernel's record form (out's arrays are written).
inline void vQZV_zvMul(const QZVSplitComplex<double>* a, const QZVSplitComplex<double>* b,
                       const QZVSplitComplex<double>* out, unsigned n)
{
    vQZV_currentSIMD->zvMul(a, b, out, n);
}
inline void vQZV_zvMul(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe,
                       double* outIm, unsigned n)
{
    const QZVSplitComplex<double> a{const_cast<double*>(aRe), const_cast<double*>(aIm)};
    const QZVSplitComplex<double> b{const_cast<double*>(bRe), const_cast<double*>(bIm)};
    const QZVSplitComplex<double> out{outRe, outIm};
    vQZV_currentSIMD->zvMul(&a, &b, &out, n);
}

// Split complex multiply, float: the platform's complex multiply, not conjugating.
inline void vQZV_zvMul(const QZVSplitComplex<float>* a, const QZVSplitComplex<float>* b,
                       const QZVSplitComplex<float>* out, unsigned n)
{
    const auto sa = qzv::detail::accelSplit(*a), sb = qzv::detail::accelSplit(*b), so = qzv::detail::accelSplit(*out);
    qzv::accel::zvmul(&sa, 1, &sb, 1, &so, 1, n, 1);
}
inline void vQZV_zvMul(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                       float* outIm, unsigned n)
{
    const auto sa = qzv::detail::accelSplit(aRe, aIm), sb = qzv::detail::accelSplit(bRe, bIm);
    const qzv::accel::SplitComplex<float> so{outRe, outIm};
    qzv::accel::zvmul(&sa, 1, &sb, 1, &so, 1, n, 1);
}

// ---------------------------------------------------------------------------------------------
// Forwarded to the platform's vector routines (stride 1 unless given)

#define QZV_FACADE_ACCEL(T)                                                                           \
    inline void vQZV_max(const T* x, T* out, unsigned n) { qzv::accel::maxv(x, 1, out, n); }          \
    inline void vQZV_min(const T* x, T* out, unsigned n) { qzv::accel::minv(x, 1, out, n); }          \
    inline void vQZV_maxMag(const T* x, T* out, unsigned n) { qzv::accel::maxmgv(x, 1, out, n); }     \
    inline void vQZV_mean(const T* x, T* out, unsigned n) { qzv::accel::meanv(x, 1, out, n); }        \
    inline void vQZV_rms(const T* x, T* out, unsigned n) { qzv::accel::rmsqv(x, 1, out, n); }         \
    inline void vQZV_sum(const T* x, T* out, unsigned n) { qzv::accel::sve(x, 1, out, n); }           \
    /* The routine takes the divisor first. */                                                        \
    inline void vQZV_vDiv(const T* a, const T* b, T* out, unsigned n) { qzv::accel::vdiv(b, 1, a, 1, out, 1, n); } \
    inline void vQZV_vsDiv(const T* x, T s, T* out, unsigned n) { qzv::accel::vsdiv(x, 1, &s, out, 1, n); } \
    inline void vQZV_vNeg(const T* x, T* out, unsigned n) { qzv::accel::vneg(x, 1, out, 1, n); }      \
    inline void vQZV_vAbs(const T* x, T* out, unsigned n) { qzv::accel::vabs(x, 1, out, 1, n); }      \
    inline void vQZV_vMax(const T* a, const T* b, T* out, unsigned n) { qzv::accel::vmax(a, 1, b, 1, out, 1, n); } \
    inline void vQZV_vMin(const T* a, const T* b, T* out, unsigned n) { qzv::accel::vmin(a, 1, b, 1, out, 1, n); } \
    inline void vQZV_vMaxMag(const T* a, const T* b, T* out, unsigned n)                              \
    {                                                                                                 \
        qzv::accel::vmaxmg(a, 1, b, 1, out, 1, n);                                                    \
    }                                                                                                 \
    inline void vQZV_vDist(const T* a, const T* b, T* out, unsigned n) { qzv::accel::vdist(a, 1, b, 1, out, 1, n); } \
    inline void vQZV_vAddsMul(const T* a, const T* b, T s, T* out, unsigned n)                        \
    {                                                                                                 \
        qzv::accel::vasm(a, 1, b, 1, &s, out, 1, n);                                                  \
    }                                                                                                 \
    inline void vQZV_vsMulsAdd(const T* x, T s, T t, T* out, unsigned n)                              \
    {                                                                                                 \
        qzv::accel::vsmsa(x, 1, &s, &t, out, 1, n);                                                   \
    }                                                                                                 \
    inline void vQZV_vOneMinus(const T* x, T* out, unsigned n)                                        \
    {                                                                                                 \
        const T s = -1, t = 1;                                                                        \
        qzv::accel::vsmsa(x, 1, &s, &t, out, 1, n);                                                   \
    }                                                                                                 \
    /* a * (1 - b) as -(a * b - a). */                                                                \
    inline void vQZV_vMulOneMinus(const T* a, const T* b, T* out, unsigned n)                         \
    {                                                                                                 \
        qzv::accel::vmsb(a, 1, b, 1, a, 1, out, 1, n);                                                \
        qzv::accel::vneg(out, 1, out, 1, n);                                                          \
    }                                                                                                 \
    /* b + s * (a - b): b is the routine's first vector. */                                           \
    inline void vQZV_vsCrossfade(const T* a, const T* b, T s, T* out, unsigned n)                     \
    {                                                                                                 \
        qzv::accel::vintb(b, 1, a, 1, &s, out, 1, n);                                                 \
    }                                                                                                 \
    inline void vQZV_vAdd(const T* a, int sa, const T* b, int sb, T* out, int so, unsigned n)         \
    {                                                                                                 \
        qzv::accel::vadd(a, sa, b, sb, out, so, n);                                                   \
    }                                                                                                 \
    inline void vQZV_vsMax(const T* x, T s, T* out, unsigned n) { qzv::accel::vthr(x, 1, &s, out, 1, n); } \
    inline void vQZV_vThreshold(const T* x, T t, T* out, unsigned n, bool zeroFill)                   \
    {                                                                                                 \
        if (zeroFill)                                                                                 \
            qzv::accel::vthres(x, 1, &t, out, 1, n);                                                  \
        else                                                                                          \
            qzv::accel::vthr(x, 1, &t, out, 1, n);                                                    \
    }                                                                                                 \
    inline void vQZV_vClip(const T* x, T* out, unsigned n)                                            \
    {                                                                                                 \
        const T lo = -1, hi = 1;                                                                      \
        qzv::accel::vclip(x, 1, &lo, &hi, out, 1, n);                                                 \
    }                                                                                                 \
    inline void vQZV_vClip(const T* x, T lo, T hi, T* out, unsigned n) { qzv::accel::vclip(x, 1, &lo, &hi, out, 1, n); } \
    inline void vQZV_vFrac(const T* x, T* out, unsigned n) { qzv::accel::vfrac(x, 1, out, 1, n); }    \
    inline void vQZV_vClipWrapI(const T* x, T* out, unsigned n) { qzv::accel::vfrac(x, 1, out, 1, n); } \
    inline void vQZV_vReverse(T* io, unsigned n) { qzv::accel::vrvrs(io, 1, n); }                     \
    inline void vQZV_vIndex(const T* table, const T* idx, T* out, unsigned n)                         \
    {                                                                                                 \
        qzv::accel::vindex(table, idx, 1, out, 1, n);                                                 \
    }                                                                                                 \
    inline void vQZV_vSlideWinSum(const T* x, T* out, unsigned n, unsigned w)                         \
    {                                                                                                 \
        qzv::accel::vswsum(x, 1, out, 1, n, w);                                                       \
    }                                                                                                 \
    inline void vQZV_vConv(const T* a, int sa, const T* f, int sf, T* out, int so, unsigned nOut, unsigned nF) \
    {                                                                                                 \
        qzv::accel::conv(a, sa, f, sf, out, so, nOut, nF);                                            \
    }                                                                                                 \
    inline void vQZV_vRamp(T start, T step, T* out, unsigned n) { qzv::accel::vramp(&start, &step, out, 1, n); } \
    inline void vQZV_vClr(T* out, int stride, unsigned n) { qzv::accel::vclr(out, stride, n); }       \
    inline void vQZV_zvAbs(const T* re, const T* im, T* out, unsigned n)                              \
    {                                                                                                 \
        const auto z = qzv::detail::accelSplit(re, im);                                               \
        qzv::accel::zvabs(&z, 1, out, 1, n);                                                          \
    }                                                                                                 \
    inline void vQZV_vRealToComplex(const T* re, const T* im, QZVComplex<T>* out, unsigned n)         \
    {                                                                                                 \
        const auto z = qzv::detail::accelSplit(re, im);                                               \
        qzv::accel::ztoc(&z, 1, &out->re, 2, n);                                                      \
    }

QZV_FACADE_ACCEL(float)
QZV_FACADE_ACCEL(double)
#undef QZV_FACADE_ACCEL

inline void vQZV_vAdd(const int* a, const int* b, int* out, unsigned n) { qzv::accel::vaddi(a, 1, b, 1, out, 1, n); }

// +c0 at x == t, as the routine gives it.
inline void vQZV_vThreshSignedConst(const float* x, float t, float c0, float* out, unsigned n)
{
    qzv::accel::vthrsc(x, 1, &t, &c0, out, 1, n);
}

inline void vQZV_vFill(int* out, int value, unsigned n) { qzv::accel::vfilli(&value, out, 1, n); }

// ---------------------------------------------------------------------------------------------
// Forwarded to the platform's element-wise functions

#define QZV_FACADE_VFORCE(T)                                                                          \
    inline void vQZV_vExp(const T* x, T* out, unsigned n)                                             \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvexp(out, x, &c);                                    \
    }                                                                                                 \
    inline void vQZV_vLog(const T* x, T* out, unsigned n)                                             \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvlog(out, x, &c);                                    \
    }                                                                                                 \
    inline void vQZV_vSin(const T* x, T* out, unsigned n)                                             \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvsin(out, x, &c);                                    \
    }                                                                                                 \
    inline void vQZV_vCos(const T* x, T* out, unsigned n)                                             \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvcos(out, x, &c);                                    \
    }                                                                                                 \
    inline void vQZV_vSinCos(const T* x, T* sinOut, T* cosOut, unsigned n)                            \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvsincos(sinOut, cosOut, x, &c);                      \
    }                                                                                                 \
    inline void vQZV_vAtan(const T* x, T* out, unsigned n)                                            \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvatan(out, x, &c);                                   \
    }                                                                                                 \
    /* atan2(y, x): y first. */                                                                       \
    inline void vQZV_vAtan2(const T* y, const T* x, T* out, unsigned n)                               \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvatan2(out, y, x, &c);                               \
    }                                                                                                 \
    /* base^exponent; the routine takes the exponent first. */                                        \
    inline void vQZV_vPow(const T* base, const T* exponent, T* out, unsigned n)                       \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvpow(out, exponent, base, &c);                       \
    }                                                                                                 \
    inline void vQZV_vSqrt(const T* x, T* out, unsigned n)                                            \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvsqrt(out, x, &c);                                   \
    }                                                                                                 \
    inline void vQZV_vInvSqrt(const T* x, T* out, unsigned n)                                         \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvrsqrt(out, x, &c);                                  \
    }                                                                                                 \
    inline void vQZV_vFloor(const T* x, T* out, unsigned n)                                           \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvfloor(out, x, &c);                                  \
    }                                                                                                 \
    inline void vQZV_vRound(const T* x, T* out, unsigned n)                                           \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvnint(out, x, &c);                                   \
    }                                                                                                 \
    /* |a| with the sign of b. */                                                                     \
    inline void vQZV_vCopySign(const T* a, const T* b, T* out, unsigned n)                            \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvcopysign(out, a, b, &c);                            \
    }

QZV_FACADE_VFORCE(float)
QZV_FACADE_VFORCE(double)
#undef QZV_FACADE_VFORCE

// ---------------------------------------------------------------------------------------------
// Conversions and copies: every overload is vQZV_vCopy

#define QZV_FACADE_CONVERT(T)                                                                         \
    inline void vQZV_vCopy(const int* x, T* out, unsigned n) { qzv::accel::vflt32(x, 1, out, 1, n); } \
    inline void vQZV_vCopy(const int* x, int sx, T* out, int so, unsigned n)                          \
    {                                                                                                 \
        qzv::accel::vflt32(x, sx, out, so, n);                                                        \
    }                                                                                                 \
    /* Truncation towards zero. */                                                                    \
    inline void vQZV_vCopy(const T* x, int sx, int* out, int so, unsigned n)                          \
    {                                                                                                 \
        qzv::accel::vfix32(x, sx, out, so, n);                                                        \
    }

QZV_FACADE_CONVERT(float)
QZV_FACADE_CONVERT(double)
#undef QZV_FACADE_CONVERT

inline void vQZV_vCopy(const double* x, float* out, unsigned n) { qzv::accel::vdpsp(x, 1, out, 1, n); }
inline void vQZV_vCopy(const float* x, double* out, unsigned n) { qzv::accel::vspdp(x, 1, out, 1, n); }

inline void vQZV_vCopy(const float* x, unsigned sx, float* out, unsigned so, unsigned n)
{
    qzv::accel::cblas_scopy(static_cast<int>(n), x, static_cast<int>(sx), out, static_cast<int>(so));
}
inline void vQZV_vCopy(const double* x, unsigned sx, double* out, unsigned so, unsigned n)
{
    qzv::accel::cblas_dcopy(static_cast<int>(n), x, static_cast<int>(sx), out, static_cast<int>(so));
}

// Memory routines. An empty copy or clear touches nothing, so empty (null) arrays may be passed.
#define QZV_FACADE_MEMCOPY(T)                                                                         \
    inline void vQZV_vCopy(const T* src, T* dst, unsigned n)                                          \
    {                                                                                                 \
        if (n != 0)                                                                                   \
            std::memcpy(dst, src, size_t(n) * sizeof(T));                                             \
    }

QZV_FACADE_MEMCOPY(float)
QZV_FACADE_MEMCOPY(double)
QZV_FACADE_MEMCOPY(int)
QZV_FACADE_MEMCOPY(unsigned int)
QZV_FACADE_MEMCOPY(unsigned long)
QZV_FACADE_MEMCOPY(short)
QZV_FACADE_MEMCOPY(char)
QZV_FACADE_MEMCOPY(bool)
#undef QZV_FACADE_MEMCOPY

#define QZV_FACADE_MEMCLEAR(T)                                                                        \
    inline void vQZV_vClr(T* out, unsigned n)                                                         \
    {                                                                                                 \
        if (n != 0)                                                                                   \
            std::memset(out, 0, size_t(n) * sizeof(T));                                               \
    }

QZV_FACADE_MEMCLEAR(float)
QZV_FACADE_MEMCLEAR(double)
QZV_FACADE_MEMCLEAR(unsigned int)
QZV_FACADE_MEMCLEAR(int)
QZV_FACADE_MEMCLEAR(short)
QZV_FACADE_MEMCLEAR(char)
#undef QZV_FACADE_MEMCLEAR

// The regions may overlap.
inline void vQZV_vMove(const float* src, float* dst, unsigned n)
{
    if (n != 0)
        std::memmove(dst, src, size_t(n) * sizeof(float));
}
inline void vQZV_vMove(const double* src, double* dst, unsigned n)
{
    if (n != 0)
        std::memmove(dst, src, size_t(n) * sizeof(double));
}

inline void vQZV_vFill(char* out, char value, unsigned n)
{
    if (n > 0)
        std::memset(out, static_cast<unsigned char>(value), n);
}
inline void vQZV_vFill(unsigned int* out, unsigned int value, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = value;
}
inline void vQZV_vFill(short* out, short value, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = value;
}

// ---------------------------------------------------------------------------------------------
// Packed-spectrum multiply-accumulate, polar forms and mid/side

// Mode of vQZV_vMidSide: Encode halves sum and difference (left/right to mid/side), Decode does
// not (mid/side back to left/right). Every value other than Encode behaves as Decode.
enum class vQZV_vMidSide_Mode : int
{
    Encode = 0,
    Decode = 1,
};

#define QZV_FACADE_SPECTRAL(T)                                                                        \
    /* io += a * b over n complex bins. With packed, bin 0 holds two real values (0 Hz in the real */ \
    /* part, Nyquist in the imaginary part) and gets their two real products; the kernel runs over */ \
    /* every bin and bin 0 is put right afterwards. n = 0 touches nothing.                         */ \
    inline void vQZV_zvMulAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* ioRe, T* ioIm,  \
                              unsigned n, bool packed)                                                \
    {                                                                                                 \
        if (!packed)                                                                                  \
        {                                                                                             \
            vQZV_currentSIMD->zvMulAdd(aRe, aIm, bRe, bIm, ioRe, ioIm, n);                            \
            return;                                                                                   \
        }                                                                                             \
        if (n == 0)                                                                                   \
            return;                                                                                   \
        const T p = aIm[0] * bIm[0];                                                                  \
        const T v = ioIm[0];                                                                          \
        vQZV_currentSIMD->zvMulAdd(aRe, aIm, bRe, bIm, ioRe, ioIm, n);                                \
        ioRe[0] = ioRe[0] + p;                                                                        \
        ioIm[0] = v + p;                                                                              \
    }                                                                                                 \
    inline void vQZV_zvMulAdd(const QZVSplitComplex<T>* a, const QZVSplitComplex<T>* b,              \
                              const QZVSplitComplex<T>* io, unsigned n, bool packed)                  \
    {                                                                                                 \
        vQZV_zvMulAdd(a->realp, a->imagp, b->realp, b->imagp, io->realp, io->imagp, n, packed);       \
    }                                                                                                 \
    /* o1 += a * c and o2 += b * c in one pass; packed as above, for both accumulators. */            \
    inline void vQZV_zvMulAdd2(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* cRe,    \
                               const T* cIm, T* o1Re, T* o1Im, T* o2Re, T* o2Im, unsigned n, bool packed) \
    {                                                                                                 \
        if (!packed)                                                                                  \
        {                                                                                             \
            vQZV_currentSIMD->zvMulAdd2(aRe, aIm, bRe, bIm, cRe, cIm, o1Re, o1Im, o2Re, o2Im, n);     \
            return;                                                                                   \
        }                                                                                             \
        if (n == 0)                                                                                   \
            return;                                                                                   \
        const T p1 = aIm[0] * cIm[0];                                                                 \
        const T p2 = bIm[0] * cIm[0];                                                                 \
        const T v1 = o1Im[0];                                                                         \
        const T v2 = o2Im[0];                                                                         \
        vQZV_currentSIMD->zvMulAdd2(aRe, aIm, bRe, bIm, cRe, cIm, o1Re, o1Im, o2Re, o2Im, n);         \
        o1Re[0] = o1Re[0] + p1;                                                                       \
        o2Re[0] = o2Re[0] + p2;                                                                       \
        o1Im[0] = v1 + p1;                                                                            \
        o2Im[0] = v2 + p2;                                                                            \
    }                                                                                                 \
    /* out = e^(re + i im); mag keeps e^re. */                                                        \
    inline void vQZV_vExpComplex(const T* re, const T* im, T* mag, T* outRe, T* outIm, unsigned n)    \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        const int* count = &c;                                                                        \
        qzv::accel::vvexp(mag, re, count);                                                            \
        qzv::accel::vvsincos(outIm, outRe, im, count);                                                \
        vQZV_currentSIMD->vMul(mag, outRe, n);                                                        \
        vQZV_currentSIMD->vMul(mag, outIm, n);                                                        \
    }                                                                                                 \
    /* outRe = mag cos(phase), outIm = mag sin(phase). mag may be the same array as outRe or      */  \
    /* outIm: the element-wise path then reads each magnitude before it writes over it.           */  \
    inline void vQZV_vPolarToCart(const T* mag, const T* phase, T* outRe, T* outIm, unsigned n)       \
    {                                                                                                 \
        if (mag == outRe || mag == outIm)                                                             \
        {                                                                                             \
            for (unsigned i = 0; i < n; ++i)                                                          \
            {                                                                                         \
                const T m = mag[i], p = phase[i];                                                     \
                const T c = std::cos(p), s = std::sin(p);                                             \
                outRe[i] = c * m;                                                                     \
                outIm[i] = s * m;                                                                     \
            }                                                                                         \
            return;                                                                                   \
        }                                                                                             \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvsincos(outIm, outRe, phase, &c);                    \
        vQZV_currentSIMD->vMul(mag, outRe, n);                                                        \
        vQZV_currentSIMD->vMul(mag, outIm, n);                                                        \
    }                                                                                                 \
    inline void vQZV_vRect(const T* mag, const T* phase, T* outRe, T* outIm, unsigned n)              \
    {                                                                                                 \
        vQZV_vPolarToCart(mag, phase, outRe, outIm, n);                                               \
    }                                                                                                 \
    /* mag = sqrt(re^2 + im^2), phase = atan2(im, re). When mag is re or im, an element-wise path */  \
    /* reads both inputs first, and gives phase 0 for a zero input of either sign.                */  \
    inline void vQZV_vCartToPolar(const T* re, const T* im, T* mag, T* phase, unsigned n)             \
    {                                                                                                 \
        if (mag != re && mag != im)                                                                   \
        {                                                                                             \
            qzv::accel::vdist(re, 1, im, 1, mag, 1, n);                                               \
            const int c = static_cast<int>(n);                                                        \
            qzv::accel::vvatan2(phase, im, re, &c);                       \
            return;                                                                                   \
        }                                                                                             \
        for (unsigned i = 0; i < n; ++i)                                                              \
        {                                                                                             \
            const T a = re[i], b = im[i];                                                             \
            phase[i] = (a == T(0) && b == T(0)) ? T(0) : std::atan2(b, a);                            \
            mag[i] = std::sqrt(a * a + b * b);                                                        \
        }                                                                                             \
    }                                                                                                 \
    inline void vQZV_vMidSide(const T* a, const T* b, T* sum, T* diff, unsigned n, vQZV_vMidSide_Mode mode) \
    {                                                                                                 \
        vQZV_currentSIMD->vMidSide(a, b, sum, diff, n, mode == vQZV_vMidSide_Mode::Encode);           \
    }

QZV_FACADE_SPECTRAL(float)
QZV_FACADE_SPECTRAL(double)
#undef QZV_FACADE_SPECTRAL

inline void vQZV_vRectFast(const float* mag, const float* phase, float* outRe, float* outIm, unsigned n)
{
    vQZV_vPolarToCart(mag, phase, outRe, outIm, n);
}
inline void vQZV_vCartToPolarFast(const float* re, const float* im, float* mag, float* phase, unsigned n)
{
    vQZV_vCartToPolar(re, im, mag, phase, n);
}

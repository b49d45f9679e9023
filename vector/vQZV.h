/*
 * Applies arithmetic, transcendental, table, search and window operations to arrays that the
 * caller owns, with the float and double versions stamped out by macros that are undefined
 * straight after use. A call goes through a thin inline wrapper and ends in a kernel method, a
 * qzv::accel routine, a C memory function or a short loop. Longer formulas run as several passes
 * over the output array, which doubles as scratch space, so an input that a later pass reads again
 * must not be that same array. Branching logic such as powers, index searches and running maxima
 * sits in templates in qzv::detail, and the wrappers give them their modes and constants. The
 * current kernel is shared state: replacing it while a multi-pass function runs would let two
 * kernels work on one result.
 */
#pragma once

// The vector library's free functions. Most forward to the current kernel (read afresh through
// vQZV_currentSIMD on every call), to one of our platform vector routines, or to a memory routine,
// and do nothing before or after; the packed-spectrum, polar and mid/side functions and the
// sections after them (levels, tables, searches, windows and waveforms) compose those or run loops
// of their own. Conventions: contiguous arrays unless a stride is given, element count n last but
// for a few flags, nothing allocated, nothing locked, nothing checked but for two refusals that
// throw before any work (an unknown interpolation type, a rotation onto its own source). With
// n = 0 the element-wise functions write nothing.
//
// Overloads for float and double are written once per group, for an element type T.

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "platform/Accelerate.h"
#include "vector/QZVComplex.h"
#include "vector/QZVKernel.h"

namespace qzv::detail {

// Repackages the two pointers of a split complex record as the platform's record type. No samples
// are copied, so the result is valid for as long as the caller's arrays are.
template <typename T>
inline qzv::accel::SplitComplex<T> accelSplit(const QZVSplitComplex<T>& z)
{
    // The order is real part first, then imaginary. Swapping them would still compile, because
    // both pointers have the same type.
    return {z.realp, z.imagp};
}

// The same for two loose arrays. It takes const pointers, so it serves the inputs of the complex
// routines called below. The output record of the float vQZV_zvMul is built directly from its
// mutable pointers instead.
template <typename T>
inline qzv::accel::SplitComplex<T> accelSplit(const T* re, const T* im)
{
    // The casts are there because the record holds mutable pointers and is used for inputs and
    // outputs alike. They give no leave to write: storing through this record into an array that
    // was defined const is undefined behaviour.
    return {const_cast<T*>(re), const_cast<T*>(im)};
}

} // namespace qzv::detail

// ---------------------------------------------------------------------------------------------
// Housekeeping and queries

// The kernel is installed when the library loads; nothing is left to do here.
inline void vQZV_vInit() {}

// The figure belongs to the kernel that is current at the moment of the call, so a value kept
// across a change of kernel may no longer fit.
inline unsigned vQZV_alignment() { return vQZV_currentSIMD->getAlignment(); }

// Tests an address against the current kernel's alignment, so the same pointer can pass under one
// kernel and fail under another with a wider requirement.
inline bool vQZV_isAligned(const void* p)
{
    // Subtracting 1 gives a mask of the low address bits, which works only when the alignment is a
    // power of two. With alignment 32 the mask is 31: address 4128 gives 0 and is aligned, address
    // 4112 gives 16 and is not. A null pointer has no bits set and counts as aligned.
    return (reinterpret_cast<uintptr_t>(p) & uintptr_t(vQZV_currentSIMD->getAlignment() - 1)) == 0;
}

// At least the widest kernel's lane count, so callers that size blocks by it plan the same blocks
// whichever kernel runs.
inline unsigned vQZV_getNumParallel(const float* p)
{
    // The pointer selects the float overload, here and in the kernel, and is passed along as it
    // came.
    const unsigned lanes = vQZV_currentSIMD->getNumParallel(p);
    // A kernel with 8 lanes is reported as 16, and one with 16 stays at 16. The result is
    // therefore a planning size and may be larger than the vector the running kernel really uses.
    return lanes < 16 ? 16 : lanes;
}
// The double version has the floor 8 where float has 16, because 8 doubles and 16 floats take up
// the same 64 bytes.
inline unsigned vQZV_getNumParallel(const double* p)
{
    const unsigned lanes = vQZV_currentSIMD->getNumParallel(p);
    // A kernel with 4 double lanes is reported as 8. Changing this floor changes the block sizes
    // that callers derive from it.
    return lanes < 8 ? 8 : lanes;
}

// The processor's spin-wait hint, for the body of a busy loop. It does not give up the thread or
// sleep, so a loop that uses it still occupies its core.
inline void vQZV_pause() { _mm_pause(); }

// Passes the flag on and returns nothing about the former setting. A caller that wants to put the
// old state back has to keep track of it itself.
inline void vQZV_setDAZFTZ(bool on) { vQZV_currentSIMD->setDAZFTZ(on); }

// Tells callers that the scalar-weighted two-term sum below exists for T.
template <typename T>
bool vQZV_vsMulsMulAdd();
// The general template is declared without a body, so asking for a type other than float or double
// compiles at the point of use but does not link. The answer refers to vQZV_vsMulsMulAdd, which
// computes from two arrays and two scalar weights.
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

// Generates the float functions, and the next line the double ones. They are ordinary inline
// functions and not templates, so the kernel must have a matching method for both types or this
// header stops compiling. Overloads are told apart by argument types and count: vQZV_vAdd(x, io,
// n) accumulates into its second array, while vQZV_vAdd(a, b, out, n) writes a third. Arguments
// reach the kernel in the order received, apart from the record form of vQZV_vComplexToReal, which
// unpacks the output record first. vQZV_vBiquadProcess is the one with a condition: zero sections
// leave the block unchanged.
QZV_FACADE_KERNEL(float)
QZV_FACADE_KERNEL(double)
#undef QZV_FACADE_KERNEL

// Two channels' cascades of the same section count run together (io0 and io1 distinct); each
// channel gets vQZV_vBiquadProcess's bits.
inline void vQZV_vBiquadProcess2(double* io0, double* io1, unsigned n, const double* coefficients0,
                                 const double* coefficients1, double* state0, double* state1, unsigned nSections)
{
    // A cascade without sections passes its signal through, so with zero sections both blocks stay
    // as they are and neither the coefficients nor the state are read here.
    if (nSections > 0)
        vQZV_currentSIMD->vBiquadProcess2(io0, io1, n, coefficients0, coefficients1, state0, state1, nSections);
}

// vQZV_vBiquadProcess2 between the output guard on its input and on its output, from in to out
// (see QZVSIMD::vBiquadProcess2Guarded); bit c of the result: channel c's output was not finite.
inline unsigned vQZV_vBiquadProcess2Guarded(const double* in0, const double* in1, double* out0, double* out1,
                                            unsigned n, const double* coefficients0, const double* coefficients1,
                                            double* state0, double* state1, unsigned nSections)
{
    // Unlike the unguarded form above, a section count of zero is handed on and not intercepted,
    // since input and output are separate arrays here and returning early would leave the output
    // unwritten. In the result, 1 stands for channel 0 alone, 2 for channel 1 alone and 3 for
    // both.
    return vQZV_currentSIMD->vBiquadProcess2Guarded(in0, in1, out0, out1, n, coefficients0, coefficients1, state0,
                                                    state1, nSections);
}

// vQZV_zvMulAddSum for two accumulators whose terms share their second factors (b), each with
// its bits; b is read once for both.
// Four channels as two guarded pairs in one loop (see QZVSIMD::vBiquadProcess4Guarded).
inline unsigned vQZV_vBiquadProcess4Guarded(const double* const* in, double* const* out, unsigned n,
                                            const double* const* coefficients, double* const* state,
                                            unsigned nSections)
{
    // Inputs, outputs, coefficients and states arrive as arrays of pointers instead of as separate
    // arguments. One section count holds for the whole call, and the kernel's return value is
    // given back unchanged, so a caller that ignores it loses what the guard reported.
    return vQZV_currentSIMD->vBiquadProcess4Guarded(in, out, n, coefficients, state, nSections);
}

// Two pairs through chains of one-section cascades in series, in one loop (see
// QZVSIMD::vBiquadChainsGuarded).
inline unsigned vQZV_vBiquadChainsGuarded(const double* const* in, double* const* out, unsigned n,
                                          const double* const* coefficients, double* const* state,
                                          unsigned length0, unsigned length1)
{
    // Each of the two chains has its own length, so there is no single section count as in the
    // calls above. The lengths go to the kernel without a check, and its return value is handed
    // back as it is.
    return vQZV_currentSIMD->vBiquadChainsGuarded(in, out, n, coefficients, state, length0, length1);
}

// Gathers two sums in one call: the a0 terms go into io0 and the a1 terms into io1, each
// multiplied by the same b terms. count is the number of terms and n the number of bins in each.
// fromZero and packed apply to both accumulators and have the meaning they have in
// vQZV_zvMulAddSum. It is offered for float only.
inline void vQZV_zvMulAddSum2(const float* const* a0Re, const float* const* a0Im, const float* const* a1Re,
                              const float* const* a1Im, const float* const* bRe, const float* const* bIm,
                              unsigned count, float* io0Re, float* io0Im, float* io1Re, float* io1Im, unsigned n,
                              bool fromZero, bool packed)
{
    vQZV_currentSIMD->zvMulAddSum2(a0Re, a0Im, a1Re, a1Im, bRe, bIm, count, io0Re, io0Im, io1Re, io1Im, n, fromZero,
                                   packed);
}

// vQZV_zvMulAddSum for two channels of several blocks, the terms laid out as a convolver keeps
// its spectra (see QZVSIMD::zvMulAddSumSlots), each sum with its bits; b is read once for a group
// of blocks.
inline void vQZV_zvMulAddSumSlots(const float* const* const* x, unsigned blocks, const float* const* b,
                                  unsigned count, unsigned stride, float* const* io, unsigned n, bool fromZero,
                                  bool packed)
{
    // The first factors come through three levels of pointers and the accumulators through two, so
    // one call covers several channels and blocks. All of it, stride and counts included, is
    // passed on without being looked at here. Like vQZV_zvMulAddSum2 it is offered for float only.
    vQZV_currentSIMD->zvMulAddSumSlots(x, blocks, b, count, stride, io, n, fromZero, packed);
}

// The integer forms are written out by hand because the macro above is expanded for float and
// double only. The scalar is an int as well, so a fractional factor passed here is truncated
// before the call: 1.5 becomes 1.
inline void vQZV_vsAdd(const int* x, int s, int* out, unsigned n) { vQZV_currentSIMD->vsAdd(x, s, out, n); }
inline void vQZV_vsMul(const int* x, int s, int* out, unsigned n) { vQZV_currentSIMD->vsMul(x, s, out, n); }

// The double form goes to the kernel, while the float form further down goes to the platform
// routine. The two element types therefore take separate paths, and a change of behaviour at the
// threshold has to be made in both places.
inline void vQZV_vThreshSignedConst(const double* x, double t, double c, double* out, unsigned n)
{
    vQZV_currentSIMD->vThreshSignedConst(x, t, c, out, n);
}

// Has to be declared ahead of the table macro, because the range form of vQZV_vTabi generated
// there calls this one once it has worked out scale and offset.
inline void vQZV_vTabi(const double* x, double scale, double offset, const double* table, unsigned M, double* out,
                       unsigned n)
{
    // Each x is turned into the table position x * scale + offset. With scale 3 and offset 1, x =
    // 0.375 lands on 2.125, which reads an eighth of the way from entry 2 to entry 3. Positions
    // outside 0 to M - 1 give the first or the last entry.
    vQZV_currentSIMD->vTabi(x, scale, offset, table, M, out, n);
}

// Split complex multiply, double: the kernel's record form (out's arrays are written).
inline void vQZV_zvMul(const QZVSplitComplex<double>* a, const QZVSplitComplex<double>* b,
                       const QZVSplitComplex<double>* out, unsigned n)
{
    // The records are const but the pointers in them are not, which is how a const output record
    // can still have its arrays filled.
    vQZV_currentSIMD->zvMul(a, b, out, n);
}
// The form for loose arrays. It wraps the six pointers in three records on the stack and makes the
// same kernel call as the record form, so both give the same results.
inline void vQZV_zvMul(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe,
                       double* outIm, unsigned n)
{
    // The cast is needed only to fill a record whose pointers are mutable. These two records are
    // passed as the input arguments.
    const QZVSplitComplex<double> a{const_cast<double*>(aRe), const_cast<double*>(aIm)};
    const QZVSplitComplex<double> b{const_cast<double*>(bRe), const_cast<double*>(bIm)};
    // No cast here: the output pointers are already mutable, and this is the record that is
    // written through.
    const QZVSplitComplex<double> out{outRe, outIm};
    vQZV_currentSIMD->zvMul(&a, &b, &out, n);
}

// Split complex multiply, float: the platform's complex multiply, not conjugating.
inline void vQZV_zvMul(const QZVSplitComplex<float>* a, const QZVSplitComplex<float>* b,
                       const QZVSplitComplex<float>* out, unsigned n)
{
    // Each record is converted to the platform's type by copying its pointers. The arrays
    // themselves stay where they are, so the product is written directly into the caller's output.
    const auto sa = qzv::detail::accelSplit(*a), sb = qzv::detail::accelSplit(*b), so = qzv::detail::accelSplit(*out);
    // The last argument selects the plain product, and the 1 after each record is its stride. For
    // 1 + 2i times 3 + 4i the result is -5 + 10i, while conjugating the first factor would give 11
    // - 2i.
    qzv::accel::zvmul(&sa, 1, &sb, 1, &so, 1, n, 1);
}
inline void vQZV_zvMul(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                       float* outIm, unsigned n)
{
    // The inputs pass through the helper that removes const, since the platform's record has no
    // read-only variant.
    const auto sa = qzv::detail::accelSplit(aRe, aIm), sb = qzv::detail::accelSplit(bRe, bIm);
    // Built from the mutable output pointers directly, so no constness is cast away for the arrays
    // that are written.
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

// Some of these wrappers reorder or combine arguments. vQZV_vMulOneMinus takes two passes: a = 2,
// b = 0.25 gives 0.5 - 2 = -1.5, then 1.5. vQZV_vsCrossfade returns b at s = 0 and a at s = 1, so
// a = 10, b = 2, s = 0.25 gives 4. vQZV_vThreshold puts 0 or t in place of values below t,
// depending on zeroFill. vQZV_vConv reads nOut + nF - 1 inputs at stride 1, and vQZV_vSlideWinSum
// reads n + w - 1, so their inputs must be longer than their outputs. vQZV_vRealToComplex writes
// with stride 2 because that stride counts single reals.
QZV_FACADE_ACCEL(float)
QZV_FACADE_ACCEL(double)
#undef QZV_FACADE_ACCEL

inline void vQZV_vAdd(const int* a, const int* b, int* out, unsigned n) { qzv::accel::vaddi(a, 1, b, 1, out, 1, n); }

// +c0 at x == t, as the routine gives it.
inline void vQZV_vThreshSignedConst(const float* x, float t, float c0, float* out, unsigned n)
{
    // The output holds two values only, the constant with either sign. With t = 0.5 and c0 = 2, an
    // input of 0.4 gives -2 and 0.5 gives +2. Both parameters are passed by address, as the
    // platform routine expects its scalars.
    qzv::accel::vthrsc(x, 1, &t, &c0, out, 1, n);
}

// The routine takes the fill value by address, which here is the address of this function's own
// parameter. The unsigned and short fills further down are plain loops instead.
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

// The element-wise routines take their count as a pointer to int, so each wrapper copies n into a
// local and passes its address. An n above 2147483647 does not fit and would turn negative. The
// routines put the output first, unlike these wrappers, which put it after the inputs. vQZV_vPow
// swaps its operands on the way: base 2 and exponent 3 reach the routine as exponent, then base,
// and give 8. vQZV_vSinCos writes two outputs in one call, the sine to the first. Exponents and
// signs are read per element, so those arrays need n entries too.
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

// Strides count elements, not bytes. With sx = 2 and so = 1 the call gathers x[0], x[2], x[4] and
// so on into consecutive places, for example one channel out of interleaved stereo. n is the
// number of elements copied, not the length of either array.
inline void vQZV_vCopy(const float* x, unsigned sx, float* out, unsigned so, unsigned n)
{
    // The routine takes signed ints for the count and both strides, so values above 2147483647
    // would turn negative. A negative stride in this interface walks the array from its far end.
    qzv::accel::cblas_scopy(static_cast<int>(n), x, static_cast<int>(sx), out, static_cast<int>(so));
}
// The double counterpart, with the same rules for strides and count. The element type is part of
// the routine's name here, so the two cannot share a macro that only substitutes T.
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

// Same-type copies move the bits unchanged, while the overloads with two different element types
// convert. memcpy requires that source and destination do not overlap, so shifting data within one
// array is a job for vQZV_vMove. The test for n = 0 is needed because memcpy may not be given null
// pointers even for zero bytes. n is widened before it is multiplied: 2^30 doubles make 2^33
// bytes, which would wrap in 32 bits.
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
    // memmove gives the result of copying through a temporary, so moving a buffer down by one
    // place with vQZV_vMove(buf + 1, buf, n - 1) works, and so does moving it up. The empty case
    // is skipped because the pointers may then be null.
    if (n != 0)
        std::memmove(dst, src, size_t(n) * sizeof(float));
}
inline void vQZV_vMove(const double* src, double* dst, unsigned n)
{
    // The same guard as in the float form, and the same widening of n before the multiplication,
    // so that the byte count is formed in size_t.
    if (n != 0)
        std::memmove(dst, src, size_t(n) * sizeof(double));
}

// The one fill that can use memset, as a char is a single byte and n is then also the byte count.
inline void vQZV_vFill(char* out, char value, unsigned n)
{
    // The conversion to unsigned char keeps the byte pattern: where char is signed, -1 becomes 255
    // and is stored as the byte with all bits set, which reads back as -1.
    if (n > 0)
        std::memset(out, static_cast<unsigned char>(value), n);
}
// A loop, because memset can only repeat one byte and could not write a value such as 1, whose
// four bytes differ. n = 0 writes nothing, so a null array is fine then.
inline void vQZV_vFill(unsigned int* out, unsigned int value, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = value;
}
// The two-byte version of the same loop. value is a short, so an int argument out of range is
// already narrowed before the first element is written.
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
    // With left 1 and right 0.5 this gives mid 0.75 and side 0.25. The halving belongs to this
    // direction, so encoding and then decoding returns the original level.
    Encode = 0,
    // Plain sum and difference: mid 0.75 and side 0.25 give back 1 and 0.5. Decoding twice does
    // not cancel out but doubles both channels, since no halving takes place.
    Decode = 1,
};

// How the packed repair works: at bin 0 the kernel adds aRe*bRe - aIm*bIm to the real part and a
// cross term to the imaginary part. Adding p = aIm*bIm back removes the unwanted part of the
// first, and the second is rebuilt from its old value v. With a = (2, 3), b = (5, 7) and io = 0
// the kernel leaves -11 and 29, and the repair turns them into 10 and 21. p and v must be taken
// before the kernel call, which overwrites ioIm[0]. The real part has gone through a subtraction
// and an addition, so its last bits can differ from a direct product.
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
    /* io = (fromZero ? 0 : io) + the count products a[j] * b[j] in order, the bits of count       */ \
    /* vQZV_zvMulAdd calls (packed as above) with io read and written once. fromZero stands in for  */ \
    /* clearing io first.                                                                            */ \
    inline void vQZV_zvMulAddSum(const T* const* aRe, const T* const* aIm, const T* const* bRe,        \
                                 const T* const* bIm, unsigned count, T* ioRe, T* ioIm, unsigned n,     \
                                 bool fromZero, bool packed)                                           \
    {                                                                                                 \
        vQZV_currentSIMD->zvMulAddSum(aRe, aIm, bRe, bIm, count, ioRe, ioIm, n, fromZero, packed);    \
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

// The same-array tests in the polar functions matter because their fast paths write one output
// before they have finished with the inputs. vQZV_vPolarToCart stores sine and cosine and
// multiplies by mag afterwards, and vQZV_vCartToPolar stores mag before it takes the angle. The
// tests compare start addresses, so arrays that overlap partly are not noticed and take the fast
// path. For re = 3 and im = 4 the result is 5 and about 0.927. vQZV_vExpComplex has no such
// branch: mag is written first and read again at the end, so it must differ from both outputs and
// from im.
QZV_FACADE_SPECTRAL(float)
QZV_FACADE_SPECTRAL(double)
#undef QZV_FACADE_SPECTRAL

inline void vQZV_vRectFast(const float* mag, const float* phase, float* outRe, float* outIm, unsigned n)
{
    // Runs the same code as vQZV_vRect, so the results have the same bits and the same in-place
    // use of mag is possible. It is offered for float only.
    vQZV_vPolarToCart(mag, phase, outRe, outIm, n);
}
// Likewise the ordinary conversion under a second name, for float only, with its rules for a mag
// array that is also an input.
inline void vQZV_vCartToPolarFast(const float* re, const float* im, float* mag, float* phase, unsigned n)
{
    vQZV_vCartToPolar(re, im, mag, phase, n);
}

// ---------------------------------------------------------------------------------------------
// Parameter types of the sections below

// A span given by its two ends; end may be below start (a falling span). Not checked: start ==
// end makes the mappings divide by zero.
template <typename T>
struct QZVRange
{
    // The value that maps to the start of the other span. With in = {1, 0} and index = {0, 10} the
    // scale is -10 and the offset 10, so x = 1 reads position 0 and x = 0.25 reads position 7.5.
    T start;
    // The end is part of the span. For table positions it is therefore the last index, M - 1 and
    // not M, and in vQZV_vLinSpace it is the value of the last element.
    T end;
};

// Float-to-integer copies: every value other than TowardZero rounds to nearest.
enum class vQZV_RoundingMode : int
{
    // Drops the fraction: 1.75 becomes 1 and -1.75 becomes -1. As the enumerator is 0, a
    // zero-initialised mode selects truncation.
    TowardZero = 0,
    // 1.75 becomes 2 and -1.75 becomes -2. A tie goes to the even neighbour, so 2.5 becomes 2 and
    // 3.5 becomes 4.
    ToNearest = 1,
};

// Which occurrence of a repeated extreme the index searches report; every value other than First
// reports the last.
enum class vQZV_Index_Location : int
{
    // For the values 3, 7, 7, 1 the maximum is reported at index 1. The array is then searched
    // forwards.
    First = 0,
    // For 3, 7, 7, 1 this reports index 2. The value found is the same either way, so the choice
    // matters only when the extreme occurs more than once.
    Last = 1,
};

// Every value other than Ascending sorts descending.
enum class vQZV_vSortIndex_Type : int
{
    // For the values 3, 1, 2 the index array becomes 1, 2, 0: each entry says where the next value
    // in order is to be found. The values themselves are not moved.
    Ascending = 0,
    // For 3, 1, 2 the index array becomes 0, 2, 1. Because the sort is not stable, this need not
    // be the exact reverse of the ascending result when values repeat.
    Descending = 1,
};

// Doubled scales the window to peak 2 and mean 1 (unity gain once windowed); every other value
// leaves it at peak 1.
enum class vQZV_vHann_Type : int
{
    // A window of 4 points is 0, 0.5, 1, 0.5 with mean 0.5; doubling makes it 0, 1, 2, 1 with mean
    // 1. This is the enumerator with value 0, so a zero-initialised type gives the doubled window.
    Doubled = 0,
    // Leaves the window as the platform routine produces it, with a mean of 0.5, so a steady
    // signal comes out of the windowing at half its average level.
    Plain = 1,
};

namespace qzv::detail {

// Fixed constants of the level and waveform functions: the float and the double nearest to each
// quantity, written as the shortest decimals that read back as exactly those values.
template <typename T>
struct FacadeConstants;
// The general template has no definition, so using the constants with a third type is a compile
// error and not a silent conversion. Each constant has the element type itself, which keeps float
// code from being computed in double and rounded a second time.
template <>
struct FacadeConstants<float>
{
    // This is 20 / ln(10). An amplitude of 0.5 has the logarithm -0.693147, and multiplied by this
    // factor it becomes about -6.0206 dB.
    static constexpr float decibelsPerNeper = 8.685889f;
    // This is ln(10) / 20, the reciprocal of the constant above. Both are stored so that each
    // direction needs a single multiplication and no division. As each is rounded by itself, a
    // trip to decibels and back can differ in the last bits.
    static constexpr float nepersPerDecibel = 0.115129255f;
    // vQZV_vExp2 multiplies by this value and vQZV_vLog2 divides by it, so no separate reciprocal
    // is kept.
    static constexpr float ln2 = 0.6931472f;
    // This is 180 / pi, used as a plain factor, so angles are not wrapped: 2 pi gives about 360
    // and 4 pi about 720.
    static constexpr float degreesPerRadian = 57.29578f;
    // 2^-126, the limit used by vQZV_vUndenormalize. The comparison there is strict, so this value
    // itself passes and what is nearer to zero becomes 0.
    static constexpr float smallestNormal = 1.1754944e-38f;
    // The scale that vQZV_vSincD applies to its argument. Being rounded, it leaves the sine at
    // whole numbers very small but not exactly 0.
    static constexpr float pi = 3.1415927f;
    // Turns a phase counted in periods into radians for vQZV_vSineNorm.
    static constexpr float twoPi = 6.2831855f;
};
// The double set has the same member names, so the macros can write FacadeConstants<T>:: for
// either type. A constant added to one specialization is needed in the other as well, or the
// double expansion fails to compile.
template <>
struct FacadeConstants<double>
{
    // 20 / ln(10) again, to double precision. Widening the float constant instead would carry over
    // its error of about one part in ten million.
    static constexpr double decibelsPerNeper = 8.685889638065037;
    static constexpr double nepersPerDecibel = 0.11512925464970228;
    static constexpr double ln2 = 0.6931471805599453;
    static constexpr double degreesPerRadian = 57.29577951308232;
    // 2^-1022. It is far below the float limit, so a double that would be denormal as a float
    // still passes vQZV_vUndenormalize unchanged.
    static constexpr double smallestNormal = 2.2250738585072014e-308;
    static constexpr double pi = 3.141592653589793;
    static constexpr double twoPi = 6.283185307179586;
};

// The largest signed 32-bit value: the table length the short form of vQZV_vInterp passes, as it
// does not know the real one.
inline constexpr size_t kUnknownTableLength = 2147483647;

// For an integral v: whether it is odd. Infinities count as even, as pow treats them.
template <typename T>
inline bool isOdd(T v)
{
    // fmod keeps the sign of its first argument, so -3 gives -1 and the absolute value is needed
    // to call it odd. The remainder is exact, and floats from 2^24 upwards are all even, so large
    // values are judged correctly too. For an infinity fmod gives NaN, the comparison fails and
    // the answer is even.
    return std::fabs(std::fmod(v, T(2))) == T(1);
}

// x^p, through e^(p ln x). An integral p gives a negative x its real power (the power of |x|,
// negated for odd p) instead of the NaN of the logarithm; -0 counts as negative, as in pow.
// Element by element, so that out may be x.
template <typename T>
inline void integralPow(const T* x, T p, T* out, unsigned n)
{
    // The exponent is the same for the whole array, so its parity is worked out once before the
    // loop.
    const bool odd = isOdd(p);
    for (unsigned i = 0; i < n; ++i)
    {
        // Reads the element before the write to the same index, which is what makes the in-place
        // use work. The sign is needed again after the magnitude has been computed.
        const T v = x[i];
        // With x = -1.25 and p = 3 this is e^(3 * 0.22314), about 1.953, and the next line makes
        // it negative. For x = 0 the logarithm is minus infinity, so a positive p leads to 0 and a
        // negative p to infinity.
        const T r = std::exp(std::log(std::fabs(v)) * p);
        // signbit is used instead of a comparison with 0 because it also sees -0: for p = -1 that
        // input gives minus infinity, where a test for v < 0 would give plus infinity.
        out[i] = odd && std::signbit(v) ? -r : r;
    }
}

// x^p as e^(p ln x), in whole-array passes: NaN for every negative x.
template <typename T>
inline void logPow(const T* x, T p, T* out, unsigned n)
{
    // The element-wise routines want the address of an int, and the same count serves both passes.
    const int c = static_cast<int>(n);
    // After this pass the work goes on in out alone and x is not read again. butterworthResp
    // relies on that when it passes one array as both.
    qzv::accel::vvlog(out, x, &c);
    // With x = 0.375 and p = 2.5 the logarithm -0.98083 becomes -2.45207, and the exponential
    // below turns it into about 0.0861. For x = 0 the minus infinity keeps its sign for positive p
    // and so ends as 0.
    vQZV_currentSIMD->vsMul(out, p, out, n);
    qzv::accel::vvexp(out, out, &c);
}

// Sorts out the exponents that need no logarithm first and then picks one of two routes. A whole
// number needs the element loop that puts signs back, and any other exponent can use the faster
// array passes.
template <typename T>
inline void constantPow(const T* x, T p, T* out, unsigned n)
{
    // Must come before the general routes. Through the logarithm, x = 0 would give 0 times minus
    // infinity, which is NaN, whereas here the result is 1 for every x, NaN included. An exponent
    // of -0 is caught as well.
    if (p == T(0))
    {
        // x is not read in this case, so its contents do not matter, and with n = 0 nothing is
        // written.
        vQZV_currentSIMD->vFill(out, T(1), n);
        return;
    }
    // A copy returns each input exactly, while the detour through logarithm and exponential would
    // round it twice.
    if (p == T(1))
    {
        // memcpy may not be given overlapping regions, so the in-place call is skipped; the array
        // already holds its result. The second test keeps null pointers of an empty array away
        // from memcpy.
        if (x != out && n != 0)
            std::memcpy(out, x, size_t(n) * sizeof(T));
        return;
    }
    // True for whole numbers such as 3 or -2, also for infinities, and false for 2.5. NaN compares
    // unequal to itself, so it takes the second route and spreads to every output.
    if (std::trunc(p) == p)
        integralPow(x, p, out, n);
    else // a NaN p too
        logPow(x, p, out, n);
}

// Has one route for a negative base, where each element needs a decision, and one for all other
// bases, where a single logarithm and two array passes are enough.
template <typename T>
inline void expConstBase(T base, const T* x, T* out, unsigned n)
{
    // A base of -0 is not below 0 and takes the lower route, the same as +0. So does a NaN base,
    // whose logarithm then makes every result NaN.
    if (base < T(0))
    {
        // Real only for integral x: the power of |base|, negated for odd x. NaN elsewhere.
        const T l = std::log(-base);
        // The logarithm of |base| was taken once before the loop, so an element costs one
        // exponential at most. Since v is read before out[i] is written, x and out may be the same
        // array here.
        for (unsigned i = 0; i < n; ++i)
        {
            // Kept in a local because it is used three times: for the test, for the power and for
            // the sign.
            const T v = x[i];
            // Sorts out fractional exponents, for which a negative base has no real power. NaN
            // lands here too, because it compares unequal to itself, and so it is passed on as
            // NaN. An infinity counts as whole and goes to the other branch.
            if (std::trunc(v) != v)
                out[i] = std::numeric_limits<T>::quiet_NaN();
            else
            {
                // For base -2 and x = 3 this is e^(3 * 0.693147), which is 8 up to rounding.
                const T r = std::exp(v * l);
                // Odd exponents give a negative result: -8 for base -2 at x = 3, but 4 at x = 2.
                // Negative exponents work the same way, so x = -1 gives -0.5.
                out[i] = isOdd(v) ? -r : r;
            }
        }
        // The array passes below would take the logarithm of a negative number and overwrite these
        // results with NaN.
        return;
    }
    const int c = static_cast<int>(n);
    // For base 10 and x = 0.375 the product is 0.375 * 2.302585 = 0.86347, and the exponential
    // below gives about 2.371. The logarithm is computed in the element type, since base has type
    // T. Base 0 contributes minus infinity, which is where its special results come from.
    vQZV_currentSIMD->vsMul(x, std::log(base), out, n);
    // Runs in place on the products of the line above. x is no longer needed, so this route too
    // can be used with x and out the same.
    qzv::accel::vvexp(out, out, &c);
}

// The common end of both public forms, which differ in the length they pass. The type is examined
// before any routine is called, so a refusal leaves out as it was. That refusal is an exception,
// so code on the audio thread has to pass 0 or 1.
template <typename T>
inline void interp(const T* table, size_t tableLength, const T* pos, T* out, unsigned n, int type)
{
    // pos goes in as the routine's index vector with stride 1. The length comes last, and it lets
    // the routine keep its reads within the table. For position 2.25 the linear type below takes
    // three quarters of entry 2 and one quarter of entry 3.
    if (type == 1)
        qzv::accel::vqint(table, pos, 1, out, 1, n, tableLength);
    else if (type == 0)
        qzv::accel::vlint(table, pos, 1, out, 1, n, tableLength);
    else
        throw std::runtime_error("vQZV_vInterp: Unsupported Type");
}

// Scale and offset that take in.start to index.start and in.end to index.end; the offset is
// rounded once.
template <typename T>
inline void rangeToTable(QZVRange<T> in, QZVRange<T> index, T& scale, T& offset)
{
    // For in = {2, 4} and index = {0, 10} the scale is 5. A falling span simply gives a negative
    // scale, but two equal ends divide by zero and make the scale infinite or NaN.
    scale = (index.end - index.start) / (in.end - in.start);
    // Computes index.start - in.start * scale. With in = {2, 4} and index = {0, 10} that is -10,
    // so x = 3 maps to 3 * 5 - 10 = 5, the middle. Writing it as a separate product and sum would
    // round twice and could shift the positions slightly.
    offset = std::fma(in.start, -scale, index.start);
}

// The search runs from the last element backwards for Last, so the first extreme it meets is the
// last one of the array.
template <typename T, typename Search>
inline void indexSearch(const T* x, T* out, int* idx, vQZV_Index_Location loc, unsigned n, Search search)
{
    // A value that is neither First nor Last behaves as Last, since only First is tested for.
    const bool first = loc == vQZV_Index_Location::First;
    // The element where the search begins. For n = 0 it has to stay 0: n - 1 would place the
    // pointer in front of the array and make the reported index -1.
    const ptrdiff_t d = first || n == 0 ? 0 : ptrdiff_t(n) - 1;
    // Signed, because a search with stride -1 counts in negative steps from its starting point.
    ptrdiff_t i = 0;
    // For 3, 7, 7, 1 and Last, d is 3 and the search runs backwards over 1 and then 7, so it stops
    // with i = -1 and the position is 3 - 1 = 2. For First, d is 0 and i is the position itself.
    // The sum depends on the routine giving its index in strides, sign included.
    search(x + d, first ? 1 : -1, out, &i, n);
    *idx = static_cast<int>(d + i);
}

// The functor value is applied to each element before it is compared, so the same loops serve
// plain values and magnitudes. Only the element at the position being written is read in each
// step, which is why x and out may be the same array.
template <typename T, typename Value>
inline void runningMax(const T* x, T* out, unsigned n, bool fromEnd, Value value)
{
    // Both directions read a first element unconditionally, and for n = 0 the index n - 1 would
    // wrap around to 4294967295.
    if (n == 0)
        return;
    // Strictly greater: a NaN never takes over, but a NaN met first stays to the end.
    if (!fromEnd)
    {
        // The maximum starts with the first element, not with 0 or minus infinity, so an array of
        // negative numbers gives negative maxima. For 1, 3, 2 the outputs are 1, 3, 3.
        T m = value(x[0]);
        out[0] = m;
        // Starts at 1 because element 0 has already been handled, so an array of one element skips
        // the loop.
        for (unsigned i = 1; i < n; ++i)
        {
            const T v = value(x[i]);
            // A comparison with NaN is false, so a NaN in the middle leaves the maximum as it was.
            // If m itself is NaN, no later value can replace it.
            if (v > m)
                m = v;
            // Written whether or not the maximum has changed, so each output holds the value so
            // far.
            out[i] = m;
        }
        return;
    }
    // The backward direction starts from the last element. For 1, 3, 2 it gives 3, 3, 2: each
    // output is the largest value from its own position to the end.
    T m = value(x[n - 1]);
    out[n - 1] = m;
    // The test compares i with 0 and then lowers it, so the body sees n - 2 down to 0. Written
    // with i >= 0 the loop would not end, because an unsigned index is never below zero. With n =
    // 1 the body does not run.
    for (unsigned i = n - 1; i-- > 0;)
    {
        const T v = value(x[i]);
        // The same strict comparison as in the forward direction, with the same treatment of NaN.
        if (v > m)
            m = v;
        out[i] = m;
    }
}

// Builds 1 / sqrt(1 + r^(2 order)) in four steps that all work in out: the ratio, its power, the
// added 1 and the inverse square root. f is read in the first step only. vQZV_vLinkwitzRileyResp
// uses this with half the order and squares the result.
template <typename T>
inline void butterworthResp(T fc, T order, bool highpass, const T* f, T* out, unsigned n)
{
    // The high-pass ratio has the frequency as divisor, so f = 0 gives infinity for a positive fc,
    // and the last step turns that into a gain of 0. The low-pass form multiplies by 1 / fc; there
    // f = 0 gives a power of 0 and a gain of 1 for a positive order. The rounded reciprocal means
    // that f = fc need not give exactly 1.
    if (highpass)
        vQZV_currentSIMD->svDiv(fc, f, out, n);
    else
        vQZV_currentSIMD->vsMul(f, T(1) / fc, out, n);
    // r^(2 order), with the shortcuts of vQZV_vConstantPow but always through the logarithm: a
    // negative frequency is no frequency, and gives NaN (unless 2 order is 0 or 1).
    const T e = T(2) * order;
    // Order 0 makes every power 1, so the response is 1 / sqrt(2), about 0.7071, at every
    // frequency. An exponent of 1 leaves the ratio as it is and needs no pass. The second test is
    // written as a negation, so the power is taken for every other exponent.
    if (e == T(0))
        vQZV_currentSIMD->vFill(out, T(1), n);
    else if (!(e == T(1)))
        logPow(out, e, out, n);
    // For a low-pass of order 1 at twice the corner frequency the ratio is 2, its power 4, and
    // this step makes it 5. At the corner the sum is 2 whatever the order, because a ratio of 1
    // stays 1.
    vQZV_currentSIMD->vsAdd(out, T(1), out, n);
    const int c = static_cast<int>(n);
    // One routine does the square root and the reciprocal: the 5 of the example becomes 0.4472,
    // about -7 dB. An infinite sum becomes 0 without a special case.
    qzv::accel::vvrsqrt(out, out, &c);
}

} // namespace qzv::detail

// ---------------------------------------------------------------------------------------------
// Levels, exponentials and conversions. Out-of-domain inputs give the IEEE results of the steps
// (minus infinity or NaN from the logarithms, infinity from overflowing exponentials).

#define QZV_FACADE_LEVELS(T)                                                                          \
    /* 20 log10(x) as ln(x) times 20 log10(e). No floor: 0 gives minus infinity. */                   \
    inline void vQZV_vAmpToDecibels(const T* x, T* out, unsigned n)                                   \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        qzv::accel::vvlog(out, x, &c);                                                                \
        vQZV_currentSIMD->vsMul(out, qzv::detail::FacadeConstants<T>::decibelsPerNeper, out, n);      \
    }                                                                                                 \
    /* 10^(x / 20) as e^(x ln(10) / 20). No clamp: minus infinity gives 0. */                         \
    inline void vQZV_vDecibelsToAmp(const T* x, T* out, unsigned n)                                   \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        vQZV_currentSIMD->vsMul(x, qzv::detail::FacadeConstants<T>::nepersPerDecibel, out, n);        \
        qzv::accel::vvexp(out, out, &c);                                                              \
    }                                                                                                 \
    inline void vQZV_vExp2(const T* x, T* out, unsigned n)                                            \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        vQZV_currentSIMD->vsMul(x, qzv::detail::FacadeConstants<T>::ln2, out, n);                     \
        qzv::accel::vvexp(out, out, &c);                                                              \
    }                                                                                                 \
    inline void vQZV_vLog2(const T* x, T* out, unsigned n)                                            \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        const T ln2 = qzv::detail::FacadeConstants<T>::ln2;                                           \
        qzv::accel::vvlog(out, x, &c);                                                                \
        qzv::accel::vsdiv(out, 1, &ln2, out, 1, n);                                                   \
    }                                                                                                 \
    /* base^x as e^(x ln(base)). A negative base gives the real power at integral x, NaN      */     \
    /* elsewhere; base 0 gives 0 for positive x, NaN at x = 0 and infinity for negative x.   */       \
    inline void vQZV_vExpConstBase(T base, const T* x, T* out, unsigned n)                            \
    {                                                                                                 \
        qzv::detail::expConstBase(base, x, out, n);                                                   \
    }                                                                                                 \
    /* x^p. p = 0 fills 1 without reading x; p = 1 copies (nothing when out is x). Otherwise    */    \
    /* e^(p ln x), with the real power of a negative x when p is integral (NaN when it is not). */    \
    inline void vQZV_vConstantPow(const T* x, T p, T* out, unsigned n) { qzv::detail::constantPow(x, p, out, n); } \
    inline void vQZV_vRad2Deg(const T* x, T* out, unsigned n)                                         \
    {                                                                                                 \
        vQZV_currentSIMD->vsMul(x, qzv::detail::FacadeConstants<T>::degreesPerRadian, out, n);        \
    }                                                                                                 \
    /* To int: truncation, or nearest with ties to even; NaN and out-of-range give -2^31. */          \
    inline void vQZV_vCopy(const T* x, int* out, unsigned n, vQZV_RoundingMode mode)                  \
    {                                                                                                 \
        if (mode == vQZV_RoundingMode::TowardZero)                                                    \
            qzv::accel::vfix32(x, 1, out, 1, n);                                                      \
        else                                                                                          \
            qzv::accel::vfixr32(x, 1, out, 1, n);                                                     \
    }                                                                                                 \
    /* To short: truncation, or nearest with ties to even; saturating, NaN gives 0. */                \
    inline void vQZV_vCopy(const T* x, short* out, unsigned n, vQZV_RoundingMode mode)                \
    {                                                                                                 \
        if (mode == vQZV_RoundingMode::TowardZero)                                                    \
            qzv::accel::vfix16(x, 1, out, 1, n);                                                      \
        else                                                                                          \
            qzv::accel::vfixr16(x, 1, out, 1, n);                                                     \
    }                                                                                                 \
    /* The integer values, not scaled: 32767 stays 32767. */                                          \
    inline void vQZV_vCopy(const short* x, T* out, unsigned n)                                        \
    {                                                                                                 \
        for (unsigned i = 0; i < n; ++i)                                                              \
            out[i] = static_cast<T>(x[i]);                                                            \
    }                                                                                                 \
    /* Zeros of either sign and denormals become +0; NaN and infinities pass. */                      \
    inline void vQZV_vUndenormalize(const T* x, T* out, unsigned n)                                   \
    {                                                                                                 \
        for (unsigned i = 0; i < n; ++i)                                                              \
        {                                                                                             \
            const T v = x[i];                                                                         \
            out[i] = std::fabs(v) < qzv::detail::FacadeConstants<T>::smallestNormal ? T(0) : v;       \
        }                                                                                             \
    }

// The logarithm and exponential functions read x in the first pass and then work in out alone. An
// amplitude of 0.5 becomes -0.693147 and then about -6.0206 dB, and vQZV_vDecibelsToAmp runs the
// same steps backwards. vQZV_vLog2 takes 8 to 2.0794 and then to 3. The float-to-integer copies
// with a mode have an extra argument compared with the plain copies, which is what selects them.
// In vQZV_vUndenormalize a NaN passes because its comparison with the limit is false, and the
// limit is applied to the magnitude, so tiny negative values become 0 as well.
QZV_FACADE_LEVELS(float)
QZV_FACADE_LEVELS(double)
#undef QZV_FACADE_LEVELS

// ---------------------------------------------------------------------------------------------
// Interpolation, table lookup, ramps and range mapping

#define QZV_FACADE_TABLES(T)                                                                          \
    /* The table read at fractional positions: type 0 linear, 1 quadratic (three-point, exact at  */ \
    /* integer positions); any other type throws before anything is written, even for n = 0.     */  \
    /* This form does not know the table's length: positions below the start are served from    */  \
    /* the first entries (never reading before the table), and the caller keeps positions below  */  \
    /* the last entry, M - 1.                                                                     */  \
    inline void vQZV_vInterp(const T* table, const T* pos, T* out, unsigned n, int type)              \
    {                                                                                                 \
        qzv::detail::interp(table, qzv::detail::kUnknownTableLength, pos, out, n, type);              \
    }                                                                                                 \
    /* The same on a table of tableLength entries: no position reads outside it. Beyond either   */  \
    /* end the end segment (linear) or the end parabola (quadratic) is extended.                  */  \
    inline void vQZV_vInterp(const T* table, unsigned tableLength, const T* pos, T* out, unsigned n, int type) \
    {                                                                                                 \
        qzv::detail::interp(table, size_t(tableLength), pos, out, n, type);                           \
    }                                                                                                 \
    /* x is mapped from span in onto table positions index (usually (0, M - 1)), then the table  */  \
    /* of M entries is read linearly, held at both ends.                                          */  \
    inline void vQZV_vTabi(const T* x, QZVRange<T> in, QZVRange<T> index, const T* table, unsigned M, T* out, \
                           unsigned n)                                                                \
    {                                                                                                 \
        T scale, offset;                                                                              \
        qzv::detail::rangeToTable(in, index, scale, offset);                                          \
        vQZV_vTabi(x, scale, offset, table, M, out, n);                                               \
    }                                                                                                 \
    /* The same, extrapolated along the end segments instead of held (M >= 2). */                    \
    inline void vQZV_vTabiExtrp(const T* x, QZVRange<T> in, QZVRange<T> index, const T* table, unsigned M,  \
                                T* out, unsigned n)                                                   \
    {                                                                                                 \
        T scale, offset;                                                                              \
        qzv::detail::rangeToTable(in, index, scale, offset);                                          \
        vQZV_currentSIMD->vTabiExtrp(x, scale, offset, table, M, out, n);                             \
    }                                                                                                 \
    /* n values from r.start to r.end, evenly spaced; one value is r.start. */                        \
    inline void vQZV_vLinSpace(T* out, QZVRange<T> r, unsigned n)                                     \
    {                                                                                                 \
        if (n == 0)                                                                                   \
            return;                                                                                   \
        if (n == 1)                                                                                   \
        {                                                                                             \
            out[0] = r.start;                                                                         \
            return;                                                                                   \
        }                                                                                             \
        const T step = (r.end - r.start) / static_cast<T>(n - 1u);                                   \
        qzv::accel::vramp(&r.start, &step, out, 1, n);                                                \
    }                                                                                                 \
    /* x mapped linearly from span in onto span outRange: subtract, then scale and add (rounded  */  \
    /* twice, unlike the table lookups).                                                          */  \
    inline void vQZV_vScale(const T* x, QZVRange<T> in, T* out, QZVRange<T> outRange, unsigned n)     \
    {                                                                                                 \
        vQZV_currentSIMD->vsAdd(x, -in.start, out, n);                                                \
        const T s = (outRange.end - outRange.start) / (in.end - in.start);                            \
        qzv::accel::vsmsa(out, 1, &s, &outRange.start, out, 1, n);                                    \
    }

// The clamped lookup at x * scale + offset, float: the platform's table routine (the double form
// above goes to the kernel).
inline void vQZV_vTabi(const float* x, float scale, float offset, const float* table, unsigned M, float* out,
                       unsigned n)
{
    // Has to be declared before the macro is expanded, since the generated range form calls
    // vQZV_vTabi with scale and offset. The platform routine takes both by address. The double
    // form gets them by value in its kernel call, so the two types use different code for the same
    // lookup.
    qzv::accel::vtabi(x, 1, &scale, &offset, table, M, out, 1, n);
}

// In vQZV_vTabi, in = {0, 1} and index = {0, 514} give scale 514 and offset 0, so x = 0.375 reads
// position 192.75, three quarters of the way from entry 192 to 193. vQZV_vLinSpace divides by n -
// 1 because n points have n - 1 gaps: five points from -1 to 1 have step 0.5. One point would
// divide by zero and is handled before that. vQZV_vScale takes 0.375 from {-1, 1} to {0, 100} as
// 1.375 * 50 = 68.75. It shifts by in.start first, so the scaling starts from zero.
QZV_FACADE_TABLES(float)
QZV_FACADE_TABLES(double)
#undef QZV_FACADE_TABLES

// ---------------------------------------------------------------------------------------------
// Searches, predicates, running functions, shifting and sorting

#define QZV_FACADE_SEARCH(T)                                                                          \
    /* out = the largest x, idx = its first or last position. n = 0 gives -infinity and 0. */         \
    inline void vQZV_maxIndex(const T* x, T* out, int* idx, vQZV_Index_Location loc, unsigned n)      \
    {                                                                                                 \
        qzv::detail::indexSearch(x, out, idx, loc, n, [](const T* a, ptrdiff_t s, T* c, ptrdiff_t* i, size_t m) { \
            qzv::accel::maxvi(a, s, c, i, m);                                                         \
        });                                                                                           \
    }                                                                                                 \
    /* out = the largest |x| (a magnitude), idx = its first or last position. n = 0 gives 0, 0. */    \
    inline void vQZV_maxMagIndex(const T* x, T* out, int* idx, vQZV_Index_Location loc, unsigned n)   \
    {                                                                                                 \
        qzv::detail::indexSearch(x, out, idx, loc, n, [](const T* a, ptrdiff_t s, T* c, ptrdiff_t* i, size_t m) { \
            qzv::accel::maxmgvi(a, s, c, i, m);                                                       \
        });                                                                                           \
    }                                                                                                 \
    /* out = the smallest x, idx = its first position. n = 0 gives +infinity and 0. */               \
    inline void vQZV_minIndex(const T* x, T* out, int* idx, unsigned n)                               \
    {                                                                                                 \
        ptrdiff_t i = 0;                                                                              \
        qzv::accel::minvi(x, 1, out, &i, n);                                                          \
        *idx = static_cast<int>(i);                                                                   \
    }                                                                                                 \
    /* Every element == 0 (-0 does, NaN does not); stops at the first that is not. */                \
    inline bool vQZV_isZero(const T* x, unsigned n)                                                   \
    {                                                                                                 \
        for (unsigned i = 0; i < n; ++i)                                                              \
            if (!(x[i] == T(0)))                                                                      \
                return false;                                                                         \
        return true;                                                                                  \
    }                                                                                                 \
    /* Every a[i] == b[i] (+0 equals -0, NaN equals nothing); stops at the first difference. */       \
    inline bool vQZV_equals(const T* a, const T* b, unsigned n)                                       \
    {                                                                                                 \
        for (unsigned i = 0; i < n; ++i)                                                              \
            if (!(a[i] == b[i]))                                                                      \
                return false;                                                                         \
        return true;                                                                                  \
    }                                                                                                 \
    inline bool vQZV_containsNaN(const T* x, unsigned n)                                              \
    {                                                                                                 \
        for (unsigned i = 0; i < n; ++i)                                                              \
            if (x[i] != x[i])                                                                         \
                return true;                                                                          \
        return false;                                                                                 \
    }                                                                                                 \
    /* out[i] = the largest of x[0..i], or of x[i..n-1] fromEnd. out may be x; n = 0 does nothing. */ \
    inline void vQZV_vRunningMax(const T* x, T* out, unsigned n, bool fromEnd)                        \
    {                                                                                                 \
        qzv::detail::runningMax(x, out, n, fromEnd, [](T v) { return v; });                           \
    }                                                                                                 \
    /* The same over |x|. */                                                                         \
    inline void vQZV_vRunningMaxMag(const T* x, T* out, unsigned n, bool fromEnd)                     \
    {                                                                                                 \
        qzv::detail::runningMax(x, out, n, fromEnd, [](T v) { return std::fabs(v); });                \
    }                                                                                                 \
    /* out[0] = 0, out[i] = out[i - 1] + s x[i]: x[0] is not used. */                                 \
    inline void vQZV_vRunningSum(const T* x, T s, T* out, unsigned n)                                 \
    {                                                                                                 \
        qzv::accel::vrsum(x, 1, &s, out, 1, n);                                                       \
    }                                                                                                 \
    /* The inclusive running sum in place: io[i] = io[0] + ... + io[i]. Fewer than two elements */   \
    /* are already their own running sum.                                                        */   \
    inline void vQZV_vrsumMod(T* io, unsigned n)                                                      \
    {                                                                                                 \
        if (n < 2)                                                                                    \
            return;                                                                                   \
        const T v = io[0];                                                                            \
        io[1] = io[1] + io[0];                                                                        \
        const T one = 1;                                                                              \
        qzv::accel::vrsum(io, 1, &one, io, 1, n);                                                     \
        io[0] = v;                                                                                    \
    }                                                                                                 \
    /* out = x if x < s, else s (so a NaN gives s). */                                               \
    inline void vQZV_vsMin(const T* x, T s, T* out, unsigned n)                                       \
    {                                                                                                 \
        for (unsigned i = 0; i < n; ++i)                                                              \
            out[i] = x[i] < s ? x[i] : s;                                                             \
    }                                                                                                 \
    /* idx = the permutation of 0 .. n-1 that orders values (not stable). */                         \
    inline void vQZV_vSortIndex(const T* values, int* idx, unsigned n, vQZV_vSortIndex_Type type)     \
    {                                                                                                 \
        vQZV_currentSIMD->vSortIndex(values, idx, n, type == vQZV_vSortIndex_Type::Ascending);        \
    }

QZV_FACADE_SEARCH(float)
QZV_FACADE_SEARCH(double)
#undef QZV_FACADE_SEARCH

// dst = src rotated right by shift places: dst[(i + shift) mod n] = src[i]. A shift of n or more
// wraps around (taken modulo n). src and dst must not overlap: the very same array is refused,
// before anything is written and also for n = 0; a partial overlap is not detected.
template <typename T>
    requires std::is_same_v<T, float> || std::is_same_v<T, double>
inline void vQZV_vCircShift(const T* src, unsigned shift, T* dst, unsigned n)
{
    // Compares the start addresses before anything else, so two null pointers are refused as well.
    // memcpy needs separate regions, and rotating an array onto itself would overwrite elements
    // that the second copy still has to read.
    if (src == dst)
        throw std::runtime_error("Overlapping arrays in vQZV_vCircShift");
    // Must stand before the next line, as a remainder by zero is undefined.
    if (n == 0)
        return;
    // For n = 515 a shift of 1033 becomes 3. Afterwards shift is below n, so both lengths used by
    // the copies stay within the array.
    shift %= n;
    // With five elements a, b, c, d, e and shift 2 this places a, b, c at positions 2 to 4. As
    // shift is below n, at least one element is copied here.
    std::memcpy(dst + shift, src, size_t(n - shift) * sizeof(T));
    // Puts the tail that fell off the end at the front: d and e go to positions 0 and 1, which
    // gives d, e, a, b, c. A shift of 0 has no tail, and the first copy has then already moved the
    // whole array.
    if (shift != 0)
        std::memcpy(dst, src + (n - shift), size_t(shift) * sizeof(T));
}

// ---------------------------------------------------------------------------------------------
// Windows, filter responses, waveforms and waveshaping. Each is a short chain of whole-array
// passes; unless said otherwise, out must not be the same array as an input.

#define QZV_FACADE_SHAPES(T)                                                                          \
    /* The periodic Hann window, w[i] = 0.5 (1 - cos(2 pi i / n)): w[0] = 0, peak at n / 2;       */  \
    /* Doubled scales it by 2.                                                                    */  \
    inline void vQZV_vHann(T* w, unsigned n, vQZV_vHann_Type type)                                    \
    {                                                                                                 \
        qzv::accel::hann_window(w, n, 0);                                                             \
        if (type == vQZV_vHann_Type::Doubled)                                                         \
            vQZV_currentSIMD->vsMul(w, T(2), w, n);                                                   \
    }                                                                                                 \
    /* Butterworth magnitude 1 / sqrt(1 + r^(2 order)), r = f / fc (low-pass) or fc / f          */  \
    /* (high-pass), at the frequencies f. order may be fractional.                                */  \
    inline void vQZV_vButterworthResp(T fc, T order, bool highpass, const T* f, T* out, unsigned n)   \
    {                                                                                                 \
        qzv::detail::butterworthResp(fc, order, highpass, f, out, n);                                 \
    }                                                                                                 \
    /* Linkwitz-Riley magnitude 1 / (1 + r^order): the Butterworth of half the order, squared. */    \
    inline void vQZV_vLinkwitzRileyResp(T fc, T order, bool highpass, const T* f, T* out, unsigned n) \
    {                                                                                                 \
        qzv::detail::butterworthResp(fc, order * T(0.5), highpass, f, out, n);                        \
        vQZV_currentSIMD->vSq(out, n);                                                                \
    }                                                                                                 \
    /* m frac(x / m): the remainder of x by m, with the sign of x. */                                 \
    inline void vQZV_vPhaseWrap(const T* x, T m, T* out, unsigned n)                                  \
    {                                                                                                 \
        vQZV_currentSIMD->vsMul(x, T(1) / m, out, n);                                                 \
        qzv::accel::vfrac(out, 1, out, 1, n);                                                         \
        vQZV_currentSIMD->vsMul(out, m, out, n);                                                      \
    }                                                                                                 \
    inline void vQZV_vConstantMod(const T* x, T m, T* out, unsigned n) { vQZV_vPhaseWrap(x, m, out, n); } \
    /* Folds x back and forth into [-1, 1] by its magnitude, keeping its sign: 1.5 gives 0.5. */     \
    inline void vQZV_vClipMirror(const T* x, T* out, unsigned n)                                      \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        vQZV_currentSIMD->vsMul(x, T(0.5), out, n);                                                   \
        qzv::accel::vvnint(out, out, &c);                                                             \
        vQZV_currentSIMD->vsMul(out, T(2), out, n);                                                   \
        vQZV_currentSIMD->vSub(out, x, out, n);                                                       \
        qzv::accel::vabs(out, 1, out, 1, n);                                                          \
        qzv::accel::vvcopysign(out, out, x, &c);                                                      \
    }                                                                                                 \
    /* x - 2 nearest(x / 2): x wrapped into [-1, 1] with period 2. */                                 \
    inline void vQZV_vClipWrapII(const T* x, T* out, unsigned n)                                      \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        vQZV_currentSIMD->vsMul(x, T(0.5), out, n);                                                   \
        qzv::accel::vvnint(out, out, &c);                                                             \
        vQZV_currentSIMD->vsMul(out, T(-2), out, n);                                                  \
        vQZV_currentSIMD->vAdd(x, out, n);                                                            \
    }                                                                                                 \
    /* sin(pi x) / (pi x), 1 at x = 0. x is scratch: it returns pi x, with 1 where x was 0. */       \
    inline void vQZV_vSincD(T* x, T* out, unsigned n)                                                 \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        vQZV_currentSIMD->vsMul(x, qzv::detail::FacadeConstants<T>::pi, x, n);                        \
        qzv::accel::vvsin(out, x, &c);                                                                \
        for (unsigned i = 0; i < n; ++i)                                                              \
            if (x[i] == T(0))                                                                         \
            {                                                                                         \
                out[i] = T(1);                                                                        \
                x[i] = T(1);                                                                          \
            }                                                                                         \
        qzv::accel::vdiv(x, 1, out, 1, out, 1, n);                                                    \
    }                                                                                                 \
    /* (1 - cos(2 pi x)) / 2: period 1, 0 at integers, 1 at half-integers. */                         \
    inline void vQZV_vSineNorm(const T* x, T* out, unsigned n)                                        \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        const T scale = T(-0.5), offset = T(0.5);                                                     \
        vQZV_currentSIMD->vsMul(x, qzv::detail::FacadeConstants<T>::twoPi, out, n);                   \
        qzv::accel::vvcos(out, out, &c);                                                              \
        qzv::accel::vsmsa(out, 1, &scale, &offset, out, 1, n);                                        \
    }                                                                                                 \
    /* nearest(frac(x + 0.25)): 1 on the middle half of each unit period, 0 on the rest (for     */  \
    /* x + 0.25 >= 0; below, 0 or -1).                                                            */  \
    inline void vQZV_vSquareNorm(T* x, T* out, unsigned n)                                            \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        vQZV_currentSIMD->vsAdd(x, T(0.25), out, n);                                                  \
        qzv::accel::vfrac(out, 1, out, 1, n);                                                         \
        qzv::accel::vvnint(out, out, &c);                                                             \
    }                                                                                                 \
    /* nearest(tri(x)^e): a pulse of width 1 - 0.5^(1/e) per period, centred on the            */    \
    /* half-integers, with e per element.                                                        */   \
    inline void vQZV_vSquareNormBiased(T* x, T* out, T* e, unsigned n)                                \
    {                                                                                                 \
        const int c = static_cast<int>(n);                                                            \
        vQZV_currentSIMD->vTriNorm(x, out, n);                                                        \
        qzv::accel::vvpow(out, e, out, &c);                                                           \
        qzv::accel::vvnint(out, out, &c);                                                             \
    }                                                                                                 \
    /* With t = *threshold and P = *amount: below t, io becomes X - t and w X + P - 2t; from t   */  \
    /* up, io becomes 0 and w P - X. *amount is left negated, also for n = 0.                     */  \
    inline void vQZV_vWrapGreaterThan(T* io, T* threshold, T* amount, T* w, unsigned n)               \
    {                                                                                                 \
        const T t = threshold[0];                                                                     \
        qzv::accel::vthr(io, 1, &t, w, 1, n);                                                         \
        qzv::accel::vneg(w, 1, w, 1, n);                                                              \
        vQZV_currentSIMD->vsAdd(w, amount[0], w, n);                                                  \
        vQZV_currentSIMD->vAdd(io, w, io, n);                                                         \
        amount[0] = -amount[0];                                                                       \
        vQZV_currentSIMD->vsAdd(io, amount[0], io, n);                                                \
        vQZV_currentSIMD->vAdd(io, w, w, n);                                                          \
    }

// vQZV_vClipMirror reads x again after writing out, so the two must differ: -1.25 is halved to
// -0.625, rounded to -1, doubled to -2, reduced by x to -0.75, and made positive before it gets
// the sign of x back. vQZV_vClipWrapII also reads x at the end and gives 0.75. vQZV_vSincD
// replaces a zero argument by 1 in both arrays before the division, which avoids 0 / 0. In
// vQZV_vWrapGreaterThan, t = 0.5, P = 1 and X = -1.25 leave io = -1.75 and w = -1.25; as *amount
// changes sign, a second call does not repeat the first.
QZV_FACADE_SHAPES(float)
QZV_FACADE_SHAPES(double)
#undef QZV_FACADE_SHAPES

// An arctangent soft clipper c atan(x / c) with c = 2k / pi: slope 1 at 0, bounded by +-k.
inline void vQZV_vWaveshapeAtan(const double* x, double k, double* out, unsigned n)
{
    // The factor is 2 / pi. The arctangent stays within pi / 2 in size, so c times it stays within
    // k. For k = 2, c is about 1.2732. A k of 0 makes c zero, and the division below then gives
    // NaN for x = 0.
    const double c = k * 0.6366197723675814;
    // The arctangent routine wants the address of an int, unlike the other two passes, which take
    // n by value.
    const int count = static_cast<int>(n);
    // Dividing by c here and multiplying by it at the end is what keeps the slope at 1 for small
    // inputs: the two factors cancel while the arctangent is nearly linear.
    qzv::accel::vsdiv(x, 1, &c, out, 1, n);
    // In place on the scaled input. For k = 2 and x = -1.25 the quotient is about -0.9817 and the
    // arctangent about -0.7762.
    qzv::accel::vvatan(out, out, &count);
    // Brings the result back to signal level: -0.7762 * 1.2732 is about -0.988, somewhat smaller
    // than the input -1.25. x was read in the first pass only, so the later passes depend on out
    // alone.
    vQZV_currentSIMD->vsMul(out, c, out, n);
}

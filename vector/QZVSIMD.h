#pragma once

#include <cstdint>

#include "vector/QZVComplex.h"

// The vector-operation interface. One stateless implementation exists per instruction-set level;
// the one that suits the processor is chosen at load and reached through vQZV_currentSIMD.
//
// Conventions shared by every operation: contiguous arrays, inputs by pointer to const, counts
// unsigned and below 2^31. Nothing is checked, nothing is allocated, nothing is locked. An output
// may be exactly the same array as an input where the operation allows it.
//
// The declaration order is part of the interface: every kernel overrides in this same order.
class QZVSIMD
{
public:
    virtual ~QZVSIMD() = default;

    virtual void vBiquadProcess(double* io, unsigned nFrames, const double* coefficients, double* state,
                                unsigned nSections) const = 0;
    // Two channels' cascades of nSections sections each (own coefficients and delays, the layout
    // of vBiquadProcess), run together; each channel gets vBiquadProcess's bits.
    virtual void vBiquadProcess2(double* io0, double* io1, unsigned nFrames, const double* coefficients0,
                                 const double* coefficients1, double* state0, double* state1,
                                 unsigned nSections) const = 0;
    // vBiquadProcess2 from in0/in1 to out0/out1 (an output may be its own input, or the other
    // channel's input), with the output guard of QZVSanitize.h on both sides: each input value and
    // each output value that is NaN, infinite or subnormal is taken as +0. The delays take the
    // outputs before their guard, as when the guard runs over the block afterwards, so this gives
    // the bits of sanitize(in), vBiquadProcess2, sanitize(out) in one pass. Returns bit c set when
    // channel c's output held a value that was not finite. With no sections, only the guard runs.
    virtual unsigned vBiquadProcess2Guarded(const double* in0, const double* in1, double* out0, double* out1,
                                            unsigned nFrames, const double* coefficients0,
                                            const double* coefficients1, double* state0, double* state1,
                                            unsigned nSections) const = 0;
    // vBiquadProcess2Guarded for four channels of nSections sections each, channels 0 and 1 as
    // one pair and 2 and 3 as another, whose recursions run in one loop; each channel gets
    // vBiquadProcess2Guarded's bits. Outputs distinct; an output may be an input of its own pair. Returns bit c set
    // when channel c's output held a value that was not finite.
    virtual unsigned vBiquadProcess4Guarded(const double* const* in, double* const* out, unsigned nFrames,
                                            const double* const* coefficients, double* const* state,
                                            unsigned nSections) const = 0;
    // Two pairs of channels (0-1 and 2-3 of in), each through a chain of one-section cascades in
    // series: pair 0 through length0 (1 to 3) cascades, pair 1 through length1 (0 or 1), each
    // cascade with vBiquadProcess2Guarded's bits as if run one after the other, in one loop. Cascade
    // f of pair p is slot k = 3 p + f: coefficients[2 k + c] and state[2 k + c] are its channel c's
    // (six coefficients, two delays), out[2 k + c] receives channel c after it (null: not stored;
    // an output may be its own pair's input), and bit 2 k + c of the result is set when that
    // output held a value that was not finite. Other lengths do nothing and return 0.
    virtual unsigned vBiquadChainsGuarded(const double* const* in, double* const* out, unsigned nFrames,
                                          const double* const* coefficients, double* const* state, unsigned length0,
                                          unsigned length1) const = 0;
    virtual void vBiquadProcess(float* io, unsigned nFrames, const float* coefficients, float* state,
                                unsigned nSections) const = 0;

    virtual unsigned getAlignment() const = 0;
    virtual bool getIsAligned(const float* p) const = 0;
    virtual bool getIsAligned(const double* p) const = 0;
    virtual unsigned getNumParallel(const float*) const = 0;
    virtual unsigned getNumParallel(const double*) const = 0;

    virtual void mean(const float* x, float* out, unsigned n) const = 0;
    virtual void mean(const double* x, double* out, unsigned n) const = 0;
    virtual void meanSq(const float* x, float* out, unsigned n) const = 0;
    virtual void meanSq(const double* x, double* out, unsigned n) const = 0;
    virtual void sumSq(const float* x, float* out, unsigned n) const = 0;
    virtual void sumSq(const double* x, double* out, unsigned n) const = 0;
    virtual void svDiv(float s, const float* x, float* out, unsigned n) const = 0;
    virtual void svDiv(double s, const double* x, double* out, unsigned n) const = 0;
    virtual void vAbs(const float* x, float* out, unsigned n) const = 0;
    virtual void vAbs(const double* x, double* out, unsigned n) const = 0;
    virtual void vAdd(const float* x, float* io, unsigned n) const = 0;
    virtual void vAdd(const double* x, double* io, unsigned n) const = 0;
    virtual void vAdd(const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vAdd(const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vAddMul(const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vAddMul(const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vComplexToReal(const float* interleaved, float* re, float* im, unsigned n) const = 0;
    virtual void vComplexToReal(const double* interleaved, double* re, double* im, unsigned n) const = 0;
    virtual void vComplexToReal(const QZVComplex<float>* z, float* re, float* im, unsigned n) const = 0;
    virtual void vComplexToReal(const QZVComplex<double>* z, double* re, double* im, unsigned n) const = 0;
    virtual void vConv(const float* a, int strideA, const float* f, int strideF, float* out, int strideOut,
                       unsigned nOut, unsigned nF) const = 0;
    virtual void vConv(const double* a, int strideA, const double* f, int strideF, double* out, int strideOut,
                       unsigned nOut, unsigned nF) const = 0;
    virtual void vCopySign(const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vCopySign(const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vCrossfade(const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vCrossfade(const double* a, const double* b, const double* c, double* out,
                            unsigned n) const = 0;
    virtual void vDiv(const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vDiv(const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void dotProduct(const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void dotProduct(const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void dotProduct2(const float* a, const float* b, const float* c, float* out1, float* out2,
                             unsigned n) const = 0;
    virtual void dotProduct2(const double* a, const double* b, const double* c, double* out1, double* out2,
                             unsigned n) const = 0;
    // Many dot products in one call: out[k] = dotProduct(a + aOffset[k], b + bOffset[k], n[k]) for
    // k < count, each bit for bit as dotProduct gives it.
    virtual void dotProducts(const float* a, const unsigned* aOffset, const float* b, const unsigned* bOffset,
                             const unsigned* n, float* out, unsigned count) const = 0;
    virtual void dotProducts(const double* a, const unsigned* aOffset, const double* b, const unsigned* bOffset,
                             const unsigned* n, double* out, unsigned count) const = 0;
    // Two signals at the same offsets through the same a: each output as dotProducts gives it.
    virtual void dotProducts2(const float* a, const unsigned* aOffset, const float* b1, const float* b2,
                              const unsigned* bOffset, const unsigned* n, float* out1, float* out2,
                              unsigned count) const = 0;
    virtual void dotProducts2(const double* a, const unsigned* aOffset, const double* b1, const double* b2,
                              const unsigned* bOffset, const unsigned* n, double* out1, double* out2,
                              unsigned count) const = 0;

    virtual int64_t getDAZFTZMask() const = 0;
    virtual int64_t getCSR() const = 0;
    virtual void setCSR(int64_t value) const = 0;
    virtual void setDAZFTZ(bool on) const = 0;

    virtual void vClip(const float* x, float lo, float hi, float* out, unsigned n) const = 0;
    virtual void vClip(const double* x, double lo, double hi, double* out, unsigned n) const = 0;
    virtual void vClr(float* out, unsigned n) const = 0;
    virtual void vClr(double* out, unsigned n) const = 0;
    virtual void vDownsample(const float* x, int step, const float* f, unsigned nF, float* out,
                             unsigned nOut) const = 0;
    virtual void vDownsample(const double* x, int step, const double* f, unsigned nF, double* out,
                             unsigned nOut) const = 0;
    virtual void vDownsample2(const float* x1, const float* x2, int step, const float* f, unsigned nF,
                              float* out1, float* out2, unsigned nOut) const = 0;
    virtual void vDownsample2(const double* x1, const double* x2, int step, const double* f, unsigned nF,
                              double* out1, double* out2, unsigned nOut) const = 0;
    virtual void vFill(float* out, float value, unsigned n) const = 0;
    virtual void vFill(double* out, double value, unsigned n) const = 0;
    virtual void vFloor(const float* x, float* out, unsigned n) const = 0;
    virtual void vFloor(const double* x, double* out, unsigned n) const = 0;
    virtual void vFrac(const float* x, float* out, unsigned n) const = 0;
    virtual void vFrac(const double* x, double* out, unsigned n) const = 0;
    virtual void vInterpQuad(const float* table, const float* pos, float* out, unsigned n) const = 0;
    virtual void vInterpQuad(const double* table, const double* pos, double* out, unsigned n) const = 0;
    virtual void vMax(const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vMax(const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vMaxMag(const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vMaxMag(const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vMidSide(const float* a, const float* b, float* sum, float* diff, unsigned n,
                          bool halve) const = 0;
    virtual void vMidSide(const double* a, const double* b, double* sum, double* diff, unsigned n,
                          bool halve) const = 0;
    virtual void vMul(const float* x, float* io, unsigned n) const = 0;
    virtual void vMul(const double* x, double* io, unsigned n) const = 0;
    virtual void vMul(const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vMul(const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vMul(const int* a, const float* b, int* out, unsigned n) const = 0;
    virtual void vMul(const int* a, const double* b, int* out, unsigned n) const = 0;
    virtual void vMulAdd(const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vMulAdd(const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vMulMul(const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vMulMul(const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vMulMulAdd(const float* a, const float* b, const float* c, const float* d, float* out,
                            unsigned n) const = 0;
    virtual void vMulMulAdd(const double* a, const double* b, const double* c, const double* d, double* out,
                            unsigned n) const = 0;
    virtual void vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* out,
                            unsigned n) const = 0;
    virtual void vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* out,
                            unsigned n) const = 0;
    virtual void vMulSub(const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vMulSub(const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vNeg(const float* x, float* out, unsigned n) const = 0;
    virtual void vNeg(const double* x, double* out, unsigned n) const = 0;
    virtual void vPoly(const float* x, const float* coefficients, unsigned nCoefficients, float* out,
                       unsigned n) const = 0;
    virtual void vPoly(const double* x, const double* coefficients, unsigned nCoefficients, double* out,
                       unsigned n) const = 0;
    virtual void vRec(const float* x, float* out, unsigned n) const = 0;
    virtual void vRec(const double* x, double* out, unsigned n) const = 0;
    virtual void vsDiv(const float* x, float s, float* out, unsigned n) const = 0;
    virtual void vsDiv(const double* x, double s, double* out, unsigned n) const = 0;
    virtual void vSignSplit(const float* x, float* pos, float* neg, unsigned n, bool negate) const = 0;
    virtual void vSignSplit(const double* x, double* pos, double* neg, unsigned n, bool negate) const = 0;
    virtual void vSortIndex(const float* values, int* idx, unsigned n, bool ascending) const = 0;
    virtual void vSortIndex(const double* values, int* idx, unsigned n, bool ascending) const = 0;
    virtual void vSub(const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vSub(const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vsAdd(const float* x, float s, float* out, unsigned n) const = 0;
    virtual void vsAdd(const double* x, double s, double* out, unsigned n) const = 0;
    virtual void vsAdd(const int* x, int s, int* out, unsigned n) const = 0;
    virtual void vsMul(const float* x, float s, float* out, unsigned n) const = 0;
    virtual void vsMul(const double* x, double s, double* out, unsigned n) const = 0;
    virtual void vsMul(const int* x, int s, int* out, unsigned n) const = 0;
    virtual void vsMulAdd(const float* a, float s, const float* b, float* out, unsigned n) const = 0;
    virtual void vsMulAdd(const double* a, double s, const double* b, double* out, unsigned n) const = 0;
    virtual void vsMulsAdd(const float* a, float s, float t, float* out, unsigned n) const = 0;
    virtual void vsMulsAdd(const double* a, double s, double t, double* out, unsigned n) const = 0;
    virtual void vsMulsMulAdd(const float* a, float s, const float* b, float t, float* out,
                              unsigned n) const = 0;
    virtual void vsMulsMulAdd(const double* a, double s, const double* b, double t, double* out,
                              unsigned n) const = 0;
    virtual void vSubMul(const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vSubMul(const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vSubsMul(const float* a, const float* b, float s, float* out, unsigned n) const = 0;
    virtual void vSubsMul(const double* a, const double* b, double s, double* out, unsigned n) const = 0;
    virtual void vSq(float* io, unsigned n) const = 0;
    virtual void vSq(double* io, unsigned n) const = 0;
    virtual void vSq(const float* x, float* out, unsigned n) const = 0;
    virtual void vSq(const double* x, double* out, unsigned n) const = 0;
    virtual void vSwap(float* a, float* b, unsigned n) const = 0;
    virtual void vSwap(double* a, double* b, unsigned n) const = 0;
    virtual void vTabi(const float* x, float scale, float offset, const float* table, unsigned tableLength,
                       float* out, unsigned n) const = 0;
    virtual void vTabi(const double* x, double scale, double offset, const double* table,
                       unsigned tableLength, double* out, unsigned n) const = 0;
    virtual void vTabiExtrp(const float* x, float scale, float offset, const float* table,
                            unsigned tableLength, float* out, unsigned n) const = 0;
    virtual void vTabiExtrp(const double* x, double scale, double offset, const double* table,
                            unsigned tableLength, double* out, unsigned n) const = 0;
    virtual void vThreshold(const float* x, float t, float* out, unsigned n) const = 0;
    virtual void vThreshold(const double* x, double t, double* out, unsigned n) const = 0;
    virtual void vThreshSignedConst(const float* x, float t, float c, float* out, unsigned n) const = 0;
    virtual void vThreshSignedConst(const double* x, double t, double c, double* out, unsigned n) const = 0;
    virtual void vSignedThreshold(const float* x, float t, float* out, unsigned n) const = 0;
    virtual void vSignedThreshold(const double* x, double t, double* out, unsigned n) const = 0;
    virtual void vTri(const float* x, float a, float b, float* out, unsigned n) const = 0;
    virtual void vTri(const double* x, double a, double b, double* out, unsigned n) const = 0;
    virtual void vTriNorm(const float* x, float* out, unsigned n) const = 0;
    virtual void vTriNorm(const double* x, double* out, unsigned n) const = 0;
    virtual void zvAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                       float* outIm, unsigned n) const = 0;
    virtual void zvAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                       double* outRe, double* outIm, unsigned n) const = 0;
    virtual void zvMul(const QZVComplex<float>* a, const QZVComplex<float>* b, QZVComplex<float>* out,
                       unsigned n) const = 0;
    virtual void zvMul(const QZVComplex<double>* a, const QZVComplex<double>* b, QZVComplex<double>* out,
                       unsigned n) const = 0;
    virtual void zvMul(const QZVSplitComplex<float>* a, const QZVSplitComplex<float>* b,
                       const QZVSplitComplex<float>* out, unsigned n) const = 0;
    virtual void zvMul(const QZVSplitComplex<double>* a, const QZVSplitComplex<double>* b,
                       const QZVSplitComplex<double>* out, unsigned n) const = 0;
    virtual void zvMul(QZVSplitComplex<float>* io, const QZVSplitComplex<float>* b, unsigned n) const = 0;
    virtual void zvMul(QZVSplitComplex<double>* io, const QZVSplitComplex<double>* b, unsigned n) const = 0;
    virtual void zvMulAdd(const QZVComplex<float>* a, const QZVComplex<float>* b, QZVComplex<float>* io,
                          unsigned n) const = 0;
    virtual void zvMulAdd(const QZVComplex<double>* a, const QZVComplex<double>* b, QZVComplex<double>* io,
                          unsigned n) const = 0;
    virtual void zvMulAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* ioRe,
                          float* ioIm, unsigned n) const = 0;
    virtual void zvMulAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                          double* ioRe, double* ioIm, unsigned n) const = 0;
    // io = (fromZero ? 0 : io) + sum over j < count of a[j] * b[j], split complex, with the bits of
    // count successive zvMulAdd calls; packed treats bin 0 as two real values (see the facade).
    virtual void zvMulAddSum(const float* const* aRe, const float* const* aIm, const float* const* bRe,
                             const float* const* bIm, unsigned count, float* ioRe, float* ioIm, unsigned n,
                             bool fromZero, bool packed) const = 0;
    virtual void zvMulAddSum(const double* const* aRe, const double* const* aIm, const double* const* bRe,
                             const double* const* bIm, unsigned count, double* ioRe, double* ioIm, unsigned n,
                             bool fromZero, bool packed) const = 0;
    // zvMulAddSum for two accumulators whose terms share their second factors: io0 += the sum of
    // a0[j] * b[j], io1 += the sum of a1[j] * b[j], each with zvMulAddSum's bits; each b is read
    // once for both.
    virtual void zvMulAddSum2(const float* const* a0Re, const float* const* a0Im, const float* const* a1Re,
                              const float* const* a1Im, const float* const* bRe, const float* const* bIm,
                              unsigned count, float* io0Re, float* io0Im, float* io1Re, float* io1Im, unsigned n,
                              bool fromZero, bool packed) const = 0;
    // zvMulAddSum for two channels of several blocks, the terms laid out as a convolver keeps its
    // spectra: b[j] holds term j's second factor (real parts, imaginary parts stride further),
    // x[k][j] its first factor for block k (channel 0's real and imaginary parts, then channel
    // 1's, stride apart); io block 0's re0, im0, re1, im1, then block 1's, and so on. Each sum
    // with zvMulAddSum's bits; each b is read once for a group of blocks (four on 512-bit
    // kernels, two elsewhere) and the groups follow each other over the same vectors.
    virtual void zvMulAddSumSlots(const float* const* const* x, unsigned blocks, const float* const* b,
                                  unsigned count, unsigned stride, float* const* io, unsigned n, bool fromZero,
                                  bool packed) const = 0;
    virtual void zvMulAdd2(const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                           const float* cRe, const float* cIm, float* o1Re, float* o1Im, float* o2Re,
                           float* o2Im, unsigned n) const = 0;
    virtual void zvMulAdd2(const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                           const double* cRe, const double* cIm, double* o1Re, double* o1Im, double* o2Re,
                           double* o2Im, unsigned n) const = 0;
};

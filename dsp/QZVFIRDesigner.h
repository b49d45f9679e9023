#pragma once

#include <cstdint>
#include <memory>

#include "vector/QZVArray.h"
#include "vector/vQZV_FFT.h"

// A Kaiser window of n points (n >= 2): the full symmetric window, or with half set the right half
// of a window of 2n - 1 points (peak 1 at index 0). The Bessel function is summed in extended
// precision over a fixed 25 terms, which is exact to double precision for the betas used (< 25).
void makeKaiserWindow(double* values, uint32_t n, bool half, double beta);

// Turns a magnitude response into an FIR: linear phase (zero-phase response centred in the output)
// or minimum phase (real cepstrum folded onto positive time). Setup allocates; design reuses the
// arrays, so a caller can redesign as often as it likes without allocating.
class QZVFIRDesigner
{
public:
    // length is rounded up to a power of two (fftSize); the caller writes fftSize / 2 magnitudes.
    void setup(const double* sampleRate, uint32_t length, bool linearPhase);
    // Writes fftSize samples from magnitudes[0 .. half - 1] (linear or dB). Minimum phase needs
    // strictly positive magnitudes: their logarithm is taken.
    void design(double* destination, bool dB);

    double* getMagnitudes() { return mMagnitudes.data(); }
    uint32_t getFFTSize() const { return mFFTSize; }
    uint32_t getHalf() const { return mHalf; }
    double getSampleRate() const { return mSampleRate; }

    bool mLinearPhase = true;
    uint32_t mFFTSize = 0;
    uint32_t mHalf = 0;
    double mSampleRate = 0.0;
    QZVArray<double> mMagnitudes;
    QZVArray<double> mImagWork;
    QZVArray<double> mCepstrumRe, mCepstrumIm;
    std::unique_ptr<vQZV_FFT::Fwd_CtoC<double>> mForward;
    std::unique_ptr<vQZV_FFT::Inv_CtoC<double>> mInverse;
    std::unique_ptr<vQZV_FFT::Inv_CtoR<double>> mInverseReal;

private:
    void mirror();
};

// Valid convolution of a block against a fixed kernel: every output uses K full input samples.
// Short blocks go direct (count x K multiply-adds); long ones by FFT overlap-add, whose cost per
// sample grows only with log H. The crossover between them is estimated from the two costs.
// Keeps no signal state between calls.
template <typename T>
class QZVFFTFilter
{
public:
    // n: the longest kernel this filter will hold.
    void setup(uint32_t n);
    // alreadyReversed: kernel is given in correlation order (output = correlation with it).
    void setKernel(const T* kernel, uint32_t K, bool alreadyReversed);
    // input holds count + K - 1 samples; output gets count.
    void process(const T* input, T* output, uint32_t count);

    int32_t getCrossover() const { return mCrossover; }
    uint32_t getFFTSize() const { return mFFTSize; }

    uint32_t mFFTSize = 0;
    uint32_t mH = 0;
    uint32_t mK = 0;
    std::unique_ptr<vQZV_FFT::Fwd_RtoC<T>> mForward;
    std::unique_ptr<vQZV_FFT::Inv_CtoR<T>> mInverse;
    QZVArray<T> mDirectKernel;
    QZVArray<T> mBlock;
    QZVArray<T> mKernelRe, mKernelIm;
    T mKernelDC = T(0), mKernelNyquist = T(0);
    QZVArray<T> mBlockRe, mBlockIm;
    uint32_t mFirstBlockOffset = 0;
    int32_t mCrossover = 0;
    QZVArray<T> mResult; // one block's result
    QZVArray<T> mTail;   // the previous block's second half, added to the next block's first

private:
    void convolveBlock();
};

extern template class QZVFFTFilter<float>;
extern template class QZVFFTFilter<double>;

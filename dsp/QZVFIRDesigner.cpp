#include "dsp/QZVFIRDesigner.h"

#include <cmath>
#include <cstring>

#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"

namespace {

// Modified Bessel function of the first kind, order 0.
double besselI0(double x)
{
    long double term = 1.0L, sum = 1.0L;
    const long double h = static_cast<long double>(x) * 0.5L;
    for (int k = 1; k < 25; ++k)
    {
        term *= h / k;
        sum += term * term;
    }
    return static_cast<double>(sum);
}

uint32_t nextPowerOfTwo(uint32_t v)
{
    v = v == 0 ? 0 : v - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

} // namespace

void makeKaiserWindow(double* values, uint32_t n, bool half, double beta)
{
    const double d = besselI0(beta);
    const double m = double(n) - 1.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double u = half ? double(i) * 0.5 : double(i);
        const double w = besselI0(beta * 2.0 * std::sqrt(std::max(0.0, u * (m - u))) / m) / d;
        values[half ? n - 1 - i : i] = w;
    }
}

void QZVFIRDesigner::setup(const double* sampleRate, uint32_t length, bool linearPhase)
{
    mLinearPhase = linearPhase;
    mFFTSize = nextPowerOfTwo(length);
    mHalf = mFFTSize / 2;
    mSampleRate = sampleRate ? *sampleRate : 0.0;
    mMagnitudes = QZVArray<double>(mFFTSize, true);
    mImagWork = QZVArray<double>(mFFTSize, true);
    mForward = std::make_unique<vQZV_FFT::Fwd_CtoC<double>>(mFFTSize);
    mInverse = std::make_unique<vQZV_FFT::Inv_CtoC<double>>(mFFTSize);
    mInverseReal = std::make_unique<vQZV_FFT::Inv_CtoR<double>>(mFFTSize);
    if (!linearPhase)
    {
        mCepstrumRe = QZVArray<double>(mFFTSize, true);
        mCepstrumIm = QZVArray<double>(mFFTSize, true);
    }
}

// Makes the even spectrum of fftSize points that a real, zero-phase response has.
void QZVFIRDesigner::mirror()
{
    double* v = mMagnitudes.data();
    v[mHalf] = v[mHalf - 1];
    for (uint32_t k = 1; k < mHalf; ++k)
        v[mFFTSize - k] = v[k];
    std::memset(mImagWork.data(), 0, mFFTSize * sizeof(double));
}

void QZVFIRDesigner::design(double* destination, bool dB)
{
    double* v = mMagnitudes.data();
    double* im = mImagWork.data();
    const int half = static_cast<int>(mHalf);
    if (mLinearPhase)
    {
        if (dB)
        {
            vQZV_currentSIMD->vsMul(v, 0.11512925464970228, v, mHalf);
            qzv::accel::vvexp(v, v, &half);
        }
        mirror();
        mInverse->execute(v, im, v, im);
        std::memcpy(destination, v + mHalf, mHalf * sizeof(double));
        std::memcpy(destination + mHalf, v, mHalf * sizeof(double));
        return;
    }

    if (dB)
        vQZV_currentSIMD->vsMul(v, 0.11512925464970229, v, mHalf);
    else
        qzv::accel::vvlog(v, v, &half);
    mirror();
    mInverse->execute(v, im, v, im); // the real cepstrum

    // Folding the anticausal half onto the causal one gives the minimum-phase log spectrum.
    for (uint32_t k = 1; k < mHalf; ++k)
        v[k] *= 2.0;
    std::memset(v + mHalf, 0, mHalf * sizeof(double));
    std::memset(im, 0, mFFTSize * sizeof(double));
    double* a = mCepstrumRe.data();
    double* p = mCepstrumIm.data();
    mForward->execute(v, im, a, p);

    // X = exp(A) (cos P + i sin P) for bins 0 .. half; the rest is the conjugate mirror.
    const int bins = half + 1;
    qzv::accel::vvexp(a, a, &bins);
    double* sines = v; // both free again: the cepstrum has been transformed
    double* cosines = im;
    qzv::accel::vvsincos(sines, cosines, p, &bins);
    vQZV_currentSIMD->vMul(a, cosines, p, mHalf + 1); // p: real part (the angles are no longer needed)
    vQZV_currentSIMD->vMul(a, sines, a, mHalf + 1);   // a: imaginary part

    // Packed for the real inverse: bin 0 carries the Nyquist real part in its imaginary slot.
    double* packedRe = v;
    double* packedIm = im;
    std::memcpy(packedRe, p, mHalf * sizeof(double));
    std::memcpy(packedIm, a, mHalf * sizeof(double));
    packedIm[0] = p[mHalf];
    mInverseReal->execute(packedRe, packedIm, destination);
}

template <typename T>
void QZVFFTFilter<T>::setup(uint32_t n)
{
    mFFTSize = nextPowerOfTwo(2 * n - 1 < 1 ? 1 : 2 * n - 1);
    if (mFFTSize < 2)
        mFFTSize = 2;
    mH = mFFTSize / 2;
    mK = 0;
    mForward = std::make_unique<vQZV_FFT::Fwd_RtoC<T>>(mFFTSize);
    mInverse = std::make_unique<vQZV_FFT::Inv_CtoR<T>>(mFFTSize);
    mDirectKernel = QZVArray<T>(mH, true);
    mBlock = QZVArray<T>(mFFTSize, true);
    mKernelRe = QZVArray<T>(mH, true);
    mKernelIm = QZVArray<T>(mH, true);
    mBlockRe = QZVArray<T>(mH, true);
    mBlockIm = QZVArray<T>(mH, true);
    mResult = QZVArray<T>(mFFTSize, true);
    mTail = QZVArray<T>(mH, true);
}

template <typename T>
void QZVFFTFilter<T>::setKernel(const T* kernel, uint32_t K, bool alreadyReversed)
{
    mK = K;
    T* direct = mDirectKernel.data();
    T* block = mBlock.data();
    std::memset(block, 0, mFFTSize * sizeof(T));
    for (uint32_t t = 0; t < K; ++t)
    {
        direct[t] = alreadyReversed ? kernel[t] : kernel[K - 1 - t];
        block[t] = alreadyReversed ? kernel[K - 1 - t] : kernel[t]; // convolution order
    }
    mFirstBlockOffset = mH - K;
    mForward->execute(block, mKernelRe.data(), mKernelIm.data());
    mKernelDC = mKernelRe.data()[0];
    mKernelNyquist = mKernelIm.data()[0];
    mKernelRe.data()[0] = T(1);
    mKernelIm.data()[0] = T(0);
    std::memset(block, 0, mFFTSize * sizeof(T));

    // Direct cost count x K against the FFT's about 8 ln H per sample; float switches earlier.
    double crossover;
    if constexpr (std::is_same_v<T, double>)
    {
        const double lnH = std::log(double(mH));
        crossover = 2.0 * 8.0 * (1.0 - 2.0 * double(mH)) * lnH / (8.0 * lnH - double(K) * 0.6931471824645996);
    }
    else
    {
        const float lnH = std::log(float(mH));
        crossover = double(1.33f * 8.0f * (1.0f - 2.0f * float(mH)) * lnH / (8.0f * lnH - float(K) * 0.6931472f));
    }
    mCrossover = static_cast<int32_t>(std::round(crossover));
}

// Transforms mBlock (second half zero), multiplies by the kernel spectrum and leaves the circular
// convolution, which equals the linear one since H + K - 1 < fftSize, in mResult.
template <typename T>
void QZVFFTFilter<T>::convolveBlock()
{
    T* re = mBlockRe.data();
    T* im = mBlockIm.data();
    mForward->execute(mBlock.data(), re, im);
    const T dc = re[0] * mKernelDC;
    const T nyquist = im[0] * mKernelNyquist;
    QZVSplitComplex<T> io{re, im};
    const QZVSplitComplex<T> k{mKernelRe.data(), mKernelIm.data()};
    vQZV_currentSIMD->zvMul(&io, &k, mH);
    re[0] = dc;
    im[0] = nyquist;
    mInverse->execute(re, im, mResult.data());
}

template <typename T>
void QZVFFTFilter<T>::process(const T* input, T* output, uint32_t count)
{
    if (count == 0)
        return;
    if (static_cast<int64_t>(count) < mCrossover)
    {
        qzv::accel::conv(input, 1, mDirectKernel.data(), 1, output, 1, count, mK);
        return;
    }

    const uint32_t H = mH, K = mK;
    T* block = mBlock.data();
    T* result = mResult.data();
    T* tail = mTail.data();

    // Block 0 is placed so that its last input sample ends the first full window.
    std::memset(block, 0, mFFTSize * sizeof(T));
    std::memcpy(block + mFirstBlockOffset, input, K * sizeof(T));
    convolveBlock();
    output[0] = result[H - 1];
    std::memcpy(tail, result + H, H * sizeof(T));

    for (uint64_t start = 1; start < count; start += H)
    {
        // This block's inputs begin K - 1 samples after the outputs it completes.
        const uint64_t available = uint64_t(count) - start;
        const uint32_t len = static_cast<uint32_t>(available < H ? available : H);
        std::memcpy(block, input + start + K - 1, len * sizeof(T));
        std::memset(block + len, 0, (mFFTSize - len) * sizeof(T));
        convolveBlock();
        const uint32_t outs = len;
        for (uint32_t i = 0; i < outs; ++i)
            output[start + i] = result[i] + tail[i];
        std::memcpy(tail, result + H, H * sizeof(T));
    }
}

template class QZVFFTFilter<float>;
template class QZVFFTFilter<double>;

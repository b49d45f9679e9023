#include "dsp/QZVFAMEQ.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "dsp/QZVSanitize.h"
#include "platform/QZVSharedTable.h"
#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"
#include "vector/QZVSilence.h"
#include "vector/vQZV.h"

namespace {

// Channel matching shared by the conversions: equal counts pair up, a single source feeds every
// destination, otherwise as many as both have.
template <typename S, typename D, typename F>
void forMatchedChannels(const QZVAudioBuffer<S>& src, QZVAudioBuffer<D>& dst, F convert)
{
    const uint32_t sc = src.mNumChannels;
    const uint32_t dc = dst.mNumChannels;
    if (sc == 1)
    {
        for (uint32_t c = 0; c < dc; ++c)
            convert(src.getChannel(0), dst.getChannel(c));
        return;
    }
    const uint32_t count = std::min(sc, dc);
    for (uint32_t c = 0; c < count; ++c)
        convert(src.getChannel(c), dst.getChannel(c));
}

// The Kaiser window of a length, half (minimum phase) or whole, and beta.
struct SharedWindow
{
    QZVArray<double> values;
};
using WindowKey = std::tuple<uint32_t, bool, double>;

// A shared design's key: length, linear phase, window factor, and the dB values bit for bit.
using DesignKey = std::tuple<uint32_t, bool, double, std::vector<uint64_t>>;

} // namespace

template <typename T, typename M>
struct QZVFAMEQ<T, M>::SharedDesign
{
    QZVArray<float> taps;
    bool shaped = false;
};

template <typename T, typename M>
void QZVFAMEQ<T, M>::setup(QZVAudioConfig config, uint32_t fftSize, bool linearPhase, M windowFactor)
{
    mLinearPhase = linearPhase;
    mN = fftSize;
    mM = fftSize / 2;
    mNumChannels = config.numChannels;
    const uint32_t block = config.blockSize > 0 ? uint32_t(config.blockSize) : 0u;
    mNewGains = QZVArray<float>(block, true);

    // The fade belongs to this unit alone: no registry, so no instance reset moves it.
    mCrossfade = std::make_unique<QZVEasingFloat<float>>(QZVAudioConfig{config.blockSize, config.sampleRate, nullptr, 0});
    mCrossfade->setRampTime(1.0f, 75.0f);
    mCrossfade->setLowerLimit(0.0f);
    mCrossfade->setUpperLimit(1.0f);

    mConvolverA = std::make_unique<QZVPartitionedConvolver>(mNumChannels, mN);
    mConvolverB = std::make_unique<QZVPartitionedConvolver>(mNumChannels, mN);
    mDirectMode = mN <= 256;
    if (mDirectMode)
    {
        mDirectA = std::make_unique<QZVDirectConvolver>(mNumChannels, block, mN);
        mDirectB = std::make_unique<QZVDirectConvolver>(mNumChannels, block, mN);
    }

    mPendingKernel = std::make_unique<QZVFIRKernel>(mN);
    makeUnitKernel();

    mSecondOutput = std::make_unique<QZVAudioBuffer<float>>(mNumChannels, block);
    mFloatWork = std::make_unique<QZVAudioBuffer<float>>(mNumChannels, block);
    mImpulse = QZVArray<double>(mN, true);
    mDbPoints = QZVArray<double>(mM, true);
    mOldGains = QZVArray<float>(block, true);

    mWindowFactor = double(windowFactor);
    const uint32_t n = mN;
    const auto window = QZVSharedTable<SharedWindow, WindowKey>::get(
        WindowKey{n, linearPhase, mWindowFactor}, [n, linearPhase, windowFactor] {
            auto made = std::make_shared<SharedWindow>();
            made->values = QZVArray<double>(n, true);
            if (n >= 2)
            {
                if (linearPhase)
                    makeKaiserWindow(made->values.data(), n, false, double(windowFactor) * 30720.0 / double(n));
                else
                    makeKaiserWindow(made->values.data(), n, true, double(windowFactor) * 61440.0 / double(n));
            }
            return made;
        });
    // Aliased onto the shared window's values: the window lives as long as this pointer.
    mWindow = std::shared_ptr<const QZVArray<double>>(window, &window->values);

    mFloatImpulse = QZVArray<float>(mN, true);
    mSampleRate = config.sampleRate;
    mDesigner = std::make_unique<QZVFIRDesigner>();
    mDesigner->setup(&mSampleRate, mN, linearPhase);

    if (linearPhase)
    {
        mRampDelay = std::make_unique<QZVCircularBuffer<float>>(1u, block + mN, false);
        mRampDelay->writeConstant(mM, 0.0f);
    }

    mDesignPending = false;
    mInstallPending = true;
    mCrossfading = false;
    mAActive = true;
    mFirstInstall = true;
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::makeUnitKernel()
{
    float* taps = mPendingKernel->mTaps.data();
    std::memset(taps, 0, size_t(mPendingKernel->mCapacity) * sizeof(float));
    if (mN != 0)
        taps[mLinearPhase ? mN / 2 : 0] = 1.0f;
    mPendingKernel->mUnit = true;
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::setCrossfadeTime(M milliseconds)
{
    if (mCrossfade)
        mCrossfade->setRampTime(1.0f, static_cast<float>(milliseconds));
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::getBinFrequencies(M* out) const
{
    if (mN == 0 || out == nullptr)
        return;
    const double start = 0.0;
    const double step = mSampleRate / double(mN);
    qzv::accel::vramp(&start, &step, out, 1, mM);
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::setMagnitudes(const M* dB)
{
    if (mM == 0)
        return;
    if (mPrepared && dB != nullptr && !mCrossfading &&
        std::memcmp(mPreparedPoints.data(), dB, size_t(mM) * sizeof(M)) == 0)
    {
        // Designed ahead: exactly what designImpulse would leave, without the transforms.
        std::memcpy(mDbPoints.data(), dB, size_t(mM) * sizeof(M));
        std::swap(mPendingKernel, mPreparedKernel);
        mPrepared = false;
        mDesignPending = false;
        mInstallPending = true;
        return;
    }
    if (dB != nullptr)
        std::memcpy(mDbPoints.data(), dB, size_t(mM) * sizeof(M));
    else
        std::memset(mDbPoints.data(), 0, size_t(mM) * sizeof(M));
    if (mCrossfading)
        mDesignPending = true;
    else if (designImpulse())
        ++mProcessingThreadDesigns;
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::prepareMagnitudes(const M* dB)
{
    if (mM == 0 || dB == nullptr)
        return;
    if (mPreparedKernel == nullptr)
    {
        mPreparedKernel = std::make_unique<QZVFIRKernel>(mN);
        mPreparedPoints = QZVArray<double>(mM, true);
    }
    // The design works on mDbPoints into mPendingKernel: lend it the prepared ones, then give
    // everything back as it was.
    const bool designPending = mDesignPending, installPending = mInstallPending;
    std::swap(mDbPoints, mPreparedPoints);
    std::memcpy(mDbPoints.data(), dB, size_t(mM) * sizeof(M));
    std::swap(mPendingKernel, mPreparedKernel);
    designImpulse();
    std::swap(mPendingKernel, mPreparedKernel);
    std::swap(mDbPoints, mPreparedPoints);
    mDesignPending = designPending;
    mInstallPending = installPending;
    mPrepared = true;
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::setCurve(M* frequencies, const M* dB, uint32_t count)
{
    if (mM == 0 || count == 0 || frequencies == nullptr || dB == nullptr)
        return;
    const double nyquist = mSampleRate * 0.5;
    const double lo = 1.0;
    qzv::accel::vclip(frequencies, 1, &lo, &nyquist, frequencies, 1, count);

    double* values = mImpulse.data();
    uint32_t j = 1;
    for (uint32_t k = 0; k < mM; ++k)
    {
        const double position = mM > 1 ? double(k) / double(mM - 1) : 0.0;
        const double f = std::max(1.0, position * nyquist);
        double value;
        if (frequencies[0] >= f)
            value = dB[0];
        else if (f > frequencies[count - 1])
            value = dB[count - 1];
        else
        {
            while (j < count - 1 && frequencies[j] < f)
                ++j;
            const double f0 = frequencies[j - 1];
            const double f1 = frequencies[j];
            const double span = std::log(f1) - std::log(f0);
            // Equal neighbours (a step in the curve) take the upper value.
            const double t = span > 0.0 ? (std::log(f) - std::log(f0)) / span : 1.0;
            value = t * dB[j] + (1.0 - t) * dB[j - 1];
        }
        values[k] = value;
    }
    this->setMagnitudes(values);
}

template <typename T, typename M>
bool QZVFAMEQ<T, M>::designTaps(QZVFIRDesigner& designer, const double* dB, double* impulse, float* taps) const
{
    // A NaN point has no meaning as a gain: it counts as 0 dB rather than poisoning the design.
    // Infinite points are clipped like any other.
    double largest = 0.0;
    for (uint32_t k = 0; k < mM; ++k)
        if (!std::isnan(dB[k]))
            largest = std::max(largest, std::abs(dB[k]));
    if (!(largest >= 1e-6))
        return false;
    const double lo = -300.0, hi = 300.0;
    double* magnitudes = designer.getMagnitudes();
    qzv::accel::vclip(dB, 1, &lo, &hi, magnitudes, 1, mM);
    for (uint32_t k = 0; k < mM; ++k)
        if (std::isnan(dB[k]))
            magnitudes[k] = 0.0;
    designer.design(impulse, true);
    vQZV_currentSIMD->vMul(mWindow->data(), impulse, mN);
    qzv::accel::vdpsp(impulse, 1, taps, 1, mN);
    return true;
}

template <typename T, typename M>
bool QZVFAMEQ<T, M>::designImpulse()
{
    const bool shaped = designTaps(*mDesigner, mDbPoints.data(), mImpulse.data(), mFloatImpulse.data());
    if (!shaped)
        makeUnitKernel();
    else
    {
        mPendingKernel->setTaps(mFloatImpulse.data(), mN);
        mPendingKernel->mUnit = false;
    }
    mDesignPending = false;
    mInstallPending = true;
    return shaped;
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::installMagnitudesNow(const M* dB)
{
    if (mM == 0 || dB == nullptr)
        return;
    std::memcpy(mDbPoints.data(), dB, size_t(mM) * sizeof(M));
    mPrepared = false;
    DesignKey key{mN, mLinearPhase, mWindowFactor, std::vector<uint64_t>(mM)};
    std::memcpy(std::get<3>(key).data(), dB, size_t(mM) * sizeof(M));
    mSharedDesign = QZVSharedTable<SharedDesign, DesignKey>::get(key, [this] {
        auto made = std::make_shared<SharedDesign>();
        made->shaped = designTaps(*mDesigner, mDbPoints.data(), mImpulse.data(), mFloatImpulse.data());
        if (made->shaped)
        {
            made->taps = QZVArray<float>(mN, false);
            std::memcpy(made->taps.data(), mFloatImpulse.data(), size_t(mN) * sizeof(float));
        }
        return made;
    });
    // What designImpulse leaves, from the shared taps.
    if (!mSharedDesign->shaped)
        makeUnitKernel();
    else
    {
        mPendingKernel->setTaps(mSharedDesign->taps.data(), mN);
        mPendingKernel->mUnit = false;
    }
    mDesignPending = false;
    mInstallPending = true;
    installImpulse(false, true);
    mFirstInstall = true;
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::enableBackgroundDesign()
{
    if (mDirectMode || mN == 0)
        return;
    mBackgroundEnabled = true;
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::designInBackground(const M* dB, uint64_t tag)
{
    if (!mBackgroundEnabled || dB == nullptr || !backgroundSlotFree())
        return;
    // Built by the first design rather than when the equaliser is prepared: preparing stays short,
    // and the processing thread reads none of it before the first hand-over.
    if (!mStaging)
    {
        mStaging = std::make_unique<QZVPartitionedConvolver>(mNumChannels, mN);
        mStageDesigner = std::make_unique<QZVFIRDesigner>();
        mStageDesigner->setup(&mSampleRate, mN, mLinearPhase);
        mStageImpulse = QZVArray<double>(mN, true);
        mStageTaps = QZVArray<float>(mN, true);
    }
    const bool shaped = designTaps(*mStageDesigner, dB, mStageImpulse.data(), mStageTaps.data());
    QZVPartitionedConvolver& staged = *mStaging;
    staged.clear();
    if (!shaped)
    {
        std::memset(mStageTaps.data(), 0, size_t(mN) * sizeof(float));
        mStageTaps[mLinearPhase ? mN / 2 : 0] = 1.0f;
    }
    if (!shaped && !mLinearPhase)
        staged.passthrough = true;
    else
        // Off the audio thread: the spectra come from the process's table, shared with every
        // equaliser at this curve; the ones this filter held before are released here.
        staged.loadSharedImpulse(mStageTaps.data(), mN, partitionThresholdDb);
    mStagedUnit = !shaped;
    mStagedTag = tag;
    mStageState.store(kStageReady, std::memory_order_release);
}

template <typename T, typename M>
bool QZVFAMEQ<T, M>::takeStaged(bool withCrossfade)
{
    // The staging filter is the design thread's until it hands it over: look at nothing else first.
    if (mCrossfading || mStageState.load(std::memory_order_acquire) != kStageReady)
        return false;
    if (mStagedTag < mMinimumStagedTag)
    {
        // Designed for a curve that a later one on this thread replaced.
        mStageState.store(kStageFree, std::memory_order_release);
        return false;
    }
    // The staged filter was cleared where it was designed; the one it replaces becomes the staging one.
    std::unique_ptr<QZVPartitionedConvolver>& idle = mAActive ? mConvolverB : mConvolverA;
    std::swap(idle, mStaging);
    mActiveIsUnit = mStagedUnit;
    mStageState.store(kStageFree, std::memory_order_release);
    ++mStagedInstalls;
    // A staged filter supersedes whatever this thread had waiting.
    mDesignPending = false;
    mInstallPending = false;
    switchToIdle(withCrossfade);
    return true;
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::installImpulse(bool withCrossfade, bool offAudioThread)
{
    mFirstInstall = false;
    if (takeStaged(withCrossfade))
        return;
    if (mDesignPending && !mCrossfading && designImpulse())
        ++mProcessingThreadDesigns;
    if (!mInstallPending || mCrossfading)
        return;

    mActiveIsUnit = mPendingKernel->mUnit;
    if (mDirectMode)
    {
        QZVDirectConvolver& idle = mAActive ? *mDirectB : *mDirectA;
        idle.clearHistory();
        std::memcpy(idle.mKernel.mTaps.data(), mPendingKernel->mTaps.data(), size_t(mN) * sizeof(float));
        idle.mKernel.mUnit = mPendingKernel->mUnit;
    }
    else
    {
        QZVPartitionedConvolver& idle = mAActive ? *mConvolverB : *mConvolverA;
        idle.clear();
        if (mPendingKernel->mUnit && !mLinearPhase)
            idle.passthrough = true;
        else if (offAudioThread)
            idle.loadSharedImpulse(mPendingKernel->mTaps.data(), mN, partitionThresholdDb);
        else
            // Perhaps the audio thread (a curve designed in its block): the filter's own spectra,
            // nothing allocated or released.
            idle.loadImpulse(mPendingKernel->mTaps.data(), mN, partitionThresholdDb);
    }

    switchToIdle(withCrossfade);
    mInstallPending = false;
}

// The idle filter, just loaded, takes over: faded in over a quarter second, or at once.
template <typename T, typename M>
void QZVFAMEQ<T, M>::switchToIdle(bool withCrossfade)
{
    if (withCrossfade)
    {
        mCrossfade->jumpTo(0.0f);
        mCrossfade->setTarget(1.0f, 0.25f);
        mCrossfading = true;
    }
    else
    {
        mCrossfade->jumpTo(1.0f);
        mAActive = !mAActive;
        mCrossfading = false;
    }

    if (mLinearPhase)
    {
        mRampDelay->clear();
        mRampDelay->writeConstant(mM, 0.0f);
        mExtraCount = 0;
    }
}

template <typename T, typename M>
bool QZVFAMEQ<T, M>::runFilter(bool active, QZVAudioBuffer<float>& buffer, uint32_t n)
{
    const bool useA = active == mAActive;
    if (mDirectMode)
    {
        (useA ? *mDirectA : *mDirectB).process(buffer, buffer, n);
        return false;
    }
    QZVPartitionedConvolver& convolver = useA ? *mConvolverA : *mConvolverB;
    if (convolver.passthrough)
        return false;
    constexpr uint32_t block = QZVPartitionedConvolver::kPartitionSize;
    if (n <= block)
    {
        convolver.process(buffer, buffer, n, 0);
        return buffer.mNumChannels <= convolver.mNumChannels;
    }
    // Cut at the convolver's block boundaries so that each call can take its frequency-domain path.
    uint32_t offset = 0;
    while (offset < n)
    {
        const uint32_t remaining = n - offset;
        const uint32_t filled = convolver.mInputRing.getFillCount() % block;
        const uint32_t count = filled + remaining < block ? remaining : block - filled;
        convolver.process(buffer, buffer, count, offset);
        offset += count;
    }
    return buffer.mNumChannels <= convolver.mNumChannels;
}

template <typename T, typename M>
bool QZVFAMEQ<T, M>::process(QZVAudioBuffer<float>& buffer, uint32_t n)
{
    if (mN == 0 || !mCrossfade)
        return false;
    n = std::min(n, mNewGains.size());
    const uint32_t channels = std::min(buffer.mNumChannels, mNumChannels);

    // Cleaning the input keeps non-finite samples out of the filters' state. Normal samples are
    // untouched, so a bypassed block stays exactly as it came.
    for (uint32_t c = 0; c < buffer.mNumChannels; ++c)
        qzv::dsp::sanitize(buffer.getChannel(c), n);

    installImpulse(!mFirstInstall);
    const bool result = mActiveIsUnit ? mLinearPhase : true;

    if (!mCrossfading)
    {
        // The convolver guards what it writes; the other filters' output is guarded here.
        if (!runFilter(true, buffer, n))
            for (uint32_t c = 0; c < channels; ++c)
                qzv::dsp::sanitize(buffer.getChannel(c), n);
        return result;
    }

    mCrossfade->process(n);
    const float* r = mCrossfade->mBuffer.data();
    float* newGains = mNewGains.data();
    float* oldGains = mOldGains.data();
    const int count = int(n);
    const float minusOne = -1.0f, one = 1.0f;
    auto computeGains = [&](const float* ramp) {
        qzv::accel::vsmsa(ramp, 1, &minusOne, &one, oldGains, 1, n);
        qzv::accel::vvsqrt(oldGains, oldGains, &count);
        qzv::accel::vvsqrt(newGains, ramp, &count);
    };

    if (mLinearPhase)
    {
        const float* source[1] = {r};
        mRampDelay->write(source, 0, n);
    }
    computeGains(r);

    QZVAudioBuffer<float>& second = *mSecondOutput;
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* x = buffer.getChannel(c);
        vQZV_currentSIMD->vMul(oldGains, x, second.getChannel(c), n);
        vQZV_currentSIMD->vMul(newGains, x, n);
    }
    runFilter(true, second, n);
    runFilter(false, buffer, n);

    // After a linear-phase filter the signal is N/2 samples late, so its gain must be too.
    if (mLinearPhase)
        computeGains(mRampDelay->getReadPointer(0));

    for (uint32_t c = 0; c < channels; ++c)
    {
        float* x = buffer.getChannel(c);
        float* y = second.getChannel(c);
        vQZV_currentSIMD->vMul(oldGains, y, n);
        vQZV_currentSIMD->vMul(newGains, x, n);
        vQZV_currentSIMD->vAdd(y, x, n);
        qzv::dsp::sanitize(x, n);
    }

    if (!mCrossfade->isEasing())
    {
        if (mLinearPhase && mExtraCount < mM)
            mExtraCount += n;
        else
        {
            mAActive = !mAActive;
            mCrossfading = false;
        }
    }
    if (mLinearPhase)
        mRampDelay->consume(n);
    return true;
}

template <typename T, typename M>
bool QZVFAMEQ<T, M>::processZeros(QZVAudioBuffer<double>& buffer, uint32_t n)
{
    // Only the filter's own call of zeros: no change to install, no crossfade, a filter that
    // convolves and rests, and zeros in on every channel it hears.
    if (mDirectMode || mCrossfading || mInstallPending || mDesignPending || mFirstInstall || mNumChannels == 0 ||
        mStageState.load(std::memory_order_acquire) != kStageFree || buffer.mNumChannels == 0)
        return false;
    QZVPartitionedConvolver& convolver = mAActive ? *mConvolverA : *mConvolverB;
    if (convolver.passthrough || !convolver.restsOnZeros())
        return false;
    for (uint32_t c = 0; c < buffer.mNumChannels; ++c)
        if (!qzv::silence::isAllZero(buffer.getChannel(c), n))
            return false;
    // The calls runFilter would make, cut at the same block boundaries.
    constexpr uint32_t block = QZVPartitionedConvolver::kPartitionSize;
    for (uint32_t offset = 0; offset < n;)
    {
        const uint32_t remaining = n - offset;
        const uint32_t filled = convolver.mInputRing.getFillCount() % block;
        const uint32_t count = n <= block ? n : (filled + remaining < block ? remaining : block - filled);
        convolver.processZeros(count);
        offset += count;
    }
    // What the full path hands back, to the channels it hands back to: +0, through float, sanitized.
    const uint32_t written = mNumChannels == 1 ? buffer.mNumChannels : std::min(buffer.mNumChannels, mNumChannels);
    for (uint32_t c = 0; c < written; ++c)
        std::memset(buffer.getChannel(c), 0, size_t(n) * sizeof(double));
    ++mZeroCalls;
    return true;
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::process(QZVAudioBuffer<double>& buffer, uint32_t n)
{
    if (!mFloatWork)
        return;
    n = std::min(n, mFloatWork->mNumFrames);
    if (n != 0 && processZeros(buffer, n))
        return;
    forMatchedChannels(buffer, *mFloatWork, [n](const double* s, float* d) { qzv::accel::vdpsp(s, 1, d, 1, n); });
    if (process(*mFloatWork, n))
    {
        forMatchedChannels(*mFloatWork, buffer, [n](const float* s, double* d) { qzv::accel::vspdp(s, 1, d, 1, n); });
        return;
    }
    // The bypass hands the caller's samples back untouched, so clean them here.
    for (uint32_t c = 0; c < buffer.mNumChannels; ++c)
        qzv::dsp::sanitize(buffer.getChannel(c), n);
}

template <typename T, typename M>
void QZVFAMEQ<T, M>::reset()
{
    if (!mCrossfade)
        return;
    installImpulse(false);
    if (mDirectMode)
        (mAActive ? *mDirectA : *mDirectB).clearHistory();
    mConvolverA->clear();
    mConvolverB->clear();
}

template class QZVFAMEQBase<double>;
template class QZVFAMEQ<float, double>;

#include "engine/Wobble.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/QZVFilterDesign.h"
#include "dsp/QZVSanitize.h"
#include "dsp/QZVTargetClones.h"
#include "vector/QZVKernel.h"
#include "vector/QZVSilence.h"

namespace {

uint32_t atLeastOne(int32_t v)
{
    return static_cast<uint32_t>(std::max<int32_t>(v, 1));
}

uint32_t lineChannels(const QZVAudioConfig& config)
{
    return std::max<uint32_t>(config.numChannels, 2u);
}

QZVAudioConfig withChannels(QZVAudioConfig config)
{
    config.numChannels = lineChannels(config);
    return config;
}

// Each entry runs its own congruential sequence in double precision. The AVX clone rounds four
// entries with one instruction where the baseline calls floor per entry; the same bits either way.
QZV_AVX_CLONES void advanceCongruential(double* table, uint32_t m)
{
    for (uint32_t i = 0; i < m; ++i)
    {
        double x = table[i] * 2147483629.0 + 2147483587.0;
        x *= 4.656612875245797e-10;
        x -= std::floor(x);
        table[i] = x * 2147483647.0;
    }
}

} // namespace

WobbleGenerator::WobbleGenerator(const QZVAudioConfig& config)
    : mWobbleDepthRef(static_cast<float>(config.sampleRate) * 0.05f),
      mWobbleClip(std::round(mWobbleDepthRef * 2.3093631f)),
      mWobbleBuffer(lineChannels(config), atLeastOne(config.blockSize)),
      mWobbleFilter(withChannels(config), 1, true),
      mWalkState(lineChannels(config), 0.0),
      mWobbleNoise(atLeastOne(config.blockSize), 0)
{
    // Coefficient changes crossfade over 250 ms.
    for (auto& f : mWobbleFilter.mFilters)
        f->mCrossfade->mSlope = 4.0 / config.sampleRate;
}

float WobbleGenerator::wobbleRate(float w)
{
    return std::exp2(4.6386003f * w - 0.86249644f);
}

void WobbleGenerator::updateWobble()
{
    const float w = mWobbleAmount;
    const float a = mWobbleDepth;
    const float nu = wobbleRate(w);
    const float delta = ((1.75f * w - 2.0f) * w + 1.25f) * w / std::pow(nu, 1.4f);

    double d;
    if (delta != 0.0f)
    {
        const float bound = a * delta;
        mWalkBounds[0] = double(-bound);
        mWalkBounds[1] = double(bound);
        d = double(delta);
    }
    else
    {
        mWalkBounds[0] = mWalkBounds[1] = 0.0;
        d = 0.05000000074505806;
    }

    mWobbleNoise.mScale = double(a) * 0.25 * d * 9.313225754828403e-10;
    mWobbleNoise.mMuted = mWobbleNoise.mGain == 0.0 || mWobbleNoise.mScale == 0.0;

    // Strong resonance at slow rates, gentler at fast ones: 20 dB at 0.55 Hz, 7.5 dB at 13.7 Hz.
    const float g = (nu - 0.55f) * -12.5f / 13.15f + 20.0f;
    const float q = std::exp(0.115129255f * g);
    QZVFilterSpec spec;
    spec.type = kQZVLowPass;
    spec.frequency = double(nu);
    spec.gain = 0.0;
    spec.q = double(q);
    spec.order = 2.0;
    for (auto& f : mWobbleFilter.mFilters)
        f->setFilters(&spec, 1);
}

void WobbleGenerator::generate(uint32_t n)
{
    n = std::min(n, mWobbleBuffer.mNumFrames);
    const uint32_t channels = mWobbleBuffer.mNumChannels;
    const uint32_t walks = mWobbleMono != 0 ? 1u : channels;
    const double lo = mWalkBounds[0];
    const double hi = mWalkBounds[1];

    // Two walks that move: their noise drawn in the usual order, then both chains side by side,
    // each waiting a few latencies on its previous sample while the other's fills the wait.
    const bool pairedWalks = walks == 2 && lo != hi;
    if (pairedWalks)
    {
        double* x0 = mWobbleBuffer.getChannel(0);
        double* x1 = mWobbleBuffer.getChannel(1);
        fillWobbleNoise(mWobbleNoise, x0, n);
        fillWobbleNoise(mWobbleNoise, x1, n);
        double s0 = mWalkState[0], s1 = mWalkState[1];
        for (uint32_t i = 0; i < n; ++i)
        {
            s0 = std::min(std::max(s0 + x0[i], lo), hi);
            s1 = std::min(std::max(s1 + x1[i], lo), hi);
            x0[i] = s0;
            x1[i] = s1;
        }
        mWalkState[0] = std::isfinite(s0) ? s0 : 0.0;
        mWalkState[1] = std::isfinite(s1) ? s1 : 0.0;
    }
    for (uint32_t c = 0; c < walks && !pairedWalks; ++c)
    {
        double* x = mWobbleBuffer.getChannel(c);
        double s = mWalkState[c];
        // An empty block still draws, so the sequence depends only on the number of calls; a walk
        // held at its one bound (no wobble) takes no steps, so only the noise moves on.
        if (lo == hi)
        {
            if (qzv::silence::enabled())
                advanceWobbleNoise(mWobbleNoise, n);
            else
                fillWobbleNoise(mWobbleNoise, x, n);
            s = lo;
            std::fill(x, x + n, s);
        }
        else
        {
            fillWobbleNoise(mWobbleNoise, x, n);
            for (uint32_t i = 0; i < n; ++i)
            {
                s = std::min(std::max(s + x[i], lo), hi);
                x[i] = s;
            }
        }
        // A NaN bound would otherwise stick to the walk for good.
        mWalkState[c] = std::isfinite(s) ? s : 0.0;
    }
    // No wobble (the walks held at 0) through smoothing filters at rest: the filters would give
    // zeros and stay at rest, and the offsets are zeros.
    bool still = lo == 0.0 && hi == 0.0 && qzv::silence::enabled() && mWobbleFilter.mFilters.size() >= channels;
    for (uint32_t c = 0; c < channels && still; ++c)
        still = mWobbleFilter.mFilters[c]->restsOnZeros();
    if (still)
    {
        for (uint32_t c = 0; c < channels; ++c)
            vQZV_currentSIMD->vFill(mWobbleBuffer.getChannel(c), 0.0, n);
        return;
    }
    for (uint32_t c = walks; c < channels; ++c)
        std::memcpy(mWobbleBuffer.getChannel(c), mWobbleBuffer.getChannel(0), size_t(n) * sizeof(double));

    const double clip = double(mWobbleClip);
    // The stereo pair's filters run together.
    const uint32_t paired = channels >= 2 ? 2 : 0;
    if (paired != 0)
        mWobbleFilter.processPair(mWobbleBuffer.getChannel(0), mWobbleBuffer.getChannel(1), n);
    for (uint32_t c = 0; c < channels; ++c)
    {
        double* x = mWobbleBuffer.getChannel(c);
        if (c >= paired)
            mWobbleFilter.mFilters[c]->process(x, n);
        for (uint32_t i = 0; i < n; ++i)
            x[i] = std::min(std::max(x[i], -clip), clip);
        qzv::dsp::sanitize(x, n);
    }
}

void WobbleGenerator::reseed(uint32_t hash)
{
    mWobbleNoise.reseed(hash);
    std::fill(mWalkState.begin(), mWalkState.end(), 0.0);
}

bool advanceWobbleNoise(QZVNoiseTable& noise, uint32_t n)
{
    const uint32_t perSample = noise.mChannels;
    const uint32_t bank = noise.mBlockSize * perSample;
    n = std::min(n, noise.mBlockSize);
    if (noise.mMuted || bank == 0)
        return false;
    double* table = noise.mTable.data();
    noise.mPosition = noise.mPosition + 1 >= bank ? 0 : noise.mPosition + 1;
    table[noise.mPosition] = noise.mRandom.uniformInline(0.0, 1.0) * 2147483647.0;
    advanceCongruential(table, n * perSample);
    return true;
}

void fillWobbleNoise(QZVNoiseTable& noise, double* out, uint32_t n)
{
    const uint32_t perSample = noise.mChannels;
    n = std::min(n, noise.mBlockSize);
    if (!advanceWobbleNoise(noise, n))
    {
        std::fill(out, out + n, 0.0);
        return;
    }
    const double* table = noise.mTable.data();

    const double scale = noise.mScale * noise.mGain;
    if (perSample == 1)
    {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = (table[i] - 1073741823.0) * scale;
    }
    else
    {
        const double half = scale * 0.5;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = ((table[2 * i] - 1073741823.0) + (table[2 * i + 1] - 1073741823.0)) * half;
    }
}

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVBiquad.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVRandom.h"
#include "dsp/QZVResettable.h"
#include "vector/QZVArray.h"

// The first stage of the tape: a per-channel gain computer that expands quiet passages, lifts the
// range between its threshold and -12 dB and holds louder signals at -12 dB (at most 15 dB down).
// Threshold and ratio wander with a slow random walk, and the depth grows with the lofi amount, so
// at high lofi the repeats pump and breathe like worn tape.
class TapeCompander
{
public:
    // config: the tape stage's block size, rate and registry, 2 channels.
    explicit TapeCompander(const QZVAudioConfig& config);

    // The module update: depth target and walk range from the tape and lofi amounts.
    void setModule(double amount, double lofi);
    // In place on the first two channels of x (a one-channel x drives both gain computers from its
    // one channel and takes channel 0's gain).
    void process(QZVAudioBuffer<double>& x, uint32_t n);
    // The levels, knees and detector buffers become views of channels 0-1, 2-3 and 4-5 of work (at
    // least six channels of the block size, outliving this): they only live inside process, so
    // the owner may use the same memory after it. Not on the audio thread (frees).
    void useWorkSpace(QZVAudioBuffer<double>& work);
    // Restarts the noise from seed and the walk from 0.
    void reseed(uint32_t seed);
    // The loop's reset: both filter banks cleared, the stage marked inactive.
    void resetFilters();

    double mCompRate;
    double mWalkOffset = 0.20000000298023224;
    double mWalkRange = 0.0;
    uint8_t mCompActive = 0;
    std::unique_ptr<QZVFastRandom> mNoise;
    double mWalk = 0.0;
    double mWalkMin = 0.0;
    double mWalkMax = 1.0;
    double mWalkStep;
    QZVAudioBuffer<double> mLevels;
    QZVAudioBuffer<double> mKnee;
    std::vector<double> mGainState;
    QZVAudioBuffer<double> mDetect;
    std::unique_ptr<QZVBiquadM<double>> mDetectFilter;
    std::unique_ptr<QZVBiquadM<double>> mGainFilter;
    std::unique_ptr<QZVEasingFloat<double>> mDepth;
    QZVArray<double> mWalkBuffer;
    // Per-sample smoothing coefficients for a rising and a falling gain, one block per channel.
    QZVArray<float> mAttackCoefficients;
    QZVArray<float> mReleaseCoefficients;
    // The walk's mapping from 0..1 onto 0..mWalkRange.
    double mWalkScale = 0.0;
    double mWalkMapOffset = 0.0;

    uint32_t mBlockSize;

    // The last block's detector heard silence only and left both gain states where they were: the
    // next such block only moves the walk and the gain filter (processSteady). Blocks done so.
    bool mSteady = false;
    uint64_t mSilentBlocks = 0;
    // A steady block left the gain filter's delays as they were, with this input (per channel).
    static constexpr uint32_t kGainFilterDelayWords = 8;
    bool mGainFilterFixed = false;
    double mGainFilterInput[2] = {0.0, 0.0};

private:
    // positions false: the walk's state alone (its positions would go unused).
    void advanceWalk(uint32_t n, bool positions = true);
    void processSteady(uint32_t n, uint32_t channels);
};

namespace tape {
// The compander's static curve for n samples of detector level (dB) under the walk's position
// (0..1 plus its offset): the gain target (dB, at most 15 dB down) and the knee position (0 below
// the threshold, 1 from -12 dB up, the cubic's position between).
void companderCurve(const double* walk, const double* level, double* target, double* knee, uint32_t n);
} // namespace tape

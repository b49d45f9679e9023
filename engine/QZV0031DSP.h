#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVFadeInFadeOut.h"
#include "dsp/QZVLatencySanitizer.h"
#include "engine/PannerStages.h"
#include "processor/QZVAbstractDSP.h"
#include "vector/QZVArray.h"

// The stereo panner engine: channel trims with polarity, stereo width and a left/right swap, then
// four placement methods in a row: a level pan by a pan law, a time difference, a level difference
// of the high band and a phase difference (PannerStages.h). The dual-delay engine places each of
// its lines with one of these, as a child engine.
//
// It always works on two channels, whatever the buffers it is given: a mono input feeds both, a
// mono output receives their mean, and nothing reads or writes a channel a buffer does not have.
// All arithmetic is double precision. Parameters are the 28 records of panDSPParameterSpecs;
// each stage recomputes its targets only in a block in which one of its parameters changed.
//
// Built off the audio thread; process and reset allocate nothing, lock nothing and let no
// exception out.
class QZV0031DSP : public QZVAbstractDSP
{
public:
    enum Parameter : uint32_t
    {
        kPower = 0,
        kPan,
        kLevelOn,
        kLevelAmount,
        kLevelFlip,
        kLevelMode,
        kDelayOn,
        kDelayAmount,
        kDelayFlip,
        kDelayScale,
        kSpectralOn,
        kSpectralAmount,
        kSpectralFlip,
        kPhaseOn,
        kPhaseAmount,
        kPhaseFlip,
        kPhaseRange,
        kLeftTrim,
        kRightTrim,
        kLeftPolarity,
        kRightPolarity,
        kSwap,
        kPanLaw,
        kLawCompensation,
        kGlideTime,
        kWidth,
        kInputGain,
        kOutputGain,
        kParameterCount
    };

    QZV0031DSP(const HostConfig& hostConfig, uint32_t oversampling);
    ~QZV0031DSP() override;

    using QZVAbstractDSP::process;
    // Reads the whole input before writing any output, so both may be the same buffer. Blocks
    // longer than the configured block size are processed in pieces.
    void process(QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, QZVAudioBuffer<float>& sidechain,
                 uint32_t numFrames, bool flag) override;
    // Empties the delay histories and restarts every smoothed value at its next target. The cached
    // static gains and the pan-law state are kept.
    void reset() override;

    // Applies the level pan to channels 0 and 1 of buffer; position 0 or 1 selects the input
    // placed (only split mode places two).
    void applyLevelPan(QZVAudioBuffer<double>& buffer, uint32_t position, bool split, uint32_t n);

    // The gains of law 0..4 at a clipped position p, with the compensation for the mode.
    static void lawGains(int32_t law, double p, double& left, double& right);
    static double lawCompensation(int32_t law, bool split, bool compensate);

    uint32_t mDryDelay; // the phase stage's dry-path delay, D
    QZVAudioBuffer<double> mX;
    QZVAudioBuffer<double> mSplit;
    QZVArray<double> mPosition; // P: the clipped pan position per sample
    // mPosition's first mPositionFrames hold the clip of a pan at rest whose buffer holds the
    // constant with these bits (its fill cache): a block at the same constant needs no new clip.
    bool mPositionHeld = false;
    uint64_t mPositionOf = 0;
    uint32_t mPositionFrames = 0;
    QZVArray<double> mLevelPosition;
    QZVArray<double> mGainLeft;
    QZVArray<double> mGainRight;
    QZVArray<double> mAngle;

    QZVEasingFloat<double> mPan;
    QZVEasingFloat<double> mLeftTrim;
    QZVEasingFloat<double> mRightTrim;
    QZVEasingFloat<double> mSwapFade;
    QZVEasingFloat<double> mWidthGain;
    QZVEasingFloat<double> mLevelAmountValue;
    QZVFadeInFadeOut<double> mLawFade;

    // The pan-law settings in force; a change reaches them at the silent point of the law fade.
    bool mActiveSplit = false;
    int32_t mActiveLaw = 2;
    bool mActiveCompensation = true;

    struct StaticGains
    {
        double left = 1.0;
        double right = 1.0;
        bool valid = false;
    };
    std::array<StaticGains, 2> mStaticGains;

    panner::PannerDelayStage mDelayStage;
    panner::PannerSpectralStage mSpectralStage;
    panner::PannerPhaseStage mPhaseStage;
    // Present only when oversampled and the latency is not a multiple of the factor.
    std::unique_ptr<QZVLatencySanitizer<float>> mLatencySanitizer;
    std::unique_ptr<QZVAudioBuffer<float>> mOutputScratch; // what the sanitizer delays

    // Rest: once the input has been exactly zero for longer than everything the panner keeps of
    // it (the delay history, the dry path of the phase stage, the latency delay), with every
    // filter's delays at zero, no value moving and no parameter changed, a piece of zeros would
    // leave every state as it is and give zeros: it writes the zeros and nothing else. The rings
    // then hold only zeros, so their positions need not move either.
    // Pieces left out so, so far.
    uint64_t mSilentPieces = 0;
    // The owner's word that this panner's input and output have been exactly zero for a while (its
    // loop rests, see DelayLoop::kRestSeconds): once the input has been zero for longer than the
    // panner keeps it, whatever its filters' delays still hold decays far below anything a float
    // output can carry, yet would keep them from resting for a long time. They are cleared, so what
    // follows differs from what would have followed at rounding level only.
    void settleAfterSilence();

private:
    void processPiece(QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t offset, uint32_t n);
    void readInput(const QZVAudioBuffer<float>& input, uint32_t offset, uint32_t n);
    void writeOutput(QZVAudioBuffer<float>& output, uint32_t offset, uint32_t n);
    void frontEnd(uint32_t n);
    void panLawSwitch(uint32_t n);
    bool changed(uint32_t index) const { return mChanged[index]; }
    float value(uint32_t index) const { return mParameters[index].value; }
    bool isOn(uint32_t index) const { return mParameters[index].value == 1.0f; }

    // Whether a piece of zeros at this moment leaves everything as it is (see mSilentPieces).
    bool restsOnZeros() const;

    std::array<bool, kParameterCount> mChanged{};
    // Input frames since the last non-zero one, and the run from which nothing kept is non-zero.
    uint64_t mZeroRun = 0;
    uint64_t mRestRun = 0;
    double mPanTarget = 0.0;
    bool mLevelDynamic = false;
    panner::PanMotion mMotion;
};

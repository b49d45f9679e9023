#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVHotState.h"
#include "engine/DelayLoop.h"
#include "engine/DryPan.h"
#include "engine/EngineMapping.h"
#include "engine/QZV0031DSP.h"
#include "engine/SpringReverb.h"
#include "processor/QZVAbstractDSP.h"
#include "productdef/generated/WYParameterIndices.h"

// The product's DSP engine: two mono delay lines inside one feedback loop (with tape, filter and
// wobble) at the working rate, twice the host rate in high quality; a convolution spring reverb in
// front of the lines; a binaural panner per line; a dry pan; the wet/dry mix and the output gain.
// It also feeds the live visualisers through its meter channel.
//
// Internal channel 0 of every working buffer is line A, channel 1 line B. The engine always works
// on at least two channels: a mono input feeds both, a mono output receives the mean of the two.
// All processing latency is hidden inside the delay times, so the engine reports none.
//
// Built off the audio thread by the host frame. The block process, reset and the setters
// allocate nothing, lock nothing and wait for nothing: the spring responses arrive from a loader
// thread, and the reverb stays silent until they are there. Throws from the constructor only.
class QZV0052DSP : public QZVAbstractDSP
{
public:
    static constexpr uint32_t kParameterCount = wy_parameter::kCount;
    static constexpr uint32_t kMeterIdCount = 8;

    // highQualityRequest: non-zero runs the loop at twice the host rate from 44.1 kHz up.
    // Throws std::runtime_error "Delay frames too small" for a rate whose 3.125 ms cannot hold the
    // loop's latency.
    QZV0052DSP(const HostConfig& hostConfig, uint32_t highQualityRequest);
    ~QZV0052DSP() override;

    using QZVAbstractDSP::process;
    // Writes numFrames frames of every output channel; the sidechain and the flag are not used.
    // Blocks longer than the configured block size are processed in pieces of it.
    void process(QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, QZVAudioBuffer<float>& sidechain,
                 uint32_t numFrames, bool flag) override;
    void reset() override;
    int32_t getLatencySum() override { return 0; }
    int32_t getLatency() override { return 0; }
    // The modulation reseed: called by reset and when the transport starts.
    void onReset() override { reseedModulation(); }
    void reseedModulation();

    // Meters (2, 0..1) and (4, 0..1): each line's delay range, current delay and output block.
    void writeDelayVizMeters(uint32_t n);

    // The delay a line's target gives, in ms (what meter 0 shows).
    float lineDelayMs(const DelayAB& line) const;
    // The beat length in working-rate frames of the last timing computation.
    float beatFrames() const { return mBeatFrames; }
    // The tempo "BPM Sync" follows: the last usable host tempo.
    double hostTempo() const { return mHostTempo.bpm(); }

    // How much work silence has let the units leave out so far (see vector/QZVSilence.h): calls of
    // the spring's convolvers and of the tape equaliser's, writes and reads of the lines' rings, and
    // blocks of the feedback limiter, the tape compander, the filter's level detectors and its
    // make-up gain, pieces of both panners and the loop's still sub-blocks (DelayLoop::mStillBlocks).
    // Read on the audio thread or while no block runs.
    struct SilenceCounts
    {
        uint64_t springCalls = 0;
        uint64_t equaliserCalls = 0;
        uint64_t lineWrites = 0;
        uint64_t lineReads = 0;
        uint64_t limiterBlocks = 0;
        uint64_t companderBlocks = 0;
        uint64_t levelDetectorBlocks = 0;
        uint64_t makeUpBlocks = 0;
        uint64_t pannerPieces = 0;
        uint64_t loopStillBlocks = 0;
    };
    SilenceCounts silenceCounts() const;

    std::shared_ptr<QZV0031DSP> mPannerA;
    std::shared_ptr<QZV0031DSP> mPannerB;
    int32_t mPannerLatency;
    DelayLoop mLoop;
    uint8_t mHasProcessed = 0;
    std::vector<int32_t> mQuantizeIndicesA;
    std::vector<int32_t> mQuantizeIndicesB;
    std::vector<int32_t> mTempoIndices;
    // Two channels at least: line A and B, left and right.
    uint32_t mWorkChannels;
    QZVAudioBuffer<float> mDryBuffer;
    QZVAudioBuffer<float> mLineBuffer;
    QZVAudioBuffer<float> mSubBlockView;
    QZVEasingFloat<float> mMix;
    QZVEasingFloat<float> mOutputGain;
    QZVAudioBuffer<float> mPanScratch;
    QZVAudioBuffer<float> mLineInputA;
    QZVAudioBuffer<float> mLineInputB;
    SpringReverb mSpring;
    QZVAudioBuffer<float> mDryPanScratch;
    std::unique_ptr<DryPanUnit> mDryPanLeft;
    std::unique_ptr<DryPanUnit> mDryPanRight;
    // The small state every block reads again (see QZVHotState), asked for at each block's start.
    QZVHotState mHotState;

private:
    void collectHotState();
    void processBlock(const QZVAudioBuffer<float>& input, QZVAudioBuffer<float>& output, uint32_t offset,
                      uint32_t n, bool mapParameters);
    void applyParameters();
    void updateTiming(bool newTargets);
    void updateFeedback();
    void updateSpring();
    void writeDelayTimeMeter();
    void readInput(const QZVAudioBuffer<float>& input, uint32_t offset, uint32_t n);
    void routeLineInputs(uint32_t n);
    void runLoop(uint32_t n);
    void applyLineGains(uint32_t n);
    void runPanners(uint32_t n);
    void runDryPan(uint32_t n);
    void writeOutput(QZVAudioBuffer<float>& output, uint32_t offset, uint32_t n);
    bool metersActive() const { return mMeters != nullptr && mMeters->isActive(); }
    // Zeros in, and nothing in front of the loop or behind it that would make anything of them:
    // the input's path, the spring and the mix then run as counts (see processBlock).
    bool restsOnZeros(const QZVAudioBuffer<float>& input, uint32_t offset, uint32_t n) const;

    const ParameterSlot& p(uint32_t index) const { return mParameters[index]; }

    engine_mapping::NoteSwitches mNotesA;
    engine_mapping::NoteSwitches mNotesB;
    engine_mapping::HostTempo mHostTempo;
    float mBeatFrames = 0.0f;
    QZVAudioBuffer<float> mNoSidechain;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVEasingFloat.h"
#include "dsp/QZVSingleFunctionWorkThread.h"
#include "dsp/QZVSpringLoader.h"
#include "dsp/QZVVBConv.h"
#include "dsp/QZVZeroedStorage.h"

// The engine's convolution spring reverb: a short and a long response per line (line A takes the
// left responses, line B the right ones), blended by the decay, sent into the lines and optionally
// into the dry path.
//
// The responses are read, decoded, resampled and transformed once per process and layout (rate
// and block length) and shared (QZVSpringLoader, on the shared loading lane). The real-time
// audio thread never waits for that: until the loader has published them (the area's `loaded`,
// read with acquire order) the reverb contributes silence, exactly as a response that could not be
// loaded does. An offline render waits for it instead (waitForLoader), so that every render of the
// same input has the same spring. Destruction asks the loader to stop and lets go of it without
// waiting: the loader shares the area.
//
// Work only while it can be heard: while the send and the add-dry rest at exactly 0 (the wet
// signal then reaches nothing) the convolvers do not run; the reverb only keeps its input, the
// last few seconds of both lines and the lengths of its last calls. When either is raised the
// convolvers are brought to the state they would have had had they run all along (the same bits):
// the long tails' input spectra of the periods they still read, then the last few periods
// replayed call for call (see QZVVBConv::loadHistory). Offline that happens in the block that
// raises it. In real time it runs on the shared lane of short jobs while the audio thread keeps
// recording; the audio thread replays only the last call or two itself, so no block carries it,
// and the send and add-dry hold at 0 until it is done (a few milliseconds). A catch-up as short as
// that (the spring raised within two blocks of coming to rest) is done there at once.
//
// Each instance's convolvers (their levels, input spectra and transforms: most of the reverb's
// memory) exist only once the spring has been raised: the loader gives the shared responses, and
// the first catch-up builds the convolvers before anything else (offline in the raising block, in
// real time on the lane; until then a real-time catch-up, even one of no samples, is the lane's).
// The first spring of a layout raised takes the set its loader built ahead instead (one per layout
// in the process, QZVSpringResponses::spare): in real time without allocating, so a real-time run
// whose spring is up from the start plays at once, as it always did. Once there the convolvers
// stay until the reverb goes. Without a lane thread the loader builds them at once.
//
// The reverb enters the configuration's registry, so the engine's reset also clears the
// convolvers' tails: a reset must not leave the old signal ringing out.
class SpringReverb : public QZVResettable
{
public:
    // config: the host block size and rate and the engine's registry (the reverb and its four
    // values are reset with the engine).
    explicit SpringReverb(const QZVAudioConfig& config);
    ~SpringReverb() override;

    SpringReverb(const SpringReverb&) = delete;
    SpringReverb& operator=(const SpringReverb&) = delete;

    // Starts the loader for the given rate. Once per instance; a second call does nothing.
    void startLoader(double sampleRate);
    // Waits until the loader has finished. Never on the real-time audio thread: for offline
    // renders and tests.
    void waitForLoader();
    bool isLoaded() const { return mArea->loaded.load(std::memory_order_acquire); }

    // Offline (true, the default) a raised spring catches up in the block that raises it; in
    // real time (false) beside the audio thread. The engine sets it before each block.
    void setMayWait(bool mayWait) { mMayWait = mayWait; }

    // Waits for a catch-up under way, then clears the convolvers and what the reverb kept of its
    // input. Then the registered units.
    void reset() override;

    // Advances the four values by n frames and runs lines 0 and 1 (channels 0 and 1 of lines and
    // dry, n frames at most the block size): the send crossfades each line input towards its wet
    // signal, the add-dry value each dry channel.
    void process(QZVAudioBuffer<float>& lines, QZVAudioBuffer<float>& dry, uint32_t n);

    // Channel 0 wet of line A, 1 wet of line B, 2 scratch.
    QZVAudioBuffer<float> mBuffer;
    std::shared_ptr<QZVSpringArea> mArea;
    QZVEasingFloat<float> mSend;
    QZVEasingFloat<float> mAddDry;
    QZVEasingFloat<float> mShortGain;
    QZVEasingFloat<float> mLongGain;
    QZVSpringLoader mLoader;

    // Whether a call of zeros now would find the reverb resting and leave it so, its values steady:
    // then restBlock(n) is that call for an owner whose lines and dry channels are zeros (which it
    // leaves as they are): the recording takes the zeros (as a count once it holds nothing else),
    // the call is noted, the position moves.
    bool restsOnZeros() const;
    void restBlock(uint32_t n);

    // Calls in which silence let the four convolvers leave out level 0's work (see
    // QZVVBConv::silentShortcuts), so far, each convolver counted; a call at rest counts for all
    // four. 0 before the responses are loaded.
    uint64_t silentCalls() const;
    // Whether the convolvers ran in the last call (false while the spring rests or catches up).
    bool convolving() const { return mMode == Mode::running; }
    // The last catch-up (since the spring was last raised from rest): samples of recorded input
    // replayed in all and in the audio thread's last share of it, and periods whose spectra were
    // loaded instead of replayed. In real time, read all but replayedHere only while convolving()
    // (no catch-up runs then).
    struct CatchUpWork
    {
        uint64_t replayed = 0;
        uint64_t replayedHere = 0;
        uint32_t historyPeriods = 0;
        uint32_t catchUps = 0; // raises from rest so far
    };
    const CatchUpWork& catchUpWork() const { return mWork; }
    // At most this many samples of a catch-up are replayed on the audio thread in real time.
    uint32_t inlineReplayLimit() const { return mInlineLimit; }

private:
    enum class Mode : uint8_t
    {
        running,    // the convolvers hear every call
        resting,    // send and add-dry at 0: only the input is kept
        catchingUp, // raised in real time; the lane brings the convolvers up to date
    };

    // Convolves n frames of input into out with the slot's convolver, in pieces of its block
    // length; silence when the slot is empty or not ready.
    // twinSlot names a convolver that has just convolved the same input (see QZVVBConv::process);
    // one past the slots for none.
    void convolve(uint32_t slot, const float* input, float* out, uint32_t n, uint32_t twinSlot = 4);
    static void applyGain(const QZVEasingFloat<float>& gain, float* x, uint32_t n);

    void record(const QZVAudioBuffer<float>& lines, uint32_t n);
    // The recording's share of restBlock.
    void recordZeros(uint32_t n);
    // Copies recorded samples [from, from + n) of channel c into out.
    void recorded(uint32_t c, uint64_t from, uint32_t n, float* out) const;
    // Replays the recorded input [from, to) through the four convolvers, the last calls (of the
    // first `calls` recorded) with their own lengths; scratch of mReplayLength samples.
    void replay(uint64_t from, uint64_t to, uint64_t calls, float* input, float* output);
    // The catch-up job: brings the convolvers to mJobTarget.
    void catchUpJob();
    void catchUpTo(uint64_t target, uint64_t calls, std::vector<float>& input, std::vector<float>& output);
    // Builds the four convolvers from the loaded responses unless they exist; true once they do.
    // Never on the real-time audio thread: offline in the raising block, in real time in the job.
    bool buildConvolvers();
    // Starts (or continues) bringing the convolvers to the position before this call; true once
    // they are there.
    bool catchUp();

    Mode mMode = Mode::resting;
    bool mMayWait = true;
    // Without a lane thread the reverb runs as it always did: convolvers from the start, no rest.
    bool mEager = false;
    bool mHeld = false;
    // Set (release) once the convolvers exist; they then stay until the reverb goes. Written by the
    // catch-up job in real time and read by the audio thread once no job is pending.
    std::atomic<bool> mBuilt{false};
    uint64_t mPosition = 0;    // samples heard since the start or the last reset
    uint64_t mConvolvedTo = 0; // the position the convolvers' state belongs to
    uint64_t mJobTarget = 0;
    uint32_t mInlineLimit = 0;
    uint32_t mReplayLength = 0; // the convolvers' block: level 0's partition length
    uint32_t mPeriod = 0;       // level 3's partition length
    uint64_t mRecordLength = 0;
    // Zeros recorded by recordZeros in a row: from mRecordLength on the recording holds only zeros.
    uint64_t mRecordZeroRun = 0;
    QZVZeroedStorage<float> mRecord[2];
    // The end positions of the last calls, a ring (atomic: a catch-up on the lane reads older
    // entries while the audio thread writes new ones).
    std::unique_ptr<std::atomic<uint64_t>[]> mCallEnds;
    size_t mCallEndCount = 0;
    uint64_t mCalls = 0;
    uint64_t mJobCalls = 0; // mCalls when the job was handed its target
    uint64_t mRestingCalls = 0; // calls at rest since the start (not reset)
    std::vector<float> mReplayInput, mReplayOutput, mPeriodScratch;
    CatchUpWork mWork;
    QZVSingleFunctionWorkThread mCatchUpWorker{QZVSingleFunctionWorkThread::Lane::stages};
};

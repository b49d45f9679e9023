#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVSingleFunctionWorkThread.h"
#include "vector/QZVArray.h"
#include "vector/vQZV_FFT.h"

// Convolves a mono signal with a response of several seconds without added latency.
//
// The response is cut into partitions that grow with their distance from the start: the first one
// is convolved on every call (directly in the time domain when the call has only a few samples,
// for which its two transforms would cost the most), the next three once enough input has gathered
// for them, and all partitions from the fifth on are summed in the frequency domain on a worker
// thread shared by every convolver of the process, which has one period of level 3 to finish. That keeps the audio
// thread's work per call small and bounded while the long tail costs one multiply-accumulate per
// partition.
//
// Spectra are packed real spectra of half the FFT size (the imaginary part of bin 0 holds the
// Nyquist value), which halves the work of a complex transform of real data.
template <typename T>
class QZVVBConv
{
    static_assert(std::is_same_v<T, float>, "QZVVBConv exists for float");

public:
    // One partition level: a segment of the response with its FFT size L and partition length L/2.
    struct PartitionLevel
    {
        // Own transforms, or shares those of source (level 1 shares level 0's, 5 and up level 4's).
        // Levels from 4 on keep no input spectrum of their own: they read the convolver's history.
        // Only levels that run an inverse transform (0 to 4) get the second result array.
        // Levels from 5 on (tailOnly) keep nothing of their own: the background stage reads their
        // segment's spectrum and the history only.
        PartitionLevel(uint32_t fftSize, PartitionLevel* source, bool ownInput, bool inverts, bool tailOnly);

        // Where the next inverse transform goes: the result array the pending overlap does not
        // lie in.
        T* freeResult() { return nextResult == 0 ? timeResult.data() : timeSpare.data(); }
        // The pending overlap is now the L/2 samples at tail, inside the array freeResult gave.
        void keepOverlap(const T* tail)
        {
            overlapAt = tail;
            nextResult ^= 1u;
        }
        // Zeros the overlap and makes it the pending one again.
        void clearOverlap()
        {
            overlap.clear();
            overlapAt = overlap.data();
            nextResult = 0;
            quiet = true;
        }

        uint32_t sharesTransforms;
        uint32_t fftSize;
        uint32_t partitionLength;
        QZVArray<T> overlap;                   // L/2, the pending overlap before any output
        QZVArray<T> inputRe, inputIm;          // spectrum of the latest input partition, L/2 bins
        T* spectrumRe;                         // where this level's input spectrum is (level 3:
        T* spectrumIm;                         // the history's newest slot)
        QZVArray<T> accRe, accIm;              // own levels only; sharing levels use the source's
        T* accumulatorRe;
        T* accumulatorIm;
        const T* irRe = nullptr;               // spectrum of the segment, already scaled (in the
        const T* irIm = nullptr;               // shared response)
        std::shared_ptr<vQZV_FFT::Fwd_RtoC<T>> forward;
        std::shared_ptr<vQZV_FFT::Inv_CtoR<T>> inverse;
        // The inverse transforms alternate between these two arrays, and the pending overlap is
        // read where the previous result left it instead of being copied out: the next result
        // goes to the other array. Costs L floats per inverting level, saves L/2 copied per call.
        QZVArray<T> timeResult;                // L
        QZVArray<T> timeSpare;                 // L, inverting levels only
        const T* overlapAt = nullptr;          // L/2 samples: overlap, or the tail of a result
        uint32_t nextResult = 0;
        QZVArray<T> paddedInput;               // L, upper half stays zero
        uint32_t paddedUsed = 0;               // paddedInput beyond this many samples is zero
        // The spectrum is the forward transform of paddedInput, bit for bit (not so for the zeros
        // of a cleared level, which a transform of zeros might sign differently, nor after the
        // level read a twin's spectrum in place of its own, nor after level 0 convolved a call
        // directly, which leaves the spectrum of an earlier input).
        bool transformed = false;
        // The pending overlap is all zeros (of either sign): a full partition of zeros now gives
        // zeros and leaves zeros, so its transforms can be left out.
        bool quiet = true;
    };

    // A response transformed for one partition layout (block length and response length): the
    // spectra of its segments and level 0's taps. Read-only once made, so any number of convolvers
    // of that layout share one (the spring's responses are made once per process and rate).
    struct Response
    {
        uint32_t blockLength = 0;
        uint32_t impulseLength = 0;
        uint32_t activeLevels = 0;
        std::vector<QZVArray<T>> re, im; // per level, partitionLength bins
        QZVArray<T> directTaps;          // e / 2
    };
    // Transforms taps (count of them, at most impulseLength) for the layout of a convolver made
    // with (blockLength, impulseLength), scaled by (44100 / sampleRate) * -28 dB. Off the audio
    // thread.
    static std::shared_ptr<const Response> transform(uint32_t blockLength, uint32_t impulseLength, const T* taps,
                                                     uint32_t count, float sampleRate);

    // The sizes of a convolver for the user's block length and a response of n samples.
    struct Sizes
    {
        uint32_t e = 0;
        uint32_t levelCount = 0;
    };
    static Sizes sizesFor(uint32_t blockLength, uint32_t impulseLength);
    // The longest call whose level 0 is convolved directly, for a partition of half samples.
    static uint32_t directLimitFor(uint32_t half);
    // First impulse sample covered by a level.
    static uint32_t levelStart(uint32_t level, uint32_t e);

    // Builds every level and ring for the response length (off the audio thread) and starts the
    // worker; the convolver is not ready until loadImpulse.
    QZVVBConv(uint32_t blockLength, uint32_t impulseLength);
    // Waits for a running background stage, then stops the worker before anything is freed.
    ~QZVVBConv();

    QZVVBConv(const QZVVBConv&) = delete;
    QZVVBConv& operator=(const QZVVBConv&) = delete;

    // Transforms the response's segments (up to impulseLength samples) and scales them by
    // (44100 / sampleRate) * -28 dB. Off the audio thread, before the convolver is processed.
    void loadImpulse(const T* taps, uint32_t count, float sampleRate);
    // Takes a response transformed for this convolver's layout (transform with the same block
    // and impulse lengths; another layout is refused: false) and starts afresh with it.
    bool useResponse(std::shared_ptr<const Response> response);

    // n at most partitionLengths[0]; input and output may be the same buffer. Allocates nothing;
    // its one wait is for its own worker to finish the previous background stage.
    //
    // twin: another convolver that has just processed the same input with the same block length
    // (the spring's short and long responses hear the same line). Where a level of the twin has
    // transformed exactly the samples this level is about to transform, its spectrum is copied
    // instead of computed again (read in place where this level keeps no history of it): the same
    // transform of the same bits, so the output is unchanged.
    // The samples are compared, not assumed, so a twin that was cleared or fed otherwise is safe.
    void process(const T* input, T* output, uint32_t n, const QZVVBConv* twin = nullptr);

    // Forgets the signal heard so far: afterwards the convolver sounds exactly like a freshly
    // loaded one. Keeps the response. Allocates nothing; like process, its one wait is for its own
    // worker to finish a running background stage, whose buffers it is about to zero.
    void clear();

    // Off the audio thread, once loaded: runs the first period of every level on a faint signal,
    // then clear. What the audio thread's first calls would have touched for the first time (the
    // rings, the levels' arrays, the direct taps) has then been touched.
    void warmUp();

    // Starting from a cleared convolver at a stream position that is a whole number of level-3
    // periods (partitionLengths[2]) from its start, the spectra the background stage will read of
    // the periods before it: age 1 is the period that ends there, age k the one k - 1 periods
    // earlier (ages 1 .. historySlots - 1 matter). partition holds that period's
    // partitionLengths[2] input samples. Replaying the input from there on then gives the bits the
    // convolver would have had it heard everything, once its shorter levels have filled
    // (historyReplayPeriods periods). Off the audio thread.
    void loadHistory(uint32_t age, const T* partition);
    // The same spectrum taken from another convolver of the same layout that has just loaded it.
    void copyHistory(uint32_t age, const QZVVBConv& from);
    static constexpr uint32_t kHistoryReplayPeriods = 6;

    // The background stage; posted to the worker (or run inline when not threaded).
    void processBackgroundStage();

    // Silence: a partition whose input and pending overlap are all zeros would only transform,
    // multiply and add zeros, and give zeros. With this set (the default) such a partition writes
    // the zeros and keeps every position, ring and period as the transforms would, so the output
    // is the same whatever follows; a zero's sign aside, which the output's sanitizing removes
    // (+0 either way). Cleared only to compare against the full work (as qzv::silence::gEnabled
    // does for every unit at once).
    bool silentShortcuts = true;
    // Calls whose first partition, and periods whose background stage, were left out that way.
    uint64_t silentCalls = 0;
    uint64_t silentBackgroundStages = 0;

    std::array<std::unique_ptr<QZVCircularBuffer<T>>, 3> inputRings;
    std::array<std::unique_ptr<QZVCircularBuffer<T>>, 3> outputRings;
    bool ready = false;
    bool threaded = true;
    uint32_t levelCount = 0;
    uint32_t activeLevels = 0;
    std::array<uint32_t, 3> fftSizes{};
    std::array<uint32_t, 3> partitionLengths{};
    uint32_t blockLength;
    uint32_t impulseLength;
    // On the shared lane of short jobs; a stage that no lane thread has started when the next
    // period needs it is run by the audio thread itself, so it never waits for a busy lane.
    QZVSingleFunctionWorkThread worker{QZVSingleFunctionWorkThread::Lane::stages, true};
    std::array<uint32_t, 3> triggers{};
    std::vector<std::unique_ptr<PartitionLevel>> levels;
    // The response in use (its spectra and level 0's taps), shared with every convolver of this
    // layout that plays it.
    std::shared_ptr<const Response> response;
    // Level 0's segment in the time domain, scaled like its spectrum (in the response): calls of at
    // most directLimit samples convolve it directly, which for a few samples costs far less than
    // the two transforms. Set in the constructor; public so that tests and benchmarks can force
    // either path.
    const T* directTaps = nullptr;
    uint32_t directLimit = 0;
    QZVArray<T> levelOutput;
    QZVArray<T> backgroundOutput;
    QZVArray<T> level3Output;
    uint32_t backgroundLevel = 0;
    // Level 3's input spectra of the last periods, a ring indexed by age rather than shifted along
    // the levels: level k (k >= 4) reads the spectrum of k - 4 periods ago, so one period moves no
    // spectrum at all. Slot historyHead is the newest, the one level 3 transforms into.
    QZVArray<T> historyRe, historyIm;
    uint32_t historySlots = 0;
    uint32_t historyHead = 0;
    // Samples of input since the last call that had a non-zero one (saturating; after a clear
    // everything held is zero, which counts as endless silence), level 3 periods in a row whose
    // input was all zeros (saturating), and whether backgroundOutput holds zeros only.
    uint32_t silentRun = UINT32_MAX;
    uint32_t silentPeriods = UINT32_MAX;
    bool backgroundZero = true;

private:
    // Copies m input samples into the level's padded input (zeroing what a longer earlier input
    // left), sanitizing them unless they come from the input rings, which hold level 0's
    // sanitized copies already.
    static void stage(PartitionLevel& level, const T* x, uint32_t m, bool sanitizeInput);
    // Convolves the staged input: forward transform (or a twin's spectrum), product, inverse,
    // overlap-add into y (m samples).
    static void convolveStaged(PartitionLevel& level, T* y, uint32_t m, const PartitionLevel* twin);
    // Level 0 without transforms: the m staged samples times directTaps added to the pending
    // overlap, leaving the same overlap the transforms would.
    void convolveDirect(PartitionLevel& level, T* y, uint32_t m);
    // The twin's level r when it can stand in for ours, else nullptr.
    static const PartitionLevel* twinLevel(const QZVVBConv* twin, uint32_t r, const PartitionLevel& own);
    // The level's product of the input spectrum given (its own, or a twin's) into its accumulator.
    static void multiply(PartitionLevel& level, const T* spectrumRe, const T* spectrumIm);
    void waitForWorker();
    // Empties the history and points level 3 at its first slot.
    void clearHistory();
    T* historySlotRe(uint32_t age) const;
    T* historySlotIm(uint32_t age) const;
};

// Four spring convolvers (slots as below), built and warmed up, not yet played.
struct QZVSpringConvolvers
{
    std::array<std::unique_ptr<QZVVBConv<float>>, 4> slots;
};

// The four spring responses of one working rate and block length, transformed (slots as below):
// what every spring of that layout plays, made once per process and shared.
struct QZVSpringResponses
{
    QZVSpringResponses() = default;
    ~QZVSpringResponses() { delete spare.load(std::memory_order_acquire); }
    QZVSpringResponses(const QZVSpringResponses&) = delete;
    QZVSpringResponses& operator=(const QZVSpringResponses&) = delete;

    std::array<std::shared_ptr<const QZVVBConv<float>::Response>, 4> responses;
    std::array<uint32_t, 4> lengths{};
    // One set of convolvers for these responses, built ahead by a loader (the layout's only one,
    // however many springs play it): the first spring of the layout raised in real time takes it
    // on the audio thread, without allocating, where it would otherwise have to wait for the lane
    // to build its own. Goes with the responses.
    mutable std::atomic<QZVSpringConvolvers*> spare{nullptr};
};

// The engine's four spring convolvers: short response channel 0 and 1, long response channel 0 and 1.
struct QZVSpringArea
{
    int32_t blockLength = 0;
    std::array<std::unique_ptr<QZVVBConv<float>>, 4> slots;
    // Set (release) by the loader once all four slots hold their responses; the audio thread reads
    // it (acquire) instead of waiting for the loader, and leaves the slots alone while it is clear.
    std::atomic<bool> loaded{false};
    // Set by the owner that no longer wants the responses (an engine being destroyed): the loader
    // stops at its next step, leaves the slots empty and `loaded` clear.
    std::atomic<bool> stopRequested{false};
    // The transformed responses the slots play, shared with every area of the same layout.
    std::shared_ptr<const QZVSpringResponses> responses;
    // The holder of the spare set this area took (its slots moved into slots), released with the
    // area, off the audio thread.
    std::unique_ptr<QZVSpringConvolvers> spent;
    // Called by the loader before each step (decoding a response, designing its converter,
    // converting a chunk, installing a convolver); empty unless a test watches the loader's progress.
    std::function<void()> onStep;
};

// Builds a convolver for the response and installs it in the slot, replacing (and destroying) the
// one there. Off the audio thread. Slots outside 0..3 are ignored.
void installSpringConvolver(QZVSpringArea& area, uint32_t slot, const float* taps, uint32_t count, float sampleRate);
// The same with a response already transformed for the area's block length and count taps.
void installSpringConvolver(QZVSpringArea& area, uint32_t slot, std::shared_ptr<const QZVVBConv<float>::Response> response,
                            uint32_t count);

// Moves the layout's spare convolvers (see QZVSpringResponses::spare) into the area's slots when
// there is one, the slots are empty and the area took none before; true if it did. Allocates,
// frees and waits for nothing: for the audio thread, once area.loaded is set.
bool takeSpareSpringConvolvers(QZVSpringArea& area) noexcept;

extern template class QZVVBConv<float>;

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVInterpolators.h"
#include "vector/QZVArray.h"

// A multichannel delay over an overwriting mirrored ring, read at integer delays: one for all
// channels, one per channel, or one per output sample.
//
// Per block: write the block first, then read it back; every read is relative to the block just
// written (delay 0 with no base delay returns that block). The ring holds maximum delay + block size
// samples, so every delay up to the maximum reads one contiguous span. A requested delay beyond the
// stored history is clamped to the oldest sample held, and reads never leave the ring.
//
// Not a resettable unit: owners call clear themselves. setup allocates; everything else runs on the
// audio thread without allocating.
template <typename T>
class QZVDelay
{
public:
    QZVDelay() = default;
    QZVDelay(const QZVDelay&) = delete;
    QZVDelay& operator=(const QZVDelay&) = delete;

    virtual void clear();
    // Every delay reads value until new samples arrive.
    virtual void fill(T value);
    virtual ~QZVDelay() = default;
    // Appends samples 0 .. n - 1 of every channel; false (nothing written) when the buffer has
    // fewer channels than the delay or n exceeds the ring.
    virtual bool write(const QZVAudioBuffer<T>& buffer, uint32_t n);
    // The same for a one-channel delay.
    virtual bool writeChannel(const QZVArray<T>& samples, uint32_t n);
    virtual void read(uint32_t delay, QZVAudioBuffer<T>& out, uint32_t n);
    virtual void readPerChannel(const std::vector<uint32_t>& delays, QZVAudioBuffer<T>& out, uint32_t n);
    // Channel 0 only.
    virtual void readChannel(uint32_t delay, QZVArray<T>& out, uint32_t n);
    virtual void readChannel(uint32_t delay, T* out, uint32_t n);
    // Per-sample delays from one channel (src: its read pointer, available: the samples held before
    // the last block). A fractional delay reads the sample one further back.
    virtual void readAtDelays(const T* src, const T* delays, T* out, uint32_t n, T available);
    // n samples written delay + baseDelay samples before those of the last block.
    virtual void readFrom(const T* src, uint32_t available, uint32_t delay, T* out, uint32_t n);

    // Channel 0 read at per-sample delays: readAtDelays with the ring's own pointer and count.
    void readChannelAtDelays(const T* delays, T* out, uint32_t n);

    // Allocates a ring of maximumDelay + blockSize samples per channel, full of zeros.
    bool setup(uint32_t numChannels, uint32_t blockSize, uint32_t maximumDelay);

    // Fixed delay added to every read.
    uint32_t baseDelay = 0;
    // Samples written since the last non-zero one (saturating; endless after setup, a clear or a
    // fill with zeros, which leave zeros only). From the ring's length on, every sample held is
    // zero: a write of zeros only moves the positions, and readChannelAtDelays writes its zeros
    // without interpolating (see vector/QZVSilence.h). An owner that copies the ring itself copies
    // this count with it.
    uint32_t zeroRun = 0;
    // Writes and reads that did so.
    uint64_t silentWrites = 0;
    uint64_t silentReads = 0;
    std::unique_ptr<QZVCircularBuffer<T>> ring;
    // One block of read positions for per-sample reads.
    QZVArray<T> scratch;
    bool ready = false;

protected:
    // Samples held before the block written last.
    uint32_t available() const { return ring->getDistanceToLastWrite(); }
    // The largest n a per-sample read handles: one block, as the scratch holds.
    uint32_t clampCount(uint32_t n) const;
};

// A one-channel delay read at fractional delays, one per output sample, through a polynomial
// interpolation kernel chosen by the interpolation type and the oversampling factor of the delayed
// signal:
//   type 2, factor 2: optimal 6-point kernel for 2x-oversampled input, with a two-section peaking
//                     prefilter at the original Nyquist frequency (integer reads use the kernel too);
//   type 2, other:    6-point quintic Hermite;
//   type 3:           8-point kernel over 15472;
//   type 4:           8-point Lagrange.
// Other types have no kernel and read at integer delays (a fractional delay reads one sample
// further back). Every read is delayed additionally by the kernel's latency (3 or 4 samples), so
// the newest tap never lies after the sample being produced. Its ring stores the history once,
// with a short guard (QZVCircularBuffer): reads take a tap run past the guard back by the ring's
// length, the same samples either way.
template <typename T>
class QZVInterpolatedDelay : public QZVDelay<T>
{
    static_assert(std::is_same_v<T, double>, "QZVInterpolatedDelay exists for double");

public:
    QZVInterpolatedDelay() = default;

    void clear() override;
    ~QZVInterpolatedDelay() override = default;
    bool write(const QZVAudioBuffer<T>& buffer, uint32_t n) override;
    void readAtDelays(const T* src, const T* delays, T* out, uint32_t n, T available) override;
    void readFrom(const T* src, uint32_t available, uint32_t delay, T* out, uint32_t n) override;

    bool setup(uint32_t interpolationType, uint32_t blockSize, uint32_t maximumDelay, uint32_t oversampling,
               double sampleRate);

    uint32_t interpolatorLatency = 0;
    QZVAudioBuffer<double> filtered{0, 0}; // the prefiltered input, one block
    QZVInterpolatorOS<double> interpolator;
};

extern template class QZVDelay<float>;
extern template class QZVDelay<double>;
extern template class QZVInterpolatedDelay<double>;

#include "dsp/QZVDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/QZVSanitize.h"
#include "dsp/QZVTargetClones.h"
#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"
#include "vector/QZVSilence.h"

namespace {

// Where a read finds the samples of one channel: index j counts from the oldest sample held, and a
// run of up to `width` samples from any j in 0 .. L - width is contiguous (QZVCircularBuffer's
// guard): a start that lies past the guarded part of the storage is taken back by the ring's
// length, where the same samples are stored once.
template <typename T>
struct RingSpan
{
    const T* base;      // the storage's first position
    std::size_t origin; // the oldest sample's position
    std::size_t last;   // the last position a run of `width` samples may start at
    std::size_t length;

    RingSpan(const QZVCircularBuffer<T>& ring, const T* readPointer, uint32_t width)
        : base(readPointer - ring.getReadPosition()), origin(ring.getReadPosition()),
          last(std::size_t(ring.getLength()) + ring.getGuard() - std::min(width, ring.getLength() + ring.getGuard())),
          length(ring.getLength())
    {
    }

    const T* at(std::size_t j) const
    {
        std::size_t k = origin + j;
        if (k > last)
            k -= length;
        return base + k;
    }
};

// The same samples for a block whose tap runs all lie on one side of `last`: one offset for all.
struct OffsetSpan
{
    const double* base;
    std::ptrdiff_t offset; // where index 0 lies in the storage (before it when taken back)

    const double* at(std::size_t j) const { return base + (offset + std::ptrdiff_t(j)); }
};

// Interpolation kernels read at most this many taps.
constexpr uint32_t kMaxTaps = 8;

// Output the part of a read that was clamped away as silence, and guard what was read.
template <typename T>
void finishRead(T* out, uint32_t done, uint32_t requested)
{
    if (requested > done)
        std::memset(out + done, 0, size_t(requested - done) * sizeof(T));
    qzv::dsp::sanitize(out, done);
}

// A caller's available count as a whole number of samples inside [0, limit].
template <typename T>
uint32_t availableWithin(T available, uint32_t limit)
{
    if (!(available > T(0)))
        return 0;
    return available >= T(limit) ? limit : static_cast<uint32_t>(available);
}

// out[i] = kernel(taps at trunc(q[i]) + i - tapsBefore, out[i]); each output reads only its own
// fraction, so the order does not matter. The kernel is a template argument so that each loop
// runs it inline.
template <double (*Kernel)(const double*, double), typename Span>
void interpolate(const Span& src, const double* q, double* out, uint32_t count, uint32_t tapsBefore)
{
    for (uint32_t i = count; i-- > 0;)
        out[i] = Kernel(src.at(static_cast<size_t>(q[i]) + i - tapsBefore), out[i]);
}

// The read positions q = x0 - delay, kept where every tap lies inside the stored history (a NaN
// delay reads at delay 0), and their fractional parts. Two loops, so that each vectorises whether
// or not fraction is the delays' own array. The AVX clone truncates four positions with one
// instruction where the baseline truncates one at a time; the same bits either way.
QZV_AVX_CLONES void readPositions(const double* delays, double x0, double lo, double hi, double* q,
                                  double* fraction, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const double p = delays[i] * -1.0 + x0;
        q[i] = p < lo ? lo : (p <= hi ? p : hi);
    }
    for (uint32_t i = 0; i < count; ++i)
        fraction[i] = q[i] - std::trunc(q[i]);
}

using Lanes4 = double __attribute__((vector_size(32)));

// lagrange8 for four outputs whose taps start one sample apart (p, p + 1, p + 2, p + 3): the
// usual case, since a steady delay reads consecutive samples. Every lane runs the scalar kernel's
// formula (no fused multiply-adds), so the results are the same bits; only the count of
// instructions changes. Cloned for AVX, with the default clone in pairs of
// SSE2 lanes (QZVTargetClones.h).

// The loads, the shared formula and the store for one vector of consecutive outputs; inlined into
// each clone below, so it runs in that clone's instruction set.
template <typename V>
[[gnu::always_inline]] inline void lagrange8ConsecutiveOf(const double* p, double* x)
{
    V y[8];
    for (size_t j = 0; j < 8; ++j)
        std::memcpy(&y[j], p + j, sizeof(V));
    V f;
    std::memcpy(&f, x, sizeof(V));
    V r;
    qzv::interp::lagrange8Of(y, f, r);
    std::memcpy(x, &r, sizeof(V));
}

QZV_AVX_CLONES void lagrange8Consecutive(const double* p, double* x)
{
    lagrange8ConsecutiveOf<Lanes4>(p, x);
}

using Lanes8 = double __attribute__((vector_size(64)));

// The same for eight outputs: one AVX-512 register a tap, or two AVX ones; same bits again.
QZV_AVX512_CLONES void lagrange8Consecutive8(const double* p, double* x)
{
    lagrange8ConsecutiveOf<Lanes8>(p, x);
}

// Four outputs from their tap pointers: the vector kernel when they are consecutive.
inline void lagrange8Four(const double* const* p, double* out)
{
    if (p[1] == p[0] + 1 && p[2] == p[0] + 2 && p[3] == p[0] + 3)
        lagrange8Consecutive(p[0], out);
    else
        for (uint32_t k = 0; k < 4; ++k)
            out[k] = qzv::interp::lagrange8(p[k], out[k]);
}

// Eight consecutive reads at whole samples (every fraction +0) of samples that are not zero: the
// kernel gives y[0] + (+-0), which is y[0] itself, so the reads are the samples. (A zero sample
// could come out with the other sign, so such groups keep the kernel.)
inline bool wholeSamples(const double* y0, const double* fractions)
{
    for (uint32_t k = 0; k < 8; ++k)
        if (fractions[k] != 0.0 || y0[k] == 0.0)
            return false;
    return true;
}

template <typename Span>
void interpolateLagrange8(const Span& src, const double* q, double* out, uint32_t count, uint32_t tapsBefore)
{
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const double* p[8];
        bool consecutive = true;
        for (uint32_t k = 0; k < 8; ++k)
        {
            p[k] = src.at(static_cast<size_t>(q[i + k]) + (i + k) - tapsBefore);
            consecutive = consecutive && p[k] == p[0] + k;
        }
        if (consecutive && qzv::silence::enabled() && wholeSamples(p[0] + tapsBefore, out + i))
            std::memcpy(out + i, p[0] + tapsBefore, 8 * sizeof(double));
        else if (consecutive)
            lagrange8Consecutive8(p[0], out + i);
        else
        {
            lagrange8Four(p, out + i);
            lagrange8Four(p + 4, out + i + 4);
        }
    }
    for (; i + 4 <= count; i += 4)
    {
        const double* p[4];
        for (uint32_t k = 0; k < 4; ++k)
            p[k] = src.at(static_cast<size_t>(q[i + k]) + (i + k) - tapsBefore);
        lagrange8Four(p, out + i);
    }
    for (; i < count; ++i)
        out[i] = qzv::interp::lagrange8(src.at(static_cast<size_t>(q[i]) + i - tapsBefore), out[i]);
}

// The smallest and the largest of count > 0 positions, four lanes at a time.
QZV_AVX_CLONES void extremes(const double* q, uint32_t count, double& lowest, double& highest)
{
    using Lanes = double __attribute__((vector_size(32)));
    Lanes lo = {q[0], q[0], q[0], q[0]}, hi = lo;
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Lanes x;
        std::memcpy(&x, q + i, sizeof(x));
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    lowest = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
    highest = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
    for (; i < count; ++i)
    {
        lowest = q[i] < lowest ? q[i] : lowest;
        highest = q[i] > highest ? q[i] : highest;
    }
}

template <typename Span>
void interpolateWith(QZVInterpolationKernel kernel, const Span& src, const double* q, double* out, uint32_t count,
                     uint32_t tapsBefore)
{
    if (kernel == qzv::interp::optimal2x)
        interpolate<qzv::interp::optimal2x>(src, q, out, count, tapsBefore);
    else if (kernel == qzv::interp::hermite6)
        interpolate<qzv::interp::hermite6>(src, q, out, count, tapsBefore);
    else if (kernel == qzv::interp::point8)
        interpolate<qzv::interp::point8>(src, q, out, count, tapsBefore);
    else if (kernel == qzv::interp::lagrange8)
        interpolateLagrange8(src, q, out, count, tapsBefore);
    else
        for (uint32_t i = count; i-- > 0;)
            out[i] = kernel(src.at(static_cast<size_t>(q[i]) + i - tapsBefore), out[i]);
}

// A steady or slowly moving delay reads a short stretch of the ring per block: unless the block's
// positions straddle the point where runs are taken back (about one block in a ring's length of
// them), one offset serves the whole block; only such a block takes each run back on its own.
// The same samples either way.
void interpolate(QZVInterpolationKernel kernel, const RingSpan<double>& src, const double* q, double* out,
                 uint32_t count, uint32_t tapsBefore)
{
    if (count == 0)
        return;
    double lowest = 0.0, highest = 0.0;
    extremes(q, count, lowest, highest);
    const std::size_t first = src.origin + static_cast<size_t>(lowest) - tapsBefore;
    const std::size_t last = src.origin + static_cast<size_t>(highest) + (count - 1) - tapsBefore;
    if (last <= src.last)
        interpolateWith(kernel, OffsetSpan{src.base, std::ptrdiff_t(src.origin)}, q, out, count, tapsBefore);
    else if (first > src.last)
        interpolateWith(kernel, OffsetSpan{src.base, std::ptrdiff_t(src.origin) - std::ptrdiff_t(src.length)}, q, out,
                        count, tapsBefore);
    else
        interpolateWith(kernel, src, q, out, count, tapsBefore);
}

} // namespace

template <typename T>
bool QZVDelay<T>::setup(uint32_t numChannels, uint32_t blockSize, uint32_t maximumDelay)
{
    scratch = QZVArray<T>(blockSize, true);
    ring = std::make_unique<QZVCircularBuffer<T>>(numChannels, maximumDelay + blockSize, true);
    zeroRun = UINT32_MAX;
    ready = true;
    return true;
}

template <typename T>
void QZVDelay<T>::clear()
{
    if (ring)
        ring->clear();
    // A cleared ring holds zeros only.
    zeroRun = UINT32_MAX;
}

template <typename T>
void QZVDelay<T>::fill(T value)
{
    if (ring)
    {
        ring->writeConstant(ring->getLength(), value);
        zeroRun = qzv::silence::isAllZero(&value, 1) ? UINT32_MAX : 0;
    }
}

template <typename T>
bool QZVDelay<T>::write(const QZVAudioBuffer<T>& buffer, uint32_t n)
{
    if (!ready || buffer.mNumChannels < ring->getNumChannels())
        return false;
    bool zeros = true;
    for (uint32_t c = 0; c < ring->getNumChannels() && zeros; ++c)
        zeros = qzv::silence::isAllZero(buffer.mChannels[c], n);
    // Zeros into a ring of zeros change no stored sample: only the positions move.
    const bool held = zeros && zeroRun >= ring->getLength() && qzv::silence::enabled();
    if (!(held ? ring->appendHeld(n) : ring->write(buffer.mChannels.data(), 0, n)))
        return false;
    silentWrites += held ? 1 : 0;
    zeroRun = zeros ? qzv::silence::extendRun(zeroRun, n) : 0;
    return true;
}

template <typename T>
bool QZVDelay<T>::writeChannel(const QZVArray<T>& samples, uint32_t n)
{
    if (!ready || ring->getNumChannels() != 1 || n > samples.size())
        return false;
    const T* channel = samples.data();
    const bool zeros = qzv::silence::isAllZero(channel, n);
    const bool held = zeros && zeroRun >= ring->getLength() && qzv::silence::enabled();
    if (!(held ? ring->appendHeld(n) : ring->write(&channel, 0, n)))
        return false;
    silentWrites += held ? 1 : 0;
    zeroRun = zeros ? qzv::silence::extendRun(zeroRun, n) : 0;
    return true;
}

template <typename T>
void QZVDelay<T>::read(uint32_t delay, QZVAudioBuffer<T>& out, uint32_t n)
{
    const uint32_t channels = ready ? std::min(out.mNumChannels, ring->getNumChannels()) : 0;
    for (uint32_t c = 0; c < channels; ++c)
        readFrom(ring->getReadPointer(c), available(), delay, out.mChannels[c], n);
    for (uint32_t c = channels; c < out.mNumChannels; ++c)
        std::memset(out.mChannels[c], 0, size_t(n) * sizeof(T));
}

template <typename T>
void QZVDelay<T>::readPerChannel(const std::vector<uint32_t>& delays, QZVAudioBuffer<T>& out, uint32_t n)
{
    const uint32_t channels =
        ready ? std::min({out.mNumChannels, ring->getNumChannels(), static_cast<uint32_t>(delays.size())}) : 0;
    for (uint32_t c = 0; c < channels; ++c)
        readFrom(ring->getReadPointer(c), available(), delays[c], out.mChannels[c], n);
    for (uint32_t c = channels; c < out.mNumChannels; ++c)
        std::memset(out.mChannels[c], 0, size_t(n) * sizeof(T));
}

template <typename T>
void QZVDelay<T>::readChannel(uint32_t delay, QZVArray<T>& out, uint32_t n)
{
    readChannel(delay, out.data(), std::min(n, out.size()));
}

template <typename T>
void QZVDelay<T>::readChannel(uint32_t delay, T* out, uint32_t n)
{
    if (!ready || ring->getNumChannels() == 0)
    {
        finishRead(out, 0, n);
        return;
    }
    readFrom(ring->getReadPointer(0), available(), delay, out, n);
}

template <typename T>
void QZVDelay<T>::readChannelAtDelays(const T* delays, T* out, uint32_t n)
{
    if (!ready || ring->getNumChannels() == 0)
    {
        finishRead(out, 0, n);
        return;
    }
    // Every sample held is zero: so is every interpolation of them.
    if (zeroRun >= ring->getLength() && qzv::silence::enabled())
    {
        ++silentReads;
        finishRead(out, 0, n);
        return;
    }
    readAtDelays(ring->getReadPointer(0), delays, out, n, static_cast<T>(available()));
}

template <typename T>
uint32_t QZVDelay<T>::clampCount(uint32_t n) const
{
    return std::min({n, scratch.size(), ring->getLength()});
}

template <typename T>
void QZVDelay<T>::readFrom(const T* src, uint32_t a, uint32_t delay, T* out, uint32_t n)
{
    if (!ready)
    {
        finishRead(out, 0, n);
        return;
    }
    const uint32_t length = ring->getLength();
    const uint32_t count = std::min(n, length);
    a = std::min(a, length - count);
    // Clamped to the oldest sample held.
    const uint64_t total = std::min<uint64_t>(uint64_t(delay) + baseDelay, a);
    // One run where the guard keeps it contiguous, else the part up to the ring's end and the rest
    // from its start.
    const RingSpan<T> span(*ring, src, count);
    const std::size_t start = std::size_t(a - total);
    const std::size_t position = span.origin + start;
    if (position + count <= std::size_t(length) + ring->getGuard() || position >= length)
        std::memcpy(out, span.at(start), size_t(count) * sizeof(T));
    else
    {
        const std::size_t first = length - position;
        std::memcpy(out, span.base + position, first * sizeof(T));
        std::memcpy(out + first, span.base, (count - first) * sizeof(T));
    }
    finishRead(out, count, n);
}

template <typename T>
void QZVDelay<T>::readAtDelays(const T* src, const T* delays, T* out, uint32_t n, T available)
{
    if (!ready)
    {
        finishRead(out, 0, n);
        return;
    }
    const uint32_t count = clampCount(n);
    const T a = static_cast<T>(availableWithin(available, ring->getLength() - count));
    const T offset = a - static_cast<T>(baseDelay);
    const T newest = offset > T(0) ? offset : T(0);
    T* position = scratch.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Position i - delay + (a - baseDelay), kept between the oldest sample held (delay a) and
        // the base delay; a NaN delay reads at the base delay.
        const T lo = static_cast<T>(i);
        const T hi = lo + newest;
        const T p = (lo - delays[i]) + offset;
        position[i] = p < lo ? lo : (p <= hi ? p : hi);
    }
    const RingSpan<T> span(*ring, src, 1);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = *span.at(static_cast<size_t>(position[i]));
    finishRead(out, count, n);
}

// ---------------------------------------------------------------------------------------------
// QZVInterpolatedDelay

template <typename T>
bool QZVInterpolatedDelay<T>::setup(uint32_t type, uint32_t blockSize, uint32_t maximumDelay, uint32_t oversampling,
                                    double sampleRate)
{
    QZVInterpolatorOS<double>& ip = interpolator;
    ip.oversampling = oversampling;
    ip.interpolationType = type;
    ip.kernel = nullptr;
    ip.prefilter = false;
    ip.tapsBefore = 0;
    interpolatorLatency = 0;
    uint32_t extra = type == 1 ? 2 : 0;
    if (type == 2 && oversampling == 2)
    {
        ip.kernel = qzv::interp::optimal2x;
        ip.prefilter = true;
    }
    else if (type == 2)
        ip.kernel = qzv::interp::hermite6;
    else if (type == 3)
        ip.kernel = qzv::interp::point8;
    else if (type == 4)
        ip.kernel = qzv::interp::lagrange8;
    if (type == 2)
    {
        ip.tapsBefore = 2;
        interpolatorLatency = 3;
        extra = 6;
    }
    else if (type == 3 || type == 4)
    {
        ip.tapsBefore = 3;
        interpolatorLatency = 4;
        extra = 8;
    }

    if (ip.prefilter)
    {
        // Two peaking sections at the Nyquist frequency of the rate before oversampling lift the
        // optimal kernel's droop near the top of the original band.
        const double frequency = sampleRate / (2.0 * oversampling);
        const QZVFilterSpec specs[2] = {
            {frequency, 2.34791100035342, 1.664017406337155, 0.0, kQZVPeaking, false},
            {frequency, 4.060574776062683, 0.637700187985685, 0.0, kQZVPeaking, false},
        };
        ip.filter = std::make_unique<QZVBiquadM<double>>(
            QZVAudioConfig{static_cast<int32_t>(blockSize), sampleRate, nullptr, 1}, 2, false);
        for (auto& channel : ip.filter->mFilters)
            channel->setFilters(specs, 2);
        filtered = QZVAudioBuffer<double>(1, std::max<uint32_t>(blockSize, 1));
    }
    else
    {
        ip.filter.reset();
        filtered = QZVAudioBuffer<double>(0, 0);
    }

    this->scratch = QZVArray<T>(blockSize, true);
    // Seconds of history stored once: only a guard of one block and a kernel's taps is stored
    // twice, so that the reads of a steady delay stay contiguous across the ring's end.
    const uint32_t guard = blockSize + 2 * kMaxTaps;
    this->ring = std::make_unique<QZVCircularBuffer<T>>(1, blockSize + maximumDelay + extra, true, guard);
    this->zeroRun = UINT32_MAX;
    this->ready = true;
    return true;
}

template <typename T>
void QZVInterpolatedDelay<T>::clear()
{
    if (interpolator.filter)
        interpolator.filter->reset();
    QZVDelay<T>::clear();
}

template <typename T>
bool QZVInterpolatedDelay<T>::write(const QZVAudioBuffer<T>& buffer, uint32_t n)
{
    if (!interpolator.prefilter)
        return QZVDelay<T>::write(buffer, n);
    if (!this->ready || buffer.mNumChannels == 0 || n > filtered.mNumFrames)
        return false;
    const size_t bytes = size_t(n) * sizeof(double);
    for (uint32_t c = 0; c < filtered.mNumChannels; ++c)
    {
        const uint32_t from = buffer.mNumChannels == 1 ? 0 : c;
        if (from < buffer.mNumChannels)
            std::memcpy(filtered.mChannels[c], buffer.mChannels[from], bytes);
    }
    QZVBiquadM<double>& filter = *interpolator.filter;
    for (uint32_t c = 0; c < std::min<size_t>(filtered.mNumChannels, filter.mFilters.size()); ++c)
        filter.mFilters[c]->process(filtered.mChannels[c], n);
    return QZVDelay<T>::write(filtered, n);
}

template <typename T>
void QZVInterpolatedDelay<T>::readFrom(const T* src, uint32_t a, uint32_t delay, T* out, uint32_t n)
{
    const QZVInterpolatorOS<double>& ip = interpolator;
    if (!this->ready || !ip.prefilter || ip.kernel == nullptr)
    {
        // Integer reads copy the stored samples, one kernel latency later.
        const uint64_t total = uint64_t(delay) + interpolatorLatency;
        QZVDelay<T>::readFrom(src, a, total > 0xffffffffu ? 0xffffffffu : uint32_t(total), out, n);
        return;
    }
    const uint32_t count = this->clampCount(n);
    a = std::min(a, this->ring->getLength() - count);
    // Position k with fraction 0, kept where every tap lies inside the stored history.
    const uint64_t total = uint64_t(delay) + this->baseDelay + interpolatorLatency;
    const uint64_t lo = ip.tapsBefore;
    if (a < lo + interpolatorLatency)
    {
        // Less history than one kernel spans: only a write longer than a block gets here.
        finishRead(out, 0, n);
        return;
    }
    const uint64_t hi = uint64_t(a) - interpolatorLatency;
    const double k = double(std::clamp<uint64_t>(total >= a ? 0 : a - total, lo, hi));
    // Every position k with fraction 0.
    double* q = this->scratch.data();
    vQZV_currentSIMD->vFill(q, k, count);
    vQZV_currentSIMD->vFill(out, 0.0, count);
    interpolate(ip.kernel, RingSpan<double>(*this->ring, src, kMaxTaps), q, out, count, ip.tapsBefore);
    finishRead(out, count, n);
}

template <typename T>
void QZVInterpolatedDelay<T>::readAtDelays(const T* src, const T* delays, T* out, uint32_t n, T available)
{
    const QZVInterpolatorOS<double>& ip = interpolator;
    if (!this->ready || ip.kernel == nullptr)
    {
        QZVDelay<T>::readAtDelays(src, delays, out, n, available);
        return;
    }
    const uint32_t count = this->clampCount(n);
    const uint32_t a = availableWithin(available, this->ring->getLength() - count);
    const double x0 = double(a) - double(this->baseDelay) - double(interpolatorLatency);
    if (a < ip.tapsBefore + interpolatorLatency)
    {
        finishRead(out, 0, n);
        return;
    }
    const double lo = double(ip.tapsBefore), hi = double(a) - double(interpolatorLatency);
    double* q = this->scratch.data();
    readPositions(delays, x0, lo, hi, q, out, count); // out may hold the delays: they are used up
    interpolate(ip.kernel, RingSpan<double>(*this->ring, src, kMaxTaps), q, out, count, ip.tapsBefore);
    finishRead(out, count, n);
}

template class QZVDelay<float>;
template class QZVDelay<double>;
template class QZVInterpolatedDelay<double>;

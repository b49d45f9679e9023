// Our converters beside two general-purpose resampling libraries on the same stereo signal: a 2x
// round trip (48 to 96 to 48 kHz) and 44.1 to 48 kHz, in streaming blocks of base-rate frames.
//   ours:  QZVOversampler at quality 1 (as the HQ mode runs it) for the round trip, QZVSRC at
//          quality 0 (as the DSP host runs it) for 44.1 to 48 kHz, float and double filtering.
//   soxr:  the HQ recipe (SOXR_HQ), one thread, planar float in and out (our own layout).
//   lsr:   libsamplerate SRC_SINC_BEST_QUALITY, interleaved float (its only layout; the signal is
//          interleaved before timing, so no conversion is charged to it).
// The counter cpu_per_ch_s is CPU seconds per channel-second of base-rate audio; the ratios between
// rows of one conversion compare the converters.

#include <benchmark/benchmark.h>

#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/QZVOversampler.h"
#include "dsp/QZVSRC.h"

namespace {

constexpr uint32_t kChannels = 2;

float tone(uint32_t c, uint32_t i, double rate)
{
    return float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / rate + 0.7 * double(c)));
}

void fillTone(QZVAudioBuffer<float>& b, uint32_t n, double rate)
{
    for (uint32_t c = 0; c < b.mNumChannels; ++c)
        for (uint32_t i = 0; i < n; ++i)
            b.getChannel(c)[i] = tone(c, i, rate);
}

std::vector<float> interleavedTone(uint32_t n, double rate)
{
    std::vector<float> x(size_t(n) * kChannels);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < kChannels; ++c)
            x[size_t(i) * kChannels + c] = tone(c, i, rate);
    return x;
}

// Base-rate frames per iteration, counted in channel-seconds; CPU seconds per channel-second.
void report(benchmark::State& state, uint32_t frames, double baseRate, uint64_t produced, double expectedPerCall)
{
    const double channelSeconds = double(frames) * kChannels / baseRate;
    state.counters["cpu_per_ch_s"] = benchmark::Counter(
        channelSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations()) * frames * kChannels);
    // A converter that stalled or ran away would make its time meaningless. Libraries that work in
    // chunks of their own emit unevenly, so only a long run is checked.
    const double perCall = double(produced) / double(state.iterations());
    if (state.iterations() >= 1000 && std::fabs(perCall - expectedPerCall) > 0.05 * expectedPerCall)
        state.SkipWithError("output frame count does not follow the ratio");
}

// Runs step (one block, returning the frames it produced) for a second of base-rate audio, so every
// converter is timed in its steady state, past its start-up delay and first allocations.
template <typename Step>
void warmUp(Step&& step, uint32_t block, double baseRate)
{
    for (double done = 0.0; done < baseRate; done += block)
        benchmark::DoNotOptimize(step());
}

// ---- ours

void BM_Ours_RoundTrip2x(benchmark::State& state)
{
    const uint32_t block = static_cast<uint32_t>(state.range(0));
    QZVOversampler os;
    os.setup(block, kChannels, 2, 1, 48000);
    QZVAudioBuffer<float> in(kChannels, block), high(kChannels, os.mUp.mDestCapacity),
        out(kChannels, os.mDown.mDestCapacity);
    fillTone(in, block, 48000);
    const auto step = [&] {
        uint32_t nHigh = 0, nOut = 0;
        os.mUp.processSrc(in, block, high, nHigh);
        os.mDown.processSrc(high, nHigh, out, nOut);
        benchmark::DoNotOptimize(out.getChannel(0)[0]);
        return nOut;
    };
    warmUp(step, block, 48000);
    uint64_t produced = 0;
    for (auto _ : state)
        produced += step();
    report(state, block, 48000, produced, block);
}

template <typename T>
void BM_Ours_44k1To48k(benchmark::State& state)
{
    const uint32_t block = static_cast<uint32_t>(state.range(0));
    QZVSRC<T> src;
    src.setup(&block, nullptr, kChannels, 0, 0, 44100, 48000);
    QZVAudioBuffer<float> in(kChannels, block), out(kChannels, src.mDestCapacity);
    fillTone(in, block, 44100);
    const auto step = [&] {
        uint32_t n = 0;
        src.processSrc(in, block, out, n);
        benchmark::DoNotOptimize(out.getChannel(0)[0]);
        return n;
    };
    warmUp(step, block, 44100);
    uint64_t produced = 0;
    for (auto _ : state)
        produced += step();
    report(state, block, 44100, produced, block * 48000.0 / 44100.0);
}

// ---- libsoxr

class Soxr
{
public:
    Soxr(double from, double to, uint32_t maxOut) : mOut(kChannels, std::vector<float>(maxOut))
    {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        mSoxr = soxr_create(from, to, kChannels, &error, &io, &quality, &runtime);
        for (uint32_t c = 0; c < kChannels; ++c)
            mOutPointers[c] = mOut[c].data();
        if (error)
            mSoxr = nullptr;
    }
    ~Soxr() { soxr_delete(mSoxr); }
    Soxr(const Soxr&) = delete;
    Soxr& operator=(const Soxr&) = delete;

    bool ok() const { return mSoxr != nullptr; }

    // Feeds all n frames (planar); returns the frames written to out().
    size_t process(const float* const* in, size_t n)
    {
        const float* position[kChannels];
        for (uint32_t c = 0; c < kChannels; ++c)
            position[c] = in[c];
        size_t total = 0;
        const size_t capacity = mOut[0].size();
        while (n > 0 || total == 0)
        {
            float* outPosition[kChannels];
            for (uint32_t c = 0; c < kChannels; ++c)
                outPosition[c] = mOutPointers[c] + total;
            size_t used = 0, written = 0;
            soxr_process(mSoxr, position, n, &used, outPosition, capacity - total, &written);
            total += written;
            n -= used;
            for (uint32_t c = 0; c < kChannels; ++c)
                position[c] += used;
            if (used == 0 && written == 0)
                break;
        }
        return total;
    }
    const float* const* out() const { return mOutPointers; }

private:
    soxr_t mSoxr = nullptr;
    std::vector<std::vector<float>> mOut;
    float* mOutPointers[kChannels] = {};
};

void BM_Soxr_RoundTrip2x(benchmark::State& state)
{
    const uint32_t block = static_cast<uint32_t>(state.range(0));
    Soxr up(48000, 96000, 4 * block + 4096), down(96000, 48000, 2 * block + 4096);
    if (!up.ok() || !down.ok())
    {
        state.SkipWithError("soxr_create failed");
        return;
    }
    QZVAudioBuffer<float> in(kChannels, block);
    fillTone(in, block, 48000);
    const auto step = [&] {
        const size_t nOut = down.process(up.out(), up.process(in.mChannels.data(), block));
        benchmark::DoNotOptimize(down.out()[0][0]);
        return nOut;
    };
    warmUp(step, block, 48000);
    uint64_t produced = 0;
    for (auto _ : state)
        produced += step();
    report(state, block, 48000, produced, block);
}

void BM_Soxr_44k1To48k(benchmark::State& state)
{
    const uint32_t block = static_cast<uint32_t>(state.range(0));
    Soxr src(44100, 48000, 2 * block + 4096);
    if (!src.ok())
    {
        state.SkipWithError("soxr_create failed");
        return;
    }
    QZVAudioBuffer<float> in(kChannels, block);
    fillTone(in, block, 44100);
    const auto step = [&] {
        const size_t n = src.process(in.mChannels.data(), block);
        benchmark::DoNotOptimize(src.out()[0][0]);
        return n;
    };
    warmUp(step, block, 44100);
    uint64_t produced = 0;
    for (auto _ : state)
        produced += step();
    report(state, block, 44100, produced, block * 48000.0 / 44100.0);
}

// ---- libsamplerate

class Lsr
{
public:
    Lsr(double ratio, uint32_t maxOut) : mRatio(ratio), mOut(size_t(maxOut) * kChannels)
    {
        int error = 0;
        mState = src_new(SRC_SINC_BEST_QUALITY, kChannels, &error);
        if (error)
            mState = nullptr;
    }
    ~Lsr()
    {
        if (mState)
            src_delete(mState);
    }
    Lsr(const Lsr&) = delete;
    Lsr& operator=(const Lsr&) = delete;

    bool ok() const { return mState != nullptr; }

    // Feeds all n interleaved frames; returns the frames written to out().
    size_t process(const float* in, size_t n)
    {
        size_t total = 0;
        const size_t capacity = mOut.size() / kChannels;
        while (n > 0)
        {
            SRC_DATA d{};
            d.data_in = in;
            d.input_frames = long(n);
            d.data_out = mOut.data() + total * kChannels;
            d.output_frames = long(capacity - total);
            d.src_ratio = mRatio;
            d.end_of_input = 0;
            if (src_process(mState, &d) != 0 || (d.input_frames_used == 0 && d.output_frames_gen == 0))
                break;
            total += size_t(d.output_frames_gen);
            n -= size_t(d.input_frames_used);
            in += size_t(d.input_frames_used) * kChannels;
        }
        return total;
    }
    const float* out() const { return mOut.data(); }

private:
    double mRatio;
    SRC_STATE* mState = nullptr;
    std::vector<float> mOut;
};

void BM_Lsr_RoundTrip2x(benchmark::State& state)
{
    const uint32_t block = static_cast<uint32_t>(state.range(0));
    Lsr up(2.0, 4 * block + 4096), down(0.5, 2 * block + 4096);
    if (!up.ok() || !down.ok())
    {
        state.SkipWithError("src_new failed");
        return;
    }
    const std::vector<float> in = interleavedTone(block, 48000);
    const auto step = [&] {
        const size_t nOut = down.process(up.out(), up.process(in.data(), block));
        benchmark::DoNotOptimize(down.out()[0]);
        return nOut;
    };
    warmUp(step, block, 48000);
    uint64_t produced = 0;
    for (auto _ : state)
        produced += step();
    report(state, block, 48000, produced, block);
}

void BM_Lsr_44k1To48k(benchmark::State& state)
{
    const uint32_t block = static_cast<uint32_t>(state.range(0));
    Lsr src(48000.0 / 44100.0, 2 * block + 4096);
    if (!src.ok())
    {
        state.SkipWithError("src_new failed");
        return;
    }
    const std::vector<float> in = interleavedTone(block, 44100);
    const auto step = [&] {
        const size_t n = src.process(in.data(), block);
        benchmark::DoNotOptimize(src.out()[0]);
        return n;
    };
    warmUp(step, block, 44100);
    uint64_t produced = 0;
    for (auto _ : state)
        produced += step();
    report(state, block, 44100, produced, block * 48000.0 / 44100.0);
}

BENCHMARK(BM_Ours_RoundTrip2x)->Arg(64)->Arg(512);
BENCHMARK(BM_Soxr_RoundTrip2x)->Arg(64)->Arg(512);
BENCHMARK(BM_Lsr_RoundTrip2x)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(BM_Ours_44k1To48k, float)->Arg(147)->Arg(512);
BENCHMARK_TEMPLATE(BM_Ours_44k1To48k, double)->Arg(147)->Arg(512);
BENCHMARK(BM_Soxr_44k1To48k)->Arg(147)->Arg(512);
BENCHMARK(BM_Lsr_44k1To48k)->Arg(147)->Arg(512);

} // namespace

BENCHMARK_MAIN();

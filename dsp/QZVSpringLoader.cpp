#include "dsp/QZVSpringLoader.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <tuple>
#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>
#include <stdexcept>
#include <vector>

#include "dsp/QZVSRC.h"
#include "dsp/QZVStaticData.h"
#include "dsp/QZVZeroedStorage.h"

namespace
{

constexpr uint32_t kChunk = 16384;

// Thrown inside the loader when its owner has asked it to stop; caught by the loader itself.
struct LoaderStopped
{
};

void step(QZVSpringArea& area)
{
    if (area.stopRequested.load(std::memory_order_acquire))
        throw LoaderStopped{};
    if (area.onStep)
        area.onStep();
    if (area.stopRequested.load(std::memory_order_acquire))
        throw LoaderStopped{};
}

// One converter serves every response channel of a load: they share the file rate and the working
// rate, and a converter cleared between channels gives what a new one would. Its design is the
// costly part, so it is made once per load rather than once per channel.
struct Resampler
{
    double fileRate = 0.0;
    double workingRate = 0.0;
    double convertRate = 0.0; // the rate the responses are converted to; the working rate or near it
    std::unique_ptr<QZVSRC<double>> src;

    QZVSRC<double>& get(QZVSpringArea& area)
    {
        if (src == nullptr)
        {
            step(area);
            auto made = std::make_unique<QZVSRC<double>>();
            made->setup(&kChunk, nullptr, 1, 4, 1, fileRate, convertRate);
            src = std::move(made);
        }
        else
            src->reset(0.0);
        return *src;
    }
};

using Response = QZVVBConv<float>::Response;

// Made once and shared by every engine (their areas hold it); the registry below only remembers a
// layout while one of them does.
using SpringResponses = QZVSpringResponses;

struct LayoutKey
{
    double fileRate;
    double convertRate;
    float workingRate;
    int32_t blockLength;
    friend bool operator<(const LayoutKey& a, const LayoutKey& b)
    {
        return std::tie(a.fileRate, a.convertRate, a.workingRate, a.blockLength) <
               std::tie(b.fileRate, b.convertRate, b.workingRate, b.blockLength);
    }
};

struct Registry
{
    // Held while a layout is looked up or made: a second engine of the same layout waits for the
    // first one's responses instead of making them again.
    std::mutex mutex;
    std::map<LayoutKey, std::weak_ptr<const SpringResponses>> layouts;
};

Registry& registry()
{
    // Never destroyed: a loader may still be at work on its lane while the library's statics go.
    static Registry* const instance = new Registry;
    return *instance;
}

void transformInto(SpringResponses& made, QZVSpringArea& area, uint32_t slot, const float* taps, uint32_t frames,
                   float workingRate)
{
    step(area);
    const auto block = static_cast<uint32_t>(std::max(area.blockLength, int32_t(0)));
    made.responses[slot] = QZVVBConv<float>::transform(block, frames, taps, frames, workingRate);
    made.lengths[slot] = frames;
}

void resampleInto(SpringResponses& made, QZVSpringArea& area, uint32_t slot, const float* taps, uint32_t frames,
                  Resampler& resampler)
{
    QZVSRC<double>& src = resampler.get(area);
    const uint32_t chunks = (frames + kChunk - 1) / kChunk;
    QZVAudioBuffer<float> output(1, std::max<uint32_t>(1, src.mDestCapacity * chunks));
    QZVAudioBuffer<float> input(1, kChunk);
    QZVAudioBuffer<float> piece(1, std::max<uint32_t>(1, src.mDestCapacity));
    uint32_t total = 0;
    for (uint32_t start = 0; start < frames; start += kChunk)
    {
        const uint32_t n = std::min(kChunk, frames - start);
        // A converter whose setup did not succeed converts nothing: the slot then gets no samples.
        if (!src.mSetupSuccess || src.mMaxSourceLength < n)
            continue;
        step(area);
        std::copy(taps + start, taps + start + n, input.getChannel(0));
        uint32_t produced = 0;
        src.processSrc(input, n, piece, produced);
        std::copy(piece.getChannel(0), piece.getChannel(0) + produced, output.getChannel(0) + total);
        total += produced;
    }
    transformInto(made, area, slot, output.getChannel(0), total, static_cast<float>(resampler.workingRate));
}

void loadOne(SpringResponses& made, QZVSpringArea& area, const char* base, uint32_t firstSlot, Resampler& resampler)
{
    const std::string name = std::string(base) + (resampler.fileRate == 48000.0 ? "_48" : "_441");
    step(area);
    QZVAudioBuffer<float> ir(0, 0);
    if (QZVStaticData::GetPackedAudio(name.c_str(), ir, nullptr) != QZVStaticData::kPackedAudioLoaded ||
        ir.mNumChannels < 2)
        throw std::runtime_error("Spring Reverb Failed");
    for (uint32_t c = 0; c < 2; ++c)
    {
        if (resampler.convertRate == resampler.fileRate)
            transformInto(made, area, firstSlot + c, ir.getChannel(c), ir.mNumFrames,
                          static_cast<float>(resampler.workingRate));
        else
            resampleInto(made, area, firstSlot + c, ir.getChannel(c), ir.mNumFrames, resampler);
    }
}

// The layout's responses: the ones an engine already plays, else made here.
std::shared_ptr<const SpringResponses> responsesFor(QZVSpringArea& area, double workingRate)
{
    const SpringSource source = springSourceFor(workingRate);
    const LayoutKey key{source.fileRate, source.convertRate, static_cast<float>(workingRate), area.blockLength};
    step(area);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto found = r.layouts[key].lock())
        return found;
    auto made = std::make_shared<SpringResponses>();
    Resampler resampler;
    resampler.fileRate = source.fileRate;
    resampler.convertRate = source.convertRate;
    resampler.workingRate = workingRate;
    loadOne(*made, area, "s06_short", 0, resampler);
    loadOne(*made, area, "s06_long", 2, resampler);
    // Layouts nobody plays any more leave the registry.
    for (auto it = r.layouts.begin(); it != r.layouts.end();)
        it = it->second.expired() ? r.layouts.erase(it) : std::next(it);
    r.layouts[key] = made;
    return made;
}

} // namespace

namespace
{

// The larger term of the reduced ratio between two rates (floored to whole hertz, as the converter
// takes them): 1 for equal rates, k for whole multiples, max(L, M) otherwise.
uint64_t largestRatioTerm(double a, double b)
{
    if (!(a >= 1.0 && b >= 1.0 && a < 4294967296.0 && b < 4294967296.0))
        return UINT64_MAX;
    uint64_t x = static_cast<uint64_t>(a), y = static_cast<uint64_t>(b);
    uint64_t p = x, q = y;
    while (q != 0)
    {
        const uint64_t r = p % q;
        p = q;
        q = r;
    }
    return std::max(x / p, y / p);
}

} // namespace

namespace
{

// The fraction with the smallest terms in [lo, hi], 0 < lo <= hi: the Stern-Brocot search by
// continued fractions.
std::pair<uint64_t, uint64_t> simplestFraction(double lo, double hi, int depth = 0)
{
    const double a = std::floor(lo);
    if (a == lo || a + 1.0 <= hi || depth > 30)
        return {static_cast<uint64_t>(a == lo ? a : a + 1.0), 1};
    const auto [p, q] = simplestFraction(1.0 / (hi - a), 1.0 / (lo - a), depth + 1);
    return {static_cast<uint64_t>(a) * p + q, p};
}

} // namespace

SpringSource springSourceFor(double workingRate)
{
    // The family whose rate is the simpler ratio to the working rate: both are renders of the same
    // spring, and the converter's filter grows with that ratio's terms (from 44.1 kHz to 8, 16, 32
    // or 64 kHz they are 441 or 640, a prototype of over 10^5 taps; from 48 kHz, 6, 3, 3 and 4).
    const uint64_t to48 = largestRatioTerm(workingRate, 48000.0);
    const uint64_t to441 = largestRatioTerm(workingRate, 44100.0);
    const bool whole = workingRate == std::floor(workingRate);
    if (whole && std::min(to48, to441) <= kExactSpringTerm)
        return {to48 < to441 ? 48000.0 : 44100.0, static_cast<double>(static_cast<float>(workingRate))};

    // A rate with no simple ratio to either family (pulled up or down for video, or not whole): the
    // simplest ratio within kSpringRateTolerance. A response played that much faster or slower is
    // the same spring to the ear, and the converter stays small (44144.1 Hz takes the 44.1 kHz
    // files as they are, where the exact ratio 1001/1000 would need a prototype of 3 x 10^5 taps).
    SpringSource best{44100.0, 44100.0};
    uint64_t bestTerm = UINT64_MAX;
    for (const double fileRate : {44100.0, 48000.0})
    {
        const double x = workingRate / fileRate;
        const auto [p, q] = simplestFraction(x * (1.0 - kSpringRateTolerance), x * (1.0 + kSpringRateTolerance));
        const uint64_t term = std::max(p, q);
        if (p != 0 && term < bestTerm)
        {
            bestTerm = term;
            best = {fileRate, p == q ? fileRate : fileRate * double(p) / double(q)};
        }
    }
    return best;
}

bool springUses48k(double workingRate)
{
    return springSourceFor(workingRate).fileRate == 48000.0;
}

namespace
{

template <typename Body>
std::string guarded(QZVSpringArea& area, Body body)
{
    std::string error;
    try
    {
        body();
        return {};
    }
    catch (const LoaderStopped&)
    {
        error = "Spring loader stopped";
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    catch (...)
    {
        error = "Spring Reverb Failed";
    }
    // Half a reverb (short but not long, or one channel) would sound broken: keep none.
    for (auto& slot : area.slots)
        slot.reset();
    area.responses.reset();
    area.loaded.store(false, std::memory_order_release);
    return error;
}

void install(QZVSpringArea& area)
{
    for (uint32_t slot = 0; slot < 4; ++slot)
    {
        step(area);
        installSpringConvolver(area, slot, area.responses->responses[slot], area.responses->lengths[slot]);
    }
}

} // namespace

std::string loadSpringImpulseResponses(QZVSpringArea& area, double workingRate)
{
    area.loaded.store(false, std::memory_order_release);
    return guarded(area, [&] {
        area.responses = responsesFor(area, workingRate);
        install(area);
        step(area);
        area.loaded.store(true, std::memory_order_release);
    });
}

std::string acquireSpringResponses(QZVSpringArea& area, double workingRate, bool withSpare)
{
    area.loaded.store(false, std::memory_order_release);
    return guarded(area, [&] {
        area.responses = responsesFor(area, workingRate);
        // Before the area is published: from then on the audio thread may take the spare.
        if (withSpare)
            makeSpareSpringConvolvers(area);
        step(area);
        area.loaded.store(true, std::memory_order_release);
    });
}

std::string installSpringConvolvers(QZVSpringArea& area)
{
    if (area.responses == nullptr)
        return "Spring Reverb Failed";
    return guarded(area, [&] { install(area); });
}

void makeSpareSpringConvolvers(QZVSpringArea& area) noexcept
{
    const std::shared_ptr<const SpringResponses> responses = area.responses;
    if (responses == nullptr || responses->spare.load(std::memory_order_acquire) != nullptr)
        return;
    try
    {
        auto made = std::make_unique<QZVSpringConvolvers>();
        for (uint32_t slot = 0; slot < 4; ++slot)
        {
            step(area);
            auto convolver = std::make_unique<QZVVBConv<float>>(
                static_cast<uint32_t>(std::max(area.blockLength, int32_t(0))), responses->lengths[slot]);
            if (!convolver->useResponse(responses->responses[slot]))
                return;
            // Written through (zeroed, warmed up, cleared): its pages are resident.
            convolver->warmUp();
            made->slots[slot] = std::move(convolver);
        }
        QZVSpringConvolvers* none = nullptr;
        // Another loader of the layout may have been quicker: then ours goes.
        if (responses->spare.compare_exchange_strong(none, made.get(), std::memory_order_acq_rel))
            made.release();
    }
    catch (...)
    {
        // Stopped or out of memory: no spare.
    }
}

void QZVSpringLoader::start(std::shared_ptr<QZVSpringArea> area, double workingRate, bool install)
{
    if (mStarted || area == nullptr)
        return;
    mStarted = true;
    mArea = area;
    mWorker = std::make_unique<QZVSingleFunctionWorkThread>(QZVSingleFunctionWorkThread::Lane::loading);
    // The job owns a share of the area, so it may outlive this object (see stop).
    mWorker->post([area = std::move(area), workingRate, install]() mutable {
        // First the delay rings the engine was just built with, which the audio thread is about to
        // write; then whatever the responses' convolvers mapped.
        QZVMappedPages::makeResident(&area->stopRequested);
        if (install)
            loadSpringImpulseResponses(*area, workingRate);
        else
            acquireSpringResponses(*area, workingRate, true);
        QZVMappedPages::makeResident(&area->stopRequested);
        area.reset();
    });
}

void QZVSpringLoader::wait()
{
    if (mWorker != nullptr)
        mWorker->waitUntilIdle();
    mWorker.reset();
}

void QZVSpringLoader::stop()
{
    if (mArea != nullptr)
        mArea->stopRequested.store(true, std::memory_order_release);
    if (mWorker == nullptr)
        return;
    // A load under way stops at its next step; nobody waits for it.
    mWorker->abandon();
    mWorker.reset();
}

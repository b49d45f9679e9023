#include "dsp/QZVSpringLoader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "dsp/QZVSRC.h"
#include "dsp/QZVStaticData.h"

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
    std::unique_ptr<QZVSRC<double>> src;

    QZVSRC<double>& get(QZVSpringArea& area)
    {
        if (src == nullptr)
        {
            step(area);
            auto made = std::make_unique<QZVSRC<double>>();
            made->setup(&kChunk, nullptr, 1, 4, 1, fileRate, static_cast<double>(static_cast<float>(workingRate)));
            src = std::move(made);
        }
        else
            src->reset(0.0);
        return *src;
    }
};

void installResampled(QZVSpringArea& area, uint32_t slot, const float* taps, uint32_t frames, Resampler& resampler)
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
    step(area);
    installSpringConvolver(area, slot, output.getChannel(0), total, static_cast<float>(resampler.workingRate));
}

void loadOne(QZVSpringArea& area, const char* base, uint32_t firstSlot, Resampler& resampler)
{
    const std::string name = std::string(base) + (resampler.fileRate == 48000.0 ? "_48" : "_441");
    step(area);
    QZVAudioBuffer<float> ir(0, 0);
    if (QZVStaticData::GetPackedAudio(name.c_str(), ir, nullptr) != QZVStaticData::kPackedAudioLoaded ||
        ir.mNumChannels < 2)
        throw std::runtime_error("Spring Reverb Failed");
    for (uint32_t c = 0; c < 2; ++c)
    {
        if (resampler.workingRate == resampler.fileRate)
        {
            step(area);
            installSpringConvolver(area, firstSlot + c, ir.getChannel(c), ir.mNumFrames,
                                   static_cast<float>(resampler.workingRate));
        }
        else
            installResampled(area, firstSlot + c, ir.getChannel(c), ir.mNumFrames, resampler);
    }
}

// Threads of loaders whose owners let go of them before they finished. Each is joined once it has
// finished (checked whenever another is handed over) or when the library goes, by which time every
// one has been asked to stop.
class LoaderReaper
{
public:
    static LoaderReaper& instance()
    {
        static LoaderReaper reaper;
        return reaper;
    }

    void adopt(std::thread thread, std::shared_ptr<std::atomic<bool>> finished)
    {
        std::vector<std::thread> done;
        {
            std::lock_guard lock(mMutex);
            for (size_t i = 0; i < mThreads.size();)
            {
                if (mThreads[i].finished->load(std::memory_order_acquire))
                {
                    done.push_back(std::move(mThreads[i].thread));
                    mThreads.erase(mThreads.begin() + std::ptrdiff_t(i));
                }
                else
                    ++i;
            }
            mThreads.push_back({std::move(thread), std::move(finished)});
        }
        // Outside the lock: these have only their last instructions left.
        for (std::thread& t : done)
            t.join();
    }

    ~LoaderReaper()
    {
        for (Entry& e : mThreads)
            if (e.thread.joinable())
                e.thread.join();
    }

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex mMutex;
    std::vector<Entry> mThreads;
};

} // namespace

bool springUses48k(double workingRate)
{
    const double ratio = workingRate / 48000.0;
    return ratio == std::floor(ratio);
}

std::string loadSpringImpulseResponses(QZVSpringArea& area, double workingRate)
{
    area.loaded.store(false, std::memory_order_release);
    std::string error;
    try
    {
        Resampler resampler;
        resampler.fileRate = springUses48k(workingRate) ? 48000.0 : 44100.0;
        resampler.workingRate = workingRate;
        loadOne(area, "s06_short", 0, resampler);
        loadOne(area, "s06_long", 2, resampler);
        step(area);
        area.loaded.store(true, std::memory_order_release);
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
    return error;
}

void QZVSpringLoader::start(std::shared_ptr<QZVSpringArea> area, double workingRate)
{
    if (mThread.joinable() || mFinished != nullptr || area == nullptr)
        return;
    mArea = area;
    mFinished = std::make_shared<std::atomic<bool>>(false);
    // The thread owns a share of the area and its own finished flag, so it may outlive this object.
    mThread = std::thread([area = std::move(area), finished = mFinished, workingRate]() mutable {
        loadSpringImpulseResponses(*area, workingRate);
        area.reset();
        finished->store(true, std::memory_order_release);
    });
}

void QZVSpringLoader::wait()
{
    if (mThread.joinable())
        mThread.join();
}

void QZVSpringLoader::stop()
{
    if (mArea != nullptr)
        mArea->stopRequested.store(true, std::memory_order_release);
    if (!mThread.joinable())
        return;
    if (mFinished->load(std::memory_order_acquire))
        mThread.join();
    else
        LoaderReaper::instance().adopt(std::move(mThread), mFinished);
}

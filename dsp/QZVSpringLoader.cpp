#include "dsp/QZVSpringLoader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "dsp/QZVSRC.h"
#include "dsp/QZVStaticData.h"

namespace
{

constexpr uint32_t kChunk = 16384;

void installResampled(QZVSpringArea& area, uint32_t slot, const float* taps, uint32_t frames, double fileRate,
                      double workingRate)
{
    auto src = std::make_unique<QZVSRC<double>>();
    src->setup(&kChunk, nullptr, 1, 4, 1, fileRate, static_cast<double>(static_cast<float>(workingRate)));
    const uint32_t chunks = (frames + kChunk - 1) / kChunk;
    QZVAudioBuffer<float> output(1, std::max<uint32_t>(1, src->mDestCapacity * chunks));
    QZVAudioBuffer<float> input(1, kChunk);
    QZVAudioBuffer<float> piece(1, std::max<uint32_t>(1, src->mDestCapacity));
    uint32_t total = 0;
    for (uint32_t start = 0; start < frames; start += kChunk)
    {
        const uint32_t n = std::min(kChunk, frames - start);
        // A converter whose setup did not succeed converts nothing: the slot then gets no samples.
        if (!src->mSetupSuccess || src->mMaxSourceLength < n)
            continue;
        std::copy(taps + start, taps + start + n, input.getChannel(0));
        uint32_t produced = 0;
        src->processSrc(input, n, piece, produced);
        std::copy(piece.getChannel(0), piece.getChannel(0) + produced, output.getChannel(0) + total);
        total += produced;
    }
    installSpringConvolver(area, slot, output.getChannel(0), total, static_cast<float>(workingRate));
}

void loadOne(QZVSpringArea& area, const char* base, uint32_t firstSlot, double workingRate)
{
    const bool use48 = springUses48k(workingRate);
    const std::string name = std::string(base) + (use48 ? "_48" : "_441");
    const double fileRate = use48 ? 48000.0 : 44100.0;
    QZVAudioBuffer<float> ir(0, 0);
    if (QZVStaticData::GetPackedAudio(name.c_str(), ir, nullptr) != QZVStaticData::kPackedAudioLoaded ||
        ir.mNumChannels < 2)
        throw std::runtime_error("Spring Reverb Failed");
    for (uint32_t c = 0; c < 2; ++c)
    {
        if (workingRate == fileRate)
            installSpringConvolver(area, firstSlot + c, ir.getChannel(c), ir.mNumFrames, static_cast<float>(workingRate));
        else
            installResampled(area, firstSlot + c, ir.getChannel(c), ir.mNumFrames, fileRate, workingRate);
    }
}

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
        loadOne(area, "s06_short", 0, workingRate);
        loadOne(area, "s06_long", 2, workingRate);
        area.loaded.store(true, std::memory_order_release);
        return {};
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

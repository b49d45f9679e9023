// The shipped plug-in (processor and product engine) rendering as a host would: offline renders
// started right after the plug-in is created, and a feedback loop left at its maximum for minutes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"

namespace {

constexpr int kSpringAmount = 15;
constexpr int kFeedback = 16;
constexpr int kMix = 18;
constexpr int kSpringHold = 22;
constexpr int kTapeOnOff = 23;
constexpr int kFilterOnOff = 28;
constexpr int kSpringOnOff = 44;
constexpr int kHQMode = 48;

// The sanitizers run the engine many times slower: fewer renders and shorter runs there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using Channels = std::vector<std::vector<float>>;

// Builds the plug-in, sets the given normalised values before the first block and runs `input`
// (one channel, fed to both) through it in blocks; `offline` is what the host reports.
// A host's automation: from this sample on, the parameter at this normalised value.
struct Automation
{
    size_t sample;
    int index;
    float value;
};

Channels render(double rate, int block, bool offline, const std::vector<std::pair<int, float>>& values,
                const std::vector<float>& input, const std::vector<Automation>& automation = {})
{
    auto processor = std::make_unique<WYNAudioProcessor>();
    processor->setNonRealtime(offline);
    processor->prepareToPlay(rate, block);
    for (const auto& [index, value] : values)
        processor->getParameterByIndex(index)->setValue(value);

    Channels out(2, std::vector<float>(input.size(), 0.0f));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    size_t nextChange = 0;
    for (size_t s = 0, n = 0; s < input.size(); s += n)
    {
        for (; nextChange < automation.size() && automation[nextChange].sample <= s; ++nextChange)
            processor->getParameterByIndex(automation[nextChange].index)->setValue(automation[nextChange].value);
        // A block ends where the next change starts, as hosts split them.
        n = std::min<size_t>(size_t(block), input.size() - s);
        if (nextChange < automation.size())
            n = std::min(n, automation[nextChange].sample - s);
        buffer.setSize(2, int(n), false, false, true);
        for (int c = 0; c < 2; ++c)
            std::copy_n(input.begin() + std::ptrdiff_t(s), n, buffer.getWritePointer(c));
        processor->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy_n(buffer.getReadPointer(c), n, out[size_t(c)].begin() + std::ptrdiff_t(s));
    }
    return out;
}

double energy(const Channels& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (const auto& c : x)
        for (size_t i = from; i < std::min(to, c.size()); ++i)
            sum += double(c[i]) * double(c[i]);
    return sum;
}

// Keeps every core busy while it exists, so that the plug-in's background loading competes for
// the processor as it does in a busy session.
class Load
{
public:
    explicit Load(bool on)
    {
        if (!on)
            return;
        const unsigned n = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            mThreads.emplace_back([this] {
                volatile double x = 1.0;
                while (!mStop.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });
    }
    ~Load()
    {
        mStop = true;
        for (auto& t : mThreads)
            t.join();
    }

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

// An offline render (an export, a bounce, a command-line render) started the moment the plug-in
// exists: the spring is in from the first block, so every render of the same input is the same,
// on an idle machine and on a busy one. In real time the first blocks would go without the spring
// rather than wait for it.
TEST(ProcessorRender, OfflineRendersRightAfterCreationAreIdenticalWithTheSpring)
{
    struct Case
    {
        const char* name;
        double rate;
        std::vector<std::pair<int, float>> values;
        int renders;
    };
    // Spring fully in, no feedback, wet only: after the echoes only the spring's tail is left.
    const std::vector<std::pair<int, float>> spring = {
        {kSpringAmount, 1.0f}, {kSpringOnOff, 1.0f}, {kFeedback, 0.0f}, {kMix, 1.0f}};
    auto with = [&](std::vector<std::pair<int, float>> extra) {
        auto v = spring;
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    const Case cases[] = {
        {"48 kHz", 48000.0, spring, 6},
        {"44.1 kHz, Spring Hold from the start", 44100.0, with({{kSpringHold, 1.0f}}), 4},
        {"32 kHz (responses resampled)", 32000.0, spring, 4},
        {"48 kHz, HQ", 48000.0, with({{kHQMode, 1.0f}}), 2},
    };
    for (const Case& c : cases)
    {
        std::vector<float> input(size_t(c.rate * 3.0), 0.0f);
        input[0] = 1.0f;
        const Channels first = render(c.rate, 512, true, c.values, input);
        // The spring rings for seconds after the echoes (both below 2 s): its tail is there.
        EXPECT_GT(energy(first, size_t(c.rate * 2.0), input.size()), 1e-7) << c.name;
        const int renders = kSanitized ? 2 : c.renders;
        for (int r = 1; r < renders; ++r)
        {
            Load load(r % 2 == 1);
            const Channels again = render(c.rate, 512, true, c.values, input);
            EXPECT_TRUE(again == first) << c.name << ", render " << r;
        }
    }
}

// Instances share what every instance builds alike (the tape equaliser's window and first taps,
// the transforms' tables): instances built and rendering on two threads at once, while those
// tables are being made and handed out, sound exactly like one built alone, and so does one built
// while another holds the tables.
TEST(ProcessorRender, InstancesBuiltOnTwoThreadsAtOnceSoundLikeOneBuiltAlone)
{
    const double rate = 48000.0;
    std::vector<float> input(size_t(rate * (kSanitized ? 0.3 : 1.0)), 0.0f);
    uint32_t noise = 9;
    for (size_t i = 0; i < input.size() / 4; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        input[i] = 0.5f * float(int32_t(noise >> 8)) / float(1 << 23);
    }
    for (const bool hq : {false, true})
    {
        const std::vector<std::pair<int, float>> values = {{kHQMode, hq ? 1.0f : 0.0f}};
        const Channels alone = render(rate, 256, true, values, input);
        ASSERT_GT(energy(alone, 0, input.size()), 1e-3) << "hq " << hq;

        Channels results[2];
        std::atomic<int> ready{0};
        auto one = [&](int i) {
            // Both start building together, so both ask for the shared tables at once.
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            results[i] = render(rate, 256, true, values, input);
        };
        std::thread a(one, 0), b(one, 1);
        a.join();
        b.join();
        EXPECT_TRUE(results[0] == alone) << "hq " << hq;
        EXPECT_TRUE(results[1] == alone) << "hq " << hq;

        // One more while another instance is alive and holds the tables.
        auto holder = std::make_unique<WYNAudioProcessor>();
        holder->prepareToPlay(rate, 256);
        EXPECT_TRUE(render(rate, 256, true, values, input) == alone) << "hq " << hq;
    }
}

// HQ Mode switched during an offline render builds its engine in the background; offline the
// plug-in waits for it, so where the switch lands, and so the output, is the same every render, on
// an idle machine and on a busy one, and the sound is back once the switch's fades are done.
TEST(ProcessorRender, OfflineRendersWithHQSwitchedMidwayAreIdentical)
{
    const double rate = 48000.0;
    std::vector<float> input(size_t(rate * 2.5), 0.0f);
    uint32_t noise = 5;
    for (size_t i = 0; i < input.size(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const size_t t = i % 12000;
        input[i] = t < 1200 ? 0.5f * float(int32_t(noise >> 8)) / float(1 << 23) * std::exp(-float(t) / 300.0f) : 0.0f;
    }
    // On at 0.8 s (not on a block boundary), off again at 1.7 s.
    const std::vector<Automation> switches = {{38500, kHQMode, 1.0f}, {81600, kHQMode, 0.0f}};
    const Channels first = render(rate, 256, true, {}, input, switches);
    const int renders = kSanitized ? 2 : 3;
    for (int r = 1; r < renders; ++r)
    {
        Load load(r % 2 == 1);
        EXPECT_TRUE(render(rate, 256, true, {}, input, switches) == first) << "render " << r;
    }
    const double before = energy(first, size_t(rate * 0.5), size_t(rate * 0.8));
    ASSERT_GT(before, 1e-3);
    for (const double at : {38500.0 / rate, 81600.0 / rate})
        EXPECT_GT(energy(first, size_t((at + 0.15) * rate), size_t((at + 0.45) * rate)), 0.2 * before) << at;
}

// Feedback at 200 % with the tape and the filter off, a click in: the repeats keep going but no
// block of the plug-in's output ever leaves a stated bound (+12 dBFS), through minutes of audio.
// Each repeat used to be almost twice the one before.
TEST(ProcessorRender, MaximumFeedbackStaysBoundedThroughThePlugIn)
{
    for (const bool hq : {false, true})
    {
        const double rate = 44100.0;
        const int block = 512;
        auto processor = std::make_unique<WYNAudioProcessor>();
        processor->prepareToPlay(rate, block);
        for (const auto& [index, value] : std::vector<std::pair<int, float>>{
                 {kFeedback, 1.0f}, {kTapeOnOff, 0.0f}, {kFilterOnOff, 0.0f}, {kMix, 1.0f}, {kHQMode, hq ? 1.0f : 0.0f}})
            processor->getParameterByIndex(index)->setValue(value);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        // The values reach the engine with the first block; in real time the high-quality engine
        // is then built on the worker and faded in, so the click comes once it plays.
        buffer.clear();
        processor->processBlock(buffer, midi);
        processor->getPublicDSP()->waitForWorker();
        const int clickBlock = int(0.2 * rate) / block;

        const int blocks = int(rate * (kSanitized ? 10.0 : 120.0)) / block;
        float worst = 0.0f, lastSeconds = 0.0f;
        int worstBlock = -1;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            if (b == clickBlock)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample(c, 0, 1.0f);
            processor->processBlock(buffer, midi);
            float peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const float v = buffer.getSample(c, i);
                    peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : INFINITY;
                }
            if (peak > worst)
            {
                worst = peak;
                worstBlock = b;
            }
            if (b >= blocks - int(rate * 5.0) / block)
                lastSeconds = std::max(lastSeconds, peak);
        }
        EXPECT_LE(worst, 4.0f) << "hq " << hq << ", block " << worstBlock;
        EXPECT_GT(worst, 0.5f) << "hq " << hq;
        EXPECT_GT(lastSeconds, 0.5f) << "hq " << hq; // still repeating at the end
    }
}

} // namespace

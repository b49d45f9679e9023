#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "plugin/WYNPluginState.h"
#include "plugin/tests/ParameterSetFixture.h"

// Mutated state blobs fed to the state reader: whatever arrives, nothing crashes or hangs, every
// parameter stays on its grid within its range, and the plug-in state stays readable and
// writable.

namespace
{

using Bytes = std::string;

Bytes toBytes(const juce::MemoryBlock& block)
{
    return Bytes(static_cast<const char*>(block.getData()), block.getSize());
}

// Seed blobs: our own writer's output in a few states.
std::vector<Bytes> seedBlobs()
{
    std::vector<Bytes> seeds;
    ParameterSet set;
    WYNPluginState state;
    juce::MemoryBlock blob;
    writeStateBlob(state, set.pointers, blob);
    seeds.push_back(toBytes(blob));

    for (std::size_t i = 0; i < parameterCount; ++i)
        set[i].setValue(float((i * 13) % 29) / 28.0f);
    ParameterLockStates locks{};
    locks[1] = locks[33] = locks[70] = true;
    state.setParameterLockStates(locks);
    state.setMidiMap({{{MidiMessageType::Controller, 7}, 18}, {{MidiMessageType::Note, 60}, 19},
                      {{MidiMessageType::PitchBend, -1}, 2}});
    state.setLastPresetRecorded("8583f061-d9bf-4791-8c99-e2765c43590f");
    state.setAdvancedPaneOpen(1);
    writeStateBlob(state, set.pointers, blob);
    seeds.push_back(toBytes(blob));
    return seeds;
}

// Texts that tend to reach the interesting branches when spliced into the XML.
const char* const tokens[] = {
    "nan", "inf", "-inf", "1e309", "-1e38", "3.4e38", "1e-320", "0x10", "", "-0.0", "+0.5", "1.0000001",
    "&quot;", "&amp;", "&#0;", "&#x110000;", "&#xD800;", "&#99999999999;", "&bogus;", "<", ">", "\"", "'",
    "<PluginState/>", "<pluginstate InstantiationVersion=\"\"/>", "</MYPLUGINSETTINGS>",
    "<!DOCTYPE x>", "<![CDATA[<<>>]]>", "<!-- c -->", "<?pi x?>",
    "[[[1,7],18]]", "[[[1,7],71]]", "[[[1,2147483648],3]]", "[[[0,-1],70]]", "{\"0\":true}",
    "[[[[[[[[[[[[[[[[[[[[", "{\"0\":{\"0\":{\"0\":{}}}}", "\xC3", "\xF4\x90\x80\x80", "\xED\xA0\x80",
    "\x00", "_3=\"0.5\" _3=\"0.6\"", " _71=\"0.5\"", " _-1=\"0.5\"",
};

struct Mutator
{
    explicit Mutator(uint32_t seed) : random(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(random() % n); }

    void mutate(Bytes& b, const std::vector<Bytes>& seeds)
    {
        const int rounds = 1 + int(below(4));
        for (int r = 0; r < rounds; ++r)
        {
            switch (below(9))
            {
            case 0: // bit flips
                for (std::size_t k = 0, n = 1 + below(8); k < n && !b.empty(); ++k)
                    b[below(b.size())] ^= char(1u << below(8));
                break;
            case 1: // byte set to a random or a special value
                if (!b.empty())
                {
                    const char specials[] = {0, '<', '>', '"', '&', '/', '=', char(0xFF), char(0x80)};
                    b[below(b.size())] = below(2) ? specials[below(sizeof specials)] : char(random());
                }
                break;
            case 2: // truncation
                b.resize(below(b.size() + 1));
                break;
            case 3: // splice a piece of another blob (or this one) in place of a piece
            {
                const Bytes& other = seeds[below(seeds.size())];
                const std::size_t from = below(other.size());
                const std::size_t length = below(std::min<std::size_t>(other.size() - from, 200) + 1);
                const std::size_t at = below(b.size() + 1);
                const std::size_t replace = below(std::min<std::size_t>(b.size() - at, 200) + 1);
                b.replace(at, replace, other, from, length);
                break;
            }
            case 4: // length field
                if (b.size() >= 8)
                {
                    const uint32_t choices[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                                                uint32_t(b.size() - 9), uint32_t(b.size() - 8), uint32_t(b.size()),
                                                uint32_t(b.size() / 2), uint32_t(random())};
                    const uint32_t value = choices[below(std::size(choices))];
                    std::memcpy(b.data() + 4, &value, 4);
                }
                break;
            case 5: // magic number
                if (b.size() >= 4)
                    b[below(4)] = char(random());
                break;
            case 6: // a token spliced in at a random place, or in place of an attribute value
            {
                const Bytes token(tokens[below(std::size(tokens))]);
                const std::size_t quote = b.find('"', below(b.size() + 1));
                if (below(2) && quote != Bytes::npos)
                {
                    const std::size_t close = b.find('"', quote + 1);
                    b.replace(quote + 1, close == Bytes::npos ? 0 : close - quote - 1, token);
                }
                else
                {
                    b.insert(below(b.size() + 1), token);
                }
                break;
            }
            case 7: // delete a stretch
                if (!b.empty())
                {
                    const std::size_t at = below(b.size());
                    b.erase(at, below(std::min<std::size_t>(b.size() - at, 64) + 1));
                }
                break;
            default: // duplicate a stretch
                if (!b.empty())
                {
                    const std::size_t at = below(b.size());
                    b.insert(at, b.substr(at, below(64) + 1));
                }
                break;
            }
        }
    }

    std::mt19937 random;
};

void expectEveryParameterInRange(ParameterSet& set, std::size_t caseNumber)
{
    for (std::size_t i = 0; i < parameterCount; ++i)
    {
        const auto index = int32_t(i);
        const float plain = set[i].getSnappedValue();
        const float low = std::min(parameterMinimum(index), parameterMaximum(index));
        const float high = std::max(parameterMinimum(index), parameterMaximum(index));
        ASSERT_TRUE(plain >= low && plain <= high) << "case " << caseNumber << " parameter " << i << " plain " << plain;
        ASSERT_EQ(plain, snapPlainValue(index, plain)) << "case " << caseNumber << " parameter " << i;
        const float normalised = set[i].getValue();
        ASSERT_TRUE(std::isfinite(normalised)) << "case " << caseNumber << " parameter " << i;
        ASSERT_TRUE(normalised >= -1.0e-6f && normalised <= 1.0f + 1.0e-6f)
            << "case " << caseNumber << " parameter " << i << " normalised " << normalised;
    }
}

void runFuzzCases(int cases, uint32_t seed)
{
    const std::vector<Bytes> seeds = seedBlobs();
    Mutator mutator(seed);
    ParameterSet set;
    WYNPluginState state;
    int accepted = 0;

    for (int n = 0; n < cases; ++n)
    {
        Bytes blob = seeds[mutator.below(seeds.size())];
        mutator.mutate(blob, seeds);

        // An exact-size heap copy, so reading one byte too far is caught by the address sanitizer.
        std::vector<char> exact(blob.begin(), blob.end());
        const bool read = readStateBlob(exact.empty() ? nullptr : exact.data(), int(exact.size()), state, set.pointers);
        accepted += read ? 1 : 0;

        expectEveryParameterInRange(set, std::size_t(n));
        if (::testing::Test::HasFatalFailure())
            return;

        // Whatever the state now holds reads without trouble, and is written and read back whole.
        const MidiMap map = state.getMidiMap();
        for (const auto& [source, parameter] : map)
            ASSERT_TRUE(parameter >= 0 && parameter < int32_t(parameterCount)) << "case " << n;
        (void)state.getParameterLockStates();
        (void)state.isAdvancedPaneOpen(false);

        juce::MemoryBlock again;
        writeStateBlob(state, set.pointers, again);
        WYNPluginState copy;
        ParameterSet copySet;
        ASSERT_TRUE(readStateBlob(again.getData(), int(again.getSize()), copy, copySet.pointers)) << "case " << n;
        ASSERT_EQ(copy.getMidiMap(), map) << "case " << n;
    }
    std::printf("state fuzz, seed %u: %d of %d mutated blobs accepted\n", seed, accepted, cases);
    // The mutations must leave some blobs readable, or the reading paths went untested.
    EXPECT_GT(accepted, cases / 20);
    EXPECT_LT(accepted, cases);
}

} // namespace

TEST(PluginStateFuzz, MutatedBlobsNeverCrashHangOrLeaveAParameterOutOfRange)
{
    constexpr int cases = 4000;
    // Runs on a worker so that a hang fails the test instead of stalling the run.
    std::packaged_task<void()> task([] {
        runFuzzCases(cases, 0x5EEDu);
        runFuzzCases(cases / 4, 20261216u);
    });
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::minutes(5)) != std::future_status::ready)
    {
        std::fprintf(stderr, "state reader did not finish: hang\n");
        std::abort();
    }
    worker.join();
    done.get();
}

// The engine's hot state (what each block asks the caches for at its start) covers the small
// memory a block changes: every cache line of the engine's own small heap allocations that one
// block writes is on the list. A unit added later whose state is missing from the list shows here
// by the size of its allocation.
//
// A program of its own: it replaces the global allocation functions to see which memory the
// engine owns (every allocation made on the test's thread while the engine is built, minus those
// freed since). Every form of them is replaced, and they forward to malloc and free, which the
// sanitizers still watch.
// Storage from posix_memalign (the arrays of samples and coefficients) is not seen here; the
// list's own rule keeps those to arrays of at most QZVHotState::kSmallArrayBytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/QZV0052DSP.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

struct Allocation
{
    const unsigned char* start;
    size_t bytes;
};

// The allocations made on the recording thread while recording is on, by address; freed ones
// leave the map whichever thread frees them.
std::mutex gMutex;
std::map<const void*, size_t>* gLive = nullptr;
thread_local bool gRecording = false;
thread_local bool gInside = false;

void* allocate(size_t bytes, size_t alignment)
{
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(bytes != 0 ? bytes : 1);
    else if (posix_memalign(&p, alignment, bytes != 0 ? bytes : 1) != 0)
        p = nullptr;
    if (p == nullptr)
        throw std::bad_alloc();
    if (gRecording && !gInside)
    {
        gInside = true;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (gLive == nullptr)
                gLive = new std::map<const void*, size_t>;
            (*gLive)[p] = bytes;
        }
        gInside = false;
    }
    return p;
}

void release(void* p) noexcept
{
    if (p == nullptr)
        return;
    if (!gInside)
    {
        gInside = true;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (gLive != nullptr)
                gLive->erase(p);
        }
        gInside = false;
    }
    std::free(p);
}

void* tryAllocate(size_t bytes, size_t alignment) noexcept
{
    try
    {
        return allocate(bytes, alignment);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// f with the record locked; what f allocates or frees is not recorded.
template <typename F>
void withRecord(F f)
{
    gInside = true;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        f();
    }
    gInside = false;
}

} // namespace

void* operator new(size_t bytes) { return allocate(bytes, 0); }
void* operator new[](size_t bytes) { return allocate(bytes, 0); }
void* operator new(size_t bytes, std::align_val_t a) { return allocate(bytes, size_t(a)); }
void* operator new[](size_t bytes, std::align_val_t a) { return allocate(bytes, size_t(a)); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return tryAllocate(bytes, 0); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return tryAllocate(bytes, 0); }
void* operator new(size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept { return tryAllocate(bytes, size_t(a)); }
void* operator new[](size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return tryAllocate(bytes, size_t(a));
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

namespace {

// Allocations up to this size are the engine's small state; larger ones are rings, spectra and
// tables, read in order.
constexpr size_t kSmallAllocation = 4096;

struct HotCase
{
    const char* name;
    uint32_t highQuality;
    std::vector<std::pair<uint32_t, float>> settings; // plain values
};

void PrintTo(const HotCase& c, std::ostream* os)
{
    *os << c.name;
}

class HotState : public ::testing::TestWithParam<HotCase>
{
};

TEST_P(HotState, CoversTheSmallStateABlockWrites)
{
    constexpr uint32_t kBlock = 256;
    const HotCase& c = GetParam();
    withRecord([] {
        if (gLive != nullptr)
            gLive->clear();
    });
    gRecording = true;
    auto dsp = std::make_unique<QZV0052DSP>(qzv::test::hostConfig(48000.0, int32_t(kBlock)), c.highQuality);
    dsp->reset();
    gRecording = false;
    dsp->mSpring.waitForLoader();
    ASSERT_TRUE(dsp->mHotState.finished());
    ASSERT_GT(dsp->mHotState.lines(), 0u);
    for (const auto& [index, value] : c.settings)
        dsp->setParameter(index, true, value);

    QZVAudioBuffer<float> in(2, kBlock), out(2, kBlock), sidechain(0, 0);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    auto refill = [&] {
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < kBlock; ++i)
                in.getChannel(ch)[i] = noise(rng);
    };
    // Past the first blocks' ramps and the tape's first designs.
    for (int i = 0; i < 300; ++i)
    {
        refill();
        qzv::test::runBlock(*dsp, in, out, sidechain, kBlock);
    }

    std::vector<Allocation> owned;
    withRecord([&] {
        if (gLive != nullptr)
            for (const auto& [p, bytes] : *gLive)
                if (bytes <= kSmallAllocation)
                    owned.push_back({static_cast<const unsigned char*>(p), bytes});
    });
    ASSERT_FALSE(owned.empty());
    std::vector<std::vector<unsigned char>> before;
    before.reserve(owned.size());
    for (const Allocation& a : owned)
        before.emplace_back(a.start, a.start + a.bytes);

    refill();
    qzv::test::runBlock(*dsp, in, out, sidechain, kBlock);

    size_t changedLines = 0;
    std::map<size_t, size_t> missedBySize; // allocation size -> lines written but not listed
    for (size_t k = 0; k < owned.size(); ++k)
    {
        const Allocation& a = owned[k];
        for (size_t o = 0; o < a.bytes; ++o)
        {
            if (a.start[o] == before[k][o])
                continue;
            ++changedLines;
            if (!dsp->mHotState.covers(a.start + o))
                ++missedBySize[a.bytes];
            // On to the next line.
            const auto line = reinterpret_cast<uintptr_t>(a.start + o) / QZVHotState::kLineBytes;
            o = (line + 1) * QZVHotState::kLineBytes - reinterpret_cast<uintptr_t>(a.start) - 1;
        }
    }
    // The block does write small state (else the check would prove nothing).
    EXPECT_GT(changedLines, 0u);
    std::ostringstream missed;
    for (const auto& [bytes, lines] : missedBySize)
        missed << " " << lines << " line(s) in allocations of " << bytes << " bytes;";
    EXPECT_TRUE(missedBySize.empty()) << "written by a block but not prefetched:" << missed.str();
}

INSTANTIATE_TEST_SUITE_P(
    Engine, HotState,
    ::testing::Values(HotCase{"defaults", 0, {}},
                      // Binaural panning with spread, ping-pong, lofi and wobble: every stage of the
                      // panners and the tape in use.
                      HotCase{"everyStage", 0, {{wy_parameter::kPanBinauralAmount, 80.0f}, {wy_parameter::kPanSpread, 60.0f},
                                                {wy_parameter::kPingPong, 1.0f}, {wy_parameter::kTapeLofi, 100.0f},
                                                {wy_parameter::kTapeWobble, 100.0f}}},
                      HotCase{"highQuality", 1, {}}),
    [](const ::testing::TestParamInfo<HotCase>& param) { return std::string(param.param.name); });

} // namespace

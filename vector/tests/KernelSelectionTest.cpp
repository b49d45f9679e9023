// Processor detection against made-up CPUID values, kernel selection and installation, and the
// denormal guard.

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "vector/QZVCPUDetect.h"
#include "vector/QZVKernel.h"
#include "vector/QZVSSE41.h"
#include "vector/kernels/QZVAVX.h"
#include "vector/kernels/QZVAVX2FMA.h"
#include "vector/kernels/QZVAVX512F.h"
#include "vector/kernels/QZVAVXFMA.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

// A processor described bit by bit. Counts the CPUID executions so caching can be seen.
struct FakeCPU final : QZVCPUIDSource
{
    uint32_t highestLeaf = 0xD;
    uint32_t leaf1Ecx = 0, leaf1Edx = 0, leaf7Ebx = 0, leafDEax = 0;
    uint64_t xcr0 = 0;
    mutable int cpuidCalls = 0;

    Regs cpuid(uint32_t leaf, uint32_t) const override
    {
        ++cpuidCalls;
        Regs r;
        switch (leaf)
        {
        case 0: r.eax = highestLeaf; break;
        case 1: r.ecx = leaf1Ecx; r.edx = leaf1Edx; break;
        case 7: r.ebx = leaf7Ebx; break;
        case 0xD: r.eax = leafDEax; break;
        default: break;
        }
        return r;
    }
    uint64_t xgetbv(uint32_t) const override { return xcr0; }
};

constexpr uint32_t kBaseEdx = 0x3808001u | (1u << 26); // FPU CMOV MMX FXSR SSE, SSE2
constexpr uint32_t kSSE3 = 1u << 0, kSSSE3 = 1u << 9, kSSE41 = 1u << 19, kSSE42Popcnt = 0x900000u;
constexpr uint32_t kOSXSAVE = 1u << 27, kAVX = 1u << 28, kFMA3 = 1u << 12;
constexpr uint32_t kAVX2 = 1u << 5, kAVX512F = 1u << 16;

// The processor that passes every test up to and including `level`.
FakeCPU cpuAtLevel(int level)
{
    FakeCPU c;
    if (level >= 1) c.leaf1Edx = 0x3808001u;
    if (level >= 2) c.leaf1Edx = kBaseEdx;
    if (level >= 3) c.leaf1Ecx |= kSSE3;
    if (level >= 4) c.leaf1Ecx |= kSSSE3;
    if (level >= 5) c.leaf1Ecx |= kSSE41;
    if (level >= 6) c.leaf1Ecx |= kSSE42Popcnt;
    if (level >= 7) { c.leaf1Ecx |= kOSXSAVE | kAVX; c.xcr0 = 0x6; }
    if (level >= 8) c.leaf7Ebx |= kAVX2;
    if (level >= 9) { c.leaf7Ebx |= kAVX512F; c.leafDEax = 0x60; c.xcr0 = 0xE6; }
    return c;
}

int detect(const FakeCPU& c)
{
    int cache = -1;
    return QZVCPUDetect::instrset_detect(c, cache);
}

TEST(CPUDetect, EveryRowOfTheLevelTable)
{
    for (int level = 0; level <= 9; ++level)
        EXPECT_EQ(detect(cpuAtLevel(level)), level) << "processor built for level " << level;
}

TEST(CPUDetect, EachTestStopsAtTheLevelBelowIt)
{
    struct Case
    {
        const char* what;
        int expected;
        void (*spoil)(FakeCPU&);
    };
    const Case cases[] = {
        {"no CPUID leaves", 0, [](FakeCPU& c) { c.highestLeaf = 0; }},
        {"no MMX", 0, [](FakeCPU& c) { c.leaf1Edx &= ~(1u << 23); }},
        {"no SSE2", 1, [](FakeCPU& c) { c.leaf1Edx &= ~(1u << 26); }},
        {"no SSE3", 2, [](FakeCPU& c) { c.leaf1Ecx &= ~kSSE3; }},
        {"no SSSE3", 3, [](FakeCPU& c) { c.leaf1Ecx &= ~kSSSE3; }},
        {"no SSE4.1", 4, [](FakeCPU& c) { c.leaf1Ecx &= ~kSSE41; }},
        {"SSE4.1 without POPCNT", 5, [](FakeCPU& c) { c.leaf1Ecx &= ~(1u << 23); }},
        {"no OSXSAVE", 6, [](FakeCPU& c) { c.leaf1Ecx &= ~kOSXSAVE; }},
        {"AVX state not enabled by the OS", 6, [](FakeCPU& c) { c.xcr0 = 0x2; }},
        {"no AVX bit", 6, [](FakeCPU& c) { c.leaf1Ecx &= ~kAVX; }},
        {"no AVX2", 7, [](FakeCPU& c) { c.leaf7Ebx &= ~kAVX2; }},
        {"highest leaf below 7", 7, [](FakeCPU& c) { c.highestLeaf = 6; }},
        {"no AVX-512 state components", 8, [](FakeCPU& c) { c.leafDEax = 0x20; }},
        {"highest leaf below 0xD", 8, [](FakeCPU& c) { c.highestLeaf = 0xC; }},
        {"state components but no AVX512F", 8, [](FakeCPU& c) { c.leaf7Ebx &= ~kAVX512F; }},
        {"OS does not save the ZMM registers", 8, [](FakeCPU& c) { c.xcr0 = 0x66; }},
    };
    for (const auto& tc : cases)
    {
        FakeCPU c = cpuAtLevel(9);
        tc.spoil(c);
        EXPECT_EQ(detect(c), tc.expected) << tc.what;
    }
}

TEST(CPUDetect, TheLevelIsCachedAndFeatureTestsNeedAVX)
{
    FakeCPU c = cpuAtLevel(8);
    c.leaf1Ecx |= kFMA3;
    int cache = -1;
    EXPECT_EQ(QZVCPUDetect::instrset_detect(c, cache), 8);
    const int callsAfterFirst = c.cpuidCalls;
    EXPECT_EQ(QZVCPUDetect::instrset_detect(c, cache), 8);
    EXPECT_EQ(c.cpuidCalls, callsAfterFirst);

    EXPECT_TRUE(QZVCPUDetect::hasFMA3(c, 8));
    EXPECT_FALSE(QZVCPUDetect::hasFMA3(c, 6)); // below AVX the bit is not consulted
    EXPECT_FALSE(QZVCPUDetect::hasFMA4(c, 6));
    EXPECT_FALSE(QZVCPUDetect::hasXOP(c, 6));

    // The real processor: a level, cached, and this machine at least runs SSE4.1.
    EXPECT_EQ(QZVCPUDetect::instrset_detect(), QZVCPUDetect::instrset_detect());
    EXPECT_GE(QZVCPUDetect::instrset_detect(), 5);
}

TEST(KernelSelection, EveryLevelGetsItsClass)
{
    // Without FMA3 every level from AVX up runs QZVAVX; with it, AVX2 and AVX-512F have their own.
    struct Row { int level; bool fma; const std::type_info* kernel; };
    const Row rows[] = {
        {5, false, &typeid(QZVSSE41)}, {5, true, &typeid(QZVSSE41)},   {6, false, &typeid(QZVSSE41)},
        {6, true, &typeid(QZVSSE41)},  {7, false, &typeid(QZVAVX)},    {7, true, &typeid(QZVAVXFMA)},
        {8, false, &typeid(QZVAVX)},   {8, true, &typeid(QZVAVX2FMA)}, {9, false, &typeid(QZVAVX)},
        {9, true, &typeid(QZVAVX512F)}, {10, false, &typeid(QZVAVX)},  {10, true, &typeid(QZVAVX512F)},
    };
    for (const Row& r : rows)
    {
        std::unique_ptr<QZVSIMD> k(GetSIMDFor(r.level, r.fma));
        ASSERT_NE(k, nullptr) << r.level;
        EXPECT_EQ(typeid(*k), *r.kernel) << "level " << r.level << " fma " << r.fma;
    }
    for (int level = 0; level < 5; ++level)
        for (bool fma : {false, true})
            EXPECT_EQ(std::unique_ptr<QZVSIMD>(GetSIMDFor(level, fma)), nullptr) << level;
}

TEST(KernelSelection, ReselectionRefusesWhatTheProcessorLacks)
{
    using qzv::detail::canInstall;
    EXPECT_FALSE(canInstall(9, true, 8, true));  // level above the processor's
    EXPECT_FALSE(canInstall(7, true, 8, false)); // FMA asked, not there
    EXPECT_TRUE(canInstall(7, false, 8, false));
    EXPECT_TRUE(canInstall(5, false, 9, true)); // a narrower kernel on a wide processor
    EXPECT_FALSE(canInstall(4, false, 9, true)); // no kernel exists below SSE4.1
    EXPECT_FALSE(canInstall(0, false, 9, true));
}

TEST(KernelSelection, SSE41InstalledOnRequestWithItsShape)
{
    ASSERT_TRUE(vQZV_vSSETestInit(5, false));
    EXPECT_EQ(typeid(*vQZV_currentSIMD.get()), typeid(QZVSSE41));
    EXPECT_EQ(vQZV_currentSIMD->getAlignment(), 16u);
    EXPECT_EQ(vQZV_currentSIMD->getNumParallel(static_cast<const float*>(nullptr)), 4u);
    EXPECT_EQ(vQZV_currentSIMD->getNumParallel(static_cast<const double*>(nullptr)), 2u);

    alignas(64) float buffer[16];
    EXPECT_TRUE(vQZV_currentSIMD->getIsAligned(buffer + 4)); // 16 bytes in: aligned for SSE
    EXPECT_FALSE(vQZV_currentSIMD->getIsAligned(buffer + 1));
    EXPECT_TRUE(vQZV_currentSIMD->getIsAligned(reinterpret_cast<double*>(buffer + 4)));

    // A kernel another thread might still be inside survives the replacement.
    const QZVSIMD* before = vQZV_currentSIMD.get();
    ASSERT_TRUE(vQZV_wrapperReset());
    EXPECT_NE(vQZV_currentSIMD.get(), before);
    EXPECT_EQ(before->getAlignment(), 16u);

    EXPECT_FALSE(vQZV_vSSETestInit(QZVCPUDetect::instrset_detect() + 1, false));
    EXPECT_FALSE(vQZV_vSSETestInit(4, false));
    EXPECT_NE(vQZV_currentSIMD.get(), nullptr);
    EXPECT_NO_THROW(vQZV_requireSIMD());
}

TEST(KernelSelection, AnEmptySlotReportsTheMissingInstructionSet)
{
    QZVSIMDPointer slot;
    EXPECT_FALSE(slot);
    // On this processor creation succeeds; an empty slot is what a processor below SSE4.1 leaves.
    vQZV_createSIMD(slot);
    EXPECT_TRUE(slot);
    vQZV_destroySIMD(slot);
    EXPECT_FALSE(slot);

    // A processor below SSE4.1: creation fails with the library's message and leaves the slot
    // empty, and asking the empty slot for a kernel reports the same.
    for (int level : {0, 4})
    {
        try
        {
            qzv::detail::createSIMDFor(slot, level, false);
            FAIL() << "level " << level << " must be refused";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "vQZV: CPU does not support SSE3");
        }
        EXPECT_FALSE(slot);
        EXPECT_THROW(qzv::detail::requireIn(slot), std::runtime_error);
    }
    qzv::detail::createSIMDFor(slot, 6, false);
    EXPECT_EQ(typeid(qzv::detail::requireIn(slot)), typeid(QZVSSE41));
    vQZV_destroySIMD(slot);
}

// The processor-state operations, through the installed kernel.
class ControlWord : public ::testing::Test
{
protected:
    void SetUp() override { original = _mm_getcsr(); }
    void TearDown() override { _mm_setcsr(original); }
    unsigned original = 0;
};

TEST_F(ControlWord, MaskAndReadWrite)
{
    const QZVSIMD& k = vQZV_requireSIMD();
    EXPECT_EQ(k.getDAZFTZMask(), 0x8040);
    k.setCSR(0x1F80 | 0x8040);
    EXPECT_EQ(k.getCSR(), 0x1F80 | 0x8040);
    // Reserved bits never reach the register (loading them would fault).
    k.setCSR(int64_t(0xFFFF0000) | 0x1F80);
    EXPECT_EQ(k.getCSR(), 0x1F80);
    k.setDAZFTZ(true);
    EXPECT_EQ(k.getCSR() & 0x8040, 0x8040);
    k.setDAZFTZ(false);
    EXPECT_EQ(k.getCSR() & 0x8040, 0);
}

TEST_F(ControlWord, SentryRestoresWhatItFound)
{
    const QZVSIMD& k = vQZV_requireSIMD();
    // Only FTZ on: both on inside, FTZ only again after.
    k.setCSR(0x1F80 | 0x8000);
    {
        vQZV_dazftzSentry guard;
        EXPECT_EQ(k.getCSR() & 0x8040, 0x8040);
        // A denormal result is flushed inside the guard.
        volatile float tiny = 1e-38f;
        volatile float flushed = tiny * 1e-5f;
        EXPECT_EQ(flushed, 0.0f);
        // Exception flags raised inside are cleared again by the restore.
        volatile float zero = 0.0f;
        volatile float inf = 1.0f / zero;
        (void)inf;
        EXPECT_NE(k.getCSR() & 0x4, 0);
        {
            vQZV_dazftzSentry inner; // bits already on: writes nothing
            EXPECT_EQ(k.getCSR() & 0x8040, 0x8040);
        }
        EXPECT_NE(k.getCSR() & 0x4, 0) << "the inner guard must not have restored anything";
    }
    EXPECT_EQ(k.getCSR(), 0x1F80 | 0x8000);

    // Both already on: nothing written either way, so raised flags stay.
    k.setCSR(0x1F80 | 0x8040);
    {
        vQZV_dazftzSentry guard;
        volatile float zero = 0.0f;
        volatile float inf = 1.0f / zero;
        (void)inf;
    }
    EXPECT_EQ(k.getCSR(), 0x1F80 | 0x8040 | 0x4);
}

} // namespace

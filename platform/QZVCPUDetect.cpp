#include "platform/QZVCPUDetect.h"

#include <cpuid.h>

namespace {

struct ProcessorSource final : QZVCPUIDSource
{
    Regs cpuid(uint32_t leaf, uint32_t subleaf) const override
    {
        Regs r;
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }

    uint64_t xgetbv(uint32_t reg) const override
    {
        uint32_t lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(reg));
        return (uint64_t(hi) << 32) | lo;
    }
};

int processLevelCache = -1;

bool bit(uint32_t value, unsigned b) { return (value >> b) & 1u; }

} // namespace

const QZVCPUIDSource& QZVCPUIDSource::processor()
{
    static const ProcessorSource source;
    return source;
}

int QZVCPUDetect::instrset_detect(const QZVCPUIDSource& source, int& cache)
{
    if (cache >= 0)
        return cache;

    cache = 0;
    const auto leaf0 = source.cpuid(0, 0);
    const uint32_t highestLeaf = leaf0.eax;
    if (highestLeaf == 0)
        return cache;

    const auto leaf1 = source.cpuid(1, 0);
    const uint32_t edx = leaf1.edx, ecx = leaf1.ecx;

    if ((edx & 0x3808001u) != 0x3808001u) return cache; // FPU, CMOV, MMX, FXSR, SSE
    cache = 1;
    if (!bit(edx, 26)) return cache; // SSE2
    cache = 2;
    if (!bit(ecx, 0)) return cache; // SSE3
    cache = 3;
    if (!bit(ecx, 9)) return cache; // SSSE3
    cache = 4;
    if (!bit(ecx, 19)) return cache; // SSE4.1
    cache = 5;
    if ((ecx & 0x900000u) != 0x900000u) return cache; // SSE4.2 and POPCNT
    cache = 6;
    if (!bit(ecx, 27)) return cache; // OSXSAVE: XGETBV is usable
    const uint64_t xcr0 = source.xgetbv(0);
    if ((xcr0 & 0x6u) != 0x6u) return cache; // the OS saves the SSE and AVX registers
    if (!bit(ecx, 28)) return cache; // AVX
    cache = 7;
    // Leaves above the highest one reported return garbage on some processors: ask only for
    // leaves that exist.
    if (highestLeaf < 7) return cache;
    const auto leaf7 = source.cpuid(7, 0);
    if (!bit(leaf7.ebx, 5)) return cache; // AVX2
    cache = 8;
    if (highestLeaf < 0xD) return cache;
    const auto leafD = source.cpuid(0xD, 0);
    if ((leafD.eax & 0x60u) != 0x60u) return cache; // the processor has the AVX-512 state components
    // ...and has AVX-512F, and the OS saves opmask and all 512-bit registers (XCR0 bits 5-7).
    if (!bit(leaf7.ebx, 16)) return cache;
    if ((xcr0 & 0xE0u) != 0xE0u) return cache;
    cache = 9;
    return cache;
}

bool QZVCPUDetect::hasFMA3(const QZVCPUIDSource& source, int level)
{
    return level >= 7 && bit(source.cpuid(1, 0).ecx, 12);
}

bool QZVCPUDetect::hasFMA4(const QZVCPUIDSource& source, int level)
{
    return level >= 7 && bit(source.cpuid(0x80000001u, 0).ecx, 16);
}

bool QZVCPUDetect::hasXOP(const QZVCPUIDSource& source, int level)
{
    return level >= 7 && bit(source.cpuid(0x80000001u, 0).ecx, 11);
}

int QZVCPUDetect::instrset_detect()
{
    // Once, under the guard of a function-local static: a first call may come from any thread.
    static const int level = instrset_detect(QZVCPUIDSource::processor(), processLevelCache);
    return level;
}
bool QZVCPUDetect::hasFMA3() { return hasFMA3(QZVCPUIDSource::processor(), instrset_detect()); }
bool QZVCPUDetect::hasFMA4() { return hasFMA4(QZVCPUIDSource::processor(), instrset_detect()); }
bool QZVCPUDetect::hasXOP() { return hasXOP(QZVCPUIDSource::processor(), instrset_detect()); }

namespace qzv::cpu {

bool hasAvx2() noexcept
{
    return QZVCPUDetect::instrset_detect() >= 8;
}

bool hasAvx2Fma() noexcept
{
    static const bool fma = hasAvx2() && QZVCPUDetect::hasFMA3();
    return fma;
}

bool hasAvx512F() noexcept
{
    return QZVCPUDetect::instrset_detect() >= 9;
}

} // namespace qzv::cpu

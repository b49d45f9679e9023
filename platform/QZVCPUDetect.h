#pragma once

#include <cstdint>

// Where processor identification comes from. The real source executes CPUID and XGETBV; tests
// feed made-up register values through the same interface.
struct QZVCPUIDSource
{
    struct Regs
    {
        uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    };
    virtual ~QZVCPUIDSource() = default;
    virtual Regs cpuid(uint32_t leaf, uint32_t subleaf) const = 0;
    virtual uint64_t xgetbv(uint32_t reg) const = 0;

    static const QZVCPUIDSource& processor();
};

// Instruction-set level of the processor, 0 to 9 (5 = SSE4.1, 7 = AVX, 8 = AVX2, 9 = AVX-512F),
// and the feature bits that take part in choosing a kernel. The one answer to what this processor
// runs: the vector kernel is chosen by it, and the hand-vectorised loops below ask it too.
struct QZVCPUDetect
{
    // The level, cached for the life of the process.
    static int instrset_detect();
    static bool hasFMA3();
    static bool hasFMA4();
    static bool hasXOP();

    // The same tests against any source; `cache` works as the process-wide cache does (-1 = unknown).
    static int instrset_detect(const QZVCPUIDSource& source, int& cache);
    static bool hasFMA3(const QZVCPUIDSource& source, int level);
    static bool hasFMA4(const QZVCPUIDSource& source, int level);
    static bool hasXOP(const QZVCPUIDSource& source, int level);
};

// The instruction sets the hand-vectorised loops (sanitizing, FFT passes, SLEEF's wide forms)
// may use, from the detection above: decided on the first call, the same for the life of the
// process, safe to call from static initialisation and from any thread.
namespace qzv::cpu {
bool hasAvx2() noexcept;    // level 8 or more
bool hasAvx2Fma() noexcept; // AVX2 and FMA3
bool hasAvx512F() noexcept; // level 9
} // namespace qzv::cpu

// The main job until the plug-in exists: which vector kernel this processor gets, and how fast a
// few of its operations run against a plain loop.

#include <chrono>
#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

#include "vector/QZVArray.h"
#include "vector/QZVCPUDetect.h"
#include "vector/QZVKernel.h"

namespace {

// Takes a reference because typeid looks through one to the object's own class when the type is
// polymorphic, so a derived kernel is named rather than its base.
std::string className(const QZVSIMD& k)
{
    int status = 0;
    // The demangler returns a malloc'd buffer, hence free as the deleter; on failure it returns
    // null and the deleter is not run.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(k).name(), nullptr, nullptr, &status),
                                                std::free);
    // The chosen characters are copied into the returned string before name releases its buffer.
    return status == 0 ? name.get() : typeid(k).name();
}

// Elements per nanosecond of f over n elements, best of a few timed rounds.
template <typename F>
double elementsPerNs(unsigned n, F&& f)
{
    using Clock = std::chrono::steady_clock;
    double best = 0;
    for (int round = 0; round < 5; ++round)
    {
        constexpr int reps = 2000;
        const auto t0 = Clock::now();
        for (int r = 0; r < reps; ++r)
            f();
        const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
        // Interruptions only lengthen a round, so the highest rate is the least disturbed one.
        // With n = 4096 a round covers 8,192,000 elements; if it took 1,000,000 ns the rate would
        // be 8.19.
        best = std::max(best, double(n) * reps / ns);
    }
    return best;
}

// Keeps the compiler from deleting a loop whose results nobody reads.
template <typename T>
void keep(const T& value)
{
    // Emits no instruction, but claims to read value and touch memory, so earlier stores must be
    // completed and later loads repeated.
    asm volatile("" : : "r,m"(value) : "memory");
}

} // namespace

int main()
{
    const int level = QZVCPUDetect::instrset_detect();
    const bool fma = QZVCPUDetect::hasFMA3();
    // Null means no kernel was chosen, so this test has to precede each use of the kernel below.
    const QZVSIMD* k = vQZV_currentSIMD.get();
    if (k == nullptr)
    {
        std::printf("level %d: this processor lacks SSE4.1; no vector kernel can run\n", level);
        return 1;
    }

    std::printf("instruction-set level  %d\n", level);
    std::printf("FMA3                   %s\n", fma ? "yes" : "no");
    std::printf("kernel class           %s\n", className(*k).c_str());
    std::printf("alignment              %u bytes\n", k->getAlignment());
    // The null pointers carry no data; their type alone selects float or double.
    std::printf("lanes                  %u float, %u double\n", k->getNumParallel(static_cast<const float*>(nullptr)),
                k->getNumParallel(static_cast<const double*>(nullptr)));

    constexpr unsigned n = 4096;
    QZVArray<float> a(n, 0.5f), b(n, 0.25f), c(n, 0.125f), out(n, true);
    float dot = 0;

    std::printf("\n%-26s %12s %12s\n", "operation (4096 floats)", "kernel el/ns", "loop el/ns");
    const double kMulAdd = elementsPerNs(n, [&] {
        vQZV_currentSIMD->vMulAdd(a.data(), b.data(), c.data(), out.data(), n);
        keep(out[n - 1]);
    });
    const double lMulAdd = elementsPerNs(n, [&] {
        // Each element comes to 0.5 * 0.25 + 0.125 = 0.25.
        for (unsigned i = 0; i < n; ++i)
            out[i] = a[i] * b[i] + c[i];
        keep(out[n - 1]);
    });
    std::printf("%-26s %12.2f %12.2f\n", "vMulAdd", kMulAdd, lMulAdd);

    const double kDot = elementsPerNs(n, [&] {
        vQZV_currentSIMD->dotProduct(a.data(), b.data(), &dot, n);
        keep(dot);
    });
    const double lDot = elementsPerNs(n, [&] {
        // Float additions keep their order unless the build permits reassociation, which can hold
        // this loop to one lane. The sum is 4096 * 0.125 = 512.
        float s = 0;
        for (unsigned i = 0; i < n; ++i)
            s += a[i] * b[i];
        dot = s;
        keep(dot);
    });
    std::printf("%-26s %12.2f %12.2f\n", "dotProduct", kDot, lDot);
    return 0;
}

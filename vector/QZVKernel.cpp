#include "vector/QZVKernel.h"

#include <mutex>
#include <new>
#include <type_traits>
#include <stdexcept>
#include <vector>

#include "vector/QZVCPUDetect.h"
#include "vector/QZVSSE41.h"
#include "vector/kernels/QZVAVX.h"
#include "vector/kernels/QZVAVX2FMA.h"
#include "vector/kernels/QZVAVX512F.h"
#include "vector/kernels/QZVAVXFMA.h"

QZVSIMDPointer vQZV_currentSIMD;

namespace {

constexpr const char* kNoSSE41 = "vQZV: CPU does not support SSE3";

// The kernel class that suits (level, fma), handed to make as a std::type_identity; null below
// level 5.
template <typename Make>
QZVSIMD* kernelFor(int level, bool fma, Make make)
{
    if (level < 5)
        return nullptr;
    if (level < 7)
        return make(std::type_identity<QZVSSE41>{});
    // Without FMA3 every level from AVX up gets QZVAVX.
    if (!fma)
        return make(std::type_identity<QZVAVX>{});
    if (level >= 9)
        return make(std::type_identity<QZVAVX512F>{});
    if (level == 8)
        return make(std::type_identity<QZVAVX2FMA>{});
    return make(std::type_identity<QZVAVXFMA>{});
}

// The kernel the library installs at load. It lives in static storage that is never given back:
// a host may end its process (exit from another thread, or Xlib's error handler on its message
// thread) while its audio thread is still inside our process call, and that call reads the kernel
// until the process is gone; nor does a host that unloads the library leave it on the heap.
const QZVSIMD* processKernel = nullptr;

QZVSIMD* makeProcessKernel(int level, bool fma)
{
    return kernelFor(level, fma, [](auto type) -> QZVSIMD* {
        using Kernel = typename decltype(type)::type;
        alignas(Kernel) static unsigned char storage[sizeof(Kernel)];
        return ::new (static_cast<void*>(storage)) Kernel();
    });
}

// Kernels replaced while the process runs. A kernel holds only a vtable pointer, and replacements
// happen only in tests and diagnostics, so keeping them costs nothing worth reclaiming early.
// The list is never destroyed itself, so the exit handler can still reach it whatever the order of
// static destruction.
std::mutex retiredMutex;
std::vector<QZVSIMD*>& retiredKernels()
{
    static auto* retired = new std::vector<QZVSIMD*>();
    return *retired;
}

void retire(QZVSIMD* k)
{
    if (k == nullptr || k == processKernel)
        return;
    std::lock_guard<std::mutex> lock(retiredMutex);
    retiredKernels().push_back(k);
}

// Static initialisation of the library: install the process kernel, for good (nothing undoes this
// at exit). A processor below SSE4.1 leaves the pointer empty; vQZV_requireSIMD reports it where a
// kernel is first needed.
struct KernelLifetime
{
    bool supported = false;

    KernelLifetime()
    {
        QZVSIMD* kernel = makeProcessKernel(QZVCPUDetect::instrset_detect(), QZVCPUDetect::hasFMA3());
        processKernel = kernel;
        vQZV_currentSIMD.exchange(kernel);
        supported = kernel != nullptr;
    }
};

KernelLifetime kernelLifetime;

} // namespace

QZVSIMD* GetSIMDFor(int level, bool fma)
{
    return kernelFor(level, fma, [](auto type) -> QZVSIMD* { return new typename decltype(type)::type(); });
}

void vQZV_createSIMD(QZVSIMDPointer& destination)
{
    qzv::detail::createSIMDFor(destination, QZVCPUDetect::instrset_detect(), QZVCPUDetect::hasFMA3());
}

void qzv::detail::createSIMDFor(QZVSIMDPointer& destination, int level, bool fma)
{
    if (level < 5)
    {
        retire(destination.exchange(nullptr));
        throw std::runtime_error(kNoSSE41);
    }
    retire(destination.exchange(GetSIMDFor(level, fma)));
}

void vQZV_destroySIMD(QZVSIMDPointer& destination)
{
    retire(destination.exchange(nullptr));
    std::lock_guard<std::mutex> lock(retiredMutex);
    for (QZVSIMD* k : retiredKernels())
        delete k;
    retiredKernels().clear();
}

bool qzv::detail::canInstall(int level, bool fma, int processorLevel, bool processorHasFMA3)
{
    if (processorLevel < level)
        return false;
    if (fma && !processorHasFMA3)
        return false;
    return level >= 5;
}

bool vQZV_vSSETestInit(int level, bool fma)
{
    if (!qzv::detail::canInstall(level, fma, QZVCPUDetect::instrset_detect(), QZVCPUDetect::hasFMA3()))
        return false;
    retire(vQZV_currentSIMD.exchange(GetSIMDFor(level, fma)));
    return true;
}

bool vQZV_wrapperReset()
{
    return vQZV_vSSETestInit(QZVCPUDetect::instrset_detect(), QZVCPUDetect::hasFMA3());
}

const QZVSIMD& vQZV_requireSIMD() { return qzv::detail::requireIn(vQZV_currentSIMD); }

const QZVSIMD& qzv::detail::requireIn(const QZVSIMDPointer& slot)
{
    const QZVSIMD* k = slot.get();
    if (k == nullptr)
        throw std::runtime_error(kNoSSE41);
    return *k;
}

#pragma once

#include <atomic>

#include "vector/QZVSIMD.h"

// The process-wide kernel pointer. Every caller goes through it for every operation
// (vQZV_currentSIMD->vAdd(...)) and never keeps a copy, so a replaced kernel serves the next call.
// It is atomic so that a replacement while other threads run is not a data race; replaced kernels
// are retired, not deleted, until process exit, because another thread may still be inside one.
class QZVSIMDPointer
{
public:
    const QZVSIMD* operator->() const noexcept { return kernel.load(std::memory_order_acquire); }
    const QZVSIMD* get() const noexcept { return kernel.load(std::memory_order_acquire); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    // Installs a kernel and returns the previous one (the caller decides its fate).
    QZVSIMD* exchange(QZVSIMD* k) noexcept { return kernel.exchange(k, std::memory_order_acq_rel); }

private:
    std::atomic<QZVSIMD*> kernel{nullptr};
};

extern QZVSIMDPointer vQZV_currentSIMD;

// A new kernel of the class that suits (level, fma), owned by the caller; null below level 5.
QZVSIMD* GetSIMDFor(int level, bool fma);

// Detects the processor and installs its kernel in destination. Throws std::runtime_error
// "vQZV: CPU does not support SSE3" below SSE4.1, leaving destination empty.
void vQZV_createSIMD(QZVSIMDPointer& destination);

// Deletes the kernel in destination and every kernel retired by a replacement.
void vQZV_destroySIMD(QZVSIMDPointer& destination);

// Replaces the current kernel by the one for (level, fma) when the processor supports them.
// Returns false, changing nothing, when it does not, or when level is below 5 (no kernel exists).
bool vQZV_vSSETestInit(int level, bool fma);

// Reinstalls the kernel for the processor's own level and FMA support.
bool vQZV_wrapperReset();

// The current kernel, for code that builds things (allocations, DSP construction). On a processor
// the library cannot run on, this is where the failure surfaces, as std::runtime_error
// "vQZV: CPU does not support SSE3", rather than terminating the host while it loads the library.
const QZVSIMD& vQZV_requireSIMD();

namespace qzv::detail {
// The re-selection rule against a given processor, so tests can play any processor.
bool canInstall(int level, bool fma, int processorLevel, bool processorHasFMA3);
// Creation for a given processor level and FMA support; throws as vQZV_createSIMD does.
void createSIMDFor(QZVSIMDPointer& destination, int level, bool fma);
// The kernel in a slot, or the failure a missing kernel means.
const QZVSIMD& requireIn(const QZVSIMDPointer& slot);
} // namespace qzv::detail

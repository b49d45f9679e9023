/*
 * Lists the kernels with their shapes and creates those this processor can run. allKernels()
 * queries the processor and leaves the factory empty where a requirement is missing; liveKernels()
 * skips those entries and returns one owned instance of each other kernel, in the same order.
 */
#include "vector/tests/KernelHarness.h"

#include "vector/QZVCPUDetect.h"
#include "vector/QZVSSE41.h"
#include "vector/kernels/QZVAVX.h"
#include "vector/kernels/QZVAVX2FMA.h"
#include "vector/kernels/QZVAVX512F.h"
#include "vector/kernels/QZVAVXFMA.h"

namespace qzv::test {

std::vector<KernelUnderTest> allKernels()
{
    std::vector<KernelUnderTest> k;
    const int level = QZVCPUDetect::instrset_detect();
    const bool fma = QZVCPUDetect::hasFMA3();
    // An empty factory means the kernel must not be created here; name and shape are still listed.
    k.push_back({"QZVSSE41", level >= 5 ? std::function<QZVSIMD*()>([] { return new QZVSSE41(); }) : nullptr,
                 sse41Shape()});
    k.push_back({"QZVAVX", level >= 7 ? std::function<QZVSIMD*()>([] { return new QZVAVX(); }) : nullptr,
                 avxShape(false)});
    // At level 7 without FMA3, QZVAVX is live and this one is not.
    k.push_back({"QZVAVXFMA", level >= 7 && fma ? std::function<QZVSIMD*()>([] { return new QZVAVXFMA(); }) : nullptr,
                 avxShape(true)});
    k.push_back({"QZVAVX2FMA", level >= 8 && fma ? std::function<QZVSIMD*()>([] { return new QZVAVX2FMA(); }) : nullptr,
                 avx2fmaShape()});
    k.push_back({"QZVAVX512F", level >= 9 && fma ? std::function<QZVSIMD*()>([] { return new QZVAVX512F(); }) : nullptr,
                 avx512Shape()});
    return k;
}

std::vector<LiveKernel> liveKernels()
{
    std::vector<LiveKernel> live;
    for (auto& k : allKernels())
        if (k.make)
            live.push_back({k.name, std::unique_ptr<QZVSIMD>(k.make()), k.shape});
    return live;
}

} // namespace qzv::test

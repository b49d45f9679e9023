// The SSE4.1 kernel. Compiled on its own with -msse4.1 -ffp-contract=off: the generic kernel body
// is included inside this file's namespace, so none of its inline helpers can be merged by the
// linker with a copy compiled for another instruction set.

#include "vector/simd/KernelPrelude.h"

#include "vector/QZVSSE41.h"

#define QZV_KERNEL_NS qzv_sse41
#define QZV_KERNEL_CLASS QZVSSE41

namespace qzv_sse41 {

#include "vector/simd/VecScalar.h"
#include "vector/simd/VecInt128.h"
#include "vector/simd/VecSSE.h"

struct Config
{
    template <typename T>
    using Vec = std::conditional_t<std::is_same_v<T, float>, VF4, VD2>;
    template <typename T>
    using Wide = Vec<T>;
    static constexpr unsigned alignment = 16;
    static constexpr uintptr_t alignMask = alignment - 1;
    static constexpr bool fused = false;

    // Block shapes that decide the last bits of a result (element counts unless noted).
    template <typename T> static constexpr bool isFloat = std::is_same_v<T, float>;
    template <typename T> static constexpr unsigned meanAccumulators = 1;
    template <typename T> static constexpr unsigned sumSqAccumulators = 4;
    template <typename T> static constexpr unsigned dotAccumulators = isFloat<T> ? 2 : 4;
    template <typename T> static constexpr unsigned crossfadeBlock = isFloat<T> ? 8 : 4;
    template <typename T> static constexpr unsigned tabiBlock = isFloat<T> ? 16 : 8;
    template <typename T> static constexpr unsigned triNormBlock = isFloat<T> ? 4 : 2;
    template <typename T> static constexpr unsigned zvMulAddInterleavedBlock = isFloat<T> ? 4 : 2; // complex values
    template <typename T> static constexpr unsigned zvMulAddSplitBlock = 4;
    template <typename T> static constexpr unsigned zvMulAdd2Block = isFloat<T> ? 4 : 2;
    template <typename T> static constexpr unsigned signedThresholdBlock = isFloat<T> ? 4 : 2;
    template <typename T> static constexpr unsigned threshSignedConstBlock = isFloat<T> ? 16 : 8;
    template <typename T> static constexpr unsigned interpQuadBlock = isFloat<T> ? 16 : 8;
    template <typename T> static constexpr unsigned polyBlock = isFloat<T> ? 4 : 2;
    static constexpr bool triNormHalfUpInBlocks = true; // r = floor(x + 0.5) in whole blocks

    // Vectors per step where body and remainder agree: two hide latency at 128 bits without
    // bloating the remainder.
    static constexpr unsigned elementwiseVecs = 2;
    template <typename T> static constexpr unsigned scalarAddVecs = 2;
    template <typename T> static constexpr unsigned scalarMulVecs = 2;
    template <typename T> static constexpr unsigned scalarMulAddVecs = 2;
    static constexpr unsigned productPairVecs = 2; // vMulMul, vSubMul
    static constexpr unsigned clipVecs = 2;
    static constexpr unsigned signSplitVecs = 2;
    static constexpr unsigned midSideVecs = 2;
    static constexpr unsigned intVecs = 4; // 128-bit integer vectors
};

#include "vector/simd/Frame.h"

} // namespace qzv_sse41

#include "vector/simd/Ops101.h"
#include "vector/simd/Ops102.h"
#include "vector/simd/Ops103.h"
#include "vector/simd/Ops116.h"

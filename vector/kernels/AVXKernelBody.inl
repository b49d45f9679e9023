// The body shared by the two AVX kernels: 256-bit vectors and their block shapes, fused or not as
// the including translation unit says. Each unit defines QZV_KERNEL_NS, QZV_KERNEL_CLASS and
// QZV_KERNEL_FUSED, includes its class header, then this file once. Everything generic lands in
// that unit's own namespace, so no inline helper is shared with a unit built for another
// instruction set. No include guard on purpose.

#include "vector/simd/KernelPrelude.h"

namespace QZV_KERNEL_NS {

#include "vector/simd/VecScalar.h"
#include "vector/simd/VecInt128.h"
#include "vector/simd/VecAVX.h"
#if QZV_KERNEL_FUSED
#include "vector/simd/VecFMA.h"
#endif

struct Config
{
    template <typename T>
    using Vec = std::conditional_t<std::is_same_v<T, float>, VF8, VD4>;
    template <typename T>
    using Wide = Vec<T>;
    static constexpr unsigned alignment = 32;
    static constexpr uintptr_t alignMask = alignment - 1;
    static constexpr bool fused = QZV_KERNEL_FUSED;

    // Block shapes that decide the last bits of a result (element counts unless noted).
    template <typename T> static constexpr bool isFloat = std::is_same_v<T, float>;
    template <typename T> static constexpr unsigned meanAccumulators = 1;
    template <typename T> static constexpr unsigned sumSqAccumulators = 4;
    template <typename T> static constexpr unsigned dotAccumulators = isFloat<T> ? 2 : 4;
    template <typename T> static constexpr unsigned crossfadeBlock = isFloat<T> ? 16 : 8;
    template <typename T> static constexpr unsigned tabiBlock = isFloat<T> ? 32 : 16;
    template <typename T> static constexpr unsigned triNormBlock = isFloat<T> ? 8 : 4;
    template <typename T> static constexpr unsigned zvMulAddInterleavedBlock = isFloat<T> ? 8 : 4; // complex values
    template <typename T> static constexpr unsigned zvMulAddSplitBlock = 8;
    template <typename T> static constexpr unsigned zvMulAdd2Block = isFloat<T> ? 8 : 4;
    template <typename T> static constexpr unsigned signedThresholdBlock = isFloat<T> ? 8 : 4;
    template <typename T> static constexpr unsigned threshSignedConstBlock = isFloat<T> ? 32 : 16;
    template <typename T> static constexpr unsigned interpQuadBlock = isFloat<T> ? 32 : 16;
    template <typename T> static constexpr unsigned polyBlock = isFloat<T> ? 8 : 4;
    static constexpr bool triNormHalfUpInBlocks = false; // nearest, as in the remainder

    // Vectors per step where body and remainder agree.
    static constexpr unsigned elementwiseVecs = 1;
    template <typename T> static constexpr unsigned scalarAddVecs = isFloat<T> ? 2 : 4;
    template <typename T> static constexpr unsigned scalarMulVecs = 4;
    template <typename T> static constexpr unsigned scalarMulAddVecs = isFloat<T> ? 2 : 1;
    static constexpr unsigned productPairVecs = 2; // vMulMul, vSubMul
    static constexpr unsigned clipVecs = 4;
    static constexpr unsigned signSplitVecs = 4;
    static constexpr unsigned midSideVecs = 2;
    static constexpr unsigned intVecs = 4; // 128-bit integer vectors: AVX has no wider integer arithmetic
};

#include "vector/simd/Frame.h"

} // namespace QZV_KERNEL_NS

#include "vector/simd/Ops101.h"
#include "vector/simd/Ops102.h"
#include "vector/simd/Ops103.h"
#include "vector/simd/Ops116.h"

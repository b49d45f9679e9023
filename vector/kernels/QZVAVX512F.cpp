// The AVX-512 kernel. Compiled on its own with -mavx512f -mavx2 -mfma -ffp-contract=off and no
// other AVX-512 extension: without VL the 256-bit operations keep their VEX encodings, so they
// run on every processor that has AVX-512F.
//
// Two vector widths. The operations whose results must equal QZVAVX2FMA's keep the 256-bit
// vectors (Config::Vec, 32-byte test); the ones whose width either does not change a bit or is
// allowed to (dot products, decimating filters, table lookups, split complex multiply-adds) run
// on 512-bit vectors (Config::Wide, 64-byte test). 512-bit reductions fold the upper half onto
// the lower half and then sum as 256 bits.

#include "vector/kernels/QZVAVX512F.h"

#if !defined(__AVX512F__) || !defined(__AVX2__) || !defined(__FMA__) || defined(__AVX512VL__) || \
    defined(__AVX512DQ__) || defined(__AVX512BW__)
#error "QZVAVX512F.cpp must be compiled for AVX-512F, AVX2 and FMA3 alone (-mavx512f -mavx2 -mfma)"
#endif

#define QZV_KERNEL_NS qzv_avx512f
#define QZV_KERNEL_CLASS QZVAVX512F

#include "vector/simd/KernelPrelude.h"

namespace QZV_KERNEL_NS {

#include "vector/simd/VecScalar.h"
#include "vector/simd/VecInt128.h"
#include "vector/simd/VecAVX.h"
#include "vector/simd/VecFMA.h"
#include "vector/simd/VecAVX512.h"

struct Config
{
    template <typename T>
    using Vec = std::conditional_t<std::is_same_v<T, float>, VF8, VD4>;
    template <typename T>
    using Wide = std::conditional_t<std::is_same_v<T, float>, VF16, VD8>;
    static constexpr unsigned alignment = 64;
    static constexpr uintptr_t alignMask = alignment - 1;
    static constexpr bool fused = true;

    // Block shapes that decide the last bits of a result (element counts unless noted). Those of
    // the 256-bit operations are QZVAVX2FMA's.
    template <typename T> static constexpr bool isFloat = std::is_same_v<T, float>;
    template <typename T> static constexpr unsigned meanAccumulators = 1;
    template <typename T> static constexpr unsigned sumSqAccumulators = 4;
    template <typename T> static constexpr unsigned dotAccumulators = isFloat<T> ? 2 : 4; // of Wide
    template <typename T> static constexpr unsigned crossfadeBlock = isFloat<T> ? 16 : 8;
    template <typename T> static constexpr unsigned tabiBlock = 32; // Wide: 2 float or 4 double vectors
    template <typename T> static constexpr unsigned triNormBlock = isFloat<T> ? 8 : 4;
    template <typename T> static constexpr unsigned zvMulAddInterleavedBlock = isFloat<T> ? 8 : 4; // complex values
    template <typename T> static constexpr unsigned zvMulAddSplitBlock = 16;                       // Wide
    template <typename T> static constexpr unsigned zvMulAdd2Block = isFloat<T> ? 16 : 8;          // Wide
    template <typename T> static constexpr unsigned signedThresholdBlock = isFloat<T> ? 8 : 4;
    template <typename T> static constexpr unsigned threshSignedConstBlock = isFloat<T> ? 32 : 16;
    template <typename T> static constexpr unsigned interpQuadBlock = isFloat<T> ? 32 : 16;
    template <typename T> static constexpr unsigned polyBlock = isFloat<T> ? 16 : 8; // Wide
    static constexpr bool triNormHalfUpInBlocks = false;

    // Vectors per step where body and remainder agree (of Vec, or of Wide where the operation
    // runs wide).
    static constexpr unsigned elementwiseVecs = 1;
    template <typename T> static constexpr unsigned scalarAddVecs = isFloat<T> ? 2 : 4;
    template <typename T> static constexpr unsigned scalarMulVecs = isFloat<T> ? 2 : 4; // Wide
    template <typename T> static constexpr unsigned scalarMulAddVecs = isFloat<T> ? 2 : 1;
    static constexpr unsigned productPairVecs = 2;
    static constexpr unsigned clipVecs = 4;
    static constexpr unsigned signSplitVecs = 4;
    static constexpr unsigned midSideVecs = 2; // Wide
    static constexpr unsigned intVecs = 4;
};

#include "vector/simd/Frame.h"

} // namespace QZV_KERNEL_NS

#include "vector/simd/Ops101.h"
#include "vector/simd/Ops102.h"
#include "vector/simd/Ops103.h"
#include "vector/simd/Ops116.h"

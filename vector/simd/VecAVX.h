// 256-bit wrappers over AVX intrinsics: 8 float lanes or 4 double lanes. Nothing here needs AVX2:
// every lane permutation stays within what AVX offers (in-half shuffles, permute2f128).
// Included inside a kernel's namespace; no include guard on purpose.

struct VF8
{
    using Elem = float;
    using Mask = VF8;
    static constexpr unsigned lanes = 8;
    __m256 v;

    static VF8 load(const float* p) { return {_mm256_load_ps(p)}; }
    static VF8 loadu(const float* p) { return {_mm256_loadu_ps(p)}; }
    static void store(float* p, VF8 a) { _mm256_store_ps(p, a.v); }
    static void storeu(float* p, VF8 a) { _mm256_storeu_ps(p, a.v); }
    static VF8 set1(float x) { return {_mm256_set1_ps(x)}; }
    static VF8 zero() { return {_mm256_setzero_ps()}; }

    friend VF8 operator+(VF8 a, VF8 b) { return {_mm256_add_ps(a.v, b.v)}; }
    friend VF8 operator-(VF8 a, VF8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
    friend VF8 operator*(VF8 a, VF8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
    friend VF8 operator/(VF8 a, VF8 b) { return {_mm256_div_ps(a.v, b.v)}; }
};

struct VD4
{
    using Elem = double;
    using Mask = VD4;
    static constexpr unsigned lanes = 4;
    __m256d v;

    static VD4 load(const double* p) { return {_mm256_load_pd(p)}; }
    static VD4 loadu(const double* p) { return {_mm256_loadu_pd(p)}; }
    static void store(double* p, VD4 a) { _mm256_store_pd(p, a.v); }
    static void storeu(double* p, VD4 a) { _mm256_storeu_pd(p, a.v); }
    static VD4 set1(double x) { return {_mm256_set1_pd(x)}; }
    static VD4 zero() { return {_mm256_setzero_pd()}; }

    friend VD4 operator+(VD4 a, VD4 b) { return {_mm256_add_pd(a.v, b.v)}; }
    friend VD4 operator-(VD4 a, VD4 b) { return {_mm256_sub_pd(a.v, b.v)}; }
    friend VD4 operator*(VD4 a, VD4 b) { return {_mm256_mul_pd(a.v, b.v)}; }
    friend VD4 operator/(VD4 a, VD4 b) { return {_mm256_div_pd(a.v, b.v)}; }
};

// x86 max/min: (a > b) ? a : b and (a < b) ? a : b, so a NaN or a tie selects the second operand.
inline VF8 maxX(VF8 a, VF8 b) { return {_mm256_max_ps(a.v, b.v)}; }
inline VD4 maxX(VD4 a, VD4 b) { return {_mm256_max_pd(a.v, b.v)}; }
inline VF8 minX(VF8 a, VF8 b) { return {_mm256_min_ps(a.v, b.v)}; }
inline VD4 minX(VD4 a, VD4 b) { return {_mm256_min_pd(a.v, b.v)}; }

// Sign masks as float constants: an integer broadcast into a 256-bit register would want AVX2.
inline VF8 absBits(VF8 a) { return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
inline VD4 absBits(VD4 a) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }
inline VF8 negBits(VF8 a) { return {_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))}; }
inline VD4 negBits(VD4 a) { return {_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0))}; }
inline VF8 copySignBits(VF8 mag, VF8 sign)
{
    const __m256 s = _mm256_set1_ps(-0.0f);
    return {_mm256_or_ps(_mm256_andnot_ps(s, mag.v), _mm256_and_ps(s, sign.v))};
}
inline VD4 copySignBits(VD4 mag, VD4 sign)
{
    const __m256d s = _mm256_set1_pd(-0.0);
    return {_mm256_or_pd(_mm256_andnot_pd(s, mag.v), _mm256_and_pd(s, sign.v))};
}

// Ordered comparisons (false with a NaN) giving all-ones lanes where true; the signalling forms,
// as the 128-bit cmpltps and friends are.
inline VF8 cmpGt(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)}; }
inline VD4 cmpGt(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OS)}; }
inline VF8 cmpGe(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)}; }
inline VD4 cmpGe(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OS)}; }
inline VF8 cmpLt(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
inline VD4 cmpLt(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OS)}; }
inline VF8 cmpLe(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OS)}; }
inline VD4 cmpLe(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OS)}; }
// select(mask, a, b): b where the mask is set, a elsewhere.
inline VF8 select(VF8 mask, VF8 a, VF8 b) { return {_mm256_blendv_ps(a.v, b.v, mask.v)}; }
inline VD4 select(VD4 mask, VD4 a, VD4 b) { return {_mm256_blendv_pd(a.v, b.v, mask.v)}; }
inline VF8 andBits(VF8 a, VF8 b) { return {_mm256_and_ps(a.v, b.v)}; }
inline VD4 andBits(VD4 a, VD4 b) { return {_mm256_and_pd(a.v, b.v)}; }

inline VF8 floorX(VF8 a) { return {_mm256_round_ps(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)}; }
inline VD4 floorX(VD4 a) { return {_mm256_round_pd(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)}; }
inline VF8 truncX(VF8 a) { return {_mm256_round_ps(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }
inline VD4 truncX(VD4 a) { return {_mm256_round_pd(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }
inline VF8 roundEvenX(VF8 a) { return {_mm256_round_ps(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)}; }
inline VD4 roundEvenX(VD4 a) { return {_mm256_round_pd(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)}; }

// Lane access for the table reads, which go one element at a time (AVX has no gather).
inline void toArray(VF8 a, float* out) { _mm256_storeu_ps(out, a.v); }
inline void toArray(VD4 a, double* out) { _mm256_storeu_pd(out, a.v); }
inline VF8 fromArray(const float* p) { return {_mm256_loadu_ps(p)}; }
inline VD4 fromArray(const double* p) { return {_mm256_loadu_pd(p)}; }
// Truncating conversion to 32-bit integers, lane by lane (integer-indefinite out of range). The
// conversions work on the full floating vector; only the store touches integer data.
inline void truncToInts(VF8 a, int* out) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvttps_epi32(a.v)); }
inline void truncToInts(VD4 a, int* out) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(a.v)); }

// Horizontal sum in the fixed pairing: float ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7));
// double (l0 + l1) + (l2 + l3).
inline float hsum(VF8 a)
{
    alignas(32) float l[8];
    _mm256_store_ps(l, a.v);
    return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
}
inline double hsum(VD4 a)
{
    alignas(32) double l[4];
    _mm256_store_pd(l, a.v);
    return (l[0] + l[1]) + (l[2] + l[3]);
}

// hsum of eight (four) vectors at once, each bit for bit as hsum gives it: adjacent lanes, then
// adjacent pairs within each half, then the lower half plus the upper, always the lower lane as
// first operand; each addition serves several vectors. out receives one sum per vector, in order.
inline void hsumBatch(const VF8* v, float* out)
{
    const auto pairs = [](__m256 a, __m256 b) {
        return _mm256_add_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                             _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    // Per 128-bit half: vectors 0..3 (4..7), each the sum of its four lanes in that half.
    const __m256 q0 = pairs(pairs(v[0].v, v[1].v), pairs(v[2].v, v[3].v));
    const __m256 q1 = pairs(pairs(v[4].v, v[5].v), pairs(v[6].v, v[7].v));
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_permute2f128_ps(q0, q1, 0x20), _mm256_permute2f128_ps(q0, q1, 0x31)));
}
inline void hsumBatch(const VD4* v, double* out)
{
    const auto pairs = [](__m256d a, __m256d b) {
        return _mm256_add_pd(_mm256_unpacklo_pd(a, b), _mm256_unpackhi_pd(a, b));
    };
    const __m256d q0 = pairs(v[0].v, v[1].v); // a01 b01 a23 b23
    const __m256d q1 = pairs(v[2].v, v[3].v);
    _mm256_storeu_pd(out, _mm256_add_pd(_mm256_permute2f128_pd(q0, q1, 0x20), _mm256_permute2f128_pd(q0, q1, 0x31)));
}

// Lanes in reverse order: a filter read backwards becomes taps in increasing order. The halves
// swap places, then each half reverses itself.
inline VF8 reverseLanes(VF8 a)
{
    const __m256 halves = _mm256_permute2f128_ps(a.v, a.v, 1);
    return {_mm256_permute_ps(halves, _MM_SHUFFLE(0, 1, 2, 3))};
}
inline VD4 reverseLanes(VD4 a)
{
    const __m256d halves = _mm256_permute2f128_pd(a.v, a.v, 1);
    return {_mm256_permute_pd(halves, 0x5)};
}

// Interleaved complex data, (re, im) pairs, worked on pair by pair: nothing crosses a pair, so
// nothing crosses the 128-bit halves either.
// Each real part copied into both places of its pair; each imaginary part likewise.
inline VF8 dupReal(VF8 a) { return {_mm256_moveldup_ps(a.v)}; }
inline VD4 dupReal(VD4 a) { return {_mm256_movedup_pd(a.v)}; }
inline VF8 dupImag(VF8 a) { return {_mm256_movehdup_ps(a.v)}; }
inline VD4 dupImag(VD4 a) { return {_mm256_permute_pd(a.v, 0xF)}; }
// The two places of every pair exchanged.
inline VF8 swapPairs(VF8 a) { return {_mm256_permute_ps(a.v, _MM_SHUFFLE(2, 3, 0, 1))}; }
inline VD4 swapPairs(VD4 a) { return {_mm256_permute_pd(a.v, 0x5)}; }
// a - b in every real place, a + b in every imaginary place.
inline VF8 subAddPairs(VF8 a, VF8 b) { return {_mm256_addsub_ps(a.v, b.v)}; }
inline VD4 subAddPairs(VD4 a, VD4 b) { return {_mm256_addsub_pd(a.v, b.v)}; }

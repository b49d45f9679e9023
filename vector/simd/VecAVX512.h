// 512-bit wrappers over AVX-512F intrinsics: 16 float lanes or 8 double lanes, with the same free
// functions as the 256-bit wrappers. Only AVX-512F: bit operations go through the integer forms
// (the float forms would want DQ), comparisons give mask registers, and no 256-bit operation here
// is EVEX-encoded (that would want VL).
// Included inside a kernel's namespace after VecAVX.h; no include guard on purpose.

// Comparison results: one bit per lane.
struct M16
{
    __mmask16 k;
};
struct M8
{
    __mmask8 k;
};

struct VF16
{
    using Elem = float;
    using Mask = M16;
    static constexpr unsigned lanes = 16;
    __m512 v;

    static VF16 load(const float* p) { return {_mm512_load_ps(p)}; }
    static VF16 loadu(const float* p) { return {_mm512_loadu_ps(p)}; }
    static void store(float* p, VF16 a) { _mm512_store_ps(p, a.v); }
    static void storeu(float* p, VF16 a) { _mm512_storeu_ps(p, a.v); }
    static VF16 set1(float x) { return {_mm512_set1_ps(x)}; }
    static VF16 zero() { return {_mm512_setzero_ps()}; }

    friend VF16 operator+(VF16 a, VF16 b) { return {_mm512_add_ps(a.v, b.v)}; }
    friend VF16 operator-(VF16 a, VF16 b) { return {_mm512_sub_ps(a.v, b.v)}; }
    friend VF16 operator*(VF16 a, VF16 b) { return {_mm512_mul_ps(a.v, b.v)}; }
    friend VF16 operator/(VF16 a, VF16 b) { return {_mm512_div_ps(a.v, b.v)}; }
};

struct VD8
{
    using Elem = double;
    using Mask = M8;
    static constexpr unsigned lanes = 8;
    __m512d v;

    static VD8 load(const double* p) { return {_mm512_load_pd(p)}; }
    static VD8 loadu(const double* p) { return {_mm512_loadu_pd(p)}; }
    static void store(double* p, VD8 a) { _mm512_store_pd(p, a.v); }
    static void storeu(double* p, VD8 a) { _mm512_storeu_pd(p, a.v); }
    static VD8 set1(double x) { return {_mm512_set1_pd(x)}; }
    static VD8 zero() { return {_mm512_setzero_pd()}; }

    friend VD8 operator+(VD8 a, VD8 b) { return {_mm512_add_pd(a.v, b.v)}; }
    friend VD8 operator-(VD8 a, VD8 b) { return {_mm512_sub_pd(a.v, b.v)}; }
    friend VD8 operator*(VD8 a, VD8 b) { return {_mm512_mul_pd(a.v, b.v)}; }
    friend VD8 operator/(VD8 a, VD8 b) { return {_mm512_div_pd(a.v, b.v)}; }
};

inline VF16 fmaX(VF16 a, VF16 b, VF16 c) { return {_mm512_fmadd_ps(a.v, b.v, c.v)}; }
inline VD8 fmaX(VD8 a, VD8 b, VD8 c) { return {_mm512_fmadd_pd(a.v, b.v, c.v)}; }
inline VF16 fmsX(VF16 a, VF16 b, VF16 c) { return {_mm512_fmsub_ps(a.v, b.v, c.v)}; }
inline VD8 fmsX(VD8 a, VD8 b, VD8 c) { return {_mm512_fmsub_pd(a.v, b.v, c.v)}; }

// x86 max/min with the same operand rule as the narrower forms: a NaN or a tie selects b.
inline VF16 maxX(VF16 a, VF16 b) { return {_mm512_max_ps(a.v, b.v)}; }
inline VD8 maxX(VD8 a, VD8 b) { return {_mm512_max_pd(a.v, b.v)}; }
inline VF16 minX(VF16 a, VF16 b) { return {_mm512_min_ps(a.v, b.v)}; }
inline VD8 minX(VD8 a, VD8 b) { return {_mm512_min_pd(a.v, b.v)}; }

// Sign bits through the integer logic of AVX-512F.
inline VF16 absBits(VF16 a)
{
    return {_mm512_castsi512_ps(_mm512_and_epi32(_mm512_castps_si512(a.v), _mm512_set1_epi32(0x7FFFFFFF)))};
}
inline VD8 absBits(VD8 a)
{
    return {_mm512_castsi512_pd(_mm512_and_epi64(_mm512_castpd_si512(a.v), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFll)))};
}
inline VF16 negBits(VF16 a)
{
    return {_mm512_castsi512_ps(_mm512_xor_epi32(_mm512_castps_si512(a.v), _mm512_set1_epi32(int(0x80000000u))))};
}
inline VD8 negBits(VD8 a)
{
    return {_mm512_castsi512_pd(_mm512_xor_epi64(_mm512_castpd_si512(a.v), _mm512_set1_epi64(int64_t(0x8000000000000000ull))))};
}

// Ordered, signalling comparisons as in the narrower forms.
inline M16 cmpGt(VF16 a, VF16 b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OS)}; }
inline M8 cmpGt(VD8 a, VD8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OS)}; }
inline M16 cmpGe(VF16 a, VF16 b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GE_OS)}; }
inline M8 cmpGe(VD8 a, VD8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OS)}; }
inline M16 cmpLt(VF16 a, VF16 b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OS)}; }
inline M8 cmpLt(VD8 a, VD8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OS)}; }
inline M16 cmpLe(VF16 a, VF16 b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LE_OS)}; }
inline M8 cmpLe(VD8 a, VD8 b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OS)}; }
// select(mask, a, b): b where the mask is set, a elsewhere.
inline VF16 select(M16 m, VF16 a, VF16 b) { return {_mm512_mask_blend_ps(m.k, a.v, b.v)}; }
inline VD8 select(M8 m, VD8 a, VD8 b) { return {_mm512_mask_blend_pd(m.k, a.v, b.v)}; }
// a where the mask is set, +0 elsewhere.
inline VF16 andBits(M16 m, VF16 a) { return {_mm512_maskz_mov_ps(m.k, a.v)}; }
inline VD8 andBits(M8 m, VD8 a) { return {_mm512_maskz_mov_pd(m.k, a.v)}; }

inline VF16 floorX(VF16 a) { return {_mm512_roundscale_ps(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)}; }
inline VD8 floorX(VD8 a) { return {_mm512_roundscale_pd(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)}; }
inline VF16 truncX(VF16 a) { return {_mm512_roundscale_ps(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }
inline VD8 truncX(VD8 a) { return {_mm512_roundscale_pd(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }

inline void toArray(VF16 a, float* out) { _mm512_storeu_ps(out, a.v); }
inline void toArray(VD8 a, double* out) { _mm512_storeu_pd(out, a.v); }
inline void truncToInts(VF16 a, int* out) { _mm512_storeu_si512(out, _mm512_cvttps_epi32(a.v)); }
inline void truncToInts(VD8 a, int* out) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvttpd_epi32(a.v)); }

// The upper half added onto the lower half lane by lane, then the 256-bit tree. The halves are
// split with the double-width extract, which AVX-512F has for floats too (the float one is DQ).
inline VF8 foldHalves(VF16 a)
{
    const __m256 lo = _mm512_castps512_ps256(a.v);
    const __m256 hi = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(a.v), 1));
    return VF8{lo} + VF8{hi};
}
inline VD4 foldHalves(VD8 a) { return VD4{_mm512_castpd512_pd256(a.v)} + VD4{_mm512_extractf64x4_pd(a.v, 1)}; }
inline float hsum(VF16 a) { return hsum(foldHalves(a)); }
inline double hsum(VD8 a) { return hsum(foldHalves(a)); }
// hsum of eight (four) vectors at once: each folded as hsum folds it, then summed as 256 bits.
inline void hsumBatch(const VF16* v, float* out)
{
    const VF8 folded[8] = {foldHalves(v[0]), foldHalves(v[1]), foldHalves(v[2]), foldHalves(v[3]),
                           foldHalves(v[4]), foldHalves(v[5]), foldHalves(v[6]), foldHalves(v[7])};
    hsumBatch(folded, out);
}
inline void hsumBatch(const VD8* v, double* out)
{
    const VD4 folded[4] = {foldHalves(v[0]), foldHalves(v[1]), foldHalves(v[2]), foldHalves(v[3])};
    hsumBatch(folded, out);
}

// Table entries at the truncated positions c (never negative, never NaN) and at the next index,
// gathered for all lanes at once. Both indices are clamped to the last entry as unsigned values,
// so an out-of-range conversion (INT_MIN) lands there too, and the entry after the last is never
// addressed, not even by a lane whose result is later discarded.
inline void gatherClamped(const float* table, VF16 c, unsigned last, VF16& t0, VF16& t1)
{
    const __m512i top = _mm512_set1_epi32(int(last));
    const __m512i at = _mm512_min_epu32(_mm512_cvttps_epi32(c.v), top);
    const __mmask16 below = _mm512_cmplt_epu32_mask(at, top);
    const __m512i next = _mm512_mask_add_epi32(at, below, at, _mm512_set1_epi32(1));
    t0.v = _mm512_i32gather_ps(at, table, 4);
    t1.v = _mm512_i32gather_ps(next, table, 4);
}

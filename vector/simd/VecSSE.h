// 128-bit wrappers over SSE4.1 intrinsics: 4 float lanes or 2 double lanes.
// Included inside a kernel's namespace; no include guard on purpose.

struct VF4
{
    using Elem = float;
    using Mask = VF4;
    static constexpr unsigned lanes = 4;
    __m128 v;

    static VF4 load(const float* p) { return {_mm_load_ps(p)}; }
    static VF4 loadu(const float* p) { return {_mm_loadu_ps(p)}; }
    static void store(float* p, VF4 a) { _mm_store_ps(p, a.v); }
    static void storeu(float* p, VF4 a) { _mm_storeu_ps(p, a.v); }
    static VF4 set1(float x) { return {_mm_set1_ps(x)}; }
    static VF4 zero() { return {_mm_setzero_ps()}; }

    friend VF4 operator+(VF4 a, VF4 b) { return {_mm_add_ps(a.v, b.v)}; }
    friend VF4 operator-(VF4 a, VF4 b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend VF4 operator*(VF4 a, VF4 b) { return {_mm_mul_ps(a.v, b.v)}; }
    friend VF4 operator/(VF4 a, VF4 b) { return {_mm_div_ps(a.v, b.v)}; }
};

struct VD2
{
    using Elem = double;
    using Mask = VD2;
    static constexpr unsigned lanes = 2;
    __m128d v;

    static VD2 load(const double* p) { return {_mm_load_pd(p)}; }
    static VD2 loadu(const double* p) { return {_mm_loadu_pd(p)}; }
    static void store(double* p, VD2 a) { _mm_store_pd(p, a.v); }
    static void storeu(double* p, VD2 a) { _mm_storeu_pd(p, a.v); }
    static VD2 set1(double x) { return {_mm_set1_pd(x)}; }
    static VD2 zero() { return {_mm_setzero_pd()}; }

    friend VD2 operator+(VD2 a, VD2 b) { return {_mm_add_pd(a.v, b.v)}; }
    friend VD2 operator-(VD2 a, VD2 b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend VD2 operator*(VD2 a, VD2 b) { return {_mm_mul_pd(a.v, b.v)}; }
    friend VD2 operator/(VD2 a, VD2 b) { return {_mm_div_pd(a.v, b.v)}; }
};

// x86 max/min: (a > b) ? a : b and (a < b) ? a : b, so a NaN or a tie selects the second operand.
inline VF4 maxX(VF4 a, VF4 b) { return {_mm_max_ps(a.v, b.v)}; }
inline VD2 maxX(VD2 a, VD2 b) { return {_mm_max_pd(a.v, b.v)}; }
inline VF4 minX(VF4 a, VF4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline VD2 minX(VD2 a, VD2 b) { return {_mm_min_pd(a.v, b.v)}; }

inline VF4 absBits(VF4 a) { return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))}; }
inline VD2 absBits(VD2 a) { return {_mm_and_pd(a.v, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)))}; }
inline VF4 negBits(VF4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
inline VD2 negBits(VD2 a) { return {_mm_xor_pd(a.v, _mm_set1_pd(-0.0))}; }
inline VF4 copySignBits(VF4 mag, VF4 sign)
{
    const __m128 s = _mm_set1_ps(-0.0f);
    return {_mm_or_ps(_mm_andnot_ps(s, mag.v), _mm_and_ps(s, sign.v))};
}
inline VD2 copySignBits(VD2 mag, VD2 sign)
{
    const __m128d s = _mm_set1_pd(-0.0);
    return {_mm_or_pd(_mm_andnot_pd(s, mag.v), _mm_and_pd(s, sign.v))};
}

// Ordered comparisons (false with a NaN) giving all-ones lanes where true.
inline VF4 cmpGt(VF4 a, VF4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline VD2 cmpGt(VD2 a, VD2 b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline VF4 cmpGe(VF4 a, VF4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline VD2 cmpGe(VD2 a, VD2 b) { return {_mm_cmpge_pd(a.v, b.v)}; }
inline VF4 cmpLt(VF4 a, VF4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline VD2 cmpLt(VD2 a, VD2 b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline VF4 cmpLe(VF4 a, VF4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline VD2 cmpLe(VD2 a, VD2 b) { return {_mm_cmple_pd(a.v, b.v)}; }
// select(mask, a, b): b where the mask is set, a elsewhere.
inline VF4 select(VF4 mask, VF4 a, VF4 b) { return {_mm_blendv_ps(a.v, b.v, mask.v)}; }
inline VD2 select(VD2 mask, VD2 a, VD2 b) { return {_mm_blendv_pd(a.v, b.v, mask.v)}; }
inline VF4 andBits(VF4 a, VF4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline VD2 andBits(VD2 a, VD2 b) { return {_mm_and_pd(a.v, b.v)}; }

inline VF4 floorX(VF4 a) { return {_mm_round_ps(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)}; }
inline VD2 floorX(VD2 a) { return {_mm_round_pd(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)}; }
inline VF4 truncX(VF4 a) { return {_mm_round_ps(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }
inline VD2 truncX(VD2 a) { return {_mm_round_pd(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }
inline VF4 roundEvenX(VF4 a) { return {_mm_round_ps(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)}; }
inline VD2 roundEvenX(VD2 a) { return {_mm_round_pd(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)}; }

// Lane access for the table reads, which go one element at a time.
inline void toArray(VF4 a, float* out) { _mm_storeu_ps(out, a.v); }
inline void toArray(VD2 a, double* out) { _mm_storeu_pd(out, a.v); }
inline VF4 fromArray(const float* p) { return {_mm_loadu_ps(p)}; }
inline VD2 fromArray(const double* p) { return {_mm_loadu_pd(p)}; }
// Truncating conversion to 32-bit integers, lane by lane (integer-indefinite out of range).
inline void truncToInts(VF4 a, int* out) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(a.v)); }
inline void truncToInts(VD2 a, int* out)
{
    alignas(16) int tmp[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), _mm_cvttpd_epi32(a.v));
    out[0] = tmp[0];
    out[1] = tmp[1];
}

// Horizontal sum in the fixed pairing: float (l0 + l1) + (l2 + l3); double l0 + l1.
inline float hsum(VF4 a)
{
    alignas(16) float l[4];
    _mm_store_ps(l, a.v);
    return (l[0] + l[1]) + (l[2] + l[3]);
}
inline double hsum(VD2 a)
{
    alignas(16) double l[2];
    _mm_store_pd(l, a.v);
    return l[0] + l[1];
}

// hsum of several vectors at once, each bit for bit as hsum gives it: the same lanes are added in
// the same pairs, the lower lane as first operand (so even a NaN payload comes out the same), but
// one addition serves the pairs of several vectors. out receives one sum per vector, in order.
inline void hsumBatch(const VF4* v, float* out)
{
    const auto pairs = [](__m128 a, __m128 b) {
        return _mm_add_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    _mm_storeu_ps(out, pairs(pairs(v[0].v, v[1].v), pairs(v[2].v, v[3].v)));
}
inline void hsumBatch(const VD2* v, double* out)
{
    _mm_storeu_pd(out, _mm_add_pd(_mm_unpacklo_pd(v[0].v, v[1].v), _mm_unpackhi_pd(v[0].v, v[1].v)));
}

// Lanes in reverse order: a filter read backwards becomes taps in increasing order.
inline VF4 reverseLanes(VF4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 1, 2, 3))}; }
inline VD2 reverseLanes(VD2 a) { return {_mm_shuffle_pd(a.v, a.v, 1)}; }

// Interleaved complex data, (re, im) pairs, worked on pair by pair.
// Each real part copied into both places of its pair; each imaginary part likewise.
inline VF4 dupReal(VF4 a) { return {_mm_moveldup_ps(a.v)}; }
inline VD2 dupReal(VD2 a) { return {_mm_movedup_pd(a.v)}; }
inline VF4 dupImag(VF4 a) { return {_mm_movehdup_ps(a.v)}; }
inline VD2 dupImag(VD2 a) { return {_mm_unpackhi_pd(a.v, a.v)}; }
// The two places of every pair exchanged.
inline VF4 swapPairs(VF4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 3, 0, 1))}; }
inline VD2 swapPairs(VD2 a) { return {_mm_shuffle_pd(a.v, a.v, 1)}; }
// a - b in every real place, a + b in every imaginary place.
inline VF4 subAddPairs(VF4 a, VF4 b) { return {_mm_addsub_ps(a.v, b.v)}; }
inline VD2 subAddPairs(VD2 a, VD2 b) { return {_mm_addsub_pd(a.v, b.v)}; }

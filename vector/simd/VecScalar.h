// One-lane stand-ins for the vector wrappers, used by the scalar remainder loops. They offer the
// same operations as the vector types, with the same x86 semantics (min/max operand order,
// truncating conversion giving the integer-indefinite value), so one formula serves both parts.
// Included inside a kernel's namespace; no include guard on purpose.

template <typename T>
struct Scalar
{
    using Elem = T;
    static constexpr unsigned lanes = 1;
    T v;

    static Scalar load(const T* p) { return {*p}; }
    static Scalar loadu(const T* p) { return {*p}; }
    static void store(T* p, Scalar a) { *p = a.v; }
    static void storeu(T* p, Scalar a) { *p = a.v; }
    static Scalar set1(T x) { return {x}; }
    static Scalar zero() { return {T(0)}; }

    friend Scalar operator+(Scalar a, Scalar b) { return {a.v + b.v}; }
    friend Scalar operator-(Scalar a, Scalar b) { return {a.v - b.v}; }
    friend Scalar operator*(Scalar a, Scalar b) { return {a.v * b.v}; }
    friend Scalar operator/(Scalar a, Scalar b) { return {a.v / b.v}; }
};

using SF = Scalar<float>;
using SD = Scalar<double>;

// Bit patterns, for the sign operations that must never do arithmetic.
inline uint32_t bitsOf(float x) { uint32_t u; std::memcpy(&u, &x, 4); return u; }
inline uint64_t bitsOf(double x) { uint64_t u; std::memcpy(&u, &x, 8); return u; }
inline float fromBits(uint32_t u) { float x; std::memcpy(&x, &u, 4); return x; }
inline double fromBits(uint64_t u) { double x; std::memcpy(&x, &u, 8); return x; }

// The processor's own max/min rather than a C++ conditional, which the compiler may turn into a
// branch: with denormals-are-zero on, the instruction returns a subnormal operand as the zero it
// counted as, exactly as the vector lanes do, while a branch would return the original bits.
inline SF maxX(SF a, SF b) { return {_mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a.v), _mm_set_ss(b.v)))}; }
inline SD maxX(SD a, SD b) { return {_mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a.v), _mm_set_sd(b.v)))}; }
inline SF minX(SF a, SF b) { return {_mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a.v), _mm_set_ss(b.v)))}; }
inline SD minX(SD a, SD b) { return {_mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a.v), _mm_set_sd(b.v)))}; }
inline SF absBits(SF a) { return {fromBits(bitsOf(a.v) & 0x7FFFFFFFu)}; }
inline SD absBits(SD a) { return {fromBits(bitsOf(a.v) & uint64_t(0x7FFFFFFFFFFFFFFFull))}; }
inline SF negBits(SF a) { return {fromBits(bitsOf(a.v) ^ 0x80000000u)}; }
inline SD negBits(SD a) { return {fromBits(bitsOf(a.v) ^ uint64_t(0x8000000000000000ull))}; }
inline SF copySignBits(SF mag, SF sign)
{
    return {fromBits((bitsOf(mag.v) & 0x7FFFFFFFu) | (bitsOf(sign.v) & 0x80000000u))};
}
inline SD copySignBits(SD mag, SD sign)
{
    return {fromBits((bitsOf(mag.v) & uint64_t(0x7FFFFFFFFFFFFFFFull)) | (bitsOf(sign.v) & uint64_t(0x8000000000000000ull)))};
}

// Rounding through the processor's round-to-integral instruction: exact for every finite value.
inline SF floorX(SF a) { return {_mm_cvtss_f32(_mm_round_ss(_mm_setzero_ps(), _mm_set_ss(a.v), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC))}; }
inline SD floorX(SD a) { return {_mm_cvtsd_f64(_mm_round_sd(_mm_setzero_pd(), _mm_set_sd(a.v), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC))}; }
inline SF truncX(SF a) { return {_mm_cvtss_f32(_mm_round_ss(_mm_setzero_ps(), _mm_set_ss(a.v), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC))}; }
inline SD truncX(SD a) { return {_mm_cvtsd_f64(_mm_round_sd(_mm_setzero_pd(), _mm_set_sd(a.v), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC))}; }
inline SF roundEvenX(SF a) { return {_mm_cvtss_f32(_mm_round_ss(_mm_setzero_ps(), _mm_set_ss(a.v), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC))}; }
inline SD roundEvenX(SD a) { return {_mm_cvtsd_f64(_mm_round_sd(_mm_setzero_pd(), _mm_set_sd(a.v), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC))}; }

// Truncating conversions with the processor's behaviour out of range (INT_MIN), never C's UB.
inline int truncToInt(float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }
inline int truncToInt(double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }

// Comparisons and selection with the vector wrappers' mask semantics: a true comparison gives a
// lane of all ones (ordered: false with a NaN), select(mask, a, b) takes b where the mask is set.
// The mask travels as a Scalar whose bits are all ones or all zeros, like a vector lane.
template <typename T> inline Scalar<T> maskOf(bool on)
{
    using U = std::conditional_t<std::is_same_v<T, float>, uint32_t, uint64_t>;
    return {fromBits(on ? ~U(0) : U(0))};
}
template <typename T> inline bool maskSet(Scalar<T> m) { return bitsOf(m.v) != 0; }
template <typename T> inline Scalar<T> cmpGt(Scalar<T> a, Scalar<T> b) { return maskOf<T>(a.v > b.v); }
template <typename T> inline Scalar<T> cmpGe(Scalar<T> a, Scalar<T> b) { return maskOf<T>(a.v >= b.v); }
template <typename T> inline Scalar<T> cmpLt(Scalar<T> a, Scalar<T> b) { return maskOf<T>(a.v < b.v); }
template <typename T> inline Scalar<T> cmpLe(Scalar<T> a, Scalar<T> b) { return maskOf<T>(a.v <= b.v); }
template <typename T> inline Scalar<T> select(Scalar<T> mask, Scalar<T> a, Scalar<T> b) { return maskSet(mask) ? b : a; }
template <typename T> inline Scalar<T> andBits(Scalar<T> a, Scalar<T> b) { return {fromBits(bitsOf(a.v) & bitsOf(b.v))}; }

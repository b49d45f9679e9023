// 128-bit integer vectors of 4 int lanes, the widest integer arithmetic every kernel up to AVX
// has. Two's complement and wrapping, like the remainder's unsigned arithmetic.
// Included inside a kernel's namespace; no include guard on purpose.

struct VI4
{
    using Elem = int;
    static constexpr unsigned lanes = 4;
    __m128i v;

    static VI4 load(const int* p) { return {_mm_load_si128(reinterpret_cast<const __m128i*>(p))}; }
    static VI4 loadu(const int* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
    static void store(int* p, VI4 a) { _mm_store_si128(reinterpret_cast<__m128i*>(p), a.v); }
    static void storeu(int* p, VI4 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
    static VI4 set1(int x) { return {_mm_set1_epi32(x)}; }

    friend VI4 operator+(VI4 a, VI4 b) { return {_mm_add_epi32(a.v, b.v)}; }
    // The low 32 bits of each product.
    friend VI4 operator*(VI4 a, VI4 b) { return {_mm_mullo_epi32(a.v, b.v)}; }
};

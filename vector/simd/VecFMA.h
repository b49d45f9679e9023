// Fused multiply-adds (FMA3) for the 256-bit wrappers and the one-lane stand-ins: one rounding
// for a*b + c. Only translation units built for FMA3 include this; the arithmetic policy of
// Frame.h reaches these through Config::fused.
// Included inside a kernel's namespace after VecScalar.h and VecAVX.h; no include guard on purpose.

inline VF8 fmaX(VF8 a, VF8 b, VF8 c) { return {_mm256_fmadd_ps(a.v, b.v, c.v)}; }
inline VD4 fmaX(VD4 a, VD4 b, VD4 c) { return {_mm256_fmadd_pd(a.v, b.v, c.v)}; }
inline VF8 fmsX(VF8 a, VF8 b, VF8 c) { return {_mm256_fmsub_ps(a.v, b.v, c.v)}; }
inline VD4 fmsX(VD4 a, VD4 b, VD4 c) { return {_mm256_fmsub_pd(a.v, b.v, c.v)}; }

// The remainder loops fuse exactly as the vector body does. With FMA3 enabled the builtin is the
// scalar instruction itself; the _ss intrinsics would first clear the upper lanes of every
// operand, which lengthens the biquad's recursion.
inline SF fmaX(SF a, SF b, SF c) { return {__builtin_fmaf(a.v, b.v, c.v)}; }
inline SD fmaX(SD a, SD b, SD c) { return {__builtin_fma(a.v, b.v, c.v)}; }
inline SF fmsX(SF a, SF b, SF c) { return {__builtin_fmaf(a.v, b.v, -c.v)}; }
inline SD fmsX(SD a, SD b, SD c) { return {__builtin_fma(a.v, b.v, -c.v)}; }

// a*b - c in every real place and a*b + c in every imaginary place of interleaved pairs, each
// with one rounding.
inline VF8 fmaSubAddPairs(VF8 a, VF8 b, VF8 c) { return {_mm256_fmaddsub_ps(a.v, b.v, c.v)}; }
inline VD4 fmaSubAddPairs(VD4 a, VD4 b, VD4 c) { return {_mm256_fmaddsub_pd(a.v, b.v, c.v)}; }

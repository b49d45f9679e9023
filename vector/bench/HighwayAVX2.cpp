// Includes the shared Highway loops with the AVX2 namespace and target names.
#define QZV_HWY_NS qzv_hwy_avx2
#define QZV_HWY_EXPECTED_TARGET HWY_AVX2
#include "vector/bench/HighwayLoops.inc"

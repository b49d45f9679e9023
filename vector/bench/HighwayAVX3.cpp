// Includes the shared Highway loops with the AVX3 namespace and target names.
#define QZV_HWY_NS qzv_hwy_avx3
#define QZV_HWY_EXPECTED_TARGET HWY_AVX3
#include "vector/bench/HighwayLoops.inc"

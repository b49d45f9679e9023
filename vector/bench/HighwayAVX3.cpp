#define QZV_HWY_NS qzv_hwy_avx3
#include "vector/bench/HighwayLoops.inc"

#define QZV_HWY_NS qzv_hwy_avx2
#include "vector/bench/HighwayLoops.inc"

/*
 * Compiles the shared reference loops as a copy in namespace ref_autovec_avx512.
 */
#include <cmath>
#define QZV_REF_NS ref_autovec_avx512
#include "vector/bench/ReferenceLoops.inc"

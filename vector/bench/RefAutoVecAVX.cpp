/*
 * Compiles the shared reference loops as a copy in namespace ref_autovec_avx.
 */
#include <cmath>
#define QZV_REF_NS ref_autovec_avx
#include "vector/bench/ReferenceLoops.inc"

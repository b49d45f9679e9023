/*
 * Compiles the shared reference loops as a copy in namespace ref_scalar.
 */
#include <cmath>
#define QZV_REF_NS ref_scalar
#include "vector/bench/ReferenceLoops.inc"

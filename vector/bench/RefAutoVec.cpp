/*
 * Compiles the shared reference loops as a copy in namespace ref_autovec.
 */
#include <cmath>
#define QZV_REF_NS ref_autovec
#include "vector/bench/ReferenceLoops.inc"

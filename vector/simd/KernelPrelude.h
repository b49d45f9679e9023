#pragma once

// Everything the generic kernel body needs from outside, included before a kernel translation unit
// opens its own namespace. The generic headers themselves include nothing, so that each kernel
// compiles its own copy of every inline helper under its own instruction-set flags.

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "vector/QZVComplex.h"
#include "vector/QZVSIMD.h"

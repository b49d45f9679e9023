#pragma once

#include <cstdint>

#include "productdef/WYControlGrid.h"

// The fine step to take from plain value x of parameter index in one direction, such that a step
// never jumps over a finer part of the grid (below 10, or into a lower decade). Index above 70
// throws std::out_of_range.
WYStepPair fineStepFrom(std::int32_t index, bool upwards, float x);

#pragma once

// e to the power x in single precision by summing the power series with a fixed stopping rule,
// so every processor gets bit-for-bit the same constant without the platform's exponential.
// Pure: no state, no allocation.
float taylorExp(float x);

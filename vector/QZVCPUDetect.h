#pragma once

// Processor detection lives in the lowest layer, where the platform's vector and FFT routines and
// the DSP blocks ask it too; the vector layer's kernel choice uses it under its usual name.
#include "platform/QZVCPUDetect.h"

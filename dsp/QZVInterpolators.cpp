/*
 * Compiles the double interpolator templates once, for the header's extern declarations.
 */
#include "dsp/QZVInterpolators.h"

template class QZVInterpolator<double>;
template class QZVInterpolatorOS<double>;

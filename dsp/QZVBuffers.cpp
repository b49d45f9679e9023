/*
 * Instantiates both buffer templates for float and double; QZVCircularBuffer's extern declarations
 * rely on these definitions.
 */
#include "dsp/QZVAudioBuffer.h"
#include "dsp/QZVCircularBuffer.h"

template class QZVAudioBuffer<float>;
template class QZVAudioBuffer<double>;
template class QZVCircularBuffer<float>;
template class QZVCircularBuffer<double>;

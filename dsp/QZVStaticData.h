#pragma once

#include "dsp/QZVAudioBuffer.h"

namespace QZVStaticData
{

// Result codes of GetPackedAudio.
constexpr int kPackedAudioLoaded = 0;
constexpr int kPackedAudioEmpty = 1;    // the resource holds no frames
constexpr int kPackedAudioNotFound = 2; // no resource or file, no reader for it, or it did not decode

// Decodes a packed audio resource (FLAC, or gzip-compressed WAV) into out as float in [-1, 1).
// name has no suffix ("s06_short_48"). With a folder, the files name.flac and then name.wav_gz in
// that folder are tried; without one, the embedded resources name_flac and then name_wav_gz. On
// result 2 out is untouched unless decoding failed half-way, in which case it is emptied, so a caller
// never sees a partly decoded response. Never throws for a missing or broken resource.
int GetPackedAudio(const char* name, QZVAudioBuffer<float>& out, const char* folder);

} // namespace QZVStaticData

#pragma once

#include <cstdint>
#include <vector>

// Deterministic spring-reverb impulse responses, made here because the product's must not be taken
// from anywhere else. A spring is modelled as a decaying loop: a chain of dispersive all-pass
// sections (the chirps a real spring smears an impulse into), a delay for the travel time, a
// damping low-pass and a loop gain from the decay time. Each channel has its own seed, so the two
// channels are related but not equal.
namespace qzv::springs
{

enum class Decay
{
    Short, // 39450 frames at 48 kHz, 36245 at 44.1 kHz
    Long   // 288000 frames at 48 kHz, 264600 at 44.1 kHz
};

// Frames of one channel of the stored response.
uint32_t responseFrames(Decay decay, bool rate441);

// One channel rendered at 48 kHz in double precision, not yet quantised.
std::vector<double> renderSpring48(Decay decay, uint32_t channel);

// The stored samples of one channel: the 48 kHz rendering (resampled to 44.1 kHz with our converter
// when rate441), scaled so both channels of a response share one peak, quantised to 24 significant
// bits and left-aligned in 32-bit integers (the files are 32-bit; the low byte stays zero so FLAC
// can drop it). Decoded as value * 2^-31 it is exact in float.
std::vector<int32_t> renderStoredSpring(Decay decay, bool rate441, uint32_t channel);

} // namespace qzv::springs

#pragma once

#include <cstdint>

// The parameters the engine reads, by name: their indices among the 71 host parameters.
namespace engine_parameter
{
enum : uint32_t
{
    kAOnOff = 1,
    kATime = 2,
    kAQuantization = 3,
    kPingPong = 4,
    kABTimeSync = 5,
    kBOnOff = 6,
    kBTime = 7,
    kBQuantization = 8,
    kTempoMode = 9,
    kTempoBpm = 10,
    kTempoMs = 11,
    kMultiplierDiscrete = 12,
    kMultiplierContinuous = 13,
    kMultiplierMode = 14,
    kSpringAmount = 15,
    kFeedback = 16,
    kOutputGainDb = 17,
    kMix = 18,
    kKillAll = 19,
    kKillFeedback = 20,
    kInfiniteHold = 21,
    kSpringHold = 22,
    kTapeOnOff = 23,
    kTapeAmount = 24,
    kTapeLofi = 25,
    kTapeWobble = 26,
    kTapeWobbleStereo = 27,
    kDryPan = 31,
    kAInputMode = 33,
    kBInputMode = 34,
    kAPanner = 35,
    kBPanner = 36,
    kAOutputGain = 37,
    kBOutputGain = 38,
    kPanBinaural = 39,
    kPanSpread = 40,
    kGlideOnOff = 41,
    kGlideTime = 42,
    kGlideMode = 43,
    kSpringOnOff = 44,
    kSpringAddDry = 45,
    kSpringDecay = 46,
    kSpringDecayMode = 47,
};
} // namespace engine_parameter

/*
 * Gives engine code its own set of compile-time names for host parameter positions, each bound to
 * a constant in wy_parameter, so a renumbering there carries through on recompiling and no index
 * is written out here.
 */
#pragma once

#include <cstdint>

#include "productdef/generated/WYParameterIndices.h"

// The parameters the engine reads, by the engine's names: their indices among the host
// parameters, from the product data.
namespace engine_parameter
{
// Unscoped with a fixed uint32_t base, so a name converts to an integer without a cast and can
// index a parameter list directly. The namespace keeps the names apart from those in wy_parameter.
enum : uint32_t
{
    // Each entry needs its own initialiser: one without would silently take the previous value
    // plus one. The order of the lines therefore carries no meaning.
    kAOnOff = wy_parameter::kAOnOff,
    kATime = wy_parameter::kATime,
    kAQuantization = wy_parameter::kAQuantization,
    kPingPong = wy_parameter::kPingPong,
    kABTimeSync = wy_parameter::kABTimeSync,
    kBOnOff = wy_parameter::kBOnOff,
    kBTime = wy_parameter::kBTime,
    kBQuantization = wy_parameter::kBQuantization,
    kTempoMode = wy_parameter::kTempoMode,
    // Some names differ from their source, as here in case, so match entries by the right-hand
    // side.
    kTempoBpm = wy_parameter::kTempoBPM,
    kTempoMs = wy_parameter::kTempoMS,
    kMultiplierDiscrete = wy_parameter::kTempoMultiplierDiscrete,
    kMultiplierContinuous = wy_parameter::kTempoMultiplierContinuous,
    kMultiplierMode = wy_parameter::kTempoMultiplierMode,
    kSpringAmount = wy_parameter::kSpringAmount,
    kFeedback = wy_parameter::kFeedback,
    kOutputGainDb = wy_parameter::kOutputGain,
    kMix = wy_parameter::kMix,
    kKillAll = wy_parameter::kKillAll,
    kKillFeedback = wy_parameter::kKillFeedback,
    kInfiniteHold = wy_parameter::kInfiniteHold,
    kSpringHold = wy_parameter::kSpringHold,
    kTapeOnOff = wy_parameter::kTapeOnOff,
    kTapeAmount = wy_parameter::kTapeAmount,
    kTapeLofi = wy_parameter::kTapeLofi,
    kTapeWobble = wy_parameter::kTapeWobble,
    kTapeWobbleStereo = wy_parameter::kTapeWobbleStereo,
    kDryPan = wy_parameter::kDryPan,
    kAInputMode = wy_parameter::kAInputMode,
    kBInputMode = wy_parameter::kBInputMode,
    kAPanner = wy_parameter::kAPanner,
    kBPanner = wy_parameter::kBPanner,
    kAOutputGain = wy_parameter::kAOutputGain,
    kBOutputGain = wy_parameter::kBOutputGain,
    kPanBinaural = wy_parameter::kPanBinauralAmount,
    kPanSpread = wy_parameter::kPanSpread,
    kGlideOnOff = wy_parameter::kGlideOnOff,
    kGlideTime = wy_parameter::kGlideTime,
    kGlideMode = wy_parameter::kGlideMode,
    kSpringOnOff = wy_parameter::kSpringOnOff,
    kSpringAddDry = wy_parameter::kSpringAddDry,
    kSpringDecay = wy_parameter::kSpringDecay,
    kSpringDecayMode = wy_parameter::kSpringDecayMode,
};
} // namespace engine_parameter

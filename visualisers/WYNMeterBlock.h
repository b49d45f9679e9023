#pragma once
// Reading a meter record's samples safely. The audio thread fills records with whatever the DSP
// produced; a NaN must not poison a level or an envelope, an infinity is as loud as it gets, and
// a value count is never trusted beyond what the record (or a ring fed from it) can hold.

#include <cmath>
#include <cstdint>

#include "processor/MeterMessaging.h"

namespace WYNMeterBlock
{

// Full scale: what an infinite sample counts as.
constexpr float kFullScale = 1.0f;

// The record's value count, clamped to its capacity and to limit (a ring's size, say).
inline uint32_t usableCount(const SharedMeterTypes::DataArray<float>& record, uint32_t limit = UINT32_MAX)
{
    uint32_t n = record.mSize < record.mCapacity ? record.mSize : record.mCapacity;
    return n < limit ? n : limit;
}

// A sample as a meter reads it: NaN gives false (skip it), ±infinity gives ±full scale.
inline bool readSample(float x, float& out)
{
    if (std::isnan(x))
        return false;
    out = std::isinf(x) ? (x > 0.0f ? kFullScale : -kFullScale) : x;
    return true;
}

// The largest magnitude of the record's usable samples (0 for none).
inline float peak(const SharedMeterTypes::DataArray<float>& record, uint32_t limit = UINT32_MAX)
{
    const uint32_t n = usableCount(record, limit);
    float result = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float x = 0.0f;
        if (readSample(record.mData[i], x))
            result = std::fmax(result, std::fabs(x));
    }
    return result;
}

}  // namespace WYNMeterBlock

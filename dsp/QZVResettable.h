#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Resettable processing units and the registry through which one reset reaches all of them.
//
// A DSP instance owns one QZVResetter and hands QZVAudioConfig records that share it to the units
// it builds. Each unit enters itself into that registry when it is built and leaves it when it is
// destroyed, so no owner has to list its members to reset them. A unit with sub-units gives them a
// child registry of its own (getChildConfig), and resets travel down that tree.
//
// The registry is not locked: units are built and destroyed while their instance is not being
// processed, and reset runs on the audio thread over a set of units that does not change meanwhile.

class QZVResettable;

// The ordered list of units registered with one DSP instance or one unit with sub-units, in the
// order they were built. It does not own them. Always held by shared ownership (std::make_shared),
// so that units outliving it can notice through their weak reference that it is gone.
class QZVResetter
{
public:
    std::vector<QZVResettable*> mUnits;
};

// Calls reset on every unit of a registry, front to back. The owner of a registry walks it with
// this: a DSP instance its own, a unit its child registry.
void resetRegisteredUnits(const QZVResetter& registry);

// The record every unit is built from. A copy shares the registry. The processor core names the
// same record QZVAbstractDSP::BlockConfig (an alias declared there, not a second type).
struct QZVAudioConfig
{
    int32_t blockSize = 0;
    double sampleRate = 0.0;
    // The registry the new unit enters; empty for units their owner resets by hand.
    std::shared_ptr<QZVResetter> resetter;
    // Channels of a multichannel unit; 0 where it does not matter.
    uint32_t numChannels = 0;
};

class QZVResettable
{
public:
    // Registers with the configuration's registry, if it has one that still exists.
    explicit QZVResettable(const std::shared_ptr<QZVResetter>& resetter);
    // Deregisters, if the registry still exists; a unit outliving its DSP instance touches nothing.
    virtual ~QZVResettable();

    // Units are registered by address: copying or moving one would leave a stale entry.
    QZVResettable(const QZVResettable&) = delete;
    QZVResettable& operator=(const QZVResettable&) = delete;

    // Resets the sub-units in the child registry. Units with state of their own override this,
    // clear their state first and then call this, so that their sub-units are always reached.
    virtual void reset();

protected:
    std::weak_ptr<QZVResetter> mParentRegistry;
    // Created on the first request for a child configuration; empty until then.
    std::shared_ptr<QZVResetter> mChildRegistry;
};

// A resettable unit with the block size and sample rate it was built for; neither changes later.
class QZVAudioBase : public QZVResettable
{
public:
    explicit QZVAudioBase(const QZVAudioConfig& config);

    // The configuration for a member that shall be reset with this unit: this unit's block size and
    // sample rate, its child registry (created here on first use) and the given channel count.
    QZVAudioConfig getChildConfig(uint32_t numChannels = 0);

    int32_t mBlockSize;
    double mSampleRate;
};

// QZVAudioBase with a channel count.
class QZVAudioBaseM : public QZVAudioBase
{
public:
    explicit QZVAudioBaseM(const QZVAudioConfig& config);

    uint32_t mNumChannels;
};

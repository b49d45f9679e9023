#include "dsp/QZVResettable.h"

#include <algorithm>

void resetRegisteredUnits(const QZVResetter& registry)
{
    for (QZVResettable* unit : registry.mUnits)
        unit->reset();
}

QZVResettable::QZVResettable(const std::shared_ptr<QZVResetter>& resetter) : mParentRegistry(resetter)
{
    // A missing or already destroyed registry is not an error: such a unit is reset by its owner.
    if (const std::shared_ptr<QZVResetter> registry = mParentRegistry.lock())
        registry->mUnits.push_back(this);
}

QZVResettable::~QZVResettable()
{
    if (const std::shared_ptr<QZVResetter> registry = mParentRegistry.lock())
    {
        auto& units = registry->mUnits;
        const auto it = std::find(units.begin(), units.end(), this);
        if (it != units.end())
            units.erase(it); // keeps the order of the others
    }
    // The child registry and the weak reference go with the members; sub-units destroyed later find
    // their registry gone.
}

void QZVResettable::reset()
{
    if (mChildRegistry)
        resetRegisteredUnits(*mChildRegistry);
}

QZVAudioBase::QZVAudioBase(const QZVAudioConfig& config)
    : QZVResettable(config.resetter), mBlockSize(config.blockSize), mSampleRate(config.sampleRate)
{
}

QZVAudioConfig QZVAudioBase::getChildConfig(uint32_t numChannels)
{
    if (!mChildRegistry)
        mChildRegistry = std::make_shared<QZVResetter>();
    return QZVAudioConfig{mBlockSize, mSampleRate, mChildRegistry, numChannels};
}

QZVAudioBaseM::QZVAudioBaseM(const QZVAudioConfig& config) : QZVAudioBase(config), mNumChannels(config.numChannels)
{
}

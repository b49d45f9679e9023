// The registry of resettable units: who is reset, in which order, and what survives whom.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/QZVResettable.h"

namespace {

using Log = std::vector<std::string>;

// A unit that records its resets, then walks its sub-units as a unit with state does.
class Probe : public QZVAudioBaseM
{
public:
    Probe(const QZVAudioConfig& config, std::string name, Log& log)
        : QZVAudioBaseM(config), mName(std::move(name)), mLog(log)
    {
    }

    void reset() override
    {
        mLog.push_back(mName);
        QZVResettable::reset();
    }

    const std::shared_ptr<QZVResetter>& childRegistry() const { return mChildRegistry; }

private:
    std::string mName;
    Log& mLog;
};

// A unit with two members built from its child configuration.
class Owner : public Probe
{
public:
    Owner(const QZVAudioConfig& config, Log& log)
        : Probe(config, "owner", log), mFirst(getChildConfig(), "member1", log), mSecond(getChildConfig(2), "member2", log)
    {
    }

    Probe mFirst;
    Probe mSecond;
};

QZVAudioConfig configWith(std::shared_ptr<QZVResetter> registry)
{
    return QZVAudioConfig{256, 48000.0, std::move(registry), 2};
}

TEST(Resettable, UnitsAreResetInTheOrderOfConstructionAndKeepItWhenOneGoes)
{
    auto registry = std::make_shared<QZVResetter>();
    Log log;
    auto a = std::make_unique<Probe>(configWith(registry), "a", log);
    Probe b(configWith(registry), "b", log);
    Probe c(configWith(registry), "c", log);
    resetRegisteredUnits(*registry);
    EXPECT_EQ(log, (Log{"a", "b", "c"}));

    a.reset();
    log.clear();
    resetRegisteredUnits(*registry);
    EXPECT_EQ(log, (Log{"b", "c"}));
    EXPECT_EQ(registry->mUnits.size(), 2u);
}

TEST(Resettable, AUnitWithoutRegistryRegistersNowhere)
{
    auto registry = std::make_shared<QZVResetter>();
    Log log;
    Probe registered(configWith(registry), "registered", log);
    {
        Probe loose(configWith(nullptr), "loose", log);
        resetRegisteredUnits(*registry);
        EXPECT_EQ(log, (Log{"registered"}));
    }
    // Destroying the loose unit changed nothing.
    ASSERT_EQ(registry->mUnits.size(), 1u);
    EXPECT_EQ(registry->mUnits[0], &registered);
}

TEST(Resettable, AUnitOutlivingItsRegistryIsDestroyedWithoutTouchingIt)
{
    Log log;
    auto registry = std::make_shared<QZVResetter>();
    auto unit = std::make_unique<Probe>(configWith(registry), "late", log);
    registry.reset(); // the DSP instance goes first
    unit.reset();     // the address sanitizer build checks that no freed list is touched
    EXPECT_TRUE(log.empty()) << "destruction must not reset anything";
}

TEST(Resettable, AUnitResetsItsMembersAfterItsOwnStateAlsoWhenNotRegistered)
{
    for (bool registered : {true, false})
    {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        auto registry = std::make_shared<QZVResetter>();
        Log log;
        Owner owner(configWith(registered ? registry : nullptr), log);
        if (registered)
            resetRegisteredUnits(*registry);
        else
            owner.reset();
        EXPECT_EQ(log, (Log{"owner", "member1", "member2"}));
        // Members went into the owner's child registry, not the instance's.
        EXPECT_EQ(registry->mUnits.size(), registered ? 1u : 0u);
    }
}

TEST(Resettable, ChildConfigurationsShareOneRegistryCreatedOnFirstRequest)
{
    Log log;
    Probe unit(QZVAudioConfig{128, 96000.0, nullptr, 4}, "unit", log);
    EXPECT_EQ(unit.childRegistry(), nullptr);
    unit.reset(); // nothing below it
    EXPECT_EQ(log, (Log{"unit"}));

    const QZVAudioConfig first = unit.getChildConfig(3);
    const QZVAudioConfig second = unit.getChildConfig();
    ASSERT_NE(first.resetter, nullptr);
    EXPECT_EQ(first.resetter, second.resetter);
    EXPECT_EQ(first.resetter, unit.childRegistry());
    EXPECT_EQ(first.blockSize, 128);
    EXPECT_EQ(first.sampleRate, 96000.0);
    EXPECT_EQ(first.numChannels, 3u);
    EXPECT_EQ(second.numChannels, 0u);
    EXPECT_EQ(unit.mNumChannels, 4u);
}

TEST(Resettable, MembersDestroyedAfterTheirOwnerSkipTheGoneRegistry)
{
    Log log;
    auto owner = std::make_unique<Probe>(configWith(nullptr), "owner", log);
    auto member = std::make_unique<Probe>(owner->getChildConfig(), "member", log);
    owner.reset(); // the child registry dies with its owner
    member.reset();
    EXPECT_TRUE(log.empty()) << "destruction must not reset anything";
}

} // namespace

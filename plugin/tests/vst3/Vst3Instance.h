/*
 * Lets a test drive the built plug-in binary through raw SDK pointers. SetUp loads the library,
 * runs its entry point, finds the two class ids in the factory, then creates, initialises and
 * connects both objects. Test bodies use the pointers this leaves in the fixture's fields, and
 * TearDown undoes the steps roughly in reverse. A helper turns the SDK's fixed-size UTF-16 strings
 * into plain text for comparisons.
 */
#pragma once

// One instance of the built VST3 plug-in's component and controller, loaded from the bundle and
// created, initialised and connected as a VST3 host does, through the SDK's interfaces alone.

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

using namespace Steinberg;

inline std::string ascii(const Vst::String128 text)
{
    std::string s;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        s += text[i] < 128 ? char(text[i]) : '?';
    return s;
}

// One instance of the plug-in's component and controller, created, initialised and connected as
// a host does, without a host context.
class Vst3Controller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLibrary = dlopen(QZV_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(mLibrary, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(mLibrary, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(mLibrary, "GetPluginFactory"));
        ASSERT_TRUE(entry != nullptr && getFactory != nullptr);
        ASSERT_TRUE(entry(mLibrary));
        mFactory = getFactory();
        ASSERT_NE(mFactory, nullptr);

        // A reference, so the loop below fills the field and the component's id outlives SetUp.
        TUID& componentId = mComponentId;
        TUID controllerId{};
        for (int32 i = 0; i < mFactory->countClasses(); ++i)
        {
            PClassInfo info{};
            ASSERT_EQ(mFactory->getClassInfo(i, &info), kResultOk);
            // There is no break after a match: with several classes in a category, the last one
            // listed is used.
            if (std::strcmp(info.category, kVstAudioEffectClass) == 0)
                std::memcpy(componentId, info.cid, sizeof(TUID));
            if (std::strcmp(info.category, kVstComponentControllerClass) == 0)
                std::memcpy(controllerId, info.cid, sizeof(TUID));
        }
        ASSERT_EQ(mFactory->createInstance(componentId, Vst::IComponent::iid, reinterpret_cast<void**>(&mComponent)), kResultOk);
        ASSERT_EQ(mFactory->createInstance(controllerId, Vst::IEditController::iid, reinterpret_cast<void**>(&mController)),
                  kResultOk);
        ASSERT_EQ(mComponent->initialize(nullptr), kResultOk);
        ASSERT_EQ(mController->initialize(nullptr), kResultOk);
        // queryInterface adds a reference, so each connection point needs its own release besides
        // that of its object.
        ASSERT_EQ(mComponent->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&mComponentPoint)), kResultOk);
        ASSERT_EQ(mController->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&mControllerPoint)),
                  kResultOk);
        // Each call tells only one side about its peer, hence the pair.
        mComponentPoint->connect(mControllerPoint);
        mControllerPoint->connect(mComponentPoint);
    }

    void TearDown() override
    {
        // googletest runs TearDown even when an assertion ended SetUp early, so any pointer may
        // still be null here.
        if (mComponentPoint != nullptr && mControllerPoint != nullptr)
        {
            mComponentPoint->disconnect(mControllerPoint);
            mControllerPoint->disconnect(mComponentPoint);
        }
        // These references go before terminate, while both objects are still initialised.
        for (FUnknown* p : {static_cast<FUnknown*>(mComponentPoint), static_cast<FUnknown*>(mControllerPoint)})
            if (p != nullptr)
                p->release();
        if (mController != nullptr)
        {
            mController->terminate();
            mController->release();
        }
        if (mComponent != nullptr)
        {
            mComponent->terminate();
            mComponent->release();
        }
        if (mFactory != nullptr)
            mFactory->release();
        if (mLibrary != nullptr)
            if (auto exit = reinterpret_cast<bool (*)()>(dlsym(mLibrary, "ModuleExit")))
                exit();
        // The library stays loaded: JUCE's static objects are not made to be unloaded.
    }

    TUID mComponentId{};
    void* mLibrary = nullptr;
    IPluginFactory* mFactory = nullptr;
    Vst::IComponent* mComponent = nullptr;
    Vst::IEditController* mController = nullptr;
    Vst::IConnectionPoint* mComponentPoint = nullptr;
    Vst::IConnectionPoint* mControllerPoint = nullptr;
};


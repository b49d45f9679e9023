// The built VST3 plug-in's edit controller, read as a VST3 host reads it (JUCE's hosting does not
// pass the parameter flags on): which parameters hosts show and automate, and which parameters
// carry the MIDI controllers and pitch bend that hosts deliver only through a MIDI mapping.

#include "productdef/WYParameterSpec.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <dlfcn.h>

#include <cstring>
#include <set>
#include <string>

namespace
{

using namespace Steinberg;

std::string ascii(const Vst::String128 text)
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

        TUID componentId{}, controllerId{};
        for (int32 i = 0; i < mFactory->countClasses(); ++i)
        {
            PClassInfo info{};
            ASSERT_EQ(mFactory->getClassInfo(i, &info), kResultOk);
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
        ASSERT_EQ(mComponent->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&mComponentPoint)), kResultOk);
        ASSERT_EQ(mController->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&mControllerPoint)),
                  kResultOk);
        mComponentPoint->connect(mControllerPoint);
        mControllerPoint->connect(mComponentPoint);
    }

    void TearDown() override
    {
        if (mComponentPoint != nullptr && mControllerPoint != nullptr)
        {
            mComponentPoint->disconnect(mControllerPoint);
            mControllerPoint->disconnect(mComponentPoint);
        }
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

    void* mLibrary = nullptr;
    IPluginFactory* mFactory = nullptr;
    Vst::IComponent* mComponent = nullptr;
    Vst::IEditController* mController = nullptr;
    Vst::IConnectionPoint* mComponentPoint = nullptr;
    Vst::IConnectionPoint* mControllerPoint = nullptr;
};

// Hosts show and automate the 71 parameters and the wrapper's Bypass, by their names; every other
// parameter is hidden and not automatable.
TEST_F(Vst3Controller, HostsSeeAndAutomateTheProcessorParametersAndBypassOnly)
{
    std::multiset<std::string> shown;
    int hidden = 0;
    for (int32 i = 0; i < mController->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(mController->getParameterInfo(i, info), kResultOk);
        if ((info.flags & Vst::ParameterInfo::kIsHidden) != 0)
        {
            ++hidden;
            EXPECT_EQ(info.flags & Vst::ParameterInfo::kCanAutomate, 0) << ascii(info.title);
            continue;
        }
        EXPECT_NE(info.flags & Vst::ParameterInfo::kCanAutomate, 0) << ascii(info.title);
        shown.insert(ascii(info.title));
    }
    std::multiset<std::string> expected = {"Bypass"};
    for (const auto& spec : parameterSpecs)
        expected.insert(spec.mName);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(hidden, 16 * Vst::kCountCtrlNumber);
}

// Each channel's controllers, channel pressure and pitch bend are assigned a hidden parameter of
// their own; numbers beyond the table (newer hosts ask for program change and poly pressure)
// have no assignment.
TEST_F(Vst3Controller, ControllersAndPitchBendOfEveryChannelMapToHiddenParameters)
{
    Vst::IMidiMapping* mapping = nullptr;
    ASSERT_EQ(mController->queryInterface(Vst::IMidiMapping::iid, reinterpret_cast<void**>(&mapping)), kResultOk);
    std::set<Vst::ParamID> hiddenIds;
    for (int32 i = 0; i < mController->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(mController->getParameterInfo(i, info), kResultOk);
        if ((info.flags & Vst::ParameterInfo::kIsHidden) != 0)
            hiddenIds.insert(info.id);
    }
    std::set<Vst::ParamID> assigned;
    for (int16 channel = 0; channel < 16; ++channel)
        for (int16 controller = 0; controller < Vst::kCountCtrlNumber; ++controller)
        {
            Vst::ParamID id = Vst::kNoParamId;
            ASSERT_EQ(mapping->getMidiControllerAssignment(0, channel, controller, id), kResultTrue)
                << channel << " " << controller;
            EXPECT_EQ(hiddenIds.count(id), 1u) << channel << " " << controller;
            assigned.insert(id);
        }
    EXPECT_EQ(assigned.size(), std::size_t(16 * Vst::kCountCtrlNumber));

    const std::pair<int16, int16> beyond[] = {{0, Vst::kCtrlProgramChange}, {15, Vst::kCtrlPolyPressure},
                                              {3, 1000}, {16, 7}, {-1, 7}, {0, -1}};
    for (const auto& [channel, controller] : beyond)
    {
        Vst::ParamID id = Vst::kNoParamId;
        EXPECT_NE(mapping->getMidiControllerAssignment(0, channel, controller, id), kResultTrue)
            << channel << " " << controller;
    }
    mapping->release();
}

} // namespace

// The built VST3 plug-in's edit controller, read as a VST3 host reads it (JUCE's hosting does not
// pass the parameter flags on): which parameters hosts show and automate, and which parameters
// carry the MIDI controllers and pitch bend that hosts deliver only through a MIDI mapping.

#include "productdef/WYParameterSpec.h"

#include "plugin/tests/vst3/Vst3Instance.h"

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

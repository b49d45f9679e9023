#pragma once

// What the preset URL and diagnostics tests share: the editor tests' fresh preference and preset
// folders, with the processor built at once on this program's message thread (the test thread)
// and a few helpers on plain values.

#include <vector>

#include <gtest/gtest.h>

#include "editor/tests/EditorTestSupport.h"
#include "plugin/WYNAudioProcessor.h"
#include "productdef/WYValueCurves.h"

namespace url_test
{
class ProcessorHome : public editor_window_test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor();
    }

    WYNAudioParameter& parameter(int index) { return *mProcessor->getParameterByIndex(index); }
    float plain(int index) { return parameter(index).getSnappedValue(); }
    // Sets a plain value as the host would, with notification.
    void setPlain(int index, float value)
    {
        const float normalised = plainToNormalised(index, value);
        parameter(index).setValue(normalised);
        parameter(index).sendValueChangedMessageToListeners(normalised);
    }
    std::vector<float> allPlain()
    {
        std::vector<float> values;
        for (int i = 0; i < int(parameterCount); ++i)
            values.push_back(plain(i));
        return values;
    }
};

// Parameter indices the tests name.
inline constexpr int kMasterOnOff = 0;
inline constexpr int kATime = 2;
inline constexpr int kTempoBPM = 10;
inline constexpr int kFeedback = 16;
inline constexpr int kPanLink = 32;
inline constexpr int kAPanner = 35;
inline constexpr int kBPanner = 36;
} // namespace url_test

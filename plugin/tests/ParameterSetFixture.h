#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/WYNAudioParameter.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"

// The 71 parameters as the processor makes them (record defaults, links wired), without a
// processor around them.
struct ParameterSet
{
    ParameterSet()
    {
        for (std::size_t i = 0; i < parameterCount; ++i)
        {
            owned.push_back(std::make_unique<WYNAudioParameter>(int32_t(i), parameterSpecs[i].mDefaultValue));
            pointers[i] = owned.back().get();
        }
        wireParameterLinks(pointers);
    }

    WYNAudioParameter& operator[](std::size_t i) { return *pointers[i]; }

    std::vector<std::unique_ptr<WYNAudioParameter>> owned;
    std::array<WYNAudioParameter*, parameterCount> pointers{};
};

// Parameter index by its record name.
inline int32_t indexOf(const char* name)
{
    for (std::size_t i = 0; i < parameterCount; ++i)
        if (std::strcmp(parameterSpecs[i].mName, name) == 0)
            return int32_t(i);
    throw std::invalid_argument(std::string("no parameter named ") + name);
}

// Counts what a parameter tells its listeners.
struct ParameterEvents : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float value) override { values.push_back(value); }
    void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends)++; }

    std::vector<float> values;
    int begins = 0;
    int ends = 0;
};

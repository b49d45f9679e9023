#pragma once
// What the control-kind tests share: a kind that follows its parameter, as the editor makes every
// control do.

#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/plugin/WYNAudioParameter.h"

namespace controls_test
{
template <typename Kind>
class Followed : public Kind, private juce::AudioProcessorParameter::Listener
{
public:
    template <typename... Args>
    explicit Followed(WYNAudioParameter* p, Args&&... args) : Kind(p, std::forward<Args>(args)...)
    {
        if (p != nullptr)
            p->addListener(this);
    }
    ~Followed() override
    {
        if (this->getParameter() != nullptr)
            this->getParameter()->removeListener(this);
    }

private:
    void parameterValueChanged(int, float value) override { this->setValue(value); }
    void parameterGestureChanged(int, bool) override {}
};
}  // namespace controls_test

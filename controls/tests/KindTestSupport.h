#pragma once
// What the control-kind tests share: a kind that follows its parameter, as the editor makes every
// control do.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/WYNControl.h"
#include "platform/gfx/Surface.h"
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

// A control painted on a background until its animations have settled, saved beside the build as
// <name>.png for people to look at.
inline std::unique_ptr<qzv::gfx::Surface> settledPicture(WYNControl& c, std::uint32_t background, const std::string& name)
{
    const auto& b = c.getSpec().mBounds;
    auto surface = qzv::gfx::Surface::makeRaster(static_cast<int>(b.mWidth), static_cast<int>(b.mHeight));
    for (int i = 0; i < 60; ++i)
    {
        surface->canvas().clear(background);
        c.updatePainter(true);
        c.getPainter()->paint(&surface->canvas());
    }
    surface->flush();
    std::filesystem::create_directories(QZV_CONTROLS_PNG_DIR);
    surface->writePng(std::string(QZV_CONTROLS_PNG_DIR) + "/" + name + ".png");
    return surface;
}
}  // namespace controls_test

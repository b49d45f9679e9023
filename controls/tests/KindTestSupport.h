#pragma once
// What the control-kind tests share: a kind that follows its parameter, as the editor makes every
// control do.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/WYNControl.h"
#include "platform/gfx/Surface.h"
#include "plugin/WYNAudioParameter.h"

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

// The editor's ticks and the render thread's frames until every animation of the control has
// ended (the painter advances them once per paint).
inline void settle(WYNControl& c, qzv::gfx::Canvas& canvas)
{
    for (int i = 0; i < 60; ++i)
    {
        c.updatePainter(true);
        c.getPainter()->paint(&canvas);
    }
}
inline void settle(WYNControl& c)
{
    const auto& b = c.getSpec().mBounds;
    auto surface = qzv::gfx::Surface::makeRaster(static_cast<int>(b.mWidth) + 1, static_cast<int>(b.mHeight) + 1);
    settle(c, surface->canvas());
}

// A control painted at a display scale on a background until its animations have settled, saved
// beside the build as <name>.png for people to look at. The picture is the control's bounds times
// the scale.
inline std::unique_ptr<qzv::gfx::Surface> settledPicture(WYNControl& c, std::uint32_t background, const std::string& name,
                                                         float scale = 1.0f)
{
    const auto& b = c.getSpec().mBounds;
    auto surface = qzv::gfx::Surface::makeRaster(static_cast<int>(std::ceil(b.mWidth * scale)),
                                                 static_cast<int>(std::ceil(b.mHeight * scale)));
    for (int i = 0; i < 60; ++i)
    {
        auto& canvas = surface->canvas();
        canvas.clear(background);
        const int saved = canvas.save();
        canvas.scale(scale, scale);
        c.updatePainter(true);
        c.getPainter()->paint(&canvas);
        canvas.restoreToCount(saved);
    }
    surface->flush();
    std::filesystem::create_directories(QZV_CONTROLS_PNG_DIR);
    surface->writePng(std::string(QZV_CONTROLS_PNG_DIR) + "/" + name + ".png");
    return surface;
}

// The pictures every kind saves: light and dark, at display scales 1 and 2, each on its scheme's
// background and under the file name <kind>-<light|dark>-s<scale>.
struct PictureCase
{
    int theme;
    float scale;
    std::uint32_t background;
    std::string name;
};
inline std::vector<PictureCase> pictureCases(const std::string& kind)
{
    std::vector<PictureCase> cases;
    for (const int theme : {0, 1})
        for (const int scale : {1, 2})
            cases.push_back({theme, static_cast<float>(scale), theme == 1 ? 0xFF2A2A2Au : 0xFFF2F2F2u,
                             kind + (theme == 1 ? "-dark" : "-light") + "-s" + std::to_string(scale)});
    return cases;
}

// Catches the log lines written while it lives.
struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger(this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& m) override { messages.add(m); }
    juce::StringArray messages;
};
}  // namespace controls_test

#pragma once
// What the indexed control and toggle tests share: settled pictures at a scale, colour blending
// and comparison for pixel probes, and a log that catches what the controls report.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

#include "controls/WYNControl.h"
#include "platform/gfx/Surface.h"

namespace controls_test
{
// One frame of a control at a scale after its animations have settled, on a background, saved
// beside the build as <name>.png for people to look at.
inline std::unique_ptr<qzv::gfx::Surface> scaledPicture(WYNControl& c, std::uint32_t background, float scale,
                                                        const std::string& name)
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

// An opaque colour drawn at alpha (0..255) over an opaque background.
inline std::uint32_t blendOver(std::uint32_t colour, std::uint32_t alpha, std::uint32_t background)
{
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const auto c = (colour >> shift) & 0xFFu;
        const auto b = (background >> shift) & 0xFFu;
        out |= ((c * alpha + b * (255u - alpha) + 127u) / 255u) << shift;
    }
    return out;
}

// Every channel (alpha included) within the tolerance.
inline bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu)) > tolerance)
            return false;
    return true;
}

// Catches the log while it lives.
struct CaughtLog : juce::Logger
{
    CaughtLog() { juce::Logger::setCurrentLogger(this); }
    ~CaughtLog() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& m) override { messages.add(m); }
    juce::StringArray messages;
};
}  // namespace controls_test

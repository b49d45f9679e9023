#pragma once
// Pictures of the smaller control kinds: several painters (a component and its children) drawn at
// their places on one background at a display scale, saved beside the build for people to look at.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "ui/framework/WYNSkiaComponent.h"
#include "platform/gfx/Surface.h"

namespace controls_test
{
struct PictureLayer
{
    std::shared_ptr<WYNSkiaComponent::PainterBase> painter;
    float x = 0.0f;
    float y = 0.0f;
};

// Runs `tick` and paints every layer `frames` times (so animations settle), then saves
// <name>-s<scale>.png. The picture is (width x height) design pixels times the scale.
inline std::unique_ptr<qzv::gfx::Surface> layeredPicture(const std::vector<PictureLayer>& layers, int width, int height,
                                                         int scale, std::uint32_t background, const std::string& name,
                                                         const std::function<void()>& tick = {}, int frames = 40)
{
    auto surface = qzv::gfx::Surface::makeRaster(width * scale, height * scale);
    auto& canvas = surface->canvas();
    for (int i = 0; i < frames; ++i)
    {
        if (tick)
            tick();
        canvas.clear(background);
        for (const auto& layer : layers)
        {
            const int saved = canvas.save();
            canvas.scale(static_cast<float>(scale), static_cast<float>(scale));
            canvas.translate(layer.x, layer.y);
            layer.painter->paint(&canvas);
            canvas.restoreToCount(saved);
        }
    }
    surface->flush();
    std::filesystem::create_directories(QZV_CONTROLS_PNG_DIR);
    surface->writePng(std::string(QZV_CONTROLS_PNG_DIR) + "/" + name + "-s" + std::to_string(scale) + ".png");
    return surface;
}

// A pixel of a picture by its design coordinates.
inline std::uint32_t pixelAt(const qzv::gfx::Surface& s, float x, float y, int scale)
{
    return s.getPixel(static_cast<int>(x * static_cast<float>(scale)), static_cast<int>(y * static_cast<float>(scale)));
}
}  // namespace controls_test

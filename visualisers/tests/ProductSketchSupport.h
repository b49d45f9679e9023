#pragma once
// Shared by the product-sketch tests: the editor's font folder pointed at Debian's fonts, the
// parameter values a processor holds handed to a sketch, and the whole 902 x 360 sketch drawn
// through its elements' raster layers into one surface (what the frame composites, without GL).

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/gfx/Surface.h"
#include "productdef/WYLayoutSpecs.h"
#include "productdef/WYParameterSpec.h"
#include "productdef/WYValueCurves.h"
#include "visualisers/QZV0052WYNSketch.h"

namespace product_sketch_test
{

#ifndef QZV_TEXT_FONT
#define QZV_TEXT_FONT "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"
#endif
#ifndef QZV_SECOND_FONT
#define QZV_SECOND_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

// The readout's font is the installed text font: give the process a font folder before the first
// typeface is made (they are cached for the life of the process).
inline bool installFonts()
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qzv-vis-fonts-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::create_symlink(QZV_TEXT_FONT, dir / ".textv.1", ec);
    fs::create_symlink(QZV_SECOND_FONT, dir / ".text2v.1", ec);
    ::setenv("QZV_ASSETS_DIR", dir.c_str(), 1);
    return true;
}
inline const bool gFontsInstalled = installFonts();

// Normalised values for all 71 parameters: the defaults, with the given overrides.
inline void defaultValues(WYNSketchValuePairs& pairs)
{
    for (int i = 0; i < WYNSketchAbstract::kParameterCount; ++i)
    {
        const float v = plainToNormalised(i, defaultPlainValue(i));
        pairs[size_t(i)].store({v, v});
    }
}

inline void setPlain(WYNSketchValuePairs& pairs, int index, float plain)
{
    const float v = plainToNormalised(index, plain);
    pairs[size_t(index)].store({v, v});
}

// One frame as the container runs it: the product's update, then each element's.
inline void frame(QZV0052WYNSketch& sketch)
{
    sketch.update(WYNSketchAbstract::kFrameSeconds);
    for (auto& e : sketch.mElements)
        e->update(WYNSketchAbstract::kFrameSeconds);
}

// Light and dark backgrounds of the pictures, with the time and gain controls' tracks outlined so
// a viewer can tell where each picture sits.
inline std::unique_ptr<qzv::gfx::Surface> drawSketch(QZV0052WYNSketch& sketch, bool dark)
{
    namespace gfx = qzv::gfx;
    auto canvasSurface = gfx::Surface::makeRaster(902, 360);
    gfx::Canvas& c = canvasSurface->canvas();
    c.clear(dark ? 0xFF26232Au : 0xFFF1EEE8u);
    gfx::Paint track(dark ? 0xFF4A4552u : 0xFFD6D0C8u);
    track.setStyle(gfx::PaintStyle::Stroke);
    track.setStrokeWidth(1.0f);
    for (int p : {2, 7, 37, 38, 29, 30})
    {
        const auto& s = parameterSpecs[size_t(p)];
        c.drawRect(gfx::Rect::makeXYWH(s.mBounds.mX + s.mValueArea.mX, s.mBounds.mY + s.mValueArea.mY,
                                       s.mValueArea.mWidth, s.mValueArea.mHeight),
                   track);
    }
    for (auto& e : sketch.mElements)
    {
        const auto& b = e->spec().mBounds;
        if (e->mDark != dark)
        {
            e->mDark = dark;
            e->mNeedsRedraw = true;
        }
        auto out = gfx::Surface::makeRaster(int(b.mWidth), int(b.mHeight));
        e->draw(out.get(), true);
        e->mNeedsRedraw = false;
        out->flush();
        c.drawSurface(*out, b.mX, b.mY, {}, nullptr);
    }
    canvasSurface->flush();
    return canvasSurface;
}

inline std::string pngPath(const std::string& name)
{
#ifdef QZV_VISUALISERS_PNG_DIR
    std::filesystem::create_directories(QZV_VISUALISERS_PNG_DIR);
    return std::string(QZV_VISUALISERS_PNG_DIR) + "/" + name;
#else
    return name;
#endif
}

} // namespace product_sketch_test

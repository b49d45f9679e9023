#pragma once
// Shared by the product-sketch tests: the editor's font folder pointed at Debian's fonts, the
// parameter values a processor holds handed to a sketch, and the whole 902 x 360 sketch drawn
// through its elements' raster layers into one surface (what the frame composites, without GL).

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/gfx/Surface.h"
#include "plugin/WYNAudioProcessor.h"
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

// Plain values by parameter index.
inline void setPlain(WYNSketchValuePairs& pairs, std::initializer_list<std::pair<int, float>> values)
{
    for (const auto& [index, plain] : values)
    {
        const float v = plainToNormalised(index, plain);
        pairs[size_t(index)].store({v, v});
    }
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

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;

// The real processor with both lines at known times (a 500 ms beat: A on the quarter, 500 ms, B on
// the eighth, 250 ms, its own time: A/B sync at 100 %), no quantisation, and nothing in the loop
// that changes a level: no feedback, tape, filter, spring or glide. Prepared for 48 kHz, blocks of
// 256; its meter channel and the audio settings it publishes for the visualisers.
struct EngineProcessor
{
    EngineProcessor()
    {
        const std::pair<int, float> plain[] = {{9, 2.0f},  {11, 500.0f}, {12, 2.0f},   {2, 1000.0f}, {3, 0.0f},
                                               {7, 500.0f}, {8, 0.0f},   {16, 0.0f},   {23, 0.0f},   {28, 0.0f},
                                               {44, 0.0f},  {41, 0.0f},  {18, 100.0f}, {15, 0.0f},   {5, 100.0f}};
        for (const auto& [index, value] : plain)
            processor.getParameterByIndex(index)->setValue(plainToNormalised(index, value));
        processor.prepareToPlay(kRate, kBlock);
        const auto* ui = processor.readAudioParamsForRender();
        channel = ui->mMeters.lock();
        settings.mDSPBlockSize = ui->mDSPBlockSize;
        settings.mHostBlockSize = uint32_t(ui->mHostBlockSize);
        settings.mDSPSampleRate = ui->mDSPSampleRate;
        settings.mHostSampleRate = ui->mHostSampleRate;
        settings.mInputChannels = ui->mInputChannels;
        settings.mOutputChannels = ui->mOutputChannels;
        settings.mLatency = ui->mLatency;
    }

    // One block of the input function of the running sample index, the same on both channels.
    template <typename Fn>
    void process(Fn&& input)
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        for (int i = 0; i < kBlock; ++i)
        {
            const float x = input(sample + i);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
        sample += kBlock;
        ++blocks;
    }

    WYNAudioProcessor processor;
    std::shared_ptr<MeterMessaging> channel;
    WYSketchAudioParams settings;
    int64_t sample = 0;
    int64_t blocks = 0;
};

// A 1 kHz tone at -6.02 dBFS.
inline float tone(int64_t n)
{
    return 0.5f * std::sin(2.0f * 3.14159265f * 1000.0f * float(n) / float(kRate));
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

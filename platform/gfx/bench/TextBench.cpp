// Shaping a 12-character value text and laying out a 200-word paragraph through the text layer,
// beside the same work done with plain HarfBuzz and Pango calls.

#include "platform/gfx/text/FontCollection.h"
#include "platform/gfx/text/Paragraph.h"
#include "platform/gfx/text/Shaper.h"
#include "platform/gfx/text/TextBlobRunHandler.h"

#include <benchmark/benchmark.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <string>

namespace {

using namespace qzv::gfx;

const char* kFontPath = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
const std::string kValueText = "-12.5 dB 440";  // 12 characters

std::string paragraphText() {
    static const char* words[] = {"delay", "feedback", "tape", "spring", "reverb", "wobble", "filter", "line",
                                  "tempo", "quantise", "mix", "12.5", "ms", "binaural", "panner", "glide"};
    std::string text;
    for (int i = 0; i < 200; ++i) {
        // 7 and 16 share no factor, so all sixteen words appear before one repeats, starting with
        // delay, line, panner, wobble. The text is the same on every run.
        text += words[(i * 7) % 16];
        text += ' ';
    }
    return text;
}

void BM_ShapeValueTextLayer(benchmark::State& state) {
    // The typeface, its weight variation and the feature list are built before the loop; only
    // shaping and making the blob are timed.
    const Font font(Typeface::makeFromFile(kFontPath)->makeClone({{fourCharTag('w', 'g', 'h', 't'), 600}}), 14.0f);
    const std::vector<FontFeature> features{{fourCharTag('t', 'n', 'u', 'm'), 1, 0, 100},
                                            {fourCharTag('k', 'e', 'r', 'n'), 1, 0, 1000}};
    for (auto _ : state) {
        // A new handler each time, so glyphs don't carry over from one iteration to the next.
        TextBlobRunHandler handler;
        Shaper::shape(kValueText, font, features, 5000.0f, handler);
        benchmark::DoNotOptimize(handler.makeBlob());
    }
}
BENCHMARK(BM_ShapeValueTextLayer);

void BM_ShapeValueTextHarfBuzz(benchmark::State& state) {
    hb_blob_t* blob = hb_blob_create_from_file(kFontPath);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // One em becomes 896 units, so positions come out in 64ths of a unit at size 14.
    hb_font_set_scale(font, 14 * 64, 14 * 64);
    const hb_variation_t wght{HB_TAG('w', 'g', 'h', 't'), 600.0f};
    hb_font_set_variations(font, &wght, 1);
    // Both ranges reach well past the 12 bytes of text, so the features apply to all of it.
    const hb_feature_t features[] = {{HB_TAG('t', 'n', 'u', 'm'), 1, 0, 100}, {HB_TAG('k', 'e', 'r', 'n'), 1, 0, 1000}};
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        // Reuses the buffer's memory but drops its text and its direction, script and language,
        // which is why the segment properties are guessed again in each iteration.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, kValueText.data(), int(kValueText.size()), 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, features, 2);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
BENCHMARK(BM_ShapeValueTextHarfBuzz);

void BM_LayoutParagraphLayer(benchmark::State& state) {
    auto fonts = std::make_shared<FontCollection>();
    // The family name given here must match the one in pushStyle below, which is how the style
    // refers to this typeface.
    fonts->registerTypeface(Typeface::makeFromFile(kFontPath), "QzvBenchText");
    const std::string text = paragraphText();
    for (auto _ : state) {
        // Builder, style, text and layout are all redone per iteration; the font collection is
        // shared, so anything it keeps between layouts stays warm.
        ParagraphBuilder builder({}, fonts);
        builder.pushStyle({"QzvBenchText", 14.0f, 0xff000000, "tnum=1"});
        builder.addText(text);
        auto paragraph = builder.build();
        paragraph->layout(400.0f);
        benchmark::DoNotOptimize(paragraph->height());
    }
}
BENCHMARK(BM_LayoutParagraphLayer);

void BM_LayoutParagraphPango(benchmark::State& state) {
    // The font map and context outlive the loop, so Pango's font caches stay warm as well.
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_from_string("Inter 14px");
    const std::string text = paragraphText();
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        // Pango measures in 1024ths of a pixel, so this is 409600, the same 400 pixel width the
        // layer gets.
        pango_layout_set_width(layout, 400 * PANGO_SCALE);
        PangoRectangle logical;
        // Pango lays out lazily: the setters only store values, and asking for the extents is what
        // makes it shape and break lines. Without this call the loop would time almost nothing.
        pango_layout_get_extents(layout, nullptr, &logical);
        benchmark::DoNotOptimize(logical.height);
        g_object_unref(layout);
    }
    pango_font_description_free(desc);
    g_object_unref(context);
    g_object_unref(map);
}
BENCHMARK(BM_LayoutParagraphPango);

}  // namespace

// The path sheet at scale 2 through the drawing layer, beside the same picture drawn with plain
// Cairo calls (what a hand-written Cairo program would do: cairo_set_dash, cairo_arc, groups,
// an even-odd clip for the hole). Cairo has no jitter and no blur, so the plain version jitters
// the circle inline and uses the same box-pass blur helper; the comparison therefore measures
// the layer's own cost (path building, conic conversion, measuring, state tracking).

#include "platform/gfx/Blur.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/tests/PathSheet.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace qzv::gfx;

void rgb(cairo_t* cr, int r, int g, int b, double a = 1.0) { cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a); }

// cairo_arc draws a line from the current point to the start of the arc, which supplies three of
// the sides; closing adds the top. The new sub-path keeps the first arc from being joined to an
// earlier point. For (10, 10, 70, 54) with radius 10, the first arc ends at (70, 20) and the
// second starts at (70, 44), giving the right side.
void roundedRect(cairo_t* cr, double l, double t, double r, double b, double rad) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r - rad, t + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, r - rad, b - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, l + rad, b - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, l + rad, t + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Blurs the alpha of `group` by `sigma` device pixels and paints `color` through it at (dx, dy).
void blurredMask(cairo_t* cr, cairo_surface_t* coverage, double sigma, double x, double y) {
    // The blur writes the A8 pixels behind Cairo's back, hence the flush before and mark_dirty
    // after. The colour is whatever source cr holds, and x and y go through its matrix, so callers
    // set both first.
    cairo_surface_flush(coverage);
    gaussianBlurA8(cairo_image_surface_get_data(coverage), cairo_image_surface_get_width(coverage),
                   cairo_image_surface_get_height(coverage), size_t(cairo_image_surface_get_stride(coverage)),
                   float(sigma), float(sigma));
    cairo_surface_mark_dirty(coverage);
    cairo_mask_surface(cr, coverage, x, y);
}

// Draws twelve pictures in a grid of 80 by 64 cells, four to a row. The outer save and restore
// leave cr as it was, so the benchmark can call this repeatedly on one context.
void drawSheetCairo(cairo_t* cr, double s) {
    cairo_save(cr);
    cairo_scale(cr, s, s);
    // SOURCE replaces the previous iteration's picture outright; the cells then blend over this
    // background.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    rgb(cr, 250, 248, 240);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(cr, 2);
    // Leaves its save open: each cell's code must end with a matching cairo_restore, or the next
    // cell would start from a shifted origin. Cell 6 lands at (160, 64).
    auto cell = [cr](int i) {
        cairo_save(cr);
        cairo_translate(cr, (i % 4) * 80.0, (i / 4) * 64.0);
    };

    cell(0);  // dash
    // 8 on, 4 off, starting 2 into the pattern, so the first dash is only 6 long.
    const double dashes[] = {8, 4};
    cairo_set_dash(cr, dashes, 2, 2);
    roundedRect(cr, 10, 10, 70, 54, 10);
    rgb(cr, 30, 60, 140);
    cairo_stroke(cr);
    cairo_restore(cr);

    cell(1);  // jitter
    {
        // The fixed seed is set again on each call, so every iteration strokes the same outline.
        // The shift-and-xor generator needs a non-zero state, as zero would stay zero.
        uint32_t st = 0x9E3779B9u;
        // One point about every 6 units of circumference: 138.2 / 6 rounds to 23.
        const int n = int(std::lround(2 * M_PI * 22 / 6));
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + 0.5) / n;
            st ^= st << 13, st ^= st >> 17, st ^= st << 5;
            // st >> 8 leaves 24 bits, so the quotient runs from 0 to just under 2 and the radius
            // from 19 to just under 25.
            const double r = 22 + 3 * (double(st >> 8) / 8388608.0 - 1.0);
            // The previous cell's stroke cleared the path, so the first line_to acts as a move_to.
            cairo_line_to(cr, 40 + r * std::cos(a), 32 + r * std::sin(a));
        }
        cairo_close_path(cr);
        rgb(cr, 140, 40, 30);
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    cell(2);  // blur
    {
        // The margin of three sigmas gives the blur room to fade out. At s = 2, sigma is 6.7735
        // and m is 21, so the mask is 72 + 42 = 114 pixels a side.
        const double sigma = (0.57735 * 5 + 0.5) * s, m = std::ceil(3 * sigma);
        const int w = int(36 * s + 2 * m), h = int(36 * s + 2 * m);
        cairo_surface_t* cov = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* c2 = cairo_create(cov);
        cairo_rectangle(c2, m, m, 36 * s, 36 * s);
        cairo_fill(c2);
        cairo_destroy(c2);
        cairo_save(cr);
        // The mask is already in device pixels; with the sheet's matrix still in force it would be
        // scaled a second time.
        cairo_identity_matrix(cr);
        rgb(cr, 20, 20, 20);
        // With the matrix reset, the cell's offset of 160 has to be added by hand, and the margin
        // taken off. At s = 2 the mask goes to (343, 7), which puts the square's corner at (364,
        // 28).
        blurredMask(cr, cov, sigma, (160 + 22) * s - m, 14 * s - m);
        cairo_restore(cr);
        cairo_surface_destroy(cov);
    }
    cairo_restore(cr);

    cell(3);  // gradient
    {
        // The gradient runs from 25 to 55 but the rectangle from 8 to 72, so PAD fills 17 units at
        // each end with the end colours.
        cairo_pattern_t* g = cairo_pattern_create_linear(25, 0, 55, 0);
        cairo_pattern_add_color_stop_rgb(g, 0, 220 / 255.0, 40 / 255.0, 40 / 255.0);
        cairo_pattern_add_color_stop_rgb(g, 0.5, 240 / 255.0, 220 / 255.0, 60 / 255.0);
        cairo_pattern_add_color_stop_rgb(g, 1, 40 / 255.0, 90 / 255.0, 220 / 255.0);
        cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, g);
        cairo_rectangle(cr, 8, 12, 64, 40);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    cairo_restore(cr);

    cell(4);  // conic corners, one cubic each (k = 4w / (3 (1 + w)) = 4/9 for w = 0.5)
    {
        // o moves the outline 2 units out. The first corner goes from (54, 12) to (64, 22), with
        // control points k of the radius along each tangent, at about (58.44, 12) and (64, 17.56).
        // The left side stays open because the path is stroked without closing.
        const double x = 12, y = 14, w = 50, h = 36, o = 2, r = 10, k = 4.0 / 9.0;
        cairo_move_to(cr, x, y - o);
        cairo_line_to(cr, x + w + o - r, y - o);
        cairo_curve_to(cr, x + w + o - r + r * k, y - o, x + w + o, y - o + r - r * k, x + w + o, y - o + r);
        cairo_line_to(cr, x + w + o, y + h + o - r);
        cairo_curve_to(cr, x + w + o, y + h + o - r + r * k, x + w + o - r + r * k, y + h + o, x + w + o - r, y + h + o);
        cairo_line_to(cr, x, y + h + o);
        rgb(cr, 30, 60, 140);
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    cell(5);  // difference clip
    // The rectangle covers the cell with a unit to spare. Under the even-odd rule points in the
    // circle are enclosed twice and so fall outside the clip. The line Cairo adds from the
    // rectangle's corner to the arc is retraced when the sub-path closes, so it encloses nothing.
    cairo_rectangle(cr, -1, -1, 82, 66);
    cairo_arc(cr, 40, 32, 14, 0, 2 * M_PI);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    rgb(cr, 40, 130, 70);
    cairo_rectangle(cr, 14, 6, 52, 52);
    cairo_fill(cr);
    cairo_restore(cr);

    cell(6);  // alpha layer
    // The circles overlap between x = 32 and x = 48. Painting them opaque in a group and fading
    // the group once keeps the overlap as light as the rest; fading each circle would darken it.
    cairo_push_group(cr);
    rgb(cr, 120, 30, 150);
    cairo_arc(cr, 30, 32, 18, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 50, 32, 18, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 128 / 255.0);
    cairo_restore(cr);

    cell(7);  // drop shadow
    {
        const double sigma = (0.57735 * 3 + 0.5) * s, m = std::ceil(3 * sigma);
        const int w = int(48 * s + 2 * m), h = int(36 * s + 2 * m);
        cairo_surface_t* cov = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* c2 = cairo_create(cov);
        // The translation comes before the scale, so the margin is in device pixels while the
        // rectangle is in sheet units.
        cairo_translate(c2, m, m);
        cairo_scale(c2, s, s);
        roundedRect(c2, 0, 0, 48, 36, 8);
        cairo_fill(c2);
        cairo_destroy(c2);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        rgb(cr, 0, 0, 0, 160 / 255.0);
        blurredMask(cr, cov, sigma, (240 + 14 + 3) * s - m, (12 + 4) * s - m);
        cairo_restore(cr);
        cairo_surface_destroy(cov);
        rgb(cr, 250, 180, 60);
        roundedRect(cr, 14, 12, 62, 48, 8);
        cairo_fill(cr);
    }
    cairo_restore(cr);

    cell(8);  // caps
    cairo_set_line_width(cr, 8);
    rgb(cr, 30, 60, 140);
    // Round caps add half the line width at each end, so this line covers 12 to 68, while the
    // butt-capped one below stops at 16 and 64.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 16, 18);
    cairo_line_to(cr, 64, 18);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, 16, 44);
    cairo_line_to(cr, 64, 44);
    cairo_stroke(cr);
    cairo_restore(cr);

    cell(9);  // hairlines
    rgb(cr, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        double x0 = 12, y0 = 9 + 9.0 * i, x1 = 66, y1 = 15 + 9.0 * i;
        // The end points are mapped to device space while the sheet's matrix is still set; after
        // the reset, a width of 1 means one device pixel at any scale. At s = 2 the first point
        // (12, 9) becomes (184, 274).
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);

    cell(10);  // arcs
    rgb(cr, 200, 90, 20);
    // Starting at the centre makes cairo_arc add the first straight edge and close_path the
    // second, giving a 120 degree wedge.
    cairo_move_to(cr, 28, 30);
    cairo_arc(cr, 28, 30, 20, -M_PI / 2, M_PI / 6);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    rgb(cr, 30, 60, 140);
    // The fill above cleared the path, so no line joins this arc to the wedge. It starts at the
    // left, (36, 30), and sweeps 200 degrees over the top.
    cairo_arc(cr, 56, 30, 20, M_PI, M_PI + 200 * M_PI / 180);
    cairo_stroke(cr);
    cairo_restore(cr);

    cell(11);  // rounded clip, rotated gradient
    {
        // The clip is set before the rotation and so stays upright. The gradient then turns by 30
        // degrees about (40, 32), the clip's centre, and the paint reaches only the clipped area.
        roundedRect(cr, 10, 8, 70, 56, 16);
        cairo_clip(cr);
        cairo_translate(cr, 40, 32);
        cairo_rotate(cr, M_PI / 6);
        cairo_translate(cr, -40, -32);
        cairo_pattern_t* g = cairo_pattern_create_linear(10, 0, 70, 0);
        cairo_pattern_add_color_stop_rgb(g, 0, 20 / 255.0, 20 / 255.0, 60 / 255.0);
        cairo_pattern_add_color_stop_rgb(g, 1, 90 / 255.0, 200 / 255.0, 220 / 255.0);
        cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
    }
    cairo_restore(cr);
    cairo_restore(cr);
}

void BM_PathSheetLayer(benchmark::State& state) {
    // Made once outside the loop, so allocation isn't timed. This surface owns its BGRA pixels, so
    // the flush in the loop includes no swizzle.
    auto surface = Surface::makeRaster(2 * test::kSheetWidth, 2 * test::kSheetHeight);
    for (auto _ : state) {
        test::drawPathSheet(surface->canvas(), 2.0f);
        surface->flush();
        benchmark::DoNotOptimize(surface->bgraPixels());
    }
}
BENCHMARK(BM_PathSheetLayer)->Unit(benchmark::kMicrosecond);

void BM_PathSheetPlainCairo(benchmark::State& state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * test::kSheetWidth, 2 * test::kSheetHeight);
    cairo_t* cr = cairo_create(s);
    // Same size, scale and flush as the layer's loop, so the two timings can be compared directly.
    for (auto _ : state) {
        drawSheetCairo(cr, 2.0);
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_PathSheetPlainCairo)->Unit(benchmark::kMicrosecond);

}  // namespace

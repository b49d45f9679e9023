#include "platform/gfx/RasterCanvas.h"

#include "platform/gfx/Blur.h"
#include "platform/gfx/SurfaceImpl.h"
#include "platform/gfx/text/Paragraph.h"
#include "platform/gfx/text/TextBlob.h"

#include <algorithm>
#include <cmath>

namespace qzv::gfx {

namespace {

// Cairo keeps coordinates in 24.8 fixed point; device coordinates are clamped well inside that
// range so a huge value bends a far-away edge instead of wrapping around.
constexpr float kMaxCoord = 4194304.0f;
// Largest device stroke width and blur sigma: beyond these the result is the same to the eye and
// the work (and temporary memory) would only grow.
constexpr float kMaxDeviceStroke = 1048576.0f;
constexpr float kMaxDeviceSigma = 128.0f;
// Curves become cubics within this many device pixels.
constexpr float kConicTolerance = 0.05f;

float clampCoord(float v) { return std::clamp(v, -kMaxCoord, kMaxCoord); }

void setCairoMatrix(cairo_t* c, const Matrix& m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, double(m.sx), double(m.ky), double(m.kx), double(m.sy), double(m.tx), double(m.ty));
    cairo_set_matrix(c, &cm);
}

bool invertible(const Matrix& m) { return m.invert(nullptr); }

// Adds `path` mapped by `m` to the context's current path, in device coordinates (the context's
// matrix must be identity).
void appendDevicePath(cairo_t* c, const Path& path, const Matrix& m) {
    struct Emitter {
        cairo_t* c;
        const Matrix& m;
        std::vector<Point> cubics;
        Point map(Point p) const {
            const Point d = m.mapPoint(p);
            return {clampCoord(d.x), clampCoord(d.y)};
        }
        void move(Point a) {
            const Point d = map(a);
            cairo_move_to(c, double(d.x), double(d.y));
        }
        void line(Point, Point b) {
            const Point d = map(b);
            cairo_line_to(c, double(d.x), double(d.y));
        }
        void quad(Point a, Point b, Point e) {
            const Point p0 = map(a), p1 = map(b), p2 = map(e);
            constexpr float k = 2.0f / 3.0f;
            cairo_curve_to(c, double(p0.x + (p1.x - p0.x) * k), double(p0.y + (p1.y - p0.y) * k),
                           double(p2.x + (p1.x - p2.x) * k), double(p2.y + (p1.y - p2.y) * k), double(p2.x),
                           double(p2.y));
        }
        void conic(Point a, Point b, Point e, float w) {
            // Affine maps keep conics conics (same weight), so convert in device space where the
            // tolerance means pixels.
            cubics.clear();
            conicToCubics(map(a), map(b), map(e), w, kConicTolerance, cubics);
            for (size_t i = 0; i + 2 < cubics.size(); i += 3)
                cairo_curve_to(c, double(cubics[i].x), double(cubics[i].y), double(cubics[i + 1].x),
                               double(cubics[i + 1].y), double(cubics[i + 2].x), double(cubics[i + 2].y));
        }
        void cubic(Point, Point b, Point d, Point e) {
            const Point p1 = map(b), p2 = map(d), p3 = map(e);
            cairo_curve_to(c, double(p1.x), double(p1.y), double(p2.x), double(p2.y), double(p3.x), double(p3.y));
        }
        void close(Point, Point) { cairo_close_path(c); }
    };
    path.visit(Emitter{c, m, {}});
}

// The paint's colour or gradient as the context's source; the context's matrix must be identity
// and `m` maps the draw's local space to the device.
void setSource(cairo_t* c, const Paint& paint, const Matrix& m) {
    const double paintAlpha = double(paint.alpha()) / 255.0;
    if (const auto& shader = paint.shader()) {
        Matrix inverse;
        if (m.invert(&inverse)) {
            cairo_pattern_t* p = cairo_pattern_create_linear(double(shader->start().x), double(shader->start().y),
                                                             double(shader->end().x), double(shader->end().y));
            for (size_t i = 0; i < shader->colors().size(); ++i) {
                const Color col = shader->colors()[i];
                cairo_pattern_add_color_stop_rgba(p, double(shader->positions()[i]), colorR(col) / 255.0,
                                                  colorG(col) / 255.0, colorB(col) / 255.0,
                                                  colorA(col) / 255.0 * paintAlpha);
            }
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);  // clamp
            cairo_matrix_t cm;
            cairo_matrix_init(&cm, double(inverse.sx), double(inverse.ky), double(inverse.kx), double(inverse.sy),
                              double(inverse.tx), double(inverse.ty));
            cairo_pattern_set_matrix(p, &cm);
            cairo_set_source(c, p);
            cairo_pattern_destroy(p);
            return;
        }
    }
    const Color col = paint.color();
    cairo_set_source_rgba(c, colorR(col) / 255.0, colorG(col) / 255.0, colorB(col) / 255.0,
                          colorA(col) / 255.0);
}

cairo_operator_t toCairo(BlendMode m) {
    switch (m) {
    case BlendMode::Src: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::SrcOver: break;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_line_cap_t toCairo(StrokeCap c) {
    switch (c) {
    case StrokeCap::Round: return CAIRO_LINE_CAP_ROUND;
    case StrokeCap::Square: return CAIRO_LINE_CAP_SQUARE;
    case StrokeCap::Butt: break;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t toCairo(StrokeJoin j) {
    switch (j) {
    case StrokeJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    case StrokeJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    case StrokeJoin::Miter: break;
    }
    return CAIRO_LINE_JOIN_MITER;
}

// Fills and/or strokes `g` (local coordinates, mapped by `m`) on `c`. With `coverage` the source is
// opaque white and the blend plain "over": the shape's coverage for a mask.
void renderShape(cairo_t* c, const Path& g, const Paint& paint, PaintStyle style, float strokeWidth,
                 const Matrix& m, bool coverage) {
    cairo_identity_matrix(c);
    cairo_set_operator(c, coverage ? CAIRO_OPERATOR_OVER : toCairo(paint.blendMode()));
    cairo_set_antialias(c, paint.isAntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    if (coverage)
        cairo_set_source_rgba(c, 1.0, 1.0, 1.0, 1.0);
    else
        setSource(c, paint, m);
    cairo_new_path(c);
    if (style != PaintStyle::Stroke) {
        appendDevicePath(c, g, m);
        cairo_set_fill_rule(c, g.fillType() == PathFillType::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                      : CAIRO_FILL_RULE_WINDING);
        cairo_fill(c);
    }
    if (style != PaintStyle::Fill) {
        appendDevicePath(c, g, m);
        cairo_set_line_cap(c, toCairo(paint.strokeCap()));
        cairo_set_line_join(c, toCairo(paint.strokeJoin()));
        cairo_set_miter_limit(c, double(std::clamp(paint.strokeMiter(), 1.0f, 100.0f)));
        if (strokeWidth == 0.0f) {
            cairo_set_line_width(c, 1.0);  // hairline: one device pixel
        } else {
            // The path is already in device space; the matrix set now only shapes the pen, so
            // the width scales (and skews) with the canvas as a local-space width should.
            setCairoMatrix(c, m);
            cairo_set_line_width(c, double(strokeWidth));
        }
        cairo_stroke(c);
        cairo_identity_matrix(c);
    }
}

}  // namespace

RasterCanvas::RasterCanvas(cairo_surface_t* target) : target_(cairo_surface_reference(target)) {
    cr_ = cairo_create(target_);
    const float w = float(cairo_image_surface_get_width(target_));
    const float h = float(cairo_image_surface_get_height(target_));
    surfaceRect_ = Rect::makeWH(w, h);
    State base;
    base.clipBounds = surfaceRect_;
    base.clipEmpty = surfaceRect_.isEmpty();
    stack_.reserve(16);
    stack_.push_back(base);
}

RasterCanvas::~RasterCanvas() {
    // Open layers are composited so nothing drawn is lost, then the context goes.
    restoreToCount(1);
    cairo_destroy(cr_);
    cairo_surface_destroy(target_);
}

bool RasterCanvas::healthy() const {
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS && cairo_surface_status(target_) == CAIRO_STATUS_SUCCESS;
}

bool RasterCanvas::drawable() const { return !top().clipEmpty && invertible(top().matrix); }

int RasterCanvas::save() {
    const int before = getSaveCount();
    cairo_save(cr_);
    State s = top();
    s.layer = false;
    s.layerFilter.reset();
    stack_.push_back(std::move(s));
    return before;
}

int RasterCanvas::saveLayer(const Rect* bounds, const Paint* paint) {
    const int before = getSaveCount();
    cairo_save(cr_);  // holds the bounds clip, dropped again when the layer is restored
    State s = top();
    s.layer = true;
    s.layerAlpha = paint ? paint->alpha() : 255;
    s.layerFilter = paint ? paint->imageFilter() : nullptr;
    s.layerMatrix = s.matrix;
    const bool filtered = s.layerFilter != nullptr;
    stack_.push_back(std::move(s));
    if (bounds != nullptr && !filtered) {
        // Only a hint; with a filter the shadow may reach outside the bounds, so it is not used.
        Path p;
        p.addRect(bounds->makeSorted());
        applyClip(p, ClipOp::Intersect, false, bounds->makeSorted());
    }
    cairo_push_group(cr_);
    return before;
}

void RasterCanvas::restore() {
    if (stack_.size() <= 1)
        return;  // the base cannot be restored
    const State s = std::move(stack_.back());
    stack_.pop_back();
    if (s.layer)
        restoreLayer(s);
    else
        cairo_restore(cr_);
}

void RasterCanvas::restoreLayer(const State& s) {
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_restore(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    const double alpha = double(s.layerAlpha) / 255.0;
    cairo_surface_t* gs = nullptr;
    if (s.layerFilter && cairo_pattern_get_surface(group, &gs) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(gs) == CAIRO_SURFACE_TYPE_IMAGE && !top().clipEmpty) {
        // Drop shadow: the layer's alpha, blurred, moved and tinted, beneath the layer.
        const ImageFilter& f = *s.layerFilter;
        const Matrix& m = s.layerMatrix;
        const float sx = std::min(f.sigmaX() * std::hypot(m.sx, m.ky), kMaxDeviceSigma);
        const float sy = std::min(f.sigmaY() * std::hypot(m.kx, m.sy), kMaxDeviceSigma);
        const Point off = m.mapVector({f.dx(), f.dy()});
        const int margin = int(std::ceil(3.0f * std::max(sx, sy)));
        cairo_surface_flush(gs);
        const int gw = cairo_image_surface_get_width(gs), gh = cairo_image_surface_get_height(gs);
        const uint8_t* gd = cairo_image_surface_get_data(gs);
        const int gstride = cairo_image_surface_get_stride(gs);
        // Only the part of the layer that holds something casts a shadow: find its box.
        int x0 = gw, y0 = gh, x1 = -1, y1 = -1;
        if (gd != nullptr && cairo_image_surface_get_format(gs) == CAIRO_FORMAT_ARGB32) {
            for (int y = 0; y < gh; ++y) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(gd + size_t(y) * size_t(gstride));
                for (int x = 0; x < gw; ++x)
                    if (row[x] >> 24) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            }
        }
        double ox = 0, oy = 0;
        cairo_surface_get_device_offset(gs, &ox, &oy);
        const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
        cairo_surface_t* mask =
            x1 >= 0 ? cairo_image_surface_create(CAIRO_FORMAT_A8, bw + 2 * margin, bh + 2 * margin) : nullptr;
        if (mask && cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(mask);
            uint8_t* md = cairo_image_surface_get_data(mask);
            const int ms = cairo_image_surface_get_stride(mask);
            for (int y = 0; y < bh; ++y) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(gd + size_t(y + y0) * size_t(gstride)) + x0;
                uint8_t* out = md + size_t(y + margin) * size_t(ms) + size_t(margin);
                for (int x = 0; x < bw; ++x)
                    out[x] = uint8_t(row[x] >> 24);
            }
            gaussianBlurA8(md, bw + 2 * margin, bh + 2 * margin, size_t(ms), sx, sy, &blurScratch_);
            cairo_surface_mark_dirty(mask);
            // With a layer alpha, shadow and layer are combined first so the alpha applies to
            // both at once; an opaque layer goes straight down (one group fewer).
            if (s.layerAlpha != 255)
                cairo_push_group(cr_);
            const Color c = f.color();
            cairo_set_source_rgba(cr_, colorR(c) / 255.0, colorG(c) / 255.0, colorB(c) / 255.0, colorA(c) / 255.0);
            // Group pixel (0, 0) sits at device (-ox, -oy).
            cairo_mask_surface(cr_, mask, -ox + x0 - margin + double(off.x), -oy + y0 - margin + double(off.y));
            cairo_set_source(cr_, group);
            cairo_paint(cr_);
            if (s.layerAlpha != 255) {
                cairo_pattern_t* combined = cairo_pop_group(cr_);
                cairo_identity_matrix(cr_);
                cairo_set_source(cr_, combined);
                cairo_paint_with_alpha(cr_, alpha);
                cairo_pattern_destroy(combined);
            }
        } else {
            cairo_set_source(cr_, group);
            cairo_paint_with_alpha(cr_, alpha);
        }
        if (mask)
            cairo_surface_destroy(mask);
    } else {
        cairo_set_source(cr_, group);
        cairo_paint_with_alpha(cr_, alpha);
    }
    cairo_pattern_destroy(group);
    // Drop the reference to the group held as source.
    cairo_set_source_rgba(cr_, 0, 0, 0, 0);
}

void RasterCanvas::concat(const Matrix& m) {
    const Matrix r = Matrix::concat(top().matrix, m);
    if (r.isFinite())
        top().matrix = r;
}

void RasterCanvas::setMatrix(const Matrix& m) {
    if (m.isFinite())
        top().matrix = m;
}

void RasterCanvas::applyClip(const Path& shape, ClipOp op, bool antiAlias, const Rect& localBounds) {
    State& s = top();
    if (s.clipEmpty)
        return;  // nothing can make an empty clip larger
    const Matrix& m = s.matrix;
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    cairo_set_antialias(cr_, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    const bool usable = invertible(m) && shape.isFinite() && localBounds.isFinite();
    if (op == ClipOp::Intersect) {
        Rect dev = usable ? m.mapRect(localBounds) : Rect{};
        dev = dev.makeRoundOut();
        if (!usable || !s.clipBounds.intersect(dev)) {
            // An unusable or disjoint clip leaves nothing to draw into.
            s.clipEmpty = true;
            s.clipBounds = Rect{};
            cairo_rectangle(cr_, 0, 0, 0, 0);
            cairo_clip(cr_);
            return;
        }
        appendDevicePath(cr_, shape, m);
        cairo_set_fill_rule(cr_, shape.fillType() == PathFillType::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                            : CAIRO_FILL_RULE_WINDING);
    } else {
        if (!usable)
            return;  // removing an unusable shape removes nothing
        // Everything (the surface and a pixel around it) minus the shape, by the even-odd rule.
        cairo_rectangle(cr_, double(surfaceRect_.left) - 1, double(surfaceRect_.top) - 1,
                        double(surfaceRect_.width()) + 2, double(surfaceRect_.height()) + 2);
        appendDevicePath(cr_, shape, m);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    }
    cairo_clip(cr_);
}

void RasterCanvas::clipRect(const Rect& r, ClipOp op, bool antiAlias) {
    Path p;
    p.addRect(r.makeSorted());
    applyClip(p, op, antiAlias, r.makeSorted());
}

void RasterCanvas::clipRRect(const RRect& rr, ClipOp op, bool antiAlias) {
    Path p;
    p.addRRect(rr);
    applyClip(p, op, antiAlias, rr.rect);
}

void RasterCanvas::clipPath(const Path& path, ClipOp op, bool antiAlias) {
    applyClip(path, op, antiAlias, path.bounds());
}

void RasterCanvas::drawColor(Color c, BlendMode mode) {
    if (top().clipEmpty)
        return;
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, toCairo(mode));
    cairo_set_source_rgba(cr_, colorR(c) / 255.0, colorG(c) / 255.0, colorB(c) / 255.0, colorA(c) / 255.0);
    cairo_paint(cr_);
}

void RasterCanvas::drawPaint(const Paint& paint) {
    // A plain colour fills the clip whatever the matrix; a gradient needs a matrix it can map.
    if (top().clipEmpty || (paint.shader() && !invertible(top().matrix)))
        return;
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, toCairo(paint.blendMode()));
    setSource(cr_, paint, top().matrix);
    cairo_paint(cr_);
}

void RasterCanvas::drawShape(const Path& path, const Paint& paint, bool forceStroke) {
    if (!drawable() || !path.isFinite() || path.isEmpty())
        return;
    const Matrix m = top().matrix;
    const float scale = m.maxScale();
    PaintStyle style = forceStroke ? PaintStyle::Stroke : paint.style();
    float width = paint.strokeWidth();
    if (style != PaintStyle::Fill) {
        if (!(width >= 0.0f) || !std::isfinite(width))
            return;  // no sensible stroke to draw
        if (width * scale > kMaxDeviceStroke)
            width = kMaxDeviceStroke / scale;
    }
    Path effected;
    const Path* g = &path;
    if (paint.pathEffect()) {
        paint.pathEffect()->apply(path, effected, scale);
        g = &effected;
        if (g->isEmpty())
            return;
    }

    float sigma = 0.0f;
    if (const auto& mf = paint.maskFilter())
        sigma = std::min(mf->respectsTransform() ? mf->sigma() * scale : mf->sigma(), kMaxDeviceSigma);
    if (!(sigma > 0.0f)) {
        renderShape(cr_, *g, paint, style, width, m, false);
        return;
    }

    // Blurred: draw the coverage into an alpha mask around the shape (no larger than the clip
    // plus the blur's reach), blur it, and paint the paint's colour or gradient through it.
    const float reach = std::ceil(3.0f * sigma);
    float pad = reach + 1.0f;
    if (style != PaintStyle::Fill)
        pad += std::max(width * scale, 1.0f) * 0.5f * std::max(paint.strokeMiter(), 1.0f);
    Rect dev = m.mapRect(g->bounds()).makeInset(-pad, -pad);
    if (!dev.intersect(top().clipBounds.makeInset(-reach, -reach)))
        return;
    const int x0 = int(std::floor(dev.left)), y0 = int(std::floor(dev.top));
    const int w = int(std::ceil(dev.right)) - x0, h = int(std::ceil(dev.bottom)) - y0;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
        cairo_t* mc = cairo_create(mask);
        renderShape(mc, *g, paint, style, width, Matrix::concat(Matrix::translate(float(-x0), float(-y0)), m), true);
        cairo_destroy(mc);
        cairo_surface_flush(mask);
        gaussianBlurA8(cairo_image_surface_get_data(mask), w, h, size_t(cairo_image_surface_get_stride(mask)), sigma,
                       sigma, &blurScratch_);
        cairo_surface_mark_dirty(mask);
        cairo_identity_matrix(cr_);
        cairo_set_operator(cr_, toCairo(paint.blendMode()));
        setSource(cr_, paint, m);
        cairo_mask_surface(cr_, mask, x0, y0);
    }
    cairo_surface_destroy(mask);
}

void RasterCanvas::drawRect(const Rect& r, const Paint& paint) {
    Path p;
    p.addRect(r.makeSorted());
    drawShape(p, paint, false);
}

void RasterCanvas::drawRRect(const RRect& rr, const Paint& paint) {
    Path p;
    p.addRRect(rr);
    drawShape(p, paint, false);
}

void RasterCanvas::drawCircle(float cx, float cy, float radius, const Paint& paint) {
    if (!(radius > 0.0f))
        return;
    Path p;
    p.addCircle(cx, cy, radius);
    drawShape(p, paint, false);
}

void RasterCanvas::drawOval(const Rect& oval, const Paint& paint) {
    Path p;
    p.addOval(oval);
    drawShape(p, paint, false);
}

void RasterCanvas::drawArc(const Rect& oval, float startDegrees, float sweepDegrees, bool useCenter,
                           const Paint& paint) {
    if (oval.makeSorted().isEmpty() || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) ||
        sweepDegrees == 0.0f)
        return;
    Path p;
    if (useCenter) {
        const Rect o = oval.makeSorted();
        p.moveTo(o.centerX(), o.centerY());
        p.arcTo(o, startDegrees, std::clamp(sweepDegrees, -360.0f, 360.0f), false);
        p.close();
    } else {
        p.addArc(oval, startDegrees, sweepDegrees);
    }
    drawShape(p, paint, false);
}

void RasterCanvas::drawLine(float x0, float y0, float x1, float y1, const Paint& paint) {
    Path p;
    p.moveTo(x0, y0).lineTo(x1, y1);
    drawShape(p, paint, true);  // a line is always stroked
}

void RasterCanvas::drawPath(const Path& path, const Paint& paint) { drawShape(path, paint, false); }

void RasterCanvas::drawSurface(const Surface& src, float x, float y, const SamplingOptions& sampling,
                               const Paint* paint) {
    cairo_surface_t* s = src.impl().cairo;
    if (!drawable() || s == target_ || !std::isfinite(x) || !std::isfinite(y))
        return;  // a surface cannot be drawn into itself
    setCairoMatrix(cr_, top().matrix);
    cairo_set_operator(cr_, toCairo(paint ? paint->blendMode() : BlendMode::SrcOver));
    cairo_set_source_surface(cr_, s, double(clampCoord(x)), double(clampCoord(y)));
    cairo_pattern_set_filter(cairo_get_source(cr_),
                             sampling.filter == FilterMode::Linear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_paint_with_alpha(cr_, paint ? double(paint->alpha()) / 255.0 : 1.0);
    cairo_identity_matrix(cr_);
    cairo_set_source_rgba(cr_, 0, 0, 0, 0);
}

void RasterCanvas::drawTextBlob(const TextBlob& blob, float x, float y, const Paint& paint) {
    if (!drawable() || !std::isfinite(x) || !std::isfinite(y))
        return;
    Path outline;
    blob.appendOutline(outline, x, y);
    drawShape(outline, paint, false);
}

void RasterCanvas::drawParagraph(const Paragraph& paragraph, float x, float y) {
    if (!drawable() || !std::isfinite(x) || !std::isfinite(y))
        return;
    // The text layer draws with the canvas's matrix; the clip is already on the context.
    cairo_save(cr_);
    setCairoMatrix(cr_, top().matrix);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    paragraph.paintCairo(cr_, clampCoord(x), clampCoord(y));
    cairo_restore(cr_);
}

void RasterCanvas::flush() { cairo_surface_flush(target_); }

}  // namespace qzv::gfx

#pragma once
// The raster canvas on a Cairo image surface (internal to the drawing layer). Keeps its own save
// stack beside Cairo's so the matrix is returned exactly as set, layers know what to composite
// with, and no call can make Cairo restore past its base or take a singular matrix (both would
// leave an error state that sticks to the context).

#include "platform/gfx/Canvas.h"

#include <cairo.h>

#include <memory>
#include <vector>

namespace qzv::gfx {

class RasterCanvas final : public Canvas {
public:
    // Draws into `target` (an ARGB32 image surface); the canvas takes a reference to it.
    explicit RasterCanvas(cairo_surface_t* target);
    ~RasterCanvas() override;
    RasterCanvas(const RasterCanvas&) = delete;
    RasterCanvas& operator=(const RasterCanvas&) = delete;

    int save() override;
    int saveLayer(const Rect* bounds, const Paint* paint) override;
    void restore() override;
    int getSaveCount() const override { return int(stack_.size()); }

    void concat(const Matrix& m) override;
    void setMatrix(const Matrix& m) override;
    Matrix getTotalMatrix() const override { return top().matrix; }

    void clipRect(const Rect& r, ClipOp op, bool antiAlias) override;
    void clipRRect(const RRect& rr, ClipOp op, bool antiAlias) override;
    void clipPath(const Path& p, ClipOp op, bool antiAlias) override;
    using Canvas::clipRect;
    using Canvas::clipRRect;
    Rect getDeviceClipBounds() const override { return top().clipEmpty ? Rect{} : top().clipBounds; }

    void drawColor(Color c, BlendMode mode) override;
    void drawPaint(const Paint& paint) override;
    void drawRect(const Rect& r, const Paint& paint) override;
    void drawRRect(const RRect& rr, const Paint& paint) override;
    void drawCircle(float cx, float cy, float radius, const Paint& paint) override;
    void drawOval(const Rect& oval, const Paint& paint) override;
    void drawArc(const Rect& oval, float startDegrees, float sweepDegrees, bool useCenter,
                 const Paint& paint) override;
    void drawLine(float x0, float y0, float x1, float y1, const Paint& paint) override;
    void drawPath(const Path& path, const Paint& paint) override;
    void drawSurface(const Surface& src, float x, float y, const SamplingOptions& sampling,
                     const Paint* paint) override;
    void drawTextBlob(const TextBlob& blob, float x, float y, const Paint& paint) override;
    void drawParagraph(const Paragraph& paragraph, float x, float y) override;
    void flush() override;

    // True while neither the context nor the surface is in an error state.
    bool healthy() const;

private:
    struct State {
        Matrix matrix;
        Rect clipBounds;        // device pixels, conservative
        bool clipEmpty = false;
        bool layer = false;     // restore pops a group
        uint8_t layerAlpha = 255;
        std::shared_ptr<const ImageFilter> layerFilter;
        Matrix layerMatrix;     // the matrix when the layer was opened (scales the filter)
    };
    const State& top() const { return stack_.back(); }
    State& top() { return stack_.back(); }
    bool drawable() const;
    void applyClip(const Path& localShape, ClipOp op, bool antiAlias, const Rect& localBounds);
    void drawShape(const Path& path, const Paint& paint, bool forceStroke);
    void restoreLayer(const State& s);

    cairo_surface_t* target_;
    cairo_t* cr_;
    Rect surfaceRect_;
    std::vector<State> stack_;
    std::vector<float> blurScratch_;  // reused by every blur on this canvas
};

}  // namespace qzv::gfx

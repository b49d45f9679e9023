#pragma once
// A canvas that draws nothing and records every call with its arguments, the total matrix and
// the device clip bounds in force, so tests can check geometry without looking at pixels. Matrix
// and clip bookkeeping follow the raster canvas (same save/restore rules). Text blobs, paragraphs
// and surfaces are recorded by address: they must outlive the inspection of the record.

#include "platform/gfx/Canvas.h"

#include <vector>

namespace qzv::gfx {

enum class DrawOp : uint8_t {
    Save, SaveLayer, Restore, Concat, SetMatrix, ClipRect, ClipRRect, ClipPath, DrawColor, DrawPaint, DrawRect,
    DrawRRect, DrawCircle, DrawOval, DrawArc, DrawLine, DrawPath, DrawSurface, DrawTextBlob, DrawParagraph, Flush
};

struct RecordedCall {
    DrawOp op = DrawOp::Save;
    Matrix matrix;        // the total matrix in force (after the call, for Concat and SetMatrix)
    Rect clipBounds;      // the device clip bounds in force (after the call, for clips)
    int saveCount = 1;    // the save count before the call

    // Arguments; only those of the call's kind are set.
    Matrix argMatrix;     // Concat, SetMatrix
    Rect rect;            // ClipRect, DrawRect, DrawOval, DrawArc (the oval), SaveLayer (bounds)
    bool hasRect = false; // SaveLayer: bounds given
    RRect rrect;          // ClipRRect, DrawRRect
    Path path;            // ClipPath, DrawPath
    ClipOp clipOp = ClipOp::Intersect;
    bool antiAlias = false;
    Paint paint;          // draws; SaveLayer when hasPaint
    bool hasPaint = false;
    Color color = 0;      // DrawColor
    BlendMode blendMode = BlendMode::SrcOver;  // DrawColor
    float x = 0, y = 0;   // DrawCircle centre, DrawLine start, positions of surfaces, blobs, paragraphs
    float x1 = 0, y1 = 0; // DrawLine end
    float radius = 0;     // DrawCircle
    float startAngle = 0, sweepAngle = 0;  // DrawArc, degrees
    bool useCenter = false;                // DrawArc
    SamplingOptions sampling;              // DrawSurface
    const Surface* surface = nullptr;
    const TextBlob* blob = nullptr;
    const Paragraph* paragraph = nullptr;
};

class RecordingCanvas final : public Canvas {
public:
    // The device size only sets the starting clip bounds.
    RecordingCanvas(float width, float height);

    const std::vector<RecordedCall>& calls() const { return calls_; }
    std::vector<const RecordedCall*> callsOf(DrawOp op) const;
    void clearCalls() { calls_.clear(); }

    int save() override;
    int saveLayer(const Rect* bounds, const Paint* paint) override;
    void restore() override;
    int getSaveCount() const override { return int(stack_.size()); }
    void concat(const Matrix& m) override;
    void setMatrix(const Matrix& m) override;
    Matrix getTotalMatrix() const override { return stack_.back().matrix; }
    void clipRect(const Rect& r, ClipOp op, bool antiAlias) override;
    void clipRRect(const RRect& rr, ClipOp op, bool antiAlias) override;
    void clipPath(const Path& p, ClipOp op, bool antiAlias) override;
    using Canvas::clipRect;
    using Canvas::clipRRect;
    Rect getDeviceClipBounds() const override { return stack_.back().clip; }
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

private:
    struct State {
        Matrix matrix;
        Rect clip;
    };
    RecordedCall& record(DrawOp op);
    void clip(DrawOp op, const Rect& localBounds, ClipOp clipOp);

    std::vector<State> stack_;
    std::vector<RecordedCall> calls_;
};

}  // namespace qzv::gfx

/*
 * Turns canvas calls into a list of self-contained entries. Each public override goes through
 * record(), which appends an entry stamped with the current matrix, clip and save count, and then
 * fills in the arguments. What an entry shows depends on order: save, saveLayer and restore record
 * before touching the stack, while the matrix and clip calls change the top state first and record
 * afterwards.
 */
#include "platform/gfx/RecordingCanvas.h"

#include <cmath>

namespace qzv::gfx {

RecordingCanvas::RecordingCanvas(float width, float height) {
    // The base state keeps stack_ non-empty, which every stack_.back() relies on. A NaN or
    // infinite dimension becomes 0, so the starting clip stays finite.
    stack_.push_back({Matrix{}, Rect::makeWH(std::isfinite(width) ? width : 0.0f, std::isfinite(height) ? height : 0.0f)});
}

// Returns matches in call order as pointers into calls_. Recording another call may reallocate the
// vector, and clearCalls() destroys the entries, so use the result before either happens.
std::vector<const RecordedCall*> RecordingCanvas::callsOf(DrawOp op) const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : calls_)
        if (c.op == op)
            out.push_back(&c);
    return out;
}

// The returned reference is good only until the next record(), so callers fill in the arguments at
// once.
RecordedCall& RecordingCanvas::record(DrawOp op) {
    RecordedCall& c = calls_.emplace_back();
    c.op = op;
    c.matrix = stack_.back().matrix;
    c.clipBounds = stack_.back().clip;
    c.saveCount = getSaveCount();
    return c;
}

int RecordingCanvas::save() {
    record(DrawOp::Save);
    const int before = getSaveCount();
    // The new top starts as a copy, so later matrix and clip changes leave the saved state intact.
    // On a fresh canvas this returns 1 and the count becomes 2.
    stack_.push_back(stack_.back());
    return before;
}

int RecordingCanvas::saveLayer(const Rect* bounds, const Paint* paint) {
    RecordedCall& c = record(DrawOp::SaveLayer);
    // The bounds are only noted and do not narrow the tracked clip. hasRect tells a null pointer
    // from an empty rectangle.
    if (bounds)
        c.rect = *bounds, c.hasRect = true;
    if (paint)
        c.paint = *paint, c.hasPaint = true;
    const int before = getSaveCount();
    stack_.push_back(stack_.back());
    return before;
}

void RecordingCanvas::restore() {
    // At the base state the call is dropped without an entry, so unbalanced restores don't show in
    // the record.
    if (stack_.size() <= 1)
        return;
    // Recorded before the pop, so the entry holds the inner state's matrix and clip, not the ones
    // returned to.
    record(DrawOp::Restore);
    stack_.pop_back();
}

void RecordingCanvas::concat(const Matrix& m) {
    const Matrix r = Matrix::concat(stack_.back().matrix, m);
    // A non-finite product leaves the matrix as it was, yet the call is still recorded with its
    // argument.
    if (r.isFinite())
        stack_.back().matrix = r;
    record(DrawOp::Concat).argMatrix = m;
}

void RecordingCanvas::setMatrix(const Matrix& m) {
    if (m.isFinite())
        stack_.back().matrix = m;
    record(DrawOp::SetMatrix).argMatrix = m;
}

void RecordingCanvas::clip(DrawOp, const Rect& localBounds, ClipOp clipOp) {
    if (clipOp == ClipOp::Difference)
        return;  // bounds stay conservative
    State& s = stack_.back();
    // Non-finite bounds or a singular matrix give an empty rectangle, which empties the clip.
    Rect dev = localBounds.isFinite() && s.matrix.invert(nullptr) ? s.matrix.mapRect(localBounds) : Rect{};
    // Rounding outwards keeps partly covered pixels inside: device edges 0.5 and 10.5 become 0 and
    // 11.
    dev = dev.makeRoundOut();
    if (!s.clip.intersect(dev))
        s.clip = Rect{};
}

void RecordingCanvas::clipRect(const Rect& r, ClipOp op, bool antiAlias) {
    // Sorted edges are used for the clip only; the entry keeps the rectangle as passed.
    clip(DrawOp::ClipRect, r.makeSorted(), op);
    RecordedCall& c = record(DrawOp::ClipRect);
    c.rect = r, c.clipOp = op, c.antiAlias = antiAlias;
}

void RecordingCanvas::clipRRect(const RRect& rr, ClipOp op, bool antiAlias) {
    clip(DrawOp::ClipRRect, rr.rect, op);
    RecordedCall& c = record(DrawOp::ClipRRect);
    c.rrect = rr, c.clipOp = op, c.antiAlias = antiAlias;
}

void RecordingCanvas::clipPath(const Path& p, ClipOp op, bool antiAlias) {
    clip(DrawOp::ClipPath, p.bounds(), op);
    RecordedCall& c = record(DrawOp::ClipPath);
    c.path = p, c.clipOp = op, c.antiAlias = antiAlias;
}

void RecordingCanvas::drawColor(Color col, BlendMode mode) {
    RecordedCall& c = record(DrawOp::DrawColor);
    c.color = col, c.blendMode = mode;
}

void RecordingCanvas::drawPaint(const Paint& paint) {
    RecordedCall& c = record(DrawOp::DrawPaint);
    c.paint = paint, c.hasPaint = true;
}

void RecordingCanvas::drawRect(const Rect& r, const Paint& paint) {
    RecordedCall& c = record(DrawOp::DrawRect);
    c.rect = r, c.paint = paint, c.hasPaint = true;
}

void RecordingCanvas::drawRRect(const RRect& rr, const Paint& paint) {
    RecordedCall& c = record(DrawOp::DrawRRect);
    c.rrect = rr, c.paint = paint, c.hasPaint = true;
}

void RecordingCanvas::drawCircle(float cx, float cy, float radius, const Paint& paint) {
    RecordedCall& c = record(DrawOp::DrawCircle);
    c.x = cx, c.y = cy, c.radius = radius, c.paint = paint, c.hasPaint = true;
}

void RecordingCanvas::drawOval(const Rect& oval, const Paint& paint) {
    RecordedCall& c = record(DrawOp::DrawOval);
    c.rect = oval, c.paint = paint, c.hasPaint = true;
}

void RecordingCanvas::drawArc(const Rect& oval, float startDegrees, float sweepDegrees, bool useCenter,
                              const Paint& paint) {
    RecordedCall& c = record(DrawOp::DrawArc);
    c.rect = oval, c.startAngle = startDegrees, c.sweepAngle = sweepDegrees, c.useCenter = useCenter;
    c.paint = paint, c.hasPaint = true;
}

void RecordingCanvas::drawLine(float x0, float y0, float x1, float y1, const Paint& paint) {
    RecordedCall& c = record(DrawOp::DrawLine);
    c.x = x0, c.y = y0, c.x1 = x1, c.y1 = y1, c.paint = paint, c.hasPaint = true;
}

void RecordingCanvas::drawPath(const Path& path, const Paint& paint) {
    RecordedCall& c = record(DrawOp::DrawPath);
    c.path = path, c.paint = paint, c.hasPaint = true;
}

void RecordingCanvas::drawSurface(const Surface& src, float x, float y, const SamplingOptions& sampling,
                                  const Paint* paint) {
    RecordedCall& c = record(DrawOp::DrawSurface);
    c.surface = &src, c.x = x, c.y = y, c.sampling = sampling;
    // Without a paint, the entry keeps its default one and hasPaint stays false.
    if (paint)
        c.paint = *paint, c.hasPaint = true;
}

void RecordingCanvas::drawTextBlob(const TextBlob& blob, float x, float y, const Paint& paint) {
    RecordedCall& c = record(DrawOp::DrawTextBlob);
    c.blob = &blob, c.x = x, c.y = y, c.paint = paint, c.hasPaint = true;
}

void RecordingCanvas::drawParagraph(const Paragraph& paragraph, float x, float y) {
    RecordedCall& c = record(DrawOp::DrawParagraph);
    c.paragraph = &paragraph, c.x = x, c.y = y;
}

void RecordingCanvas::flush() { record(DrawOp::Flush); }

}  // namespace qzv::gfx

#pragma once
// The drawing interface every picture of the editor goes through. Two implementations: the
// raster canvas of a Surface (pixels, on Cairo) and the RecordingCanvas (the calls themselves,
// for tests that check geometry without pixels).
//
// State: a stack of saves holding the matrix and the clip; saveLayer also starts an offscreen
// layer that is composited (with the layer paint's alpha and image filter) when it is restored.
// The save count starts at 1; restore never goes below it.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"

#include <cstdint>

namespace qzv::gfx {

class Surface;
class TextBlob;   // platform/gfx/text/TextBlob.h: positioned glyph runs, drawn as outlines
class Paragraph;  // platform/gfx/text/Paragraph.h: laid-out text, drawn by the text layer itself

enum class ClipOp : uint8_t { Intersect, Difference };
enum class FilterMode : uint8_t { Nearest, Linear };
struct SamplingOptions {
    FilterMode filter = FilterMode::Nearest;
    bool operator==(const SamplingOptions&) const = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // Pushes the matrix and clip; returns the save count before the push.
    virtual int save() = 0;
    // Like save, and draws into a new transparent layer until the matching restore; the layer is
    // then blended down with `paint`'s alpha and image filter (both optional). `bounds` is a hint
    // in local coordinates: nothing outside it needs to be kept.
    virtual int saveLayer(const Rect* bounds, const Paint* paint) = 0;
    int saveLayerAlpha(const Rect* bounds, unsigned alpha);
    virtual void restore() = 0;
    virtual int getSaveCount() const = 0;
    // Restores until the save count is `count`; a count below 1 (the base) stops at the base.
    void restoreToCount(int count);

    // Pre-concatenates: the new transform acts first, in the current local space.
    virtual void concat(const Matrix& m) = 0;
    virtual void setMatrix(const Matrix& m) = 0;
    virtual Matrix getTotalMatrix() const = 0;
    void translate(float dx, float dy) { concat(Matrix::translate(dx, dy)); }
    void scale(float sx, float sy) { concat(Matrix::scale(sx, sy)); }
    void rotate(float degrees) { concat(Matrix::rotate(degrees)); }
    void rotate(float degrees, float px, float py) { concat(Matrix::rotate(degrees, px, py)); }
    void skew(float kx, float ky) { concat(Matrix::skew(kx, ky)); }
    void resetMatrix() { setMatrix(Matrix::identity()); }

    virtual void clipRect(const Rect& r, ClipOp op, bool antiAlias) = 0;
    virtual void clipRRect(const RRect& rr, ClipOp op, bool antiAlias) = 0;
    virtual void clipPath(const Path& p, ClipOp op, bool antiAlias) = 0;
    void clipRect(const Rect& r, bool antiAlias = false) { clipRect(r, ClipOp::Intersect, antiAlias); }
    void clipRRect(const RRect& rr, bool antiAlias = false) { clipRRect(rr, ClipOp::Intersect, antiAlias); }
    // Bounds of the clip in device pixels (conservative: difference clips are not subtracted).
    virtual Rect getDeviceClipBounds() const = 0;

    // Fills the whole clip with the colour, replacing what is there (transparent included).
    void clear(Color c) { drawColor(c, BlendMode::Src); }
    virtual void drawColor(Color c, BlendMode mode = BlendMode::SrcOver) = 0;
    // Fills the whole clip with the paint (its shader, alpha and blend mode).
    virtual void drawPaint(const Paint& paint) = 0;
    virtual void drawRect(const Rect& r, const Paint& paint) = 0;
    virtual void drawRRect(const RRect& rr, const Paint& paint) = 0;
    virtual void drawCircle(float cx, float cy, float radius, const Paint& paint) = 0;
    virtual void drawOval(const Rect& oval, const Paint& paint) = 0;
    // Angles in degrees from +x towards +y; with useCenter a pie wedge.
    virtual void drawArc(const Rect& oval, float startDegrees, float sweepDegrees, bool useCenter,
                         const Paint& paint) = 0;
    virtual void drawLine(float x0, float y0, float x1, float y1, const Paint& paint) = 0;
    virtual void drawPath(const Path& path, const Paint& paint) = 0;
    // Draws another surface's pixels with its top-left corner at (x, y) in local coordinates.
    virtual void drawSurface(const Surface& src, float x, float y, const SamplingOptions& sampling,
                             const Paint* paint) = 0;

    // (x, y) is the blob's origin (its runs' baseline start).
    virtual void drawTextBlob(const TextBlob& blob, float x, float y, const Paint& paint) = 0;
    // (x, y) is the paragraph's top-left corner.
    virtual void drawParagraph(const Paragraph& paragraph, float x, float y) = 0;

    // Makes everything drawn so far visible in the pixels the surface was made over.
    virtual void flush() {}
};

}  // namespace qzv::gfx

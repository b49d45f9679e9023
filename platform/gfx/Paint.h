#pragma once
// How a shape is drawn: colour, style, stroke, shader, path effect, mask filter, layer filter and
// blend mode. The effect objects are immutable and shared (shared_ptr to const), so a paint is
// cheap to copy and can be handed from the message thread to the render thread.

#include "platform/gfx/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qzv::gfx {

class Path;

// 0xAARRGGBB, not premultiplied.
using Color = uint32_t;

constexpr Color argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (Color(a & 0xFF) << 24) | (Color(r & 0xFF) << 16) | (Color(g & 0xFF) << 8) | Color(b & 0xFF);
}
constexpr unsigned colorA(Color c) { return (c >> 24) & 0xFF; }
constexpr unsigned colorR(Color c) { return (c >> 16) & 0xFF; }
constexpr unsigned colorG(Color c) { return (c >> 8) & 0xFF; }
constexpr unsigned colorB(Color c) { return c & 0xFF; }
constexpr Color withAlpha(Color c, unsigned a) { return (c & 0x00FFFFFFu) | (Color(a & 0xFF) << 24); }

constexpr Color kColorTransparent = 0x00000000;
constexpr Color kColorBlack = 0xFF000000;
constexpr Color kColorWhite = 0xFFFFFFFF;

// A float alpha 0..1 as a byte, rounding to nearest; NaN gives 0 (an unusable alpha draws nothing
// rather than something arbitrary).
uint8_t alphaToByte(float a);

enum class PaintStyle : uint8_t { Fill, Stroke, StrokeAndFill };
enum class StrokeCap : uint8_t { Butt, Round, Square };
enum class StrokeJoin : uint8_t { Miter, Round, Bevel };
// SrcOver blends; Src replaces (inside the shape, alpha included); Clear makes it transparent.
enum class BlendMode : uint8_t { SrcOver, Src, Clear };
enum class TileMode : uint8_t { Clamp };

// A linear gradient in the local coordinates of the draw. Only clamping is offered: beyond the
// end points the end colours continue.
class Shader {
public:
    // Null when fewer than two colours, an end point is not finite, or the positions (when given)
    // are not ascending within 0..1. No positions spreads the colours evenly.
    static std::shared_ptr<const Shader> makeLinear(Point p0, Point p1, const Color* colors, const float* positions,
                                                    int count, TileMode mode = TileMode::Clamp);

    Point start() const { return p0_; }
    Point end() const { return p1_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<float>& positions() const { return positions_; }  // always filled in
    TileMode tileMode() const { return mode_; }

private:
    Shader() = default;
    Point p0_, p1_;
    std::vector<Color> colors_;
    std::vector<float> positions_;
    TileMode mode_ = TileMode::Clamp;
};

// Changes the geometry before it is filled or stroked.
class PathEffect {
public:
    enum class Kind : uint8_t { Dash, Discrete };

    // Null for an invalid pattern: an odd or zero count, a negative or non-finite interval, or
    // intervals summing to zero.
    static std::shared_ptr<const PathEffect> makeDash(const float* intervals, int count, float phase);
    // Cuts the path into segments of about `segmentLength` and moves each joint by up to
    // `deviation` at random; the same seed always gives the same result. Null when the segment
    // length is not positive or either value is not finite.
    static std::shared_ptr<const PathEffect> makeDiscrete(float segmentLength, float deviation, uint32_t seed = 0);

    Kind kind() const { return kind_; }
    const std::vector<float>& intervals() const { return intervals_; }
    float phase() const { return phase_; }
    float segmentLength() const { return segLength_; }
    float deviation() const { return deviation_; }
    uint32_t seed() const { return seed_; }

    // Writes the changed geometry of `src` to `dst`; `resScale` is the device scale, so curves are
    // flattened finely enough for the pixels they end up on.
    void apply(const Path& src, Path& dst, float resScale = 1.0f) const;

private:
    PathEffect() = default;
    Kind kind_ = Kind::Dash;
    std::vector<float> intervals_;
    float intervalSum_ = 0.0f;
    float phase_ = 0.0f;
    float segLength_ = 0.0f, deviation_ = 0.0f;
    uint32_t seed_ = 0;
};

// A Gaussian blur of the shape's coverage (style "normal": inside and outside). The sigma is in
// the draw's local units when respectTransform is set (it grows with the canvas scale), else in
// device pixels.
class MaskFilter {
public:
    // Null for a sigma that is not positive and finite.
    static std::shared_ptr<const MaskFilter> makeBlur(float sigma, bool respectTransform = true);
    float sigma() const { return sigma_; }
    bool respectsTransform() const { return respectCTM_; }

private:
    MaskFilter() = default;
    float sigma_ = 0.0f;
    bool respectCTM_ = true;
};

// The blur sigma that matches a blur "radius" as design tools give it: 0.57735 r + 0.5 for a
// positive radius, else 0 (no blur).
constexpr float blurRadiusToSigma(float radius) { return radius > 0.0f ? 0.57735f * radius + 0.5f : 0.0f; }

// A filter applied to a whole layer when it is restored: for now the drop shadow, which draws a
// blurred, offset, coloured copy of the layer's alpha beneath the layer.
class ImageFilter {
public:
    // Null when a value is not finite or a sigma is negative.
    static std::shared_ptr<const ImageFilter> makeDropShadow(float dx, float dy, float sigmaX, float sigmaY,
                                                             Color color);
    float dx() const { return dx_; }
    float dy() const { return dy_; }
    float sigmaX() const { return sigmaX_; }
    float sigmaY() const { return sigmaY_; }
    Color color() const { return color_; }

private:
    ImageFilter() = default;
    float dx_ = 0, dy_ = 0, sigmaX_ = 0, sigmaY_ = 0;
    Color color_ = 0;
};

class Paint {
public:
    Paint() = default;
    explicit Paint(Color c) : color_(c) {}

    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    uint8_t alpha() const { return uint8_t(colorA(color_)); }
    void setAlpha(unsigned a) { color_ = withAlpha(color_, a); }
    void setAlphaf(float a) { setAlpha(alphaToByte(a)); }

    PaintStyle style() const { return style_; }
    void setStyle(PaintStyle s) { style_ = s; }
    // Width 0 with a stroke style is a hairline: one device pixel wide whatever the transform.
    float strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(float w) { strokeWidth_ = w; }
    float strokeMiter() const { return miter_; }
    void setStrokeMiter(float m) { miter_ = m; }
    StrokeCap strokeCap() const { return cap_; }
    void setStrokeCap(StrokeCap c) { cap_ = c; }
    StrokeJoin strokeJoin() const { return join_; }
    void setStrokeJoin(StrokeJoin j) { join_ = j; }
    bool isAntiAlias() const { return antiAlias_; }
    void setAntiAlias(bool aa) { antiAlias_ = aa; }
    BlendMode blendMode() const { return blend_; }
    void setBlendMode(BlendMode m) { blend_ = m; }

    const std::shared_ptr<const Shader>& shader() const { return shader_; }
    void setShader(std::shared_ptr<const Shader> s) { shader_ = std::move(s); }
    const std::shared_ptr<const PathEffect>& pathEffect() const { return pathEffect_; }
    void setPathEffect(std::shared_ptr<const PathEffect> e) { pathEffect_ = std::move(e); }
    const std::shared_ptr<const MaskFilter>& maskFilter() const { return maskFilter_; }
    void setMaskFilter(std::shared_ptr<const MaskFilter> m) { maskFilter_ = std::move(m); }
    // Only used by Canvas::saveLayer.
    const std::shared_ptr<const ImageFilter>& imageFilter() const { return imageFilter_; }
    void setImageFilter(std::shared_ptr<const ImageFilter> f) { imageFilter_ = std::move(f); }

    bool isHairline() const { return style_ != PaintStyle::Fill && strokeWidth_ == 0.0f; }

private:
    Color color_ = kColorBlack;
    PaintStyle style_ = PaintStyle::Fill;
    float strokeWidth_ = 0.0f;
    float miter_ = 4.0f;
    StrokeCap cap_ = StrokeCap::Butt;
    StrokeJoin join_ = StrokeJoin::Miter;
    bool antiAlias_ = false;
    BlendMode blend_ = BlendMode::SrcOver;
    std::shared_ptr<const Shader> shader_;
    std::shared_ptr<const PathEffect> pathEffect_;
    std::shared_ptr<const MaskFilter> maskFilter_;
    std::shared_ptr<const ImageFilter> imageFilter_;
};

}  // namespace qzv::gfx

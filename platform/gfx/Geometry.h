#pragma once
// Points, rectangles, rounded rectangles and affine matrices of the drawing layer. Plain values,
// no allocation; everything is float like the pixels they end up on.

#include <algorithm>
#include <cmath>

namespace qzv::gfx {

struct Point {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    constexpr Point operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Point&) const = default;
    float length() const { return std::hypot(x, y); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
};

// Edges, not origin and size: a rectangle is empty when right <= left or bottom <= top (a NaN
// edge also makes it empty, since every comparison with NaN fails).
struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    static constexpr Rect makeLTRB(float l, float t, float r, float b) { return {l, t, r, b}; }
    static constexpr Rect makeXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
    static constexpr Rect makeWH(float w, float h) { return {0.0f, 0.0f, w, h}; }

    constexpr float width() const { return right - left; }
    constexpr float height() const { return bottom - top; }
    constexpr float centerX() const { return 0.5f * (left + right); }
    constexpr float centerY() const { return 0.5f * (top + bottom); }
    constexpr bool isEmpty() const { return !(left < right && top < bottom); }
    bool isFinite() const {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
    }
    constexpr bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
    constexpr bool operator==(const Rect&) const = default;

    constexpr Rect makeOffset(float dx, float dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    constexpr Rect makeInset(float dx, float dy) const { return {left + dx, top + dy, right - dx, bottom - dy}; }
    // The smallest rectangle of whole pixels that holds this one.
    Rect makeRoundOut() const {
        return {std::floor(left), std::floor(top), std::ceil(right), std::ceil(bottom)};
    }
    constexpr Rect makeSorted() const {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }

    // Union; an empty rectangle adds nothing and an empty receiver takes the other whole.
    void join(const Rect& r) {
        if (r.isEmpty())
            return;
        if (isEmpty()) {
            *this = r;
            return;
        }
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
    }
    // Intersection; false (and unchanged) when the two do not overlap.
    bool intersect(const Rect& r) {
        Rect i{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
        if (i.isEmpty())
            return false;
        *this = i;
        return true;
    }
};

// A rectangle with one elliptic corner radius pair for all four corners; radii are clamped to half
// the rectangle's sides so the shape stays valid whatever the caller asks.
struct RRect {
    Rect rect;
    float rx = 0.0f;
    float ry = 0.0f;

    static RRect makeRectXY(const Rect& r, float rx, float ry) {
        RRect rr;
        rr.rect = r.makeSorted();
        const float hw = 0.5f * rr.rect.width(), hh = 0.5f * rr.rect.height();
        rr.rx = std::isfinite(rx) ? std::clamp(rx, 0.0f, std::max(hw, 0.0f)) : 0.0f;
        rr.ry = std::isfinite(ry) ? std::clamp(ry, 0.0f, std::max(hh, 0.0f)) : 0.0f;
        if (rr.rx == 0.0f || rr.ry == 0.0f)
            rr.rx = rr.ry = 0.0f;
        return rr;
    }
    static RRect makeOval(const Rect& r) {
        const Rect s = r.makeSorted();
        return makeRectXY(s, 0.5f * s.width(), 0.5f * s.height());
    }
    bool isRect() const { return rx == 0.0f || ry == 0.0f; }
    bool isEmpty() const { return rect.isEmpty(); }
    bool operator==(const RRect&) const = default;
};

// A 2D affine transform [sx kx tx; ky sy ty; 0 0 1]; maps (x, y) to
// (sx x + kx y + tx, ky x + sy y + ty). The bottom row is fixed: the drawing layer has no
// perspective, so the six numbers are all there is.
class Matrix {
public:
    float sx = 1.0f, kx = 0.0f, tx = 0.0f;
    float ky = 0.0f, sy = 1.0f, ty = 0.0f;

    static constexpr Matrix identity() { return {}; }
    static constexpr Matrix makeAll(float sx, float kx, float tx, float ky, float sy, float ty) {
        Matrix m;
        m.sx = sx, m.kx = kx, m.tx = tx, m.ky = ky, m.sy = sy, m.ty = ty;
        return m;
    }
    static constexpr Matrix translate(float dx, float dy) { return makeAll(1, 0, dx, 0, 1, dy); }
    static constexpr Matrix scale(float x, float y) { return makeAll(x, 0, 0, 0, y, 0); }
    // Degrees, positive turning x towards y (clockwise on screen, y pointing down).
    static Matrix rotate(float degrees) {
        const double r = double(degrees) * 3.14159265358979323846 / 180.0;
        double s = std::sin(r), c = std::cos(r);
        // Snap so quarter turns are exact and tests can compare with ==.
        if (std::abs(s) < 1e-7) s = 0.0;
        if (std::abs(c) < 1e-7) c = 0.0;
        return makeAll(float(c), float(-s), 0, float(s), float(c), 0);
    }
    static Matrix rotate(float degrees, float px, float py) {
        return concat(translate(px, py), concat(rotate(degrees), translate(-px, -py)));
    }
    static constexpr Matrix skew(float kx, float ky) { return makeAll(1, kx, 0, ky, 1, 0); }

    // a * b: the result applies b first, then a.
    static constexpr Matrix concat(const Matrix& a, const Matrix& b) {
        return makeAll(a.sx * b.sx + a.kx * b.ky, a.sx * b.kx + a.kx * b.sy, a.sx * b.tx + a.kx * b.ty + a.tx,
                       a.ky * b.sx + a.sy * b.ky, a.ky * b.kx + a.sy * b.sy, a.ky * b.tx + a.sy * b.ty + a.ty);
    }
    // this = this * m (m acts first, in the receiver's local space: what a canvas does).
    Matrix& preConcat(const Matrix& m) { return *this = concat(*this, m); }
    // this = m * this (m acts last).
    Matrix& postConcat(const Matrix& m) { return *this = concat(m, *this); }

    constexpr Point mapPoint(Point p) const { return {sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty}; }
    constexpr Point mapVector(Point v) const { return {sx * v.x + kx * v.y, ky * v.x + sy * v.y}; }
    // Bounds of the four mapped corners.
    Rect mapRect(const Rect& r) const {
        const Point c[4] = {mapPoint({r.left, r.top}), mapPoint({r.right, r.top}), mapPoint({r.right, r.bottom}),
                            mapPoint({r.left, r.bottom})};
        Rect out{c[0].x, c[0].y, c[0].x, c[0].y};
        for (const Point& p : c) {
            out.left = std::min(out.left, p.x), out.top = std::min(out.top, p.y);
            out.right = std::max(out.right, p.x), out.bottom = std::max(out.bottom, p.y);
        }
        return out;
    }

    constexpr float determinant() const { return sx * sy - kx * ky; }
    // false (and `out` untouched) when the matrix is singular or not finite.
    bool invert(Matrix* out) const {
        const double a = sx, b = kx, c = tx, d = ky, e = sy, f = ty;
        const double det = a * e - b * d;
        if (!std::isfinite(det) || std::abs(det) < 1e-30 || !isFinite())
            return false;
        const double id = 1.0 / det;
        Matrix r = makeAll(float(e * id), float(-b * id), float((b * f - e * c) * id), float(-d * id),
                           float(a * id), float((d * c - a * f) * id));
        if (!r.isFinite())
            return false;
        if (out)
            *out = r;
        return true;
    }
    bool isIdentity() const { return *this == Matrix{}; }
    bool isFinite() const {
        return std::isfinite(sx) && std::isfinite(kx) && std::isfinite(tx) && std::isfinite(ky) &&
               std::isfinite(sy) && std::isfinite(ty);
    }
    // The larger of the two axis scale factors (lengths of the mapped unit vectors): how much a
    // blur sigma or a flattening tolerance grows in device space.
    float maxScale() const {
        return std::max(std::hypot(sx, ky), std::hypot(kx, sy));
    }
    constexpr bool operator==(const Matrix&) const = default;
};

}  // namespace qzv::gfx

/*
 * Stores a path as three parallel streams (verbs, points and conic weights) that the builder
 * methods extend together. A reader such as visit() walks them with running indexes, so a verb
 * must be pushed with exactly its own points, and a Conic with its one weight. Segments go through
 * injectMoveIfNeeded(), which gives each contour a leading Move, and the shape helpers reduce to
 * moves, lines, conics and closes. The free functions at the end work on bare conics and
 * approximate them by cubics for callers that need plain Beziers.
 */
#include "platform/gfx/Path.h"

#include <array>
#include <cmath>

namespace qzv::gfx {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Must agree with the number of points each builder pushes for the same PathVerb value; a close
// takes none.
size_t pointsConsumed(uint8_t verb) {
    switch (verb) {
    case 0: case 1: return 1;
    case 2: case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

Point lerp(Point a, Point b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

Point evalCubic(Point p0, Point p1, Point p2, Point p3, float t) {
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

}  // namespace

// Replays the raw arrays through the public builders, so their rules apply: a conic of weight 1 is
// stored as a Quad, for instance. A failure discards what was built so far and returns a default
// path, without the requested fill type. Zero verbs give a valid empty path that does keep it.
Path Path::make(const Point* points, size_t pointCount, const uint8_t* verbs, size_t verbCount, const float* weights,
                size_t weightCount, PathFillType fill) {
    Path p;
    p.fill_ = fill;
    size_t pi = 0, wi = 0;
    bool needMove = true;
    for (size_t i = 0; i < verbCount; ++i) {
        const uint8_t v = verbs[i];
        if (v > 5 || (needMove && v != 0))
            return Path{};
        const size_t n = pointsConsumed(v);
        // Checked before any point is read, so the cases below can index up to points[pi + n - 1].
        if (pi + n > pointCount || (points == nullptr && n > 0))
            return Path{};
        // The weight is required, and consumed, even if conicTo() then turns the segment into a
        // line; that keeps wi in step with the verbs.
        if (v == 3 && (weights == nullptr || wi >= weightCount))
            return Path{};
        switch (v) {
        case 0: p.moveTo(points[pi]); break;
        case 1: p.lineTo(points[pi]); break;
        case 2: p.quadTo(points[pi].x, points[pi].y, points[pi + 1].x, points[pi + 1].y); break;
        case 3: p.conicTo(points[pi].x, points[pi].y, points[pi + 1].x, points[pi + 1].y, weights[wi++]); break;
        case 4:
            p.cubicTo(points[pi].x, points[pi].y, points[pi + 1].x, points[pi + 1].y, points[pi + 2].x,
                      points[pi + 2].y);
            break;
        case 5: p.close(); break;
        }
        pi += n;
        needMove = (v == 5);
    }
    return p;
}

// After a close, lastMove_ still holds the start of the closed contour, and the next segment
// begins there: moveTo(5, 5), close(), lineTo(9, 5) stores Move, Close, Move (5, 5), Line (9, 5).
// On a new path the implied start is (0, 0).
void Path::injectMoveIfNeeded() {
    if (needsMove_)
        moveTo(lastMove_.x, lastMove_.y);
}

Path& Path::moveTo(float x, float y) {
    verbs_.push_back(PathVerb::Move);
    points_.push_back({x, y});
    lastMove_ = {x, y};
    needsMove_ = false;
    return *this;
}

Path& Path::lineTo(float x, float y) {
    injectMoveIfNeeded();
    verbs_.push_back(PathVerb::Line);
    points_.push_back({x, y});
    return *this;
}

Path& Path::quadTo(float x1, float y1, float x2, float y2) {
    injectMoveIfNeeded();
    verbs_.push_back(PathVerb::Quad);
    points_.push_back({x1, y1});
    points_.push_back({x2, y2});
    return *this;
}

Path& Path::conicTo(float x1, float y1, float x2, float y2, float w) {
    // w = 1 is exactly a quadratic; a weight that is not positive and finite has no curve to
    // offer, so the segment degrades to a line to its end point.
    if (!(w > 0.0f) || !std::isfinite(w))
        return lineTo(x2, y2);
    // Both fallbacks return before a weight is pushed, since a Line or Quad verb must not leave
    // one behind for the next Conic to pick up.
    if (w == 1.0f)
        return quadTo(x1, y1, x2, y2);
    injectMoveIfNeeded();
    verbs_.push_back(PathVerb::Conic);
    points_.push_back({x1, y1});
    points_.push_back({x2, y2});
    weights_.push_back(w);
    return *this;
}

Path& Path::cubicTo(float x1, float y1, float x2, float y2, float x3, float y3) {
    injectMoveIfNeeded();
    verbs_.push_back(PathVerb::Cubic);
    points_.push_back({x1, y1});
    points_.push_back({x2, y2});
    points_.push_back({x3, y3});
    return *this;
}

// On an empty path, or straight after another close, no verb is stored. The contour still counts
// as ended, so the next segment gets its own Move.
Path& Path::close() {
    if (!verbs_.empty() && verbs_.back() != PathVerb::Close)
        verbs_.push_back(PathVerb::Close);
    needsMove_ = true;
    return *this;
}

// The corners are used unsorted: a rect with only left and right swapped runs in the opposite
// direction, which matters to the winding fill rule.
Path& Path::addRect(const Rect& r) {
    moveTo(r.left, r.top);
    lineTo(r.right, r.top);
    lineTo(r.right, r.bottom);
    lineTo(r.left, r.bottom);
    return close();
}

Path& Path::addRRect(const RRect& in) {
    const RRect rr = RRect::makeRectXY(in.rect, in.rx, in.ry);
    if (rr.isRect())
        return addRect(rr.rect);
    const Rect& r = rr.rect;
    constexpr float w = 0.70710678118654752f;  // quarter circle (stretched to an ellipse)
    // With a rect of 0, 0, 100, 50 and radii of 10, the contour starts at (10, 0), runs to (90,
    // 0), then turns to (100, 10) with the corner (100, 0) as control point. The other three
    // corners follow the same pattern.
    moveTo(r.left + rr.rx, r.top);
    lineTo(r.right - rr.rx, r.top);
    conicTo(r.right, r.top, r.right, r.top + rr.ry, w);
    lineTo(r.right, r.bottom - rr.ry);
    conicTo(r.right, r.bottom, r.right - rr.rx, r.bottom, w);
    lineTo(r.left + rr.rx, r.bottom);
    conicTo(r.left, r.bottom, r.left, r.bottom - rr.ry, w);
    lineTo(r.left, r.top + rr.ry);
    conicTo(r.left, r.top, r.left + rr.rx, r.top, w);
    return close();
}

Path& Path::addOval(const Rect& in) {
    const Rect r = in.makeSorted();
    constexpr float w = 0.70710678118654752f;
    const float cx = r.centerX(), cy = r.centerY();
    // Four quarter arcs from the rightmost point by way of the bottom; each control point is a
    // corner of the box, where the tangents of its arc's ends meet.
    moveTo(r.right, cy);
    conicTo(r.right, r.bottom, cx, r.bottom, w);
    conicTo(r.left, r.bottom, r.left, cy, w);
    conicTo(r.left, r.top, cx, r.top, w);
    conicTo(r.right, r.top, r.right, cy, w);
    return close();
}

Path& Path::addCircle(float cx, float cy, float radius) {
    // Written as a negated test so that a NaN radius is turned away along with zero and negative
    // ones.
    if (!(radius > 0.0f))
        return *this;
    return addOval(Rect::makeLTRB(cx - radius, cy - radius, cx + radius, cy + radius));
}

// Only a full turn is closed. A start of 0 and a sweep of 720 become the halves 0 to 180 and 180
// to 360, so extra turns are not drawn, and the sign of the sweep still sets the direction.
Path& Path::addArc(const Rect& oval, float startDegrees, float sweepDegrees) {
    if (std::abs(sweepDegrees) >= 360.0f) {
        // A whole ellipse, starting where the arc would have.
        arcTo(oval, startDegrees, sweepDegrees > 0 ? 180.0f : -180.0f, true);
        return arcTo(oval, startDegrees + (sweepDegrees > 0 ? 180.0f : -180.0f),
                     sweepDegrees > 0 ? 180.0f : -180.0f, false).close();
    }
    return arcTo(oval, startDegrees, sweepDegrees, true);
}

Path& Path::arcTo(const Rect& ovalIn, float startDegrees, float sweepDegrees, bool forceMoveTo) {
    const Rect oval = ovalIn.makeSorted();
    const double cx = double(oval.centerX()), cy = double(oval.centerY());
    const double rx = 0.5 * double(oval.width()), ry = 0.5 * double(oval.height());
    const double a0 = double(startDegrees) * kPi / 180.0;
    double sweep = double(sweepDegrees) * kPi / 180.0;
    sweep = std::clamp(sweep, -2.0 * kPi, 2.0 * kPi);
    const Point start{float(cx + rx * std::cos(a0)), float(cy + ry * std::sin(a0))};
    // After a close the arc opens a contour at its own start, with no joining line from the old
    // contour.
    if (forceMoveTo || needsMove_ || verbs_.empty())
        moveTo(start);
    else
        lineTo(start);
    // The start point is already added here, so a zero sweep leaves just that move or line.
    if (sweep == 0.0 || !std::isfinite(sweep))
        return *this;
    // One conic per quarter turn at most: the weight is the cosine of half the piece's angle and
    // the control point is where the tangents at the piece's ends meet (on the unit circle
    // scaled to the oval).
    const int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
    // A sweep of 100 degrees gives ceil(100 / 90) = 2 pieces of 50 degrees, each with weight
    // cos(25) = 0.906. The 1e-9 stops rounding from adding a piece to an exact multiple of 90.
    const double step = sweep / pieces;
    const double half = step / 2;
    const double w = std::cos(half);
    for (int i = 0; i < pieces; ++i) {
        // Angles are computed from a0 and the index, not summed up, so rounding does not build up
        // from piece to piece.
        const double s = a0 + step * i, e = s + step, m = s + half;
        // Distance of the control point from the centre of the unit circle. Half a piece is about
        // 45 degrees at most, so the divisor stays near 0.707 or above.
        const double d = 1.0 / std::cos(half);
        const Point ctrl{float(cx + rx * d * std::cos(m)), float(cy + ry * d * std::sin(m))};
        const Point end{float(cx + rx * std::cos(e)), float(cy + ry * std::sin(e))};
        conicTo(ctrl.x, ctrl.y, end.x, end.y, float(w));
    }
    return *this;
}

// Replays the other path through this one's builders, which track needsMove_ and lastMove_ on the
// way. This path keeps its own fill type.
Path& Path::addPath(const Path& other) {
    struct Appender {
        Path& p;
        void move(Point a) { p.moveTo(a); }
        void line(Point, Point b) { p.lineTo(b); }
        void quad(Point, Point b, Point c) { p.quadTo(b.x, b.y, c.x, c.y); }
        void conic(Point, Point b, Point c, float w) { p.conicTo(b.x, b.y, c.x, c.y, w); }
        void cubic(Point, Point b, Point c, Point d) { p.cubicTo(b.x, b.y, c.x, c.y, d.x, d.y); }
        void close(Point, Point) { p.close(); }
    };
    other.visit(Appender{*this});
    return *this;
}

void Path::transform(const Matrix& m) {
    for (Point& p : points_)
        p = m.mapPoint(p);
    // Without this, a segment added after a close would start from the unmapped position.
    lastMove_ = m.mapPoint(lastMove_);
}

// The fill type goes back to Winding too.
void Path::reset() { *this = Path{}; }

Rect Path::bounds() const {
    if (points_.empty())
        return {};
    // Seeded from the first point, not from zeros, so the origin is not drawn into the box. Stored
    // weights are positive, so curves stay inside the hull of their points: the box may be too
    // large, as for the quad (0, 0), (5, 10), (10, 0), whose curve only reaches y = 5, but it is
    // not too small.
    Rect r{points_[0].x, points_[0].y, points_[0].x, points_[0].y};
    for (const Point& p : points_) {
        r.left = std::min(r.left, p.x), r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x), r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

// Weights need no test because conicTo() stores only finite ones. Bounds are no substitute:
// std::min and std::max pass over a NaN that comes after the first point.
bool Path::isFinite() const {
    for (const Point& p : points_)
        if (!p.isFinite())
            return false;
    return true;
}

// Gives the last stored point, which after a close is not the contour's start: a rect of 0, 0, 10,
// 10 gives (0, 10). A null p just asks whether there is one.
bool Path::getLastPoint(Point* p) const {
    if (points_.empty())
        return false;
    if (p)
        *p = points_.back();
    return true;
}

Point evalConic(Point p0, Point p1, Point p2, float w, float t) {
    const double td = t, u = 1.0 - td;
    // Rational weights of the three points; dividing by their sum makes them add up to 1. At t =
    // 0.5 with w = 1 they are 0.25, 0.5 and 0.25.
    const double a = u * u, b = 2.0 * td * u * double(w), c = td * td;
    const double den = a + b + c;
    return {float((a * double(p0.x) + b * double(p1.x) + c * double(p2.x)) / den),
            float((a * double(p0.y) + b * double(p1.y) + c * double(p2.y)) / den)};
}

namespace {

// Distance from q to the conic, searching the conic's parameter near `t` (the cubic and the
// conic run at nearly the same speed, so the nearest point is close in parameter).
float distanceToConic(Point q, Point p0, Point p1, Point p2, float w, float t) {
    // Ternary search: each round drops the third of the window next to the farther probe. After 24
    // rounds a window 0.4 wide is down to about 0.00002. It relies on the distance having a single
    // dip in the window.
    float lo = std::max(0.0f, t - 0.2f), hi = std::min(1.0f, t + 0.2f);
    for (int i = 0; i < 24; ++i) {
        const float a = lo + (hi - lo) / 3.0f, b = hi - (hi - lo) / 3.0f;
        if ((evalConic(p0, p1, p2, w, a) - q).length() < (evalConic(p0, p1, p2, w, b) - q).length())
            hi = b;
        else
            lo = a;
    }
    return (evalConic(p0, p1, p2, w, 0.5f * (lo + hi)) - q).length();
}

void conicPiece(Point p0, Point p1, Point p2, float w, float tol, int depth, std::vector<Point>& out) {
    // For w = 1 this is 2/3, the exact raising of a quadratic to a cubic; for a quarter circle it
    // is about 0.552.
    const float k = 4.0f * w / (3.0f * (1.0f + w));
    const Point c1 = lerp(p0, p1, k), c2 = lerp(p2, p1, k);
    // At depth 8 the cubic is accepted unmeasured, which caps one conic at 256 pieces and ends the
    // recursion even for a tolerance that cannot be met.
    if (depth < 8) {
        // The cubic shares the conic's ends, end tangents and middle point; check how far it
        // strays in between.
        float err = 0.0f;
        // The samples leave out 0, 0.5 and 1, where the two curves meet anyway.
        for (float t : {0.125f, 0.25f, 0.375f, 0.625f, 0.75f, 0.875f})
            err = std::max(err, distanceToConic(evalCubic(p0, c1, c2, p2, t), p0, p1, p2, w, t));
        if (err > tol) {
            // Halve at t = 0.5; both halves are conics with weight sqrt((1 + w) / 2).
            const float s = 1.0f / (1.0f + w);
            // With w = 1 and points (0, 0), (5, 10), (10, 0), s is 0.5, so a1 is (2.5, 5), b1 is
            // (7.5, 5) and mid is (5, 5).
            const Point a1{(p0.x + w * p1.x) * s, (p0.y + w * p1.y) * s};
            const Point b1{(w * p1.x + p2.x) * s, (w * p1.y + p2.y) * s};
            const Point mid{(p0.x + 2 * w * p1.x + p2.x) * s * 0.5f, (p0.y + 2 * w * p1.y + p2.y) * s * 0.5f};
            const float hw = std::sqrt(0.5f + 0.5f * w);
            // The first half must go before the second, because the triples in out form one chain,
            // each starting where the last one ended.
            conicPiece(p0, a1, mid, hw, tol, depth + 1, out);
            conicPiece(mid, b1, p2, hw, tol, depth + 1, out);
            return;
        }
    }
    out.push_back(c1);
    out.push_back(c2);
    out.push_back(p2);
}

}  // namespace

// Appends without clearing out, and p0 is not written, so the caller has to remember the start. A
// zero, negative or NaN tolerance becomes 0.01. The weight is expected to be positive, as Path
// stores it.
void conicToCubics(Point p0, Point p1, Point p2, float w, float tolerance, std::vector<Point>& out) {
    if (!(tolerance > 0.0f))
        tolerance = 0.01f;
    conicPiece(p0, p1, p2, w, tolerance, 0, out);
}

}  // namespace qzv::gfx

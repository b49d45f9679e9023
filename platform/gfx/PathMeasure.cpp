/*
 * Turns a path into polylines with a running length at each point, then answers distance queries
 * by binary search and linear interpolation. The Flattener receives the path's segments through
 * Path::visit() and emits one FlatContour per usable contour. PathMeasure does this once in its
 * constructor, so later changes to the path have no effect on it, and index_ selects the contour
 * that the queries read. The queries rely on each stored contour having at least two points.
 */
#include "platform/gfx/PathMeasure.h"

#include <algorithm>
#include <cmath>

namespace qzv::gfx {

namespace {

// Segment counts per curve are bounded so a huge curve cannot make a huge polyline.
constexpr int kMaxSegmentsPerCurve = 1024;

// The error of a chord falls with the square of the segment count, hence the root: a second
// difference of 64 with factor 0.25 and tolerance 0.25 gives sqrt(64) = 8 segments. NaN and zero
// end up as 1, and the cap is applied before the cast because an oversized float has no valid int
// value.
int segmentsFor(float secondDifference, float factor, float tolerance) {
    const float n = std::ceil(std::sqrt(factor * secondDifference / tolerance));
    if (!(n >= 1.0f))
        return 1;
    return int(std::min(n, float(kMaxSegmentsPerCurve)));
}

// Passed to visit() as an lvalue, so its state outlives the walk and the caller can finish the
// last contour.
struct Flattener {
    float tol;
    bool forceClosed;
    std::vector<FlatContour>& out;
    FlatContour cur;
    bool open = false;

    // A contour with fewer than two distinct points, such as a lone move, is dropped.
    void finish(bool closedHere) {
        if (open && cur.points.size() > 1) {
            cur.closed = closedHere || forceClosed;
            // The closing edge goes through add() so that it counts towards the length: a 10 by 10
            // square has 30 at its fourth point and 40 once closed.
            if (cur.closed && !(cur.points.back() == cur.points.front()))
                add(cur.points.front());
            out.push_back(std::move(cur));
        }
        cur = FlatContour{};
        open = false;
    }
    // Keeps points and distances the same size. Points that are not finite or that repeat the last
    // one are skipped, and the next accepted point joins the last one kept.
    void add(Point p) {
        if (!p.isFinite())
            return;
        if (cur.points.empty()) {
            cur.points.push_back(p);
            cur.distances.push_back(0.0f);
            return;
        }
        const float d = (p - cur.points.back()).length();
        if (d <= 0.0f)
            return;
        cur.points.push_back(p);
        cur.distances.push_back(cur.distances.back() + d);
    }
    void move(Point p) {
        finish(false);
        open = true;
        add(p);
    }
    void line(Point, Point b) { add(b); }
    void quad(Point a, Point b, Point c) {
        const Point dd = a - b * 2.0f + c;
        // A quadratic's second derivative is 2 * dd, and a chord strays by at most an eighth of
        // that over n squared, hence 0.25. The loop starts at 1 because the start point is already
        // stored.
        const int n = segmentsFor(dd.length(), 0.25f, tol);
        for (int i = 1; i <= n; ++i) {
            const float t = float(i) / n, u = 1.0f - t;
            add({u * u * a.x + 2 * u * t * b.x + t * t * c.x, u * u * a.y + 2 * u * t * b.y + t * t * c.y});
        }
    }
    void cubic(Point a, Point b, Point c, Point d) {
        // The second derivative of a cubic is at most 6 times the larger of these differences; 6 /
        // 8 gives the factor 0.75.
        const float m = std::max((a - b * 2.0f + c).length(), (b - c * 2.0f + d).length());
        const int n = segmentsFor(m, 0.75f, tol);
        for (int i = 1; i <= n; ++i) {
            const float t = float(i) / n, u = 1.0f - t;
            const float k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
            add({k0 * a.x + k1 * b.x + k2 * c.x + k3 * d.x, k0 * a.y + k1 * b.y + k2 * c.y + k3 * d.y});
        }
    }
    void conic(Point a, Point b, Point c, float w) {
        std::vector<Point> cubics;
        conicToCubics(a, b, c, w, tol * 0.5f, cubics);
        // The triples hold no start point, so each piece's end is carried over as the start of the
        // next.
        Point last = a;
        for (size_t i = 0; i + 2 < cubics.size(); i += 3) {
            cubic(last, cubics[i], cubics[i + 1], cubics[i + 2]);
            last = cubics[i + 2];
        }
    }
    void close(Point, Point) { finish(true); }
};

}  // namespace

std::vector<FlatContour> flattenPath(const Path& path, float tolerance, bool forceClosed) {
    std::vector<FlatContour> out;
    Flattener f{std::max(tolerance, 1e-4f), forceClosed, out, {}, false};
    path.visit(f);
    // The last contour has no later Move to finish it if it was left open; after a close this does
    // nothing.
    f.finish(false);
    return out;
}

PathMeasure::PathMeasure(const Path& path, bool forceClosed, float resScale) {
    // A scale of 2 halves the tolerance to 0.005; a scale that is not positive and finite counts
    // as 1.
    const float scale = (resScale > 0.0f && std::isfinite(resScale)) ? resScale : 1.0f;
    // Fine enough that the polyline's length is within about 0.05 % of a curve's.
    contours_ = flattenPath(path, 0.01f / scale, forceClosed);
}

float PathMeasure::length() const {
    const FlatContour* c = current();
    return c ? c->distances.back() : 0.0f;
}

bool PathMeasure::isClosed() const {
    const FlatContour* c = current();
    return c && c->closed;
}

namespace {

// Index i such that d lies within [distances[i], distances[i + 1]].
size_t findSpan(const FlatContour& c, float d) {
    // With distances 0, 10, 30, a d of 10 gives span 1, the one starting there. A d of 30 runs
    // past the end and is capped to span 1 as well, so i + 1 stays a valid index.
    auto it = std::upper_bound(c.distances.begin(), c.distances.end(), d);
    size_t i = size_t(it - c.distances.begin());
    if (i == 0)
        return 0;
    return std::min(i - 1, c.points.size() - 2);
}

Point pointAt(const FlatContour& c, size_t i, float d) {
    const float span = c.distances[i + 1] - c.distances[i];
    const float t = span > 0.0f ? std::clamp((d - c.distances[i]) / span, 0.0f, 1.0f) : 0.0f;
    const Point a = c.points[i], b = c.points[i + 1];
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

// The tangent is the direction of the flattened line. Exactly on an inner vertex it is that of the
// outgoing line, because findSpan() picks the span that starts there.
bool PathMeasure::getPosTan(float distance, Point* position, Point* tangent) const {
    const FlatContour* c = current();
    if (!c || !(c->distances.back() > 0.0f) || std::isnan(distance))
        return false;
    const float d = std::clamp(distance, 0.0f, c->distances.back());
    const size_t i = findSpan(*c, d);
    if (position)
        *position = pointAt(*c, i, d);
    if (tangent) {
        const Point v = c->points[i + 1] - c->points[i];
        const float len = v.length();
        *tangent = {v.x / len, v.y / len};
    }
    return true;
}

// A false return leaves dst untouched. The piece does not wrap past the end of a closed contour.
bool PathMeasure::getSegment(float start, float stop, Path* dst, bool startWithMoveTo) const {
    const FlatContour* c = current();
    if (!c || !dst || std::isnan(start) || std::isnan(stop))
        return false;
    const float len = c->distances.back();
    start = std::max(start, 0.0f);
    stop = std::min(stop, len);
    if (!(start < stop))
        return false;
    size_t i = findSpan(*c, start);
    const size_t j = findSpan(*c, stop);
    const Point p0 = pointAt(*c, i, start);
    if (startWithMoveTo)
        dst->moveTo(p0);
    else
        dst->lineTo(p0);
    // Copies the vertices strictly after start's span begins, up to the beginning of stop's span.
    // With distances 0, 10, 30, 60, a piece from 5 to 40 has i = 0 and j = 2, so points 1 and 2
    // lie between the interpolated ends.
    for (++i; i <= j; ++i)
        dst->lineTo(c->points[i]);
    dst->lineTo(pointAt(*c, j, stop));
    return true;
}

// The index stops one past the last contour, where length() gives 0 and the other queries give
// false; there is no way back.
bool PathMeasure::nextContour() {
    if (index_ < contours_.size())
        ++index_;
    return index_ < contours_.size();
}

}  // namespace qzv::gfx

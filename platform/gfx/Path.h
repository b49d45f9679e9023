#pragma once
// A path of contours: verbs with their points (and one weight per conic). Conics are kept as
// conics so geometry can be checked exactly; the raster canvas turns them into cubics when it
// hands the path to Cairo.

#include "platform/gfx/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qzv::gfx {

enum class PathVerb : uint8_t { Move = 0, Line = 1, Quad = 2, Conic = 3, Cubic = 4, Close = 5 };
enum class PathFillType : uint8_t { Winding, EvenOdd };

class Path {
public:
    Path() = default;

    // Builds a path from raw verbs (values as in PathVerb) and their points. The first verb and
    // every verb after a close must be a move; an unknown verb, a conic without a weight left in
    // `weights`, or too few points make the whole path invalid, and an invalid path comes back
    // empty. Points beyond those the verbs consume are ignored.
    static Path make(const Point* points, size_t pointCount, const uint8_t* verbs, size_t verbCount,
                     const float* weights = nullptr, size_t weightCount = 0,
                     PathFillType fill = PathFillType::Winding);

    Path& moveTo(float x, float y);
    Path& lineTo(float x, float y);
    Path& quadTo(float x1, float y1, float x2, float y2);
    // A rational quadratic: w = 1 is a parabola, w < 1 an ellipse arc, w = cos(a/2) a circular arc
    // of angle a when the control point is where the end tangents meet.
    Path& conicTo(float x1, float y1, float x2, float y2, float w);
    Path& cubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
    Path& close();
    Path& moveTo(Point p) { return moveTo(p.x, p.y); }
    Path& lineTo(Point p) { return lineTo(p.x, p.y); }

    // Closed shapes, each its own contour, clockwise on screen (y down).
    Path& addRect(const Rect& r);
    Path& addRRect(const RRect& rr);
    Path& addOval(const Rect& oval);
    Path& addCircle(float cx, float cy, float radius);
    // An open arc of the ellipse inside `oval`: angles in degrees from +x towards +y. A sweep of a
    // full turn or more adds the whole oval.
    Path& addArc(const Rect& oval, float startDegrees, float sweepDegrees);
    // Like addArc but joined to the current contour with a line unless forceMoveTo.
    Path& arcTo(const Rect& oval, float startDegrees, float sweepDegrees, bool forceMoveTo);
    Path& addPath(const Path& other);

    // Maps every point; conic weights are unchanged by affine maps.
    void transform(const Matrix& m);
    Path makeTransform(const Matrix& m) const {
        Path p = *this;
        p.transform(m);
        return p;
    }
    void reset();

    // Bounds of all points, control points included (empty for an empty path).
    Rect bounds() const;
    bool isEmpty() const { return verbs_.empty(); }
    bool isFinite() const;
    // The last point, or false with no points.
    bool getLastPoint(Point* p) const;

    PathFillType fillType() const { return fill_; }
    void setFillType(PathFillType f) { fill_ = f; }

    const std::vector<PathVerb>& verbs() const { return verbs_; }
    const std::vector<Point>& points() const { return points_; }
    const std::vector<float>& conicWeights() const { return weights_; }

    bool operator==(const Path&) const = default;

    // Walks the path as absolute segments; every contour starts with a Move. Callbacks are
    // templates so no allocation is needed to iterate.
    template <typename Visitor>
    void visit(Visitor&& v) const {
        size_t pi = 0, wi = 0;
        Point start{}, last{};
        for (PathVerb verb : verbs_) {
            switch (verb) {
            case PathVerb::Move: last = start = points_[pi++]; v.move(last); break;
            case PathVerb::Line: v.line(last, points_[pi]); last = points_[pi++]; break;
            case PathVerb::Quad: v.quad(last, points_[pi], points_[pi + 1]); last = points_[pi + 1]; pi += 2; break;
            case PathVerb::Conic:
                v.conic(last, points_[pi], points_[pi + 1], weights_[wi++]);
                last = points_[pi + 1];
                pi += 2;
                break;
            case PathVerb::Cubic:
                v.cubic(last, points_[pi], points_[pi + 1], points_[pi + 2]);
                last = points_[pi + 2];
                pi += 3;
                break;
            case PathVerb::Close: v.close(last, start); last = start; break;
            }
        }
    }

private:
    void injectMoveIfNeeded();

    std::vector<PathVerb> verbs_;
    std::vector<Point> points_;
    std::vector<float> weights_;
    PathFillType fill_ = PathFillType::Winding;
    bool needsMove_ = true;  // no open contour: the next segment starts from the last move point
    Point lastMove_{};
};

// Conic to cubic Bezier: the conic is split in halves until one cubic per piece (control points
// at k = 4w / (3 (1 + w)) along each tangent) stays within `tolerance` of it, then the cubics
// are appended as (c1, c2, end) triples. Exact at the ends and tangent-continuous; for a quarter
// circle (w = 0.7071) one cubic is within 0.03 % of the radius.
void conicToCubics(Point p0, Point p1, Point p2, float w, float tolerance, std::vector<Point>& out);
// The point on a conic at parameter t in [0, 1].
Point evalConic(Point p0, Point p1, Point p2, float w, float t);

}  // namespace qzv::gfx

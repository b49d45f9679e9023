// Paths: building from raw verbs, conic conversion, arcs, bounds and transforms; path measure;
// the dash and discrete path effects.

#include "platform/gfx/Path.h"
#include "platform/gfx/PathMeasure.h"
#include "platform/gfx/Paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qzv::gfx {
namespace {

constexpr float kPi = 3.14159265f;

// ---- Path::make -------------------------------------------------------------------------------

struct MakeCase {
    // Becomes the test's name suffix, so it has to be unique within the table and made of letters,
    // digits and underscores.
    const char* name;
    std::vector<uint8_t> verbs;
    size_t points;
    size_t expectedVerbs;  // 0 = invalid, comes out empty
};

class PathMakeTest : public ::testing::TestWithParam<MakeCase> {};

// Feeds raw verb bytes to Path::make and checks that a bad sequence is refused as a whole: the
// result is an empty path, not the valid part before the error.
TEST_P(PathMakeTest, FollowsTheVerbRules) {
    const MakeCase& c = GetParam();
    std::vector<Point> pts;
    // The points are all distinct and their values play no part in the expectations; only how many
    // there are matters.
    for (size_t i = 0; i < c.points; ++i)
        pts.push_back({float(i), float(i * 2)});
    const Path p = Path::make(pts.data(), pts.size(), c.verbs.data(), c.verbs.size());
    EXPECT_EQ(p.verbs().size(), c.expectedVerbs);
    EXPECT_EQ(p.isEmpty(), c.expectedVerbs == 0);
}

// By verb, 0 (move) and 1 (line) take one point, 2 (quad) and 3 (conic) two, 4 (cubic) three and 5
// (close) none. So quad_and_cubic needs 1 + 2 + 3 = 6 points, and too_few_points offers 3 where 1
// + 3 = 4 are needed. The cases starts_without_move, line_after_close and conic_without_weight
// have enough points, so only the rule they are named for can refuse them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathMakeTest,
    ::testing::Values(MakeCase{"triangle", {0, 1, 1, 5}, 3, 4}, MakeCase{"extra_points_ignored", {0, 1}, 9, 2},
                      MakeCase{"quad_and_cubic", {0, 2, 4}, 6, 3}, MakeCase{"two_contours", {0, 1, 5, 0, 1}, 4, 5},
                      MakeCase{"starts_without_move", {1, 1}, 2, 0}, MakeCase{"line_after_close", {0, 1, 5, 1}, 3, 0},
                      MakeCase{"conic_without_weight", {0, 3}, 3, 0}, MakeCase{"unknown_verb", {0, 6}, 3, 0},
                      MakeCase{"too_few_points", {0, 4}, 3, 0}, MakeCase{"nothing", {}, 0, 0}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The same verbs and point count as conic_without_weight above, now accepted because one weight
// comes with the one conic.
TEST(PathMake, ConicTakesAWeightWhenOneIsGiven) {
    const Point pts[] = {{0, 0}, {10, 0}, {10, 10}};
    const uint8_t verbs[] = {0, 3};
    const float w[] = {0.5f};
    const Path p = Path::make(pts, 3, verbs, 2, w, 1);
    ASSERT_EQ(p.verbs().size(), 2u);
    EXPECT_EQ(p.verbs()[1], PathVerb::Conic);
    EXPECT_EQ(p.conicWeights(), std::vector<float>{0.5f});
}

// ---- building ---------------------------------------------------------------------------------

TEST(PathBuild, LineWithoutMoveStartsAtTheLastMovePoint) {
    Path p;
    // Close ends the contour, so the last lineTo first inserts a move back to (3, 4). The verbs
    // become move, line, close, move, line. Path::make refuses the same sequence when it comes as
    // raw verbs.
    p.moveTo(3, 4).lineTo(5, 4).close().lineTo(9, 9);
    ASSERT_EQ(p.verbs().size(), 5u);
    EXPECT_EQ(p.verbs()[3], PathVerb::Move);
    // Close stores no point, so index 2 is the point of the inserted move.
    EXPECT_EQ(p.points()[2], (Point{3, 4}));
}

TEST(PathBuild, ConicWeightOneIsAQuadAndABadWeightALine) {
    Path p;
    // A weight of 1 makes a conic the same curve as a quad with the same points. For NaN and -1
    // the control point is dropped and a line goes to the end point.
    p.moveTo(0, 0).conicTo(5, 5, 10, 0, 1.0f).conicTo(5, 5, 0, 0, std::nanf("")).conicTo(1, 1, 2, 2, -1.0f);
    EXPECT_EQ(p.verbs(), (std::vector<PathVerb>{PathVerb::Move, PathVerb::Quad, PathVerb::Line, PathVerb::Line}));
}

TEST(PathBuild, BoundsCoverControlPointsAndTransformMapsThem) {
    Path p;
    p.moveTo(1, 2).cubicTo(0, -5, 8, 9, 4, 4);
    // The box holds the control points (0, -5) and (8, 9) although the curve itself doesn't reach
    // them.
    EXPECT_EQ(p.bounds(), Rect::makeLTRB(0, -5, 8, 9));
    // The right-hand matrix applies first: x becomes 2x + 10, taking 0..8 to 10..26, and y becomes
    // -y, taking -5..9 to -9..5. With the order swapped, x would run from 20 to 36. The negative
    // scale also shows that the bounds come out sorted again.
    p.transform(Matrix::concat(Matrix::translate(10, 0), Matrix::scale(2, -1)));
    EXPECT_EQ(p.bounds(), Rect::makeLTRB(10, -9, 26, 5));
    EXPECT_TRUE(Path{}.bounds().isEmpty());
}

TEST(PathBuild, RRectRadiiAreClampedToHalfTheSides) {
    const RRect rr = RRect::makeRectXY(Rect::makeLTRB(0, 0, 20, 10), 50, 50);
    EXPECT_EQ(rr.rx, 10.0f);
    EXPECT_EQ(rr.ry, 5.0f);
    // One NaN radius is enough to drop the rounding altogether, even though the other radius, 3,
    // is usable.
    const RRect bad = RRect::makeRectXY(Rect::makeLTRB(0, 0, 20, 10), std::nanf(""), 3);
    EXPECT_TRUE(bad.isRect());
}

// Every point of an arc (conic control points excluded) lies on the ellipse, and the arc ends
// where its angles say.
struct ArcCase {
    float start, sweep;
    // One conic for each quarter turn begun, in either direction: 120 degrees takes 2, -200 takes
    // 3 and 360 takes 4.
    int conics;
};

class PathArcTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(PathArcTest, EndsOnTheEllipseAtTheGivenAngles) {
    const ArcCase c = GetParam();
    const Rect oval = Rect::makeLTRB(10, 20, 50, 40);  // centre (30, 30), radii 20 and 10
    Path p;
    p.addArc(oval, c.start, c.sweep);
    int conics = 0;
    for (PathVerb v : p.verbs())
        conics += v == PathVerb::Conic;
    EXPECT_EQ(conics, c.conics);
    const auto& pts = p.points();
    // The angles are in degrees, with 0 at the oval's right end. Because y grows downwards, a
    // positive sweep runs clockwise on screen. The case {45, -200} ends at -155 degrees.
    const float a0 = c.start * kPi / 180, a1 = (c.start + c.sweep) * kPi / 180;
    EXPECT_NEAR(pts.front().x, 30 + 20 * std::cos(a0), 1e-4);
    EXPECT_NEAR(pts.front().y, 30 + 10 * std::sin(a0), 1e-4);
    // A full turn skips this end check; its curve is still held to the ellipse by the sampling
    // below.
    if (std::abs(c.sweep) < 360) {
        EXPECT_NEAR(pts.back().x, 30 + 20 * std::cos(a1), 1e-4);
        EXPECT_NEAR(pts.back().y, 30 + 10 * std::sin(a1), 1e-4);
    }
    // Points along the curve: sample each conic.
    size_t pi = 1, wi = 0;
    // The walk starts at verb 1 because the opening move has used point 0. From here pi is the
    // next unread point, wi the next unread weight, and last the start of the coming conic.
    Point last = pts[0];
    for (size_t i = 1; i < p.verbs().size(); ++i) {
        if (p.verbs()[i] != PathVerb::Conic) {
            pi += p.verbs()[i] == PathVerb::Close ? 0 : 1;
            continue;
        }
        for (float t : {0.25f, 0.5f, 0.75f}) {
            const Point q = evalConic(last, pts[pi], pts[pi + 1], p.conicWeights()[wi], t);
            // Dividing by the radii maps the ellipse to the unit circle, so one tolerance serves
            // both axes.
            const float dx = (q.x - 30) / 20, dy = (q.y - 30) / 10;
            EXPECT_NEAR(dx * dx + dy * dy, 1.0f, 1e-4);
        }
        last = pts[pi + 1];
        // A conic stores its control point and its end point; its start is the end of the verb
        // before it and isn't stored again.
        pi += 2;
        ++wi;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PathArcTest,
                         ::testing::Values(ArcCase{0, 90, 1}, ArcCase{-90, 120, 2}, ArcCase{45, -200, 3},
                                           ArcCase{10, 360, 4}, ArcCase{180, 30, 1}));

// ---- conic to cubic ---------------------------------------------------------------------------

float distanceToSegment(Point q, Point a, Point b) {
    const Point ab = b - a;
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    const float t = len2 > 0 ? std::clamp(((q.x - a.x) * ab.x + (q.y - a.y) * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
    return (q - (a + ab * t)).length();
}

// Largest distance from points on the cubic approximation to the conic (the conic taken as a
// polyline of 4000 points, far finer than any tolerance tested).
float conicError(Point p0, Point p1, Point p2, float w, float tol, size_t* cubicCount) {
    std::vector<Point> cubics;
    // The output holds three points per cubic: two controls and the end. The start is left out,
    // which is why the count is a third of the size and why the loop below carries the last end
    // point along.
    conicToCubics(p0, p1, p2, w, tol, cubics);
    *cubicCount = cubics.size() / 3;
    std::vector<Point> conic;
    // The upper limit is included so that the polyline reaches p2; otherwise the end of the last
    // cubic would seem to be off the curve.
    for (int k = 0; k <= 4000; ++k)
        conic.push_back(evalConic(p0, p1, p2, w, float(k) / 4000));
    float worst = 0;
    Point last = p0;
    for (size_t i = 0; i + 2 < cubics.size(); i += 3) {
        const Point a = last, b = cubics[i], c = cubics[i + 1], d = cubics[i + 2];
        // Both ends of the cubic are sampled too, so a joint between two pieces that lies off the
        // conic counts as error.
        for (int k = 0; k <= 50; ++k) {
            const float t = float(k) / 50, u = 1 - t;
            const Point q{u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                          u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
            float best = 1e30f;
            // Tries each conic segment for each sample, about 200,000 distance tests per cubic.
            // Keep that in mind when adding cases that split into many pieces.
            for (size_t j = 0; j + 1 < conic.size(); ++j)
                best = std::min(best, distanceToSegment(q, conic[j], conic[j + 1]));
            worst = std::max(worst, best);
        }
        last = d;
    }
    return worst;
}

// The conic is a right-angled corner with sides of length size. A weight below 1 gives an elliptic
// arc and one above 1 a hyperbolic arc, and 0.70710678 is the exact quarter circle.
struct ConicCase {
    float w;
    float size;
    float tol;
};

class ConicToCubicTest : public ::testing::TestWithParam<ConicCase> {};

TEST_P(ConicToCubicTest, StaysWithinTheTolerance) {
    const ConicCase c = GetParam();
    size_t n = 0;
    const float err = conicError({0, 0}, {c.size, 0}, {c.size, c.size}, c.w, c.tol, &n);
    // The 5 percent on top leaves room for the sampling and for float rounding: a tolerance of
    // 0.05 passes up to 0.0525.
    EXPECT_LE(err, c.tol * 1.05f) << "w " << c.w << " in " << n << " cubics";
    // Without this check an empty result would pass, since conicError returns 0 when there are no
    // cubics to sample.
    EXPECT_GE(n, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConicToCubicTest,
                         ::testing::Values(ConicCase{0.5f, 10, 0.05f}, ConicCase{0.5f, 1000, 0.05f},
                                           ConicCase{0.70710678f, 100, 0.01f}, ConicCase{0.2f, 200, 0.05f},
                                           ConicCase{2.0f, 100, 0.05f}, ConicCase{0.99f, 50, 0.01f}));

TEST(ConicToCubic, QuarterCircleIsOneCubicAtTheClassicHandleLength) {
    std::vector<Point> out;
    conicToCubics({100, 0}, {100, 100}, {0, 100}, 0.70710678f, 0.1f, out);
    ASSERT_EQ(out.size(), 3u);
    // The well-known circle handle: 0.5523 of the radius.
    EXPECT_NEAR(out[0].y, 55.23f, 0.01f);
    // The arc runs from (100, 0) to (0, 100), so the first handle rises along x = 100 and the
    // second lies on y = 100. Each handle length therefore shows up in a different coordinate.
    EXPECT_NEAR(out[1].x, 55.23f, 0.01f);
    EXPECT_EQ(out[2], (Point{0, 100}));
}

TEST(ConicToCubic, HalfWeightCornerKeepsEndsTangentsAndMiddle) {
    // The rounded corner of a rectangle outline: from (0, 0) through the corner (10, 0) to (10, 10).
    std::vector<Point> out;
    conicToCubics({0, 0}, {10, 0}, {10, 10}, 0.5f, 0.001f, out);
    // Guards the reads of out[2] and out[out.size() - 2] below, which need at least one whole
    // cubic.
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front().y, 0.0f);      // leaves along the first edge
    EXPECT_EQ(out[out.size() - 2].x, 10.0f);  // arrives along the second edge
    EXPECT_EQ(out.back(), (Point{10, 10}));
    // With w = 0.5 the formula gives ((0, 0) + (10, 0) + (10, 10)) / 3 = (6.667, 3.333).
    const Point mid = evalConic({0, 0}, {10, 0}, {10, 10}, 0.5f, 0.5f);
    EXPECT_NEAR(mid.x, 20.0f / 3, 1e-5);  // (p0 + 2 w p1 + p2) / (2 (1 + w))
    EXPECT_NEAR(mid.y, 10.0f / 3, 1e-5);
    // Two pieces here: the halves meet at the conic's middle.
    EXPECT_NEAR(out[2].x, mid.x, 1e-5);
    // out[2] is the end of the first cubic, so this holds only while the tolerance of 0.001 forces
    // a split; a single cubic would have (10, 10) there.
    EXPECT_NEAR(out[2].y, mid.y, 1e-5);
}

// ---- path measure -----------------------------------------------------------------------------

struct MeasureCase {
    const char* name;
    Path path;
    std::vector<float> lengths;  // per contour
    std::vector<bool> closed;
};

class PathMeasureLengthTest : public ::testing::TestWithParam<MeasureCase> {};

// Walks the contours in order with a single PathMeasure, which starts out on the first contour
// that has a length.
TEST_P(PathMeasureLengthTest, MeasuresEveryContour) {
    const MeasureCase& c = GetParam();
    PathMeasure m(c.path);
    for (size_t i = 0; i < c.lengths.size(); ++i) {
        // The allowance grows with the length, 0.1 percent plus a small constant, because curve
        // lengths are approximated. The circle of about 62.83 may be off by about 0.063.
        EXPECT_NEAR(m.length(), c.lengths[i], c.lengths[i] * 1e-3f + 1e-4f) << "contour " << i;
        EXPECT_EQ(m.isClosed(), bool(c.closed[i])) << "contour " << i;
        // nextContour answers true as long as there is another contour to measure, so it has to
        // fail exactly after the last expected one.
        EXPECT_EQ(m.nextContour(), i + 1 < c.lengths.size());
    }
    // Once past the last contour the measure reports length 0 instead of repeating the last value.
    EXPECT_EQ(m.length(), 0.0f);
}

MeasureCase measureCase(const char* name, Path p, std::vector<float> l, std::vector<bool> closed) {
    return {name, std::move(p), std::move(l), std::move(closed)};
}

// The quarter arc has radius 50, hence 2 * pi * 50 / 4 = 25 pi. In the last case the move to (5,
// 5) draws nothing and gives no contour, and the closed contour counts its edge twice, 5 out and 5
// back, which makes 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathMeasureLengthTest,
    ::testing::Values(measureCase("line", Path().moveTo(0, 0).lineTo(3, 4), {5}, {false}),
                      measureCase("rect", Path().addRect(Rect::makeLTRB(0, 0, 10, 20)), {60}, {true}),
                      measureCase("circle", Path().addCircle(0, 0, 10), {2 * kPi * 10}, {true}),
                      measureCase("quarter_arc", Path().addArc(Rect::makeLTRB(-50, -50, 50, 50), 0, 90), {kPi * 25},
                                  {false}),
                      measureCase("quad_straight", Path().moveTo(0, 0).quadTo(5, 0, 10, 0), {10}, {false}),
                      measureCase("two_contours_skip_lone_move",
                                  Path().moveTo(0, 0).lineTo(0, 7).moveTo(5, 5).moveTo(1, 1).lineTo(4, 5).close(),
                                  {7, 10}, {false, true})),
    [](const auto& tc) { return std::string(tc.param.name); });

struct PosTanCase {
    float distance;
    Point pos;
    Point tan;
};

class PathMeasurePosTanTest : public ::testing::TestWithParam<PosTanCase> {};

TEST_P(PathMeasurePosTanTest, FindsPointAndTangentAlongARectangle) {
    // Clockwise from the top-left corner: right along the top, down the right side, ...
    const PosTanCase c = GetParam();
    PathMeasure m(Path().addRect(Rect::makeLTRB(0, 0, 10, 20)));
    Point pos, tan;
    ASSERT_TRUE(m.getPosTan(c.distance, &pos, &tan));
    EXPECT_NEAR(pos.x, c.pos.x, 1e-4);
    EXPECT_NEAR(pos.y, c.pos.y, 1e-4);
    EXPECT_NEAR(tan.x, c.tan.x, 1e-5);
    EXPECT_NEAR(tan.y, c.tan.y, 1e-5);
}

// The perimeter is 60. Distance 35 is 10 along the top, 20 down the right side and 5 back along
// the bottom, giving (5, 20). Distances outside the contour clamp: -3 acts as 0 and 99 as 60. Both
// give (0, 0), but the tangents differ, since the contour leaves to the right and comes back
// upwards.
INSTANTIATE_TEST_SUITE_P(Cases, PathMeasurePosTanTest,
                         ::testing::Values(PosTanCase{0, {0, 0}, {1, 0}}, PosTanCase{4, {4, 0}, {1, 0}},
                                           PosTanCase{15, {10, 5}, {0, 1}}, PosTanCase{35, {5, 20}, {-1, 0}},
                                           PosTanCase{55, {0, 5}, {0, -1}}, PosTanCase{-3, {0, 0}, {1, 0}},
                                           PosTanCase{99, {0, 0}, {0, -1}}));

TEST(PathMeasure, PosTanFailsWithoutALength) {
    Point p;
    EXPECT_FALSE(PathMeasure(Path()).getPosTan(0, &p, nullptr));
    // A line to its own start has a verb but no length, so there is no direction to report.
    EXPECT_FALSE(PathMeasure(Path().moveTo(1, 1).lineTo(1, 1)).getPosTan(0, &p, nullptr));
    EXPECT_FALSE(PathMeasure(Path().moveTo(0, 0).lineTo(1, 1)).getPosTan(std::nanf(""), &p, nullptr));
}

TEST(PathMeasure, SegmentFollowsTheCornerAndClampsItsEnds) {
    PathMeasure m(Path().addRect(Rect::makeLTRB(0, 0, 10, 20)));
    Path seg;
    // The range 5 to 15 passes the corner at distance 10, so the corner appears as a point of its
    // own between the two cut ends.
    ASSERT_TRUE(m.getSegment(5, 15, &seg, true));
    EXPECT_EQ(seg.points(), (std::vector<Point>{{5, 0}, {10, 0}, {10, 5}}));
    EXPECT_FALSE(m.getSegment(8, 8, &seg, true));
    // Clamping doesn't rescue a range that lies wholly past the end: both 70 and 90 are beyond 60
    // and nothing is left.
    EXPECT_FALSE(m.getSegment(70, 90, &seg, true));
    Path clamped;
    ASSERT_TRUE(m.getSegment(-5, 5, &clamped, true));
    EXPECT_EQ(clamped.points().front(), (Point{0, 0}));
    // Joined to what dst already holds when not starting with a move.
    Path joined;
    joined.moveTo(-1, -1);
    // The first line joins (-1, -1) to the segment's start and the second runs along the segment.
    m.getSegment(0, 2, &joined, false);
    EXPECT_EQ(joined.verbs(), (std::vector<PathVerb>{PathVerb::Move, PathVerb::Line, PathVerb::Line}));
}

TEST(PathMeasure, ForceClosedAddsTheClosingEdge) {
    const Path open = Path().moveTo(0, 0).lineTo(3, 0).lineTo(3, 4);
    EXPECT_NEAR(PathMeasure(open).length(), 7, 1e-5);
    PathMeasure closed(open, true);
    // The sides of 3 and 4 are joined by the closing edge from (3, 4) back to (0, 0), which adds
    // 5.
    EXPECT_NEAR(closed.length(), 12, 1e-5);
    EXPECT_TRUE(closed.isClosed());
}

// ---- path effects -----------------------------------------------------------------------------

// Lengths of the contours of a path, in order.
std::vector<float> contourLengths(const Path& p) {
    std::vector<float> out;
    PathMeasure m(p);
    // The do loop would report one contour of length 0 for a path without any, so an empty dash
    // result must be caught here first.
    if (m.length() > 0 || m.isClosed())
        do
            out.push_back(m.length());
        while (m.nextContour());
    return out;
}

struct DashCase {
    const char* name;
    std::vector<float> intervals;
    float phase;
    float lineLength;
    // Lengths of the drawn pieces only, in order along the line; the gaps aren't listed.
    std::vector<float> dashes;
};

class DashTest : public ::testing::TestWithParam<DashCase> {};

// Dashes a horizontal line and measures each resulting contour, so every dash must come out as a
// contour of its own.
TEST_P(DashTest, CutsTheLineIntoTheExpectedDashes) {
    const DashCase& c = GetParam();
    auto e = PathEffect::makeDash(c.intervals.data(), int(c.intervals.size()), c.phase);
    ASSERT_NE(e, nullptr);
    Path out;
    e->apply(Path().moveTo(0, 0).lineTo(c.lineLength, 0), out);
    const auto got = contourLengths(out);
    ASSERT_EQ(got.size(), c.dashes.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], c.dashes[i], 1e-4) << "dash " << i;
}

// The intervals alternate between on and off, and the phase is how far into the pattern the line
// starts. Phase 5 of {4, 2} leaves 1 unit of gap, then dashes at 1..5 and 7..11. Phase -1 wraps to
// the same 5. Phase 13 wraps to 1, so the first dash is 3 long, and the line's end at 18 cuts the
// last one, begun at 17, to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DashTest,
    ::testing::Values(DashCase{"plain", {4, 2}, 0, 16, {4, 4, 4}}, DashCase{"phase_into_on", {4, 2}, 1, 16, {3, 4, 4}},
                      DashCase{"phase_into_off", {4, 2}, 5, 12, {4, 4}},
                      DashCase{"negative_phase", {4, 2}, -1, 12, {4, 4}},
                      DashCase{"phase_beyond_pattern", {4, 2}, 13, 18, {3, 4, 4, 1}},
                      DashCase{"four_intervals", {3, 1, 1, 1}, 0, 12, {3, 1, 3, 1}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Dash, InvalidPatternsGiveNoEffect) {
    const float odd[] = {4, 2, 1};
    const float negative[] = {4, -2};
    const float zero[] = {0, 0};
    const float nan[] = {4, std::nanf("")};
    EXPECT_EQ(PathEffect::makeDash(odd, 3, 0), nullptr);
    EXPECT_EQ(PathEffect::makeDash(negative, 2, 0), nullptr);
    EXPECT_EQ(PathEffect::makeDash(zero, 2, 0), nullptr);
    EXPECT_EQ(PathEffect::makeDash(nan, 2, 0), nullptr);
    // Only the first two entries are passed, and {4, 2} is a valid pattern, so the infinite phase
    // alone causes the refusal.
    EXPECT_EQ(PathEffect::makeDash(odd, 2, std::numeric_limits<float>::infinity()), nullptr);
    EXPECT_EQ(PathEffect::makeDash(nullptr, 0, 0), nullptr);
}

TEST(Dash, TinyIntervalsOnAHugePathAreBounded) {
    const float iv[] = {1e-3f, 1e-3f};
    auto e = PathEffect::makeDash(iv, 2, 0);
    Path out;
    // Uncapped, a period of 0.002 over a length of 1e6 would make 500 million dashes.
    e->apply(Path().moveTo(0, 0).lineTo(1e6f, 0), out);
    size_t moves = 0;
    for (PathVerb v : out.verbs())
        moves += v == PathVerb::Move;
    // The effect still has to draw something; giving up with an empty path would not do.
    EXPECT_GT(moves, 0u);
    EXPECT_LE(moves, 100000u);
}

TEST(Discrete, SameSeedSameShapeAndJointsStayNearThePath) {
    // The arguments are segment length, greatest deviation and seed. The shape depends on these
    // and the path alone, with no state shared between effects, so a and b must agree point for
    // point.
    auto a = PathEffect::makeDiscrete(5, 2, 7);
    auto b = PathEffect::makeDiscrete(5, 2, 7);
    auto other = PathEffect::makeDiscrete(5, 2, 8);
    const Path line = Path().moveTo(0, 0).lineTo(100, 0);
    Path pa, pb, po;
    a->apply(line, pa);
    b->apply(line, pb);
    other->apply(line, po);
    EXPECT_EQ(pa, pb);
    EXPECT_NE(pa, po);
    ASSERT_EQ(pa.points().size(), 21u);  // 100 / 5 segments
    float maxOff = 0;
    for (const Point& p : pa.points()) {
        // The line lies on y = 0, so |y| is exactly how far a joint was pushed sideways.
        EXPECT_LE(std::abs(p.y), 2.0f);
        maxOff = std::max(maxOff, std::abs(p.y));
    }
    EXPECT_GT(maxOff, 0.5f);  // it does move the joints
}

TEST(Discrete, ClosedContourStaysClosedAndShortOnesAreLeftAlone) {
    auto e = PathEffect::makeDiscrete(4, 1, 0);
    Path circle, out;
    circle.addCircle(0, 0, 20);
    e->apply(circle, out);
    EXPECT_EQ(out.verbs().back(), PathVerb::Close);
    // Radius 20 with a deviation of up to 1 either way; the extra 0.05 covers the approximation of
    // the circle.
    for (const Point& p : out.points())
        EXPECT_NEAR(p.length(), 20.0f, 1.05f);
    Path tiny;
    // A length of 5 has no room for two segments of 4, so there is no inner joint to move and both
    // ends stay put.
    e->apply(Path().moveTo(0, 0).lineTo(5, 0), tiny);
    EXPECT_EQ(tiny.points(), (std::vector<Point>{{0, 0}, {5, 0}}));
    EXPECT_EQ(PathEffect::makeDiscrete(0, 1), nullptr);
    EXPECT_EQ(PathEffect::makeDiscrete(4, std::nanf("")), nullptr);
}

}  // namespace
}  // namespace qzv::gfx

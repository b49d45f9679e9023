// Matrix operations, and how a canvas combines them.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qzv::gfx {
namespace {

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct MapCase {
    const char* name;
    Matrix m;
    Point in, out;
};

class MatrixMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MatrixMapTest, MapsThePoint) {
    const MapCase& c = GetParam();
    const Point p = c.m.mapPoint(c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-4);
    EXPECT_NEAR(p.y, c.out.y, 1e-4);
    // And the inverse takes it back.
    Matrix inv;
    // The round trip means each case in the table needs an invertible matrix; a singular one
    // belongs in the separate test below.
    ASSERT_TRUE(c.m.invert(&inv));
    const Point back = inv.mapPoint(p);
    EXPECT_NEAR(back.x, c.in.x, 1e-4);
    EXPECT_NEAR(back.y, c.in.y, 1e-4);
}

// The last two cases differ only in order: (1, 1) goes to (2, 2) and then (7, 2), or to (6, 1) and
// then (12, 2). The skew adds half of y to x, so (2, 4) becomes (4, 4).
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixMapTest,
    ::testing::Values(
        MapCase{"identity", Matrix::identity(), {3, 4}, {3, 4}},
        MapCase{"translate", Matrix::translate(10, -2), {3, 4}, {13, 2}},
        MapCase{"scale", Matrix::scale(2, 3), {3, 4}, {6, 12}},
        // +90 degrees turns +x into +y (clockwise on a y-down screen).
        MapCase{"rotate_90", Matrix::rotate(90), {1, 0}, {0, 1}},
        MapCase{"rotate_about_point", Matrix::rotate(180, 10, 10), {12, 10}, {8, 10}},
        MapCase{"skew", Matrix::skew(0.5f, 0), {2, 4}, {4, 4}},
        // concat(a, b) applies b first: scale, then translate.
        MapCase{"concat_order", Matrix::concat(Matrix::translate(5, 0), Matrix::scale(2, 2)), {1, 1}, {7, 2}},
        MapCase{"concat_other_order", Matrix::concat(Matrix::scale(2, 2), Matrix::translate(5, 0)), {1, 1}, {12, 2}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Compared exactly, with no tolerance: the cosine of a rounded 90 degrees is a tiny non-zero
// number, so plain trigonometry would leave a slight skew in axis-aligned drawing.
TEST(Matrix, RotateQuarterTurnsAreExact) {
    EXPECT_EQ(Matrix::rotate(90), Matrix::makeAll(0, -1, 0, 1, 0, 0));
    EXPECT_EQ(Matrix::rotate(-180), Matrix::makeAll(-1, 0, 0, 0, -1, 0));
}

// Covers a zero axis, dependent rows (1 * 4 - 2 * 2 = 0), a NaN, and a determinant near 1e-40,
// below float's normal range. The output starts as a recognisable translation, so a write on
// failure would show.
TEST(Matrix, SingularOrNonFiniteMatricesDoNotInvert) {
    Matrix out = Matrix::translate(1, 1);
    EXPECT_FALSE(Matrix::scale(0, 1).invert(&out));
    EXPECT_FALSE(Matrix::makeAll(1, 2, 0, 2, 4, 0).invert(&out));
    EXPECT_FALSE(Matrix::translate(std::nanf(""), 0).invert(&out));
    EXPECT_FALSE(Matrix::scale(1e-20f, 1e-20f).invert(&out));
    EXPECT_EQ(out, Matrix::translate(1, 1));  // untouched on failure
}

TEST(Matrix, MapRectBoundsTheCornersAndMaxScaleMeasuresTheAxes) {
    // A quarter turn sends (x, y) to (-y, x), so y from 0 to 20 becomes x from -20 to 0, and the
    // result is still ordered left to right.
    EXPECT_EQ(Matrix::rotate(90).mapRect(Rect::makeLTRB(0, 0, 10, 20)), Rect::makeLTRB(-20, 0, 0, 10));
    EXPECT_FLOAT_EQ(Matrix::scale(2, 5).maxScale(), 5.0f);
    // Rotation must not change the measured scale; the tolerance allows for rounding in the sine
    // and cosine.
    EXPECT_NEAR(Matrix::concat(Matrix::rotate(30), Matrix::scale(3, 3)).maxScale(), 3.0f, 1e-5);
}

TEST(Matrix, PreAndPostConcat) {
    Matrix m = Matrix::translate(5, 0);
    // Traced for x = 1: scaling first gives 2 and then 7, while scaling last gives 6 and then 12.
    m.preConcat(Matrix::scale(2, 2));  // scale acts first
    EXPECT_EQ(m.mapPoint({1, 0}), (Point{7, 0}));
    Matrix n = Matrix::translate(5, 0);
    n.postConcat(Matrix::scale(2, 2));  // scale acts last
    EXPECT_EQ(n.mapPoint({1, 0}), (Point{12, 0}));
}

// The canvas pre-concatenates: each call acts in the space the earlier calls set up.
struct CanvasCase {
    const char* name;
    // Runs on a new canvas for each case, so no state passes between cases.
    std::function<void(Canvas&)> ops;
    Point in, out;
};

class CanvasMatrixTest : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(CanvasMatrixTest, ComposesInLocalSpace) {
    const CanvasCase& c = GetParam();
    RecordingCanvas canvas(100, 100);
    c.ops(canvas);
    // Maps a local point through the accumulated matrix, so only the combined effect of the calls
    // is checked, not how each is stored.
    const Point p = canvas.getTotalMatrix().mapPoint(c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-4);
    EXPECT_NEAR(p.y, c.out.y, 1e-4);
}

// Here the later call acts on the point first: translate then scale takes (1, 1) to (2, 2) and
// then (12, 2), the reverse order to (11, 1) and then (22, 2). A scale with one NaN factor is
// dropped whole, leaving the earlier translation in force. setMatrix discards what came before it,
// and restore brings back the matrix held at save.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasMatrixTest,
    ::testing::Values(
        CanvasCase{"translate_then_scale", [](Canvas& c) { c.translate(10, 0); c.scale(2, 2); }, {1, 1}, {12, 2}},
        CanvasCase{"scale_then_translate", [](Canvas& c) { c.scale(2, 2); c.translate(10, 0); }, {1, 1}, {22, 2}},
        CanvasCase{"rotate_about", [](Canvas& c) { c.rotate(90, 5, 5); }, {10, 5}, {5, 10}},
        CanvasCase{"set_replaces", [](Canvas& c) { c.scale(9, 9); c.setMatrix(Matrix::translate(1, 2)); }, {0, 0},
                   {1, 2}},
        CanvasCase{"reset", [](Canvas& c) { c.translate(4, 4); c.resetMatrix(); }, {3, 3}, {3, 3}},
        CanvasCase{"restore_undoes", [](Canvas& c) { c.translate(1, 0); c.save(); c.scale(5, 5); c.restore(); },
                   {1, 1}, {2, 1}},
        CanvasCase{"nan_ignored", [](Canvas& c) { c.translate(1, 0); c.scale(std::nanf(""), 1); }, {1, 1}, {2, 1}},
        CanvasCase{"skew", [](Canvas& c) { c.skew(1, 0); }, {0, 2}, {2, 2}}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace qzv::gfx

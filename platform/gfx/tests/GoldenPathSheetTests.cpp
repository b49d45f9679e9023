// The path sheet against its reviewed golden, plus pixel probes at known spots so a wrong golden
// cannot hide a wrong drawing.

#include "platform/gfx/Surface.h"
#include "platform/gfx/tests/Golden.h"
#include "platform/gfx/tests/PathSheet.h"

#include <gtest/gtest.h>

namespace qzv::gfx::test {
namespace {

constexpr Color kPaper = argb(255, 250, 248, 240);

class PathSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface = Surface::makeRaster(kSheetWidth, kSheetHeight);
        ASSERT_NE(surface, nullptr);
        drawPathSheet(surface->canvas(), 1.0f);
        surface->flush();
    }
    Color at(int cellIndex, float x, float y) const {
        const Point p = sheetCell(cellIndex);
        return surface->getPixel(int(p.x + x), int(p.y + y));
    }
    std::unique_ptr<Surface> surface;
};

TEST_F(PathSheetTest, MatchesGolden) {
    EXPECT_TRUE(surface->healthy());
    EXPECT_TRUE(matchesGolden(*surface, "path_sheet"));
}

TEST_F(PathSheetTest, ProbesAtKnownSpots) {
    // Difference clip: the hole shows the paper, the square around it is green.
    EXPECT_EQ(at(5, 40, 32), kPaper);
    EXPECT_EQ(at(5, 18, 10), argb(255, 40, 130, 70));
    // Alpha layer: the overlap of the two discs is no darker than either disc alone.
    EXPECT_EQ(at(6, 40, 32), at(6, 20, 32));
    EXPECT_NE(at(6, 20, 32), kPaper);
    // Gradient clamps: beyond its ends the end colours continue.
    EXPECT_EQ(at(3, 10, 30), argb(255, 220, 40, 40));
    EXPECT_EQ(at(3, 70, 30), argb(255, 40, 90, 220));
    // Blur: the centre is solid, and the blur reaches beyond the square's edge.
    EXPECT_EQ(at(2, 40, 32), argb(255, 20, 20, 20));
    EXPECT_NE(at(2, 20, 32), kPaper);
    EXPECT_EQ(at(2, 2, 2), kPaper);
    // Drop shadow: darker than paper just below-right of the shape, the shape itself on top.
    EXPECT_EQ(at(7, 38, 30), argb(255, 250, 180, 60));
    EXPECT_LT(colorR(at(7, 40, 51)), colorR(kPaper));
    // Round caps reach past the line's end, butt caps do not.
    EXPECT_NE(at(8, 66, 18), kPaper);
    EXPECT_EQ(at(8, 66, 44), kPaper);
}

TEST_F(PathSheetTest, ScaleTwoDrawsTheSameSheetLarger) {
    auto big = Surface::makeRaster(kSheetWidth * 2, kSheetHeight * 2);
    ASSERT_NE(big, nullptr);
    drawPathSheet(big->canvas(), 2.0f);
    // Solid interiors agree at corresponding points.
    for (auto [cellIndex, x, y] : {std::tuple{5, 18.0f, 10.0f}, {3, 10.0f, 30.0f}, {2, 40.0f, 32.0f}, {6, 40.0f, 32.0f}}) {
        const Point p = sheetCell(cellIndex);
        EXPECT_EQ(big->getPixel(int(2 * (p.x + x)), int(2 * (p.y + y))), at(cellIndex, x, y))
            << "cell " << cellIndex;
    }
    EXPECT_TRUE(matchesGolden(*big, "path_sheet_x2"));
}

}  // namespace
}  // namespace qzv::gfx::test

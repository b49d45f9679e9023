// The drawing layer on several threads at once: each thread has its own surface, while paints,
// effects and paths are shared read-only (as the message thread hands them to the render thread).
// Run under ThreadSanitizer to show there is no shared mutable state underneath.

#include "platform/gfx/Surface.h"
#include "platform/gfx/tests/PathSheet.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qzv::gfx {
namespace {

TEST(CanvasThreads, SurfacesDrawInParallelWithSharedPaintsAndPaths) {
    const float iv[] = {5, 3};
    Paint shared(argb(255, 10, 120, 200));
    shared.setStyle(PaintStyle::Stroke);
    shared.setStrokeWidth(3);
    shared.setAntiAlias(true);
    shared.setPathEffect(PathEffect::makeDash(iv, 2, 1));
    shared.setMaskFilter(MaskFilter::makeBlur(1.5f));
    Path path;
    path.addRRect(RRect::makeRectXY(Rect::makeLTRB(5, 5, 60, 40), 8, 8));
    path.moveTo(10, 50).conicTo(40, 70, 70, 50, 0.5f);

    // What one thread alone draws.
    auto reference = Surface::makeRaster(test::kSheetWidth, test::kSheetHeight);
    test::drawPathSheet(reference->canvas(), 1.0f);
    reference->canvas().drawPath(path, shared);

    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<Surface>> surfaces;
    for (int i = 0; i < kThreads; ++i)
        surfaces.push_back(Surface::makeRaster(test::kSheetWidth, test::kSheetHeight));
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                test::drawPathSheet(surfaces[size_t(i)]->canvas(), 1.0f);
                surfaces[size_t(i)]->canvas().drawPath(path, shared);
            }
        });
    for (auto& t : threads)
        t.join();
    for (const auto& s : surfaces)
        for (auto [x, y] : {std::pair{10, 10}, {100, 30}, {200, 100}, {35, 60}, {290, 170}})
            EXPECT_EQ(s->getPixel(x, y), reference->getPixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace qzv::gfx

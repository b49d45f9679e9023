#pragma once
// Compares a surface with a reviewed PNG in tests/golden/ within a tolerance. The actual picture
// is always written to the build tree (QZV_GFX_ACTUAL_DIR) for people to look at; with
// QZV_UPDATE_GOLDENS=1 in the environment the golden itself is rewritten
// (scripts/update_goldens.sh does that for every golden test).
//
// Pixels are compared premultiplied, channel by channel: anti-aliasing and blur rounding move a
// few values by a few steps between library versions, so a small per-channel difference is
// accepted, and a small fraction of pixels may exceed even that.

#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef QZV_GFX_GOLDEN_DIR
#error "QZV_GFX_GOLDEN_DIR must name the folder of the golden PNGs"
#endif
#ifndef QZV_GFX_ACTUAL_DIR
#define QZV_GFX_ACTUAL_DIR "gfx-actual"
#endif

namespace qzv::gfx::test {

struct GoldenTolerance {
    int perChannel = 24;          // largest accepted difference of one channel, 0..255
    double pixelFraction = 0.003; // share of pixels allowed beyond perChannel
};

inline std::filesystem::path goldenPath(const std::string& name) {
    return std::filesystem::path(QZV_GFX_GOLDEN_DIR) / (name + ".png");
}

inline std::filesystem::path actualPath(const std::string& name) {
    return std::filesystem::path(QZV_GFX_ACTUAL_DIR) / (name + ".png");
}

inline bool updatingGoldens() {
    const char* v = std::getenv("QZV_UPDATE_GOLDENS");
    return v != nullptr && std::string(v) == "1";
}

inline ::testing::AssertionResult matchesGolden(Surface& surface, const std::string& name,
                                                GoldenTolerance tol = {}) {
    surface.flush();
    std::error_code ec;
    std::filesystem::create_directories(QZV_GFX_ACTUAL_DIR, ec);
    const auto actual = actualPath(name);
    if (!surface.writePng(actual.string()))
        return ::testing::AssertionFailure() << "could not write " << actual;
    const auto golden = goldenPath(name);
    if (updatingGoldens()) {
        if (!surface.writePng(golden.string()))
            return ::testing::AssertionFailure() << "could not rewrite " << golden;
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    auto expected = Surface::readPng(golden.string());
    if (!expected)
        return ::testing::AssertionFailure()
               << "no golden " << golden << " (actual in " << actual
               << "; after reviewing it, scripts/update_goldens.sh writes it)";
    if (expected->width() != surface.width() || expected->height() != surface.height())
        return ::testing::AssertionFailure() << "golden " << golden << " is " << expected->width() << "x"
                                             << expected->height() << ", actual " << surface.width() << "x"
                                             << surface.height();
    // Premultiplied values of the actual picture as it round-trips through PNG, so the
    // unpremultiply/premultiply rounding of the file format is not counted as a difference.
    auto roundTrip = Surface::readPng(actual.string());
    if (!roundTrip)
        return ::testing::AssertionFailure() << "could not read back " << actual;
    long bad = 0;
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < surface.height(); ++y) {
        const uint8_t* a = roundTrip->bgraPixels() + size_t(y) * roundTrip->bgraRowBytes();
        const uint8_t* e = expected->bgraPixels() + size_t(y) * expected->bgraRowBytes();
        for (int x = 0; x < surface.width(); ++x) {
            int d = 0;
            for (int c = 0; c < 4; ++c)
                d = std::max(d, std::abs(int(a[x * 4 + c]) - int(e[x * 4 + c])));
            if (d > tol.perChannel)
                ++bad;
            if (d > worst)
                worst = d, worstX = x, worstY = y;
        }
    }
    const double total = double(surface.width()) * surface.height();
    if (total > 0 && double(bad) / total > tol.pixelFraction)
        return ::testing::AssertionFailure()
               << name << ": " << bad << " of " << long(total) << " pixels differ by more than " << tol.perChannel
               << " (worst " << worst << " at " << worstX << "," << worstY << "); actual in " << actual;
    return ::testing::AssertionSuccess();
}

}  // namespace qzv::gfx::test

#include "platform/gfx/Blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qzv::gfx {

BoxSizes boxSizesForSigma(float sigma) {
    BoxSizes b{{1, 1, 1}};
    if (!(sigma > 0.0f) || !std::isfinite(sigma))
        return b;
    // n boxes of width w have variance n (w^2 - 1) / 12; mix two odd widths wl and wl + 2 so the
    // sum matches 12 sigma^2 as closely as whole boxes allow.
    constexpr int n = 3;
    const double s2 = double(sigma) * double(sigma);
    const double ideal = std::sqrt(12.0 * s2 / n + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const double mIdeal = (12.0 * s2 - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = std::clamp(int(std::lround(mIdeal)), 0, n);
    for (int i = 0; i < n; ++i)
        b.size[i] = i < m ? wl : wu;
    return b;
}

namespace {

// One box pass along a line of `count` values `step` apart, through `tmp`.
void boxLine(float* line, int count, size_t step, int radius, std::vector<float>& tmp) {
    if (radius <= 0 || count <= 0)
        return;
    tmp.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        tmp[size_t(i)] = line[size_t(i) * step];
    const float scale = 1.0f / float(2 * radius + 1);
    double sum = 0.0;
    for (int i = 0; i <= std::min(radius, count - 1); ++i)
        sum += double(tmp[size_t(i)]);
    for (int i = 0; i < count; ++i) {
        line[size_t(i) * step] = float(sum) * scale;
        const int add = i + radius + 1, drop = i - radius;
        if (add < count)
            sum += double(tmp[size_t(add)]);
        if (drop >= 0)
            sum -= double(tmp[size_t(drop)]);
    }
}

}  // namespace

void gaussianBlurA8(uint8_t* pixels, int width, int height, size_t rowBytes, float sigmaX, float sigmaY) {
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const bool doX = sigmaX > 0.0f && std::isfinite(sigmaX);
    const bool doY = sigmaY > 0.0f && std::isfinite(sigmaY);
    if (!doX && !doY)
        return;
    std::vector<float> img(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img[size_t(y) * size_t(width) + size_t(x)] = float(pixels[size_t(y) * rowBytes + size_t(x)]);
    std::vector<float> tmp;
    if (doX) {
        const BoxSizes b = boxSizesForSigma(sigmaX);
        for (int y = 0; y < height; ++y)
            for (int s : b.size)
                boxLine(&img[size_t(y) * size_t(width)], width, 1, (s - 1) / 2, tmp);
    }
    if (doY) {
        const BoxSizes b = boxSizesForSigma(sigmaY);
        for (int x = 0; x < width; ++x)
            for (int s : b.size)
                boxLine(&img[size_t(x)], height, size_t(width), (s - 1) / 2, tmp);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float v = img[size_t(y) * size_t(width) + size_t(x)];
            pixels[size_t(y) * rowBytes + size_t(x)] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
}

}  // namespace qzv::gfx

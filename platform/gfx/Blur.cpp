/*
 * Blurs 8-bit coverage by turning each sigma into three box widths and running each box as a
 * sliding sum. gaussianBlurA8 copies the pixels to floats, does the row passes, then the column
 * passes, and rounds back to bytes once at the end. The passes alternate between two buffers,
 * because a pass still reads source pixels at positions it has already written. Widths are odd, so
 * a box is centred on its pixel with radius (size - 1) / 2.
 */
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
    // For sigma 2, ideal is 4.12, floored to 4 and lowered to the odd 3, so wu is 5. mIdeal is
    // then 1.5, which rounds to 2, giving boxes 3, 3 and 5 with variance 3.33 against the wanted
    // 4.
    const double s2 = double(sigma) * double(sigma);
    const double ideal = std::sqrt(12.0 * s2 / n + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const double mIdeal = (12.0 * s2 - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = std::clamp(int(std::lround(mIdeal)), 0, n);
    // Below a sigma of about 0.58 all three come out as 1 and gaussianBlurA8 skips them.
    for (int i = 0; i < n; ++i)
        b.size[i] = i < m ? wl : wu;
    return b;
}

namespace {

// One box pass along each row of a float image, from `src` into `dst`.
void boxRows(const float* src, float* dst, int w, int h, int radius) {
    // The divisor stays at the full width near the edges: with radius 1, a row 90 90 90 becomes 60
    // 90 60.
    const float scale = 1.0f / float(2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        const float* in = src + size_t(y) * size_t(w);
        float* out = dst + size_t(y) * size_t(w);
        float sum = 0.0f;
        for (int i = 0; i <= std::min(radius, w - 1); ++i)
            sum += in[i];
        for (int x = 0; x < w; ++x) {
            out[x] = sum * scale;
            if (x + radius + 1 < w)
                sum += in[x + radius + 1];
            if (x - radius >= 0)
                sum -= in[x - radius];
        }
    }
}

// One box pass down the columns, a whole row of running sums at a time (cache friendly).
void boxColumns(const float* src, float* dst, float* sums, int w, int h, int radius) {
    const float scale = 1.0f / float(2 * radius + 1);
    std::fill(sums, sums + w, 0.0f);
    for (int i = 0; i <= std::min(radius, h - 1); ++i) {
        const float* in = src + size_t(i) * size_t(w);
        for (int x = 0; x < w; ++x)
            sums[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        float* out = dst + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            out[x] = sums[x] * scale;
        if (y + radius + 1 < h) {
            const float* add = src + size_t(y + radius + 1) * size_t(w);
            for (int x = 0; x < w; ++x)
                sums[x] += add[x];
        }
        if (y - radius >= 0) {
            const float* drop = src + size_t(y - radius) * size_t(w);
            for (int x = 0; x < w; ++x)
                sums[x] -= drop[x];
        }
    }
}

}  // namespace

void gaussianBlurA8(uint8_t* pixels, int width, int height, size_t rowBytes, float sigmaX, float sigmaY,
                    std::vector<float>* scratch) {
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const bool doX = sigmaX > 0.0f && std::isfinite(sigmaX);
    const bool doY = sigmaY > 0.0f && std::isfinite(sigmaY);
    if (!doX && !doY)
        return;
    std::vector<float> local;
    std::vector<float>& buf = scratch ? *scratch : local;
    const size_t n = size_t(width) * size_t(height);
    // Two images plus one row of column sums; the pointers are taken after the resize, which may
    // move the storage.
    buf.resize(2 * n + size_t(width));
    float* a = buf.data();
    float* b = a + n;
    float* sums = b + n;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            a[size_t(y) * size_t(width) + size_t(x)] = float(pixels[size_t(y) * rowBytes + size_t(x)]);
    // Ping-pong between the two halves; after each pass the result is in `a`.
    if (doX) {
        for (int s : boxSizesForSigma(sigmaX).size)
            if (s > 1) {
                boxRows(a, b, width, height, (s - 1) / 2);
                std::swap(a, b);
            }
    }
    if (doY) {
        for (int s : boxSizesForSigma(sigmaY).size)
            if (s > 1) {
                boxColumns(a, b, sums, width, height, (s - 1) / 2);
                std::swap(a, b);
            }
    }
    // Running float sums can end slightly off, even below 0, hence the clamp. Bytes beyond width
    // in a row stay untouched.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float v = a[size_t(y) * size_t(width) + size_t(x)];
            pixels[size_t(y) * rowBytes + size_t(x)] = uint8_t(std::clamp(int(v + 0.5f), 0, 255));
        }
}

}  // namespace qzv::gfx

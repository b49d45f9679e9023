#pragma once
// Gaussian blur of an 8-bit coverage (alpha) image, approximated by three box passes per axis:
// each pass is a running sum, so the cost does not grow with the sigma. Pixels outside the image
// count as transparent.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qzv::gfx {

// Box sizes (odd) of the three passes whose combined variance is closest to sigma^2.
struct BoxSizes {
    int size[3];
};
BoxSizes boxSizesForSigma(float sigma);

// Blurs in place; a sigma that is not positive leaves that axis alone. `scratch` (optional) is
// reused between calls so repeated blurs do not allocate each time.
void gaussianBlurA8(uint8_t* pixels, int width, int height, size_t rowBytes, float sigmaX, float sigmaY,
                    std::vector<float>* scratch = nullptr);

}  // namespace qzv::gfx

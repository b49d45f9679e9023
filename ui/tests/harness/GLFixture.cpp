/*
 * Reads pixels back from whichever framebuffer is bound, so it must run with the context current,
 * for instance inside gl().
 */
#include "ui/tests/harness/GLFixture.h"

std::vector<std::uint32_t> GLFixture::readBound(int width, int height)
{
    using namespace juce::gl;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const std::uint8_t* p = &rgba[i * 4];
        // The bytes arrive as red, green, blue, alpha: 10 20 30 ff in hexadecimal becomes
        // 0xff102030.
        out[i] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    return out;
}

/*
 * Exercises the OpenGL wrappers for textures, render targets, saved state and quad drawing,
 * checking bindings, object lifetimes and pixels read back. Each test does its GL work inside the
 * fixture's gl() call, copies results into locals declared outside it, and compares them once the
 * call is over. Drawing goes through a context's stack: pushing a target sets the viewport, the
 * quad draws into that target, and the pop that empties the stack restores the outer bindings and
 * frees flagged resources. Offscreen targets are released explicitly before the call ends.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/render/GLStateGuard.h"
#include "ui/render/SingleQuadRender.h"
#include "ui/render/WYNGPUContext.h"
#include "ui/render/WYNGPUObjects.h"
#include "ui/tests/harness/GLFixture.h"

using namespace juce::gl;

namespace
{
using GpuObjects = GLFixture;

GLint binding(GLenum which)
{
    GLint v = 0;
    glGetIntegerv(which, &v);
    return v;
}

// Solid premultiplied BGRA pixels, one colour per row band: rows [0, split) top, the rest bottom.
std::vector<std::uint8_t> bands(int w, int h, int split, std::uint32_t top, std::uint32_t bottom)
{
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::uint32_t c = y < split ? top : bottom;  // 0xAARRGGBB
            std::uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
            // Lowest byte first: 0xffc84010 is stored as 10 40 c8 ff, which is blue, green, red,
            // alpha.
            p[0] = c & 0xff, p[1] = (c >> 8) & 0xff, p[2] = (c >> 16) & 0xff, p[3] = c >> 24;
        }
    return px;
}

// An owned offscreen target of w x h for drawing tests, cleared to transparent.
struct Offscreen
{
    std::shared_ptr<WYNRenderTarget> target = WYNRenderTarget::makeOwned();
    Offscreen(int w, int h)
    {
        // The size fields must be set before resize(), which takes no arguments and works from
        // them. The struct has no destructor, so whoever makes one calls target->release() while
        // GL is still usable.
        target->width = static_cast<float>(w);
        target->height = static_cast<float>(h);
        target->resize();
    }
};
// Draws one w x h texture of `pixels` at (x, y) into a cleared, unblended target of the given size
// and reads the target back (GL's order: bottom row first). `adjust` may change the texture first.
std::vector<std::uint32_t> drawOne(int targetW, int targetH, int w, int h, const std::vector<std::uint8_t>& pixels,
                                   float x, float y, const std::function<void(WYNTexture&)>& adjust)
{
    WYNGPUContext ctx;
    Offscreen off(targetW, targetH);
    ctx.pushRenderTarget(off.target.get());
    // Clearing acts on the bound framebuffer, so it has to follow the push.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without blending the quad's output replaces the cleared pixels, so the values read back are
    // those the draw wrote, not a mix.
    glDisable(GL_BLEND);
    WYNTexture texture(w, h);
    texture.upload(pixels.data(), x, y);
    adjust(texture);
    ctx.quad->draw(texture);
    // Reads whatever framebuffer is bound, so this must come before the pop takes the target away.
    auto px = GLFixture::readBound(targetW, targetH);
    ctx.popRenderTarget();
    texture.release();
    off.target->release();
    ctx.releaseResources();
    return px;
}
}  // namespace

TEST_F(GpuObjects, StateGuardRestoresEveryBindingItSaves)
{
    struct Case
    {
        GLenum binding;
    };
    const Case cases[] = {{GL_TEXTURE_BINDING_2D},
                          {GL_VERTEX_ARRAY_BINDING},
                          {GL_ARRAY_BUFFER_BINDING},
                          {GL_ELEMENT_ARRAY_BUFFER_BINDING},
                          {GL_FRAMEBUFFER_BINDING}};
    std::array<GLint, 5> before{}, during{}, after{};
    gl([&] {
        // Index 0 of each pair is the outer state and index 1 the state inside the guard. Buffers
        // need four names because two binding points are tested.
        GLuint tex[2], vao[2], buf[4], fb[2];
        glGenTextures(2, tex);
        glGenVertexArrays(2, vao);
        glGenBuffers(4, buf);
        glGenFramebuffers(2, fb);
        // A known non-zero starting state for every binding.
        glBindTexture(GL_TEXTURE_2D, tex[0]);
        // Must precede the element array buffer: that binding is stored in the bound vertex array,
        // so buf[1] becomes part of vao[0].
        glBindVertexArray(vao[0]);
        glBindBuffer(GL_ARRAY_BUFFER, buf[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf[1]);
        glBindFramebuffer(GL_FRAMEBUFFER, fb[0]);
        for (std::size_t i = 0; i < 5; ++i)
            before[i] = binding(cases[i].binding);
        {
            GLStateGuard guard{GL_FRAMEBUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_ARRAY_BUFFER_BINDING,
                               GL_VERTEX_ARRAY_BINDING, GL_TEXTURE_BINDING_2D};
            glBindTexture(GL_TEXTURE_2D, tex[1]);
            glBindVertexArray(vao[1]);
            glBindBuffer(GL_ARRAY_BUFFER, buf[2]);
            // Recorded in vao[1], which is bound by now; vao[0] still holds buf[1].
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf[3]);
            glBindFramebuffer(GL_FRAMEBUFFER, fb[1]);
            // Read while the guard is alive, since its destructor puts the bindings back at the
            // closing brace.
            for (std::size_t i = 0; i < 5; ++i)
                during[i] = binding(cases[i].binding);
        }
        for (std::size_t i = 0; i < 5; ++i)
            after[i] = binding(cases[i].binding);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glDeleteFramebuffers(2, fb);
        glDeleteBuffers(4, buf);
        glDeleteVertexArrays(2, vao);
        glDeleteTextures(2, tex);
    });
    for (std::size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(cases[i].binding);
        EXPECT_NE(before[i], 0);
        // Shows that the binding really changed under the guard; without this, equal values before
        // and after would prove nothing.
        EXPECT_NE(during[i], before[i]);
        EXPECT_EQ(after[i], before[i]);
    }
}

TEST_F(GpuObjects, StateGuardOverOneBindingLeavesTheOthers)
{
    GLint textureAfter = 0, arrayBufferAfter = 0, arrayBufferSet = 0;
    gl([&] {
        GLuint tex = 0, buf = 0;
        glGenTextures(1, &tex);
        glGenBuffers(1, &buf);
        // Gives the guard a known value to save, so the texture binding must read 0 again after
        // the scope.
        glBindTexture(GL_TEXTURE_2D, 0);
        {
            GLStateGuard guard{GL_TEXTURE_BINDING_2D};
            glBindTexture(GL_TEXTURE_2D, tex);
            glBindBuffer(GL_ARRAY_BUFFER, buf);
            arrayBufferSet = static_cast<GLint>(buf);
        }
        textureAfter = binding(GL_TEXTURE_BINDING_2D);
        arrayBufferAfter = binding(GL_ARRAY_BUFFER_BINDING);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &buf);
        glDeleteTextures(1, &tex);
    });
    EXPECT_EQ(textureAfter, 0);
    EXPECT_EQ(arrayBufferAfter, arrayBufferSet);
}

TEST_F(GpuObjects, PushAndPopOnAnEmptyStackRestoreVertexArrayAndTexture)
{
    // The before and after values start out different, so the equality checks fail if the GL block
    // never runs.
    GLint vaoBefore = -1, texBefore = -1, vaoAfter = -2, texAfter = -2;
    gl([&] {
        GLuint vao = 0, tex = 0;
        glGenVertexArrays(1, &vao);
        glGenTextures(1, &tex);
        glBindVertexArray(vao);
        glBindTexture(GL_TEXTURE_2D, tex);
        vaoBefore = binding(GL_VERTEX_ARRAY_BINDING);
        texBefore = binding(GL_TEXTURE_BINDING_2D);
        {
            WYNGPUContext ctx;
            Offscreen off(8, 8);
            // Stands for the bottom of the stack: unlike the offscreen target it is given a size
            // but is neither resized nor released.
            WYNRenderTarget root;
            root.width = 64, root.height = 64;
            ctx.pushRenderTarget(&root);
            ctx.pushRenderTarget(off.target.get());
            auto texture = std::make_shared<WYNTexture>(4, 4);
            ctx.quad->draw(*texture);
            texture->release();
            ctx.popRenderTarget();
            ctx.popRenderTarget();
            // Read once both pops have emptied the stack, but before the releases below could
            // disturb the bindings.
            vaoAfter = binding(GL_VERTEX_ARRAY_BINDING);
            texAfter = binding(GL_TEXTURE_BINDING_2D);
            off.target->release();
            ctx.releaseResources();
        }
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vao);
        glDeleteTextures(1, &tex);
    });
    EXPECT_NE(vaoBefore, 0);
    EXPECT_EQ(vaoAfter, vaoBefore);
    EXPECT_EQ(texAfter, texBefore);
}

TEST_F(GpuObjects, FlaggedResourcesGoAtTheEndOfTheFrameOnly)
{
    // Each result starts at the value its check rejects, so a skipped block cannot pass.
    bool flaggedAliveMidFrame = false, flaggedAliveAfter = true, keptAliveAfter = false;
    std::size_t resourcesAfter = 0;
    GLuint keptId = 0;
    gl([&] {
        WYNGPUContext ctx;
        auto flagged = std::make_shared<WYNTexture>(4, 4);
        auto kept = std::make_shared<WYNTexture>(4, 4);
        // Copied now because releasing a texture sets its id to 0, and the name is still needed to
        // ask GL about it afterwards.
        const GLuint flaggedId = flagged->id;
        keptId = kept->id;
        ctx.addResource(flagged);
        ctx.addResource(kept);
        WYNRenderTarget root;
        root.width = 64, root.height = 64;
        ctx.pushRenderTarget(&root);
        Offscreen off(8, 8);
        ctx.pushRenderTarget(off.target.get());
        // Marks the texture only; the deletion waits for the pop that empties the stack.
        flagged->requestRelease();
        ctx.popRenderTarget();  // the stack is not empty yet: nothing goes
        flaggedAliveMidFrame = glIsTexture(flaggedId) == GL_TRUE && flagged->id != 0;
        ctx.popRenderTarget();
        flaggedAliveAfter = glIsTexture(flaggedId) == GL_TRUE;
        keptAliveAfter = glIsTexture(keptId) == GL_TRUE && kept->id == keptId;
        // One entry is expected: the flagged texture leaves the list along with its GL object, the
        // kept one stays.
        resourcesAfter = ctx.resources.size();
        off.target->release();
        ctx.releaseResources();
    });
    EXPECT_TRUE(flaggedAliveMidFrame);
    EXPECT_FALSE(flaggedAliveAfter);
    EXPECT_TRUE(keptAliveAfter);
    EXPECT_EQ(resourcesAfter, 1u);
}

TEST_F(GpuObjects, RenderTargetViewportIsTheTruncatedSize)
{
    struct Case
    {
        float w, h;
        int vw, vh;
    };
    // The fractions tell truncation from rounding: 100.7 gives 100 where rounding would give 101,
    // and 17.99 gives 17, not 18.
    const Case cases[] = {{100.7f, 50.2f, 100, 50}, {33.0f, 17.99f, 33, 17}, {1.5f, 1.5f, 1, 1}};
    for (const Case& c : cases)
    {
        std::array<GLint, 4> viewport{};
        int quadW = 0, quadH = 0;
        gl([&] {
            WYNGPUContext ctx;
            auto target = WYNRenderTarget::makeOwned();
            target->width = c.w, target->height = c.h;
            target->resize();
            ctx.pushRenderTarget(target.get());
            glGetIntegerv(GL_VIEWPORT, viewport.data());
            // The quad keeps its own copy of the viewport size, which must agree with GL's after a
            // push.
            quadW = ctx.quad->viewportWidth, quadH = ctx.quad->viewportHeight;
            ctx.popRenderTarget();
            target->release();
            ctx.releaseResources();
        });
        EXPECT_EQ(viewport[2], c.vw);
        EXPECT_EQ(viewport[3], c.vh);
        EXPECT_EQ(quadW, c.vw);
        EXPECT_EQ(quadH, c.vh);
    }
}

TEST_F(GpuObjects, ReleasingATextureTwiceDeletesItOnce)
{
    bool otherAlive = false;
    GLuint afterFirst = 1;
    gl([&] {
        WYNTexture t(4, 4);
        t.release();
        // The zeroed id is what makes a repeated release harmless, as glDeleteTextures ignores the
        // name 0.
        afterFirst = t.id;
        // GL hands the freed name out again: a second delete would hit this texture.
        WYNTexture other(4, 4);
        t.release();
        otherAlive = glIsTexture(other.id) == GL_TRUE;
        other.release();
    });
    EXPECT_EQ(afterFirst, 0u);
    EXPECT_TRUE(otherAlive);
}

// Draws a 16 x 8 texture, red top half and blue bottom half, at (10, 20) into a 64 x 64 target and
// reads the target back, once as uploaded and once flipped.
TEST_F(GpuObjects, QuadLandsAtItsPositionAndFlipShowsTheLastRowOnTop)
{
    struct Case
    {
        bool flip;
        std::uint32_t topColour, bottomColour;
    };
    const std::uint32_t red = 0xffff0000, blue = 0xff0000ff;
    // Flipping swaps the expected colours but not the place: the quad covers columns 10 to 25 and
    // rows 20 to 27 either way, with the colour change at row 24.
    const Case cases[] = {{false, red, blue}, {true, blue, red}};
    for (const Case& c : cases)
    {
        std::vector<std::uint32_t> px;
        gl([&] {
            px = drawOne(64, 64, 16, 8, bands(16, 8, 4, red, blue), 10.0f, 20.0f,
                         [&](WYNTexture& t) { t.flipVertically = c.flip; });
        });
        // Fatal on purpose, since the lookups below index the vector unchecked.
        ASSERT_EQ(px.size(), 64u * 64u);
        // GL rows start at the bottom: picture row y is GL row 63 - y.
        auto at = [&](int x, int y) { return px[static_cast<std::size_t>((63 - y) * 64 + x)]; };
        SCOPED_TRACE(c.flip ? "flipped" : "as uploaded");
        // Picture pixel (12, 21) is GL row 42, so index 42 * 64 + 12 = 2700.
        EXPECT_EQ(at(12, 21), c.topColour);
        EXPECT_EQ(at(24, 26), c.bottomColour);
        // These four samples are the first pixels outside each edge, so a shift or growth by a
        // single pixel shows.
        EXPECT_EQ(at(9, 21), 0u);   // left of the quad
        EXPECT_EQ(at(26, 21), 0u);  // right of it
        EXPECT_EQ(at(12, 19), 0u);  // above
        EXPECT_EQ(at(12, 28), 0u);  // below
    }
}

TEST_F(GpuObjects, ExtraAlphaScalesAllFourChannels)
{
    std::uint32_t centre = 0;
    gl([&] {
        // A split of 8 equals the height, so all rows get the first colour. Index 4 * 8 + 4 = 36
        // picks a pixel in the middle, away from the edges.
        centre = drawOne(8, 8, 8, 8, bands(8, 8, 8, 0xffc84010, 0), 0.0f, 0.0f,
                         [](WYNTexture& t) { t.alpha = 0.5f; })[4 * 8 + 4];
    });
    // Allows one step either way, as 255 * 0.5 = 127.5 may land on 0x7f or 0x80. Adding 1 to v
    // instead of subtracting it from want avoids unsigned wraparound at 0.
    auto near = [](std::uint32_t v, std::uint32_t want) { return v + 1 >= want && v <= want + 1; };
    EXPECT_TRUE(near(centre >> 24, 0x80)) << std::hex << centre;
    // The colours are premultiplied, so they must shrink with the alpha: 0xc8 is 200, and half of
    // it is 100, or 0x64.
    EXPECT_TRUE(near((centre >> 16) & 0xff, 0x64)) << std::hex << centre;
    EXPECT_TRUE(near((centre >> 8) & 0xff, 0x20)) << std::hex << centre;
    EXPECT_TRUE(near(centre & 0xff, 0x08)) << std::hex << centre;
}

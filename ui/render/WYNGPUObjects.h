#pragma once

#include <atomic>
#include <memory>

#include <juce_opengl/juce_opengl.h>

// GL objects of the editor's frame. Only the OpenGL thread creates, uploads or releases them;
// destructors delete nothing, so an object whose last owner dies on another thread never calls
// OpenGL there. Owners that are done with one set its release flag; the GPU context deletes it
// at the end of the frame.
class WYNGPUReleasable
{
public:
    virtual ~WYNGPUReleasable() = default;
    // Deletes the GL objects (OpenGL thread, context current). Safe to call twice.
    virtual void release() = 0;

    // Any thread: asks the GPU context to release and drop this object at the end of a frame.
    void requestRelease() noexcept { releaseRequested.exchange(true); }
    bool isReleaseRequested() const noexcept { return releaseRequested.load(); }

    std::atomic<bool> releaseRequested{false};
};

struct WYNFloatPoint
{
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const WYNFloatPoint&) const = default;
};

// A 2D texture of premultiplied colour, drawn as one quad at `position` in the bound target.
class WYNTexture final : public WYNGPUReleasable
{
public:
    WYNTexture(int widthIn, int heightIn);
    ~WYNTexture() override = default;

    // Replaces the whole level 0 with width x height premultiplied pixels in BGRA byte order (the
    // drawing layer's raster layout), then places the texture at (x, y).
    void upload(const void* pixels, float x, float y);
    void release() override;

    GLuint id = 0;
    WYNFloatPoint offset;
    int width = 0;
    int height = 0;
    float drawWidth = 0.0f;
    float drawHeight = 0.0f;
    WYNFloatPoint position;
    bool flipVertically = false;
    float alpha = 1.0f;
};

// A framebuffer with its colour texture, or the default framebuffer (0, no texture).
class WYNRenderTarget final : public WYNGPUReleasable
{
public:
    // framebuffer 0: the default one, never owned. Otherwise ownsFramebuffer says who deletes it.
    explicit WYNRenderTarget(GLuint framebufferIn = 0, bool ownsFramebufferIn = false) noexcept
        : framebuffer(framebufferIn), ownsFramebuffer(ownsFramebufferIn)
    {
    }
    // Makes a new framebuffer the target owns.
    static std::shared_ptr<WYNRenderTarget> makeOwned();

    ~WYNRenderTarget() override = default;

    // After width and height were set: a fresh colour texture of that size, attached at level 0.
    // Returns the new texture (null for the default framebuffer) so the caller can register it.
    std::shared_ptr<WYNTexture> resize();
    void release() override;
    // Places the target and its texture.
    void place(float x, float y) noexcept;

    GLuint framebuffer = 0;
    bool ownsFramebuffer = false;
    WYNFloatPoint position;
    float width = 0.0f;
    float height = 0.0f;
    std::shared_ptr<WYNTexture> texture;
};

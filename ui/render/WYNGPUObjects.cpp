/*
 * Makes, fills and deletes the textures and framebuffers that component pictures are composited
 * through. An owned target can be drawn into only after resize has given its framebuffer a colour
 * texture. Creating and uploading change GL bindings, so a GLStateGuard puts the caller's back.
 */
#include "ui/render/WYNGPUObjects.h"

#include "ui/render/GLStateGuard.h"

using namespace juce::gl;

WYNTexture::WYNTexture(int widthIn, int heightIn)
    : width(widthIn), height(heightIn), drawWidth(static_cast<float>(widthIn)), drawHeight(static_cast<float>(heightIn))
{
    GLStateGuard guard{GL_TEXTURE_BINDING_2D};
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL's default minifying filter needs mipmaps; with only level 0 here, the texture would be
    // incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
}

void WYNTexture::upload(const void* pixels, float x, float y)
{
    {
        GLStateGuard guard{GL_TEXTURE_BINDING_2D};
        glBindTexture(GL_TEXTURE_2D, id);
        // Rows are packed: the raster's row bytes are width x 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    }
    // Only recorded for the next draw; moving a texture needs no new upload.
    position = {x, y};
}

void WYNTexture::release()
{
    if (id != 0)
        glDeleteTextures(1, &id);
    id = 0;
}

std::shared_ptr<WYNRenderTarget> WYNRenderTarget::makeOwned()
{
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    return std::make_shared<WYNRenderTarget>(fb, true);
}

std::shared_ptr<WYNTexture> WYNRenderTarget::resize()
{
    if (framebuffer == 0)
        return nullptr;
    GLStateGuard guard{GL_FRAMEBUFFER_BINDING};
    if (texture)
        texture->release();
    // The new texture starts with alpha 1, so a translucent owner has to set its opacity again.
    texture = std::make_shared<WYNTexture>(static_cast<int>(width), static_cast<int>(height));
    texture->position = position;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->id, 0);
    // Rendered through a framebuffer: the first row is the bottom of the picture.
    texture->flipVertically = true;
    return texture;
}

void WYNRenderTarget::release()
{
    // A framebuffer the target does not own keeps its name; just the colour texture is deleted.
    if (ownsFramebuffer && framebuffer != 0)
    {
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
    if (texture)
        texture->release();
    texture.reset();
}

void WYNRenderTarget::place(float x, float y) noexcept
{
    // Drawing into the target subtracts its position, and compositing its texture adds it back, so
    // the two must stay equal.
    position = {x, y};
    if (texture)
        texture->position = {x, y};
}

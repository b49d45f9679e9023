/*
 * Reads the named OpenGL bindings when built and binds the same objects again when destroyed, so
 * the code between may rebind them. Both ends need the same context current.
 */
#include "ui/render/GLStateGuard.h"

#include <algorithm>

using namespace juce::gl;

GLStateGuard::GLStateGuard(std::initializer_list<GLenum> bindings) noexcept : mActive(true)
{
    for (GLenum binding : bindings)
    {
        // Bindings past the array's capacity are neither saved nor restored.
        if (mCount == kMaxBindings)
            break;
        GLint value = 0;
        glGetIntegerv(binding, &value);
        // A binding named twice keeps its first reading, like a map insert would.
        const auto end = mSaved.begin() + static_cast<std::ptrdiff_t>(mCount);
        if (std::find_if(mSaved.begin(), end, [binding](const auto& e) { return e.first == binding; }) != end)
            continue;
        mSaved[mCount++] = {binding, value};
    }
    // Restoring follows this order, which puts the vertex array (0x85B5) before the element array
    // buffer (0x8895). The latter binding belongs to the bound vertex array, so the reverse order
    // would write it into the wrong one.
    std::sort(mSaved.begin(), mSaved.begin() + static_cast<std::ptrdiff_t>(mCount),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

GLStateGuard::~GLStateGuard()
{
    if (mActive)
        restore();
}

GLStateGuard& GLStateGuard::operator=(GLStateGuard&& other) noexcept
{
    if (this != &other)
    {
        mActive = other.mActive;
        mCount = other.mCount;
        mSaved = other.mSaved;
        // Disarms the source, so only one guard restores these readings.
        other.clear();
    }
    return *this;
}

void GLStateGuard::clear() noexcept
{
    mActive = false;
    mCount = 0;
}

GLint GLStateGuard::savedValue(GLenum binding) const noexcept
{
    for (std::size_t i = 0; i < mCount; ++i)
        if (mSaved[i].first == binding)
            return mSaved[i].second;
    // Means "not saved"; 0 is a real reading, with nothing bound.
    return -1;
}

void GLStateGuard::restore() const noexcept
{
    for (std::size_t i = 0; i < mCount; ++i)
    {
        const GLenum binding = mSaved[i].first;
        const GLuint name = mSaved[i].second < 0 ? 0u : static_cast<GLuint>(mSaved[i].second);
        switch (binding)
        {
            case GL_TEXTURE_BINDING_2D: glBindTexture(GL_TEXTURE_2D, name); break;
            case GL_VERTEX_ARRAY_BINDING: glBindVertexArray(name); break;
            case GL_ARRAY_BUFFER_BINDING: glBindBuffer(GL_ARRAY_BUFFER, name); break;
            case GL_ELEMENT_ARRAY_BUFFER_BINDING: glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name); break;
            case GL_FRAMEBUFFER_BINDING: glBindFramebuffer(GL_FRAMEBUFFER, name); break;
            // Other bindings can be read through savedValue but are not restored.
            default: break;
        }
    }
}

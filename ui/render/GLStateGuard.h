#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include <juce_opengl/juce_opengl.h>

// Saves a few GL bindings and puts them back when it goes out of scope, so the editor's GPU
// objects leave JUCE's and the visualisers' state as they found it. The saved values sit in a
// small fixed table kept sorted by enum: saving and restoring never allocates, which keeps a
// frame that only composites allocation-free.
class GLStateGuard
{
public:
    // Bindings this guard knows how to put back, in the order a restore rebinds them.
    static constexpr std::size_t kMaxBindings = 5;

    GLStateGuard() noexcept = default;
    explicit GLStateGuard(std::initializer_list<GLenum> bindings) noexcept;
    ~GLStateGuard();

    GLStateGuard(const GLStateGuard&) = delete;
    GLStateGuard& operator=(const GLStateGuard&) = delete;
    // Hands the saved bindings over; the source forgets them and restores nothing.
    GLStateGuard& operator=(GLStateGuard&& other) noexcept;

    // Rebinds every saved value (a negative one rebinds 0); unknown enums are skipped.
    void restore() const noexcept;
    // Restores nothing from now on and forgets what was saved.
    void clear() noexcept;

    bool isActive() const noexcept { return mActive; }
    std::size_t size() const noexcept { return mCount; }
    // The value saved for one enum, or -1 when it was not saved.
    GLint savedValue(GLenum binding) const noexcept;

private:
    bool mActive = false;
    std::size_t mCount = 0;
    std::array<std::pair<GLenum, GLint>, kMaxBindings> mSaved{};
};

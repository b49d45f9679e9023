#pragma once

#include <juce_opengl/juce_opengl.h>

// Whether the editor can draw with OpenGL: it needs 3.2 or later with shaders.

// The number at the start of a GL_VERSION text (the text before the first blank, read as a
// decimal); 0 for null or text without a number.
double glVersionNumber(const char* versionText) noexcept;
// True for a version text of 3.2 or later.
bool glVersionIsUsable(const char* versionText) noexcept;
// OpenGL thread: the context is current and attached, offers shaders and is 3.2 or later.
bool isOpenGLUsable(juce::OpenGLContext& context);

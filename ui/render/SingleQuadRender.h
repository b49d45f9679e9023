#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include <juce_opengl/juce_opengl.h>

#include "ui/render/WYNGPUObjects.h"

// The one GLSL 330 program that draws a texture as a quad, with its uniform locations resolved
// once and cached by name.
class Shader
{
public:
    Shader();
    // Returns the cached location of a uniform, asking GL the first time.
    GLint uniformLocation(const std::string& name);
    // The next of the five per-draw locations, in the order the draw sets them.
    GLint nextLocation() noexcept { return locations[static_cast<std::size_t>(nextUniform++ % 5)]; }
    // Deletes the program (at context closing).
    void release();

    GLuint program = 0;
    int nextUniform = 0;
    std::array<GLint, 5> locations{};
    std::unordered_map<std::string, GLint> uniformCache;
};

// Draws one texture as a quad into the bound render target: one program, one vertex array, two
// static buffers; five uniforms and one six-index draw per texture.
class SingleQuadRender
{
public:
    SingleQuadRender();

    void draw(const WYNTexture& texture);
    // Deletes the vertex array, the two buffers and the program (their names become 0).
    void release();

    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    std::shared_ptr<Shader> shader;
    float scale = 1.0f;
    WYNFloatPoint targetPosition;
};

/*
 * Draws textures as quads with one shader program and static geometry, both made once and reused.
 * The constructor builds the program first, because the vertex array is set up with attribute
 * locations queried from it. A draw then sets five uniforms, binds the texture and issues one
 * indexed draw. The viewport size and target position must match the bound framebuffer by then,
 * since they turn frame positions into target positions; WYNGPUContext sets them when it binds a
 * target.
 */
#include "ui/render/SingleQuadRender.h"

#include <cstdint>

#include "ui/render/GLStateGuard.h"

using namespace juce::gl;

namespace
{
// TextureScale.z selects a vertical flip: at 0 the texture y stays y, at 1 it becomes 1 - y, so
// 0.25 reads 0.75. Loc is in pixels, and dividing by ViewportSize maps it to GL's -1 to 1 range.
const char* const kVertexSource = R"(#version 330 core
in vec3 position;
in vec2 texcoord_in;
uniform vec4 Loc;
uniform vec2 ViewportSize;
uniform vec2 TextureOffset;
uniform vec3 TextureScale;
out vec2 texcoord_from_vshader;
void main()
{
    float f = TextureScale.z;
    vec2 tc = vec2(texcoord_in.x, texcoord_in.y + f - 2.0 * texcoord_in.y * f);
    texcoord_from_vshader = (tc + TextureOffset) * TextureScale.xy;
    vec2 p = ((Loc.xy + Loc.zw * position.xy) / ViewportSize) * 2.0 - 1.0;
    gl_Position = vec4(p, position.z, 1.0);
}
)";

// texSampler is never set, so it keeps its default of 0 and reads texture unit 0, the unit draw
// activates. ExtraAlpha scales all four channels, which keeps premultiplied colour premultiplied.
const char* const kFragmentSource = R"(#version 330 core
in vec2 texcoord_from_vshader;
uniform sampler2D texSampler;
uniform float ExtraAlpha;
out vec4 outColor;
void main()
{
    outColor = texture(texSampler, texcoord_from_vshader) * ExtraAlpha;
}
)";

// Unit quad from the top-left corner: x to the right, y downward as negative values, so
// Loc.xy is the top-left corner in GL's upward y and Loc.zw the size.
constexpr float kVertices[20] = {0, 0, 0, 1, -1, 0, 0, -1, 0, 1, 0, 0,  // positions
                                 0, 0, 1, 1, 0, 1, 1, 0};              // texture coordinates
// Both triangles share the diagonal from vertex 0 (top left) to vertex 1 (bottom right).
constexpr std::uint32_t kIndices[6] = {0, 1, 2, 0, 3, 1};
static_assert(sizeof(kVertices) == 80 && sizeof(kIndices) == 24);

GLuint compile(GLenum stage, const char* source)
{
    const GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
}
}  // namespace

Shader::Shader()
{
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexSource);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentSource);
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    // This order must match the glUniform calls in draw, which take their locations by position
    // through nextLocation.
    const char* names[5] = {"Loc", "ViewportSize", "TextureOffset", "TextureScale", "ExtraAlpha"};
    for (std::size_t i = 0; i < 5; ++i)
        locations[i] = uniformLocation(names[i]);
}

GLint Shader::uniformLocation(const std::string& name)
{
    if (auto it = uniformCache.find(name); it != uniformCache.end())
        return it->second;
    const GLint location = glGetUniformLocation(program, name.c_str());
    // A name the program does not use is cached too, as -1, a location glUniform calls ignore.
    uniformCache.emplace(name, location);
    return location;
}

void Shader::release()
{
    if (program != 0)
        glDeleteProgram(program);
    program = 0;
}

SingleQuadRender::SingleQuadRender()
{
    GLStateGuard guard{GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING};
    shader = std::make_shared<Shader>();
    glGenBuffers(1, &indexBuffer);
    glGenBuffers(1, &vertexBuffer);
    glGenVertexArrays(1, &vertexArray);
    // Bound before the element buffer and the attribute pointers, because the vertex array records
    // both.
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(shader->program, "position");
    if (position >= 0)
    {
        glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(static_cast<GLuint>(position));
        const GLint texcoord = glGetAttribLocation(shader->program, "texcoord_in");
        if (texcoord >= 0)
        {
            // The positions take 12 floats of 4 bytes, so the texture coordinates start at byte
            // 48.
            glVertexAttribPointer(static_cast<GLuint>(texcoord), 2, GL_FLOAT, GL_FALSE, 0,
                                  reinterpret_cast<const void*>(std::uintptr_t{48}));
            glEnableVertexAttribArray(static_cast<GLuint>(texcoord));
        }
    }
}

void SingleQuadRender::draw(const WYNTexture& texture)
{
    glUseProgram(shader->program);
    shader->nextUniform = 0;
    // Positions grow downward but GL's y grows upward, hence the viewport height. In a target at
    // (100, 50) that is 200 high, a texture at (120, 60) gets Loc.xy = (20, 190), ten pixels below
    // the top edge.
    glUniform4f(shader->nextLocation(), texture.position.x - targetPosition.x,
                targetPosition.y - texture.position.y + static_cast<float>(viewportHeight), texture.drawWidth,
                texture.drawHeight);
    glUniform2f(shader->nextLocation(), static_cast<float>(viewportWidth), static_cast<float>(viewportHeight));
    // Turns a pixel offset into texture coordinates: 16 pixels in a 64 pixel wide texture give
    // 0.25.
    glUniform2f(shader->nextLocation(), texture.offset.x / static_cast<float>(texture.width),
                texture.offset.y / static_cast<float>(texture.height));
    glUniform3f(shader->nextLocation(), 1.0f, 1.0f, texture.flipVertically ? 1.0f : 0.0f);
    glUniform1f(shader->nextLocation(), texture.alpha);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // Only the vertex array is put back after the draw; the program, active unit and texture
    // binding stay as set here.
    GLint previousVertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
    glBindVertexArray(vertexArray);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(static_cast<GLuint>(previousVertexArray));
}

void SingleQuadRender::release()
{
    if (vertexArray != 0)
        glDeleteVertexArrays(1, &vertexArray);
    if (vertexBuffer != 0)
        glDeleteBuffers(1, &vertexBuffer);
    if (indexBuffer != 0)
        glDeleteBuffers(1, &indexBuffer);
    vertexArray = vertexBuffer = indexBuffer = 0;
    if (shader)
        shader->release();
}

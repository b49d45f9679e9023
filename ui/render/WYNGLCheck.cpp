#include "ui/render/WYNGLCheck.h"

#include <cstdlib>
#include <string>

double glVersionNumber(const char* versionText) noexcept
{
    if (versionText == nullptr)
        return 0.0;
    std::string head(versionText);
    if (const auto blank = head.find(' '); blank != std::string::npos)
        head.resize(blank);
    return std::atof(head.c_str());
}

bool glVersionIsUsable(const char* versionText) noexcept
{
    return glVersionNumber(versionText) >= 3.2;
}

bool isOpenGLUsable(juce::OpenGLContext& context)
{
    using namespace juce::gl;
    if (juce::OpenGLContext::getCurrentContext() != &context || !context.isAttached() || !context.areShadersAvailable())
        return false;
    return glVersionIsUsable(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

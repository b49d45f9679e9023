#include "ui/render/WYNGLCheck.h"

#include <string_view>

#include "platform/NumberText.h"

double glVersionNumber(const char* versionText) noexcept
{
    if (versionText == nullptr)
        return 0.0;
    // "3.3 (Core Profile) Mesa 22.3.6": the number before the first blank, read with a decimal
    // point whatever the host's locale (atof read 3.3 as 3 under a decimal comma).
    std::string_view head(versionText);
    if (const auto blank = head.find(' '); blank != std::string_view::npos)
        head = head.substr(0, blank);
    return qzv::numbers::leadingNumber(head).value_or(0.0);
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

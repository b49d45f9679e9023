#include <memory>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/tests/harness/XvfbDisplay.h"

namespace
{
// Sanitizer builds: Mesa's software driver keeps blocks for the process from its one-time set-up
// and drops its library when the last context goes. Unloaded before the leak check at exit, the
// blocks are no longer reachable and carry no name a suppression could match; and the thread
// sanitizer stops the program when a library its suppressions name goes. Loaded once more here and
// never unloaded, the driver keeps what it holds reachable to the end (a no-op where it is absent).
void pinGLDriver()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static const bool pinned =
        ::dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
    static_cast<void>(pinned);
#endif
}

// One private X server and one JUCE GUI setup per test program, made before the first test.
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        mDisplay = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(mDisplay->isRunning()) << "Xvfb did not start";
        pinGLDriver();
        mJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        mJuce.reset();
        mDisplay.reset();
    }

private:
    std::unique_ptr<XvfbDisplay> mDisplay;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mJuce;
};

[[maybe_unused]] const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace


// LeakSanitizer builds: memory the libraries under the window tests keep for the process and
// never free. JUCE's OpenGL attachment keeps the visual list X returns; fontconfig keeps its
// pattern caches (reached through the text layer and JUCE's font setup). Only read when the test
// program is built with the sanitizers.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:XGetVisualInfo\nleak:libfontconfig.so\n";
}

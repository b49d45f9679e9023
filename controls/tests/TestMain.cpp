// The controls' headless tests: Debian's fonts under the product's file names before anything
// asks for a typeface, and JUCE's message manager for the components (no window, no display).
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/tests/ControlTestSupport.h"
#include "ui/tests/TestFonts.h"

static const bool testFontsInstalled = qzv::editor::test::installTestFonts();

// The processor reads and writes preset and preference files: keep them in a folder of the test's.
static const bool privateFolders = controls_test::usePrivateFolders("qzv-controls-tests-");

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { mJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { mJuce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mJuce;
};

[[maybe_unused]] const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
}  // namespace

// Fontconfig, Pango and GLib keep process-wide caches that they never free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so.1\n"
           "leak:libpango-1.0.so.0\n"
           "leak:libpangoft2-1.0.so.0\n"
           "leak:libglib-2.0.so.0\n"
           "leak:libgobject-2.0.so.0\n";
}

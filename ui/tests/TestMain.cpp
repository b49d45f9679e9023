// The editor tests' font folder is set before any test (or gtest's listing) runs.
#include "ui/tests/TestFonts.h"

static const bool testFontsInstalled = qzv::editor::test::installTestFonts();

#include "ui/tests/TsanSuppressions.h"

// Fontconfig, Pango and GLib keep process-wide caches that they never free and point to in ways
// the leak checker does not follow; what they allocate for themselves is not reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so.1\n"
           "leak:libpango-1.0.so.0\n"
           "leak:libpangoft2-1.0.so.0\n"
           "leak:libglib-2.0.so.0\n"
           "leak:libgobject-2.0.so.0\n";
}

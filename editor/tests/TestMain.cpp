// The editor tests' font folder is set before any test (or gtest's listing) runs.
#include "editor/tests/TestFonts.h"

static const bool testFontsInstalled = qzv::editor::test::installTestFonts();

// The editor tests' font folder is set before any test (or gtest's listing) runs.
#include "editor/tests/TestFonts.h"

static const bool testFontsInstalled = qzv::editor::test::installTestFonts();

// Pango matches fonts on a worker thread of its own ("[pango] FcFontSetMatch") and hands the
// results over through GLib's mutexes and conditions. Those libraries are not built for
// ThreadSanitizer: it sees neither that hand-over nor their memory accesses, only the C library
// calls they make (strcmp, memcpy), which then look like races with the worker. Those calls are
// left out; every access of our own code, inside our locks or not, stays checked. GObject's type
// lock is a recursive mutex made out of sight, taken and released partly out of sight too, so
// lock-order and mutex-use reports through it are left out as well.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libpango-1.0.so.0\n"
           "called_from_lib:libpangoft2-1.0.so.0\n"
           "called_from_lib:libpangocairo-1.0.so.0\n"
           "called_from_lib:libfontconfig.so.1\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libharfbuzz.so.0\n"
           "deadlock:libgobject-2.0.so.0\n"
           "mutex:libgobject-2.0.so.0\n";
}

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

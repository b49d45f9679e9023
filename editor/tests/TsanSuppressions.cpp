// The editor window tests shape text through Pango and open windows: the same library reports
// are left out as in the other editor tests.
#include "ui/tests/TsanSuppressions.h"

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>

namespace
{
// These tests close their last GL context now and then, and Mesa then unloads its software
// driver; the sanitizer stops the program when a library its suppressions name is unloaded. The
// driver is loaded once here and never unloaded (a no-op where it is absent).
const bool driverPinned = [] {
    return ::dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
}();
}  // namespace
#endif

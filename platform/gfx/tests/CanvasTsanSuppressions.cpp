// Cairo and pixman are not built with ThreadSanitizer: their internal pools hand memory between
// threads through atomics the sanitizer cannot see, so the copies they make into recycled blocks
// look like races. Races whose accesses happen inside those libraries are therefore not reported
// (their locks stay visible, so lock checks still work); every access made by our own code still
// is. Compiled only into builds with thread checking.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcairo.so.2\n"
           "race:libpixman-1.so.0\n";
}
#endif

// Preloaded into qzv_host by an editor test (LD_PRELOAD): holds the editor's first OpenGL frame
// back for QZV_HOLD_FIRST_FRAME_MS, as a starved machine's software renderer does, then lets it
// go. glGetIntegerv, called directly or looked up through glXGetProcAddress as JUCE does, sleeps
// in the first query of the viewport, which the editor's frame makes as it begins.

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
using GetIntegerv = void (*)(unsigned, int*);
using ProcAddress = void* (*)(const unsigned char*);
constexpr unsigned kViewport = 0x0BA2;  // GL_VIEWPORT

std::atomic<GetIntegerv> gRealGetIntegerv{nullptr};
std::atomic<bool> gHeld{false};

// libGL's own function: libGL came in with the plug-in, loaded for itself rather than for the
// whole process, so it may not be "next" after this library; then it is asked for by name.
void* real(const char* name)
{
    void* function = dlsym(RTLD_NEXT, name);
    if (function == nullptr)
        if (void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD))
            function = dlsym(gl, name);
    return function;
}

void heldGetIntegerv(unsigned name, int* values)
{
    if (name == kViewport && !gHeld.exchange(true))
        if (const char* ms = std::getenv("QZV_HOLD_FIRST_FRAME_MS"))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(ms)));
    GetIntegerv function = gRealGetIntegerv.load();
    if (function == nullptr)
    {
        function = reinterpret_cast<GetIntegerv>(real("glGetIntegerv"));
        gRealGetIntegerv.store(function);
    }
    function(name, values);
}

void* lookUp(const char* next, const unsigned char* name)
{
    void* real = ::real(next);
    void* function = real != nullptr ? reinterpret_cast<ProcAddress>(real)(name) : nullptr;
    if (function != nullptr && std::strcmp(reinterpret_cast<const char*>(name), "glGetIntegerv") == 0)
    {
        gRealGetIntegerv.store(reinterpret_cast<GetIntegerv>(function));
        return reinterpret_cast<void*>(&heldGetIntegerv);
    }
    return function;
}
}  // namespace

extern "C" void glGetIntegerv(unsigned name, int* values)
{
    heldGetIntegerv(name, values);
}

extern "C" void* glXGetProcAddress(const unsigned char* name)
{
    return lookUp("glXGetProcAddress", name);
}

extern "C" void* glXGetProcAddressARB(const unsigned char* name)
{
    return lookUp("glXGetProcAddressARB", name);
}

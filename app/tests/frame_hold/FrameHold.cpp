// Preloaded into qzv_host by an editor test (LD_PRELOAD): holds the editor's first OpenGL frame
// back for QZV_HOLD_FIRST_FRAME_MS, as a starved machine's software renderer does, then lets it
// go. glGetIntegerv, called directly or looked up through glXGetProcAddress as JUCE does, sleeps
// in the first query of the viewport, which the editor's frame makes as it begins.
// QZV_SLOW_DRAW_MS makes every draw call (glDrawArrays, glDrawElements) sleep that long, so that
// a frame of dozens of them takes many seconds and is held in the middle of drawing; with
// QZV_SLOW_DRAW_FOR_MS, only for that long after the first one. The number of draw calls made
// goes to stderr as the process ends ("frame hold: N draw calls").

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
using GetIntegerv = void (*)(unsigned, int*);
using ProcAddress = void* (*)(const unsigned char*);
using DrawArrays = void (*)(unsigned, int, int);
using DrawElements = void (*)(unsigned, int, unsigned, const void*);
constexpr unsigned kViewport = 0x0BA2;  // GL_VIEWPORT

std::atomic<GetIntegerv> gRealGetIntegerv{nullptr};
std::atomic<bool> gHeld{false};
std::atomic<DrawArrays> gRealDrawArrays{nullptr};
std::atomic<DrawElements> gRealDrawElements{nullptr};
std::atomic<long> gDrawCalls{0};
std::atomic<long long> gFirstDrawMs{-1};

long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

void slowDraw()
{
    gDrawCalls.fetch_add(1);
    const char* ms = std::getenv("QZV_SLOW_DRAW_MS");
    if (ms == nullptr)
        return;
    long long first = -1;
    gFirstDrawMs.compare_exchange_strong(first, steadyMs());
    if (const char* window = std::getenv("QZV_SLOW_DRAW_FOR_MS"))
        if (steadyMs() - gFirstDrawMs.load() >= std::atoll(window))
            return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(ms)));
}

void slowDrawArrays(unsigned mode, int first, int count)
{
    slowDraw();
    if (DrawArrays function = gRealDrawArrays.load())
        function(mode, first, count);
}

void slowDrawElements(unsigned mode, int count, unsigned type, const void* indices)
{
    slowDraw();
    if (DrawElements function = gRealDrawElements.load())
        function(mode, count, type, indices);
}

void* lookUp(const char* next, const unsigned char* name)
{
    void* real = ::real(next);
    void* function = real != nullptr ? reinterpret_cast<ProcAddress>(real)(name) : nullptr;
    if (function == nullptr)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(name);
    if (std::strcmp(text, "glGetIntegerv") == 0)
    {
        gRealGetIntegerv.store(reinterpret_cast<GetIntegerv>(function));
        return reinterpret_cast<void*>(&heldGetIntegerv);
    }
    if (std::strcmp(text, "glDrawArrays") == 0)
    {
        gRealDrawArrays.store(reinterpret_cast<DrawArrays>(function));
        return reinterpret_cast<void*>(&slowDrawArrays);
    }
    if (std::strcmp(text, "glDrawElements") == 0)
    {
        gRealDrawElements.store(reinterpret_cast<DrawElements>(function));
        return reinterpret_cast<void*>(&slowDrawElements);
    }
    return function;
}

struct DrawCallReport
{
    ~DrawCallReport()
    {
        if (std::getenv("QZV_SLOW_DRAW_MS") != nullptr)
            std::fprintf(stderr, "frame hold: %ld draw calls\n", gDrawCalls.load());
    }
} gDrawCallReport;
}  // namespace

extern "C" void glGetIntegerv(unsigned name, int* values)
{
    heldGetIntegerv(name, values);
}

extern "C" void glDrawArrays(unsigned mode, int first, int count)
{
    if (gRealDrawArrays.load() == nullptr)
        gRealDrawArrays.store(reinterpret_cast<DrawArrays>(real("glDrawArrays")));
    slowDrawArrays(mode, first, count);
}

extern "C" void glDrawElements(unsigned mode, int count, unsigned type, const void* indices)
{
    if (gRealDrawElements.load() == nullptr)
        gRealDrawElements.store(reinterpret_cast<DrawElements>(real("glDrawElements")));
    slowDrawElements(mode, count, type, indices);
}

extern "C" void* glXGetProcAddress(const unsigned char* name)
{
    return lookUp("glXGetProcAddress", name);
}

extern "C" void* glXGetProcAddressARB(const unsigned char* name)
{
    return lookUp("glXGetProcAddressARB", name);
}

// Bytes the process's main thread moves with memcpy, memmove and memset, by caller: a library
// preloaded into a host benchmark (app/bench/block_traffic.sh runs it around
// qzv_lv2_instances_bench twice and prints the difference per block). Run by hand, never linked
// into the plug-in.
//
// Only calls through the dynamic linker are seen (copies the compiler turned into inline
// instructions are not), and only on the thread that loaded the library, which in the
// benchmarks is the thread that runs every block. At exit it writes one line per caller to the
// file $QZV_BLOCK_TRAFFIC_OUT: function, calls, bytes, the caller's object and its offset in it.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using Copy = void* (*)(void*, const void*, size_t);
using Fill = void* (*)(void*, int, size_t);

enum Kind : uint32_t
{
    kMemcpy,
    kMemmove,
    kMemset,
    kKinds
};
constexpr const char* kNames[kKinds] = {"memcpy", "memmove", "memset"};

// Open addressing on (caller, kind); a full table drops what does not fit (counted).
constexpr size_t kSlots = 1u << 14;
struct Slot
{
    uintptr_t caller;
    uint32_t kind;
    uint64_t calls;
    uint64_t bytes;
};
Slot gSlots[kSlots];
uint64_t gDropped = 0;

Copy gMemcpy = nullptr;
Copy gMemmove = nullptr;
Fill gMemset = nullptr;
pid_t gMainThread = 0;
std::atomic<bool> gReady{false};
thread_local int tIsMain = -1;

// Used before the real functions are found (dlsym itself may copy).
void* plainCopy(void* d, const void* s, size_t n)
{
    auto* to = static_cast<volatile unsigned char*>(d);
    const auto* from = static_cast<const volatile unsigned char*>(s);
    if (to < from)
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    else
        for (size_t i = n; i > 0; --i)
            to[i - 1] = from[i - 1];
    return d;
}

void* plainFill(void* d, int c, size_t n)
{
    auto* to = static_cast<volatile unsigned char*>(d);
    for (size_t i = 0; i < n; ++i)
        to[i] = static_cast<unsigned char>(c);
    return d;
}

void record(uintptr_t caller, Kind kind, size_t n)
{
    if (!gReady.load(std::memory_order_relaxed))
        return;
    if (tIsMain < 0)
        tIsMain = gettid() == gMainThread ? 1 : 0;
    if (tIsMain == 0)
        return;
    size_t h = ((caller >> 2) * 0x9E3779B97F4A7C15ull + kind) & (kSlots - 1);
    for (size_t probe = 0; probe < kSlots; ++probe, h = (h + 1) & (kSlots - 1))
    {
        Slot& s = gSlots[h];
        if (s.calls == 0)
        {
            s.caller = caller;
            s.kind = kind;
        }
        if (s.caller == caller && s.kind == kind)
        {
            ++s.calls;
            s.bytes += n;
            return;
        }
    }
    ++gDropped;
}

void report()
{
    const char* path = std::getenv("QZV_BLOCK_TRAFFIC_OUT");
    if (path == nullptr)
        return;
    gReady = false;
    FILE* out = std::fopen(path, "w");
    if (out == nullptr)
        return;
    for (const Slot& s : gSlots)
    {
        if (s.calls == 0)
            continue;
        Dl_info info{};
        const char* object = "?";
        uintptr_t offset = s.caller;
        if (dladdr(reinterpret_cast<void*>(s.caller), &info) != 0 && info.dli_fname != nullptr)
        {
            object = info.dli_fname;
            offset = s.caller - reinterpret_cast<uintptr_t>(info.dli_fbase);
        }
        // The return address points after the call: one byte back is inside it.
        std::fprintf(out, "%s %llu %llu %s 0x%llx\n", kNames[s.kind], static_cast<unsigned long long>(s.calls),
                     static_cast<unsigned long long>(s.bytes), object, static_cast<unsigned long long>(offset - 1));
    }
    if (gDropped != 0)
        std::fprintf(out, "dropped %llu 0 ? 0x0\n", static_cast<unsigned long long>(gDropped));
    std::fclose(out);
}

__attribute__((constructor)) void start()
{
    gMainThread = getpid();
    gMemcpy = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "memcpy"));
    gMemmove = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "memmove"));
    gMemset = reinterpret_cast<Fill>(dlsym(RTLD_NEXT, "memset"));
    std::atexit(report);
    gReady = true;
}

} // namespace

extern "C" {

void* memcpy(void* d, const void* s, size_t n)
{
    record(reinterpret_cast<uintptr_t>(__builtin_return_address(0)), kMemcpy, n);
    return gMemcpy != nullptr ? gMemcpy(d, s, n) : plainCopy(d, s, n);
}

void* memmove(void* d, const void* s, size_t n)
{
    record(reinterpret_cast<uintptr_t>(__builtin_return_address(0)), kMemmove, n);
    return gMemmove != nullptr ? gMemmove(d, s, n) : plainCopy(d, s, n);
}

void* memset(void* d, int c, size_t n)
{
    record(reinterpret_cast<uintptr_t>(__builtin_return_address(0)), kMemset, n);
    return gMemset != nullptr ? gMemset(d, c, n) : plainFill(d, c, n);
}

} // extern "C"

// Replaces the global allocation functions of the test program with counting ones (in a file
// of their own, so that no caller sees them inline).
#include "controls/tests/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<int> gCounters{0};
std::atomic<long> gAllocations{0};
}  // namespace

AllocationCounter::AllocationCounter()
{
    gAllocations.store(0);
    gCounters.fetch_add(1);
}

AllocationCounter::~AllocationCounter()
{
    gCounters.fetch_sub(1);
}

long AllocationCounter::count() const
{
    return gAllocations.load();
}

void* operator new(std::size_t size)
{
    if (gCounters.load(std::memory_order_relaxed) > 0)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

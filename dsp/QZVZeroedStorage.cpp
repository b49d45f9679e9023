#include "dsp/QZVZeroedStorage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

struct Block
{
    char* data;
    std::size_t bytes;
    std::size_t resident; // leading bytes already made resident
};

struct Registry
{
    std::mutex mutex;
    std::vector<Block> blocks;
    // Cleared when the system turns the request down as unknown (before Linux 5.14).
    bool available = true;
};

Registry& registry()
{
    // Never destroyed: loader threads may still be at work while the library's statics go.
    static Registry* const instance = new Registry;
    return *instance;
}

} // namespace

void QZVMappedPages::enter(void* data, std::size_t bytes)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.available)
        r.blocks.push_back({static_cast<char*>(data), bytes, 0});
}

void QZVMappedPages::leave(void* data) noexcept
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto at = std::find_if(r.blocks.begin(), r.blocks.end(), [data](const Block& b) { return b.data == data; });
    if (at != r.blocks.end())
        r.blocks.erase(at);
}

std::size_t QZVMappedPages::makeResident(const std::atomic<bool>* stop)
{
    Registry& r = registry();
    std::size_t done = 0;
    while (stop == nullptr || !stop->load(std::memory_order_acquire))
    {
        // The lock is held across the request, so a block cannot be returned to the system while
        // its pages are being backed.
        std::lock_guard lock(r.mutex);
        if (r.blocks.empty())
            break;
        Block& b = r.blocks.front();
        const std::size_t n = std::min(kPieceBytes, b.bytes - b.resident);
        // Backs the pages writable, as a write would, without writing: no sample changes.
        if (madvise(b.data + b.resident, n, MADV_POPULATE_WRITE) == 0)
        {
            b.resident += n;
            done += n;
            if (b.resident == b.bytes)
                r.blocks.erase(r.blocks.begin());
        }
        else if (errno == EINVAL || errno == ENOSYS)
        {
            r.available = false;
            r.blocks.clear();
        }
        else
            r.blocks.erase(r.blocks.begin()); // out of memory or interrupted: left to first touch
    }
    return done;
}

std::size_t QZVMappedPages::pendingBytes()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::size_t bytes = 0;
    for (const Block& b : r.blocks)
        bytes += b.bytes - b.resident;
    return bytes;
}

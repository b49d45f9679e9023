#include "processor/MeterMessaging.h"

#include <algorithm>
#include <cstring>
#include <thread>

MeterMessaging::MeterMessaging(uint32_t meterIdCount)
{
    mStores.max_load_factor(1.0f);
    mStores.reserve(std::size_t(meterIdCount) * kSubIdCount);
    mHandlers.max_load_factor(1.0f);
    mEnabled.reserve(meterIdCount);
    for (uint32_t id = 0; id < meterIdCount; ++id)
    {
        EnableFlags e;
        e.flags = std::make_unique<std::atomic<bool>[]>(kSubIdCount);
        e.count = kSubIdCount;
        for (uint32_t sub = 0; sub < kSubIdCount; ++sub)
            e.flags[sub].store(false);
        mEnabled.push_back(std::move(e));
    }
    mSlotCount = kSlotCount;
    mMeterIdCount = meterIdCount;
    // Every key exists from now on, so the audio thread's lookups never meet a rehash.
    for (uint32_t id = 0; id < meterIdCount; ++id)
        for (uint32_t sub = 0; sub < kSubIdCount; ++sub)
            mStores.emplace(MeterKey{id, sub}, nullptr);
}

MeterMessaging::~MeterMessaging()
{
    {
        std::lock_guard lock(mMutex);
        mActive.exchange(false);
        mClosed.exchange(true);
    }
    for (auto& e : mEnabled)
        for (uint32_t sub = 0; sub < e.count; ++sub)
            e.flags[sub].store(false);
}

void MeterMessaging::subscribe(uint32_t meterId, uint32_t subId, Handler handler, const uint32_t& recordSize)
{
    std::atomic<bool>* enabled = enableFlag(meterId, subId);
    if (enabled == nullptr)
        return;
    const MeterKey key{meterId, subId};
    auto store = std::make_unique<Store>(std::max(mSlotCount, 2u), recordSize);
    mHandlers.emplace(key, std::move(handler));

    // A writer may still be copying into the store this one replaces: shut the key, then wait
    // until every writer that got past its enable check has left. Writers never block, so the
    // wait is short.
    enabled->store(false, std::memory_order_seq_cst);
    while (mWritersInside.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();

    mStores.find(key)->second = std::move(store);
    enabled->store(true, std::memory_order_seq_cst);
    mActive.exchange(true);
}

void MeterMessaging::pushBlock(uint32_t meterId, uint32_t subId, const float* const& data,
                               const uint32_t& count) noexcept
{
    if (mClosed.load(std::memory_order_acquire))
        return;
    std::atomic<bool>* enabled = enableFlag(meterId, subId);
    if (enabled == nullptr)
        return;

    mWritersInside.fetch_add(1, std::memory_order_seq_cst);
    if (enabled->load(std::memory_order_seq_cst) && mStores.bucket_count() != 0)
    {
        auto it = mStores.find(MeterKey{meterId, subId});
        Store* store = it != mStores.end() ? it->second.get() : nullptr;
        if (store != nullptr)
        {
            // Fresh unless the FIFO's last record holds the same values (a dropped record is
            // compared too: the one the FIFO keeps then stands in for it).
            const Record* last = store->lastWritten();
            const uint32_t n = std::min(count, last != nullptr ? last->mCapacity : count);
            const bool same = last != nullptr && last->mSize == n &&
                              (n == 0 || std::memcmp(last->mData.get(), data, sizeof(float) * n) == 0);
            // While the render thread takes nothing (no frame is drawn while nothing changes),
            // repeats of the last record would fill the FIFO, and the first different record
            // would then be dropped: repeats stop at half the FIFO instead.
            const bool repeatNotNeeded = same && store->readableCount() >= store->capacity() / 2;
            Record* record = repeatNotNeeded ? nullptr : store->writeSlot();
            if (record != nullptr)
            {
                const uint32_t size = std::min(count, record->mCapacity);
                record->mSize = size;
                if (size != 0)
                    std::memcpy(record->mData.get(), data, sizeof(float) * size);
                store->commitWrite();
            }
            else if (!repeatNotNeeded)
            {
                mOverflow.exchange(true);
            }
            if (!same)
                mFresh.store(true);
        }
    }
    mWritersInside.fetch_sub(1, std::memory_order_release);
}

void MeterMessaging::dispatch()
{
    std::lock_guard lock(mMutex);
    if (!mActive.load())
        return;
    const bool overflowSeen = mOverflow.load();
    for (auto& [key, store] : mStores)
    {
        auto handlers = mHandlers.equal_range(key);
        if (handlers.first == handlers.second || store == nullptr)
            continue;
        for (uint32_t n = store->readableCount(); n != 0 && !store->isEmpty(); --n)
        {
            if (overflowSeen && store->readableCount() != 1)
            {
                store->advanceRead();
                continue;
            }
            const MeterData& record = store->readSlot();
            for (auto h = handlers.first; h != handlers.second; ++h)
                h->second(record);
            store->advanceRead();
        }
    }
    if (overflowSeen)
        mOverflow.exchange(false);
}

void MeterMessaging::close()
{
    for (auto& e : mEnabled)
        for (uint32_t sub = 0; sub < e.count; ++sub)
            e.flags[sub].exchange(false);
    mHandlers.clear();
    mActive.exchange(false);
    mClosed.store(true);
}

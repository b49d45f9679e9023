#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The meter channel: carries meter records from a DSP instance on the audio thread to the
// visualisers on the render thread. Every (meter id, sub id) pair has its own single-producer,
// single-consumer FIFO of fixed-size records; the audio side never allocates or locks.

// Address of one FIFO of the channel.
struct MeterKey
{
    uint32_t meterId = 0;
    uint32_t subId = 0;

    friend bool operator==(const MeterKey&, const MeterKey&) = default;
};

struct MeterKeyHash
{
    std::size_t operator()(const MeterKey& key) const noexcept
    {
        return std::size_t(int64_t(int32_t(key.meterId ^ key.subId)));
    }
};

// Base type of one meter record.
class MeterData
{
public:
    MeterData() = default;
    MeterData(const MeterData&) = delete;
    MeterData& operator=(const MeterData&) = delete;
    MeterData(MeterData&&) noexcept = default;
    MeterData& operator=(MeterData&&) noexcept = default;
    virtual ~MeterData() = default;
};

namespace SharedMeterTypes
{

// A record that carries a block of values; its capacity is fixed when the subscriber sizes it.
template <typename T>
class DataArray final : public MeterData
{
public:
    explicit DataArray(uint32_t capacity) : mCapacity(capacity), mData(new T[capacity]()) {}
    DataArray(DataArray&&) noexcept = default;
    DataArray& operator=(DataArray&&) noexcept = default;
    ~DataArray() override = default;

    uint32_t mCapacity;
    std::unique_ptr<T[]> mData;
    uint32_t mSize = 0;
};

} // namespace SharedMeterTypes

// The consumer's view of a FIFO.
class DataStore
{
public:
    DataStore() = default;
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;
    virtual ~DataStore() = default;

    virtual bool isEmpty() const noexcept = 0;
    virtual MeterData& readSlot() noexcept = 0;
    virtual void advanceRead() noexcept = 0;
    virtual uint32_t readableCount() const noexcept = 0;
};

// Single-producer, single-consumer ring of records. One slot always stays free, so a store of
// capacity c holds at most c - 1 records. The producer writes only the slot at the write index,
// the consumer reads the slot at the read index in place.
template <typename Record>
class AtomicFIFODataStore final : public DataStore
{
public:
    AtomicFIFODataStore(uint32_t slotCount, uint32_t recordSize) : mCapacity(slotCount < 2 ? 2 : slotCount)
    {
        mSlots.reserve(mCapacity);
        for (uint32_t i = 0; i < mCapacity; ++i)
            mSlots.emplace_back(recordSize);
    }

    bool isEmpty() const noexcept override
    {
        return mReadIndex.load(std::memory_order_relaxed) == mWriteIndex.load(std::memory_order_acquire);
    }

    Record& readSlot() noexcept override { return mSlots[mReadIndex.load(std::memory_order_relaxed)]; }

    void advanceRead() noexcept override
    {
        uint32_t next = mReadIndex.load(std::memory_order_relaxed) + 1;
        mReadIndex.store(next == mCapacity ? 0 : next, std::memory_order_release);
    }

    uint32_t readableCount() const noexcept override
    {
        const uint32_t read = mReadIndex.load(std::memory_order_relaxed);
        const uint32_t write = mWriteIndex.load(std::memory_order_acquire);
        if (write == read)
            return 0;
        return write > read ? write - read : write + mCapacity - read;
    }

    // Producer: the record to fill next, or null when the ring is full.
    Record* writeSlot() noexcept
    {
        const uint32_t write = mWriteIndex.load(std::memory_order_relaxed);
        const uint32_t next = write + 1 == mCapacity ? 0 : write + 1;
        if (next == mReadIndex.load(std::memory_order_acquire))
            return nullptr;
        return &mSlots[write];
    }

    // Producer: publishes the record returned by writeSlot.
    void commitWrite() noexcept
    {
        const uint32_t write = mWriteIndex.load(std::memory_order_relaxed);
        mWriteIndex.store(write + 1 == mCapacity ? 0 : write + 1, std::memory_order_release);
        mWritten = true;
    }

    // Producer: the record committed last, or null before the first. The consumer may be reading
    // it, but no one writes it until the producer comes round to it again.
    const Record* lastWritten() const noexcept
    {
        if (!mWritten)
            return nullptr;
        const uint32_t write = mWriteIndex.load(std::memory_order_relaxed);
        return &mSlots[write == 0 ? mCapacity - 1 : write - 1];
    }

    uint32_t capacity() const noexcept { return mCapacity; }

private:
    uint32_t mCapacity;
    std::atomic<uint32_t> mReadIndex{0};
    std::atomic<uint32_t> mWriteIndex{0};
    std::vector<Record> mSlots;
    bool mWritten = false;  // producer only
};

class MeterMessaging
{
public:
    using Record = SharedMeterTypes::DataArray<float>;
    using Store = AtomicFIFODataStore<Record>;
    using Handler = std::function<void(const MeterData&)>;

    static constexpr uint32_t kSubIdCount = 20;
    static constexpr uint32_t kSlotCount = 46;

    explicit MeterMessaging(uint32_t meterIdCount);
    ~MeterMessaging();

    MeterMessaging(const MeterMessaging&) = delete;
    MeterMessaging& operator=(const MeterMessaging&) = delete;

    // Render thread. Adds handler under (meterId, subId), gives the key a new store of records of
    // recordSize floats (dropping what the old one held) and enables its writers. Keys outside the
    // channel (meter id at or beyond the count, sub id beyond 19) are ignored.
    void subscribe(uint32_t meterId, uint32_t subId, Handler handler, const uint32_t& recordSize);

    // Render thread. Subscribes element->member for sub id 0; the handler keeps the element alive.
    template <typename T>
    void subscribeMember(uint32_t meterId, void (T::*member)(const MeterData&), std::shared_ptr<T> element,
                         const uint32_t& recordSize)
    {
        subscribe(meterId, 0, std::bind(member, std::move(element), std::placeholders::_1), recordSize);
    }

    // Audio thread. Copies count values into the key's next record; drops them and raises the
    // overflow flag when the FIFO is full. Returns at once while the channel is closed or the key
    // is not enabled or outside the channel. A count above the record's capacity is cut to it.
    void pushBlock(uint32_t meterId, uint32_t subId, const float* const& data, const uint32_t& count) noexcept;
    void pushValues(uint32_t meterId, const float* data, const uint32_t& count) noexcept
    {
        pushBlock(meterId, 0, data, count);
    }

    // Render thread, once per frame: delivers the records waiting in each subscribed FIFO. After an
    // overflow every FIFO delivers only its newest waiting record.
    void dispatch();

    // Any thread: true (once) when a record was pushed since the last call that differs from the
    // record its FIFO received before (the first one of a FIFO counts too). A run of identical
    // records, such as silence, leaves it unset: what the meters show cannot change with them.
    bool takeFresh() noexcept { return mFresh.exchange(false); }

    // Render thread.
    void close();
    void open() noexcept { mClosed.store(false); }

    bool isActive() const noexcept { return mActive.load(); }
    bool isClosed() const noexcept { return mClosed.load(); }
    bool hasOverflowed() const noexcept { return mOverflow.load(); }
    uint32_t meterIdCount() const noexcept { return mMeterIdCount; }

private:
    struct EnableFlags
    {
        std::unique_ptr<std::atomic<bool>[]> flags;
        uint32_t count = 0;
    };

    std::atomic<bool>* enableFlag(uint32_t meterId, uint32_t subId) noexcept
    {
        return meterId < mMeterIdCount && subId < kSubIdCount ? &mEnabled[meterId].flags[subId] : nullptr;
    }

    std::unordered_map<MeterKey, std::unique_ptr<Store>, MeterKeyHash> mStores;
    std::unordered_multimap<MeterKey, Handler, MeterKeyHash> mHandlers;
    std::vector<EnableFlags> mEnabled;
    uint32_t mSlotCount = kSlotCount;
    uint32_t mMeterIdCount = 0;
    std::atomic<bool> mOverflow{false};
    std::atomic<bool> mFresh{false};
    std::atomic<bool> mActive{false};
    std::atomic<bool> mClosed{true};
    std::mutex mMutex;
    // Writers currently between their enable check and the end of their copy. A subscription that
    // replaces a store first disables the key, then waits for this to reach 0.
    std::atomic<uint32_t> mWritersInside{0};
};

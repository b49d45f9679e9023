// The meter channel: per-key FIFOs between the audio thread and the render thread, overflow
// recovery, subscription and closing, and the guards on what the audio thread may push.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "processor/MeterMessaging.h"

namespace {

using Record = SharedMeterTypes::DataArray<float>;

// Collects what a handler receives: the values of each record.
struct Collector
{
    std::vector<std::vector<float>> records;

    MeterMessaging::Handler handler()
    {
        return [this](const MeterData& d) {
            const auto& r = dynamic_cast<const Record&>(d);
            records.emplace_back(r.mData.get(), r.mData.get() + r.mSize);
        };
    }
};

void pushOne(MeterMessaging& m, uint32_t id, uint32_t sub, float v)
{
    const float values[1] = {v};
    const float* p = values;
    const uint32_t n = 1;
    m.pushBlock(id, sub, p, n);
}

TEST(MeterMessaging, AFifoKeeps45RecordsAndAfterAnOverflowDeliversTheNewestOnly)
{
    MeterMessaging m(8);
    Collector c;
    const uint32_t size = 1;
    m.subscribe(2, 1, c.handler(), size);
    m.open();

    for (int i = 1; i <= 45; ++i)
        pushOne(m, 2, 1, float(i));
    EXPECT_FALSE(m.hasOverflowed());
    pushOne(m, 2, 1, 46.0f);
    EXPECT_TRUE(m.hasOverflowed());

    m.dispatch();
    EXPECT_EQ(c.records, (std::vector<std::vector<float>>{{45.0f}}));
    EXPECT_FALSE(m.hasOverflowed());

    // Normal again: everything waiting is delivered, oldest first.
    c.records.clear();
    for (int i = 1; i <= 45; ++i)
        pushOne(m, 2, 1, float(i));
    m.dispatch();
    ASSERT_EQ(c.records.size(), 45u);
    for (int i = 1; i <= 45; ++i)
        EXPECT_EQ(c.records[std::size_t(i - 1)][0], float(i));
}

TEST(MeterMessaging, AnOverflowAnywhereCutsEveryFifoToItsNewestRecord)
{
    MeterMessaging m(8);
    Collector full, other;
    const uint32_t size = 1;
    m.subscribe(6, 0, full.handler(), size);
    m.subscribe(7, 0, other.handler(), size);
    m.open();
    for (int i = 0; i < 46; ++i)
        pushOne(m, 6, 0, float(i));
    for (int i = 0; i < 3; ++i)
        pushOne(m, 7, 0, float(100 + i));
    m.dispatch();
    EXPECT_EQ(full.records, (std::vector<std::vector<float>>{{44.0f}}));
    EXPECT_EQ(other.records, (std::vector<std::vector<float>>{{102.0f}}));

    // A drain that finds the flag clears it even when it delivers nothing: here the full FIFO's
    // handler has gone with a close, and the new subscription's FIFO is empty.
    for (int i = 0; i < 46; ++i)
        pushOne(m, 6, 0, float(200 + i));
    ASSERT_TRUE(m.hasOverflowed());
    m.close();
    Collector late;
    m.subscribe(5, 0, late.handler(), size);
    m.open();
    full.records.clear();
    m.dispatch();
    EXPECT_FALSE(m.hasOverflowed());
    EXPECT_TRUE(full.records.empty());
    EXPECT_TRUE(late.records.empty());
}

// What tells the editor that a frame is worth drawing: a record unlike the one before it in its
// FIFO. Silence (the same record again and again) says nothing new, and its repeats stop at half
// the FIFO, so that a FIFO nobody drains for a while still takes the first record that differs.
TEST(MeterMessaging, OnlyARecordUnlikeItsPredecessorIsFreshAndRepeatsLeaveRoomForOne)
{
    MeterMessaging m(8);
    Collector c, other;
    const uint32_t size = 2;
    m.subscribe(6, 0, c.handler(), size);
    m.subscribe(7, 0, other.handler(), size);
    m.open();
    EXPECT_FALSE(m.takeFresh());

    const float silence[2] = {0.0f, 0.0f};
    const float* p = silence;
    const uint32_t two = 2, one = 1;
    m.pushBlock(6, 0, p, two);
    EXPECT_TRUE(m.takeFresh()) << "a FIFO's first record";
    EXPECT_FALSE(m.takeFresh()) << "taken once";
    for (int i = 0; i < 200; ++i)
        m.pushBlock(6, 0, p, two);
    EXPECT_FALSE(m.takeFresh()) << "repeats";
    EXPECT_FALSE(m.hasOverflowed());
    m.pushBlock(6, 0, p, one);
    EXPECT_TRUE(m.takeFresh()) << "the same values, fewer of them";

    // Undrained all along: the FIFO still took the record that differs, last.
    const float tone[2] = {0.5f, -0.25f};
    const float* q = tone;
    m.pushBlock(6, 0, q, two);
    EXPECT_TRUE(m.takeFresh());
    EXPECT_FALSE(m.hasOverflowed());
    m.dispatch();
    ASSERT_FALSE(c.records.empty());
    EXPECT_EQ(c.records.back(), (std::vector<float>{0.5f, -0.25f}));
    EXPECT_LE(c.records.size(), std::size_t(MeterMessaging::kSlotCount));

    // Another FIFO's first record after the first one's repeats: fresh.
    m.pushBlock(7, 0, p, two);
    EXPECT_TRUE(m.takeFresh());
    // A record that differs from the last one when the FIFO is full (so it is dropped) is fresh
    // too: the frame it brings drains the FIFO, and the next push of it gets in.
    const float a[2] = {1.0f, 1.0f};
    const float* pa = a;
    for (int i = 0; i < 60; ++i)
    {
        const float v[2] = {float(i), 0.0f};
        const float* pv = v;
        m.pushBlock(7, 0, pv, two);
    }
    ASSERT_TRUE(m.hasOverflowed());
    m.takeFresh();
    m.pushBlock(7, 0, pa, two);
    EXPECT_TRUE(m.takeFresh());
    m.dispatch();
    m.pushBlock(7, 0, pa, two);
    EXPECT_TRUE(m.takeFresh()) << "the FIFO's last record is still the one before";
    other.records.clear();
    m.dispatch();
    EXPECT_EQ(other.records, (std::vector<std::vector<float>>{{1.0f, 1.0f}}));
}

struct IgnoredPush
{
    const char* what;
    uint32_t meterId;
    uint32_t subId;
    bool open;
};

void PrintTo(const IgnoredPush& p, std::ostream* os)
{
    *os << p.what;
}

class MeterMessagingIgnoredPush : public ::testing::TestWithParam<IgnoredPush>
{
};

// None of these pushes may store anything or raise the overflow flag, even with the subscribed
// FIFO full.
TEST_P(MeterMessagingIgnoredPush, ChangesNothing)
{
    const IgnoredPush& p = GetParam();
    MeterMessaging m(5);
    Collector c;
    const uint32_t size = 4;
    m.subscribe(1, 0, c.handler(), size);
    m.open();
    for (int i = 0; i < 45; ++i)
        pushOne(m, 1, 0, float(i));
    if (!p.open)
        m.close();
    pushOne(m, p.meterId, p.subId, -1.0f);
    EXPECT_FALSE(m.hasOverflowed()) << p.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, MeterMessagingIgnoredPush,
                         ::testing::Values(IgnoredPush{"unsubscribed key", 1, 1, true},
                                           IgnoredPush{"closed channel", 1, 0, false},
                                           IgnoredPush{"meter id beyond the channel", 5, 0, true},
                                           IgnoredPush{"meter id far beyond", 0xffffffffu, 0, true},
                                           IgnoredPush{"sub id beyond 19", 1, 20, true}));

TEST(MeterMessaging, ValueCountsAreCutToTheRecordSize)
{
    MeterMessaging m(8);
    Collector c;
    const uint32_t size = 3;
    m.subscribe(2, 0, c.handler(), size);
    m.open();
    const float values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint32_t n = 10;
    m.pushValues(2, values, n);
    n = 0;
    m.pushValues(2, values, n);
    n = 2;
    m.pushValues(2, values, n);
    m.dispatch();
    EXPECT_EQ(c.records, (std::vector<std::vector<float>>{{1, 2, 3}, {}, {1, 2}}));
}

TEST(MeterMessaging, SubscribingOutsideTheChannelIsIgnored)
{
    MeterMessaging m(2);
    Collector c;
    const uint32_t size = 1;
    m.subscribe(2, 0, c.handler(), size);
    m.subscribe(0, 20, c.handler(), size);
    EXPECT_FALSE(m.isActive());
}

TEST(MeterMessaging, LifecycleOfTheChannel)
{
    MeterMessaging m(8);
    EXPECT_TRUE(m.isClosed());
    EXPECT_FALSE(m.isActive());
    Collector c;
    const uint32_t size = 1;
    m.subscribe(0, 0, c.handler(), size);
    EXPECT_TRUE(m.isActive());
    pushOne(m, 0, 0, 1.0f); // subscribed but not yet open: dropped
    m.open();
    pushOne(m, 0, 0, 2.0f);
    m.dispatch();
    EXPECT_EQ(c.records, (std::vector<std::vector<float>>{{2.0f}}));

    m.close();
    EXPECT_FALSE(m.isActive());
    m.open();
    pushOne(m, 0, 0, 3.0f); // the close disabled the key
    c.records.clear();
    m.dispatch();
    EXPECT_TRUE(c.records.empty());
}

struct Sketch
{
    std::vector<float> seen;
    void onMeter(const MeterData& d)
    {
        const auto& r = dynamic_cast<const Record&>(d);
        seen.push_back(r.mData[0]);
    }
};

TEST(MeterMessaging, AMemberSubscriptionKeepsItsElementUntilTheChannelCloses)
{
    MeterMessaging m(8);
    auto sketch = std::make_shared<Sketch>();
    const uint32_t size = 1;
    m.subscribeMember(4, &Sketch::onMeter, sketch, size);
    m.open();
    pushOne(m, 4, 0, 5.0f);
    m.dispatch();
    EXPECT_EQ(sketch->seen, std::vector<float>{5.0f});
    EXPECT_EQ(sketch.use_count(), 2);
    m.close();
    EXPECT_EQ(sketch.use_count(), 1);
}

TEST(MeterMessaging, ASecondSubscriptionAddsAHandlerAndEmptiesTheFifo)
{
    MeterMessaging m(8);
    Collector first, second;
    const uint32_t size = 1;
    m.subscribe(6, 0, first.handler(), size);
    m.open();
    pushOne(m, 6, 0, 1.0f);
    m.subscribe(6, 0, second.handler(), size);
    pushOne(m, 6, 0, 2.0f);
    m.dispatch();
    EXPECT_EQ(first.records, (std::vector<std::vector<float>>{{2.0f}}));
    EXPECT_EQ(second.records, (std::vector<std::vector<float>>{{2.0f}}));
}

TEST(MeterMessaging, RecordsPushedDuringADrainWaitForTheNextOne)
{
    MeterMessaging m(8);
    std::vector<float> seen;
    const uint32_t size = 1;
    bool pushed = false;
    m.subscribe(7, 0,
                [&](const MeterData& d) {
                    seen.push_back(dynamic_cast<const Record&>(d).mData[0]);
                    if (!pushed)
                    {
                        pushed = true;
                        pushOne(m, 7, 0, 2.0f);
                    }
                },
                size);
    m.open();
    pushOne(m, 7, 0, 1.0f);
    m.dispatch();
    EXPECT_EQ(seen, std::vector<float>{1.0f});
    m.dispatch();
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f}));
}

TEST(MeterMessaging, AHandlerWithoutTargetRaises)
{
    MeterMessaging m(1);
    const uint32_t size = 1;
    m.subscribe(0, 0, MeterMessaging::Handler{}, size);
    m.open();
    pushOne(m, 0, 0, 1.0f);
    EXPECT_THROW(m.dispatch(), std::bad_function_call);
}

// The audio thread pushes sequence numbers while the render thread drains: every delivered record
// is whole and newer than the one before.
TEST(MeterMessagingThreads, RecordsCrossThreadsWholeAndInOrder)
{
    MeterMessaging m(8);
    constexpr uint32_t size = 64;
    std::vector<float> firsts;
    bool torn = false;
    m.subscribe(6, 0,
                [&](const MeterData& d) {
                    const auto& r = dynamic_cast<const Record&>(d);
                    for (uint32_t i = 1; i < r.mSize; ++i)
                        torn = torn || r.mData[i] != r.mData[0];
                    firsts.push_back(r.mData[0]);
                },
                size);
    m.open();
    constexpr int kRecords = 20000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        float block[size];
        const float* p = block;
        for (int i = 0; i < kRecords; ++i)
        {
            for (float& v : block)
                v = float(i);
            m.pushBlock(6, 0, p, size);
        }
        done = true;
    });
    while (!done)
        m.dispatch();
    audio.join();
    m.dispatch();
    EXPECT_FALSE(torn);
    ASSERT_FALSE(firsts.empty());
    for (std::size_t i = 1; i < firsts.size(); ++i)
        ASSERT_LT(firsts[i - 1], firsts[i]);
}

// A subscription that replaces a store while the audio thread is pushing into that key: the old
// store must not be freed under the writer (AddressSanitizer and ThreadSanitizer watch this).
TEST(MeterMessagingThreads, ReplacingAStoreWhileTheAudioThreadPushes)
{
    MeterMessaging m(8);
    constexpr uint32_t size = 256;
    std::size_t delivered = 0;
    bool whole = true;
    auto handler = [&](const MeterData& d) {
        const auto& r = dynamic_cast<const Record&>(d);
        whole = whole && r.mSize == size && r.mData[size - 1] == 1.0f;
        ++delivered;
    };
    m.subscribe(2, 1, handler, size);
    m.open();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> block(size, 1.0f);
        const float* p = block.data();
        while (!stop)
            m.pushBlock(2, 1, p, size);
    });
    for (int i = 0; i < 300; ++i)
    {
        m.subscribe(2, 1, handler, size);
        m.dispatch();
    }
    // The channel still works after all those replacements.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::size_t before = delivered;
    while (delivered == before && std::chrono::steady_clock::now() < end)
        m.dispatch();
    stop = true;
    audio.join();
    EXPECT_GT(delivered, before);
    EXPECT_TRUE(whole);
}

} // namespace

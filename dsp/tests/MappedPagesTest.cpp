// Mapped storage made resident off the audio thread: the pages of a long ring are backed by the
// system before anyone writes them, without changing a sample, even while another thread writes;
// a block released meanwhile is let go safely; a stop request ends the work between pieces.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/QZVCircularBuffer.h"
#include "dsp/QZVZeroedStorage.h"

namespace {

// Pages of [p, p + bytes) the system has backed.
std::size_t residentPages(const void* p, std::size_t bytes)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(p), bytes, flags.data()) != 0)
        return 0;
    std::size_t n = 0;
    for (unsigned char f : flags)
        n += f & 1u;
    return n;
}

std::size_t pagesOf(std::size_t bytes)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page;
}

// A whole channel (both halves of the mirror) from its storage's start.
const double* channelStart(const QZVCircularBuffer<double>& ring, uint32_t c)
{
    return ring.getReadPointer(c) - ring.getReadPosition();
}

constexpr uint32_t kBlock = 4096;

// Block k of a test signal: a running count on channel 0, its negative on channel 1.
struct Signal
{
    std::vector<double> left = std::vector<double>(kBlock);
    std::vector<double> right = std::vector<double>(kBlock);
    const double* pointers[2] = {left.data(), right.data()};

    const double* const* block(uint64_t k)
    {
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            left[i] = double(k * kBlock + i + 1);
            right[i] = -left[i];
        }
        return pointers;
    }
};

// Nothing else in this program keeps mapped storage alive between tests.
void settle()
{
    QZVMappedPages::makeResident();
    ASSERT_EQ(QZVMappedPages::pendingBytes(), 0u);
}

TEST(MappedPages, ARingBecomesResidentAndKeepsWhatAnotherThreadWrites)
{
    settle();
    constexpr uint32_t length = 400000; // 6.4 MB of doubles per channel, with the mirror
    QZVCircularBuffer<double> ring(2, length, true);
    const std::size_t bytes = std::size_t(2) * length * sizeof(double);
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(residentPages(channelStart(ring, c), bytes), 0u) << "built without touching its pages";
    EXPECT_EQ(QZVMappedPages::pendingBytes(), 2 * bytes);

    // The audio thread's part: writing blocks while the pages are being backed, until told to stop.
    // Some pages are written before the work starts, the others while it runs or after.
    std::atomic<bool> stopWriting{false};
    std::atomic<uint64_t> written{0};
    std::thread writer([&] {
        Signal signal;
        uint64_t k = 0;
        while (!stopWriting.load())
        {
            ring.write(signal.block(k), 0, kBlock);
            written = ++k;
        }
    });
    while (written.load() < 8)
        std::this_thread::yield();
    const std::size_t made = QZVMappedPages::makeResident();
    stopWriting = true;
    writer.join();

    EXPECT_EQ(made, 2 * bytes);
    EXPECT_EQ(QZVMappedPages::pendingBytes(), 0u);
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(residentPages(channelStart(ring, c), bytes), pagesOf(bytes)) << "channel " << c;

    // The same writes on one thread give the same samples, in both halves of both channels.
    QZVCircularBuffer<double> reference(2, length, true);
    Signal signal;
    for (uint64_t k = 0; k < written.load(); ++k)
        reference.write(signal.block(k), 0, kBlock);
    for (uint32_t c = 0; c < 2; ++c)
    {
        const double* a = channelStart(ring, c);
        const double* b = channelStart(reference, c);
        uint32_t differ = 0;
        for (uint32_t i = 0; i < 2 * length; ++i)
            differ += a[i] != b[i];
        EXPECT_EQ(differ, 0u) << "channel " << c << " after " << written.load() << " blocks";
    }
}

// Rings built and released on one thread while another makes pages resident over and over: a
// released block leaves at once (never touched again, which the sanitizers watch), and a ring
// built meanwhile still starts all zeros.
TEST(MappedPages, RingsReleasedWhileTheirPagesAreBeingBackedLeaveSafely)
{
    settle();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load())
            QZVMappedPages::makeResident(&stop);
    });
    bool allZero = true;
    for (uint32_t round = 0; round < 40; ++round)
    {
        auto ring = std::make_unique<QZVCircularBuffer<float>>(2, 150000 + 4096 * round, true);
        if (round % 2 == 0)
            std::this_thread::yield();
        const float* p = ring->getReadPointer(round % 2) - ring->getReadPosition();
        for (uint32_t i = 0; i < 2 * ring->getLength(); i += 997)
            allZero = allZero && p[i] == 0.0f;
        ring.reset();
    }
    stop = true;
    worker.join();
    EXPECT_TRUE(allZero);
    EXPECT_EQ(QZVMappedPages::pendingBytes(), 0u);
}

TEST(MappedPages, AStopRequestLeavesTheBlocksForLater)
{
    settle();
    QZVCircularBuffer<float> ring(1, 300000, true);
    const std::size_t bytes = std::size_t(2) * 300000 * sizeof(float);
    std::atomic<bool> stop{true};
    EXPECT_EQ(QZVMappedPages::makeResident(&stop), 0u);
    EXPECT_EQ(QZVMappedPages::pendingBytes(), bytes);
    EXPECT_EQ(residentPages(ring.getReadPointer(0), bytes), 0u);
    stop = false;
    EXPECT_EQ(QZVMappedPages::makeResident(&stop), bytes);
    EXPECT_EQ(residentPages(ring.getReadPointer(0), bytes), pagesOf(bytes));
}

// Small rings live on the heap, zeroed when made: nothing to wait for, nothing entered.
TEST(MappedPages, SmallRingsAreNotEntered)
{
    settle();
    QZVCircularBuffer<float> ring(2, 1000, true);
    EXPECT_EQ(QZVMappedPages::pendingBytes(), 0u);
}

} // namespace

// A ring copied into its twin of the same length (a delay line's buffer switch, on the audio
// thread) keeps its own storage: the samples are copied in place, nothing is mapped or unmapped.
TEST(MappedPages, ACopyBetweenRingsOfOneLengthStaysInPlace)
{
    settle();
    constexpr uint32_t length = 100000;
    QZVCircularBuffer<double> from(2, length, true);
    QZVCircularBuffer<double> to(2, length, true);
    Signal signal;
    for (uint64_t k = 0; k < 30; ++k)
        from.write(signal.block(k), 0, kBlock);
    const double* storage[2] = {channelStart(to, 0), channelStart(to, 1)};
    const std::size_t pending = QZVMappedPages::pendingBytes();
    to = from;
    for (uint32_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(channelStart(to, c), storage[c]) << "channel " << c;
        const double* a = channelStart(from, c);
        const double* b = channelStart(to, c);
        EXPECT_TRUE(std::equal(a, a + 2 * length, b)) << "channel " << c;
    }
    EXPECT_EQ(to.getWritePosition(), from.getWritePosition());
    EXPECT_EQ(QZVMappedPages::pendingBytes(), pending);
}

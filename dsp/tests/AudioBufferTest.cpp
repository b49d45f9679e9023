// Multichannel audio buffers: stride and alignment, views and copies.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "dsp/QZVAudioBuffer.h"
#include "vector/QZVCPUDetect.h"
#include "vector/QZVKernel.h"

namespace {

// Checks how a multichannel buffer lays its channels out in one zeroed storage block, and when it
// owns that block or only points into another buffer's. The stride is the frame count rounded up
// to whole alignment units, which depend on the SIMD kernel installed when the buffer is built.
// The layout test therefore installs each kernel itself and resets it afterwards, while the other
// tests run with whatever kernel is current.
TEST(AudioBuffer, AlignmentUnitIsTheLeastCommonMultipleInElements)
{
    struct Case
    {
        uint32_t alignment, elementSize, unit;
    };
    for (const Case& c : {Case{16, 4, 4}, Case{16, 8, 2}, Case{32, 4, 8}, Case{32, 8, 4}, Case{64, 4, 16},
                          Case{64, 8, 8}, Case{4, 8, 1}, Case{8, 4, 2}})
        EXPECT_EQ(qzv::dsp::alignmentUnit(c.alignment, c.elementSize), c.unit)
            << c.alignment << " bytes, element " << c.elementSize;
}

// Runs f with the kernel of the given level installed, or skips when this processor lacks it.
template <typename F>
void withKernel(int level, F f)
{
    // GTEST_SKIP returns from this helper only, so a caller looping over cases goes on to the next
    // one.
    if (!vQZV_vSSETestInit(level, false))
        GTEST_SKIP() << "processor lacks level " << level;
    f();
    vQZV_wrapperReset();
}

TEST(AudioBuffer, StrideRoundsFramesUpToTheKernelAlignment)
{
    // Level 5 rounds to 4 floats or 2 doubles, level 7 to 8 floats or 4 doubles: 101 frames become
    // 104 and 102 at level 5, but 104 and 104 at level 7.
    struct Case
    {
        int level;
        uint32_t frames, floatStride, doubleStride;
    };
    for (const Case& c : {Case{5, 100, 100, 100}, Case{5, 101, 104, 102}, Case{7, 100, 104, 100},
                          Case{7, 101, 104, 104}, Case{5, 1, 4, 2}})
    {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << c.frames << " frames");
        withKernel(c.level, [&] {
            QZVAudioBuffer<float> f(2, c.frames);
            QZVAudioBuffer<double> d(3, c.frames);
            EXPECT_EQ(f.mStride, c.floatStride);
            EXPECT_EQ(d.mStride, c.doubleStride);
            EXPECT_EQ(f.mNumFrames, c.frames);
            EXPECT_EQ(f.getChannel(1) - f.getChannel(0), std::ptrdiff_t(c.floatStride));
            EXPECT_EQ(d.getChannel(2) - d.getChannel(0), std::ptrdiff_t(2 * c.doubleStride));
            const uintptr_t alignment = vQZV_currentSIMD->getAlignment();
            for (uint32_t ch = 0; ch < 3; ++ch)
                EXPECT_EQ(reinterpret_cast<uintptr_t>(d.getChannel(ch)) % alignment, 0u);
            // The bound is the stride, not the frame count, so the padding must be zero too.
            for (uint32_t i = 0; i < 2 * c.floatStride; ++i)
                EXPECT_EQ(f.mStorage[i], 0.0f);
        });
    }
}

TEST(AudioBuffer, SizingChannelsToNoFramesThrowsOutOfRange)
{
    try
    {
        QZVAudioBuffer<float> b(2, 0);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        // The exact text ties the exception to the array's bounds check, which EXPECT_THROW alone
        // could not do.
        EXPECT_STREQ(e.what(), "QZVArray::at() : index is out of range");
    }
    QZVAudioBuffer<double> b(2, 16);
    EXPECT_THROW(b.setSize(0), std::out_of_range);
    // No channel needs no storage.
    QZVAudioBuffer<double> none(0, 0);
    EXPECT_EQ(none.mNumChannels, 0u);
}

TEST(AudioBuffer, AViewPointsIntoItsSourceAndAssignmentKeepsItAView)
{
    QZVAudioBuffer<float> source(4, 10);
    source.getChannel(2)[3] = 7.0f;
    // The last argument is an exclusive end: channels 1 and 2 are viewed, so view channel 1 is
    // source channel 2, and the range 2 to 2 below is empty.
    QZVAudioBuffer<float> view(source, 1, 3);
    EXPECT_EQ(view.mNumChannels, 2u);
    // A view does not take over the frame count, so callers must pass the length themselves.
    EXPECT_EQ(view.mNumFrames, 0u);
    EXPECT_EQ(view.mStride, source.mStride);
    EXPECT_TRUE(view.mStorage.empty());
    EXPECT_EQ(view.getChannel(0), source.getChannel(1));
    EXPECT_EQ(view.getChannel(1)[3], 7.0f);
    EXPECT_EQ(QZVAudioBuffer<float>(source, 2, 2).mNumChannels, 0u);

    QZVAudioBuffer<float> target(1, 5);
    // The target gives up its own storage here and from then on depends on the source staying
    // alive.
    target = view;
    EXPECT_TRUE(target.mStorage.empty());
    ASSERT_EQ(target.mNumChannels, 2u);
    EXPECT_EQ(target.getChannel(1), source.getChannel(2));
}

TEST(AudioBuffer, AssigningAnOwningBufferCopiesDeeply)
{
    QZVAudioBuffer<double> source(2, 9);
    source.getChannel(1)[8] = 3.5;
    QZVAudioBuffer<double> copy(1, 1);
    copy = source;
    ASSERT_EQ(copy.mNumChannels, 2u);
    EXPECT_EQ(copy.mNumFrames, 9u);
    EXPECT_NE(copy.getChannel(1), source.getChannel(1));
    // The copied channel pointers must be spaced within the copy's own storage.
    EXPECT_EQ(copy.getChannel(1) - copy.getChannel(0), std::ptrdiff_t(copy.mStride));
    EXPECT_EQ(copy.getChannel(1)[8], 3.5);
    source.getChannel(1)[8] = 0.0;
    EXPECT_EQ(copy.getChannel(1)[8], 3.5);
    copy = copy; // self-assignment keeps everything
    EXPECT_EQ(copy.getChannel(1)[8], 3.5);
}

TEST(AudioBuffer, SetSizeReallocatesZeroed)
{
    QZVAudioBuffer<float> b(2, 8);
    b.getChannel(0)[0] = 1.0f;
    // Resizing keeps no samples: the 1 written above must be gone.
    b.setSize(20);
    EXPECT_EQ(b.mNumFrames, 20u);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 20; ++i)
            EXPECT_EQ(b.getChannel(c)[i], 0.0f);
}

} // namespace

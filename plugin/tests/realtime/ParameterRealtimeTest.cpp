// The host parameters' audio-thread paths under the realtime sanitizer: host automation (setValue,
// including the B-line following the A-line while "Pan Link A/B" is on), the cached reads the
// block processing makes, the momentary previous values and the MIDI-mapping value check.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/RealtimeCheck.h"
#include "plugin/tests/ParameterSetFixture.h"

TEST(ParameterRealtime, AutomationAndBlockReadsNeitherAllocateNorLock)
{
    ASSERT_TRUE(qzv::rt::checking());
    ParameterSet set;
    const auto link = std::size_t(indexOf("Pan Link A/B"));
    const auto aPan = std::size_t(indexOf("A: Panner"));
    const auto bPan = std::size_t(indexOf("B: Panner"));
    ASSERT_EQ(set[link].getValue(), 1.0f); // linked from the start

    float sum = 0.0f;
    {
        qzv::rt::RealtimeScope audio;
        for (int block = 0; block < 64; ++block)
        {
            const float n = float(block % 17) / 16.0f;
            for (std::size_t i = 0; i < parameterCount; ++i)
            {
                if (i != link)
                    set[i].setValue(n);
                sum += set[i].getValue();
                sum += set[i].getSnappedValue();
                sum += set[i].takeBlockPreviousValue();
                sum += set[i].isValueAllowed(set[i].getSnappedValue()) ? 1.0f : 0.0f;
            }
        }
        // Turning the link on again copies the sources into the followers.
        set[link].setValue(1.0f);
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_FLOAT_EQ(set[bPan].getValue(), 1.0f - set[aPan].getValue());

    {
        qzv::rt::RealtimeScope audio;
        // Turning the link off tells the host the followers' values: JUCE's listener lock, which
        // the design names for that notification.
        qzv::rt::AllowedBlocking listenerLock;
        set[link].setValue(0.0f);
    }
    EXPECT_TRUE(set[bPan].isActive());
}

TEST(ParameterRealtime, TheCheckerSeesAnAllocation)
{
    EXPECT_DEATH(
        {
            qzv::rt::RealtimeScope audio;
            auto* p = new WYNAudioParameter(0, 0.0f);
            delete p;
        },
        "Real-time violation");
}

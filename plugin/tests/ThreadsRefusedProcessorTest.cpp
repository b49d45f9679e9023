// The plug-in on a system that refuses to start threads (a host process at its thread or
// address-space limit): making and preparing the processor throws nothing into the host, it plays
// (its spring too), an "HQ Mode" change during playback is declined rather than leaving silence,
// and it goes away cleanly.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dsp/QZVSingleFunctionWorkThread.h"
#include "plugin/WYNAudioProcessor.h"
#include "plugin/tests/PluginTestSupport.h"

namespace threads_refused_processor {

TEST(ThreadsRefusedProcessor, ThePlugInIsMadeAndPlaysWithoutWorkerThreads)
{
    QZVSingleFunctionWorkThreadTesting::setThreadStartsFail(true);
    {
        std::unique_ptr<WYNAudioProcessor> processor;
        ASSERT_NO_THROW(processor = std::make_unique<WYNAudioProcessor>());
        const int block = 256;
        ASSERT_NO_THROW(processor->prepareToPlay(48000.0, block));
        processor->getParameterByIndex(15)->setValue(0.8f); // Spring Amount
        processor->getParameterByIndex(18)->setValue(1.0f); // Mix
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        double late = 0.0;
        for (int b = 0; b < 400; ++b)
        {
            buffer.clear();
            if (b % 100 == 0)
                buffer.setSample(0, 0, 1.0f), buffer.setSample(1, 0, 1.0f);
            if (b == 150)
                processor->getParameterByIndex(48)->setValue(1.0f); // HQ Mode, during playback
            processor->processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
                    if (b > 300)
                        late += double(buffer.getSample(c, i)) * double(buffer.getSample(c, i));
                }
        }
        EXPECT_GT(late, 0.0) << "silent after the declined HQ change";
        processor->releaseResources();
    }
    QZVSingleFunctionWorkThreadTesting::setThreadStartsFail(false);
}

} // namespace threads_refused_processor

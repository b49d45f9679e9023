/*
 * Drives one processor from three threads at once and checks that it ends in a consistent state.
 * The factory file is written and the processor prepared before the audio and host threads start,
 * and both loop until the stop flag is set. The final checks run only after both are joined, so
 * nothing changes the values while they are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "presets/tests/plugin/PresetTestSupport.h"
#include "productdef/WYValueCurves.h"

using namespace preset_test;

// The audio thread processes blocks and a host thread automates parameters while the message
// thread loads presets, undoes and redoes. Run under ThreadSanitizer too.
TEST_F(PresetHome, AudioAndHostThreadChangesDuringLoadsAndUndo)
{
    writeText(factoryFile(), presetFile(R"([{"presets": [
        {"name": "P0", "uuid": "p-0", "values": {"18": 50.0, "16": 50.0}},
        {"name": "P1", "uuid": "p-1", "values": {"18": 10.0, "16": 150.0}}]}])"));
    auto& processor = makeProcessor();
    processor.prepareToPlay(48000.0, 64);
    std::atomic<bool> stop{false};

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        while (!stop.load())
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
        }
    });
    std::thread host([&] {
        float v = 0.0f;
        while (!stop.load())
        {
            v = v > 1.0f ? 0.0f : v + 0.01f;
            processor.getParameterByIndex(3)->setValueNotifyingHost(v);
            processor.getParameterByIndex(18)->setValueNotifyingHost(1.0f - v);
        }
    });

    // Even rounds load p-1 and odd rounds p-0, so each load changes parameters 16 and 18.
    for (int round = 0; round < 40; ++round)
        run([&] {
            auto& presets = *processor.presetController();
            presets.loadPresetByUuid(round % 2 == 0 ? "p-1" : "p-0");
            processor.undoManager().undo();
            processor.undoManager().redo();
            processor.parameterManager().drainPendingChanges();
        });
    stop.store(true);
    audio.join();
    host.join();
    run([&] {
        // Each round ends with a redo after its undo, so the position is back at the end of the
        // list.
        EXPECT_EQ(processor.undoManager().mSets.size(), processor.undoManager().mPosition);
        EXPECT_GE(processor.undoManager().mSets.size(), 1u);
        // The host thread moves only 3 and 18, so 16 must still hold the current preset's value.
        EXPECT_FLOAT_EQ(normalisedToPlain(16, processor.getParameterByIndex(16)->getValue()),
                        processor.presetController()->mCurrent.get() == 1 ? 150.0f : 50.0f);
    });
}

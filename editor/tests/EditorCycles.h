#pragma once

// Opens and closes the editor again and again while a thread plays the processor in real time,
// every block inside the real-time bracket (which fails the program, in the real-time check
// builds, on any allocation, lock or wait of the audio path). Message thread; needs a display.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ui/tests/harness/GLTestWindow.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "platform/RealtimeCheck.h"
#include "plugin/WYNAudioProcessor.h"

struct EditorCycleResult
{
    long long blocks = 0;
    long long blocksWhileEditorsLived = 0;
    int framesInLastEditor = 0;
};

inline EditorCycleResult runEditorCycles(int cycles, int msPerEditor)
{
    EditorCycleResult result;
    WYNAudioProcessor processor;
    constexpr int kBlock = 256;
    processor.prepareToPlay(48000.0, kBlock);
    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(120.0);
            info.setPpqPosition(ppq);
            info.setIsPlaying(true);
            return info;
        }
        double ppq = 0.0;
    } head;
    processor.setPlayHead(&head);

    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    // The first blocks wait for the engine's loader and settle its lazy state: outside the bracket.
    for (int i = 0; i < 4; ++i)
        processor.processBlock(buffer, midi);

    std::atomic<bool> running{true};
    std::atomic<bool> editorLives{false};
    std::atomic<long long> blocks{0}, blocksWithEditor{0};
    std::thread audio([&] {
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample(0, i, (i % 64) == 0 ? 0.5f : 0.0f);
            {
                qzv::rt::RealtimeScope realtime;
                processor.processBlock(buffer, midi);
            }
            head.ppq += kBlock / 48000.0 * 2.0;
            ++blocks;
            if (editorLives.load())
                ++blocksWithEditor;
            next += std::chrono::microseconds(kBlock * 1'000'000 / 48000);
            std::this_thread::sleep_until(next);
        }
    });

    for (int c = 0; c < cycles; ++c)
    {
        // As a host opens it.
        std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
        auto* editor = dynamic_cast<WYNAudioProcessorEditor*>(created.get());
        if (editor == nullptr)
            break;
        editor->addToDesktop(0);
        editor->setVisible(true);
        editorLives.store(true);
        GLTestWindow::pump(msPerEditor);
        // The last one stays until it has drawn (the first frame paints every texture).
        for (int wait = 0; c == cycles - 1 && wait < 200 && editor->mFramesRendered.load() == 0; ++wait)
            GLTestWindow::pump(50);
        result.framesInLastEditor = int(editor->mFramesRendered.load());
        editorLives.store(false);
        created.reset();
    }
    GLTestWindow::pump(20);
    running.store(false);
    audio.join();
    processor.setPlayHead(nullptr);
    result.blocks = blocks.load();
    result.blocksWhileEditorsLived = blocksWithEditor.load();
    return result;
}

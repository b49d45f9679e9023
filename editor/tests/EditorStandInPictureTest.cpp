// The pictures an editor builds for common audio settings when the host's settings are of no use
// to them: built once, and kept while the host's record stays unusable.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "ui/tests/harness/GLTestWindow.h"
#include "engine/ProductEngine.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "editor/tests/EditorTestSupport.h"
#include "plugin/WYNAudioProcessor.h"

namespace
{
using StandInPictures = editor_window_test::EditorFixture;
}  // namespace

TEST_F(StandInPictures, AreBuiltOnceWhileTheAudioSettingsStayUnusable)
{
    // An engine that reports no block size: there are audio settings, and no picture can use them.
    mProcessor = std::make_unique<WYNAudioProcessor>(
        [product = makeProductEngineFactory()](const QZVAbstractDSP::HostConfig& config, uint32_t oversampling) {
            auto engine = product(config, oversampling);
            engine->mBlockSize = 0;
            return engine;
        });
    processor().prepareToPlay(48000.0, 256);
    const auto* record = processor().readAudioParamsForTimer();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->mDSPBlockSize, 0u);

    auto& editor = openEditor();
    auto& host = editor.mSketchHost;
    ASSERT_TRUE(tickUntil([&] { return host.mBuilds.load() >= 1; })) << "no stand-in pictures";
    // Forty frames on: nothing changes, so each is asked for.
    const auto target = editor.mFramesRendered.load() + 40;
    ASSERT_TRUE(tickUntil([&] {
        editor.requestFrame();
        return editor.mFramesRendered.load() >= target;
    }));
    EXPECT_EQ(host.mBuilds.load(), 1) << "rebuilt while the record stayed unusable";
    EXPECT_TRUE(host.withSketch([](WYNSketchAbstract* sketch) { return sketch != nullptr; }));
}

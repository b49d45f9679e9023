// The editor's tick and OpenGL frame in a real window on the test program's X server: the tree
// the tick publishes is drawn, the audio side's jobs reach the tick and the frame, a failing node
// costs only itself, and a context that never renders hands the window to JUCE's painting.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <atomic>

#include "ui/framework/WYNSkiaComponent.h"
#include "ui/tests/harness/GLTestWindow.h"
#include "editor/WYNAudioProcessorEditor.h"
#include "editor/tests/EditorTestSupport.h"
#include "plugin/WYNAudioProcessor.h"
#include "editor/tests/window/WindowGrab.h"
#include "editor/tests/window/WindowTestSupport.h"
#include "plugin/WYNEditorJobs.h"

namespace
{

std::vector<std::uint32_t> grab(juce::Component& window)
{
    return editor_window_test::grabWindowPixels(window);
}

struct Fill : WYNSkiaComponent::PainterBase
{
    explicit Fill(std::uint32_t c) : colour(c) {}
    void paint(qzv::gfx::Canvas* canvas) override { canvas->drawColor(colour); }
    std::uint32_t colour;
};

struct Failing : WYNSkiaComponent::PainterBase
{
    void paint(qzv::gfx::Canvas*) override { throw std::bad_alloc(); }
};

struct Box : WYNComponent
{
    explicit Box(std::shared_ptr<WYNSkiaComponent::PainterBase> p) { setPainter(std::move(p)); }
};

// A processor prepared for playback and its editor, shown on the desktop unless asked not to;
// preferences and presets in a folder of the test's own.
class EditorFrame : public editor_window_test::EditorFixture
{
protected:
    void open(bool show = true)
    {
        processor().prepareToPlay(48000.0, 256);
        if (show)
            openEditor();
        else
            mEditor = std::make_unique<WYNAudioProcessorEditor>(processor());
        editor = mEditor.get();
    }

    WYNAudioProcessorEditor* editor = nullptr;

    // Test boxes go into the content container, which must be in the window.
    void showContent()
    {
        if (editor->mContent.getParentComponent() == nullptr)
            editor->addAndMakeVisible(editor->mContent);
        if (editor->mContent.getWidth() == 0)
            editor->mContent.setBounds(editor->getLocalBounds());
    }

    // Ticks until n more frames were completed, asking for them (a tick asks for a frame only
    // when something changed).
    bool frames(int n)
    {
        const auto target = editor->mFramesRendered.load() + n;
        return tickUntil([&] {
            editor->requestFrame();
            return editor->mFramesRendered.load() >= target;
        });
    }

};

TEST_F(EditorFrame, TheTickPublishesTheTreeAndTheFrameDrawsItAndMeasuresItself)
{
    open();
    processor().getGPUUsage()->mEnabled.store(true);
    Box red(std::make_shared<Fill>(0xffd02020));
    red.setBounds(40, 30, 60, 40);
    editor->mContent.addAndMakeVisible(red);
    showContent();

    ASSERT_TRUE(frames(3)) << "no frames";
    EXPECT_EQ(editor->mGLState.load(), 2);
    EXPECT_GT(editor->mLastFrameStart.load(), 0);
    EXPECT_GT(processor().getGPUUsage()->mCount.load(), 0u);
    EXPECT_GE(processor().getGPUUsage()->mMean.load(), 0.0f);
    // The new context handed its renderer and version to the diagnostics: Mesa's software
    // renderer here, with its version text in brackets.
    const juce::String opengl = editor->collectDiagnosticInfo(false).at("opengl");
    EXPECT_TRUE(opengl.containsIgnoreCase("llvmpipe")) << opengl;
    EXPECT_TRUE(opengl.contains("(") && opengl.contains(")")) << opengl;

    const auto px = grab(*editor);
    ASSERT_EQ(px.size(), std::size_t(editor->getWidth() * editor->getHeight()));
    EXPECT_TRUE(GLTestWindow::writePng(px, editor->getWidth(), editor->getHeight(),
                                       window_test::pngPath("editor_frame_box.png")));
    EXPECT_EQ(GLTestWindow::pixelAt(px, editor->getWidth(), 70, 50), 0xffd02020u);
    EXPECT_NE(GLTestWindow::pixelAt(px, editor->getWidth(), 5, 5), 0xffd02020u);
    editor->mContent.removeChildComponent(&red);
}

// Of the pixels where the layouts as JUCE paints them in software at the window's size differ
// clearly from the same layouts upside down, the share the window shows as painted (within a
// step or two per channel). A picture drawn upside down or not at all scores near 0; the
// components in front hide part of it.
double shareShowingLayouts(WYNAudioProcessorEditor& editor, const std::vector<std::uint32_t>& px)
{
    const int w = editor.getWidth(), h = editor.getHeight();
    juce::Image reference(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    paintLayoutIntoImage(editor.mAdvancedLayout, reference, editor.mContentScale.load());
    paintLayoutIntoImage(editor.mLayout, reference, editor.mContentScale.load());
    const auto distance = [](juce::Colour a, std::uint32_t b) {
        return std::max({std::abs(int((b >> 16) & 0xff) - int(a.getRed())),
                         std::abs(int((b >> 8) & 0xff) - int(a.getGreen())),
                         std::abs(int(b & 0xff) - int(a.getBlue()))});
    };
    std::size_t telling = 0, same = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const juce::Colour expected = reference.getPixelAt(x, y);
            if (expected.getAlpha() != 0xff || distance(expected, reference.getPixelAt(x, h - 1 - y).getARGB()) <= 16)
                continue;
            ++telling;
            if (distance(expected, GLTestWindow::pixelAt(px, w, x, y)) <= 2)
                ++same;
        }
    return telling > 0 ? double(same) / double(telling) : 0.0;
}

TEST_F(EditorFrame, TheTickPaintsTheBackgroundAndTheFrameUploadsItOnlyWhenItChanges)
{
    open();
    ASSERT_TRUE(frames(2)) << "no frames";
    // The tick painted the layouts once, at the window's physical size (one pixel per pixel on
    // the test's X server), and the frame holds that picture.
    const std::uint64_t first = editor->mBackgroundSerial;
    ASSERT_GT(first, 0u);
    EXPECT_EQ(editor->mBackgroundSize.width, editor->getWidth());
    EXPECT_EQ(editor->mBackgroundSize.height, editor->getHeight());
    EXPECT_TRUE(tickUntil([&] { return editor->mUploadedBackground == first; }));

    // Nothing changed: neither side paints or uploads it again.
    ASSERT_TRUE(frames(3));
    EXPECT_EQ(editor->mBackgroundSerial, first);
    EXPECT_EQ(editor->mUploadedBackground.load(), first);

    // What the window shows behind the components is that picture.
    const auto px = grab(*editor);
    ASSERT_EQ(px.size(), std::size_t(editor->getWidth() * editor->getHeight()));
    EXPECT_GT(shareShowingLayouts(*editor, px), 0.8) << "the layouts are missing or drawn upside down";

    // A change of the layouts (language, theme, hidden controls) paints and uploads a new one.
    editor->mBackgroundDirty.store(true);
    editor->timerCallback();
    EXPECT_EQ(editor->mBackgroundSerial, first + 1);
    EXPECT_TRUE(tickUntil([&] { return editor->mUploadedBackground == first + 1; }));
}

TEST_F(EditorFrame, TheBackgroundIsPaintedBeforeTheWindowShows)
{
    // Built but not on the desktop: the picture waits for the first frame already, at the
    // editor's size times the main display's scale (one on the test's X server), so that frame
    // does not go out without its background.
    open(false);
    EXPECT_TRUE(editor->mBackgroundPicture.hasNewValue());
    EXPECT_EQ(editor->mBackgroundSerial, 1u);
    EXPECT_EQ(editor->mBackgroundSize.width, editor->getWidth());
    EXPECT_EQ(editor->mBackgroundSize.height, editor->getHeight());
}

// The editor's own timer ticks here, as in a host. Waits are for conditions; the only measured
// stretch is the second without frames the test is about.
TEST_F(EditorFrame, NothingChangingDrawsNoFrameAndOneChangeDrawsItOnScreen)
{
    open();
    const auto quietFor = [&](std::chrono::milliseconds span, std::chrono::milliseconds timeout) {
        // True once no frame was drawn for `span` while the timer ticked.
        const auto end = std::chrono::steady_clock::now() + timeout;
        auto seen = editor->mFramesRendered.load();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end)
        {
            GLTestWindow::pump(20);
            const auto now = editor->mFramesRendered.load();
            if (now != seen)
            {
                seen = now;
                since = std::chrono::steady_clock::now();
            }
            else if (std::chrono::steady_clock::now() - since >= span && now > 0)
                return true;
        }
        return false;
    };
    // The first frames paint every texture and the pictures settle (values fade in); then the
    // window stays as it is, and a full second of ticks draws nothing.
    ASSERT_TRUE(quietFor(std::chrono::milliseconds(1000), std::chrono::seconds(60))) << "frames never stopped";
    const auto settled = editor->mFramesRendered.load();
    const std::uint64_t ticksBefore = editor->mFramesRequested.load();
    ASSERT_TRUE(quietFor(std::chrono::milliseconds(1000), std::chrono::seconds(30)));
    EXPECT_EQ(editor->mFramesRendered.load(), settled);
    EXPECT_EQ(editor->mFramesRequested.load(), ticksBefore) << "a tick asked for a frame with nothing changed";
    const auto before = grab(*editor);
    ASSERT_EQ(before.size(), std::size_t(editor->getWidth() * editor->getHeight()));
    EXPECT_TRUE(GLTestWindow::writePng(before, editor->getWidth(), editor->getHeight(),
                                       window_test::pngPath("editor_frame_quiet.png")));

    // One change from the host ("Mix"): at least one frame, and the window shows the new value.
    WYNControl& mix = *editor->mControls.at(18);
    const auto area = editor->getLocalArea(&mix, mix.getLocalBounds());
    const auto differs = [&](const std::vector<std::uint32_t>& px) {
        int n = 0;
        for (int y = std::max(0, area.getY()); y < std::min(editor->getHeight(), area.getBottom()); ++y)
            for (int x = std::max(0, area.getX()); x < std::min(editor->getWidth(), area.getRight()); ++x)
                n += GLTestWindow::pixelAt(px, editor->getWidth(), x, y) !=
                     GLTestWindow::pixelAt(before, editor->getWidth(), x, y);
        return n;
    };
    ASSERT_FALSE(area.isEmpty());
    processor().getParameterByIndex(18)->setValueNotifyingHost(mix.getValue() < 0.5f ? 0.9f : 0.1f);
    std::vector<std::uint32_t> after;
    EXPECT_TRUE(GLTestWindow::pumpUntil([&] {
        if (editor->mFramesRendered.load() == settled)
            return false;
        after = grab(*editor);
        return after.size() == before.size() && differs(after) > 20;
    })) << "the window never showed the change";
    EXPECT_GT(editor->mFramesRendered.load(), settled) << "the change drew no frame";
    ASSERT_EQ(after.size(), before.size());
    EXPECT_GT(differs(after), 20) << "the window does not show the new value";
    EXPECT_TRUE(GLTestWindow::writePng(after, editor->getWidth(), editor->getHeight(),
                                       window_test::pngPath("editor_frame_after_change.png")));
    // And it settles again.
    EXPECT_TRUE(quietFor(std::chrono::milliseconds(1000), std::chrono::seconds(60)));
}

TEST_F(EditorFrame, AThrowingPainterCostsOnlyItsNodeAndIsCounted)
{
    open();
    Box failing(std::make_shared<Failing>());
    Box green(std::make_shared<Fill>(0xff20c040));
    failing.setBounds(10, 10, 30, 30);
    green.setBounds(60, 10, 30, 30);
    editor->mContent.addAndMakeVisible(failing);
    editor->mContent.addAndMakeVisible(green);
    showContent();

    ASSERT_TRUE(frames(3));
    EXPECT_GT(editor->mFrameFailures.load(), 0);
    EXPECT_EQ(editor->mGLState.load(), 2);
    const auto px = grab(*editor);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(GLTestWindow::pixelAt(px, editor->getWidth(), 75, 25), 0xff20c040u);
    editor->mContent.removeChildComponent(&failing);
    editor->mContent.removeChildComponent(&green);
}

TEST_F(EditorFrame, TheAudioThreadsTempoReachesTheTickAndAResetReachesTheFrame)
{
    open();
    ASSERT_TRUE(frames(1));
    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(133.0);
            info.setPpqPosition(8.0);
            info.setIsPlaying(true);
            return info;
        }
    } head;
    processor().setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor().processBlock(buffer, midi);
    processor().setPlayHead(nullptr);

    // The tick runs the tempo job and, at its end, marks the change as seen.
    ASSERT_EQ(processor().editorTimerJobs().pending(), 1);
    editor->timerCallback();
    EXPECT_EQ(editor->mHostTempo.value, 133.0);
    EXPECT_FALSE(editor->mHostTempo.changed);
    EXPECT_EQ(processor().editorTimerJobs().pending(), 0);

    // The frame runs the position and playing jobs, and then a reset's.
    EXPECT_TRUE(tickUntil([&] { return processor().editorRenderJobs().pending() == 0; }));
    // The reset and the count of waiting jobs run as a job of the OpenGL thread itself, between
    // two of its frames: no frame can take the reset's job before it is counted.
    std::atomic<int> pendingAfterReset{-1};
    editor->mGLContext.executeOnGLThread(
        [&](juce::OpenGLContext&) {
            processor().reset();
            pendingAfterReset.store(processor().editorRenderJobs().pending());
        },
        false);
    ASSERT_TRUE(tickUntil([&] { return pendingAfterReset.load() >= 0; })) << "the OpenGL thread ran no job";
    EXPECT_EQ(pendingAfterReset.load(), 1);
    EXPECT_TRUE(tickUntil([&] { return processor().editorRenderJobs().pending() == 0; }));
}

TEST_F(EditorFrame, AContextThatNeverRendersHandsTheWindowToJucePainting)
{
    // Not on the desktop yet: the context gets no window and renders nothing.
    open(false);
    editor->timerCallback();
    EXPECT_EQ(editor->mGLState.load(), 0);
    EXPECT_EQ(editor->mFramesRendered.load(), 0);
    // Long enough without a frame:
    editor->mFrameWaitStart = 1;
    editor->timerCallback();
    EXPECT_EQ(editor->mGLState.load(), 1);
    editor->timerCallback();
    EXPECT_EQ(editor->mGLState.load(), 1);

    // Shown now, the window is JUCE's to paint: no frame, and the layouts (background and labels)
    // are there, not a blank window.
    editor->addToDesktop(0);
    editor->setVisible(true);
    std::vector<std::uint32_t> px;
    const auto painted = [&] {
        px = grab(*editor);
        return px.size() == std::size_t(editor->getWidth() * editor->getHeight())
               && std::set<std::uint32_t>(px.begin(), px.end()).size() > 20u;
    };
    EXPECT_TRUE(tickUntil(painted)) << "JUCE never painted the window";
    EXPECT_EQ(editor->mFramesRendered.load(), 0);
    EXPECT_FALSE(editor->mGLContext.isAttached());
    ASSERT_EQ(px.size(), std::size_t(editor->getWidth() * editor->getHeight()));
    EXPECT_TRUE(GLTestWindow::writePng(px, editor->getWidth(), editor->getHeight(),
                                       window_test::pngPath("editor_frame_watchdog.png")));
    std::set<std::uint32_t> colours(px.begin(), px.end());
    EXPECT_GT(colours.size(), 20u);
    EXPECT_NE(GLTestWindow::pixelAt(px, editor->getWidth(), 20, 200), 0xff000000u);
}

TEST_F(EditorFrame, AFirstFrameUnderWayIsWaitedForHoweverLong)
{
    // Not on the desktop: no frame of the context's own begins or ends here.
    open(false);
    editor->timerCallback();
    // A first frame began long ago and has not finished (a starved machine's software renderer):
    // the context works, so the tick keeps waiting rather than hand the window to JUCE's painting,
    // which has no controls.
    editor->mLastFrameStart.store(1);
    editor->mFrameWaitStart = 1;
    for (int tick = 0; tick < 3; ++tick)
        editor->timerCallback();
    EXPECT_EQ(editor->mGLState.load(), 0);
    // Still attached (isAttached() says false until a context is made, which needs a window).
    EXPECT_EQ(editor->mGLContext.getTargetComponent(), static_cast<juce::Component*>(editor));
}

TEST_F(EditorFrame, AValueSetByTheHostReachesItsControlWithinTwoTicks)
{
    open();
    ASSERT_TRUE(frames(1));
    // "A: Time" and "Mix", automated as a host does it (from outside the editor).
    for (const int index : {2, 18})
    {
        WYNControl& control = *editor->mControls.at(std::size_t(index));
        const float target = control.getValue() < 0.5f ? 0.875f : 0.125f;
        processor().getParameterByIndex(index)->setValueNotifyingHost(target);
        editor->timerCallback();
        editor->timerCallback();
        EXPECT_NEAR(control.getValue(), target, 1e-6f) << index;
    }
}

TEST_F(EditorFrame, AContextThatRendersIsNeverGivenUp)
{
    open();
    ASSERT_TRUE(frames(1));
    editor->mFrameWaitStart = 1;
    editor->timerCallback();
    EXPECT_EQ(editor->mGLState.load(), 2);
    EXPECT_TRUE(editor->mGLContext.isAttached());
}

} // namespace

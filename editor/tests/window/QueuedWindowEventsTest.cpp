// Input that JUCE's OpenGL thread read off the shared X connection waits in Xlib's queue, where
// JUCE's message loop, which waits on the socket, does not look. The editor's own tick hands it to
// JUCE: each case leaves its events in that queue, with nothing more on the socket, and only the
// editor's timer running, and waits (bounded only against a hang) for JUCE to handle them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "controls/WYNSlider.h"
#include "ui/tests/harness/GLTestWindow.h"
#include "editor/tests/EditorTestSupport.h"
#include "editor/tests/window/JuceXQueue.h"

namespace
{
using editor_window_test::QueuedPointerEvent;
constexpr int kWait = 30000;  // bounds a hang only

// What JUCE made of the pointer events, anywhere in the editor.
struct Seen : juce::MouseListener
{
    std::vector<juce::Point<int>> moves, downs, ups;
    static juce::Point<int> at(const juce::MouseEvent& e)
    {
        return e.eventComponent->localPointToGlobal(e.position).roundToInt();
    }
    void mouseMove(const juce::MouseEvent& e) override { moves.push_back(at(e)); }
    void mouseEnter(const juce::MouseEvent& e) override { moves.push_back(at(e)); }
    void mouseDown(const juce::MouseEvent& e) override { downs.push_back(at(e)); }
    void mouseUp(const juce::MouseEvent& e) override { ups.push_back(at(e)); }
};

class QueuedWindowEvents : public editor_window_test::EditorFixture
{
protected:
    // Points in the editor, each on a slider of its own (a click there is a plain press and
    // release, and clicks far apart make no double click); in the editor's coordinates.
    std::vector<juce::Point<int>> sliderPoints()
    {
        auto& e = *mEditor;
        std::vector<juce::Point<int>> points;
        for (const auto& control : e.mControls)
            if (auto* slider = dynamic_cast<WYNSlider*>(control.get()); slider != nullptr && slider->isShowing())
            {
                const auto p = e.getLocalPoint(slider, slider->getLocalBounds().getCentre());
                if (e.getComponentAt(p) == slider)
                    points.push_back(p);
            }
        return points;
    }
};

// Runs the message loop (and with it the editor's timer) until pred holds; the last answer.
template <typename Pred>
bool waitUntil(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!pred() && std::chrono::steady_clock::now() < end)
        GLTestWindow::pump(2);
    return pred();
}

struct Case
{
    const char* name;
    std::vector<QueuedPointerEvent::Kind> events;
    std::size_t moves, downs, ups;
};

TEST_F(QueuedWindowEvents, TheEditorsTickHandsEventsLeftInXlibsQueueToJuce)
{
    const std::vector<Case> cases{
        {"a move", {QueuedPointerEvent::kMotion}, 1, 0, 0},
        {"a click", {QueuedPointerEvent::kPress, QueuedPointerEvent::kRelease}, 0, 1, 1},
        {"a move and a click", {QueuedPointerEvent::kMotion, QueuedPointerEvent::kPress, QueuedPointerEvent::kRelease},
         1, 1, 1},
    };
    auto& e = openEditor();
    ASSERT_TRUE(tickUntil([&] { return e.mFramesRendered.load() > 0; }));
    const auto points = sliderPoints();
    ASSERT_GE(points.size(), cases.size());
    auto* peer = e.getPeer();
    ASSERT_NE(peer, nullptr);

    Seen seen;
    e.addMouseListener(&seen, true);
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // Far apart from the last case's point.
        const auto point = points[i * (points.size() - 1) / std::max<std::size_t>(1, cases.size() - 1)];
        const auto physical = peer->getComponent().getLocalPoint(&e, point) * peer->getPlatformScaleFactor();
        const auto global = e.localPointToGlobal(point);
        // The editor idle first: no frame asked for and none wanted (a frame's X traffic would
        // wake JUCE's loop by itself).
        ASSERT_TRUE(waitUntil(
            [&] { return e.mFramesRequested.load() == e.mFramesAnswered.load() && !e.mFrameWanted.load(); }));
        seen.moves.clear();
        seen.downs.clear();
        seen.ups.clear();
        std::vector<QueuedPointerEvent> events;
        for (auto kind : c.events)
            events.push_back({kind, physical.x, physical.y});
        ASSERT_TRUE(editor_window_test::queueBehindSocket(peer->getNativeHandle(), events));
        // Only the message loop and the editor's own timer from here on.
        const auto done = [&] {
            return seen.moves.size() >= c.moves && seen.downs.size() == c.downs && seen.ups.size() == c.ups &&
                   editor_window_test::queuedOnJuceDisplay() == 0;
        };
        EXPECT_TRUE(waitUntil(done)) << seen.moves.size() << " moves, " << seen.downs.size() << " presses, "
                                     << seen.ups.size() << " releases seen; "
                                     << editor_window_test::queuedOnJuceDisplay() << " still queued";
        for (const auto& p : seen.downs)
            EXPECT_EQ(p, global);
        for (const auto& p : seen.ups)
            EXPECT_EQ(p, global);
        if (c.moves > 0 && !seen.moves.empty())
        {
            EXPECT_EQ(seen.moves.back(), global);
        }
    }
    e.removeMouseListener(&seen);
}
}  // namespace

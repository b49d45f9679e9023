#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

// A real window with a JUCE OpenGL context on the test's private X server. The test's main thread
// is JUCE's message thread; the renderer callbacks run on JUCE's OpenGL thread. Every wait pumps
// the message queue, so the window gets mapped and resized while the test waits.
class GLTestWindow : private juce::OpenGLRenderer
{
public:
    struct Callbacks
    {
        std::function<void()> created;   // OpenGL thread, once the context exists
        std::function<void()> render;    // OpenGL thread, every frame
        std::function<void()> closing;   // OpenGL thread, before the context goes
        std::function<void(juce::Graphics&)> paint;  // message thread, when JUCE paints the window
    };

    // Bounds every wait on a window or a thread against a hang, never a wait a passing test
    // relies on: under a sanitizer on a loaded machine a step takes many times longer.
    static constexpr int kWaitLimitMs = 30000;

    GLTestWindow(int width, int height, Callbacks callbacks);
    ~GLTestWindow() override;

    // Waits until the context was created (true) or the time ran out.
    bool waitForContext(int timeoutMs = kWaitLimitMs);
    // Asks for one frame and waits until it has been rendered; false on timeout.
    bool renderFrame(int timeoutMs = kWaitLimitMs);
    // Runs f on the OpenGL thread with the context current and waits for it.
    void runOnGL(std::function<void()> f);
    // Detaches the context: JUCE paints the window by itself from now on.
    void detach();
    // Runs the message loop until done() holds: true as soon as it does, false once limitMs ran
    // out (the caller fails the test then). eachTurn, when given, runs on every turn done does
    // not hold yet, before the queue is dispatched (a timer the test drives itself, a repaint).
    [[nodiscard]] static bool pumpUntil(const std::function<bool()>& done, int limitMs = kWaitLimitMs,
                                        const std::function<void()>& eachTurn = {});
    // Gives c the keyboard focus and waits until it has it, asking again while its window cannot
    // take it yet (JUCE focuses only a window the X server shows).
    [[nodiscard]] static bool focus(juce::Component& c, int limitMs = kWaitLimitMs);
    // Dispatches the messages already queued, without waiting for more.
    static void dispatchPending();
    // Dispatches messages for about ms milliseconds. Only for a test that shows that nothing
    // happens for a while, or that must let real time pass (JUCE's double-click timeout); any
    // other wait is a pumpUntil.
    static void pump(int ms);

    // The pixels of the next rendered frame (after the render callback), read from the
    // framebuffer as 0xAARRGGBB, top row first.
    std::vector<std::uint32_t> captureFrame(int timeoutMs = kWaitLimitMs);
    // The window's pixels as the X server has them (what a user sees), 0xAARRGGBB, top row first.
    std::vector<std::uint32_t> grabFromServer();
    static std::uint32_t pixelAt(const std::vector<std::uint32_t>& pixels, int width, int x, int y);
    // Writes pixels (0xAARRGGBB, top row first) as a PNG; false on failure.
    static bool writePng(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& path);

    juce::OpenGLContext& context() noexcept { return mContext; }
    juce::Component& component() noexcept;
    int width() const noexcept { return mWidth; }
    int height() const noexcept { return mHeight; }
    int framesRendered() const noexcept { return mFrames.load(); }

private:
    class Host;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    int mWidth;
    int mHeight;
    Callbacks mCallbacks;
    std::unique_ptr<Host> mComponent;
    juce::OpenGLContext mContext;
    std::atomic<bool> mCreated{false};
    std::atomic<int> mFrames{0};
    std::atomic<bool> mCaptureRequested{false};
    std::mutex mCaptureMutex;
    std::vector<std::uint32_t> mCaptured;
};

// Where tests put the pictures people look at: $QZV_TEST_OUTPUT_DIR, else the working folder.
std::string testOutputPath(const std::string& fileName);

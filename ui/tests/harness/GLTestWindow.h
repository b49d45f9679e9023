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

    GLTestWindow(int width, int height, Callbacks callbacks);
    ~GLTestWindow() override;

    // Waits until the context was created (true) or the time ran out.
    bool waitForContext(int timeoutMs = 15000);
    // Asks for one frame and waits until it has been rendered; false on timeout.
    bool renderFrame(int timeoutMs = 10000);
    // Runs f on the OpenGL thread with the context current and waits for it.
    void runOnGL(std::function<void()> f);
    // Detaches the context: JUCE paints the window by itself from now on.
    void detach();
    // Dispatches pending messages for about ms milliseconds.
    static void pump(int ms);

    // The pixels of the next rendered frame (after the render callback), read from the
    // framebuffer as 0xAARRGGBB, top row first.
    std::vector<std::uint32_t> captureFrame(int timeoutMs = 10000);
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

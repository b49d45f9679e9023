/*
 * Opens a real desktop window with an OpenGL context and lets a test step it frame by frame. The
 * calling thread dispatches JUCE's messages in short slices and asks for repaints, while JUCE's
 * OpenGL thread runs the renderer callbacks. The two meet in a created flag, a frame counter, a
 * capture request and a pixel buffer behind a mutex. A test waits for the context first and then
 * renders or captures; frames come back from GL or from the X server, both as 0xAARRGGBB with the
 * top row first.
 */
#include "ui/tests/harness/GLTestWindow.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <X11/Xlib.h>
#include <X11/Xutil.h>


namespace juce
{
// JUCE's own one-message dispatch on Linux (what its modal loops use), declared here because the
// plug-in build leaves modal loops off and so does not declare it publicly.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

class GLTestWindow::Host : public juce::Component
{
public:
    // Keeps a reference to the window's own callback instead of a copy, so the window's callbacks
    // must outlive this component.
    explicit Host(std::function<void(juce::Graphics&)>& paintFn) : mPaint(paintFn) { setOpaque(true); }
    void paint(juce::Graphics& g) override
    {
        if (mPaint)
            mPaint(g);
        else
            g.fillAll(juce::Colours::black);
    }

private:
    std::function<void(juce::Graphics&)>& mPaint;
};

GLTestWindow::GLTestWindow(int width, int height, Callbacks callbacks)
    : mWidth(width), mHeight(height), mCallbacks(std::move(callbacks))
{
    mComponent = std::make_unique<Host>(mCallbacks.paint);
    mComponent->setBounds(0, 0, width, height);
    mComponent->addToDesktop(0);
    mComponent->setVisible(true);
    // The renderer, the version and the painting modes are set before attachTo, since attaching
    // starts the context with them. With continuous repainting off, frames are drawn on request,
    // which lets renderFrame wait for a new one.
    mContext.setRenderer(this);
    mContext.setOpenGLVersionRequired(juce::OpenGLContext::openGL3_2);
    mContext.setComponentPaintingEnabled(false);
    mContext.setContinuousRepainting(false);
    mContext.attachTo(*mComponent);
}

GLTestWindow::~GLTestWindow()
{
    // Detaching comes first: it stops the rendering and runs the closing callback while the
    // component and the callbacks still exist. The last pump handles messages left over from
    // closing the window.
    mContext.detach();
    mComponent->removeFromDesktop();
    mComponent.reset();
    pump(20);
}

void GLTestWindow::pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The queue is drained at least once, even for 0 ms.
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
}

juce::Component& GLTestWindow::component() noexcept
{
    return *mComponent;
}

bool GLTestWindow::waitForContext(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!mCreated.load() && std::chrono::steady_clock::now() < end)
    {
        // Asked for again on each round, with messages dispatched in between, because the window
        // has to be shown before its context can come up.
        mContext.triggerRepaint();
        pump(5);
    }
    return mCreated.load();
}

bool GLTestWindow::renderFrame(int timeoutMs)
{
    const int before = mFrames.load();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (mFrames.load() == before && std::chrono::steady_clock::now() < end)
    {
        mContext.triggerRepaint();
        pump(2);
    }
    return mFrames.load() != before;
}

void GLTestWindow::runOnGL(std::function<void()> f)
{
    // The final true blocks until f has run, which is why f may be captured by reference.
    mContext.executeOnGLThread([&f](juce::OpenGLContext&) { f(); }, true);
}

void GLTestWindow::detach()
{
    mContext.detach();
    mComponent->repaint();
}

std::vector<std::uint32_t> GLTestWindow::captureFrame(int timeoutMs)
{
    // Set before the frame is requested, so that the frame waited for finds it. A timeout gives an
    // empty vector.
    mCaptureRequested = true;
    if (!renderFrame(timeoutMs))
        return {};
    std::lock_guard lock(mCaptureMutex);
    return mCaptured;
}

std::vector<std::uint32_t> GLTestWindow::grabFromServer()
{
    std::vector<std::uint32_t> out;
    auto* peer = mComponent->getPeer();
    if (peer == nullptr)
        return out;
    // Uses a connection of its own, so the image is what the server holds for the window,
    // independent of GL's read-back.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return out;
    XSync(display, False);
    const auto window = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()));
    if (XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight),
                                  AllPlanes, ZPixmap))
    {
        out.resize(static_cast<std::size_t>(mWidth * mHeight));
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                out[static_cast<std::size_t>(y * mWidth + x)] = 0xff000000u | (XGetPixel(image, x, y) & 0xffffffu);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
}

std::uint32_t GLTestWindow::pixelAt(const std::vector<std::uint32_t>& pixels, int width, int x, int y)
{
    // Rows follow one another: at width 64, the pixel x = 3, y = 2 is number 2 * 64 + 3 = 131. An
    // index past the end throws.
    return pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
}

bool GLTestWindow::writePng(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& path)
{
    juce::Image image(juce::Image::ARGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y, juce::Colour(pixelAt(pixels, width, x, y)));
    juce::File file(path);
    // JUCE's output stream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

void GLTestWindow::newOpenGLContextCreated()
{
#if defined(__SANITIZE_ADDRESS__)
    // The system libraries behind the frames (Mesa, Cairo, pixman) keep per-thread state for
    // JUCE's OpenGL thread that the leak checker reports, without a usable stack, once that thread
    // has ended. Allocations on this thread are left out of the leak report; the sanitizers still
    // check every access, and the main thread's allocations stay leak-checked.
    __lsan_disable();
#endif
    if (mCallbacks.created)
        mCallbacks.created();
    // Set after the callback, so once waitForContext returns true the created callback has
    // finished.
    mCreated = true;
}

void GLTestWindow::renderOpenGL()
{
    using namespace juce::gl;
    if (mCallbacks.render)
        mCallbacks.render();
    // Taking the request and clearing it in one step means one request yields one capture.
    if (mCaptureRequested.exchange(false))
    {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(mWidth * mHeight * 4));
        // The render callback may leave another framebuffer bound; the window's own, 0, is read
        // and the earlier binding put back.
        GLint previousFramebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
        std::vector<std::uint32_t> argb(static_cast<std::size_t>(mWidth * mHeight));
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
            {
                // GL's rows start at the bottom.
                const std::uint8_t* p = &rgba[static_cast<std::size_t>(((mHeight - 1 - y) * mWidth + x) * 4)];
                argb[static_cast<std::size_t>(y * mWidth + x)] =
                    (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
            }
        std::lock_guard lock(mCaptureMutex);
        mCaptured = std::move(argb);
    }
    // Counted last, so a thread that sees the new number also finds the capture stored.
    ++mFrames;
}

void GLTestWindow::openGLContextClosing()
{
    if (mCallbacks.closing)
        mCallbacks.closing();
}

std::string testOutputPath(const std::string& fileName)
{
    // Unset or empty, the variable leaves the bare file name, which is relative to the working
    // directory.
    const char* dir = std::getenv("QZV_TEST_OUTPUT_DIR");
    return (dir != nullptr && *dir != 0 ? std::string(dir) + "/" : std::string()) + fileName;
}

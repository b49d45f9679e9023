/*
 * Shows a plug-in's editor in a real X11 window, drives it with synthetic mouse and keyboard
 * input, and reads its pixels back from the X server. open() builds the window and waits until the
 * server has mapped it; pictures and input need that window and report a failure or come back
 * empty without it. The helpers reach the server over short-lived connections of their own, apart
 * from JUCE's, so they see what the server holds. Pauses between steps go through pump(), which
 * dispatches messages so that the editor can react. Meanwhile startAudio() can run a second thread
 * that processes live blocks at the pace of real time until stopAudio() joins it.
 */
#include "app/qzv_host/EditorSession.h"
#include "platform/NumberText.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

namespace qzv::host
{

// A borderless top-level window that takes the editor's size, as a host's plug-in window does.
class EditorSession::Window final : public juce::Component, private juce::ComponentListener
{
public:
    // Takes ownership of the editor. The window has its size before addToDesktop creates the
    // native window. The listener hears the editor, not this window, so the setSize here does not
    // reach componentMovedOrResized and the embedded views are fitted by hand at the end.
    explicit Window(juce::AudioProcessorEditor* editor) : mEditor(editor)
    {
        setOpaque(true);
        addAndMakeVisible(*mEditor);
        mEditor->addComponentListener(this);
        // At least 1 x 1, because X refuses to create a window with a zero side.
        setSize(std::max(1, mEditor->getWidth()), std::max(1, mEditor->getHeight()));
        addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible(true);
        fitEmbeddedViews();
    }

    // The listener goes first, so that no resize callback arrives during the teardown. The editor
    // is destroyed while the native window still exists, so that whatever it embedded there goes
    // before its parent.
    ~Window() override
    {
        mEditor->removeComponentListener(this);
        removeChildComponent(mEditor.get());
        mEditor.reset();
        removeFromDesktop();
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    // The X window's id, or 0 while there is no peer; isViewable and grabWindowPixels take 0 as no
    // window.
    unsigned long nativeWindow() const
    {
        auto* peer = getPeer();
        return peer == nullptr ? 0ul : static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()));
    }

private:
    // Follows the editor when it resizes itself. The size flows one way only, from editor to
    // window, so the two cannot set each other off; moves are ignored.
    void componentMovedOrResized(juce::Component& c, bool, bool wasResized) override
    {
        if (!wasResized)
            return;
        setSize(std::max(1, c.getWidth()), std::max(1, c.getHeight()));
        fitEmbeddedViews();
    }

    // JUCE's LV2 editor (the hosting side) puts the plug-in's window into a hidden top-level
    // XEmbedComponent of its own, whose window it then embeds in the editor. That component hears
    // of its size only through the plug-in window's ConfigureNotify (the outer embedding takes
    // the one for its own window), and the plug-in sizes its window while it is being created,
    // before the host's event loop has asked to hear of it. Unless some later change happens to
    // reconfigure the plug-in's window, the component stays 1 x 1 and its X window clips the
    // whole plug-in editor to one pixel, leaving the host's black fill on screen. It always
    // fills the editor, so it gets the editor's size here. In this host only that editor makes
    // XEmbedComponents.
    void fitEmbeddedViews()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* view = dynamic_cast<juce::XEmbedComponent*>(desktop.getComponent(i)))
                if (view->getWidth() != mEditor->getWidth() || view->getHeight() != mEditor->getHeight())
                    view->setSize(mEditor->getWidth(), mEditor->getHeight());
    }

    std::unique_ptr<juce::AudioProcessorEditor> mEditor;
};

namespace
{

// Closes its connection at the end of the scope. The display is null when no server answers, so
// users test it first. Requests wait in this connection's buffer until a flush or a call that
// needs a reply.
struct DisplayConnection
{
    Display* display = XOpenDisplay(nullptr);
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

// Replaces Xlib's default handler, which ends the process on the first error. Xlib ignores the
// value returned.
int reportXError(Display* display, XErrorEvent* event)
{
    // Once per kind of failure: a bare server fails the same property request on every check of
    // a window's state, which would bury everything else the host prints.
    static std::mutex seenLock;
    static std::set<std::pair<int, int>> seen;
    {
        const std::lock_guard<std::mutex> lock(seenLock);
        // emplace reports false for a pair already in the set. An extension's requests share one
        // request code, so two of them failing with the same error count as one kind.
        if (!seen.emplace(int(event->request_code), int(event->error_code)).second)
            return 0;
    }
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "qzv_host: X request %d failed: %s (reported once)\n", int(event->request_code), text);
    return 0;
}

// IsViewable means that the window and all its ancestors are mapped, which is more than having
// asked for it to be shown.
bool isViewable(unsigned long window)
{
    DisplayConnection c;
    if (c.display == nullptr || window == 0)
        return false;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(c.display, static_cast<::Window>(window), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Counts every thread of the process, including those that have ended, which cpuByThreadKind
// cannot see.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds per kind of thread of this process so far: a thread's name without its trailing
// number (llvmpipe's workers are "llvmpipe-0", "llvmpipe-1", ...). Threads that ended are missing.
std::map<std::string, double> cpuByThreadKind()
{
    std::map<std::string, double> out;
    // The kernel gives thread times in clock ticks. At 100 ticks per second, 250 user and 50
    // system ticks make 3.0 seconds.
    const double tick = double(sysconf(_SC_CLK_TCK));
    const juce::File tasks("/proc/self/task");
    for (const auto& task : tasks.findChildFiles(juce::File::findDirectories, false))
    {
        // A thread may end between the listing and this read; its file then gives no line and the
        // thread is skipped.
        std::ifstream stat((task.getFullPathName() + "/stat").toStdString());
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid ... : the name may hold blanks, so it ends at the last ')'.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::string name = line.substr(open + 1, close - open - 1);
        // "llvmpipe-12" loses its digits, then the dash, and is added to "llvmpipe". A name made
        // only of such characters ends up under the empty name.
        while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) != 0 || name.back() == '-' ||
                                 name.back() == ':'))
            name.pop_back();
        // Skips the bracket and the blank after it, so that the first word read is field 3.
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        double user = 0.0, system = 0.0;
        // After the name: state is field 3 of stat(5); utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && (fields >> field); ++i)
        {
            if (i == 14)
                user = qzv::numbers::wholeNumber(field).value_or(0.0);
            if (i == 15)
                system = qzv::numbers::wholeNumber(field).value_or(0.0);
        }
        out[name] += (user + system) / tick;
    }
    return out;
}

} // namespace

// The window's pixels row by row from the top left, each 0xffRRGGBB on the usual 24-bit display.
// Any failure gives an empty vector, which callers must test for.
std::vector<juce::uint32> grabWindowPixels(unsigned long window, int width, int height)
{
    std::vector<juce::uint32> out;
    DisplayConnection c;
    if (c.display == nullptr || window == 0 || width <= 0 || height <= 0)
        return out;
    XSync(c.display, False);
    // An unmapped window, or a rectangle reaching off the screen, is an X error. With the handler
    // set by prepareDisplay it ends as a null image here instead of ending the process.
    XImage* image = XGetImage(c.display, static_cast<::Window>(window), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The top byte of a pixel carries no colour and is set to ff, so 0x00336699 becomes 0xff336699
    // and comparing two grabs compares colours alone.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                0xff000000u | static_cast<juce::uint32>(XGetPixel(image, x, y) & 0xffffffu);
    XDestroyImage(image);
    return out;
}

// Belongs before any other Xlib call, since XInitThreads has to come first. The error handler is
// one for the whole process, not one per connection, and a later XSetErrorHandler replaces it.
void EditorSession::prepareDisplay()
{
    XInitThreads();
    XSetErrorHandler(reportXError);
}

EditorSession::EditorSession(PluginHost& host) : mHost(host) {}

// The editor closes while the audio may still be running. The audio thread uses this object, so it
// has to be joined before the members go.
EditorSession::~EditorSession()
{
    close();
    stopAudio();
}

void EditorSession::startAudio()
{
    // The exchange makes a second start do nothing, so a running thread is never assigned over.
    if (mAudioRunning.exchange(true))
        return;
    const auto& setup = mHost.instance();
    // Blocks of 256 at 48 kHz give 5.33 ms. The lower bound keeps a rate that is still zero from
    // dividing by zero. The pace is fixed here for as long as the thread runs.
    const double blockSeconds = setup.getBlockSize() / std::max(1.0, setup.getSampleRate());
    mAudio = std::thread([this, blockSeconds] {
        pthread_setname_np(pthread_self(), "qzv_host audio");
        const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(blockSeconds));
        auto next = std::chrono::steady_clock::now();
        while (mAudioRunning.load())
        {
            mHost.processLiveBlock();
            ++mBlocks;
            // The deadline advances by whole steps from the first one, not from the current time,
            // so small delays do not add up. After a long hold sleep_until returns at once, and
            // blocks run back to back until the thread has caught up.
            next += step;
            std::this_thread::sleep_until(next);
        }
    });
}

// Waits for the block in progress and the sleep after it. Without a running thread it does
// nothing, so it may be called repeatedly.
void EditorSession::stopAudio()
{
    if (!mAudioRunning.exchange(false))
        return;
    if (mAudio.joinable())
        mAudio.join();
}

void EditorSession::pump(int ms)
{
    pumpMessages(ms);
}

EditorSession::CpuUse EditorSession::measure(int ms)
{
    CpuUse use;
    // The per-thread samples lie outside the process total at both ends: this one is taken before
    // it starts and the other after it stops, so the cost of reading /proc stays out of
    // cpuSeconds.
    const auto threadsBefore = cpuByThreadKind();
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    // As a host's event loop waits: asleep until the next message (the editor's timer posts one
    // every tick), rather than pump's short naps, whose own wake-ups would be counted.
    const auto end = start + std::chrono::milliseconds(ms);
    // The call blocks until a message comes, so the time is checked only between messages. The
    // measurement therefore needs an editor that keeps posting them, and it may run past ms, which
    // is why wallSeconds is measured.
    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
    use.cpuSeconds = processCpuSeconds() - cpuBefore;
    use.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& [name, seconds] : cpuByThreadKind())
    {
        // A kind missing from the first sample started during the measurement and counts from
        // zero.
        const auto before = threadsBefore.find(name);
        use.byThread.emplace_back(name, seconds - (before == threadsBefore.end() ? 0.0 : before->second));
    }
    std::sort(use.byThread.begin(), use.byThread.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return use;
}

std::optional<Failure> EditorSession::open()
{
    if (mWindow != nullptr)
        return std::nullopt;
    auto& instance = mHost.instance();
    if (!instance.hasEditor())
        return Failure{exitPluginNotFound, "the plug-in has no editor"};
    // The caller owns the returned editor; Window takes it over below.
    auto* editor = instance.createEditorIfNeeded();
    if (editor == nullptr)
        return Failure{exitPluginNotFound, "the plug-in did not create its editor"};
    mWindow = std::make_unique<Window>(editor);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Mapping is asynchronous: JUCE sends the request and the server acts on it later. Pumping in
    // between lets JUCE handle the events that belong to it.
    while (!isViewable(mWindow->nativeWindow()))
    {
        if (std::chrono::steady_clock::now() > end)
            return Failure{exitPluginNotFound, "the editor's window was never mapped"};
        pump(5);
    }
    return std::nullopt;
}

void EditorSession::close()
{
    mWindow.reset();
    // Lets messages left over from the teardown be handled before the caller goes on.
    pump(10);
}

// Zero without a window, as height() is, which grabWindowPixels answers with no pixels.
int EditorSession::width() const
{
    return mWindow == nullptr ? 0 : mWindow->getWidth();
}

int EditorSession::height() const
{
    return mWindow == nullptr ? 0 : mWindow->getHeight();
}

bool EditorSession::isBlank() const
{
    if (mWindow == nullptr)
        return true;
    const auto pixels = grabWindowPixels(mWindow->nativeWindow(), width(), height());
    // An empty grab also counts as blank: all_of is true for it and never calls the test, so
    // front() is not reached.
    return std::all_of(pixels.begin(), pixels.end(), [&](juce::uint32 p) { return p == pixels.front(); });
}

// True after three calm rounds in a row, so after 450 ms at the earliest. Each round is compared
// with the one before it, not with the first, and a window that stays one colour settles too.
bool EditorSession::waitUntilSettled(int timeoutMs)
{
    if (mWindow == nullptr)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto previous = grabWindowPixels(mWindow->nativeWindow(), width(), height());
    for (int calm = 0; std::chrono::steady_clock::now() < end;)
    {
        pump(150);
        auto pixels = grabWindowPixels(mWindow->nativeWindow(), width(), height());
        // A changed size counts as every pixel changed, since the two grabs cannot be compared
        // point by point.
        std::size_t changed = pixels.size() == previous.size() ? 0 : pixels.size();
        if (pixels.size() == previous.size())
            for (std::size_t i = 0; i < pixels.size(); ++i)
                changed += pixels[i] != previous[i] ? 1 : 0;
        // Calm is at most one pixel in a hundred changed: 4800 of the 480000 in an 800 x 600
        // editor, which leaves room for a small moving part. A failed grab starts the count again.
        calm = !pixels.empty() && changed * 100 <= pixels.size() ? calm + 1 : 0;
        if (calm == 3)
            return true;
        previous = std::move(pixels);
    }
    return false;
}

// Saves the very pixels that passed the test rather than grabbing again. No message is dispatched
// between grab and save, so width() and height() still match them. The short pump keeps the
// picture close to the first one shown.
std::optional<Failure> EditorSession::firstPicture(const juce::File& png, int timeoutMs)
{
    if (mWindow == nullptr)
        return Failure{exitUsage, "no editor is open"};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        auto pixels = grabWindowPixels(mWindow->nativeWindow(), width(), height());
        if (!pixels.empty() &&
            !std::all_of(pixels.begin(), pixels.end(), [&](juce::uint32 p) { return p == pixels.front(); }))
            return savePicture(png, pixels);
        pump(1);
    }
    return Failure{exitAudioError, "the editor's window showed no picture in time"};
}

std::optional<Failure> EditorSession::click(int x, int y, int button)
{
    // move() also checks for the window and for XTEST, so neither is checked again here.
    if (auto f = move(x, y))
        return f;
    DisplayConnection c;
    if (c.display == nullptr)
        return Failure{exitUsage, "no X display"};
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event is sent at
    // once. The flush gets it out of the buffer before pump waits, and the pause lets the editor
    // handle the press before the release.
    XTestFakeButtonEvent(c.display, static_cast<unsigned>(button), True, CurrentTime);
    XFlush(c.display);
    pump(60);
    XTestFakeButtonEvent(c.display, static_cast<unsigned>(button), False, CurrentTime);
    XFlush(c.display);
    pump(200);
    return std::nullopt;
}

std::optional<Failure> EditorSession::move(int x, int y)
{
    if (mWindow == nullptr)
        return Failure{exitUsage, "no editor is open"};
    DisplayConnection c;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (c.display == nullptr || !XTestQueryExtension(c.display, &eventBase, &errorBase, &major, &minor))
        return Failure{exitUsage, "the X server offers no XTEST input"};
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // x and y count from the editor window's top left, but the pointer moves in root coordinates.
    // With the window at (100, 50), the point (10, 20) becomes (110, 70).
    XTranslateCoordinates(c.display, static_cast<::Window>(mWindow->nativeWindow()), DefaultRootWindow(c.display), x, y,
                          &rootX, &rootY, &child);
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(c.display, -1, rootX, rootY, CurrentTime);
    XFlush(c.display);
    pump(60);
    return std::nullopt;
}

namespace
{
// A key pressed and released, with Shift around it when asked; messages dispatched meanwhile.
void pressKey(Display* display, KeyCode code, bool shift)
{
    // Zero when the keyboard map has no left Shift; the key is then pressed alone.
    const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    if (shift && shiftCode != 0)
    {
        // Shift goes down before the key and comes up after it, because the server stamps each key
        // event with the modifiers held at that moment.
        XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
        XFlush(display);
        EditorSession::pump(20);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XFlush(display);
    EditorSession::pump(30);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    // With Shift, the remaining 40 ms follow its own release below, which makes 60 either way.
    EditorSession::pump(shift ? 20 : 60);
    if (shift && shiftCode != 0)
    {
        XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
        XFlush(display);
        EditorSession::pump(40);
    }
}

} // namespace

std::optional<Failure> EditorSession::key(const std::string& name)
{
    if (mWindow == nullptr)
        return Failure{exitUsage, "no editor is open"};
    DisplayConnection c;
    if (c.display == nullptr)
        return Failure{exitUsage, "no X display"};
    // Takes X keysym names such as "Return" or "Escape", case included. The key is pressed without
    // Shift, so "A" presses the same key as "a"; type() is what adds Shift.
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(c.display, symbol);
    if (code == 0)
        return Failure{exitUsage, "no such key: " + name};
    pressKey(c.display, code, false);
    return std::nullopt;
}

std::optional<Failure> EditorSession::type(const std::string& text)
{
    if (mWindow == nullptr)
        return Failure{exitUsage, "no editor is open"};
    DisplayConnection c;
    if (c.display == nullptr)
        return Failure{exitUsage, "no X display"};
    // Characters are sent as they are reached, so a failure partway leaves the earlier ones typed.
    for (const char ch : text)
    {
        // Printable ASCII: its keysym is its code. The key that makes it, and whether with Shift
        // (level 1 of the key), as the server's keyboard map has it.
        if (ch < 0x20 || ch > 0x7e)
            return Failure{exitUsage, "only printable ASCII characters are typed"};
        const KeySym symbol = static_cast<KeySym>(static_cast<unsigned char>(ch));
        const KeyCode code = XKeysymToKeycode(c.display, symbol);
        if (code == 0)
            return Failure{exitUsage, std::string("no key types ") + ch};
        // On a US keyboard "A" shares a key with "a": level 0 gives "a", level 1 gives "A", so
        // Shift is held. For "a" level 0 already matches and it is not.
        const bool shift = XkbKeycodeToKeysym(c.display, code, 0, 0) != symbol &&
                           XkbKeycodeToKeysym(c.display, code, 0, 1) == symbol;
        pressKey(c.display, code, shift);
    }
    return std::nullopt;
}

std::optional<Failure> EditorSession::screenshot(const juce::File& png)
{
    if (mWindow == nullptr)
        return Failure{exitUsage, "no editor is open"};
    const auto pixels = grabWindowPixels(mWindow->nativeWindow(), width(), height());
    if (pixels.empty())
        return Failure{exitAudioError, "the X server gave no picture of the editor's window"};
    return savePicture(png, pixels);
}

std::optional<Failure> EditorSession::screenScreenshot(const juce::File& png)
{
    if (mWindow == nullptr)
        return Failure{exitUsage, "no editor is open"};
    int w = 0, h = 0;
    unsigned long root = 0;
    {
        // Only the root window and its size are needed from this connection; it closes with the
        // scope, and the grab opens its own.
        DisplayConnection c;
        if (c.display == nullptr)
            return Failure{exitUsage, "no X display"};
        root = DefaultRootWindow(c.display);
        w = DisplayWidth(c.display, DefaultScreen(c.display));
        h = DisplayHeight(c.display, DefaultScreen(c.display));
    }
    const auto pixels = grabWindowPixels(root, w, h);
    if (pixels.empty())
        return Failure{exitAudioError, "the X server gave no picture of the screen"};
    // The size is passed along because the shorter savePicture would take the editor's.
    return savePicture(png, pixels, w, h);
}

// Position and size of each visible top-level window but the editor's own, such as a menu it
// opened. These are direct children of the root, so their positions are screen coordinates.
std::vector<std::array<int, 4>> EditorSession::otherWindows() const
{
    std::vector<std::array<int, 4>> out;
    DisplayConnection c;
    if (c.display == nullptr || mWindow == nullptr)
        return out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(c.display, DefaultRootWindow(c.display), &root, &parent, &children, &count) == 0)
        return out;
    const auto own = static_cast<::Window>(mWindow->nativeWindow());
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes a{};
        // The attributes can fail for a window that closed after the list was made; it is skipped.
        if (children[i] == own || XGetWindowAttributes(c.display, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        out.push_back({a.x, a.y, a.width, a.height});
    }
    if (children != nullptr)
        XFree(children);
    return out;
}

std::optional<Failure> EditorSession::savePicture(const juce::File& png, const std::vector<juce::uint32>& pixels)
{
    return savePicture(png, pixels, width(), height());
}

// Needs w * h pixels in the order grabWindowPixels gives: with w = 800, the pixel at x = 3, y = 2
// is number 1603. The image is not cleared first because the loop writes every pixel.
std::optional<Failure> EditorSession::savePicture(const juce::File& png, const std::vector<juce::uint32>& pixels, int w,
                                                  int h)
{
    juce::Image image(juce::Image::RGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, juce::Colour(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                                      static_cast<std::size_t>(x)]));
    // JUCE's file stream appends to an existing file, so an older picture has to go first or the
    // new one would land behind it.
    png.deleteFile();
    juce::FileOutputStream out(png);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
        return Failure{exitAudioError, "cannot write " + png.getFullPathName().toStdString()};
    return std::nullopt;
}

} // namespace qzv::host

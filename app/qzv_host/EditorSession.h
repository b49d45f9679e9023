#pragma once

#include "app/qzv_host/PluginHost.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace qzv::host
{

// The plug-in's editor in a top-level window of its own on the X display, as a host shows it,
// with a thread that plays the plug-in in real time meanwhile (so its meters move and the editor
// is opened and closed while audio runs). Message thread only, apart from that audio thread.
class EditorSession
{
public:
    // Before anything else touches X: the display connection is shared by threads, and a failed
    // request (a bare server lacks atoms that a window manager would make) is reported, not fatal,
    // as hosts do it.
    static void prepareDisplay();

    explicit EditorSession(PluginHost& host);
    ~EditorSession();

    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // Starts and stops the audio thread: one block per block duration, paced by the clock.
    void startAudio();
    void stopAudio();
    long long blocksPlayed() const noexcept { return mBlocks.load(); }

    // Creates the editor, shows it and waits until the X server maps the window.
    std::optional<Failure> open();
    // Deletes the editor and its window.
    void close();
    bool isOpen() const noexcept { return mWindow != nullptr; }

    // The window's size in pixels as the X server has it (0 x 0 when closed).
    int width() const;
    int height() const;

    // Dispatches messages for ms milliseconds: the editor ticks and renders meanwhile.
    static void pump(int ms);

    // The process's CPU time over a stretch of pump(ms), all threads counted (the audio thread,
    // the editor's message and OpenGL threads, the software renderer's own threads), and the same
    // per kind of thread (the thread's name without its number).
    struct CpuUse
    {
        double wallSeconds = 0.0;
        double cpuSeconds = 0.0;
        std::vector<std::pair<std::string, double>> byThread;  // name, CPU seconds; largest first
    };
    static CpuUse measure(int ms);

    // The window's pixels as the X server holds them (XGetImage of the window, what a user sees),
    // saved as a PNG. Fails when the window is not open or the file cannot be written.
    std::optional<Failure> screenshot(const juce::File& png);
    // The whole screen as the X server holds it: the editor with the windows it opened over it
    // (its menus), saved as a PNG.
    std::optional<Failure> screenScreenshot(const juce::File& png);
    // The windows shown on the screen besides the editor's own (the menus it opened), as
    // x, y, width, height, in the order the server stacks them, bottom first.
    std::vector<std::array<int, 4>> otherWindows() const;
    // Watches the window from now on, every millisecond while the editor runs as usual, and saves
    // the first picture it shows (the first that is not a single colour); gives up after timeoutMs.
    std::optional<Failure> firstPicture(const juce::File& png, int timeoutMs);
    // Real input through the X server (its XTEST extension), as a user gives it, at a point of the
    // window in its own pixels: a press and release of button 1 (left) or 3 (right); a key by its
    // X name ("Return", "Escape", "Down", "Menu"); text typed a key at a time (printable ASCII,
    // with Shift held where the keyboard map needs it). Messages are dispatched after each event,
    // so the editor has answered it.
    std::optional<Failure> click(int x, int y, int button);
    // The pointer moved to a point of the window, no button pressed (hover, or away from it).
    std::optional<Failure> move(int x, int y);
    std::optional<Failure> key(const std::string& name);
    std::optional<Failure> type(const std::string& text);
    // True while the window shows one colour only (nothing drawn yet), or none is open.
    bool isBlank() const;
    // Dispatches messages until the picture settles (the controls draw over the first frames, which
    // on a loaded machine take seconds): three looks in a row, 150 ms apart, that change at most one
    // pixel in a hundred (the meters and the delay lines' picture move by themselves). False when it
    // did not settle within timeoutMs.
    bool waitUntilSettled(int timeoutMs);

private:
    std::optional<Failure> savePicture(const juce::File& png, const std::vector<juce::uint32>& pixels);
    static std::optional<Failure> savePicture(const juce::File& png, const std::vector<juce::uint32>& pixels, int w,
                                              int h);
    class Window;

    PluginHost& mHost;
    std::unique_ptr<Window> mWindow;
    std::thread mAudio;
    std::atomic<bool> mAudioRunning{false};
    std::atomic<long long> mBlocks{0};
};

// Reads the X window's pixels (0xAARRGGBB, top row first); empty when they cannot be read.
std::vector<juce::uint32> grabWindowPixels(unsigned long window, int width, int height);

} // namespace qzv::host

// How qzv_host and the plug-in end when they are not left to finish: a run without the editor
// reaches no X server, whatever DISPLAY says, and a process ended by exit() from another thread
// while the main thread renders ends with that exit's status rather than a crash.

#include "app/WavFile.h"
#include "app/tests/HostRunner.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{

using namespace host_test;

// Stereo sine, long enough that a render of it with a long tail is still running when a test
// ends it.
qzv::wav::Audio longInput(double seconds)
{
    qzv::wav::Audio audio;
    audio.channels = 2;
    const auto frames = std::size_t(seconds * audio.sampleRate);
    audio.samples.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        audio.samples[2 * i] = audio.samples[2 * i + 1] = 0.25f * float(std::sin(0.05 * double(i)));
    return audio;
}

// Something listening where Xlib looks for display :N (the abstract socket "/tmp/.X11-unix/XN",
// the first place a local connection tries), on a display number no real server of this machine
// uses. It counts who connects and hangs up on them at once, so a client fails fast instead of
// waiting for a server's greeting.
class ListeningDisplay
{
public:
    ListeningDisplay()
    {
        for (int attempt = 0; attempt < 50 && mFd < 0; ++attempt)
        {
            const int number = 6000 + int((unsigned(getpid()) * 13u + unsigned(attempt) * 101u) % 3000u);
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 16) == 0)
            {
                mFd = fd;
                mName = ":" + std::to_string(number);
            }
            else
                close(fd);
        }
        if (mFd >= 0)
            mThread = std::thread([this] { serve(); });
    }
    ~ListeningDisplay()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mFd >= 0)
            close(mFd);
    }
    ListeningDisplay(const ListeningDisplay&) = delete;
    ListeningDisplay& operator=(const ListeningDisplay&) = delete;

    bool listening() const { return mFd >= 0; }
    const std::string& name() const { return mName; }
    int connections() const { return mConnections.load(); }

private:
    void serve()
    {
        while (!mStop)
        {
            pollfd p{mFd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int client = accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
            {
                mConnections.fetch_add(1);
                close(client);
            }
        }
    }

    int mFd = -1;
    std::string mName;
    std::atomic<bool> mStop{false};
    std::atomic<int> mConnections{0};
    std::thread mThread;
};

// A run that shows no editor renders whether DISPLAY is unset (where JUCE would otherwise fall
// back to ":0", whoever's server that is) or names a display, and opens no connection to one.
TEST(HostExit, AudioRunsReachNoXServer)
{
    Scratch scratch;
    ListeningDisplay display;
    ASSERT_TRUE(display.listening());
    ASSERT_TRUE(qzv::wav::write(scratch.path("in.wav"), longInput(0.5)));
    struct Case
    {
        const char* what;
        std::string environment;
    };
    const Case cases[] = {{"DISPLAY unset", "env -u DISPLAY"}, {"DISPLAY set", "DISPLAY=" + display.name()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto run = runHost(scratch,
                                 {QZV_VST3_BUNDLE, "--in", scratch.path("in.wav"), "--out", scratch.path("out.wav"),
                                  "--tail", "1"},
                                 c.environment);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto output = qzv::wav::read(scratch.path("out.wav"));
        EXPECT_EQ(output.frames(), std::size_t(1.5 * 48000.0));
    }
    EXPECT_EQ(display.connections(), 0);
}

// exit() from another thread in the middle of a render (tests/exit_midway preloads a library
// that calls it once the output file has grown past a size, then lets the exit linger after the
// plug-in's own exit-time destruction): the process ends with that exit's status. Before, the
// vector kernel went with the library's static objects and the render faulted on it.
TEST(HostExit, ExitFromAnotherThreadMidRenderEndsWithItsStatus)
{
    Scratch scratch;
    ASSERT_TRUE(qzv::wav::write(scratch.path("in.wav"), longInput(20.0)));
    // An instrumented host would refuse a library preloaded ahead of its sanitizer runtime, and
    // a leak check of a process ended mid-render has nothing to say.
    std::string sanitizerOptions = "detect_leaks=0:verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS"))
        sanitizerOptions = std::string(options) + ":" + sanitizerOptions;
    for (const long long bytes : {200'000LL, 1'000'000LL, 4'000'000LL})
    {
        SCOPED_TRACE(testing::Message() << "exit once the output holds " << bytes << " bytes");
        // A file of its own per run: the exit watches it grow, and one left by the run before, already
        // past the mark, would end the next host while it is still starting.
        const std::string out = scratch.path("out-" + std::to_string(bytes) + ".wav");
        const std::string environment = "LD_PRELOAD=" + quote(QZV_EXIT_MIDWAY) + " QZV_EXIT_WHEN_GROWN=" + quote(out) +
                                        " QZV_EXIT_AT_BYTES=" + std::to_string(bytes) +
                                        " ASAN_OPTIONS=" + quote(sanitizerOptions);
        const auto run = runHost(scratch, {QZV_VST3_BUNDLE, "--in", scratch.path("in.wav"), "--out", out, "--tail", "120"},
                                 environment);
        EXPECT_EQ(run.exitCode, 7) << run.output;
        // Ended mid-render: the host never reported the file written.
        EXPECT_EQ(run.output.find("wrote"), std::string::npos) << run.output;
    }
}

}  // namespace

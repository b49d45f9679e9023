#pragma once

#include <string>
#include <sys/types.h>

// A private X server for tests that open windows: Xvfb on a free display well above the low
// numbers (it tells us when it is ready through -displayfd), with DISPLAY pointing at it while this
// object lives.
class XvfbDisplay
{
public:
    // screen: Xvfb's "WIDTHxHEIGHTxDEPTH" for screen 0.
    explicit XvfbDisplay(const char* screen = "1280x800x24");
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const noexcept { return mPid > 0 && !mName.empty(); }
    const std::string& name() const noexcept { return mName; }

private:
    // Starts a server on the display; its number once it accepts connections, else empty.
    std::string startServer(int display, const char* screen);

    pid_t mPid = -1;
    std::string mName;
    std::string mPreviousDisplay;
    bool mHadDisplay = false;
};

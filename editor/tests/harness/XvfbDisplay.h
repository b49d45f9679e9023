#pragma once

#include <string>
#include <sys/types.h>

// A private X server for tests that open windows: Xvfb on the first free display (it tells us
// which through -displayfd), with DISPLAY pointing at it while this object lives.
class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const noexcept { return mPid > 0 && !mName.empty(); }
    const std::string& name() const noexcept { return mName; }

private:
    pid_t mPid = -1;
    std::string mName;
    std::string mPreviousDisplay;
    bool mHadDisplay = false;
};

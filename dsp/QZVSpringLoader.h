#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "dsp/QZVSingleFunctionWorkThread.h"
#include "dsp/QZVVBConv.h"

// Loads the short and long spring responses at the working rate and installs the four convolvers:
// slot 0 short channel 0, slot 1 short channel 1, slot 2 long channel 0, slot 3 long channel 1.
// Runs as the body of the engine's loader thread, so it never throws: any failure ("Spring Reverb
// Failed", a converter error, out of memory) empties all four slots and leaves area.loaded clear,
// which keeps the reverb silent instead of ending the process. On success area.loaded is set last,
// with release order, so the audio thread that sees it also sees the slots. When
// area.stopRequested is set it stops at its next step the same way.
// Returns the empty string on success, else the failure's message.
std::string loadSpringImpulseResponses(QZVSpringArea& area, double workingRate);
// The first half of that: the responses (area.responses, shared with every area of the layout) and
// area.loaded, no convolvers of the area's own (withSpare: the layout's spare set, before
// area.loaded is set). The same failures, the same result.
std::string acquireSpringResponses(QZVSpringArea& area, double workingRate, bool withSpare = false);
// The second half: the four convolvers from area.responses (which must be set). Off the audio
// thread; a failure empties the slots and clears area.loaded.
std::string installSpringConvolvers(QZVSpringArea& area);

// Builds the layout's spare convolvers (QZVSpringResponses::spare) from area.responses unless
// they exist. Off the audio thread; never throws: a failure leaves no spare, and the spring that
// would have taken it builds its own.
void makeSpareSpringConvolvers(QZVSpringArea& area) noexcept;

// Where the responses come from at a working rate: the file family (48000 or 44100) and the rate
// they are converted to. A whole rate whose ratio to one family reduces to terms of at most
// kExactSpringTerm converts exactly, from the family with the smaller terms (every whole multiple
// of 48000, and 8, 12, 16, 24, 32 and 64 kHz, take "_48"; the multiples of 44100 and 11025, 22050
// and 37800 Hz "_441"). Any other rate converts to the nearest rate within kSpringRateTolerance
// that has the simplest ratio to a family, which may be the family's own rate (no conversion).
struct SpringSource
{
    double fileRate;
    double convertRate;
};
inline constexpr uint64_t kExactSpringTerm = 160;
inline constexpr double kSpringRateTolerance = 0.002;
SpringSource springSourceFor(double workingRate);
bool springUses48k(double workingRate);

// Runs loadSpringImpulseResponses for one spring area on the process's shared loading lane
// (QZVSingleFunctionWorkThread). Before and after loading it makes the pages of the mapped storage
// built so far resident (QZVMappedPages), so that the audio thread never waits for the system to
// supply a page of the engine's delay rings. The area is shared with the job, so that an owner can
// let go of it at any moment: stop() asks the loader to stop and returns at once, without waiting
// for the step under way; the area, with any convolver the loader installed, goes with the last of
// the two owners.
class QZVSpringLoader
{
public:
    QZVSpringLoader() = default;
    ~QZVSpringLoader() { stop(); }

    QZVSpringLoader(const QZVSpringLoader&) = delete;
    QZVSpringLoader& operator=(const QZVSpringLoader&) = delete;

    // Hands the load for the area and rate to the lane; does nothing when one was started before.
    // install: the convolvers as well (loadSpringImpulseResponses), else the responses only
    // (acquireSpringResponses) and the layout's spare convolvers (makeSpareSpringConvolvers).
    void start(std::shared_ptr<QZVSpringArea> area, double workingRate, bool install = true);
    // True from start until wait or stop.
    bool joinable() const { return mWorker != nullptr; }
    // Waits until the loader has finished (installed everything, failed or stopped), loading here
    // when the lane has not started it yet. For offline renders and tests; never on the real-time
    // audio thread.
    void wait();
    // Asks the loader to stop and lets go of it without waiting for it.
    void stop();

private:
    std::unique_ptr<QZVSingleFunctionWorkThread> mWorker;
    std::shared_ptr<QZVSpringArea> mArea;
    bool mStarted = false;
};

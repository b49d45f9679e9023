#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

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

// The thread that runs loadSpringImpulseResponses for one spring area. Before and after loading it
// makes the pages of the mapped storage built so far resident (QZVMappedPages), so that the audio
// thread never waits for the system to supply a page of the engine's delay rings. The area is shared with the
// thread, so that an owner can let go of it at any moment: stop() asks the loader to stop and
// returns at once, without waiting for the step under way (designing a converter may take a good
// fraction of a second). A thread that has not finished then goes to a process-wide list that joins
// it once it has (or at the latest when the library is unloaded); the area, with any convolver the
// loader installed, goes with the last of the two owners.
class QZVSpringLoader
{
public:
    QZVSpringLoader() = default;
    ~QZVSpringLoader() { stop(); }

    QZVSpringLoader(const QZVSpringLoader&) = delete;
    QZVSpringLoader& operator=(const QZVSpringLoader&) = delete;

    // Starts the thread for the area and rate; does nothing when one was started before.
    void start(std::shared_ptr<QZVSpringArea> area, double workingRate);
    // True from start until wait or stop.
    bool joinable() const { return mThread.joinable(); }
    // Waits until the loader has finished (installed everything, failed or stopped). For offline
    // renders and tests; never on the real-time audio thread.
    void wait();
    // Asks the loader to stop and lets go of the thread without waiting for it.
    void stop();

private:
    std::thread mThread;
    std::shared_ptr<QZVSpringArea> mArea;
    std::shared_ptr<std::atomic<bool>> mFinished;
};

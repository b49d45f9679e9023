#include "dsp/QZVSingleFunctionWorkThread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/RealtimeCheck.h"

namespace
{

constexpr uint32_t kIdle = 0;
constexpr uint32_t kPending = 1;
constexpr uint32_t kRunning = 2;
// With kRunning: a trigger came while the job ran, so it runs once more.
constexpr uint32_t kRerun = 4;

// Lane threads: the stage lane gets up to this many (fewer on small machines), the background one.
constexpr unsigned kMaxStageThreads = 3;

std::atomic<bool> gThreadStartsFail{false};

// Lane threads left to end by themselves (their lane went inside one of their jobs) that have not
// ended yet. The library waits for them when it is unloaded, so that none runs its code after.
std::atomic<int> gDetachedRunning{0};

struct DetachedThreadsAtUnload
{
    ~DetachedThreadsAtUnload()
    {
        // Each has at most the rest of a job to finish; bounded all the same.
        for (int i = 0; i < 2000 && gDetachedRunning.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
} gDetachedThreadsAtUnload;

// The lane whose thread this is (its queue), null elsewhere: a job that waits for another job of
// its own lane must run that job itself, or a lane of one thread would wait for ever.
thread_local const void* tLane = nullptr;
// This lane thread was left to end by itself.
thread_local bool tDetached = false;

} // namespace

// One worker's job and its state, shared by the worker and the lane's queue, so that a worker can
// be destroyed (or abandoned) while the lane still holds it.
struct QZVSingleFunctionWorkThread::Slot
{
    std::atomic<uint32_t> state{kIdle};
    std::atomic<bool> stopped{false};
    bool runsLateJobsHere = false;
    const void* lane = nullptr;
    // Taken by every post: posters from several threads take turns.
    std::mutex posting;
    Job job;
    // An abandoned worker's job keeps its lane (and with it the lane's threads) until it has run.
    std::atomic<bool> abandoned{false};
    std::mutex keeping;
    std::shared_ptr<void> keepLane;

    // Whether the calling thread runs a job nobody has started instead of waiting for it.
    bool helpsHere() const { return runsLateJobsHere || (tLane != nullptr && tLane == lane); }

    // Runs the job if it is pending and nobody else has taken it; again while triggers came.
    void runIfPending()
    {
        uint32_t expected = kPending;
        if (!state.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel))
            return;
        for (;;)
        {
            // An empty job is skipped: calling it would throw and end the process.
            if (!stopped.load(std::memory_order_acquire) && job)
                job();
            expected = kRunning;
            if (state.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel))
                break;
            // kRunning | kRerun: once more.
            state.store(kRunning, std::memory_order_release);
        }
        state.notify_all();
        if (abandoned.load())
        {
            std::shared_ptr<void> kept;
            {
                std::lock_guard lock(keeping);
                kept = std::move(keepLane);
            }
            // The lane may go here, on its own thread: it lets this thread end by itself.
        }
    }

    // Waits until idle; runs a job that nobody has taken here when help is set.
    void waitForIdle(bool help)
    {
        for (;;)
        {
            const uint32_t s = state.load(std::memory_order_acquire);
            if (s == kIdle)
                return;
            if (s == kPending && help)
            {
                runIfPending();
                continue;
            }
            state.wait(s, std::memory_order_acquire);
        }
    }
};

// A lane: its threads and the queue of workers whose jobs wait for them. The queue is a bounded
// lock-free ring of many producers and consumers (each cell's sequence number says whose turn it
// is), so that the audio thread hands a job over without a lock or an allocation.
class QZVSingleFunctionWorkThread::LaneThreads
{
public:
    struct Control
    {
        static constexpr size_t kCells = 4096;
        struct Cell
        {
            std::atomic<size_t> sequence;
            std::shared_ptr<Slot> slot;
        };
        std::unique_ptr<Cell[]> cells = std::make_unique<Cell[]>(kCells);
        alignas(64) std::atomic<size_t> enqueueAt{0};
        alignas(64) std::atomic<size_t> dequeueAt{0};
        std::counting_semaphore<> ready{0};
        std::atomic<bool> stop{false};

        Control()
        {
            for (size_t i = 0; i < kCells; ++i)
                cells[i].sequence.store(i, std::memory_order_relaxed);
        }

        bool push(std::shared_ptr<Slot> slot)
        {
            size_t at = enqueueAt.load(std::memory_order_relaxed);
            for (;;)
            {
                Cell& cell = cells[at % kCells];
                const size_t sequence = cell.sequence.load(std::memory_order_acquire);
                const auto difference = static_cast<std::ptrdiff_t>(sequence - at);
                if (difference == 0)
                {
                    if (enqueueAt.compare_exchange_weak(at, at + 1, std::memory_order_relaxed))
                    {
                        cell.slot = std::move(slot);
                        cell.sequence.store(at + 1, std::memory_order_release);
                        return true;
                    }
                }
                else if (difference < 0)
                    return false; // full
                else
                    at = enqueueAt.load(std::memory_order_relaxed);
            }
        }

        std::shared_ptr<Slot> pop()
        {
            size_t at = dequeueAt.load(std::memory_order_relaxed);
            for (;;)
            {
                Cell& cell = cells[at % kCells];
                const size_t sequence = cell.sequence.load(std::memory_order_acquire);
                const auto difference = static_cast<std::ptrdiff_t>(sequence - (at + 1));
                if (difference == 0)
                {
                    if (dequeueAt.compare_exchange_weak(at, at + 1, std::memory_order_relaxed))
                    {
                        std::shared_ptr<Slot> slot = std::move(cell.slot);
                        cell.sequence.store(at + kCells, std::memory_order_release);
                        return slot;
                    }
                }
                else if (difference < 0)
                    return nullptr; // empty
                else
                    at = dequeueAt.load(std::memory_order_relaxed);
            }
        }
    };

    LaneThreads(unsigned wanted, const char* name) : mWanted(wanted), mName(name) { startThreads(); }

    ~LaneThreads()
    {
        mControl->stop.store(true, std::memory_order_release);
        mControl->ready.release(std::ptrdiff_t(mThreads.size()));
        for (std::thread& t : mThreads)
        {
            // The last worker may go inside a job on this lane: that thread ends by itself.
            if (t.get_id() == std::this_thread::get_id())
            {
                tDetached = true;
                gDetachedRunning.fetch_add(1);
                t.detach();
            }
            else if (t.joinable())
                t.join();
        }
    }

    // Starts the threads still missing; a refusal leaves the lane with those it has.
    void startThreads()
    {
        while (mThreads.size() < mWanted)
        {
            try
            {
                if (gThreadStartsFail.load())
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                mThreads.emplace_back([control = mControl, name = mName] { run(*control, name); });
            }
            catch (const std::system_error&)
            {
                return;
            }
        }
    }

    size_t threadCount() const { return mThreads.size(); }
    const void* id() const { return mControl.get(); }

    void hand(const std::shared_ptr<Slot>& slot, bool mayRunHere)
    {
        while (!mControl->push(slot))
        {
            // Thousands of jobs waiting: run this one here if it may, else let the lane catch up.
            if (mayRunHere)
            {
                slot->runIfPending();
                return;
            }
            std::this_thread::yield();
        }
        mControl->ready.release();
    }

private:
    static void run(Control& control, const char* name)
    {
        nameThisThread(name);
        tLane = &control;
        for (;;)
        {
            control.ready.acquire();
            if (control.stop.load(std::memory_order_acquire))
            {
                if (tDetached)
                    gDetachedRunning.fetch_sub(1);
                return;
            }
            if (std::shared_ptr<Slot> slot = control.pop())
                slot->runIfPending();
        }
    }

    std::shared_ptr<Control> mControl = std::make_shared<Control>();
    std::vector<std::thread> mThreads;
    unsigned mWanted;
    const char* mName;
};

namespace
{

std::shared_ptr<QZVSingleFunctionWorkThread::LaneThreads> acquireLane(QZVSingleFunctionWorkThread::Lane lane)
{
    static std::mutex mutex;
    static std::weak_ptr<QZVSingleFunctionWorkThread::LaneThreads> lanes[3];
    const bool stages = lane == QZVSingleFunctionWorkThread::Lane::stages;
    const bool loading = lane == QZVSingleFunctionWorkThread::Lane::loading;
    std::lock_guard lock(mutex);
    std::weak_ptr<QZVSingleFunctionWorkThread::LaneThreads>& weak = lanes[stages ? 0 : (loading ? 2 : 1)];
    std::shared_ptr<QZVSingleFunctionWorkThread::LaneThreads> found = weak.lock();
    if (found == nullptr)
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned wanted = stages ? std::clamp(cores / 2, 1u, kMaxStageThreads) : 1u;
        found = std::make_shared<QZVSingleFunctionWorkThread::LaneThreads>(
            wanted, stages ? "KL52 stages" : (loading ? "KL52 loading" : "KL52 background"));
        weak = found;
    }
    else
        found->startThreads(); // a lane that was refused a thread tries again
    return found;
}

} // namespace

QZVSingleFunctionWorkThread::QZVSingleFunctionWorkThread(Lane lane, bool runsLateJobsHere)
    : mLane(acquireLane(lane)), mSlot(std::make_shared<Slot>())
{
    mSlot->runsLateJobsHere = runsLateJobsHere;
    mSlot->lane = mLane->id();
    mThreaded = mLane->threadCount() > 0;
}

QZVSingleFunctionWorkThread::~QZVSingleFunctionWorkThread()
{
    stop();
}

void QZVSingleFunctionWorkThread::post(Job job)
{
    if (mSlot == nullptr)
        return;
    std::lock_guard lock(mSlot->posting);
    mSlot->waitForIdle(mSlot->helpsHere());
    if (mSlot->stopped.load())
        return;
    mSlot->job = std::move(job);
    mSlot->state.store(kPending, std::memory_order_release);
    if (mThreaded)
        mLane->hand(mSlot, true);
    else
        mSlot->runIfPending();
}

bool QZVSingleFunctionWorkThread::postFromAudioThread(Job job)
{
    if (mSlot == nullptr)
        return false;
    if (!mThreaded && !mSlot->runsLateJobsHere)
        return false;
    std::unique_lock lock(mSlot->posting, std::defer_lock);
    {
        // The lock and the wait: what the audio thread's callers name as their allowed wait.
        qzv::rt::AllowedBlocking allowed;
        lock.lock();
        mSlot->waitForIdle(mSlot->runsLateJobsHere);
    }
    if (mSlot->stopped.load())
        return true;
    mSlot->job = std::move(job);
    mSlot->state.store(kPending, std::memory_order_release);
    // Handing over (a system call to wake a lane thread, which never waits) and the unlock.
    qzv::rt::AllowedBlocking wake;
    if (mThreaded)
        mLane->hand(mSlot, mSlot->runsLateJobsHere);
    else
        mSlot->runIfPending();
    lock.unlock();
    return true;
}

void QZVSingleFunctionWorkThread::setJob(Job job)
{
    if (mSlot == nullptr)
        return;
    std::lock_guard lock(mSlot->posting);
    mSlot->waitForIdle(mSlot->helpsHere());
    mSlot->job = std::move(job);
}

void QZVSingleFunctionWorkThread::trigger()
{
    if (mSlot == nullptr)
        return;
    Slot& slot = *mSlot;
    uint32_t s = slot.state.load(std::memory_order_acquire);
    while (!slot.stopped.load(std::memory_order_acquire))
    {
        if (s == kIdle)
        {
            if (slot.state.compare_exchange_weak(s, kPending, std::memory_order_acq_rel))
            {
                qzv::rt::AllowedBlocking wake; // the semaphore's wake-up never waits
                if (mThreaded)
                    mLane->hand(mSlot, false);
                else
                    slot.runIfPending();
                return;
            }
        }
        else if (s == kRunning)
        {
            if (slot.state.compare_exchange_weak(s, kRunning | kRerun, std::memory_order_acq_rel))
                return;
        }
        else
            return; // pending, or already to run once more
    }
}

void QZVSingleFunctionWorkThread::waitUntilIdle()
{
    if (mSlot != nullptr)
        mSlot->waitForIdle(mSlot->helpsHere());
}

void QZVSingleFunctionWorkThread::stop()
{
    if (mSlot == nullptr)
        return;
    mSlot->stopped.store(true, std::memory_order_release);
    uint32_t expected = kPending;
    if (mSlot->state.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel))
        mSlot->state.notify_all();
    mSlot->waitForIdle(false);
}

void QZVSingleFunctionWorkThread::abandon()
{
    if (mSlot == nullptr)
        return;
    // The lane's queue (or the thread running it) keeps the slot, and the job its captures; the
    // slot keeps the lane until the job has run.
    {
        std::lock_guard lock(mSlot->keeping);
        mSlot->abandoned.store(true);
        if (mSlot->state.load() != kIdle)
            mSlot->keepLane = mLane;
    }
    mSlot.reset();
}

bool QZVSingleFunctionWorkThread::isPending() const noexcept
{
    return mSlot != nullptr && mSlot->state.load() != kIdle;
}

void QZVSingleFunctionWorkThread::nameThisThread(const char* name) noexcept
{
    char shortName[16] = {};
    for (size_t i = 0; i + 1 < sizeof(shortName) && name[i] != '\0'; ++i)
        shortName[i] = name[i];
    pthread_setname_np(pthread_self(), shortName);
}

void QZVSingleFunctionWorkThreadTesting::setThreadStartsFail(bool fail)
{
    gThreadStartsFail.store(fail);
}

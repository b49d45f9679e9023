#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// A place to post one background job at a time. Owners move work onto it that must not run on the
// audio thread (building and releasing engine instances, designing filters, loading responses) or
// that should not wait there (waking the message thread, the spring convolvers' long tails). It
// lives with the DSP building blocks so that both they and the processor core can use it.
//
// The jobs of every worker in the process run on a few shared threads, one lane per kind of work,
// so that an instance costs no thread of its own:
//   Lane::stages      short jobs with a deadline (convolver tails, message-thread wake-ups), on
//                     up to three threads named "KL52 stages";
//   Lane::background  long jobs (engine builds and disposals, filter designs), on one thread
//                     named "KL52 background";
//   Lane::loading     reading the spring's responses and backing new engines' pages, on one
//                     thread named "KL52 loading", so that a session's loading never holds up
//                     the release of an instance a host has let go of.
// A lane's threads start with its first worker and end with its last. Should the system refuse to
// start a thread (std::system_error: too many threads, no address space for a stack), the lane
// runs without it and its workers run their jobs on the thread that posts them (see threaded());
// nothing is thrown.
//
// One job per worker at a time: a post waits while the worker's previous job is pending. A job
// that no thread has started yet is run by the one who waits for it when the worker was made with
// runsLateJobsHere (so the audio thread never waits for a lane busy with other workers' jobs), and
// by a waiter that is itself a thread of the lane (so a lane of one thread never waits for
// itself); other waiters wait. A job must never post to its own worker, wait for it, or destroy it.
class QZVSingleFunctionWorkThread
{
public:
    using Job = std::function<void()>;

    enum class Lane
    {
        stages,
        background,
        loading,
    };

    // runsLateJobsHere: the audio thread may run this worker's job itself when it must wait for
    // it and no thread has taken it yet (work that is bounded and real-time safe).
    explicit QZVSingleFunctionWorkThread(Lane lane = Lane::background, bool runsLateJobsHere = false);
    ~QZVSingleFunctionWorkThread();

    QZVSingleFunctionWorkThread(const QZVSingleFunctionWorkThread&) = delete;
    QZVSingleFunctionWorkThread& operator=(const QZVSingleFunctionWorkThread&) = delete;

    // Waits while an earlier job is pending, stores job (the previous job object is destroyed here, on the posting thread) and hands it
    // to the lane; returns before the job runs. An empty job is skipped. After stop() the job is
    // dropped. Without a lane thread the job runs here, now.
    void post(Job job);
    // The same, for the audio thread's named uses of the worker: only waiting for the worker's
    // previous job is exempt from the real-time check; storing the job (which destroys the previous
    // one) is checked like any other audio work. False (nothing posted, the job dropped) when the
    // lane has no thread and the job may not run on the audio thread.
    bool postFromAudioThread(Job job);

    // For a worker with one fixed job that the audio thread asks to run again and again (a design
    // request, a wake-up): setJob once, off the audio thread; trigger never waits and allocates
    // nothing. A trigger while the job is pending is merged with it; while it runs, the job runs
    // once more afterwards. Without a lane thread the job runs here, now.
    void setJob(Job job);
    void trigger();

    // Waits until no job is pending (running one that no thread has started here, as above).
    void waitUntilIdle();

    // Drops a job that has not started, waits for a running one, and drops every later post;
    // waitUntilIdle then returns at once. Safe to call twice.
    void stop();

    // Lets go of the worker without waiting: a pending or running job still runs to its end on the
    // lane (it keeps what it captured alive), later posts are dropped and destruction waits for
    // nothing. For owners whose job can take long and checks a stop flag of its own.
    void abandon();

    bool isPending() const noexcept;
    // Whether the lane had a thread when this worker was made; without one, jobs run where they
    // are posted.
    bool threaded() const noexcept { return mThreaded; }

    // Names the calling thread (at most 15 characters are kept), for threads of our own.
    static void nameThisThread(const char* name) noexcept;

    struct Slot;
    class LaneThreads;

private:
    std::shared_ptr<LaneThreads> mLane;
    std::shared_ptr<Slot> mSlot;
    bool mThreaded = false;
};

// For tests: while set, lanes made from now on (and lanes asking again for their missing threads)
// are refused every thread, as a system out of threads or address space refuses them.
struct QZVSingleFunctionWorkThreadTesting
{
    static void setThreadStartsFail(bool fail);
};

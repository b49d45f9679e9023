#pragma once

// Brackets code that must be real-time safe. In the real-time check programs, which link the
// realtime sanitizer runtime, any allocation, free, lock, sleep or other blocking call inside the
// bracket is reported and ends the program with a failure. Everywhere else these do nothing.

extern "C" {
void __rtsan_realtime_enter() __attribute__((weak));
void __rtsan_realtime_exit() __attribute__((weak));
void __rtsan_off() __attribute__((weak));
void __rtsan_on() __attribute__((weak));
}

namespace qzv::rt {

inline bool checking() { return &__rtsan_realtime_enter != nullptr; }

// The audio-thread bracket: construct before a call that must not block, destroy after.
class RealtimeScope
{
public:
    RealtimeScope()
    {
        if (checking())
            __rtsan_realtime_enter();
    }
    ~RealtimeScope()
    {
        if (checking())
            __rtsan_realtime_exit();
    }
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;
};

// Allows, inside a RealtimeScope, one of the few waits the design names (each use says which).
class AllowedBlocking
{
public:
    AllowedBlocking()
    {
        if (checking())
            __rtsan_off();
    }
    ~AllowedBlocking()
    {
        if (checking())
            __rtsan_on();
    }
    AllowedBlocking(const AllowedBlocking&) = delete;
    AllowedBlocking& operator=(const AllowedBlocking&) = delete;
};

} // namespace qzv::rt

#pragma once
// ThreadSanitizer's suppressions for the programs that shape text and open windows; included by
// exactly one file of each such program (it defines the function the sanitizer looks up).

// Pango matches fonts on a worker thread of its own ("[pango] FcFontSetMatch") and hands the
// results over through GLib's mutexes and conditions. Those libraries are not built for
// ThreadSanitizer: it sees neither that hand-over nor their memory accesses, only the C library
// calls they make (strcmp, memcpy), which then look like races with the worker. Those calls are
// left out; every access of our own code, inside our locks or not, stays checked. GObject's type
// lock is a recursive mutex made out of sight, taken and released partly out of sight too, so
// lock-order and mutex-use reports through it are left out as well.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libpango-1.0.so.0\n"
           "called_from_lib:libpangoft2-1.0.so.0\n"
           "called_from_lib:libpangocairo-1.0.so.0\n"
           "called_from_lib:libfontconfig.so.1\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libharfbuzz.so.0\n"
           "deadlock:libgobject-2.0.so.0\n"
           "mutex:libgobject-2.0.so.0\n"
           // Cairo, which rasterises our drawing, recycles its small path and pattern blocks
           // through free lists it guards with atomics of its own, out of the sanitizer's sight:
           // a block freed by the message thread (the layouts painted into the background
           // picture) and reused by the OpenGL thread (a control's texture) looks like a race
           // inside cairo's copies. Each thread draws on surfaces of its own.
           "called_from_lib:libcairo.so.2\n"
           // Mesa's software driver: its rasteriser threads make, lock and destroy mutexes of their
           // own, out of the sanitizer's sight, and so does the LLVM it compiles shaders with.
           "called_from_lib:swrast_dri.so\n"
           "called_from_lib:libLLVM-15.so.1\n"
           // Making a GL context current lets the driver register unwind data under libgcc's
           // frame-registration lock, inside libGLX's lock; the sanitizer sees that lock taken but
           // not always given back, so it reports lock-order cycles and double locks through it.
           // Both locks belong to the driver and the runtime, on JUCE's OpenGL thread alone.
           "deadlock:__register_frame_info_bases\n"
           "mutex:__register_frame_info_bases\n"
           // The same runtime lock seen from the other side: an exception thrown and caught on
           // one of our threads (the spring loader stopping when its owner lets go) looks its
           // frame up under that lock, which the sanitizer then takes for destroyed or still
           // held. Only lock-use reports are left out; races on that thread stay checked.
           "mutex:_Unwind_Find_FDE\n";
}

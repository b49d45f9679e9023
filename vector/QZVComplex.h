#pragma once

// Shared argument types of the vector operations and the FFTs.

template <typename T>
struct QZVComplex
{
    T re;
    T im;
};

// A view of split complex data: real parts and imaginary parts in two arrays. Never owns them.
// Field order matches the platform's split-complex records so FFT buffers pass unchanged.
template <typename T>
struct QZVSplitComplex
{
    T* realp;
    T* imagp;
};

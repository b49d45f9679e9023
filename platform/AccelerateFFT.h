#pragma once

#include <cstddef>

#include "platform/Accelerate.h"

// Our stand-in for the platform's radix-2 FFT routines, backed by FFTW3.
//
// Conventions kept from the routines this replaces:
// - split complex data: real parts and imaginary parts in two arrays;
// - a real signal of n samples travels as n/2 complex pairs (even samples in the real parts, odd
//   samples in the imaginary parts), and its spectrum in the packed layout: the 0 Hz value in
//   realp[0], the Nyquist value in imagp[0], bins 1 .. n/2 - 1 as they are;
// - the forward real transform gives twice the DFT; the inverse real transform of a DFT gives n
//   times the signal; complex transforms are unscaled both ways;
// - forward is e^(-2 pi i jk/n), inverse e^(+2 pi i jk/n).
//
// What differs, because FFTW plans a transform for one length and one memory layout ahead:
// - a setup serves transforms of exactly its own length (2^log2n complex points, or 2^log2n real
//   samples), not every shorter one;
// - a setup owns its work buffers, so one setup runs one transform at a time (use a setup per
//   thread, as with the FFT objects built on it); the temp argument is accepted and not used;
// - every FFTW plan is made when the setup is created, under one process-wide lock (FFTW's planner
//   is not thread-safe), with FFTW_ESTIMATE: planning takes microseconds rather than seconds, and
//   the same input gives the same bits in every run. The transforms then allocate nothing, lock
//   nothing and throw nothing (up to 2^18 complex points, or 2^19 real samples: above that FFTW
//   allocates scratch inside its own transforms).
namespace qzv::accel {

enum FFTDirection : int
{
    FFT_FORWARD = 1,
    FFT_INVERSE = -1,
};

enum FFTRadix : int
{
    FFT_RADIX2 = 0,
};

template <typename T>
struct FFTSetupData;

using FFTSetup = FFTSetupData<float>*;
using FFTSetupD = FFTSetupData<double>*;

// A setup for transforms of 2^log2n points. Returns null when log2n is above 30, the radix is not 2,
// or memory or a plan cannot be had.
FFTSetup create_fftsetup(size_t log2n, FFTRadix radix);
FFTSetupD create_fftsetupD(size_t log2n, FFTRadix radix);
// Releases a setup; null is ignored.
void destroy_fftsetup(FFTSetup setup);
void destroy_fftsetupD(FFTSetupD setup);

// The routines below do nothing when log2n is not the setup's own.

// Complex transform out of place: c = DFT(a) (forward) or the unscaled inverse. c may be a.
void fft_zopt(FFTSetup setup, const SplitComplex<float>* a, ptrdiff_t sa, const SplitComplex<float>* c,
              ptrdiff_t sc, const SplitComplex<float>* temp, size_t log2n, FFTDirection direction);
void fft_zopt(FFTSetupD setup, const SplitComplex<double>* a, ptrdiff_t sa, const SplitComplex<double>* c,
              ptrdiff_t sc, const SplitComplex<double>* temp, size_t log2n, FFTDirection direction);

// Real transform in place on n/2 pairs: forward, a packed signal to twice its packed DFT; inverse,
// a packed spectrum to n times the packed signal it stands for.
void fft_zript(FFTSetup setup, const SplitComplex<float>* c, ptrdiff_t sc, const SplitComplex<float>* temp,
               size_t log2n, FFTDirection direction);
void fft_zript(FFTSetupD setup, const SplitComplex<double>* c, ptrdiff_t sc, const SplitComplex<double>* temp,
               size_t log2n, FFTDirection direction);

// The same out of place, from a to c (c may be a).
void fft_zropt(FFTSetup setup, const SplitComplex<float>* a, ptrdiff_t sa, const SplitComplex<float>* c,
               ptrdiff_t sc, const SplitComplex<float>* temp, size_t log2n, FFTDirection direction);
void fft_zropt(FFTSetupD setup, const SplitComplex<double>* a, ptrdiff_t sa, const SplitComplex<double>* c,
               ptrdiff_t sc, const SplitComplex<double>* temp, size_t log2n, FFTDirection direction);

// ---------------------------------------------------------------------------------------------
// Fused forms for the vector library's transform classes: each does in one pass around FFTW what
// the routines above do with a split/interleave step and a scaling pass before or after. Strides
// are 1; like the routines above, they do nothing when log2n is not the setup's own.

// c = scale * DFT(x), packed, for n real samples x. x may overlap c.
void fft_real_forward(FFTSetup setup, const float* x, const SplitComplex<float>* c, float scale, size_t log2n);
void fft_real_forward(FFTSetupD setup, const double* x, const SplitComplex<double>* c, double scale,
                      size_t log2n);

// x = scale * (the unscaled inverse DFT of the spectrum that the packed c stands for), n samples;
// scale 1/n gives back the signal whose DFT c is. x may overlap c.
void fft_real_inverse(FFTSetup setup, const SplitComplex<float>* c, float* x, float scale, size_t log2n);
void fft_real_inverse(FFTSetupD setup, const SplitComplex<double>* c, double* x, double scale, size_t log2n);

// c = scale * DFT(a) (forward) or scale * the unscaled inverse DFT of a. c may be a.
void fft_complex(FFTSetup setup, const SplitComplex<float>* a, const SplitComplex<float>* c, float scale,
                 size_t log2n, FFTDirection direction);
void fft_complex(FFTSetupD setup, const SplitComplex<double>* a, const SplitComplex<double>* c, double scale,
                 size_t log2n, FFTDirection direction);

namespace detail {
// Caps the widest blocks the real transforms' twiddle passes use at 512, 256 or 128 bits (less than
// 128: one bin at a time); the processor's own limit still holds. Every width gives the same bits.
// For tests and benchmark races that compare the widths; call it while no transform runs.
void limitTwiddleWidth(unsigned bits);
} // namespace detail

} // namespace qzv::accel

/*
 * Runs one-dimensional FFTs of power-of-two length on split real and imaginary arrays, in float
 * and double. A plan class owns an FFTData, which validates the length and holds the kernel setup
 * plus aligned scratch buffers. Its execute methods pick a scale factor and pass the caller's
 * arrays through a few shared helpers to the kernel. Construction has to succeed before anything
 * can run, and the plan methods and free functions differ mainly in the scale they choose.
 */
#include "vector/vQZV_FFT.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "vector/QZVKernel.h"

namespace vQZV_FFT {

namespace detail {

template <typename T>
void Buffer<T>::Free::operator()(T* p) const noexcept
{
    // posix_memalign memory is released with free, so delete must not be used here.
    std::free(p);
}

template <typename T>
void Buffer<T>::allocate(size_t count)
{
    // The alignment comes from the SIMD kernel at run time. posix_memalign reports failure through
    // its return value, hence the explicit throw. The old block is released only by the reset, so
    // a failed allocation leaves it intact. The new elements are uninitialised.
    void* p = nullptr;
    if (posix_memalign(&p, vQZV_requireSIMD().getAlignment(), count * sizeof(T)) != 0)
        throw std::bad_alloc();
    storage.reset(static_cast<T*>(p));
}

// The member bodies are visible only in this source file, so other files can link against just
// these two element types.
template struct Buffer<float>;
template struct Buffer<double>;

} // namespace detail

namespace {

using qzv::accel::SplitComplex;

// The unnamed pointer is only a tag: its type selects the float or double overload, letting
// template code request a setup with a null T*.
qzv::accel::FFTSetup createSetup(unsigned log2n, float*)
{
    return qzv::accel::create_fftsetup(log2n, qzv::accel::FFT_RADIX2);
}
qzv::accel::FFTSetupD createSetup(unsigned log2n, double*)
{
    return qzv::accel::create_fftsetupD(log2n, qzv::accel::FFT_RADIX2);
}
void destroySetup(qzv::accel::FFTSetup setup) { qzv::accel::destroy_fftsetup(setup); }
void destroySetup(qzv::accel::FFTSetupD setup) { qzv::accel::destroy_fftsetupD(setup); }

// SplitComplex holds mutable pointers, so const input needs the cast. Use it only for arrays that
// the kernel reads as input.
template <typename T>
SplitComplex<T> split(const T* re, const T* im)
{
    return {const_cast<T*>(re), const_cast<T*>(im)};
}

// Exact for the lengths accepted here, since the inverse of a power of two is representable: n = 8
// gives 0.125.
template <typename T>
T reciprocal(unsigned n)
{
    return T(1) / static_cast<T>(n);
}

template <typename T>
void realForward(FFTData<Real, T>& data, const T* in, T* outRe, T* outIm, T scale)
{
    const SplitComplex<T> out{outRe, outIm};
    qzv::accel::fft_real_forward(data.setup, in, &out, scale, data.log2n);
}

template <typename T>
void realInverse(FFTData<Real, T>& data, const T* inRe, const T* inIm, T* out, T scale)
{
    const SplitComplex<T> in = split(inRe, inIm);
    qzv::accel::fft_real_inverse(data.setup, &in, out, scale, data.log2n);
}

template <typename T>
void complexTransform(FFTData<Complex, T>& data, const T* inRe, const T* inIm, T* outRe, T* outIm, T scale,
                      qzv::accel::FFTDirection direction)
{
    const SplitComplex<T> in = split(inRe, inIm);
    const SplitComplex<T> out{outRe, outIm};
    qzv::accel::fft_complex(data.setup, &in, &out, scale, data.log2n, direction);
}

} // namespace

// ---- FFT data ----

template <DataType Kind, typename T>
FFTData<Kind, T>::FFTData(unsigned nIn)
{
    // Zero is refused with the other lengths that are not powers of two: it has no logarithm.
    if (nIn == 0 || (nIn & (nIn - 1)) != 0)
        throw std::runtime_error("vQZV_FFT: FFT length is not a power of two");
    // A power of two has a single set bit, so its trailing zero count is its logarithm: 1024 gives
    // 10.
    this->n = nIn;
    this->log2n = static_cast<unsigned>(std::countr_zero(nIn));

    // If a constructor throws, its destructor does not run, so the setup is destroyed by hand in
    // the handler. The buffers are members and release themselves.
    try
    {
        if constexpr (Kind == Real)
        {
            realArray.allocateArray(nIn);
            realArray.clear();
        }
        init(this->log2n);
        // Four elements per point, capped at 65536: n = 1024 gives 4096, and the cap applies from
        // n = 16384 upwards.
        const size_t tempLength = std::min<size_t>(4 * size_t(nIn), 65536);
        // Two elements beyond the length rounded down to even: n = 8 gives 10, and n = 1 gives 2.
        const size_t workLength = size_t(nIn & ~1u) + 2;
        tempRe.allocate(tempLength);
        tempIm.allocate(tempLength);
        workRe.allocate(workLength);
        workIm.allocate(workLength);
    }
    catch (...)
    {
        destroySetup(setup);
        throw;
    }
    // These views borrow the buffers' storage, so they are set after allocation and would dangle
    // if a buffer were allocated again.
    temp = {tempRe.get(), tempIm.get()};
    work = {workRe.get(), workIm.get()};
}

template <DataType Kind, typename T>
FFTData<Kind, T>::~FFTData()
{
    destroySetup(setup);
}

// Replaces only the setup. n, log2n and the buffers keep their values, and the transforms go on
// passing the stored log2n to the kernel.
template <DataType Kind, typename T>
void FFTData<Kind, T>::init(unsigned log2nIn)
{
    // The new setup first, so a failure leaves the old one in place.
    auto fresh = createSetup(log2nIn, static_cast<T*>(nullptr));
    if (fresh == nullptr)
        throw std::bad_alloc();
    destroySetup(setup);
    setup = fresh;
}

template class FFTData<Real, float>;
template class FFTData<Real, double>;
template class FFTData<Complex, float>;
template class FFTData<Complex, double>;

// ---- Fwd_RtoC ----

template <typename T>
Fwd_RtoC<T>::Fwd_RtoC(unsigned n) : data(std::make_unique<FFTData<Real, T>>(n))
{
}

template <typename T>
void Fwd_RtoC<T>::execute(const T* in, T* outRe, T* outIm)
{
    realForward(*data, in, outRe, outIm, T(1));
}

template <typename T>
void Fwd_RtoC<T>::executeRaw(const T* in, T* outRe, T* outIm)
{
    realForward(*data, in, outRe, outIm, T(1));
}

template <typename T>
void Fwd_RtoC<T>::executeTrue(const T* in, T* outRe, T* outIm)
{
    realForward(*data, in, outRe, outIm, reciprocal<T>(data->n));
}

// Leaves the spectrum in the plan's own work buffer, scaled by 2 instead of 1. The next such call
// overwrites it, so one plan must not run this from two threads at once.
template <typename T>
void Fwd_RtoC<T>::execute(const T* in)
{
    realForward(*data, in, data->work.realp, data->work.imagp, T(2));
}

// Reports the factor that the overloads with output arrays apply: 1 for Standard, as in execute,
// and 1/n for any other value, as in executeTrue.
template <typename T>
T Fwd_RtoC<T>::getScale(Scaling s) const
{
    return s == Standard ? T(1) : reciprocal<T>(data->n);
}

// ---- Fwd_CtoC ----

template <typename T>
Fwd_CtoC<T>::Fwd_CtoC(unsigned n) : data(std::make_unique<FFTData<Complex, T>>(n))
{
}

template <typename T>
void Fwd_CtoC<T>::execute(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, inRe, inIm, outRe, outIm, T(1), qzv::accel::FFT_FORWARD);
}

template <typename T>
void Fwd_CtoC<T>::executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, inRe, inIm, outRe, outIm, T(1), qzv::accel::FFT_FORWARD);
}

template <typename T>
void Fwd_CtoC<T>::executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, inRe, inIm, outRe, outIm, reciprocal<T>(data->n), qzv::accel::FFT_FORWARD);
}

template <typename T>
T Fwd_CtoC<T>::getScale(Scaling s) const
{
    return s == Standard ? T(1) : reciprocal<T>(data->n);
}

// ---- Inv_CtoC ----

template <typename T>
Inv_CtoC<T>::Inv_CtoC(unsigned n) : data(std::make_unique<FFTData<Complex, T>>(n))
{
}

// The inverse carries the 1/n here, while the forward execute uses 1. The executeTrue pair swaps
// this, so mixing the two conventions would apply 1/n twice or not at all.
template <typename T>
void Inv_CtoC<T>::execute(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, inRe, inIm, outRe, outIm, reciprocal<T>(data->n), qzv::accel::FFT_INVERSE);
}

template <typename T>
void Inv_CtoC<T>::executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, inRe, inIm, outRe, outIm, T(1), qzv::accel::FFT_INVERSE);
}

template <typename T>
void Inv_CtoC<T>::executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm)
{
    complexTransform(*data, inRe, inIm, outRe, outIm, T(1), qzv::accel::FFT_INVERSE);
}

// Mirror image of the forward classes: Standard yields 1/n and anything else yields 1. For n = 8
// that is 0.125 against 1.
template <typename T>
T Inv_CtoC<T>::getScale(Scaling s) const
{
    return s == Standard ? reciprocal<T>(data->n) : T(1);
}

// ---- Inv_CtoR ----

template <typename T>
Inv_CtoR<T>::Inv_CtoR(unsigned n) : data(std::make_unique<FFTData<Real, T>>(n))
{
}

template <typename T>
void Inv_CtoR<T>::execute(const T* inRe, const T* inIm, T* out)
{
    realInverse(*data, inRe, inIm, out, reciprocal<T>(data->n));
}

template <typename T>
void Inv_CtoR<T>::executeRaw(const T* inRe, const T* inIm, T* out)
{
    realInverse(*data, inRe, inIm, out, T(1));
}

template <typename T>
void Inv_CtoR<T>::executeTrue(const T* inRe, const T* inIm, T* out)
{
    realInverse(*data, inRe, inIm, out, T(1));
}

template <typename T>
T Inv_CtoR<T>::getScale(Scaling s) const
{
    return s == Standard ? reciprocal<T>(data->n) : T(1);
}

template class Fwd_RtoC<float>;
template class Fwd_RtoC<double>;
template class Fwd_CtoC<float>;
template class Fwd_CtoC<double>;
template class Inv_CtoC<float>;
template class Inv_CtoC<double>;
template class Inv_CtoR<float>;
template class Inv_CtoR<double>;

// ---- free functions ----

void Fwd_RtoC_execute(FFTData<Real, float>& data, const float* in, float* outRe, float* outIm)
{
    realForward(data, in, outRe, outIm, 1.0f);
}
void Fwd_RtoC_execute(FFTData<Real, double>& data, const double* in, double* outRe, double* outIm)
{
    realForward(data, in, outRe, outIm, 1.0);
}
// Unscaled like executeRaw, unlike Inv_CtoR::execute, so a caller who wants the 1/n factor must
// apply it separately.
void Inv_CtoR_execute(FFTData<Real, float>& data, const float* inRe, const float* inIm, float* out)
{
    realInverse(data, inRe, inIm, out, 1.0f);
}
void Inv_CtoR_execute(FFTData<Real, double>& data, const double* inRe, const double* inIm, double* out)
{
    realInverse(data, inRe, inIm, out, 1.0);
}

} // namespace vQZV_FFT

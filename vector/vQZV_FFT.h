#pragma once

#include <memory>
#include <type_traits>

#include "platform/AccelerateFFT.h"
#include "vector/QZVArray.h"
#include "vector/QZVComplex.h"

// Radix-2 FFTs with one scaling convention across the library: forward transforms give the plain
// DFT, X[k] = sum over j of x[j] e^(-2 pi i jk/n); inverse transforms give back the signal; the
// "true" and "raw" variants move the 1/n factor (see each class).
//
// Real transforms use the packed half spectrum: two arrays re and im of n/2 values, re[0] = X[0]
// (0 Hz), im[0] = X[n/2] (Nyquist), re[k] and im[k] the parts of X[k] for k = 1 .. n/2 - 1. The
// other half is the conjugate mirror and is not stored.
//
// Construction plans the transform and allocates everything; execute and its variants allocate
// nothing, lock nothing and throw nothing. One transform object is used by one thread at a time.
namespace vQZV_FFT {

enum DataType
{
    Real = 0,
    Complex = 1,
};

// getScale reads every value other than Standard as TrueScale.
enum Scaling
{
    TrueScale = 0,
    Standard = 1,
};

template <typename T>
class FFTDataBase
{
public:
    FFTDataBase() = default;
    FFTDataBase(const FFTDataBase&) = delete;
    FFTDataBase& operator=(const FFTDataBase&) = delete;
    virtual ~FFTDataBase() = default;

    unsigned log2n = 0; // base-2 logarithm of the length
    unsigned n = 0;     // transform length
};

namespace detail {
template <typename T>
using PlatformSetup = qzv::accel::FFTSetupData<T>*;

// A malloc'd array aligned for the kernel, freed with its owner.
template <typename T>
struct Buffer
{
    struct Free
    {
        void operator()(T* p) const noexcept;
    };
    std::unique_ptr<T, Free> storage;
    void allocate(size_t count);
    T* get() const noexcept { return storage.get(); }
};

struct NoRealArray
{
};
} // namespace detail

// The state a transform works in. Its fields are open to the library's users, which run the same
// steps as the transforms on them.
template <DataType Kind, typename T>
class FFTData : public FFTDataBase<T>
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "FFTs run on float or double");

public:
    // Throws std::runtime_error "vQZV_FFT: FFT length is not a power of two" when n is not a power
    // of two (0 included), before anything is allocated; std::bad_alloc when memory or the platform
    // setup cannot be had.
    explicit FFTData(unsigned n);
    ~FFTData() override;

    // Creates the platform setup for 2^log2n points, releasing one it replaces. The constructor
    // already does this for the data's own length; the transforms run only at that length (with a
    // setup of another length they write nothing).
    void init(unsigned log2n);

    // Split work arrays of (n with its lowest bit cleared) + 2 elements each: the packed result of
    // a real forward transform stays here until the next call.
    QZVSplitComplex<T> work{nullptr, nullptr};
    // Split scratch arrays of min(4n, 65536) elements each, for callers that run their own steps.
    QZVSplitComplex<T> temp{nullptr, nullptr};
    // The platform FFT setup.
    detail::PlatformSetup<T> setup = nullptr;
    // Real kind only: n elements, zeroed at construction; no transform reads it.
    [[no_unique_address]] std::conditional_t<Kind == Real, QZVArray<T>, detail::NoRealArray> realArray;

private:
    detail::Buffer<T> workRe, workIm, tempRe, tempIm;
};

// Forward, n real samples to the packed half spectrum.
template <typename T>
class Fwd_RtoC
{
public:
    explicit Fwd_RtoC(unsigned n);

    // The DFT of n samples, packed: outRe and outIm get n/2 values each. in may overlap them.
    void execute(const T* in, T* outRe, T* outIm);
    // The same as execute.
    void executeRaw(const T* in, T* outRe, T* outIm);
    // The DFT divided by n.
    void executeTrue(const T* in, T* outRe, T* outIm);
    // Leaves twice the DFT, packed, in the data's work arrays (n/2 values each); writes nothing else.
    void execute(const T* in);
    // 1 for Standard, 1/n otherwise.
    T getScale(Scaling s) const;

    FFTData<Real, T>& getData() { return *data; }

private:
    std::unique_ptr<FFTData<Real, T>> data;
};

// Forward, n complex values to their DFT.
template <typename T>
class Fwd_CtoC
{
public:
    explicit Fwd_CtoC(unsigned n);

    // The unscaled DFT. The output may be the input arrays.
    void execute(const T* inRe, const T* inIm, T* outRe, T* outIm);
    void executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm);
    // The DFT divided by n.
    void executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm);
    // 1 for Standard, 1/n otherwise.
    T getScale(Scaling s) const;

    FFTData<Complex, T>& getData() { return *data; }

private:
    std::unique_ptr<FFTData<Complex, T>> data;
};

// Inverse, complex to complex.
template <typename T>
class Inv_CtoC
{
public:
    explicit Inv_CtoC(unsigned n);

    // The inverse DFT with its 1/n: after Fwd_CtoC::execute it gives back the input. The output may
    // be the input arrays.
    void execute(const T* inRe, const T* inIm, T* outRe, T* outIm);
    // Without the 1/n: n times execute's result.
    void executeRaw(const T* inRe, const T* inIm, T* outRe, T* outIm);
    // The same values as executeRaw; after Fwd_CtoC::executeTrue it gives back the input.
    void executeTrue(const T* inRe, const T* inIm, T* outRe, T* outIm);
    // 1/n for Standard, 1 otherwise.
    T getScale(Scaling s) const;

    FFTData<Complex, T>& getData() { return *data; }

private:
    std::unique_ptr<FFTData<Complex, T>> data;
};

// Inverse, packed half spectrum (n/2 values in each of inRe, inIm) to n real samples.
template <typename T>
class Inv_CtoR
{
public:
    explicit Inv_CtoR(unsigned n);

    // The inverse DFT of the full spectrum the packed half stands for, with its 1/n: after
    // Fwd_RtoC::execute it gives back the signal. out may overlap the input.
    void execute(const T* inRe, const T* inIm, T* out);
    // Without the 1/n: n times execute's result.
    void executeRaw(const T* inRe, const T* inIm, T* out);
    // The same values as executeRaw.
    void executeTrue(const T* inRe, const T* inIm, T* out);
    // A one-array form has no defined source for a spectrum, so it is not offered.
    void execute(const T* in, T* out) = delete;
    // 1/n for Standard, 1 otherwise.
    T getScale(Scaling s) const;

    FFTData<Real, T>& getData() { return *data; }

private:
    std::unique_ptr<FFTData<Real, T>> data;
};

// Fwd_RtoC::execute on the given FFT data.
void Fwd_RtoC_execute(FFTData<Real, float>& data, const float* in, float* outRe, float* outIm);
void Fwd_RtoC_execute(FFTData<Real, double>& data, const double* in, double* outRe, double* outIm);
// Inv_CtoR::executeRaw on the given FFT data: n times the signal.
void Inv_CtoR_execute(FFTData<Real, float>& data, const float* inRe, const float* inIm, float* out);
void Inv_CtoR_execute(FFTData<Real, double>& data, const double* inRe, const double* inIm, double* out);

extern template class FFTData<Real, float>;
extern template class FFTData<Real, double>;
extern template class FFTData<Complex, float>;
extern template class FFTData<Complex, double>;
extern template class Fwd_RtoC<float>;
extern template class Fwd_RtoC<double>;
extern template class Fwd_CtoC<float>;
extern template class Fwd_CtoC<double>;
extern template class Inv_CtoC<float>;
extern template class Inv_CtoC<double>;
extern template class Inv_CtoR<float>;
extern template class Inv_CtoR<double>;

} // namespace vQZV_FFT

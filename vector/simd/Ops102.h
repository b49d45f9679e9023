// Biquad cascade, reductions and element-wise arithmetic.

namespace QZV_KERNEL_NS {

template <typename T>
inline void addInPlace(const T* x, T* io, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(io + i, s.ld(x + i) + s.ld(io + i)); }, x, io);
}

template <typename T>
inline void add(const T* a, const T* b, T* out, unsigned n)
{
    forEach<T, kElementwiseVecs>(n, [&](auto s, int i) { s.st(out + i, s.ld(a + i) + s.ld(b + i)); }, a, b, out);
}

} // namespace QZV_KERNEL_NS

void QZV_KERNEL_CLASS::vBiquadProcess(double* io, unsigned nFrames, const double* coefficients, double* state, unsigned nSections) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vBiquadProcess(float* io, unsigned nFrames, const float* coefficients, float* state, unsigned nSections) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::mean(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::mean(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::meanSq(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::meanSq(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::sumSq(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::sumSq(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::svDiv(float s, const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::svDiv(double s, const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vAbs(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vAbs(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vAdd(const float* x, float* io, unsigned n) const
{
    QZV_KERNEL_NS::addInPlace(x, io, n);
}

void QZV_KERNEL_CLASS::vAdd(const double* x, double* io, unsigned n) const
{
    QZV_KERNEL_NS::addInPlace(x, io, n);
}

void QZV_KERNEL_CLASS::vAdd(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_KERNEL_NS::add(a, b, out, n);
}

void QZV_KERNEL_CLASS::vAdd(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_KERNEL_NS::add(a, b, out, n);
}

void QZV_KERNEL_CLASS::vAddMul(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vAddMul(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vComplexToReal(const float* interleaved, float* re, float* im, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vComplexToReal(const double* interleaved, double* re, double* im, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vComplexToReal(const QZVComplex<float>* z, float* re, float* im, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vComplexToReal(const QZVComplex<double>* z, double* re, double* im, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vCopySign(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vCopySign(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vCrossfade(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vCrossfade(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vDiv(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vDiv(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::dotProduct(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::dotProduct(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::dotProduct2(const float* a, const float* b, const float* c, float* out1, float* out2, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::dotProduct2(const double* a, const double* b, const double* c, double* out1, double* out2, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vClip(const float* x, float lo, float hi, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vClip(const double* x, double lo, double hi, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vClr(float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vClr(double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vFill(float* out, float value, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vFill(double* out, double value, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vFloor(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vFloor(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vFrac(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vFrac(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMax(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMax(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMaxMag(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMaxMag(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMidSide(const float* a, const float* b, float* sum, float* diff, unsigned n, bool halve) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMidSide(const double* a, const double* b, double* sum, double* diff, unsigned n, bool halve) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMul(const float* x, float* io, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMul(const double* x, double* io, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMul(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMul(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMul(const int* a, const float* b, int* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMul(const int* a, const double* b, int* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulAdd(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulAdd(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulMul(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulMul(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulMulAdd(const float* a, const float* b, const float* c, const float* d, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulMulAdd(const double* a, const double* b, const double* c, const double* d, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulSub(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vMulSub(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vNeg(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vNeg(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vRec(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vRec(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsDiv(const float* x, float s, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsDiv(const double* x, double s, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSignSplit(const float* x, float* pos, float* neg, unsigned n, bool negate) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSignSplit(const double* x, double* pos, double* neg, unsigned n, bool negate) const
{
    QZV_PENDING();
}


// PENDING: generic operations and member definitions of this family.

namespace QZV_KERNEL_NS {

} // namespace QZV_KERNEL_NS

void QZV_KERNEL_CLASS::vConv(const float* a, int strideA, const float* f, int strideF, float* out, int strideOut, unsigned nOut, unsigned nF) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vConv(const double* a, int strideA, const double* f, int strideF, double* out, int strideOut, unsigned nOut, unsigned nF) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vDownsample(const float* x, int step, const float* f, unsigned nF, float* out, unsigned nOut) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vDownsample(const double* x, int step, const double* f, unsigned nF, double* out, unsigned nOut) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vDownsample2(const float* x1, const float* x2, int step, const float* f, unsigned nF, float* out1, float* out2, unsigned nOut) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vDownsample2(const double* x1, const double* x2, int step, const double* f, unsigned nF, double* out1, double* out2, unsigned nOut) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vInterpQuad(const float* table, const float* pos, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vInterpQuad(const double* table, const double* pos, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vPoly(const float* x, const float* coefficients, unsigned nCoefficients, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vPoly(const double* x, const double* coefficients, unsigned nCoefficients, double* out, unsigned n) const
{
    QZV_PENDING();
}


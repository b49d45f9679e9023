// PENDING: generic operations and member definitions of this family.

namespace QZV_KERNEL_NS {

} // namespace QZV_KERNEL_NS

void QZV_KERNEL_CLASS::vSortIndex(const float* values, int* idx, unsigned n, bool ascending) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSortIndex(const double* values, int* idx, unsigned n, bool ascending) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSub(const float* a, const float* b, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSub(const double* a, const double* b, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsAdd(const float* x, float s, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsAdd(const double* x, double s, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsAdd(const int* x, int s, int* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsMul(const float* x, float s, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsMul(const double* x, double s, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsMul(const int* x, int s, int* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsMulAdd(const float* a, float s, const float* b, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsMulAdd(const double* a, double s, const double* b, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsMulsAdd(const float* a, float s, float t, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsMulsAdd(const double* a, double s, double t, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsMulsMulAdd(const float* a, float s, const float* b, float t, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vsMulsMulAdd(const double* a, double s, const double* b, double t, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSubMul(const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSubMul(const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSubsMul(const float* a, const float* b, float s, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSubsMul(const double* a, const double* b, double s, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSq(float* io, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSq(double* io, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSq(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSq(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSwap(float* a, float* b, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSwap(double* a, double* b, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vTabi(const float* x, float scale, float offset, const float* table, unsigned tableLength, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vTabi(const double* x, double scale, double offset, const double* table, unsigned tableLength, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vTabiExtrp(const float* x, float scale, float offset, const float* table, unsigned tableLength, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vTabiExtrp(const double* x, double scale, double offset, const double* table, unsigned tableLength, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vThreshold(const float* x, float t, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vThreshold(const double* x, double t, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vThreshSignedConst(const float* x, float t, float c, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vThreshSignedConst(const double* x, double t, double c, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSignedThreshold(const float* x, float t, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vSignedThreshold(const double* x, double t, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vTri(const float* x, float a, float b, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vTri(const double* x, double a, double b, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vTriNorm(const float* x, float* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::vTriNorm(const double* x, double* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe, float* outIm, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe, double* outIm, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMul(const QZVComplex<float>* a, const QZVComplex<float>* b, QZVComplex<float>* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMul(const QZVComplex<double>* a, const QZVComplex<double>* b, QZVComplex<double>* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMul(const QZVSplitComplex<float>* a, const QZVSplitComplex<float>* b, const QZVSplitComplex<float>* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMul(const QZVSplitComplex<double>* a, const QZVSplitComplex<double>* b, const QZVSplitComplex<double>* out, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMul(QZVSplitComplex<float>* io, const QZVSplitComplex<float>* b, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMul(QZVSplitComplex<double>* io, const QZVSplitComplex<double>* b, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMulAdd(const QZVComplex<float>* a, const QZVComplex<float>* b, QZVComplex<float>* io, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMulAdd(const QZVComplex<double>* a, const QZVComplex<double>* b, QZVComplex<double>* io, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMulAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* ioRe, float* ioIm, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMulAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* ioRe, double* ioIm, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMulAdd2(const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* cRe, const float* cIm, float* o1Re, float* o1Im, float* o2Re, float* o2Im, unsigned n) const
{
    QZV_PENDING();
}

void QZV_KERNEL_CLASS::zvMulAdd2(const double* aRe, const double* aIm, const double* bRe, const double* bIm, const double* cRe, const double* cIm, double* o1Re, double* o1Im, double* o2Re, double* o2Im, unsigned n) const
{
    QZV_PENDING();
}


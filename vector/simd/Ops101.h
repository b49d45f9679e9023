// Alignment and processor-state operations: the same in every kernel apart from the alignment and
// lane counts the kernel's Config gives.

bool QZV_KERNEL_CLASS::getIsAligned(const float* p) const { return QZV_KERNEL_NS::allAligned(p); }
bool QZV_KERNEL_CLASS::getIsAligned(const double* p) const { return QZV_KERNEL_NS::allAligned(p); }
unsigned QZV_KERNEL_CLASS::getAlignment() const { return QZV_KERNEL_NS::Config::alignment; }
unsigned QZV_KERNEL_CLASS::getNumParallel(const float*) const { return QZV_KERNEL_NS::WV<float>::lanes; }
unsigned QZV_KERNEL_CLASS::getNumParallel(const double*) const { return QZV_KERNEL_NS::WV<double>::lanes; }

int64_t QZV_KERNEL_CLASS::getDAZFTZMask() const { return 0x8040; }
int64_t QZV_KERNEL_CLASS::getCSR() const { return int64_t(_mm_getcsr()); }

// Only the architected low 16 bits reach the register: loading a reserved bit would fault.
void QZV_KERNEL_CLASS::setCSR(int64_t value) const { _mm_setcsr(unsigned(uint64_t(value) & 0xFFFFu)); }

void QZV_KERNEL_CLASS::setDAZFTZ(bool on) const
{
    // Two read-modify-write steps, DAZ first.
    if (on)
    {
        _mm_setcsr(_mm_getcsr() | 0x40u);
        _mm_setcsr(_mm_getcsr() | 0x8000u);
    }
    else
    {
        _mm_setcsr(_mm_getcsr() & ~0x40u);
        _mm_setcsr(_mm_getcsr() & ~0x8000u);
    }
}

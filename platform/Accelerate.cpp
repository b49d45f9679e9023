#include "platform/Accelerate.h"

namespace qzv::accel {

void vfilli(const int* value, int* out, ptrdiff_t stride, size_t n)
{
    const int v = *value;
    if (stride == 1)
    {
        for (size_t k = 0; k < n; ++k)
            out[k] = v;
        return;
    }
    for (size_t k = 0; k < n; ++k)
        out[ptrdiff_t(k) * stride] = v;
}

} // namespace qzv::accel

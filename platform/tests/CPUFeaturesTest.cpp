// The one answer to which instruction sets this processor runs: the kernel level and the features
// the hand-vectorised loops ask for agree with each other and with the compiler runtime's own view.

#include <gtest/gtest.h>

#include "platform/QZVCPUDetect.h"

TEST(CPUFeatures, TheLoopsAndTheKernelLevelGetOneAnswer)
{
    const int level = QZVCPUDetect::instrset_detect();
    EXPECT_EQ(qzv::cpu::hasAvx2(), level >= 8);
    EXPECT_EQ(qzv::cpu::hasAvx512F(), level >= 9);
    EXPECT_EQ(qzv::cpu::hasAvx2Fma(), level >= 8 && QZVCPUDetect::hasFMA3());
    // The compiler runtime reads the same bits (and the same operating-system support) on any
    // processor with SSE4.2, which every one that runs the plug-in has.
    __builtin_cpu_init();
    ASSERT_GE(level, 6);
    EXPECT_EQ(qzv::cpu::hasAvx2(), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(qzv::cpu::hasAvx512F(), __builtin_cpu_supports("avx512f") != 0);
    EXPECT_EQ(qzv::cpu::hasAvx2Fma(), __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0);
}

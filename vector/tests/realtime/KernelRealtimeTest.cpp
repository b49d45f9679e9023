// The vector operations the audio thread uses, run under the realtime sanitizer: none may
// allocate, free, lock or wait.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/RealtimeCheck.h"
#include "vector/QZVArray.h"
#include "vector/QZVKernel.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

// Proves that the checker reports a violation at all. Without it the test below would pass just as
// well in a build where nothing is being checked.
TEST(Realtime, TheCheckerCatchesAnAllocation)
{
    // An assertion, not an expectation: if checking is off, the death test after it has nothing to
    // detect and is not run.
    ASSERT_TRUE(qzv::rt::checking());
    // The statement runs in a child process, so the forced abort ends the child and the test
    // program goes on.
    EXPECT_DEATH(
        {
            qzv::rt::RealtimeScope audio;
            auto p = std::make_unique<std::vector<int>>(100);
            (void)p;
        },
        "Real-time violation");
}

// Calls the kernel object directly instead of going through the free functions, once for each
// level the processor accepts.
TEST(Realtime, KernelOperationsNeverBlock)
{
    // 1031 is 1024 + 7, which leaves a remainder for vectors of 4, 8 or 16 elements.
    constexpr unsigned n = 1031;
    QZVArray<float> a(n, 0.5f), b(n, 0.25f), c(n, 0.75f), d(n, 0.125f), out(n, true), out2(n, true);
    QZVArray<float> out3(n, true), out4(n, true);
    QZVArray<float> coeffs(6 * 3, 0.1f), state(2 * 3, true), table(64, 1.0f);
    QZVArray<int> idx(n, true);
    // Twenty dot products of 130 terms at staggered offsets, as a converter call makes them.
    QZVArray<unsigned> offsets(20, true), lengths(20, true);
    // Offsets run from 0 to 133 and lengths alternate between 130 and 129, so the furthest element
    // read is 261, well inside n.
    for (unsigned j = 0; j < 20; ++j)
        offsets.data()[j] = 7 * j, lengths.data()[j] = 130 - j % 2;
    float r1 = 0, r2 = 0;

    for (int level = 5; level <= 9; ++level)
    {
        // Switching happens before the bracket opens, and unavailable levels are passed over.
        if (!vQZV_vSSETestInit(level, level >= 7))
            continue;
        qzv::rt::RealtimeScope audio;
        vQZV_dazftzSentry guard;
        const QZVSIMD& k = *vQZV_currentSIMD.get();
        k.vBiquadProcess(out.data(), n, coeffs.data(), state.data(), 3);
        k.dotProduct2(a.data(), b.data(), c.data(), &r1, &r2, n);
        k.dotProducts(a.data(), offsets.data(), b.data(), offsets.data(), lengths.data(), out.data(), 20);
        k.dotProducts2(a.data(), offsets.data(), b.data(), c.data(), offsets.data(), lengths.data(), out.data(),
                       out2.data(), 20);
        k.meanSq(a.data(), &r1, n);
        k.vCrossfade(a.data(), b.data(), c.data(), out.data(), n);
        k.vMulMulSub(a.data(), b.data(), c.data(), d.data(), out.data(), n);
        k.vSignSplit(a.data(), out.data(), out2.data(), n, true);
        k.vClip(a.data(), 0.1f, 0.3f, out.data(), n);
        k.vSortIndex(a.data(), idx.data(), n, true);
        k.vTabi(a.data(), 63.0f, 0.0f, table.data(), 64, out.data(), n);
        k.vTabiExtrp(a.data(), 63.0f, 0.0f, table.data(), 64, out.data(), n);
        k.vTriNorm(a.data(), out.data(), n);
        k.zvMulAdd2(a.data(), b.data(), c.data(), d.data(), a.data(), b.data(), out.data(), out2.data(),
                    out3.data(), out4.data(), n);
        k.vPoly(a.data(), coeffs.data(), 4, out.data(), n);
        // Gives 511 outputs: the last starts at element 1020 and its 8 taps end at 1027.
        k.vDownsample2(a.data(), b.data(), 2, coeffs.data(), 8, out.data(), out2.data(), (n - 8) / 2);
        // The filter starts at its eighth tap and is read backwards with stride -1.
        k.vConv(a.data(), 1, coeffs.data() + 7, -1, out.data(), 1, n - 8, 8);
        k.vInterpQuad(table.data(), a.data(), out.data(), n);
    }
    // Reaching here means no call was reported: the sanitizer ends the program at the first one.
    vQZV_wrapperReset();
}

} // namespace

// The facade's level, table, search, window and waveform functions, run under the realtime
// sanitizer on every kernel this processor can run: none may allocate, free, lock or wait. (The
// two refusals that throw are error paths taken before any work, and are not run here.)

#include <gtest/gtest.h>

#include <vector>

#include "platform/RealtimeCheck.h"
#include "vector/QZVArray.h"
#include "vector/vQZV.h"
#include "vector/vQZV_dazftzSentry.h"

namespace {

// An empty fixture: the typed suite exists so that one test body is compiled and run for float and
// again for double.
template <typename T>
class FacadeRealtime : public ::testing::Test
{
};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FacadeRealtime, FloatTypes);

// No result is compared here. Arguments are picked to reach the different branches of the
// functions, and every buffer is built before the loop so that the bracket sees the calls alone.
TYPED_TEST(FacadeRealtime, ComposedFunctionsNeverBlock)
{
    using T = TypeParam;
    // 515 is 512 + 3, so it is no multiple of 4, 8 or 16 and each kernel also has to deal with a
    // remainder.
    constexpr unsigned n = 515;
    QZVArray<T> x(n, T(0.375)), y(n, T(-1.25)), e(n, T(2)), out(n, true), out2(n, true), table(n, T(1));
    QZVArray<int> idx(n, true), i32(n, true);
    QZVArray<short> i16(n, true);
    // vQZV_vWrapGreaterThan negates amount through its pointer, so it is 1 on the first level run,
    // -1 on the second and so on.
    T value = 0, threshold = T(0.5), amount = 1;
    int at = 0;

    for (int level = 5; level <= 9; ++level)
    {
        // The kernel is switched outside the bracket, so what the switch itself does is not
        // checked. A level that reports false is skipped.
        if (!vQZV_vSSETestInit(level, level >= 7))
            continue;
        // Ends with each pass of the loop, so the next switch is outside again. The guard below is
        // destroyed first, still inside it.
        qzv::rt::RealtimeScope audio;
        vQZV_dazftzSentry guard;
        vQZV_vAmpToDecibels(x.data(), out.data(), n);
        vQZV_vDecibelsToAmp(y.data(), out.data(), n);
        vQZV_vExp2(x.data(), out.data(), n);
        vQZV_vLog2(x.data(), out.data(), n);
        // Base -2 takes the element-by-element branch, while base 10 on the next line takes the
        // whole-array one.
        vQZV_vExpConstBase(T(-2), e.data(), out.data(), n);
        vQZV_vExpConstBase(T(10), x.data(), out.data(), n);
        vQZV_vConstantPow(y.data(), T(3), out.data(), n);
        vQZV_vConstantPow(x.data(), T(2.5), out.data(), n);
        vQZV_vRad2Deg(x.data(), out.data(), n);
        vQZV_vCopy(y.data(), i32.data(), n, vQZV_RoundingMode::ToNearest);
        vQZV_vCopy(y.data(), i16.data(), n, vQZV_RoundingMode::TowardZero);
        vQZV_vCopy(i16.data(), out.data(), n);
        vQZV_vUndenormalize(x.data(), out.data(), n);

        vQZV_vInterp(table.data(), x.data(), out.data(), n, 0);
        // Position -1.25 lies before the table, which is why this call passes the length.
        vQZV_vInterp(table.data(), n, y.data(), out.data(), n, 1);
        vQZV_vTabi(x.data(), QZVRange<T>{0, 1}, QZVRange<T>{0, T(n - 1)}, table.data(), n, out.data(), n);
        vQZV_vTabiExtrp(y.data(), QZVRange<T>{0, 1}, QZVRange<T>{0, T(n - 1)}, table.data(), n, out.data(), n);
        vQZV_vTabi(x.data(), T(3), T(1), table.data(), n, out.data(), n);
        vQZV_vLinSpace(out.data(), QZVRange<T>{-1, 1}, n);
        vQZV_vScale(x.data(), QZVRange<T>{-1, 1}, out.data(), QZVRange<T>{0, 100}, n);

        vQZV_maxIndex(x.data(), &value, &at, vQZV_Index_Location::Last, n);
        vQZV_maxMagIndex(y.data(), &value, &at, vQZV_Index_Location::First, n);
        vQZV_minIndex(y.data(), &value, &at, n);
        (void)vQZV_isZero(x.data(), n);
        (void)vQZV_equals(x.data(), y.data(), n);
        (void)vQZV_containsNaN(x.data(), n);
        vQZV_vRunningMax(y.data(), out.data(), n, true);
        vQZV_vRunningMaxMag(y.data(), out.data(), n, false);
        vQZV_vRunningSum(x.data(), T(2), out.data(), n);
        vQZV_vrsumMod(out.data(), n);
        vQZV_vsMin(y.data(), T(0), out.data(), n);
        // The shift 2n + 3 is reduced to 3 places.
        vQZV_vCircShift(x.data(), 2 * n + 3, out.data(), n);
        vQZV_vSortIndex(y.data(), idx.data(), n, vQZV_vSortIndex_Type::Descending);

        vQZV_vHann(out.data(), n, vQZV_vHann_Type::Doubled);
        vQZV_vButterworthResp(T(1000), T(4), true, e.data(), out.data(), n);
        vQZV_vLinkwitzRileyResp(T(1000), T(2.5), false, e.data(), out.data(), n);
        vQZV_vPhaseWrap(y.data(), T(0.5), out.data(), n);
        vQZV_vConstantMod(y.data(), T(2), out.data(), n);
        vQZV_vClipMirror(y.data(), out.data(), n);
        vQZV_vClipWrapII(y.data(), out.data(), n);
        // vQZV_vSincD writes over its input, so it gets a copy and x keeps 0.375 for later calls
        // and levels.
        vQZV_vCopy(x.data(), out2.data(), n);
        vQZV_vSincD(out2.data(), out.data(), n);
        vQZV_vSineNorm(x.data(), out.data(), n);
        vQZV_vSquareNorm(x.data(), out.data(), n);
        vQZV_vSquareNormBiased(x.data(), out.data(), e.data(), n);
        // out2 holds what vQZV_vSincD left and is refilled before the next function that
        // overwrites its input.
        vQZV_vCopy(y.data(), out2.data(), n);
        vQZV_vWrapGreaterThan(out2.data(), &threshold, &amount, out.data(), n);
        if constexpr (std::is_same_v<T, double>)
            vQZV_vWaveshapeAtan(y.data(), 2.0, out.data(), n);
    }
    // Reaching here means no call was reported: the sanitizer ends the program at the first one.
    vQZV_wrapperReset();
}

} // namespace

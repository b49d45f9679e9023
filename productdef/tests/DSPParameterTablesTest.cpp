/*
 * Holds the DSP parameter tables to the rules the value helpers rely on. One template runs the
 * per-entry checks over the base, pan and product tables; the other tests tie switch and choice
 * ranges to the host records, and compare the entries the pan table has in common with the product
 * table.
 */
#include "productdef/WYDSPParameterSpec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "productdef/WYParameterSpec.h"
#include "productdef/generated/WYDSPParameterTables.h"

namespace {

template <std::size_t N>
void expectTableInvariants(const WYCheckedArray<WYDSPParameterSpec, N>& table, const char* name)
{
    std::set<std::string> shortIds;
    for (std::size_t place = 0; place < N; ++place)
    {
        const WYDSPParameterSpec& e = table[place];
        SCOPED_TRACE(std::string(name) + " " + e.shortId);
        // The value helpers subscript dspParameterSpecs with the parameter index itself, so a
        // misplaced entry would hand out another parameter's bounds.
        EXPECT_EQ(e.index, int32_t(place));
        EXPECT_LE(e.minimum, e.defaultValue);
        EXPECT_LE(e.defaultValue, e.maximum);
        for (const WYStepPair& s : {e.fineStep, e.coarseStep, e.standardStep})
        {
            // snapToStep divides by both parts of a step, so neither may be zero.
            EXPECT_GE(s.numerator, 1);
            EXPECT_GE(s.denominator, 1);
        }
        EXPECT_LE(e.fineStep.value(), e.standardStep.value());
        EXPECT_LE(e.standardStep.value(), e.coarseStep.value());
        // A divisor that is not positive makes snapToStep clamp to the plain minimum and maximum.
        EXPECT_EQ(e.rangeDivisor, -1.0f);
        EXPECT_GT(std::strlen(e.shortId), 0u);
        EXPECT_TRUE(shortIds.insert(e.shortId).second) << "duplicate short id";
    }
}

TEST(DSPParameterTables, EveryEntryKeepsTheInvariants)
{
    expectTableInvariants(baseDSPParameterSpecs, "base");
    expectTableInvariants(panDSPParameterSpecs, "pan");
    expectTableInvariants(dspParameterSpecs, "product");
    EXPECT_EQ(baseDSPParameterSpecs.size(), 2u);
    EXPECT_EQ(panDSPParameterSpecs.size(), 28u);
    EXPECT_EQ(dspParameterSpecs.size(), 71u);
}

TEST(DSPParameterTables, SwitchesAndChoicesRunFromZeroInWholeSteps)
{
    for (const WYParameterSpec& host : parameterSpecs)
    {
        if (host.mUnitKind != WYUnitSwitch && host.mUnitKind != WYUnitChoice)
            continue;
        const WYDSPParameterSpec& e = dspParameterSpecs[std::size_t(host.mIndex)];
        SCOPED_TRACE(host.mName);
        EXPECT_EQ(e.minimum, 0.0f);
        // Values are positions in the text list: three texts give a maximum of 2.
        EXPECT_EQ(e.maximum, float(host.mValueTexts.size() - 1));
        for (const WYStepPair& s : {e.fineStep, e.coarseStep, e.standardStep})
            EXPECT_EQ(s, (WYStepPair{1, 1}));
    }
}

TEST(DSPParameterTables, PannerSharesPowerAndGainStagingWithTheProduct)
{
    const std::pair<std::size_t, std::size_t> shared[] = {{0, 0}, {26, 69}, {27, 70}};
    for (const auto& [pan, product] : shared)
    {
        WYDSPParameterSpec a = panDSPParameterSpecs[pan];
        WYDSPParameterSpec b = dspParameterSpecs[product];
        EXPECT_STREQ(a.shortId, b.shortId);
        // The index differs by table, and equal id texts may sit at different addresses; both are
        // levelled so that == judges the remaining fields.
        a.index = b.index;
        a.shortId = b.shortId;
        EXPECT_EQ(a, b) << a.shortId << " differs beyond its index";
    }
}

} // namespace

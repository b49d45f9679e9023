#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/TapeCompander.h"
#include "engine/TapeCurves.h"
#include "engine/TapeSaturation.h"
#include "engine/TapeStage.h"

namespace {

// The loop's sub-block: 3.125 ms at the working rate.
uint32_t delayFrames(double rate)
{
    return static_cast<uint32_t>(std::round(rate * 0.003125));
}

struct Stage
{
    std::shared_ptr<QZVResetter> registry = std::make_shared<QZVResetter>();
    std::unique_ptr<TapeStage> tape;
    uint32_t block;
    double rate;

    Stage(double workingRate, bool hq) : block(delayFrames(workingRate)), rate(workingRate)
    {
        tape = std::make_unique<TapeStage>(QZVAudioConfig{int32_t(block), workingRate, registry, 2}, hq ? 1 : 0);
    }

    void set(double amount, double lofi)
    {
        tape->setModuleValue(TapeStage::kTapeAmount, float(amount));
        tape->setModuleValue(TapeStage::kLofiAmount, float(lofi));
    }

    // Both channels in place, sub-block by sub-block, as the loop calls it.
    void run(std::vector<double>& left, std::vector<double>& right)
    {
        QZVAudioBuffer<double> io(2, block);
        for (size_t s = 0; s < left.size(); s += block)
        {
            const uint32_t n = uint32_t(std::min<size_t>(block, left.size() - s));
            std::copy_n(left.begin() + long(s), n, io.getChannel(0));
            std::copy_n(right.begin() + long(s), n, io.getChannel(1));
            tape->process(io, n);
            tape->clearModuleMarks();
            std::copy_n(io.getChannel(0), n, left.begin() + long(s));
            std::copy_n(io.getChannel(1), n, right.begin() + long(s));
        }
    }
};

std::vector<double> noise(size_t n, double amplitude, uint32_t seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    std::vector<double> x(n);
    for (auto& v : x)
        v = d(g);
    return x;
}

std::vector<double> sine(size_t n, double amplitude, double hz, double rate)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate);
    return x;
}

bool clean(const std::vector<double>& x)
{
    for (double v : x)
        if (!std::isfinite(v) || (v != 0.0 && std::fpclassify(v) == FP_SUBNORMAL))
            return false;
    return true;
}

double peak(const std::vector<double>& x, size_t from = 0)
{
    double p = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

double dB(double g) { return 20.0 * std::log10(g); }

// The rows every tape curve must meet: Hz, C0, C1, C2.
struct Row
{
    double hz, c[3];
};
const Row kRows[] = {
    {0.0, {-2.197, -1.561, -6.515}},          {20.0, {-1.264, -1.275, -6.192}},
    {50.0, {1.407, 1.632, -1.649}},           {100.0, {0.927, 2.304, 0.674}},
    {200.0, {0.568, 2.221, 1.204}},           {500.0, {0.243, 1.767, 1.123}},
    {1000.0, {-0.047, 1.391, 0.740}},         {2000.0, {0.260, 0.658, 0.368}},
    {5000.0, {0.719, -0.357, 0.173}},         {8000.0, {0.375, -0.961, -1.174}},
    {10000.0, {-0.445, -1.494, -3.762}},      {12000.0, {-1.581, -2.261, -9.466}},
    {16000.0, {-3.391, -5.190, -24.211}},     {20000.0, {-5.114, -11.636, -42.664}},
    {24000.0, {-9.729, -21.197, -49.486}},    {30000.0, {-28.591, -36.995, -49.555}},
    {40000.0, {-52.918, -60.150, -64.056}},   {47994.140625, {-58.211, -61.138, -59.507}},
};

} // namespace

// The blend at lofi 0, 1/3 and 1 is curve 0, 1 and 2 (the last read at 2/3 of the frequency);
// half way between two lofi anchors it is the mean of the two curves. Scaled by the amount factor.
TEST(TapeCurves, BlendedCurvesMeetEveryRow)
{
    struct Case
    {
        double lofi;
        double weights[3];
        double bandwidth;
    };
    const Case cases[] = {
        {0.0, {1, 0, 0}, 1.0},
        {1.0 / 6.0, {0.5, 0.5, 0}, 1.0},
        {1.0 / 3.0, {0, 1, 0}, 1.0},
        {0.5, {0, 0.5, 0.5}, 1.0},
        {1.0, {0, 0, 1}, 2.0 / 3.0},
    };
    for (const Case& k : cases)
        for (double amount : {1.0, 0.5, 2.0})
        {
            const double factor = amount <= 1.0 ? amount : 1.7034609349399998 * amount - 0.7034609349399998;
            for (const Row& r : kRows)
            {
                // The row's frequency, moved down by the bandwidth scale.
                double f = r.hz * k.bandwidth, lo, hi, out;
                tape::blendedCurve(amount, k.lofi, &f, &lo, &hi, &out, 1);
                const double expected = (k.weights[0] * r.c[0] + k.weights[1] * r.c[1] + k.weights[2] * r.c[2]) * factor;
                EXPECT_NEAR(out, expected, 0.01) << "lofi " << k.lofi << " amount " << amount << " at " << r.hz;
            }
        }
}

TEST(TapeCurves, CurvesAreMonotoneBetweenKnotsAndPeakWhereStated)
{
    struct Peak
    {
        double hz, db;
    };
    const Peak peaks[] = {{47.0, 1.425}, {141.0, 2.333}, {264.0, 1.270}};
    for (uint32_t c = 0; c < 3; ++c)
    {
        const double* curve = tape::kEqualiserCurves[c];
        uint32_t top = 0;
        for (uint32_t i = 0; i < 200; ++i)
            if (curve[i] > curve[top])
                top = i;
        EXPECT_NEAR(double(top) * tape::kCurveGridHz, peaks[c].hz, 6.0) << c;
        EXPECT_NEAR(curve[top], peaks[c].db, 0.01) << c;
        // Between neighbouring knots (the rows and the peak) the curve runs one way only: no
        // ripple of its own. The few hundredths of a dB that meet a row under the lookup aside.
        std::vector<double> knots;
        for (const Row& r : kRows)
            knots.push_back(r.hz);
        knots.push_back(peaks[c].hz);
        std::sort(knots.begin(), knots.end());
        for (size_t k = 0; k + 1 < knots.size(); ++k)
        {
            const uint32_t first = uint32_t(std::ceil(knots[k] / tape::kCurveGridHz)) + 1;
            const uint32_t last = std::min<uint32_t>(uint32_t(knots[k + 1] / tape::kCurveGridHz), 8191);
            if (last <= first + 1)
                continue;
            const double direction = curve[last] - curve[first];
            for (uint32_t i = first + 1; i <= last; ++i)
                ASSERT_GE((curve[i] - curve[i - 1]) * (direction >= 0 ? 1.0 : -1.0), -0.02)
                    << "curve " << c << " between " << knots[k] << " and " << knots[k + 1] << " Hz at " << i;
        }
    }
}

TEST(TapeCurves, ResidualCurveMeetsRowsSlopesAndShape)
{
    const double rows[][2] = {{-2, 0.962885},  {-1.5, 0.518357},  {-1, 0.184773}, {-0.5, 0.025611},
                              {-0.25, 0.004071}, {0, 0},           {0.25, -0.000760}, {0.5, -0.013291},
                              {1, -0.149978},  {1.5, -0.468658},  {2, -0.908219}};
    for (const auto& r : rows)
    {
        double x = r[0], y;
        tape::residual(tape::kResidualCurve, &x, &y, 1);
        EXPECT_NEAR(y, r[1], 1e-12) << x;
    }
    const double* R = tape::kResidualCurve;
    EXPECT_NEAR((R[1] - R[0]) * 1024.0, -0.9997833122935162, 1e-9);
    EXPECT_NEAR((R[4096] - R[4095]) * 1024.0, -0.9997639065004478, 1e-9);
    // S = x + R rises everywhere; beyond the ends it keeps rising along the end segments.
    for (uint32_t k = 1; k < tape::kResidualPoints; ++k)
        ASSERT_GT(R[k] + 1.0 / 1024.0, R[k - 1]) << k;
    double x[2] = {-3.0, 3.0}, y[2];
    tape::residual(tape::kResidualCurve, x, y, 2);
    EXPECT_NEAR(y[0], 0.962885 - 0.9997833122935162 * -1.0, 1e-9);
    EXPECT_NEAR(y[1], -0.908219 - 0.9997639065004478, 1e-9);
    // Near 0 a small positive even term.
    for (double v : {-0.01, -0.005, 0.005, 0.01})
    {
        double r;
        tape::residual(tape::kResidualCurve, &v, &r, 1);
        EXPECT_NEAR(r, 0.024 * v * v, 0.1 * 0.024 * v * v + 1e-9) << v;
    }
}

// The stage hands the equaliser the blended curve at its own points; at 96 kHz the points cover
// the whole curve, at 48 kHz its lower half.
TEST(TapeStage, EqualiserCurveFollowsTheModuleValues)
{
    for (double rate : {48000.0, 96000.0})
    {
        Stage s(rate, false);
        EXPECT_EQ(s.tape->mEqualiserLength, rate > 50000.0 ? 16384u : 8192u);
        EXPECT_EQ(s.tape->mNumPoints, s.tape->mEqualiserLength / 2);
        std::vector<double> l(s.block, 0.0), r(s.block, 0.0);
        for (double lofi : {0.0, 0.25, 1.0})
            for (double amount : {0.5, 1.0, 2.0})
            {
                s.set(amount, lofi);
                s.run(l, r);
                const double* points = s.tape->mCurvePoints.data();
                std::vector<double> f(s.tape->mNumPoints), lo(f.size()), hi(f.size()), want(f.size());
                for (size_t k = 0; k < f.size(); ++k)
                    f[k] = double(k) * rate / double(s.tape->mEqualiserLength);
                tape::blendedCurve(amount, lofi, f.data(), lo.data(), hi.data(), want.data(), uint32_t(f.size()));
                for (size_t k = 0; k < f.size(); k += 97)
                    ASSERT_DOUBLE_EQ(points[k], want[k]) << rate << " " << lofi << " " << amount << " " << k;
            }
        // Lofi alone still rebuilds the curve.
        s.set(1.0, 0.0);
        s.run(l, r);
        const double before = s.tape->mCurvePoints[2000];
        s.set(1.0, 0.5);
        s.run(l, r);
        EXPECT_NE(s.tape->mCurvePoints[2000], before);
        // Amount 0: flat.
        s.set(0.0, 0.5);
        s.run(l, r);
        for (uint32_t k = 0; k < s.tape->mNumPoints; k += 13)
            ASSERT_EQ(s.tape->mCurvePoints[k], 0.0);
    }
}

// In real time a changed curve is designed on the stage's own thread and crossfaded in when it is
// ready: the equaliser then holds exactly the filter the offline stage designed in its block for the
// same values. The offline stage designs on the calling thread, the real-time one never does (tape
// off, a flat curve, needs no design and is taken at once in both).
TEST(TapeStage, RealTimeCurveChangesArriveFromTheDesignThread)
{
    struct Change
    {
        double amount, lofi;
    };
    for (double rate : {48000.0, 192000.0, 768000.0})
    {
        Stage offline(rate, false), live(rate, false);
        live.tape->setBackgroundDesign(true);
        std::vector<double> l(offline.block, 0.0), r(offline.block, 0.0);
        uint64_t installs = 0;
        for (const Change c : {Change{2.0, 0.5}, Change{0.7, 1.0}, Change{0.0, 1.0}, Change{1.5, 0.0}})
        {
            offline.set(c.amount, c.lofi);
            live.set(c.amount, c.lofi);
            offline.run(l, r);
            if (c.amount == 0.0)
                // Flat needs no design: taken in the block, like offline.
                live.run(l, r);
            else
            {
                // Bounded only against a design that never arrives.
                for (int k = 0; k < 1000000 && live.tape->mEqualiser.getStagedInstalls() == installs; ++k)
                    live.run(l, r);
                ASSERT_EQ(live.tape->mEqualiser.getStagedInstalls(), ++installs) << rate;
            }
            // Through both crossfades, so each holds its new filter as the active one.
            for (int k = 0; k < int(0.1 * rate / double(offline.block)) + 1; ++k)
            {
                offline.run(l, r);
                live.run(l, r);
            }
            const auto& a = offline.tape->mEqualiser;
            const auto& b = live.tape->mEqualiser;
            ASSERT_FALSE(a.mCrossfading || b.mCrossfading) << rate;
            ASSERT_EQ(a.mActiveIsUnit, c.amount == 0.0) << rate;
            ASSERT_EQ(b.mActiveIsUnit, c.amount == 0.0) << rate;
            const QZVPartitionedConvolver& x = a.mAActive ? *a.mConvolverA : *a.mConvolverB;
            const QZVPartitionedConvolver& y = b.mAActive ? *b.mConvolverA : *b.mConvolverB;
            ASSERT_EQ(x.passthrough, y.passthrough) << rate;
            if (x.passthrough)
                continue;
            ASSERT_EQ(x.mNumPartitions, y.mNumPartitions);
            for (uint32_t p = 0; p < x.mNumPartitions; ++p)
            {
                ASSERT_EQ(x.partitionActive(p), y.partitionActive(p)) << rate << " " << p;
                for (uint32_t k = 0; k < QZVPartitionedConvolver::kPartitionSize; ++k)
                {
                    ASSERT_EQ(x.partitionRe(p)[k], y.partitionRe(p)[k]) << rate << " " << p << " " << k;
                    ASSERT_EQ(x.partitionIm(p)[k], y.partitionIm(p)[k]) << rate << " " << p << " " << k;
                }
            }
            ASSERT_EQ(bool(x.mTail), rate > 96000.0);
            if (x.mTail)
                for (uint32_t j = 0; j < x.mTail->count; ++j)
                {
                    ASSERT_EQ(x.tailPartitionActive(j), y.tailPartitionActive(j)) << rate << " " << j;
                    const uint32_t bins = x.mTail->partition;
                    ASSERT_TRUE(std::equal(x.tailPartitionRe(j), x.tailPartitionRe(j) + bins, y.tailPartitionRe(j)));
                    ASSERT_TRUE(std::equal(x.tailPartitionIm(j), x.tailPartitionIm(j) + bins, y.tailPartitionIm(j)));
                }
        }
        EXPECT_EQ(live.tape->mEqualiser.getProcessingThreadDesigns(), 0u) << rate;
        EXPECT_GT(offline.tape->mEqualiser.getProcessingThreadDesigns(), 0u) << rate;
    }
}

// Stages at one tape curve (instances at one rate and the same amounts) play exactly what one stage
// alone plays, holding one set of the equaliser's spectra between them; one stage's curve change,
// designed on the design thread or in its block, leaves the other's output as it was, bit for bit.
TEST(TapeStage, StagesAtOneCurvePlayAsOneAloneAndChangeApart)
{
    const double rate = 48000.0;
    const std::vector<double> inL = noise(size_t(rate * 0.6), 0.3, 41), inR = noise(size_t(rate * 0.6), 0.3, 42);
    const auto activeFilter = [](const Stage& s) -> const QZVPartitionedConvolver& {
        const auto& eq = s.tape->mEqualiser;
        return eq.mAActive ? *eq.mConvolverA : *eq.mConvolverB;
    };
    for (const bool live : {true, false})
    {
        // The compander's noise starts from one seed in each, as the engine's reseed sets it.
        const auto start = [live](Stage& s) {
            s.tape->setBackgroundDesign(live);
            s.tape->mNoiseSeed = 5;
            s.tape->reseedNoise();
        };
        std::vector<double> soloL = inL, soloR = inR;
        {
            Stage solo(rate, false);
            start(solo);
            solo.run(soloL, soloR);
        }
        Stage a(rate, false), b(rate, false);
        start(a);
        start(b);
        std::vector<double> aL = inL, aR = inR, bL = inL, bR = inR;
        // Turn about, a tenth of a second each, as one host thread runs its instances.
        const size_t chunk = size_t(rate * 0.1) / a.block * a.block;
        const size_t change = 2 * chunk;
        for (size_t at = 0; at < inL.size(); at += chunk)
        {
            const size_t n = std::min(chunk, inL.size() - at);
            std::vector<double> l(aL.begin() + long(at), aL.begin() + long(at + n)), r(aR.begin() + long(at), aR.begin() + long(at + n));
            a.run(l, r);
            std::copy(l.begin(), l.end(), aL.begin() + long(at));
            std::copy(r.begin(), r.end(), aR.begin() + long(at));
            if (at == change)
            {
                ASSERT_TRUE(activeFilter(a).sharesSpectra()) << live;
                ASSERT_EQ(&activeFilter(a).spectra(), &activeFilter(b).spectra()) << live;
                b.set(0.6, 0.5);
            }
            l.assign(bL.begin() + long(at), bL.begin() + long(at + n));
            r.assign(bR.begin() + long(at), bR.begin() + long(at + n));
            b.run(l, r);
            std::copy(l.begin(), l.end(), bL.begin() + long(at));
            std::copy(r.begin(), r.end(), bR.begin() + long(at));
            if (at == change && live)
                // The new curve is staged by the design thread; bounded only against one that never comes.
                for (int k = 0; k < 10000 && b.tape->mEqualiser.backgroundSlotFree(); ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(std::memcmp(aL.data(), soloL.data(), aL.size() * sizeof(double)), 0) << live;
        ASSERT_EQ(std::memcmp(aR.data(), soloR.data(), aR.size() * sizeof(double)), 0) << live;
        // The other stage played the same up to its change, and its new curve afterwards.
        ASSERT_EQ(std::memcmp(bL.data(), soloL.data(), change * sizeof(double)), 0) << live;
        EXPECT_GT(std::abs(bL.back() - soloL.back()) + std::abs(bR.back() - soloR.back()), 1e-4) << live;
        EXPECT_NE(&activeFilter(a).spectra(), &activeFilter(b).spectra()) << live;
        EXPECT_TRUE(activeFilter(a).sharesSpectra()) << live;
    }
}

// Drive, gains, bias and curve level for the stated tape and lofi amounts (the first block after
// construction takes every target at once).
TEST(TapeStage, DriveAndLevelFiguresForStatedAmounts)
{
    struct Case
    {
        double amount, lofi;
        double driveDb, preDb, postDb, wet, bias, curveGainDb, exponent;
    };
    // c = 1.6645330220413117 (F - 1), F = 1.7034609349399998 A - 0.7034609349399998 for A >= 1.
    const double c2 = 1.6645330220413117 * (1.7034609349399998 * 2.0 - 0.7034609349399998 - 1.0);
    const double c15 = 1.6645330220413117 * (1.7034609349399998 * 1.5 - 0.7034609349399998 - 1.0);
    const Case cases[] = {
        {2.0, 0.0, 11.835466977964996, -c2, c2, 1.0, 0.0, -0.1304774731397629, 0.9814889499460898},
        {1.5, 0.0, 11.835466977964996 / 2, -c15, c15, 1.0, 0.0, -0.1304774731397629, 0.9814889499460898},
        {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, -0.1304774731397629, 0.9814889499460898},
        {0.5, 0.0, 0.0, 0.0, dB(0.5), 0.5, 0.0, -0.1304774731397629, 0.9814889499460898},
        {1.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.4, -0.0256595779210329, 0.9683138072039934},
        {1.0, 1.0 / 3.0, 0.0, 0.0, 0.0, 1.0, 0.4 / 9.0, -0.3735321462154388, 0.9465427186586959},
        {1.5, 1.0, 11.835466977964996 / 2, -c15, c15, 1.0, 0.4 * 0.5, -0.0256595779210329, 0.9683138072039934},
        {2.0, 1.0, 11.835466977964996, -c2, c2, 1.0, 0.0, -0.0256595779210329, 0.9683138072039934},
    };
    EXPECT_NEAR(c2, 2.835, 0.001);
    for (const Case& k : cases)
    {
        Stage s(48000.0, false);
        s.set(k.amount, k.lofi);
        std::vector<double> l(s.block, 0.0), r(s.block, 0.0);
        s.run(l, r);
        TapeStage& t = *s.tape;
        EXPECT_NEAR(dB(t.mDrive->mValue), k.driveDb, 1e-9) << k.amount << " " << k.lofi;
        EXPECT_NEAR(dB(t.mPreGain.mValue), k.preDb, 1e-9);
        EXPECT_NEAR(dB(t.mPostGain->mValue), k.postDb, 1e-9);
        EXPECT_NEAR(t.mWet->mValue, k.wet, 1e-12);
        // The module values are single precision: lofi 1/3 arrives a hair above a third.
        EXPECT_NEAR(t.mBias.mBiasAmount->mValue, k.bias, 1e-7);
        EXPECT_NEAR(dB(t.mCurveGain), k.curveGainDb, 1e-6);
        EXPECT_NEAR(t.mCurveExponent, k.exponent, 1e-7);
        EXPECT_NEAR(t.mCompander.mDepth->mValue, (0.5 * k.lofi * k.lofi + 0.001) * std::min(k.amount, 1.0), 1e-7);
    }
}

// At tape amount 0, once the ramps have settled, the output is the input (delayed by the
// oversampler's latency in high quality) to better than -90 dBFS.
TEST(TapeStage, AmountZeroIsTransparent)
{
    for (bool hq : {false, true})
    {
        const double rate = hq ? 96000.0 : 48000.0;
        Stage s(rate, hq);
        std::vector<double> warm = noise(size_t(rate), 0.5, 1), warmR = warm;
        s.run(warm, warmR); // active first, so the way back to transparent is covered
        s.set(0.0, 0.7);
        std::vector<double> settle = noise(size_t(rate), 0.5, 2), settleR = noise(size_t(rate), 0.5, 3);
        s.run(settle, settleR);
        const std::vector<double> in = noise(size_t(rate), 1.0, 4), inR = sine(size_t(rate), 0.9, 997.0, rate);
        std::vector<double> l = in, r = inR;
        s.run(l, r);
        const size_t latency = s.tape->getLatency();
        EXPECT_EQ(latency > 0, hq);
        double worst = 0.0;
        for (size_t i = latency; i < in.size(); ++i)
        {
            worst = std::max(worst, std::abs(l[i] - in[i - latency]));
            worst = std::max(worst, std::abs(r[i] - inR[i - latency]));
        }
        EXPECT_LT(worst, std::pow(10.0, -90.0 / 20.0)) << "hq " << hq;
        EXPECT_EQ(s.tape->mActive, 0);
    }
}

// In high quality the stage is later than without by exactly the oversampler's latency, whether it
// saturates or not: the dry path waits for the oversampled one.
TEST(TapeStage, HighQualityDelayIsTheSameTransparentAndActive)
{
    for (double amount : {0.0, 1.0, 2.0})
    {
        size_t peaks[2] = {0, 0};
        uint32_t latency = 0;
        for (bool hq : {false, true})
        {
            Stage s(96000.0, hq);
            s.set(amount, 0.0);
            std::vector<double> settle(96000, 0.0), settleR(96000, 0.0);
            s.run(settle, settleR);
            std::vector<double> l(4800, 0.0);
            l[1000] = 0.1;
            std::vector<double> r = l;
            s.run(l, r);
            for (size_t i = 0; i < l.size(); ++i)
                if (std::abs(l[i]) > std::abs(l[peaks[hq]]))
                    peaks[hq] = i;
            if (hq)
                latency = s.tape->getLatency();
        }
        EXPECT_GT(latency, 0u);
        EXPECT_EQ(peaks[1], peaks[0] + latency) << "amount " << amount;
    }
}

// The level of a sine at hz in x[from ..], by correlation with sine and cosine.
double toneGainDb(const std::vector<double>& x, size_t from, double hz, double rate, double amplitude)
{
    double s = 0.0, c = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double w = 2.0 * M_PI * hz * double(i) / rate;
        s += x[i] * std::sin(w);
        c += x[i] * std::cos(w);
    }
    const double n = double(x.size() - from);
    return dB(2.0 * std::sqrt(s * s + c * c) / n / amplitude);
}

// A quiet tone comes out shaped by the first curve scaled by the amount, with the curve's level
// correction (by the wet share) and the drive's remainder after its division: the equaliser is in
// the path and the drive cancels as stated.
TEST(TapeStage, QuietToneFollowsTheCurveAndLevelCorrections)
{
    const double rate = 48000.0;
    const double level = std::pow(10.0, -30.0 / 20.0);
    struct Case
    {
        double hz, c0;
    };
    const Case tones[] = {{100.0, 0.927}, {1000.0, -0.047}, {5000.0, 0.719}, {10000.0, -0.445}, {16000.0, -3.391}};
    for (double amount : {0.5, 1.0, 2.0})
        for (const Case& t : tones)
        {
            Stage s(rate, false);
            s.set(amount, 0.0);
            std::vector<double> l = sine(size_t(rate), level, t.hz, rate), r = l;
            s.run(l, r);
            const double factor = amount <= 1.0 ? amount : 1.7034609349399998 * amount - 0.7034609349399998;
            const double wet = std::min(amount, 1.0);
            const double driveDb = amount > 1.0 ? (amount - 1.0) * 11.835466977964996 : 0.0;
            const double expected = factor * t.c0 + wet * -0.1304774731397629 + driveDb * (1.0 - 0.9814889499460898);
            EXPECT_NEAR(toneGainDb(l, l.size() / 2, t.hz, rate, level), expected, 0.25)
                << "amount " << amount << " at " << t.hz << " Hz";
        }
}

// A constant bias alone leaves no offset: its own residual is subtracted. In high quality the curve
// runs in single precision at the oversampled rate, so a trace of it remains, far below hearing.
TEST(TapeStage, BiasLeavesNoOffset)
{
    for (bool hq : {false, true})
    {
        const double rate = hq ? 96000.0 : 48000.0;
        Stage s(rate, hq);
        s.set(1.0, 1.0);
        std::vector<double> l(size_t(rate), 0.0), r(size_t(rate), 0.0);
        s.run(l, r);
        EXPECT_NEAR(s.tape->mBias.mValue, 0.4, 1e-9);
        EXPECT_FALSE(s.tape->mBias.mDirty);
        const double limit = hq ? 1e-6 : 1e-12;
        EXPECT_LT(peak(l, l.size() / 2), limit) << "hq " << hq;
        EXPECT_LT(peak(r, r.size() / 2), limit) << "hq " << hq;
    }
}

// Quiet signals pass almost unchanged at tape amount 1 and lofi 0; loud ones are held near the
// limiter's ceiling by the whole stage.
TEST(TapeStage, QuietSinePassesAndLoudSineIsHeld)
{
    Stage s(48000.0, false);
    s.set(1.0, 0.0);
    const std::vector<double> in = sine(48000, 0.1, 1000.0, 48000.0);
    std::vector<double> l = in, r = in;
    s.run(l, r);
    // The curve at 1 kHz is -0.047 dB and its level correction -0.13 dB; the rest is tiny.
    EXPECT_NEAR(dB(peak(l, 24000) / 0.1), -0.047 - 0.1304774731397629, 0.1);
    std::vector<double> loud = sine(48000, 8.0, 1000.0, 48000.0), loudR = loud;
    s.run(loud, loudR);
    EXPECT_LT(peak(loud, 24000), 8.0 * 0.5);
    EXPECT_TRUE(clean(loud));
}

// Above the threshold the steady gain holds a signal of constant magnitude (a constant or a square
// wave) at the ceiling; below it the gain is 1. The gain stops moving within 0.000001 of its target,
// which at +40 dB is an excess of 0.0005 dB at most.
TEST(TapeLimiter, SteadyOutputNeverExceedsTheCeiling)
{
    const double rate = 48000.0;
    const double ceiling = 1.659586907437561;
    for (double levelDb : {-6.0, 4.0, 4.5, 6.0, 12.0, 24.0, 40.0})
        for (bool square : {false, true})
        {
            TapeLimiter lim(rate, 2);
            const double a = std::pow(10.0, levelDb / 20.0);
            std::vector<double> x(48000, a);
            if (square)
                for (size_t i = 0; i < x.size(); ++i)
                    x[i] = (i / 55) % 2 ? -a : a;
            std::vector<double> g(x.size());
            lim.computeGain(x.data(), g.data(), 1, uint32_t(x.size()));
            double worst = 0.0;
            for (size_t i = 24000; i < x.size(); ++i)
                worst = std::max(worst, std::abs(x[i] * g[i]));
            EXPECT_LE(dB(worst / ceiling), 0.0005) << levelDb << " square " << square;
            if (a < ceiling)
            {
                EXPECT_EQ(g.back(), 1.0);
            }
            else
            {
                EXPECT_GT(dB(worst / ceiling), -0.001) << levelDb;
            }
            EXPECT_EQ(lim.mGainState[0], 1.0) << "channels are not linked";
        }
}

// The attack is fast and faster for deeper reductions; the release is slow.
TEST(TapeLimiter, AttackAndReleaseTimes)
{
    const double rate = 48000.0;
    TapeLimiter lim(rate, 1);
    const double ceiling = 1.659586907437561;
    std::vector<double> x(48000, ceiling * 2.0), g(x.size());
    lim.computeGain(x.data(), g.data(), 0, uint32_t(x.size()));
    // tau = 0.013 / (18.86 ln(0.5)^2 + 1) + 0.00025 = 1.55 ms covers 98 % of the way.
    const double tau = 0.013 / (18.861169701161398 * std::log(0.5) * std::log(0.5) + 1.0) + 0.00025;
    const size_t at = size_t(tau * rate);
    EXPECT_NEAR(g[at], 0.5 + 0.02 * 0.5, 0.01);
    std::vector<double> quiet(48000, 0.1), h(quiet.size());
    lim.computeGain(quiet.data(), h.data(), 0, uint32_t(quiet.size()));
    // Small gains release over about 0.3 s.
    EXPECT_LT(h[size_t(0.05 * rate)], 0.98);
    EXPECT_GT(h[size_t(0.35 * rate)], 0.98);
}

// The compander at lofi 0 barely moves the level; at lofi 1 a loud signal is pulled down by half
// its at most 15 dB of reduction; the walk stays in its range.
TEST(TapeCompander, DepthAndRange)
{
    const double rate = 48000.0;
    const uint32_t block = 150;
    auto registry = std::make_shared<QZVResetter>();
    for (double lofi : {0.0, 1.0})
    {
        TapeCompander comp(QZVAudioConfig{int32_t(block), rate, registry, 2});
        comp.reseed(5);
        comp.setModule(1.0, lofi);
        QZVAudioBuffer<double> io(2, block);
        double worstDb = 0.0, lastGainDb = 0.0;
        for (int b = 0; b < 640; ++b)
        {
            for (uint32_t i = 0; i < block; ++i)
            {
                const double v = 0.9 * std::sin(2.0 * M_PI * 1000.0 * (b * block + i) / rate);
                io.getChannel(0)[i] = v;
                io.getChannel(1)[i] = v;
            }
            const std::vector<double> in(io.getChannel(0), io.getChannel(0) + block);
            comp.process(io, block);
            ASSERT_GE(comp.mWalk, 0.0);
            ASSERT_LE(comp.mWalk, 1.0);
            if (b > 320)
                for (uint32_t i = 0; i < block; ++i)
                    if (std::abs(in[i]) > 0.5)
                    {
                        lastGainDb = dB(io.getChannel(0)[i] / in[i]);
                        worstDb = std::min(worstDb, lastGainDb);
                    }
        }
        if (lofi == 0.0)
            EXPECT_GT(worstDb, -0.1);
        else
        {
            // -0.9 dBFS pulled to -12 dB: 11.1 dB reduction, halved by the depth 0.501.
            EXPECT_NEAR(lastGainDb, dB(1.0 + 0.501 * (std::pow(10.0, -11.08 / 20.0) - 1.0)), 1.0);
        }
    }
}

// The compander computes its logarithms and exponentials a block at a time with a vector library.
// This is its per-sample form with the C library's functions, run on a second compander's own
// filters, noise and depth; the two must agree to within what 1-ulp functions can explain.
void companderModel(TapeCompander& m, QZVAudioBuffer<double>& x, uint32_t n)
{
    m.mDepth->process(n);
    double walk[512];
    m.mNoise->fill(walk, n, -m.mWalkStep, m.mWalkStep);
    for (uint32_t i = 0; i < n; ++i)
    {
        m.mWalk = std::min(std::max(m.mWalk + walk[i], m.mWalkMin), m.mWalkMax);
        walk[i] = std::min(std::max(m.mWalk * m.mWalkScale, 0.0), 1.0) + m.mWalkOffset;
    }
    for (uint32_t c = 0; c < 2; ++c)
    {
        double d[512], g[512];
        std::copy(x.getChannel(c), x.getChannel(c) + n, d);
        m.mDetectFilter->mFilters[c]->process(d, n);
        double s = m.mGainState[c];
        for (uint32_t i = 0; i < n; ++i)
        {
            const double l = std::log(std::max(std::abs(d[i]), 0.000001)) * 8.685889638065037;
            const double w = walk[i], theta = 15.0 * w - 40.0, r = w * w * w + 1.2, width = -12.0 - theta;
            double out = -12.0, u = 1.0;
            if (l < theta)
                out = theta + (l - theta) * r, u = 0.0;
            else if (l <= -12.0)
            {
                u = (l - theta) / width;
                out = theta + width * u * (r + u * ((3.0 - 2.0 * r) + u * (r - 2.0)));
            }
            const double t = std::exp(std::max(out - l, -15.0) * 0.11512925464970228);
            const double tau = t > s ? u * 0.049 + 0.001 : 0.015 - 0.011 * u;
            s = double(std::exp(float(-3.912024 / (m.mCompRate * tau)))) * (s - t) + t;
            g[i] = s - 1.0;
        }
        m.mGainState[c] = s;
        m.mGainFilter->mFilters[c]->process(g, n);
        for (uint32_t i = 0; i < n; ++i)
            x.getChannel(c)[i] *= g[i] * m.mDepth->mValue + 1.0;
    }
}

TEST(TapeCompander, BlockwiseVectorMathMatchesThePerSampleForm)
{
    const double rate = 48000.0;
    const uint32_t block = 150;
    auto registry = std::make_shared<QZVResetter>();
    TapeCompander comp(QZVAudioConfig{int32_t(block), rate, registry, 2});
    TapeCompander model(QZVAudioConfig{int32_t(block), rate, registry, 2});
    for (TapeCompander* c : {&comp, &model})
    {
        c->reseed(3);
        c->setModule(1.0, 1.0);
    }
    QZVAudioBuffer<double> a(2, block), b(2, block);
    std::mt19937 rng(4);
    std::normal_distribution<double> hiss(0.0, 1.0);
    double worst = 0.0;
    for (int k = 0; k < 400; ++k)
    {
        // A level sweep from -70 to +6 dB and back, so expansion, the knee and the hold all act.
        const double level = std::pow(10.0, (-70.0 + 76.0 * std::abs(std::sin(k * 0.02))) / 20.0);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block; ++i)
                a.getChannel(c)[i] = b.getChannel(c)[i] = level * 0.3 * hiss(rng);
        comp.process(a, block);
        companderModel(model, b, block);
        if (comp.mDepth->isEasing() || k < 100) // the model takes the depth per block, not per sample
            continue;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block; ++i)
                worst = std::max(worst, std::abs(a.getChannel(c)[i] - b.getChannel(c)[i]) / std::max(level, 1e-3));
    }
    // The smoothing coefficients are single precision: one ulp of a coefficient (6e-8) moves the
    // gain by up to 6e-8 x |gain step|, and the recursion carries it on for a time constant; the
    // double-precision functions add ~1e-16. A wrong coefficient or a sample off by one shows as
    // 1e-3 and more.
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(comp.mGainState[0], 0.0);
}

// The static curve against a branch per sample: the same bits in each of its three pieces, at
// their borders, for walk positions that move the threshold, and for a NaN level (the cubic's
// piece, as the branches take it). Lengths leave remainders to the vector steps.
TEST(TapeCompander, StaticCurveIsTheBranchedFormulaBitForBit)
{
    const double levels[] = {-90.0, -45.0, -40.0, -33.0, -25.0 - 1e-9, -25.0, -20.0, -12.5, -12.0,
                             -12.0 + 1e-12, -3.0, 6.0, std::numeric_limits<double>::quiet_NaN()};
    const double walks[] = {0.2, 0.35, 0.6, 1.2};
    std::vector<double> walk, level;
    for (double w : walks)
        for (double l : levels)
        {
            walk.push_back(w);
            level.push_back(l);
        }
    for (const uint32_t n : {uint32_t(walk.size()), 5u, 1u})
    {
        std::vector<double> target(n), knee(n);
        tape::companderCurve(walk.data(), level.data(), target.data(), knee.data(), n);
        for (uint32_t i = 0; i < n; ++i)
        {
            const double w = walk[i];
            const double theta = 15.0 * w - 40.0;
            const double r = w * w * w + 1.2;
            const double width = -12.0 - theta;
            const double l = level[i];
            double out, u;
            if (l > -12.0)
            {
                out = -12.0;
                u = 1.0;
            }
            else if (l < theta)
            {
                out = theta + (l - theta) * r;
                u = 0.0;
            }
            else
            {
                u = (l - theta) / width;
                out = theta + width * u * (r + u * ((3.0 - 2.0 * r) + u * (r - 2.0)));
            }
            const double expectedTarget = std::max(out - l, -15.0);
            SCOPED_TRACE(testing::Message() << "walk " << w << ", level " << l);
            if (std::isnan(expectedTarget))
                EXPECT_TRUE(std::isnan(target[i]));
            else
                EXPECT_EQ(target[i], expectedTarget);
            if (std::isnan(u))
                EXPECT_TRUE(std::isnan(knee[i]));
            else
                EXPECT_EQ(knee[i], u);
        }
    }
}

// Reseeding makes the pumping reproducible: two stages reseeded alike give identical outputs, and a
// one-channel source gives what the first channel gives.
TEST(TapeStage, ReseedIsReproducibleAndMonoFansOut)
{
    Stage a(48000.0, false), b(48000.0, false);
    for (Stage* s : {&a, &b})
    {
        s->set(1.0, 1.0);
        s->tape->mNoiseSeed = 77;
        s->tape->reseedNoise();
    }
    const std::vector<double> in = noise(24000, 0.7, 9);
    std::vector<double> l = in, r = in;
    a.run(l, r);
    QZVAudioBuffer<double> mono(1, b.block);
    std::vector<double> m(in.size());
    for (size_t s = 0; s < in.size(); s += b.block)
    {
        std::copy_n(in.begin() + long(s), b.block, mono.getChannel(0));
        b.tape->process(mono, b.block);
        b.tape->clearModuleMarks();
        std::copy_n(mono.getChannel(0), b.block, m.begin() + long(s));
    }
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_DOUBLE_EQ(m[i], l[i]) << i;
    EXPECT_GT(peak(l), 0.1);
}

// Silence, full-scale noise and NaN bursts, at every stated amount and in both qualities: nothing
// non-finite or subnormal leaves, and the stage recovers after a burst.
TEST(TapeStage, HostileInputNeverLeavesAndStageRecovers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (bool hq : {false, true})
        for (double amount : {0.0, 1.0, 2.0})
            for (double lofi : {0.0, 1.0})
            {
                const double rate = hq ? 88200.0 : 44100.0;
                Stage s(rate, hq);
                s.set(amount, lofi);
                std::vector<double> silence(size_t(rate / 2), 0.0), silenceR = silence;
                s.run(silence, silenceR);
                EXPECT_TRUE(clean(silence) && clean(silenceR));
                EXPECT_LT(peak(silence, silence.size() / 2), 1e-6);

                std::vector<double> loud = noise(size_t(rate / 2), 1.0, 3), loudR = noise(loud.size(), 1.0, 4);
                s.run(loud, loudR);
                EXPECT_TRUE(clean(loud) && clean(loudR));
                EXPECT_LT(peak(loud), 16.0);

                std::vector<double> burst = noise(size_t(rate / 2), 0.5, 5), burstR = burst;
                for (size_t i = 100; i < 400; ++i)
                {
                    burst[i] = nan;
                    burstR[i] = i % 2 ? inf : -inf;
                }
                burst[5000] = 1e300;
                s.run(burst, burstR);
                EXPECT_TRUE(clean(burst) && clean(burstR));

                std::vector<double> after = sine(size_t(rate), 0.5, 440.0, rate), afterR = after;
                s.run(after, afterR);
                EXPECT_TRUE(clean(after) && clean(afterR));
                EXPECT_GT(peak(after, after.size() / 2), 0.1) << "hq " << hq << " amount " << amount;
                EXPECT_LT(peak(after, after.size() / 2), 2.0);
            }
}

// Whatever the call, nothing is thrown: no channels, three channels, no samples; more samples than
// the block (release builds only: a debug build stops there) leaves the excess silent.
TEST(TapeStage, OddCallsNeverThrow)
{
    for (bool hq : {false, true})
    {
        Stage s(hq ? 96000.0 : 48000.0, hq);
        QZVAudioBuffer<double> big(2, s.block * 3), three(3, s.block), none(0, 0);
#ifdef NDEBUG
        for (uint32_t c = 0; c < 2; ++c)
            std::fill_n(big.getChannel(c), s.block * 3, std::numeric_limits<double>::quiet_NaN());
        EXPECT_NO_THROW(s.tape->process(big, s.block * 3));
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < s.block * 3; ++i)
                ASSERT_EQ(big.getChannel(c)[i], 0.0) << i;
#endif
        EXPECT_NO_THROW(s.tape->process(three, s.block));
        EXPECT_NO_THROW(s.tape->process(none, s.block));
        EXPECT_NO_THROW(s.tape->process(big, 0));
        EXPECT_NO_THROW(s.tape->reset());
        s.tape->setModuleValue(TapeStage::kTapeAmount, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(s.tape->mModuleValues[TapeStage::kTapeAmount].value, 1.0f);
        s.tape->setModuleValue(7, 1.0f);
        EXPECT_EQ(s.tape->mModuleValues.size(), 2u);
    }
}

// Reset: bias fades back in, limiter gains return to 1, the stage is inactive; with the loop's
// reset around it (latency ring, compander filters, the registry) silence in gives silence out at once.
TEST(TapeStage, ResetRestoresStartingState)
{
    for (bool hq : {false, true})
    {
        const double rate = hq ? 96000.0 : 48000.0;
        Stage s(rate, hq);
        s.set(2.0, 0.0);
        std::vector<double> l = sine(size_t(rate / 2), 4.0, 200.0, rate), r = l;
        s.run(l, r);
        EXPECT_EQ(s.tape->mActive, 1);
        EXPECT_LT(s.tape->mLimiter.mGainState[0], 1.0);
        s.tape->reset();
        s.tape->clearLatencyDelay();
        s.tape->mCompander.resetFilters();
        resetRegisteredUnits(*s.registry);
        EXPECT_EQ(s.tape->mActive, 0);
        EXPECT_EQ(s.tape->mLimiter.mGainState[0], 1.0);
        EXPECT_EQ(s.tape->mBias.mBiasEnable->mValue, 0.0);
        EXPECT_TRUE(s.tape->mBias.mBiasEnable->isEasing());
        std::vector<double> quiet(s.block * 4, 0.0), quietR = quiet;
        s.run(quiet, quietR);
        EXPECT_LT(peak(quiet), 1e-9) << "hq " << hq;
        EXPECT_LT(peak(quietR), 1e-9) << "hq " << hq;
    }
}

/*
 * Checks the panner engine by feeding it constants, impulses, sines and noise and comparing gains,
 * arrival times, phasors and exact samples with values worked out in the test. A Harness owns one
 * engine and its buffers; the usual order is set(), then dsp.reset() so that the settings hold
 * from the first sample, then run(). Where a glide or fade is itself under test, the change is
 * made after a first run() and no reset follows, because the engine keeps its state from one run()
 * to the next. Some tests go past the harness and read the stages' static functions, tables or
 * members directly, so they depend on those names and layouts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/PannerSpectralTable.h"
#include "engine/PannerStages.h"
#include "engine/QZV0031DSP.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

using qzv::test::peakIndex;

using P = QZV0031DSP;
constexpr double kPi = 3.14159265358979323846;
// In seconds: expectedLag multiplies it by the sample rate, which gives about 12.209 samples at 48
// kHz for each unit of sin(theta) + theta.
constexpr double kRc = 0.00025436046511627907;

// The gain must be above zero; a gain of 0 gives minus infinity, which no tolerance check can
// match.
double dB(double gain) { return 20.0 * std::log10(gain); }

// One panner with buffers of its block size, driven the way the host frame drives an engine.
struct Harness
{
    // An oversampling of 0 counts as a factor of 1. With a factor of 2 and a block of 64 the
    // buffers and frames are 128 long, so signals passed to run() are at the raised rate and not
    // at the host rate given here.
    Harness(double rate, uint32_t block = 128, int32_t inputs = 1, int32_t outputs = 2, uint32_t oversampling = 0)
        : dsp(config(rate, block, inputs, outputs), oversampling), input(uint32_t(inputs), block * std::max(oversampling, 1u)),
          output(uint32_t(outputs), block * std::max(oversampling, 1u)), side(0, 0),
          frames(block * std::max(oversampling, 1u))
    {
    }

    // Static, so that a child engine can be given a matching configuration without building a
    // second harness.
    static QZVAbstractDSP::HostConfig config(double rate, uint32_t block, int32_t inputs, int32_t outputs)
    {
        QZVAbstractDSP::HostConfig c;
        c.blockSize = int32_t(block);
        c.sampleRate = rate;
        c.numInputChannels = inputs;
        c.numOutputChannels = outputs;
        return c;
    }

    // Before reset() a new value takes hold at once; between two runs it sets off the glide or
    // fade that the transition tests measure.
    void set(uint32_t index, float value) { dsp.setParameter(index, true, value); }

    // Runs the signals (one per input channel) through and returns every output channel.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& signals)
    {
        // The first signal fixes the length, so the list must not be empty and further signals
        // must be at least as long.
        const size_t total = signals[0].size();
        std::vector<std::vector<float>> out(output.mNumChannels, std::vector<float>(total));
        for (size_t start = 0; start < total; start += frames)
        {
            // The last piece may be shorter than a block, so tests may use lengths that are no
            // multiple of it.
            const uint32_t n = uint32_t(std::min<size_t>(frames, total - start));
            // With fewer signals than input channels the last signal is repeated: one mono signal
            // on a two-input engine feeds both inputs.
            for (uint32_t c = 0; c < input.mNumChannels; ++c)
                std::copy_n(signals[std::min<size_t>(c, signals.size() - 1)].begin() + long(start), n,
                            input.getChannel(c));
            // The side buffer has no channels. The flags are cleared after the block and not
            // before it, so a change made by set() is still marked while the first block of a run
            // is processed.
            dsp.process(input, output, side, n, false);
            dsp.clearBlockFlags();
            for (uint32_t c = 0; c < output.mNumChannels; ++c)
                std::copy_n(output.getChannel(c), n, out[c].begin() + long(start));
        }
        return out;
    }

    std::vector<std::vector<float>> run(const std::vector<float>& mono) { return run(std::vector<std::vector<float>>{mono}); }

    P dsp;
    QZVAudioBuffer<float> input;
    QZVAudioBuffer<float> output;
    QZVAudioBuffer<float> side;
    // Samples per process call: the block size times the oversampling factor.
    uint32_t frames;
};

std::vector<float> constant(size_t n, float v) { return std::vector<float>(n, v); }

std::vector<float> impulse(size_t n, size_t at)
{
    std::vector<float> x(n, 0.0f);
    x[at] = 1.0f;
    return x;
}

// The phase starts at zero on each call, so two calls don't join up; a test that needs a
// continuous tone over several runs makes one long signal and cuts it.
std::vector<float> sine(size_t n, double frequency, double rate, double amplitude = 0.5)
{
    std::vector<float> x(n);
    for (size_t k = 0; k < n; ++k)
        x[k] = float(amplitude * std::sin(2.0 * kPi * frequency * double(k) / rate));
    return x;
}

// The seed fixes the sequence, so two engines can be fed the same noise and a failure comes back
// on the next run.
std::vector<float> noise(size_t n, uint32_t seed, float amplitude = 1.0f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> x(n);
    for (float& v : x)
        v = d(generator);
    return x;
}

// Complex amplitude of frequency f over x[from, from + count) (count a whole number of periods).
std::complex<double> phasor(const std::vector<float>& x, size_t from, size_t count, double f, double rate)
{
    std::complex<double> sum = 0.0;
    // The phase is counted from sample 0 of x and not from the window's start, so phasors taken
    // from two outputs with the same window can be divided to get their phase difference.
    for (size_t k = 0; k < count; ++k)
        sum += double(x[from + k]) * std::exp(std::complex<double>(0.0, -2.0 * kPi * f * double(from + k) / rate));
    // The factor 2 / count turns the sum into the sine's amplitude, since half of a real sine's
    // energy sits at the negative frequency. Over a broken period that other half would not cancel
    // and would disturb the result.
    return sum * (2.0 / double(count));
}

// Settings under which the level pan leaves the centre untouched: the balance law at position 0.
void neutral(Harness& h)
{
    // The pan parameter stays free for the delay, spectral and phase stages: with kLevelOn at 0
    // the level pan holds the centre whatever the pan, and law 0 has a gain of 1 there. Law 2
    // without compensation would take 3 dB off both channels and spoil the exact comparisons.
    h.set(P::kPanLaw, 0.0f);
    h.set(P::kLevelOn, 0.0f);
}

// ---------------------------------------------------------------------------------------------

TEST(Panner, LatencyIsDryDelayPlusThreeAndMatchesTheImpulse)
{
    struct Case
    {
        double rate;
        uint32_t oversampling;
        int32_t latency;
    };
    // Latencies in samples at the rate the engine runs at. They don't follow from that rate alone:
    // 48 kHz with a factor of 2 expects 8, plain 96 kHz expects 7.
    const Case cases[] = {{44100.0, 0, 5}, {48000.0, 0, 5}, {88200.0, 0, 7}, {96000.0, 0, 7},
                          {192000.0, 0, 12}, {48000.0, 2, 8}, {44100.0, 2, 8}, {22050.0, 0, 4}};
    for (const Case& c : cases)
    {
        Harness h(c.rate, 64, 1, 2, c.oversampling);
        EXPECT_EQ(h.dsp.getLatency(), c.latency) << c.rate << " x" << c.oversampling;
        neutral(h);
        h.dsp.reset();
        // The reported latency has to be the real one: at 48 kHz an impulse at 1000 must peak at
        // 1005 in both channels, and at full height, so the delay may not smear it.
        const auto out = h.run(impulse(4096, 1000));
        EXPECT_EQ(peakIndex(out[0]), 1000u + size_t(c.latency)) << c.rate << " x" << c.oversampling;
        EXPECT_EQ(peakIndex(out[1]), 1000u + size_t(c.latency)) << c.rate << " x" << c.oversampling;
        EXPECT_FLOAT_EQ(out[0][1000 + size_t(c.latency)], 1.0f);
    }
}

TEST(Panner, PanLawGainsAtThePositions)
{
    struct Case
    {
        float law, compensation, pan;
        double left, right; // gains
    };
    const double m3 = std::pow(10.0, -3.0 / 20.0);
    // Compensation divides by the law's centre gain. Law 2 is 3 dB down at the centre, so
    // compensated it gives 1 there and 1 / 0.708 = 1.413 at the ends. Law 0 already has 1 at the
    // centre, so compensation changes nothing; half way over, its far side is at 0.25, where a
    // straight line would give 0.5.
    const Case cases[] = {
        {2, 0, 0, m3, m3},
        {2, 0, 100, 0.0, 1.0},
        {2, 0, -100, 1.0, 0.0},
        {2, 1, 0, 1.0, 1.0},
        {2, 1, 100, 0.0, 1.0 / m3},
        {2, 1, -100, 1.0 / m3, 0.0},
        {0, 0, 50, 0.25, 1.0},
        {0, 1, -50, 1.0, 0.25},
        {0, 0, 0, 1.0, 1.0},
        {1, 0, 0, std::pow(10.0, -2.5 / 20.0), std::pow(10.0, -2.5 / 20.0)},
        {3, 0, 0, std::pow(10.0, -4.5 / 20.0), std::pow(10.0, -4.5 / 20.0)},
        {4, 0, 0, std::pow(10.0, -6.0 / 20.0), std::pow(10.0, -6.0 / 20.0)},
        {4, 1, 0, 1.0, 1.0},
        {1, 1, 0, 1.0, 1.0},
    };
    for (const Case& c : cases)
    {
        Harness h(48000.0);
        h.set(P::kPanLaw, c.law);
        h.set(P::kLawCompensation, c.compensation);
        h.set(P::kPan, c.pan);
        h.dsp.reset();
        // The input is 0.5, so a gain of 0.708 reads as 0.354. Sample 1000 lies well past the
        // latency.
        const auto out = h.run(constant(1024, 0.5f));
        EXPECT_NEAR(out[0][1000], 0.5 * c.left, 2e-5) << c.law << " " << c.compensation << " " << c.pan;
        EXPECT_NEAR(out[1][1000], 0.5 * c.right, 2e-5) << c.law << " " << c.compensation << " " << c.pan;
    }
}

TEST(Panner, LevelAmountScalesAndFlipsThePosition)
{
    // Balance law: the amount scales the position, the flip mirrors it.
    struct Case
    {
        float amount, flip, on;
        double left, right;
    };
    // The pan is 100 in all cases. An amount of 50 makes the position 0.5, hence 0.25 and 1, the
    // same as pan 50 at full amount; the flip turns it into -0.5 and swaps the two. Switched off,
    // or at amount 0, the position is the centre and both gains are 1.
    const Case cases[] = {{50, 0, 1, 0.25, 1.0}, {50, 1, 1, 1.0, 0.25}, {100, 0, 0, 1.0, 1.0}, {0, 0, 1, 1.0, 1.0}};
    for (const Case& c : cases)
    {
        Harness h(44100.0);
        h.set(P::kPanLaw, 0.0f);
        h.set(P::kPan, 100.0f);
        h.set(P::kLevelAmount, c.amount);
        h.set(P::kLevelFlip, c.flip);
        h.set(P::kLevelOn, c.on);
        h.dsp.reset();
        const auto out = h.run(constant(512, 1.0f));
        EXPECT_NEAR(out[0][500], c.left, 1e-6) << c.amount << " " << c.flip << " " << c.on;
        EXPECT_NEAR(out[1][500], c.right, 1e-6) << c.amount << " " << c.flip << " " << c.on;
    }
}

TEST(Panner, SplitModePlacesEachInputOnItsOwn)
{
    struct Case
    {
        float pan, compensation;
        double left, right; // outputs for inputs L = 1, R = 0.5
    };
    const double m3 = std::pow(10.0, -3.0 / 20.0);
    // At pan 100 both inputs land on the right and add up: 1 + 0.5 = 1.5. Without compensation an
    // input is 3 dB down even at its own side, and compensation brings it back to 1, where the
    // mode tested in PanLawGainsAtThePositions reaches 1.413 at the ends.
    const Case cases[] = {{0, 1, 1.0, 0.5}, {0, 0, m3, 0.5 * m3}, {100, 1, 0.0, 1.5}, {-100, 1, 1.5, 0.0}};
    for (const Case& c : cases)
    {
        Harness h(48000.0, 128, 2, 2);
        h.set(P::kLevelMode, 1.0f);
        h.set(P::kLawCompensation, c.compensation);
        h.set(P::kPan, c.pan);
        h.dsp.reset();
        const auto out = h.run({constant(512, 1.0f), constant(512, 0.5f)});
        EXPECT_NEAR(out[0][500], c.left, 2e-5) << c.pan << " " << c.compensation;
        EXPECT_NEAR(out[1][500], c.right, 2e-5) << c.pan << " " << c.compensation;
    }
}

TEST(Panner, WidthScalesTheSideSignal)
{
    struct Case
    {
        float width;
        double sideGain;
    };
    // The side gain follows a sine up to width 100, so width 50 gives 0.707 and not 0.5; width 200
    // gives 6 dB.
    const Case cases[] = {{0, 0.0}, {50, std::sin(0.5 * kPi / 2.0)}, {100, 1.0}, {200, 1.9952623149688795}};
    for (const Case& c : cases)
    {
        Harness h(48000.0, 128, 2, 2);
        neutral(h);
        h.set(P::kWidth, c.width);
        h.dsp.reset();
        const auto out = h.run({constant(512, 0.8f), constant(512, 0.2f)});
        // Inputs 0.8 and 0.2 have a mid of 0.5 and a side of 0.3. At width 50 the side becomes
        // 0.212 and the outputs 0.712 and 0.288; at width 200 the right output goes below zero, to
        // about -0.099.
        const double mid = 0.5, side = 0.3 * c.sideGain;
        EXPECT_NEAR(out[0][500], mid + side, 1e-6) << c.width;
        EXPECT_NEAR(out[1][500], mid - side, 1e-6) << c.width;
        if (c.width == 100.0f)
        {
            // Compared exactly: at width 100 the input has to come through unchanged, with no
            // rounding from splitting it into mid and side and adding them again.
            EXPECT_EQ(out[0][500], 0.8f);
            EXPECT_EQ(out[1][500], 0.2f);
        }
    }
}

TEST(Panner, TrimsAndPolarityActPerChannel)
{
    // The two channels differ in level, trim and sign, so a trim or polarity applied to the wrong
    // channel shows: the left should be about 0.251, the right about -0.398.
    Harness h(48000.0, 128, 2, 2);
    neutral(h);
    h.set(P::kLeftTrim, -6.0f);
    h.set(P::kRightTrim, 12.0f);
    h.set(P::kRightPolarity, 1.0f);
    h.dsp.reset();
    const auto out = h.run({constant(512, 0.5f), constant(512, 0.1f)});
    EXPECT_NEAR(out[0][500], 0.5 * std::pow(10.0, -6.0 / 20.0), 1e-6);
    EXPECT_NEAR(out[1][500], -0.1 * std::pow(10.0, 12.0 / 20.0), 1e-6);
}

TEST(Panner, SwapCrossesOverIn150MsWithoutAStep)
{
    const double rate = 48000.0;
    Harness h(rate, 128, 2, 2);
    neutral(h);
    h.dsp.reset();
    // Fills the latency and settles the engine, so that the swap set next is a change in running
    // sound. A reset after it would hide the crossover.
    h.run({constant(1024, 1.0f), constant(1024, 0.0f)});
    h.set(P::kSwap, 1.0f);
    const auto out = h.run({constant(12000, 1.0f), constant(12000, 0.0f)});
    // 0 also stands for "not found", which is why the loop starts at 1; if the left output never
    // reaches zero, the check against 7200 samples fails.
    size_t crossed = 0;
    float largestStep = 0.0f;
    for (size_t k = 1; k < out[0].size(); ++k)
    {
        largestStep = std::max(largestStep, std::fabs(out[0][k] - out[0][k - 1]));
        if (crossed == 0 && out[0][k] == 0.0f)
            crossed = k;
    }
    EXPECT_NEAR(double(crossed), 0.15 * rate, 0.005 * rate);
    // An even ramp over 7200 samples moves 1/7200 per sample. The limit is three times that, which
    // leaves room for a curved crossover but not for a jump.
    EXPECT_LT(largestStep, 3.0f / float(0.15 * rate));
    EXPECT_EQ(out[1].back(), 1.0f);
}

TEST(Panner, LawChangeFadesOutSwitchesAndFadesIn)
{
    const double rate = 48000.0;
    Harness h(rate);
    h.set(P::kLawCompensation, 0.0f);
    h.set(P::kPan, 50.0f);
    h.dsp.reset();
    // Without this run the first samples would still be the zeros of the latency, and the search
    // below would take them for the end of the fade.
    h.run(constant(1024, 1.0f));
    h.set(P::kPanLaw, 0.0f);
    const auto out = h.run(constant(size_t(0.4 * rate), 1.0f));
    // Fades to silence within about 100 ms, comes back with the balance law's gains.
    size_t silentAt = 0;
    // Looks for exact zero, because the law may be exchanged only in full silence. If there is
    // none, silentAt stays 0 and the next check fails.
    for (size_t k = 0; k < out[1].size() && silentAt == 0; ++k)
        if (out[1][k] == 0.0f)
            silentAt = k;
    EXPECT_GT(silentAt, size_t(0.09 * rate));
    EXPECT_LT(silentAt, size_t(0.11 * rate));
    EXPECT_NEAR(out[0].back(), 0.25, 1e-6);
    EXPECT_NEAR(out[1].back(), 1.0, 1e-6);
    // The return is timed at a hair below 1, so rounding in the last steps of the fade does not
    // matter. The extra 256 samples allowed below are two blocks of slack.
    const size_t back = size_t(std::find_if(out[1].begin() + long(silentAt), out[1].end(),
                                            [](float v) { return v >= 0.999999f; })
                               - out[1].begin());
    EXPECT_GT(back - silentAt, size_t(0.09 * rate));
    EXPECT_LT(back - silentAt, size_t(0.11 * rate) + 256);
}

TEST(Panner, GlideTimeSetsTheFullTravel)
{
    const double rate = 44100.0;
    Harness h(rate);
    h.set(P::kPanLaw, 0.0f);
    h.set(P::kGlideTime, 2500.0f);
    h.set(P::kPan, -100.0f);
    h.dsp.reset();
    h.run(constant(1024, 1.0f));
    // Hard left after only 1024 samples, although the glide time is 2.5 s: reset() put the
    // position straight at its target. The travel measured next therefore starts from the very
    // end.
    EXPECT_EQ(h.run(constant(128, 1.0f))[1].back(), 0.0f); // hard left
    h.set(P::kPan, 100.0f);
    const auto out = h.run(constant(size_t(3.0 * rate), 1.0f));
    // The left output reaches exact zero only at hard right, so its first zero marks the arrival,
    // expected at 110250 samples. If it never comes, find returns the end, index 132300, and the
    // check fails.
    const size_t arrived = size_t(std::find(out[0].begin(), out[0].end(), 0.0f) - out[0].begin());
    EXPECT_NEAR(double(arrived), 2.5 * rate, 300.0);
    // Half way in time is about half way in position (a symmetric curve): gains near 1.
    EXPECT_NEAR(out[0][size_t(1.25 * rate)], 1.0, 0.05);
    EXPECT_NEAR(out[1][size_t(1.25 * rate)], 1.0, 0.05);
}

// ---------------------------------------------------------------------------------------------
// Delay pan

double expectedLag(double rate, double pan, double amount, double scale)
{
    const double theta = pan * amount * kPi / 2.0;
    // Rounded after scaling, and the order matters. At 48 kHz with full pan, theta is pi/2 and (1
    // + 1.5708) * 12.209 = 31.39, so 31 samples; with scale 32 it is 1004.4, so 1004, whereas 32
    // times the rounded 31 would be 992.
    return std::round((std::sin(theta) + theta) * rate * kRc * scale);
}

TEST(PannerDelay, TimeDifferencesAtPansAndScales)
{
    struct Case
    {
        double rate;
        float pan, amount, scaleIndex, flip;
        int lag; // left minus right arrival, samples
    };
    // The scale index picks a power of two: 0, 2, 3 and 5 stand for 1, 4, 8 and 32. A negative pan
    // or the flip delays the right channel in place of the left.
    const Case cases[] = {
        {48000.0, 100, 100, 0, 0, 31},
        {48000.0, 100, 100, 5, 0, 1004},
        {48000.0, -100, 100, 0, 0, -31},
        {48000.0, 100, 100, 0, 1, -31},
        {44100.0, 100, 100, 0, 0, 29},
        {48000.0, 100, 100, 2, 0, int(expectedLag(48000.0, 1.0, 1.0, 4.0))},
        {48000.0, 50, 100, 0, 0, int(expectedLag(48000.0, 0.5, 1.0, 1.0))},
        {96000.0, 30, 60, 3, 0, int(expectedLag(96000.0, 0.3, 0.6, 8.0))},
        {48000.0, 0, 100, 5, 0, 0},
    };
    for (const Case& c : cases)
    {
        Harness h(c.rate, 256);
        neutral(h);
        h.set(P::kPan, c.pan);
        h.set(P::kDelayAmount, c.amount);
        h.set(P::kDelayScale, c.scaleIndex);
        h.set(P::kDelayFlip, c.flip);
        h.dsp.reset();
        const auto out = h.run(impulse(8192, 4000));
        const int left = int(peakIndex(out[0])), right = int(peakIndex(out[1]));
        EXPECT_EQ(left - right, c.lag) << c.rate << " " << c.pan << " " << c.scaleIndex;
        // Only the far channel is held back; the near one arrives at the plain latency. A delay
        // split between the two would keep the lag right but fail here.
        EXPECT_EQ(std::min(left, right), 4000 + h.dsp.getLatency()) << c.rate << " " << c.pan;
        // A whole-sample delay: the impulse arrives unsmeared.
        EXPECT_EQ(out[0][size_t(left)], 1.0f);
        EXPECT_EQ(out[1][size_t(right)], 1.0f);
    }
}

TEST(PannerDelay, SweepMovesSmoothlyAndEndsOnAWholeSample)
{
    const double rate = 48000.0;
    Harness h(rate);
    neutral(h);
    h.set(P::kDelayAmount, 100.0f);
    h.set(P::kDelayScale, 3.0f); // up to about 250 samples
    h.set(P::kPan, -100.0f);
    h.set(P::kGlideTime, 1000.0f);
    h.dsp.reset();
    // One continuous sine, cut at 4096, so that the join between the two runs adds no step of its
    // own to the ones measured.
    const auto whole = sine(4096 + size_t(2.0 * rate), 200.0, rate);
    h.run(std::vector<float>(whole.begin(), whole.begin() + 4096));
    h.set(P::kPan, 37.0f);
    const auto out = h.run(std::vector<float>(whole.begin() + 4096, whole.end()));
    // A 200 Hz sine of amplitude 0.5 moves at most 0.0131 per sample; a moving delay adds a
    // Doppler factor of at most a few per cent, a jump would add far more.
    for (uint32_t c = 0; c < 2; ++c)
        for (size_t k = 1; k < out[c].size(); ++k)
            ASSERT_LT(std::fabs(out[c][k] - out[c][k - 1]), 0.016f) << c << " at " << k;
    // A reference to the live stage, so the cached delay read after the tail run below is the
    // current one.
    const auto& stage = h.dsp.mDelayStage;
    EXPECT_TRUE(stage.mCachedDelayValid);
    // Pan 0.37 at scale 8 gives 1.1302 * 12.209 * 8 = 110.4, so 110 samples, now on the left
    // channel; at the start the right one was 251 samples late. The sweep thus passes through zero
    // delay.
    EXPECT_EQ(stage.mCachedDelay, int32_t(expectedLag(rate, 0.37, 1.0, 8.0)));
    // The last per-sample delay before the stage returned to plain copies was already that whole
    // number of samples, so the switch moved nothing.
    EXPECT_NEAR(stage.mDelays[127], double(stage.mCachedDelay), 1e-9);
    // Shows the settled stage at work: the left impulse arrives 5 + 110 samples late, the right
    // one 5. By sample 1000 the end of the sine has left the delay line.
    const auto tail = h.run(impulse(4096, 1000));
    EXPECT_EQ(tail[0][1000 + 5 + size_t(stage.mCachedDelay)], 1.0f);
    EXPECT_EQ(tail[1][1000 + 5], 1.0f);
}

TEST(PannerDelay, SixPointInterpolatorIsExactForQuartics)
{
    const double t[] = {0.0, 0.125, 0.5, 0.77, 0.999};
    const auto f = [](double x) { return 0.3 - 1.7 * x + 0.9 * x * x - 0.21 * x * x * x + 0.047 * x * x * x * x; };
    double samples[6];
    // Samples are taken at x = -2 to 3, and the pointer handed over is the one at x = 0. The
    // interpolator thus reads two points before it and three after, and v runs from there towards
    // the next sample.
    for (int i = 0; i < 6; ++i)
        samples[i] = f(double(i - 2));
    for (double v : t)
        EXPECT_NEAR(panner::interpolateSixPoint(samples + 2, v), f(v), 1e-12) << v;
}

// ---------------------------------------------------------------------------------------------
// Spectral pan

TEST(PannerSpectral, TableEndsAnchorsAndOrder)
{
    const double anchors[21] = {0.0442602577892055, 0.0549973481282016, 0.0704197369762221, 0.0974886406214601,
                                0.146386652032811,  0.224039130312828,  0.332680130336781,  0.465064774304119,
                                0.619695793722131,  0.805054141717731,  1.0,                1.16912174771999,
                                1.29916694932808,   1.4024875492068,    1.51938639578325,   1.65621314744162,
                                1.79669869813768,   1.92824456663906,   2.04011053538282,   2.12428176897466,
                                2.18930089173193};
    // The anchors are every tenth entry of a table of at least 201, with index 100 as the centre.
    // They are compared exactly, so an interpolated table must pass through them without rounding.
    for (size_t i = 0; i < 21; ++i)
        EXPECT_EQ(kSpectralPanGains[10 * i], anchors[i]) << 10 * i;
    EXPECT_EQ(kSpectralPanGains[100], 1.0);
    EXPECT_NEAR(dB(kSpectralPanGains[0]), -27.08, 0.005);
    EXPECT_NEAR(dB(kSpectralPanGains[200]), 6.81, 0.005);
    // Strictly rising, so moving the source towards a channel never lowers that channel's high
    // band.
    for (size_t i = 1; i < kSpectralPanGains.size(); ++i)
        EXPECT_GT(kSpectralPanGains[i], kSpectralPanGains[i - 1]) << i;
    // Smooth: no step between neighbours larger than 1 dB.
    for (size_t i = 1; i < kSpectralPanGains.size(); ++i)
        EXPECT_LT(dB(kSpectralPanGains[i]) - dB(kSpectralPanGains[i - 1]), 1.0) << i;
    // Positions from -1 to 1 map to indices 0 to 200, and those outside are held at the ends.
    // 0.005 is index 100.5, so the result is the mean of entries 100 and 101.
    EXPECT_EQ(panner::PannerSpectralStage::gainAt(-1.5), kSpectralPanGains[0]);
    EXPECT_EQ(panner::PannerSpectralStage::gainAt(2.0), kSpectralPanGains[200]);
    EXPECT_DOUBLE_EQ(panner::PannerSpectralStage::gainAt(0.005),
                     0.5 * (kSpectralPanGains[100] + kSpectralPanGains[101]));
}

// Low band by a first-order Butterworth low-pass at 900 Hz; the rest scaled by g.
double spectralResponse(double f, double rate, double g)
{
    const double k = std::tan(kPi * 900.0 / rate);
    const double b = k / (1.0 + k), a = (k - 1.0) / (k + 1.0);
    const std::complex<double> z1 = std::exp(std::complex<double>(0.0, -2.0 * kPi * f / rate));
    const std::complex<double> low = b * (1.0 + z1) / (1.0 + a * z1);
    // The low-pass has a gain of 1 at 0 Hz and 0 at half the sample rate, so the sum goes from 1
    // at the bottom to g at the top. The low band is therefore kept whatever g is.
    return std::abs(g + (1.0 - g) * low);
}

TEST(PannerSpectral, FrequencyResponseFollowsTheTable)
{
    const double rate = 48000.0;
    struct Case
    {
        float amount, pan;
    };
    const Case cases[] = {{100, 100}, {100, -100}, {50, 40}};
    for (const Case& c : cases)
    {
        for (double f : {50.0, 300.0, 1000.0, 3000.0, 8000.0, 15000.0})
        {
            // A new engine for every frequency, so no filter state is left over from the tone
            // before.
            Harness h(rate);
            neutral(h);
            h.set(P::kPan, c.pan);
            h.set(P::kSpectralAmount, c.amount);
            h.dsp.reset();
            const auto out = h.run(sine(24000, f, rate, 0.25));
            const double ap = double(c.amount) * 0.01 * double(c.pan) * 0.01;
            // The channels read the table at mirrored positions. Amount 50 and pan 40 give 0.2:
            // the left reads index 80, a gain of 0.62 or -4.2 dB, the right index 120, 1.30 or 2.3
            // dB.
            const double gl = panner::PannerSpectralStage::gainAt(-ap), gr = panner::PannerSpectralStage::gainAt(ap);
            // The first 0.3 s is skipped so that the filters have settled. The window of 9600
            // samples is 0.2 s, which holds whole periods of all the test tones, 10 of them at 50
            // Hz.
            const double left = std::abs(phasor(out[0], 14400, 9600, f, rate)) / 0.25;
            const double right = std::abs(phasor(out[1], 14400, 9600, f, rate)) / 0.25;
            EXPECT_NEAR(dB(left), dB(spectralResponse(f, rate, gl)), 0.05) << c.amount << " " << c.pan << " " << f;
            EXPECT_NEAR(dB(right), dB(spectralResponse(f, rate, gr)), 0.05) << c.amount << " " << c.pan << " " << f;
        }
    }
    // At the extremes: the far high band near -27 dB, the near one near +6.8 dB, the low band kept.
    EXPECT_NEAR(dB(spectralResponse(20000.0, rate, kSpectralPanGains[0])), -27.0, 0.5);
    EXPECT_NEAR(dB(spectralResponse(20000.0, rate, kSpectralPanGains[200])), 6.8, 0.1);
    EXPECT_NEAR(dB(spectralResponse(20.0, rate, kSpectralPanGains[0])), 0.0, 0.05);
}

TEST(PannerSpectral, ZeroAmountOrOffLeavesTheSignal)
{
    for (const std::array<float, 2>& onAmount : {std::array<float, 2>{1, 0}, std::array<float, 2>{0, 100}})
    {
        Harness h(48000.0);
        neutral(h);
        h.set(P::kPan, 100.0f);
        h.set(P::kSpectralOn, onAmount[0]);
        h.set(P::kSpectralAmount, onAmount[1]);
        h.dsp.reset();
        const auto x = noise(4096, 7, 0.5f);
        const auto out = h.run(x);
        for (size_t k = 5; k < x.size(); ++k)
        {
            // Exact equality after the latency of 5 samples: an idle stage has to pass the samples
            // untouched, not filter them with a gain of 1.
            ASSERT_EQ(out[0][k], x[k - 5]) << k;
            ASSERT_EQ(out[1][k], x[k - 5]) << k;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Phase pan

TEST(PannerPhase, ChainsAreAllPassAtEveryAngle)
{
    const double rate = 48000.0;
    for (double phi : {-180.0, -90.0, -30.0, 5.0, 45.0, 90.0, 135.0, 180.0})
    {
        // Two sections of five coefficients in the order b0, b1, b2, a1, a2, with a leading
        // denominator coefficient of 1, as the product below reads them.
        double c[10];
        panner::PannerPhaseStage::designChain(rate, phi, c);
        for (double f : {10.0, 100.0, 500.0, 2000.0, 7000.0, 15000.0, 23000.0})
        {
            const std::complex<double> z1 = std::exp(std::complex<double>(0.0, -2.0 * kPi * f / rate));
            std::complex<double> h = 1.0;
            for (int s = 0; s < 2; ++s)
            {
                const double* k = c + 5 * s;
                h *= (k[0] + k[1] * z1 + k[2] * z1 * z1) / (1.0 + k[3] * z1 + k[4] * z1 * z1);
            }
            EXPECT_NEAR(std::abs(h), 1.0, 1e-9) << phi << " " << f;
        }
    }
    // Near 180 degrees the lowest break frequency vanishes: the first section degenerates to a
    // negated first-order all-pass.
    double c[10];
    // With b1 = -1 and b2 = a2 = 0 the section is (b0 - z1) / (1 + a1 * z1), which is first-order.
    // The values are checked exactly, as a tiny leftover would mean that the case is only
    // approached.
    panner::PannerPhaseStage::designChain(rate, 180.0, c);
    EXPECT_EQ(c[1], -1.0);
    EXPECT_EQ(c[2], 0.0);
    EXPECT_EQ(c[4], 0.0);
}

TEST(PannerPhase, FullAmountKeepsLevelsAndSeparatesPhases)
{
    const double rate = 48000.0;
    struct Case
    {
        float pan, range;
    };
    for (const Case& c : {Case{100, 0}, Case{100, 1}, Case{-60, 1}})
    {
        for (double f : {200.0, 1000.0, 5000.0})
        {
            Harness h(rate);
            neutral(h);
            h.set(P::kPan, c.pan);
            h.set(P::kPhaseAmount, 100.0f);
            h.set(P::kPhaseRange, c.range);
            h.dsp.reset();
            const auto out = h.run(sine(24000, f, rate, 0.25));
            const auto left = phasor(out[0], 14400, 9600, f, rate) / 0.25;
            const auto right = phasor(out[1], 14400, 9600, f, rate) / 0.25;
            EXPECT_NEAR(std::abs(left), 1.0, 1e-3) << c.pan << " " << f;
            EXPECT_NEAR(std::abs(right), 1.0, 1e-3) << c.pan << " " << f;
            // Dividing the phasors removes the latency and start phase that both channels share.
            // What is left is their phase difference, which must be more than 0.05 rad in either
            // direction.
            EXPECT_GT(std::abs(std::arg(left / right)), 0.05) << c.pan << " " << f;
        }
    }
}

TEST(PannerPhase, CentredSourceTurnsWetAndDropsTheDryDelay)
{
    // Amount above 0 at pan 0: the angle is 0, the chains pass, and the mix moves to the wet path,
    // which does not carry the dry path's D samples.
    Harness h(48000.0);
    neutral(h);
    h.set(P::kPhaseAmount, 100.0f);
    h.dsp.reset();
    const auto out = h.run(impulse(8192, 6000));
    // Measured against the delay stage's latency alone and not getLatency(), which still includes
    // the dry path's D samples.
    EXPECT_EQ(peakIndex(out[0]), 6000u + panner::kDelayStageLatency);
    EXPECT_EQ(out[0][6000 + panner::kDelayStageLatency], 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Configuration, hostile input

TEST(Panner, MonoOutputIsTheMeanOfTheWorkingChannels)
{
    Harness mono(48000.0, 128, 1, 1);
    Harness stereo(48000.0, 128, 1, 2);
    // All the stages run in both engines, so the mean is checked after level, delay, spectral and
    // phase pan together, not just for a plain gain.
    for (Harness* h : {&mono, &stereo})
    {
        h->set(P::kPan, 60.0f);
        h->set(P::kDelayAmount, 40.0f);
        h->set(P::kSpectralAmount, 70.0f);
        h->set(P::kPhaseAmount, 50.0f);
        h->dsp.reset();
    }
    const auto x = noise(8192, 3, 0.5f);
    const auto a = mono.run(x);
    const auto b = stereo.run(x);
    ASSERT_EQ(a.size(), 1u);
    for (size_t k = 0; k < x.size(); ++k)
        ASSERT_NEAR(a[0][k], 0.5 * (double(b[0][k]) + double(b[1][k])), 1e-6) << k;
}

TEST(Panner, ChannelCountsAndBlockLengthsOutsideTheConfiguration)
{
    Harness h(48000.0, 64, 2, 2);
    h.set(P::kPan, 30.0f);
    h.set(P::kDelayAmount, 100.0f);
    h.dsp.reset();
    // A block four times the configured size is processed in pieces, as the same samples would be.
    QZVAudioBuffer<float> in(1, 256), out(2, 256), none(0, 0);
    const auto x = noise(256, 11, 0.5f);
    std::copy(x.begin(), x.end(), in.getChannel(0));
    // The engine is set up for two inputs and blocks of 64 but gets one channel and 256 samples in
    // a single call.
    EXPECT_NO_THROW(h.dsp.process(in, out, none, 256, false));
    Harness reference(48000.0, 64, 2, 2);
    reference.set(P::kPan, 30.0f);
    reference.set(P::kDelayAmount, 100.0f);
    reference.dsp.reset();
    // run() feeds x to both inputs in blocks of 64. Equality therefore says two things: the long
    // block is cut without a trace, and a lone input channel stands in for the missing one.
    const auto expected = reference.run(x);
    for (size_t k = 0; k < 256; ++k)
        ASSERT_EQ(out.getChannel(1)[k], expected[1][k]) << k;
    // No channels at all, and empty blocks.
    EXPECT_NO_THROW(h.dsp.process(none, none, none, 64, false));
    EXPECT_NO_THROW(h.dsp.process(in, out, none, 0, false));
}

TEST(Panner, NoNanInfOrSubnormalLeavesForHostileInput)
{
    const double rate = 48000.0;
    const auto setAll = [](Harness& h) {
        h.set(P::kPan, -70.0f);
        h.set(P::kDelayAmount, 100.0f);
        h.set(P::kDelayScale, 5.0f);
        h.set(P::kSpectralAmount, 100.0f);
        h.set(P::kPhaseAmount, 100.0f);
        h.set(P::kPhaseRange, 1.0f);
        h.set(P::kLeftTrim, 12.0f);
        h.set(P::kWidth, 200.0f);
        h.set(P::kGlideTime, 50.0f);
    };
    // Two engines with the same settings and pan moves; their inputs differ only where one gets
    // bad samples and the other zeros.
    Harness a(rate), b(rate);
    setAll(a);
    setAll(b);
    const size_t n = 128 * 200;
    auto x = noise(n, 5, 1.0f);
    auto bursty = x;
    auto zeroed = x;
    // Samples 5120 to 5375 cycle through NaN, plus and minus infinity. The twin signal has zeros
    // there, which makes it the reference for what should come out.
    for (size_t k = 128 * 40; k < 128 * 42; ++k)
    {
        bursty[k] = k % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                    : k % 3 == 1 ? std::numeric_limits<float>::infinity()
                                 : -std::numeric_limits<float>::infinity();
        zeroed[k] = 0.0f;
    }
    // Both signals get these values, which are below the smallest normal float of about 1.18e-38.
    // This stretch tests for subnormals at the output, not for a difference between the engines.
    for (size_t k = 128 * 60; k < 128 * 61; ++k)
        bursty[k] = zeroed[k] = 1e-40f; // subnormal input
    // The pan moves throughout.
    std::vector<std::vector<float>> outA(2), outB(2);
    for (size_t start = 0; start < n; start += 128 * 20)
    {
        // The target changes sides every 2560 samples, about 53 ms, against a glide time of 50 ms,
        // so the bad samples also meet moving delays and gains.
        const float pan = float(int(start / (128 * 20)) % 2 == 0 ? 80 : -80);
        a.set(P::kPan, pan);
        b.set(P::kPan, pan);
        const auto pa = a.run(std::vector<float>(bursty.begin() + long(start), bursty.begin() + long(start + 128 * 20)));
        const auto pb = b.run(std::vector<float>(zeroed.begin() + long(start), zeroed.begin() + long(start + 128 * 20)));
        for (int c = 0; c < 2; ++c)
        {
            outA[size_t(c)].insert(outA[size_t(c)].end(), pa[size_t(c)].begin(), pa[size_t(c)].end());
            outB[size_t(c)].insert(outB[size_t(c)].end(), pb[size_t(c)].begin(), pb[size_t(c)].end());
        }
    }
    for (int c = 0; c < 2; ++c)
        for (size_t k = 0; k < n; ++k)
        {
            const float v = outA[size_t(c)][k];
            // Checked before the comparison with the other engine: NaN is unequal even to itself,
            // so this order names the real cause of a failure.
            ASSERT_TRUE(std::isfinite(v)) << c << " at " << k;
            ASSERT_TRUE(v == 0.0f || std::isnormal(v)) << c << " at " << k;
            // Bad samples count as silence: the engine carries on as if they had been zeros.
            ASSERT_EQ(v, outB[size_t(c)][k]) << c << " at " << k;
            ASSERT_LT(std::fabs(v), 40.0f);
        }
}

TEST(Panner, SilenceStaysExactlySilent)
{
    Harness h(44100.0);
    h.set(P::kPan, 40.0f);
    h.set(P::kDelayAmount, 100.0f);
    h.set(P::kSpectralAmount, 100.0f);
    h.set(P::kPhaseAmount, 100.0f);
    auto x = noise(4096, 9, 1.0f);
    // One second of silence after the noise, in the same run, so the tails decay from a loud state
    // through the range where subnormals would appear.
    x.resize(4096 + 44100, 0.0f);
    const auto out = h.run(x);
    for (int c = 0; c < 2; ++c)
    {
        for (float v : out[size_t(c)])
            ASSERT_TRUE(v == 0.0f || std::isnormal(v));
        // The filters' tails have died away to nothing a float can hold.
        EXPECT_EQ(out[size_t(c)].back(), 0.0f);
    }
}

TEST(Panner, ResetClearsHistoriesAndKeepsTheLawState)
{
    Harness h(48000.0);
    h.set(P::kPan, 100.0f);
    h.set(P::kDelayAmount, 100.0f);
    h.set(P::kLawCompensation, 0.0f);
    h.dsp.reset();
    h.run(noise(4096, 1, 0.5f));
    // The delay has settled by now; without this the check after the reset would prove nothing.
    ASSERT_TRUE(h.dsp.mDelayStage.mCachedDelayValid);
    h.dsp.reset();
    EXPECT_TRUE(h.dsp.mDelayStage.mCachedDelayValid);
    EXPECT_EQ(h.dsp.mLawFade.mState, QZVFadeInFadeOut<double>::kOpen);
    // The law fade must come out open and the compensation still off as set: a reset must not
    // start a fade or return to another law.
    EXPECT_FALSE(h.dsp.mActiveCompensation);
    // Fed with zeros, so any sound comes from memory. The left channel is 31 samples late here,
    // and a delay line left uncleared would bring the old noise back within the first few dozen
    // samples.
    const auto out = h.run(constant(1024, 0.0f));
    for (int c = 0; c < 2; ++c)
        for (float v : out[size_t(c)])
            ASSERT_EQ(v, 0.0f);
}

// A child engine whose reset fails: the panner's reset runs on the audio thread and must not let
// that out.
class ThrowingChild : public QZVAbstractDSP
{
public:
    explicit ThrowingChild(const HostConfig& config)
        : QZVAbstractDSP(config, 0, nullptr, 0, 0, 1, [](uint32_t, float v) { return v; },
                         [](uint32_t, float v) { return v; })
    {
    }
    using QZVAbstractDSP::process;
    // Leaves its buffers as they are, so the child adds nothing of its own to the output checked
    // afterwards.
    void process(QZVAudioBuffer<float>&, QZVAudioBuffer<float>&, QZVAudioBuffer<float>&, uint32_t, bool) override {}
    void reset() override { throw std::runtime_error("child reset failed"); }
};

TEST(Panner, ResetLetsNoExceptionOut)
{
    Harness h(48000.0);
    h.set(P::kDelayAmount, 100.0f);
    h.set(P::kPan, 100.0f);
    h.run(noise(2048, 4, 0.5f));
    // Added after the noise has run, so the panner's histories are full when the failing reset
    // comes.
    h.dsp.addChild(std::make_shared<ThrowingChild>(Harness::config(48000.0, 128, 1, 2)));
    EXPECT_NO_THROW(h.dsp.reset());
    // The panner's own state was cleared before the child was reached.
    const auto out = h.run(constant(256, 0.0f));
    for (int c = 0; c < 2; ++c)
        for (float v : out[size_t(c)])
            ASSERT_EQ(v, 0.0f);
}

TEST(Panner, CallbacksSnapAndNormalise)
{
    Harness h(48000.0);
    struct Case
    {
        uint32_t index;
        float in, snapped, normalised;
    };
    // Pan snaps to 0.1 near the centre but 55.5 goes to 56, so its step is coarser further out.
    // Values beyond the range are held at its end, and normalising is linear from minimum to
    // maximum: pan -5.6 gives 94.4 / 200 = 0.472, and glide time 1230 gives 1220 / 2490 = 0.48996,
    // from a minimum of 10.
    const Case cases[] = {{P::kPan, -5.55f, -5.6f, 0.472f},    {P::kPan, 55.5f, 56.0f, 0.78f},
                          {P::kGlideTime, 1232.0f, 1230.0f, 0.48995984f}, {P::kGlideTime, 3000.0f, 2500.0f, 1.0f},
                          {P::kLeftTrim, -30.0f, -24.0f, 0.0f}, {P::kDelayScale, 2.4f, 2.0f, 0.4f},
                          {P::kWidth, 150.4f, 150.0f, 0.75f},   {P::kOutputGain, 0.06f, 0.1f, 0.50166667f}};
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(h.dsp.snapCallback(c.index, c.in), c.snapped) << c.index;
        // Takes the snapped value, not the raw input, so the two callbacks are checked in the
        // order of a value being set and then shown.
        EXPECT_NEAR(h.dsp.normaliseCallback(c.index, c.snapped), c.normalised, 1e-6) << c.index;
    }
    EXPECT_EQ(h.dsp.normaliseCallback(28, 5.0f), 0.0f);
    EXPECT_EQ(h.dsp.normaliseCallback(P::kSwap, 1.0f), 1.0f);
}

} // namespace

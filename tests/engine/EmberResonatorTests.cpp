/*
 * Drives an ember resonator with constant levels and silence, then compares the output with
 * closed-form values for pitch, ring time, gain, excitation and settling. Each test calls start
 * before its first process, because start takes the settings, the kick frequency and the sample
 * rate. The pitch and ring-time tests excite with a short burst and measure the free decay that
 * follows, while the threshold test holds its level and checks the steady output through dcGain.
 * The resonator carries its state from one process call to the next, so the order of samples
 * matters.
 */
#include <gtest/gtest.h>

#include "dsp/EmberResonator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double sr = 48000.0;

// The braces fill EmberSettings by position and all five arguments are floats, so a swapped pair
// would still compile.
td::EmberSettings makeSettings (float amount, float thresholdDb, float tune, float port, float factor = 1.0f)
{
    return td::EmberSettings { amount, thresholdDb, tune, port, factor };
}

/** Drives a constant level for burstSamples, then silence; returns everything after the burst. */
std::vector<float> ringAfterBurst (td::EmberResonator& ember, float level, int burstSamples, int ringSamples)
{
    for (int i = 0; i < burstSamples; ++i)
        ember.process (level);

    std::vector<float> out (static_cast<size_t> (ringSamples));
    for (auto& v : out)
        v = ember.process (0.0f);
    return out;
}

/** Frequency from linearly interpolated zero crossings. */
double zeroCrossingFrequency (const std::vector<float>& y, double sampleRate)
{
    // A negative time means no crossing yet; real crossing times start at 0.
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t n = 1; n < y.size(); ++n)
    {
        const double a = y[n - 1], b = y[n];
        if ((a < 0.0) != (b < 0.0) && a != b)
        {
            // Point where the line from a to b meets zero, in samples: 0.3 then -0.1 at n = 5
            // gives 4 + 0.3 / 0.4 = 4.75.
            const double t = static_cast<double> (n - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }

    // A cycle has two crossings, so crossings at 10, 60 and 110 give 2 / (2 x 100) x 48000 = 480
    // Hz. With fewer than two, first equals last and the division has no finite result.
    return (crossings - 1) / (2.0 * (last - first)) * sampleRate;
}

/** Steady response of the two-pole to a constant input, from its pole radius and angle. */
double dcGain (double ringHz, double ringMs, double sampleRate)
{
    // Radius whose powers fall to 1/1000 (60 dB) over the ring time: 50 ms at 48 kHz is 2400
    // samples, so rho is exp(-6.908 / 2400), about 0.9971.
    const double rho = std::exp (-std::log (1000.0) / (ringMs * 0.001 * sampleRate));
    const double theta = 2.0 * std::numbers::pi * ringHz / sampleRate;
    // Transfer function at z = 1 with 1 - rho as input coefficient; 60 Hz and 50 ms at 48 kHz give
    // about 41.
    return (1.0 - rho) / (1.0 - 2.0 * rho * std::cos (theta) + rho * rho);
}
} // namespace

TEST (EmberResonator, RingsAtTunedFrequencyIncludingPitchVariation)
{
    struct Case
    {
        double kickHz;
        double cents;
        float tune;
        double rate;
        double expectedHz;
    };

    const Case cases[] = {
        { 55.0, 0.0, 3.0f, 48000.0, 65.41 },  // 55 x 2^(3/12)
        { 55.0, 45.0, 3.0f, 48000.0, 67.13 }, // follows +45 cents of pitch variation
        { 120.0, 0.0, -12.0f, 44100.0, 60.0 },
        { 15000.0, 0.0, 12.0f, 44100.0, 0.45 * 44100.0 }, // limited to 0.45 x rate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedHz);
        // Pitch variation reaches the resonator through the base frequency: +45 cents turns 55 Hz
        // into 56.45 Hz, and 3 semitones of tune then give 67.13 Hz.
        const double base = c.kickHz * std::pow (2.0, c.cents / 1200.0);

        td::EmberResonator ember;
        ember.start (makeSettings (100.0f, -40.0f, c.tune, 0.0f), base, c.rate);
        // Port 0 rings for 1550 ms, so after this one second the tone is only about 39 dB down and
        // still gives clear crossings.
        const auto ring = ringAfterBurst (ember, 1.0f, 48, static_cast<int> (c.rate));

        EXPECT_NEAR (zeroCrossingFrequency (ring, c.rate), c.expectedHz, c.expectedHz * 2.0e-4);
    }
}

TEST (EmberResonator, RingFallsBy60DbInPortTime)
{
    struct Case
    {
        float port;
        double ringMs;
    };

    // The times fit 50 + 1500 x (1 - port)^2 ms: port 0.4 gives 50 + 1500 x 0.36 = 590. Port 1.5
    // must behave like port 1, since the unclamped formula would give 425 ms.
    const Case cases[] = { { 0.0f, 1550.0 }, { 0.4f, 590.0 }, { 1.0f, 50.0 }, { 1.5f, 50.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.port);
        td::EmberResonator ember;
        ember.start (makeSettings (100.0f, -40.0f, 0.0f, c.port), 440.0, sr);
        const auto ring = ringAfterBurst (ember, 1.0f, 48, static_cast<int> (2.0 * sr));

        // For a damped sine A r^n sin(wn + phi), y[n]^2 - y[n-1] y[n+1] = A^2 sin^2(w) r^(2n).
        const auto envelope = [&ring] (size_t n)
        { return static_cast<double> (ring[n]) * ring[n] - static_cast<double> (ring[n - 1]) * ring[n + 1]; };

        // The envelope reads one sample either side of n. The longest case ends at 100 + 74400,
        // well inside the 96000 samples rendered.
        const size_t n0 = 100;
        const auto span = static_cast<size_t> (std::lround (c.ringMs * 0.001 * sr));
        // The envelope is already a squared amplitude, hence 10 and not 20 times the logarithm.
        const double dropDb = 10.0 * std::log10 (envelope (n0 + span) / envelope (n0));
        EXPECT_NEAR (dropDb, -60.0, 0.1);
    }
}

TEST (EmberResonator, OutputGainFollowsAmountAndEmberFactor)
{
    struct Case
    {
        float amount;
        float factor;
        float expectedGain;
    };

    // Gain is amount / 100 x factor x 0.1007, so 30 at factor 0.5 gives 0.015105.
    const Case cases[] = {
        { 30.0f, 1.0f, 0.03021f }, { 100.0f, 1.0f, 0.1007f }, { 30.0f, 0.5f, 0.015105f }, { 0.0f, 1.0f, 0.0f }, { 30.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.amount << " x " << c.factor);
        td::EmberResonator ember;
        ember.start (makeSettings (c.amount, -40.0f, 0.0f, 0.5f, c.factor), 60.0, sr);

        EXPECT_NEAR (ember.getOutputGain(), c.expectedGain, 1.0e-7);
        // A gain of exactly zero, from either the amount or the factor, is what disables the
        // resonator.
        EXPECT_EQ (ember.isDisabled(), c.expectedGain == 0.0f);

        if (ember.isDisabled())
        {
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (ember.process (1.0f), 0.0f);
            EXPECT_TRUE (ember.allowsVoiceToEnd());
        }
    }
}

TEST (EmberResonator, ThresholdSetsExcitationOfSteadyDrive)
{
    // A held level L settles the follower at L, so the steady output is
    // k x L x gain x dcGain with k = clamp((dB(L) - threshold) / 24, 0, 1).
    struct Case
    {
        float level;
        float thresholdDb;
    };

    const Case cases[] = {
        { 1.0f, -24.0f },  // 0 dBFS against -24: full excitation
        { 0.25f, -24.0f }, // about half
        { 0.05f, -24.0f }, // below the threshold: no ring at all
        { 0.5f, -40.0f },  // more than 24 dB above: full
        { 0.1f, 0.0f },
    };

    constexpr float amount = 50.0f;
    // Port 1 means a 50 ms ring time, which the dcGain call below repeats as a literal; change
    // both together. One second is then 20 ring times, enough for the transient to vanish.
    constexpr float port = 1.0f;
    constexpr double kickHz = 60.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.level << " at " << c.thresholdDb);
        td::EmberResonator ember;
        ember.start (makeSettings (amount, c.thresholdDb, 0.0f, port), kickHz, sr);

        float out = 0.0f;
        bool anyOutput = false;
        for (int i = 0; i < static_cast<int> (sr); ++i)
        {
            out = ember.process (c.level);
            // Collected over the whole run, so a brief leak while the follower rises also fails
            // the cases below the threshold.
            anyOutput = anyOutput || out != 0.0f;
        }

        const double levelDb = 20.0 * std::log10 (static_cast<double> (c.level));
        // A level of 0.25 is -12.04 dB, so against -24 dB k is 11.96 / 24, about 0.498.
        const double k = std::clamp ((levelDb - c.thresholdDb) / 24.0, 0.0, 1.0);
        const double expected = k * c.level * (amount / 100.0 * 0.1007) * dcGain (kickHz, 50.0, sr);

        if (k == 0.0)
        {
            EXPECT_FALSE (anyOutput);
            EXPECT_TRUE (ember.isSettled());
        }
        else
        {
            EXPECT_NEAR (out, expected, expected * 1.0e-4);
        }
    }
}

TEST (EmberResonator, FollowerAttacksInAMillisecond)
{
    // The first sample of a full-scale hit lifts the follower to 1 - exp(-1 / (1 ms x rate)),
    // and only the part above the threshold drives the two-pole's first output (b0 = 1 - radius).
    constexpr float thresholdDb = -40.0f;
    constexpr float amount = 100.0f;
    constexpr float port = 1.0f;

    td::EmberResonator ember;
    ember.start (makeSettings (amount, thresholdDb, 0.0f, port), 60.0, sr);
    const float first = ember.process (1.0f);

    const double level = 1.0 - std::exp (-1.0 / (0.001 * sr));
    const double k = (20.0 * std::log10 (level) - thresholdDb) / 24.0;
    const double b0 = 1.0 - std::exp (-std::log (1000.0) / (0.050 * sr));
    const double expected = k * b0 * 0.1007;

    // The first follower value is about 0.0206, or -33.7 dB, so k is about 0.26. With a threshold
    // above that level k would not be positive and the comparison below would mean nothing.
    ASSERT_GT (k, 0.0);
    EXPECT_NEAR (first, expected, expected * 1.0e-4);
}

TEST (EmberResonator, SettlesToExactZeroThenLetsTheVoiceEnd)
{
    td::EmberResonator ember;
    ember.start (makeSettings (30.0f, -24.0f, 3.0f, 1.0f), 55.0, sr);
    EXPECT_FALSE (ember.isDisabled());

    for (int i = 0; i < 480; ++i)
        ember.process (0.8f);

    EXPECT_FALSE (ember.isSettled());
    EXPECT_FALSE (ember.allowsVoiceToEnd());

    // 50 ms ring time: far below 1e-9 within a second.
    int samplesToSettle = -1;
    float lastBeforeSettling = 0.0f;
    for (int i = 0; i < static_cast<int> (sr); ++i)
    {
        const float out = ember.process (0.0f);
        if (ember.isSettled())
        {
            samplesToSettle = i;
            EXPECT_EQ (out, 0.0f);
            break;
        }
        // Must be nonzero at the end: the settled state has to arrive on the same sample as the
        // first exact zero, not later.
        lastBeforeSettling = out;
    }

    ASSERT_GT (samplesToSettle, 0);
    EXPECT_NE (lastBeforeSettling, 0.0f);
    EXPECT_TRUE (ember.allowsVoiceToEnd());

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (ember.process (0.0f), 0.0f);
    EXPECT_TRUE (ember.isSettled());

    // After reset even full-scale input gives silence, as with a zero gain.
    ember.reset();
    EXPECT_TRUE (ember.isDisabled());
    EXPECT_EQ (ember.process (1.0f), 0.0f);
}

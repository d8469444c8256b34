/*
 * Checks the attack and decay envelope sample by sample through step, then checks that render
 * produces the same values in blocks. After start, the level climbs linearly to 1, falls
 * exponentially by 60 dB per decay time, and is set to exactly 0 with done raised once it is quiet
 * enough.
 */
#include "dsp/EnvelopeAR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using td::EnvelopeAR;

TEST (EnvelopeAR, AttackRampsLinearlyThenHolds)
{
    EnvelopeAR env;
    env.start (5.0f, 450.0f, 48000.0); // 240 attack samples
    // The first step already returns 1/240, not 0.
    for (int i = 1; i < 240; ++i)
        ASSERT_NEAR (env.step(), static_cast<float> (i) / 240.0f, 1.0e-4f) << i;
    // Float accumulation may leave the 240th step a hair below 1; the next one clamps.
    EXPECT_NEAR (env.step(), 1.0f, 1.0e-5f);
    if (env.attacking)
    {
        EXPECT_EQ (env.step(), 1.0f);
    }
    EXPECT_FALSE (env.attacking);
    EXPECT_EQ (env.level, 1.0f);
}

TEST (EnvelopeAR, WithoutAttackStartsAtFullLevelAndFalls60dBInTheDecayTime)
{
    EnvelopeAR env;
    env.start (0.0f, 100.0f, 48000.0);
    EXPECT_FLOAT_EQ (env.step(), 1.0f);
    // The first step gave sample 0 and these take samples 1 to 4799, so the next one is sample
    // 4800, exactly 100 ms later.
    for (int i = 1; i < 4800; ++i)
        env.step();
    EXPECT_NEAR (env.step(), 0.001f, 0.00002f); // 100 ms later: -60 dB
}

TEST (EnvelopeAR, EndsExactlyAtZeroBelowTheSilenceLevel)
{
    EnvelopeAR env;
    env.start (0.0f, 10.0f, 48000.0);
    int samples = 0;
    // The cap turns an envelope that never finishes into a failed check instead of a hang.
    while (! env.done && samples < 100000)
    {
        env.step();
        ++samples;
    }
    EXPECT_TRUE (env.done);
    EXPECT_EQ (env.level, 0.0f);
    EXPECT_EQ (env.step(), 0.0f);
    // 1e-6 is 120 dB down: twice the 10 ms decay time, within a sample.
    EXPECT_NEAR (samples, 960, 2);
}

TEST (EnvelopeAR, ClampsDecayAndTreatsABadRateAs44100)
{
    struct Case
    {
        float decayMs;
        double rate;
        double expectedMs;
        double expectedRate;
    };
    // Decay is held between 0.5 and 4000 ms, and rates of 0 and 1 Hz both fall back to 44100.
    for (const auto& c : { Case { 8000.0f, 48000.0, 4000.0, 48000.0 }, Case { 0.1f, 48000.0, 0.5, 48000.0 }, Case { 100.0f, 0.0, 100.0, 44100.0 },
                           Case { 100.0f, 1.0, 100.0, 44100.0 } })
    {
        EnvelopeAR env;
        env.start (0.0f, c.decayMs, c.rate);
        const double expected = std::exp (-std::log (1000.0) / (c.expectedMs * 0.001 * c.expectedRate));
        EXPECT_NEAR (env.decayCoefficient, expected, 1.0e-7) << c.decayMs << " ms at " << c.rate;
    }
}

TEST (EnvelopeAR, RenderGivesTheStepValuesAndStopsAfterTheLastOne)
{
    // The voice renders its envelopes a stretch at a time; each stretch must hold exactly what
    // step() gives sample by sample, through the attack, its end, the decay and the finish.
    struct Case
    {
        float attackMs;
        float decayMs;
        int stretch;
    };
    // At 48 kHz, 0.7 ms is 33.6 samples, so the attack ends inside a stretch of 64; 0.01 ms is
    // less than one sample.
    for (const auto& c :
         { Case { 0.0f, 0.5f, 64 }, Case { 1.0f, 2.0f, 1 }, Case { 1.0f, 2.0f, 3 }, Case { 0.7f, 5.0f, 64 }, Case { 0.01f, 1.0f, 17 } })
    {
        SCOPED_TRACE (testing::Message() << c.attackMs << " ms attack, " << c.decayMs << " ms decay, stretch " << c.stretch);
        EnvelopeAR stepped, rendered;
        stepped.start (c.attackMs, c.decayMs, 48000.0);
        rendered.start (c.attackMs, c.decayMs, 48000.0);

        std::vector<float> expected;
        while (! stepped.done)
            expected.push_back (stepped.step());

        std::vector<float> got;
        // The filler lies outside the envelope's 0 to 1 range, so a sample counted but not written
        // shows up in the comparison.
        std::vector<float> stretch (static_cast<size_t> (c.stretch), -1.0f);
        for (int calls = 0; ! rendered.done && calls < 100000; ++calls)
        {
            const int written = rendered.render (stretch.data(), c.stretch);
            // A short stretch is allowed only when the envelope has finished.
            ASSERT_TRUE (written == c.stretch || rendered.done);
            got.insert (got.end(), stretch.begin(), stretch.begin() + written);
        }
        // Exact float equality: render has to round just as step does.
        EXPECT_EQ (got, expected);
        EXPECT_EQ (rendered.render (stretch.data(), c.stretch), 0);
        EXPECT_EQ (rendered.level, 0.0f);
    }
}

/*
 * Checks the beater layer, which sends seeded noise through a band-pass filter. Calling start
 * derives the coefficients, level normaliser and noise state from the settings, seed and sample
 * rate; the tests read those fields directly or compare the output of next.
 */
#include "dsp/KickVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST (BeaterLayer, BandPassFromSnapBrightnessAndTone)
{
    td::SynthSettings s;
    s.beaterSnap = 0.5f;
    s.beaterBrightness = 0.25f;
    s.tone = 0.25f;
    s.beaterLevelDb = 0.0f;
    td::BeaterLayer beater;
    beater.start (s, 1234, 48000.0);

    const double q = 1.2 + 1.3 * 0.5;
    const double base = 1200.0 * std::pow (2.0, 2.2 * 0.5);
    // Brightness and tone add up in octaves, 0.25 + 0.25 = 0.5, moving the centre from about 2572
    // to 3638 Hz.
    const double centre = base * std::pow (2.0, 0.5);
    const double omega = 2.0 * std::numbers::pi * centre / 48000.0;
    const double alpha = std::sin (omega) / (2.0 * q);
    EXPECT_NEAR (beater.b0, alpha / (1.0 + alpha), 1.0e-12);
    EXPECT_NEAR (beater.b2, -alpha / (1.0 + alpha), 1.0e-12);
    EXPECT_NEAR (beater.a1, -2.0 * std::cos (omega) / (1.0 + alpha), 1.0e-12);
    EXPECT_NEAR (beater.a2, (1.0 - alpha) / (1.0 + alpha), 1.0e-12);
    // Noise power grows with bandwidth, here base / q = 1390 Hz, hence the square root. Using base
    // leaves brightness and tone out of the normaliser.
    EXPECT_NEAR (beater.normaliser, std::sqrt (1000.0 / (base / q)), 1.0e-5);
    EXPECT_EQ (beater.noiseState, 1234u ^ 0x42454154u);
}

TEST (BeaterLayer, CentreStaysBelowNyquistMargin)
{
    td::SynthSettings s;
    s.beaterSnap = 1.0f;
    s.beaterBrightness = 4.0f;
    td::BeaterLayer beater;
    beater.start (s, 0, 8000.0);
    const double omega = 2.0 * std::numbers::pi * 0.45; // centre clamped to 0.45 x rate
    EXPECT_NEAR (beater.a1, -2.0 * std::cos (omega) / (1.0 + std::sin (omega) / (2.0 * 2.5)), 1.0e-9);
}

TEST (BeaterLayer, NoiseIsTheSeededSplitMixSequence)
{
    td::SynthSettings s;
    s.beaterLevelDb = 0.0f;
    td::BeaterLayer a, b, c;
    a.start (s, 42, 48000.0);
    b.start (s, 42, 48000.0);
    c.start (s, 43, 48000.0);
    bool differs = false;
    for (int i = 0; i < 64; ++i)
    {
        const float x = a.next();
        EXPECT_EQ (x, b.next());
        // Once a difference is found, || skips the call and c stops advancing, which cannot change
        // the result.
        differs = differs || x != c.next();
    }
    EXPECT_TRUE (differs);
}

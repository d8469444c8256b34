#include <gtest/gtest.h>

#include "dsp/OutputChain.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <vector>

namespace
{
constexpr int maxBlock = 2048;
constexpr double pi = std::numbers::pi;

/** Runs both channels through the chain in blocks of at most 2048, as the processor does. */
void runBlocks (td::OutputChain& chain, std::vector<float>& left, std::vector<float>* right, const td::OutputChainSettings& settings)
{
    const int total = static_cast<int> (left.size());
    for (int start = 0; start < total; start += maxBlock)
    {
        const int n = std::min (maxBlock, total - start);
        chain.process (left.data() + start, right != nullptr ? right->data() + start : nullptr, n, settings);
    }
}

std::vector<float> noise (int length, uint32_t seed)
{
    std::vector<float> v (static_cast<size_t> (length));
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float> (seed >> 8) / 16777216.0f * 1.6f - 0.8f;
    }
    return v;
}

/** Steady-state gain in dB of a sine through the chain, from a least-squares fit of the last
    second; also checks that both channels came out identical. */
double sineGainDb (const td::OutputChainSettings& settings, double rate, double frequency)
{
    constexpr float amplitude = 0.25f;
    const int settle = static_cast<int> (rate / 2);
    const int measure = static_cast<int> (rate);

    std::vector<float> left (static_cast<size_t> (settle + measure));
    for (size_t n = 0; n < left.size(); ++n)
        left[n] = amplitude * static_cast<float> (std::sin (2.0 * pi * frequency * static_cast<double> (n) / rate));
    auto right = left;

    td::OutputChain chain;
    chain.prepare (rate);
    runBlocks (chain, left, &right, settings);
    EXPECT_EQ (left, right);

    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (size_t n = static_cast<size_t> (settle); n < left.size(); ++n)
    {
        const double w = 2.0 * pi * frequency * static_cast<double> (n) / rate;
        const double c = std::cos (w), s = std::sin (w), y = left[n];
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y * c;
        ys += y * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    return 20.0 * std::log10 (std::hypot (a, b) / amplitude);
}

double dB (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

td::OutputChainSettings allStagesOn()
{
    td::OutputChainSettings s;
    s.drive = 40.0f;
    s.transAttack = 50.0f;
    s.transSustain = 20.0f;
    s.lowCutHz = 80.0f;
    s.tiltDb = 4.0f;
    s.presenceFreqHz = 3000.0f;
    s.presenceGainDb = 3.0f;
    s.roomSize = 0.5f;
    s.roomPredelayMs = 5.0f;
    s.roomMix = 30.0f;
    s.outLevelDb = -3.0f;
    return s;
}
} // namespace

TEST (OutputChain, NeutralSettingsPassAudioBitExact)
{
    td::OutputChain chain;
    chain.prepare (48000.0);

    // Run a non-neutral block first: the neutral stages must be skipped, not merely near unity.
    auto warmLeft = noise (1000, 1), warmRight = noise (1000, 2);
    runBlocks (chain, warmLeft, &warmRight, allStagesOn());

    const auto inLeft = noise (5000, 3), inRight = noise (5000, 4);
    auto left = inLeft, right = inRight;
    runBlocks (chain, left, &right, td::OutputChainSettings {});
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);

    auto mono = inLeft;
    runBlocks (chain, mono, nullptr, td::OutputChainSettings {});
    EXPECT_EQ (mono, inLeft);
}

TEST (OutputChain, DriveIsNormalisedTanh)
{
    struct Case
    {
        float drive;
        float input;
    };

    const Case cases[] = { { 100.0f, 1.0f }, { 100.0f, 0.1f }, { 50.0f, -0.3f }, { 18.0f, 0.5f }, { 5.0f, -1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.drive << " % on " << c.input);
        const double g = std::pow (10.0, c.drive / 100.0 * 18.0 / 20.0);
        const double expected = std::tanh (c.input * g) / std::tanh (g);

        td::OutputChainSettings s;
        s.drive = c.drive;
        td::OutputChain chain;
        float x = c.input, y = c.input;
        chain.process (&x, &y, 1, s);

        EXPECT_NEAR (x, expected, 2.0e-6);
        EXPECT_EQ (x, y);
    }

    // Drive 100 lifts 0.1 to about 0.661 and keeps full scale at full scale.
    td::OutputChainSettings s;
    s.drive = 100.0f;
    td::OutputChain chain;
    float x = 0.1f;
    chain.process (&x, nullptr, 1, s);
    EXPECT_NEAR (x, 0.661f, 5.0e-4f);
}

TEST (OutputChain, TransientAttackBoostsOnsetThenReturnsToUnity)
{
    constexpr int silence = 100;
    constexpr int length = 48000;

    td::OutputChainSettings s;
    s.transAttack = 100.0f;

    std::vector<float> mono (length, 0.0f);
    std::fill (mono.begin() + silence, mono.end(), 0.5f);
    td::OutputChain chain;
    runBlocks (chain, mono, nullptr, s);

    std::vector<float> gain;
    for (int n = silence; n < length; ++n)
        gain.push_back (mono[static_cast<size_t> (n)] / 0.5f);

    EXPECT_GT (gain[0], 1.0f);
    const auto peak = std::max_element (gain.begin(), gain.end());
    EXPECT_LE (*peak, 8.0f);
    EXPECT_LT (peak - gain.begin(), 48 * 5); // within the first few ms
    EXPECT_TRUE (std::is_sorted (peak, gain.end(), std::greater<float>()));
    EXPECT_NEAR (gain.back(), 1.0f, 1.0e-3f);

    // The follower pair is shared and reads the mean of both channels: a step of 1 on the left
    // with silence on the right behaves as a mono step of 0.5.
    std::vector<float> left (length, 0.0f), right (length, 0.0f);
    std::fill (left.begin() + silence, left.end(), 1.0f);
    td::OutputChain stereo;
    runBlocks (stereo, left, &right, s);

    for (size_t n = 0; n < left.size(); ++n)
        ASSERT_EQ (left[n], 2.0f * mono[n]) << n;
    EXPECT_TRUE (std::all_of (right.begin(), right.end(), [] (float v) { return v == 0.0f; }));
}

TEST (OutputChain, TransientShaperFollowsFastAndSlowEnvelopes)
{
    // Reference follower pair (1/40 ms fast, 30/250 ms slow, each switching on its own state)
    // against a decaying noise burst, where the fast follower falls while the slow one still rises.
    constexpr double rate = 48000.0;
    constexpr float attack = 60.0f, sustain = -40.0f;
    const auto coefficient = [] (double seconds) { return std::exp (-1.0 / (rate * seconds)); };

    auto input = noise (24000, 11);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] *= static_cast<float> (std::exp (-static_cast<double> (n) / 3000.0));

    td::OutputChainSettings s;
    s.transAttack = attack;
    s.transSustain = sustain;
    auto out = input;
    td::OutputChain chain;
    chain.prepare (rate);
    runBlocks (chain, out, nullptr, s);

    double fast = 0.0, slow = 0.0;
    for (size_t n = 0; n < input.size(); ++n)
    {
        const double e = std::abs (input[n]);
        fast = e + (fast - e) * (e > fast ? coefficient (0.001) : coefficient (0.040));
        slow = e + (slow - e) * (e > slow ? coefficient (0.030) : coefficient (0.25));
        const double gain = std::clamp (1.0 + (fast - slow) * attack / 100.0 * 3.0 + slow * sustain / 100.0, 0.0, 8.0);
        ASSERT_NEAR (out[n], input[n] * gain, 1.0e-4) << n;
    }
}

TEST (OutputChain, TransientGainIsClampedBetweenZeroAndEight)
{
    struct Case
    {
        float attack, sustain, level;
        float expectedExtreme; ///< the gain the step must reach and never pass
        bool isMaximum;
    };

    const Case cases[] = {
        { 100.0f, 100.0f, 4.0f, 8.0f, true }, // 1 + 3 (F - S) + S exceeds 8 on a hot step
        { -100.0f, 0.0f, 4.0f, 0.0f, false }, // 1 - 3 (F - S) goes below 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.attack << " / " << c.sustain);
        td::OutputChainSettings s;
        s.transAttack = c.attack;
        s.transSustain = c.sustain;

        std::vector<float> x (24000, c.level);
        td::OutputChain chain;
        runBlocks (chain, x, nullptr, s);

        const auto [lo, hi] = std::minmax_element (x.begin(), x.end());
        if (c.isMaximum)
            EXPECT_EQ (*hi / c.level, c.expectedExtreme);
        else
            EXPECT_EQ (*lo / c.level, c.expectedExtreme);
        EXPECT_GE (*lo, 0.0f);
        EXPECT_LE (*hi / c.level, 8.0f);
    }

    // Sustain -100 on a steady level of 1: the slow follower settles at 1 and the output dies.
    // In single precision the follower stalls a few hundred ulps below 1 (about -88 dB).
    td::OutputChainSettings s;
    s.transSustain = -100.0f;
    std::vector<float> steady (96000, 1.0f);
    td::OutputChain chain;
    runBlocks (chain, steady, nullptr, s);
    EXPECT_LT (std::abs (steady.back()), 1.0e-4f);
}

TEST (OutputChain, TiltShelvesHalfTheTiltEachSideOf700Hz)
{
    struct Case
    {
        float tiltDb;
        double frequency;
        double roughDb; ///< the nominal half-tilt the shelf approaches
    };

    const Case cases[] = {
        { 12.0f, 10000.0, 6.0 },
        { 12.0f, 40.0, -6.0 },
        { -12.0f, 10000.0, -6.0 },
        { -6.0f, 40.0, 3.0 },
    };

    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.tiltDb << " dB at " << c.frequency);
        td::OutputChainSettings s;
        s.tiltDb = c.tiltDb;

        // Bilinear one-pole low-pass at 700 Hz, high part times +tilt/2, low part times -tilt/2.
        const double g = std::tan (pi * 700.0 / rate);
        const auto z1 = std::polar (1.0, -2.0 * pi * c.frequency / rate);
        const auto lp = g * (1.0 + z1) / ((1.0 + g) - (1.0 - g) * z1);
        const double high = std::pow (10.0, c.tiltDb / 40.0), low = 1.0 / high;
        const double exact = dB (std::abs (high * (1.0 - lp) + low * lp));

        const double measured = sineGainDb (s, rate, c.frequency);
        EXPECT_NEAR (measured, exact, 0.01);
        EXPECT_NEAR (measured, c.roughDb, 0.5);
    }
}

TEST (OutputChain, LowCutIsButterworthHighPass)
{
    struct Case
    {
        float cutoff;
        double frequency;
        double rate;
    };

    const Case cases[] = {
        { 100.0f, 100.0, 48000.0 }, { 100.0f, 25.0, 48000.0 }, { 100.0f, 2000.0, 48000.0 }, { 35.0f, 50.0, 44100.0 }, { 200.0f, 60.0, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cutoff << " Hz cut at " << c.frequency);
        td::OutputChainSettings s;
        s.lowCutHz = c.cutoff;

        // Second-order Butterworth after the bilinear transform: prewarped frequency ratio.
        const double ratio = std::tan (pi * c.frequency / c.rate) / std::tan (pi * c.cutoff / c.rate);
        const double exact = dB (ratio * ratio / std::sqrt (1.0 + std::pow (ratio, 4.0)));

        EXPECT_NEAR (sineGainDb (s, c.rate, c.frequency), exact, 0.02);
    }

    // A new frequency is designed at the next block: after 100 Hz, 50 Hz is -3 dB at 50 Hz.
    td::OutputChain chain;
    td::OutputChainSettings s;
    s.lowCutHz = 100.0f;
    std::vector<float> warm (4096, 0.1f);
    runBlocks (chain, warm, nullptr, s);

    s.lowCutHz = 50.0f;
    std::vector<float> sine (96000);
    for (size_t n = 0; n < sine.size(); ++n)
        sine[n] = static_cast<float> (std::sin (2.0 * pi * 50.0 * static_cast<double> (n) / 48000.0));
    runBlocks (chain, sine, nullptr, s);
    const float peak = *std::max_element (sine.begin() + 48000, sine.end());
    EXPECT_NEAR (dB (peak), -3.01, 0.05);
}

TEST (OutputChain, PresenceBandPeaksAtItsCentre)
{
    struct Case
    {
        float gainDb, centre;
        double rate, probe;
        double expectedDb, toleranceDb;
    };

    const Case cases[] = {
        { 6.0f, 4000.0f, 48000.0, 4000.0, 6.0, 0.02 },
        { -12.0f, 2500.0f, 44100.0, 2500.0, -12.0, 0.02 },
        { 6.0f, 4000.0f, 48000.0, 100.0, 0.0, 0.05 },           // far below: untouched
        { 6.0f, 12000.0f, 22050.0, 0.49 * 22050.0, 6.0, 0.05 }, // centre limited to 0.49 x rate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.gainDb << " dB at " << c.centre << ", probe " << c.probe);
        td::OutputChainSettings s;
        s.presenceGainDb = c.gainDb;
        s.presenceFreqHz = c.centre;
        EXPECT_NEAR (sineGainDb (s, c.rate, c.probe), c.expectedDb, c.toleranceDb);
    }
}

TEST (OutputChain, RoomDelaySets)
{
    struct Case
    {
        double rate;
        float size;
        std::array<int, 4> comb;
        std::array<int, 2> allPass;
    };

    const Case cases[] = {
        { 48000.0, 0.42f, { 1677, 1912, 2099, 2173 }, { 240, 82 } },
        { 48000.0, 0.0f, { 742, 849, 929, 961 }, { 240, 82 } },
        { 44100.0, 1.0f, { 2727, 3109, 3412, 3529 }, { 221, 75 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, size " << c.size);
        const auto d = td::OutputChain::computeRoomDelays (c.rate, c.size);
        EXPECT_EQ (d.comb, c.comb);
        EXPECT_EQ (d.allPass, c.allPass);
    }

    // Every size at common rates: pairwise coprime combs that fit the lines sized for 80 ms.
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (int step = 0; step <= 100; ++step)
        {
            const auto d = td::OutputChain::computeRoomDelays (rate, static_cast<float> (step) / 100.0f);
            for (size_t i = 0; i < d.comb.size(); ++i)
            {
                ASSERT_LE (d.comb[i], static_cast<int> (std::ceil (0.08 * rate)) + 11);
                for (size_t j = 0; j < i; ++j)
                    ASSERT_EQ (std::gcd (d.comb[i], d.comb[j]), 1) << rate << " " << step;
            }
        }
    }
}

TEST (OutputChain, RoomEchoArrivesAfterPredelayPlusShortestComb)
{
    struct Case
    {
        float predelayMs;
        int firstEcho; ///< samples at 48 kHz, room size 0: shortest comb 742 plus the predelay
    };

    const Case cases[] = { { 0.0f, 742 }, { 10.0f, 742 + 480 }, { 80.0f, 742 + 3840 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.predelayMs);
        td::OutputChainSettings s;
        s.roomMix = 100.0f;
        s.roomSize = 0.0f;
        s.roomPredelayMs = c.predelayMs;

        std::vector<float> left (8192, 0.0f);
        left[0] = 1.0f;
        auto right = left;
        td::OutputChain chain;
        chain.prepare (48000.0);
        runBlocks (chain, left, &right, s);

        const auto first = std::find_if (left.begin(), left.end(), [] (float v) { return v != 0.0f; });
        ASSERT_NE (first, left.end());
        EXPECT_EQ (first - left.begin(), c.firstEcho);
        // The comb output is scaled by (1 - 0.85) / 2, then both all-passes pass -0.5 of it.
        EXPECT_NEAR (*first, 0.25f * 0.075f, 1.0e-6f);
        EXPECT_EQ (left, right);
    }
}

TEST (OutputChain, OutputLevel)
{
    struct Case
    {
        float levelDb;
        double expectedGain;
    };

    const Case cases[] = { { -6.0f, std::pow (10.0, -0.3) }, { 12.0f, std::pow (10.0, 0.6) }, { -60.0f, 0.0 }, { -80.0f, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.levelDb);
        td::OutputChainSettings s;
        s.outLevelDb = c.levelDb;
        td::OutputChain chain;
        float x = 0.5f, y = -0.5f;
        chain.process (&x, &y, 1, s);
        EXPECT_NEAR (x, 0.5 * c.expectedGain, 1.0e-6);
        EXPECT_NEAR (y, -0.5 * c.expectedGain, 1.0e-6);
    }
}

TEST (OutputChain, SwitchedOffStagesKeepTheirStateFrozen)
{
    // A: on, neutral, on. B: on, on. The neutral block must neither touch the audio nor any state,
    // so A's third block equals B's second exactly.
    const auto on = allStagesOn();
    const auto first = noise (3000, 7), second = noise (3000, 8), third = noise (3000, 9);

    td::OutputChain a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);

    auto aL = first, aR = first, bL = first, bR = first;
    runBlocks (a, aL, &aR, on);
    runBlocks (b, bL, &bR, on);
    EXPECT_EQ (aL, aR); // dual mono: identical chains on identical input
    EXPECT_EQ (aL, bL);

    auto pauseL = second, pauseR = second;
    runBlocks (a, pauseL, &pauseR, td::OutputChainSettings {});
    EXPECT_EQ (pauseL, second);

    aL = third, aR = third, bL = third, bR = third;
    runBlocks (a, aL, &aR, on);
    runBlocks (b, bL, &bR, on);
    EXPECT_EQ (aL, bL);
    EXPECT_EQ (aR, bR);

    // reset() returns to the freshly prepared state.
    td::OutputChain fresh;
    fresh.prepare (48000.0);
    a.reset();
    auto rL = first, rR = first, fL = first, fR = first;
    runBlocks (a, rL, &rR, on);
    runBlocks (fresh, fL, &fR, on);
    EXPECT_EQ (rL, fL);
}

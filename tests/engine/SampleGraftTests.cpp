// The graft layer: the sample player, the graft mix into body and sub, the seam phase search and
// how the engine hands a sample to its voices. Expectations are written out from the formulas.
#include "dsp/KickEngine.h"
#include "dsp/SamplePlayer.h"
#include "dsp/SeamFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
// At 48 kHz the times used below fall on whole samples: 24 ms is 1152 samples, 4 ms is 192 and one
// period of 60 Hz is 800. The integer expectations depend on it.
constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * std::numbers::pi;

/** Frames plus the SampleRef a voice slot would hand the player. */
struct TestSample
{
    // Must stay declared before ref: members are initialised in declaration order, and ref takes
    // its pointer and length from the vector after it has been moved in.
    std::vector<float> frames;
    td::SampleRef ref;

    // ref points into this object's own vector, so a copied TestSample would still refer to the
    // frames of the one it was copied from. The helpers below return a temporary directly, which
    // constructs the result in place.
    explicit TestSample (std::vector<float> f)
        : frames (std::move (f)),
          ref { frames.data(), static_cast<int> (frames.size()), 0.0f }
    {
    }
};

// The phase is the one at frame 0, in radians. The test rate is fixed here, so a test at another
// rate has to build its own frames.
TestSample sineSample (double frequency, double phase, int length, double amplitude = 0.5)
{
    std::vector<float> f (static_cast<size_t> (length));
    for (int n = 0; n < length; ++n)
        f[static_cast<size_t> (n)] = static_cast<float> (amplitude * std::sin (twoPi * frequency * n / rate + phase));
    return TestSample (std::move (f));
}

// The seed is taken by value, so the caller's copy doesn't advance and the same seed gives the
// same noise on each run.
TestSample noiseSample (int length, uint64_t seed)
{
    std::vector<float> f (static_cast<size_t> (length));
    for (auto& x : f)
        x = 0.5f * td::splitmix::toBipolar (td::splitmix::next (seed));
    return TestSample (std::move (f));
}

// Neutral playback: one frame per output sample, tone in the middle where no filter acts, no
// attack ramp and unit gain. The settings hold the address of sample.ref, so the sample has to
// outlive them.
td::SampleSettings playerSettings (const TestSample& sample)
{
    td::SampleSettings p;
    p.sample = &sample.ref;
    p.rate = 1.0;
    p.tone = 0.5f;
    p.attackMs = 0.0f;
    p.gain = 1.0f;
    return p;
}

// Steps the player without preparing it, so a second call goes on where the first stopped.
std::vector<float> play (td::SamplePlayer& player, int n)
{
    std::vector<float> out (static_cast<size_t> (n));
    for (auto& x : out)
        x = player.step();
    return out;
}

/** Every layer silent and no ember; each test switches on what it looks at. */
td::SynthSettings quietSynth()
{
    td::SynthSettings s;
    s.baseFrequency = 60.0;
    // Four seconds is long beside the 161 ms of the longest body render in these tests (1344 +
    // 6400 samples), so the decay barely disturbs the levels and phases measured.
    s.decayMs = 4000.0f;
    s.tone = 0.0f;
    s.bodyLevelDb = -100.0f;
    s.subLevelDb = -100.0f;
    s.beaterLevelDb = -100.0f;
    s.emberAmount = 0.0f;
    s.levelDb = 0.0f;
    return s;
}

struct VoiceOutput
{
    std::vector<float> main, sub, ember;
};

// Returns fresh buffers of n samples each, while the voice itself carries on between calls:
// rendering 1343 and then 200 samples covers samples 0 to 1542 of the hit.
VoiceOutput renderVoice (td::KickVoice& voice, int n)
{
    VoiceOutput out { std::vector<float> (static_cast<size_t> (n)), std::vector<float> (static_cast<size_t> (n)),
                      std::vector<float> (static_cast<size_t> (n)) };
    voice.render (out.main.data(), out.sub.data(), out.ember.data(), n);
    return out;
}

// Expected gain of body and sub at sample n; the sample gets one minus this. With graft index 1152
// and length 192 it is 0 up to 1152, 0.5 at 1248, and 1 from 1344. The two early returns also mean
// that a length of 0 never reaches the division.
float crossfadeGain (int n, int graftIndex, int crossfadeLength)
{
    if (n < graftIndex)
        return 0.0f;
    if (n >= graftIndex + crossfadeLength)
        return 1.0f;
    return static_cast<float> (0.5 - 0.5 * std::cos (std::numbers::pi * (n - graftIndex) / crossfadeLength));
}

/** Phase psi of the 60 Hz component of y[start .. start + periods x 800), as A sin (w n + psi). */
double phaseAt60Hz (const std::vector<float>& y, int start, int periods)
{
    const double omega = twoPi * 60.0 / rate;
    // Over whole periods the products with sin and cos add up to A cos (psi) and A sin (psi) times
    // half the sample count, while DC and other harmonics cancel. That is why the cosine sum is
    // the first argument of atan2. The index n is absolute, so a sine that runs on unbroken gives
    // the same psi from any start.
    double sinSum = 0.0, cosSum = 0.0;
    for (int n = start; n < start + periods * 800; ++n)
    {
        sinSum += y[static_cast<size_t> (n)] * std::sin (omega * n);
        cosSum += y[static_cast<size_t> (n)] * std::cos (omega * n);
    }
    return std::atan2 (cosSum, sinSum);
}

// The remainder brings the difference into -pi to pi, so phases on either side of the wrap compare
// as close: 3.1 and -3.1 differ by 6.2, which becomes about -0.083.
double wrappedDifference (double a, double b)
{
    return std::remainder (a - b, twoPi);
}
} // namespace

// Sample player ------------------------------------------------------------------------------------

TEST (SamplePlayer, LagrangeReproducesACubicBetweenFrames)
{
    // Four-point third-order Lagrange interpolation is exact for a cubic.
    const auto cubic = [] (double t) { return 1.0e-6 * std::pow (t - 50.0, 3.0) - 1.0e-3 * t + 0.2; };
    std::vector<float> frames (100);
    for (int k = 0; k < 100; ++k)
        frames[static_cast<size_t> (k)] = static_cast<float> (cubic (k));
    const TestSample sample (frames);

    auto settings = playerSettings (sample);
    // At 0.37 frames per step the fractional part of the position repeats only after 100 steps, so
    // the interpolation is tried at a hundred different fractions.
    settings.rate = 0.37;
    td::SamplePlayer player;
    player.prepare (settings, rate);
    const auto out = play (player, 260);
    for (int n = 0; n < 260; ++n)
    {
        const double position = n * 0.37;
        // Interpolating at a position reads one frame before its whole part and two after it. Of
        // the 260 outputs the first checked is n = 3, at position 1.11, and the last is n = 259,
        // at 95.83.
        if (position >= 1.0 && position < 97.0) // all four neighbours inside the sample
        {
            ASSERT_NEAR (out[static_cast<size_t> (n)], cubic (position), 2.0e-6) << n;
        }
    }
}

TEST (SamplePlayer, ReverseStartsAtTheLastFrameAndEndsAfterTheFirst)
{
    // At rate 1 a reversed read lands on whole frames, so the output must be the stored values
    // themselves, with no interpolation error to allow for.
    const TestSample sample ({ 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f });
    auto settings = playerSettings (sample);
    settings.reverse = true;
    td::SamplePlayer player;
    player.prepare (settings, rate);
    for (int k = 7; k >= 0; --k)
    {
        // Checked before each step, so the player may report its end only after the eighth step
        // has delivered frame 0, and not while that frame is still to come.
        ASSERT_FALSE (player.isFinished());
        EXPECT_FLOAT_EQ (player.step(), sample.frames[static_cast<size_t> (k)]) << k;
    }
    EXPECT_TRUE (player.isFinished());
    EXPECT_EQ (player.step(), 0.0f);

    // The start counts from the end: 0.1 ms at 48 kHz is 4.8 frames before the last.
    const auto ramp = sineSample (100.0, 0.0, 1000);
    settings = playerSettings (ramp);
    settings.reverse = true;
    settings.startMs = 0.1f;
    // The same player has just run to its end, so this also requires prepare to clear the finished
    // state and set a new position.
    player.prepare (settings, rate);
    EXPECT_NEAR (player.getPosition(), 999.0 - 4.8, 1.0e-5);
    EXPECT_DOUBLE_EQ (player.getStep(), -1.0);
}

// Two identical players are prepared for each row; one steps to the window and the other skips
// there. Their next 4000 outputs are then compared, which covers the position, the attack ramp and
// the filter state together.
TEST (SamplePlayer, SkipLeavesThePlayerWhereSteppingWould)
{
    // The seam search skips to its analysis window; what follows must be what stepping there gives,
    // through the tone filter's longest and shortest memories, both directions, odd rates, attacks.
    struct Row
    {
        float tone;
        double playRate;
        bool reverse;
        float attackMs;
        int skipped;
    };
    const Row rows[] = {
        { 0.5f, 1.0, false, 0.0f, 9600 },                                      // no filter
        { 0.2f, 1.0, false, 5.0f, 9600 },                                      // low-pass, attack still rising at the window
        { 0.0f, 0.37, false, 0.0f, 20000 },                                    // darkest low-pass, interpolating
        { 0.3f, 0.87, false, 0.0f, 8000 },  { 0.45f, 1.61, true, 1.0f, 9000 }, // bright low-pass, backwards
        { 0.55f, 1.0, false, 0.0f, 30000 },                                    // high-pass near 20 Hz: memory longer than the skip
        { 0.8f, 0.93, false, 0.0f, 38400 },                                    // high-pass
        { 1.0f, 1.0, true, 0.0f, 2000 },                                       // brightest high-pass, backwards
    };
    for (const double sampleRate : { 44100.0, 192000.0 })
        for (const auto& row : rows)
        {
            // Two seconds of frames keep each row inside the sample even at 44.1 kHz: the furthest
            // read is 38400 skipped plus 4000 played at rate 0.93, about 39430 of 88200 frames.
            std::vector<float> frames (static_cast<size_t> (2.0 * sampleRate));
            uint64_t seed = 7;
            for (size_t n = 0; n < frames.size(); ++n)
                frames[n] = static_cast<float> (0.7 * std::sin (twoPi * 73.0 * static_cast<double> (n) / sampleRate)
                                                + 0.1 * td::splitmix::toBipolar (td::splitmix::next (seed)));
            const TestSample sample (frames);
            auto settings = playerSettings (sample);
            settings.tone = row.tone;
            settings.rate = row.playRate;
            settings.reverse = row.reverse;
            settings.attackMs = row.attackMs;

            td::SamplePlayer stepped, skipped;
            stepped.prepare (settings, sampleRate);
            skipped.prepare (settings, sampleRate);
            for (int i = 0; i < row.skipped; ++i)
                stepped.step();
            skipped.skip (row.skipped);

            // Needed before the comparison, since two finished players would both return zeros and
            // agree without testing anything.
            ASSERT_FALSE (skipped.isFinished());
            // Exact equality is meant. A position that differed in its last bits, as a product may
            // differ from a running sum at a rate like 0.37, would change the interpolation
            // weights for the rest of the hit.
            EXPECT_EQ (skipped.getPosition(), stepped.getPosition());
            const auto expected = play (stepped, 4000);
            const auto got = play (skipped, 4000);
            float worst = 0.0f;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max (worst, std::abs (got[i] - expected[i]));
            // The tolerance is zero, so whatever skip leaves out of the filter's history must not
            // alter a single bit of the output. Keeping the worst difference gives one failure
            // message per row instead of up to 4000.
            EXPECT_EQ (worst, 0.0f) << "tone " << row.tone << " at " << sampleRate << " Hz";
        }

    // Skipping past the end finishes it, as stepping would.
    const auto shortSample = sineSample (100.0, 0.0, 1000);
    td::SamplePlayer player;
    player.prepare (playerSettings (shortSample), rate);
    // From frame 0, skipping 999 lands on frame 999, the last of the 1000, which can still be
    // played. One more step moves past it.
    player.skip (999);
    EXPECT_FALSE (player.isFinished());
    player.skip (1);
    EXPECT_TRUE (player.isFinished());
    EXPECT_EQ (player.step(), 0.0f);
}

// With nothing to play the player must count as finished straight after prepare, before any step,
// and stepping it anyway must give exact silence.
TEST (SamplePlayer, NothingToPlayLeavesItFinished)
{
    const auto sample = sineSample (100.0, 0.0, 19200); // 400 ms
    td::SamplePlayer player;

    struct Case
    {
        const char* what;
        float startMs;
        bool reverse;
        float gain;
        bool hasSample;
    };
    // The 400 ms sample has 19200 frames. A 500 ms start is 24000 frames in, past the end;
    // reversed, it counts back from frame 19199 to -4801, before the beginning.
    const Case cases[] = {
        { "start 500 ms on a 400 ms sample", 500.0f, false, 1.0f, true },
        { "reversed start past the beginning", 500.0f, true, 1.0f, true },
        { "zero gain", 0.0f, false, 0.0f, true },
        { "no sample", 0.0f, false, 1.0f, false },
    };
    for (const auto& c : cases)
    {
        auto settings = playerSettings (sample);
        settings.startMs = c.startMs;
        settings.reverse = c.reverse;
        settings.gain = c.gain;
        if (! c.hasSample)
            settings.sample = nullptr;
        player.prepare (settings, rate);
        EXPECT_TRUE (player.isFinished()) << c.what;
        EXPECT_EQ (player.step(), 0.0f) << c.what;
    }

    // The last frame is still inside.
    auto settings = playerSettings (sample);
    // 399.979 ms is position 19198.992, just short of the last frame at index 19199.
    settings.startMs = 399.979f;
    player.prepare (settings, rate);
    EXPECT_FALSE (player.isFinished());
}

TEST (SamplePlayer, ToneFilterResponse)
{
    // Two cascaded trapezoidal one-poles: |H|^2 per stage is 1 / (1 + (tan (pi f / sr) / tan (pi fc / sr))^2)
    // for the low-pass and its complement in g^2 for the high-pass; amplitude of the pair is that squared-magnitude.
    const auto cutoff = [] (double tone)
    { return tone < 0.5 ? 18000.0 * std::pow (0.044444446, (0.5 - tone) * 2.0) : 20.0 * std::pow (100.0, (tone - 0.5) * 2.0); };
    const auto expectedDb = [&] (double tone, double frequency)
    {
        // Tones this close to 0.5 bypass the filter: 0.49995 is expected at 0 dB, while 0.4999 is
        // already filtered. The limit sits a little under 1e-4 because 0.4999f and 0.5001f are
        // rounded to float and may fall slightly nearer the middle.
        if (std::abs (tone - 0.5) < 0.99e-4)
            return 0.0;
        // g is the frequency relative to the cutoff, both taken through the tangent mapping of the
        // trapezoidal rule. At the cutoff g is 1, the pair's amplitude is 0.5, and the result is
        // -6.02 dB, as for tone 0 at 800 Hz.
        const double g = std::tan (std::numbers::pi * frequency / rate) / std::tan (std::numbers::pi * cutoff (tone) / rate);
        const double pair = tone < 0.5 ? 1.0 / (1.0 + g * g) : g * g / (1.0 + g * g);
        return 20.0 * std::log10 (pair);
    };

    struct Row
    {
        float tone;
        double frequency;
    };
    const Row rows[] = { { 0.5f, 1000.0 },  { 0.5f, 15000.0 }, { 0.4999f, 18000.0 }, { 0.4999f, 1000.0 }, { 0.0f, 800.0 },      { 0.0f, 3000.0 },
                         { 0.25f, 2000.0 }, { 1.0f, 2000.0 },  { 1.0f, 500.0 },      { 0.5001f, 20.0 },   { 0.49995f, 18000.0 } };
    for (const auto& row : rows)
    {
        const auto sample = sineSample (row.frequency, 0.3, 96000);
        auto settings = playerSettings (sample);
        settings.tone = row.tone;
        td::SamplePlayer player;
        player.prepare (settings, rate);
        const auto out = play (player, 96000);

        double inEnergy = 0.0, outEnergy = 0.0;
        // Only the second of the two seconds is measured, once the filter's starting transient has
        // died away. The test frequencies are whole numbers of hertz, so one second holds whole
        // cycles and the energy doesn't depend on the phase.
        for (size_t n = 48000; n < 96000; ++n)
        {
            inEnergy += static_cast<double> (sample.frames[n]) * sample.frames[n];
            outEnergy += static_cast<double> (out[n]) * out[n];
        }
        const double measuredDb = 10.0 * std::log10 (outEnergy / inEnergy);
        EXPECT_NEAR (measuredDb, expectedDb (row.tone, row.frequency), 0.05) << "tone " << row.tone << " at " << row.frequency << " Hz";
        if (row.tone == 0.5f)
        {
            // Equality here is exact, not within a tolerance: a filter that was merely very flat
            // at the middle tone would fail. The stride of 97 keeps the number of assertions
            // small.
            for (size_t n = 0; n < out.size(); n += 97)
                ASSERT_EQ (out[n], sample.frames[n]) << "the middle of the range is exactly neutral";
        }
    }
}

TEST (SamplePlayer, AttackRampsLinearlyFromZero)
{
    // Interpolating a constant 1 gives 1, so the output is the gain ramp itself. The round
    // brackets matter: in braces the vector would hold the two values 2000 and 1.
    const TestSample ones (std::vector<float> (2000, 1.0f));
    auto settings = playerSettings (ones);
    td::SamplePlayer player;
    player.prepare (settings, rate);
    EXPECT_EQ (player.step(), 1.0f); // no attack: the first output is at full gain

    settings.attackMs = 10.0f; // 480 samples at 48 kHz
    player.prepare (settings, rate);
    const auto out = play (player, 1000);
    // The ramp reaches 0.5 at sample 240 and stays at 1 from sample 480 on.
    for (int n = 0; n < 1000; ++n)
        ASSERT_NEAR (out[static_cast<size_t> (n)], std::min (1.0, n / 480.0), 1.0e-4) << n;
    // The comparison above would let 1e-4 through; the first sample must be exactly zero.
    EXPECT_EQ (out[0], 0.0f);
}

// Graft mix ------------------------------------------------------------------------------------------

TEST (GraftMix, SampleAloneThenRaisedCosineThenCut)
{
    // With a constant sample and the synthesised layers turned down, the main output divided by
    // 0.5 is the sample's gain curve. One second of frames is far more than is played, so it is
    // the voice that ends the sample here, not the end of the data.
    const TestSample dc (std::vector<float> (48000, 0.5f));
    auto settings = playerSettings (dc);
    settings.graftMs = 24.0f;
    settings.crossfadeMs = 4.0f;
    settings.align = false;
    auto voice = std::make_unique<td::KickVoice>();
    voice->start (quietSynth(), settings, 1, rate);

    EXPECT_EQ (voice->getMode(), td::KickVoice::graft);
    EXPECT_EQ (voice->getGraftIndex(), 1152);
    EXPECT_EQ (voice->getCrossfadeLength(), 192);

    // 1343 samples are 0 to 1342. The last sample of the crossfade, at 1152 + 191 = 1343, is still
    // to come, so the player must be running. Its gain there is small but not zero.
    const auto first = renderVoice (*voice, 1343);
    EXPECT_FALSE (voice->getSamplePlayer().isFinished());
    const auto rest = renderVoice (*voice, 200);
    EXPECT_TRUE (voice->getSamplePlayer().isFinished()); // stopped after sample 1343

    // Joining the two renders before checking also shows that the gain curve carries on across a
    // block boundary inside the crossfade.
    std::vector<float> out (first.main);
    out.insert (out.end(), rest.main.begin(), rest.main.end());
    for (int n = 0; n < static_cast<int> (out.size()); ++n)
        ASSERT_NEAR (out[static_cast<size_t> (n)], 0.5f * (1.0f - crossfadeGain (n, 1152, 192)), 1.0e-6) << n;
}

TEST (GraftMix, BodyAndSubRunFromTheHitStartAndEnterWithTheCrossfade)
{
    // A silent sample (gain 0) keeps the voice in graft mode, so what is left is body and sub
    // faded in: each must be the plain synthesised layer times the crossfade.
    auto synth = quietSynth();
    synth.bodyLevelDb = 0.0f;
    synth.subLevelDb = 0.0f;
    // The sweep makes the body's pitch depend on the time since the hit. If body and sub were
    // started only at the graft point, they would enter at the top of the sweep and no longer
    // match the plain voice.
    synth.sweepDepth = 24.0f;
    const auto sample = sineSample (60.0, 0.0, 48000);
    auto settings = playerSettings (sample);
    // The player is finished from the outset, yet the mode is still graft: the mode follows from a
    // sample being set, not from whether it can be heard.
    settings.gain = 0.0f;
    settings.graftMs = 10.0f;
    settings.crossfadeMs = 2.0f;

    auto grafted = std::make_unique<td::KickVoice>();
    grafted->start (synth, settings, 1, rate);
    auto plain = std::make_unique<td::KickVoice>();
    // Default settings give a voice without a sample. Its other start arguments equal the grafted
    // voice's, so the crossfade is the only difference left between the two.
    plain->start (synth, td::SampleSettings {}, 1, rate);
    ASSERT_EQ (grafted->getMode(), td::KickVoice::graft);
    ASSERT_EQ (plain->getMode(), td::KickVoice::synthesisOnly);
    EXPECT_EQ (grafted->getSeamPhase(), 0.0); // a silent sample gives no fit

    const auto a = renderVoice (*grafted, 1200);
    const auto b = renderVoice (*plain, 1200);
    for (int n = 0; n < 1200; ++n)
    {
        // 10 ms and 2 ms are 480 and 96 samples, so the grafted voice must be silent up to sample
        // 480 and equal the plain one from 576 on.
        const float f = crossfadeGain (n, 480, 96);
        ASSERT_NEAR (a.main[static_cast<size_t> (n)], f * b.main[static_cast<size_t> (n)], 1.0e-6) << n;
        ASSERT_NEAR (a.sub[static_cast<size_t> (n)], f * b.sub[static_cast<size_t> (n)], 1.0e-6) << n;
    }
}

TEST (GraftMix, GraftZeroCrossfadesFromTheFirstSampleWithoutAlignment)
{
    auto synth = quietSynth();
    synth.bodyLevelDb = 0.0f;
    // A starting phase of 2 radians makes a mistaken alignment visible: the seam phase would move
    // away from 0 and the body after the crossfade would no longer match the plain voice.
    const auto sample = sineSample (60.0, 2.0, 48000);
    auto settings = playerSettings (sample);
    settings.graftMs = 0.0f;
    settings.crossfadeMs = 4.0f;
    // Alignment is asked for, but with the graft at 0 no sample sounds before the seam, so there
    // is nothing to fit and the body starts at phase 0.
    settings.align = true;
    auto voice = std::make_unique<td::KickVoice>();
    voice->start (synth, settings, 1, rate);
    EXPECT_EQ (voice->getGraftIndex(), 0);
    EXPECT_EQ (voice->getSeamPhase(), 0.0);

    auto plain = std::make_unique<td::KickVoice>();
    plain->start (synth, td::SampleSettings {}, 1, rate);
    const auto a = renderVoice (*voice, 400);
    const auto b = renderVoice (*plain, 400);
    EXPECT_FLOAT_EQ (a.main[0], sample.frames[0]); // f = 0 at the very first sample
    for (int n = 192; n < 400; ++n)
        ASSERT_FLOAT_EQ (a.main[static_cast<size_t> (n)], b.main[static_cast<size_t> (n)]) << n;
}

TEST (GraftMix, WholeSamplePlaysWithoutBodyOrSubButWithBeaterAndEmber)
{
    auto synth = quietSynth();
    synth.bodyLevelDb = 0.0f;
    synth.subLevelDb = 0.0f;
    synth.emberAmount = 100.0f;
    // -40 dB is an amplitude of 0.01, which the 0.9 sine exceeds by far, so the ember layer is
    // sure to be driven.
    synth.emberThresholdDb = -40.0f;
    const auto sample = sineSample (60.0, 0.0, 24000, 0.9);
    auto settings = playerSettings (sample);
    settings.wholeSample = true;
    auto voice = std::make_unique<td::KickVoice>();
    voice->start (synth, settings, 1, rate);
    EXPECT_EQ (voice->getMode(), td::KickVoice::wholeSample);

    // The sample lasts 24000 of these samples; the other 6000 run past its end.
    const auto out = renderVoice (*voice, 30000);
    // These are sums of magnitudes, so a total of exactly 0 means that each single sub sample was
    // zero, even though the sub level is set to 0 dB.
    double subEnergy = 0.0, emberEnergy = 0.0;
    for (int n = 0; n < 30000; ++n)
    {
        subEnergy += std::abs (out.sub[static_cast<size_t> (n)]);
        emberEnergy += std::abs (out.ember[static_cast<size_t> (n)]);
    }
    EXPECT_EQ (subEnergy, 0.0);
    EXPECT_GT (emberEnergy, 0.0);
    // Main = sample + ember; the sample plays to its last frame, then only the ring is left.
    for (int n = 0; n < 24000; n += 101)
        ASSERT_NEAR (out.main[static_cast<size_t> (n)] - out.ember[static_cast<size_t> (n)], sample.frames[static_cast<size_t> (n)], 1.0e-6) << n;
    EXPECT_TRUE (voice->getSamplePlayer().isFinished());

    // The beater sounds over a silent whole sample.
    synth.emberAmount = 0.0f;
    synth.beaterLevelDb = 0.0f;
    // Frames of zeros at unit gain keep the voice in whole-sample mode without adding sound, so a
    // peak can only come from the synthesised side.
    const TestSample silence (std::vector<float> (4800, 0.0f));
    settings = playerSettings (silence);
    settings.wholeSample = true;
    voice->start (synth, settings, 1, rate);
    const auto click = renderVoice (*voice, 480);
    float peak = 0.0f;
    for (float x : click.main)
        peak = std::max (peak, std::abs (x));
    EXPECT_GT (peak, 0.01f);
}

// Seam phase -----------------------------------------------------------------------------------------

TEST (SeamFinder, FitRecoversThePhaseOfADampedSinusoid)
{
    struct Row
    {
        double frequency, damping, phase;
    };
    const Row rows[] = { { 60.0, 1.0, 0.7 }, { 60.0, 0.9995, -2.5 }, { 150.0, 0.999, 3.0 }, { 43.3, 1.0004, 1.2 } };
    for (const auto& row : rows)
    {
        // The window is one period rounded to whole samples: 800 for 60 Hz, 320 for 150 Hz and
        // 1109 for 43.3 Hz, where the true period is 1108.5. The last row therefore checks that
        // the fit doesn't need an exact period.
        const int w = static_cast<int> (std::lround (rate / row.frequency));
        std::vector<float> x (static_cast<size_t> (w));
        for (int k = 0; k < w; ++k)
        {
            // d counts from -w to -1, so the phase to be found belongs to the sample just after
            // the window, where the seam would be. Damping is a factor per sample: 0.9995 makes
            // the start of the window about 1.49 times as loud as its end, and 1.0004 makes the
            // signal grow.
            const double d = k - w;
            x[static_cast<size_t> (k)] =
                static_cast<float> (0.7 * std::pow (row.damping, d) * std::sin (d * twoPi * row.frequency / rate + row.phase));
        }
        const auto phase = td::SeamFinder::fitDampedSinusoid (x.data(), w, row.frequency, rate);
        ASSERT_TRUE (phase.has_value()) << row.frequency;
        EXPECT_NEAR (wrappedDifference (*phase, row.phase), 0.0, 1.0e-4) << row.frequency << " Hz, r " << row.damping;
    }
}

// Noise, silence, a window of 3 samples and a frequency of 0 must each return no value. The last
// line runs the same sine with sound arguments, which shows that the short window and the zero
// frequency caused the refusals, not the signal.
TEST (SeamFinder, FitFailsWhereThereIsNoSinusoid)
{
    const auto noise = noiseSample (800, 99);
    const std::vector<float> silence (800, 0.0f);
    const auto sine = sineSample (60.0, 0.0, 800);
    EXPECT_FALSE (td::SeamFinder::fitDampedSinusoid (noise.frames.data(), 800, 60.0, rate).has_value());
    EXPECT_FALSE (td::SeamFinder::fitDampedSinusoid (silence.data(), 800, 60.0, rate).has_value());
    EXPECT_FALSE (td::SeamFinder::fitDampedSinusoid (sine.frames.data(), 3, 60.0, rate).has_value());
    EXPECT_FALSE (td::SeamFinder::fitDampedSinusoid (sine.frames.data(), 800, 0.0, rate).has_value());
    EXPECT_TRUE (td::SeamFinder::fitDampedSinusoid (sine.frames.data(), 800, 60.0, rate).has_value());
}

TEST (SeamFinder, BodyContinuesASineSampleWithoutAPhaseJump)
{
    // Body without sweep at 60 Hz (800 samples a period); the sample is a 60 Hz sine at phase 2.
    auto synth = quietSynth();
    // With sweep, shape and drive at zero the body stays at 60 Hz throughout, so its phase can be
    // compared directly with that of the sample.
    synth.bodyLevelDb = 0.0f;
    synth.sweepDepth = 0.0f;
    synth.shape = 0.0f;
    synth.drive = 0.0f;
    constexpr double samplePhase = 2.0;
    const auto sample = sineSample (60.0, samplePhase, 48000);

    auto settings = playerSettings (sample);
    settings.graftMs = 24.0f;
    settings.crossfadeMs = 4.0f;
    const int seamEnd = 1152 + 192;

    for (const bool align : { true, false })
    {
        settings.align = align;
        auto voice = std::make_unique<td::KickVoice>();
        voice->start (synth, settings, 1, rate);
        const auto out = renderVoice (*voice, seamEnd + 8 * 800);

        // The body's odd-symmetric drive keeps the phase of the fundamental.
        const double before = phaseAt60Hz (out.main, 0, 1);
        const double after = phaseAt60Hz (out.main, seamEnd, 8);
        EXPECT_NEAR (wrappedDifference (before, samplePhase), 0.0, 0.01);
        if (align)
        {
            // Body and sample have the same constant frequency from the start of the hit, so the
            // phase the body must start with equals the sample's phase at frame 0.
            EXPECT_NEAR (wrappedDifference (voice->getSeamPhase(), samplePhase), 0.0, 1.0e-4);
            EXPECT_NEAR (wrappedDifference (after, samplePhase), 0.0, 0.01) << "aligned: no jump at the seam";
        }
        else
        {
            EXPECT_GT (std::abs (wrappedDifference (after, samplePhase)), 1.0) << "unaligned: the body starts at phase 0";
        }
    }
}

TEST (SeamFinder, SweepingBodyMeetsTheSampleInStepAtTheSeam)
{
    // A real kick body: 24 semitones of sweep over 40 ms; the sample is a sine at the body's
    // frequency at the seam. Expected start phase = sample phase at the seam - the body's phase
    // gathered over the first G samples, summed here from the pitch formula.
    td::SynthSettings synth = quietSynth();
    synth.sweepDepth = 24.0f;
    synth.pitchTimeMs = 40.0f;
    synth.curve = 0.5f;
    const int graftIndex = 1152;
    // The body starts two octaves up at 240 Hz. At the seam, 24 ms or 0.6 time constants later,
    // 1.10 octaves are left and the pitch is about 128.4 Hz.
    const auto bodyFrequency = [&] (int n) { return 60.0 * std::pow (2.0, 24.0 / 12.0 * std::exp (-(n / (rate * 0.04)))); };
    const double seamFrequency = bodyFrequency (graftIndex);
    constexpr double samplePhase = -1.1;
    const auto sample = sineSample (seamFrequency, samplePhase, 4000);

    // Only the increments of samples 0 to G - 1 count, because the oscillator's phase at sample G
    // is what has been added before it. Including G itself would shift the expected phase by one
    // sample's worth.
    double gathered = 0.0;
    for (int j = 0; j < graftIndex; ++j)
        gathered += twoPi * bodyFrequency (j) / rate;
    const double phaseAtSeam = samplePhase + twoPi * seamFrequency * graftIndex / rate;

    auto settings = playerSettings (sample);
    td::SamplePlayer player;
    player.prepare (settings, rate);
    // The caller supplies the working buffer for the search, and it must hold analysisLength
    // values.
    std::vector<float> analysis (td::SeamFinder::analysisLength);
    const double found = td::SeamFinder::findSeamPhase (td::BodyPitch::fromSettings (synth, rate), player, graftIndex, rate, analysis.data());
    EXPECT_NEAR (wrappedDifference (found, phaseAtSeam - gathered), 0.0, 1.0e-4);
    EXPECT_DOUBLE_EQ (player.getPosition(), 0.0); // the voice's own player is untouched
}

TEST (SeamFinder, KeptSweepSumServesEveryPitchOfTheSameSweepAndNothingElse)
{
    // The sum is kept between hits because the sweep's shape does not depend on the hit's pitch:
    // any pitch read from a kept sum must equal the phase walked afresh, and a sweep, rate or
    // seam that differs must not be served from it.
    for (const float curve : { 0.5f, 0.0f, 1.0f })
    {
        SCOPED_TRACE (curve);
        td::SynthSettings synth;
        synth.curve = curve;
        synth.pitchTimeMs = 30.0f;
        const auto body = td::BodyPitch::fromSettings (synth, rate);
        constexpr int seam = 4321;

        td::SweepSum cache;
        // The first call finds the cache empty and fills it; the length check that follows
        // confirms that the sum was kept for this seam.
        const double first = td::SeamFinder::bodyPhaseAfter (body, seam, &cache);
        EXPECT_EQ (cache.length, seam);
        for (const double pitch : { 41.2, 55.0, 98.0 })
        {
            auto retuned = body;
            retuned.baseFrequency = pitch;
            // The same function is called with and without the cache. Both must agree for a pitch
            // that was not the one in use when the sum was made.
            EXPECT_NEAR (wrappedDifference (td::SeamFinder::bodyPhaseAfter (retuned, seam, &cache), td::SeamFinder::bodyPhaseAfter (retuned, seam)),
                         0.0, 1.0e-12)
                << pitch;
        }
        // Against the oscillator's own walk, wrapped sample by sample.
        td::BodyPitch::Walk walk (body);
        std::vector<double> frequencies (static_cast<size_t> (seam));
        walk.fill (frequencies.data(), seam);
        double phase = 0.0;
        for (const double f : frequencies)
        {
            phase += twoPi / rate * f;
            // One subtraction is enough while an increment stays below 2 pi, which holds as long
            // as the frequency is below the sample rate.
            if (phase >= twoPi)
                phase -= twoPi;
        }
        // The tolerance is wider than for the cached comparisons because this walk rounds at each
        // of its 4321 additions.
        EXPECT_NEAR (wrappedDifference (first, phase), 0.0, 1.0e-10);

        // A kept sum of another sweep, rate or seam is never used.
        cache.total += 1000.0;
        auto other = body;
        other.pitchTimeSeconds *= 1.5;
        EXPECT_NEAR (wrappedDifference (td::SeamFinder::bodyPhaseAfter (other, seam, &cache), td::SeamFinder::bodyPhaseAfter (other, seam)), 0.0,
                     1.0e-12);
        cache.total += 1000.0;
        EXPECT_NEAR (wrappedDifference (td::SeamFinder::bodyPhaseAfter (body, seam + 1, &cache), td::SeamFinder::bodyPhaseAfter (body, seam + 1)),
                     0.0, 1.0e-12);
        cache.total += 1000.0;
        other = body;
        other.sweepDepth += 1.0f;
        EXPECT_NEAR (wrappedDifference (td::SeamFinder::bodyPhaseAfter (other, seam, &cache), td::SeamFinder::bodyPhaseAfter (other, seam)), 0.0,
                     1.0e-12);
        cache.total += 1000.0;
        other = td::BodyPitch::fromSettings (synth, 2.0 * rate);
        EXPECT_NEAR (wrappedDifference (td::SeamFinder::bodyPhaseAfter (other, seam, &cache), td::SeamFinder::bodyPhaseAfter (other, seam)), 0.0,
                     1.0e-12);
        // ... while a kept sum that matches is really read.
        cache.total += 1.0;
        // The previous call left the sum for the doubled rate in the cache. Here the phase has to
        // come out wrong, which proves that the altered total was read and not silently
        // recomputed.
        EXPECT_GT (std::abs (wrappedDifference (td::SeamFinder::bodyPhaseAfter (other, seam, &cache), td::SeamFinder::bodyPhaseAfter (other, seam))),
                   1.0e-3);
    }
}

// The sum may be built over several calls to advance, each limited by a budget. Whatever the
// budget, the total must be the one that a single pass from 0 to n gives.
TEST (SeamFinder, SweepSumInPiecesIsTheSumInOne)
{
    for (const float curve : { 0.5f, 0.0f, 1.0f })
        for (const int n : { 100, 256, 9600, 38401 })
        {
            td::SynthSettings synth;
            synth.curve = curve;
            const auto body = td::BodyPitch::fromSettings (synth, 192000.0);
            const double whole = td::SeamFinder::sweepSum (body, 0, n);
            for (const int budget : { 1, 1000, 5000, -1 })
            {
                td::SweepSum pieces;
                int calls = 0;
                // advance is called until the pieces hold the sum for this sweep and length. The
                // counter goes up only when another call follows, so it equals the number of
                // calls, and its limit ends the loop if the sum is never completed.
                while (! pieces.holds (body, n) && calls++ < 1000)
                    pieces.advance (body, n, budget);
                EXPECT_EQ (pieces.total, whole) << curve << ", " << n << " samples, budget "
                                                << budget; // bit for bit: renders must not depend on the blocks
                if (budget == 1)
                {
                    // Even a budget of 1 completes a whole interval of 256 samples. 9600 samples
                    // take 38 calls, and 38401 take 151, the last one for a single sample.
                    EXPECT_EQ (calls, (n + 255) / 256); // whole anchor intervals, at least one per call
                }
            }
        }
}

// Here the noise is audible and alignment is asked for, so the search does run. A failed fit costs
// only the alignment: the voice stays in graft mode and its body starts at phase 0.
TEST (SeamFinder, NoiseGivesNoAlignment)
{
    auto synth = quietSynth();
    synth.bodyLevelDb = 0.0f;
    const auto sample = noiseSample (48000, 7);
    auto settings = playerSettings (sample);
    settings.graftMs = 24.0f;
    settings.align = true;
    auto voice = std::make_unique<td::KickVoice>();
    voice->start (synth, settings, 1, rate);
    EXPECT_EQ (voice->getMode(), td::KickVoice::graft);
    EXPECT_EQ (voice->getSeamPhase(), 0.0);
}

// The engine's side ----------------------------------------------------------------------------------

namespace
{
// Prepares an engine with flux and wear at zero, so that hits come out the same each time. It sets
// no sample; each test publishes its own with setCurrentSample once the engine has been prepared.
struct EngineWithSample
{
    std::unique_ptr<td::KickEngine> engine = std::make_unique<td::KickEngine>();

    explicit EngineWithSample (const td::KickParameters& params = {}, double sampleRate = rate)
    {
        engine->prepare (sampleRate);
        td::FluxControls controls;
        controls.flux = 0.0f;
        controls.wearAmount = 0.0f;
        engine->getFluxEngine().setControls (controls);
        engine->setParameters (params);
    }
};

td::SampleHandle handleFor (const std::shared_ptr<std::vector<float>>& frames, float pitch, uint64_t generation = 1)
{
    td::SampleHandle h;
    h.generation = generation;
    h.data = frames->data();
    h.length = static_cast<int> (frames->size());
    h.detectedPitchHz = pitch;
    h.sampleRate = rate;
    return h;
}
} // namespace

// The ratio is note over detected pitch, used only from 0.5 to 2 with both ends included. 55 / 111
// = 0.495 and 55 / 27.4 = 2.007 lie outside, so they give 1, which means no tuning and not the
// nearest limit.
TEST (GraftEngine, AutoTuneRatio)
{
    struct Row
    {
        double note;
        float detected;
        bool enabled;
        double ratio;
    };
    const Row rows[] = {
        { 55.0, 110.0f, true, 0.5 },                                                        // an octave down
        { 55.0, 111.0f, true, 1.0 },                                                        // just over an octave: untuned
        { 55.0, 27.5f, true, 2.0 },                                                         // an octave up
        { 55.0, 27.4f, true, 1.0 },  { 55.0, 50.0f, true, 1.1 }, { 55.0, 0.0f, true, 1.0 }, // no pitch detected
        { 55.0, 50.0f, false, 1.0 },                                                        // auto-tune off
    };
    for (const auto& row : rows)
        EXPECT_NEAR (td::KickEngine::autoTuneRatio (row.note, row.detected, row.enabled), row.ratio, 1.0e-12) << row.detected;
}

TEST (GraftEngine, RetunableRatiosIncludeTheOctavesWithinOneCent)
{
    // The frequency ratio of one cent, a 1200th of an octave. The rows go 0.99 and 1.01 cents
    // beyond each octave: 0.49971 must still be accepted and 0.49970(8) must not.
    const double cent = std::exp2 (1.0 / 1200.0);
    struct Row
    {
        double ratio;
        bool retuned;
    };
    const Row rows[] = {
        { 0.5, true },
        { 2.0, true },
        { 1.0, true },
        { 0.5 / std::pow (cent, 0.99), true },
        { 2.0 * std::pow (cent, 0.99), true },
        { 0.5 / std::pow (cent, 1.01), false },
        { 2.0 * std::pow (cent, 1.01), false },
        { 0.49, false },
        { 2.02, false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (td::KickEngine::isRetunableRatio (row.ratio), row.retuned) << row.ratio;
}

TEST (GraftEngine, SweepSumIsWorkedOutAheadAndAHitFindsTheSameSeamAtAnyPoint)
{
    // 192 kHz, 64-sample blocks, a 200 ms aligned graft on a curved sweep: the costliest seam. The
    // engine spreads the sum over the blocks after a change; a hit before, during or after that
    // must start its body at the same phase.
    constexpr double highRate = 192000.0;
    // Half a second of frames at 192 kHz, well beyond the 200 ms graft at sample 38400. The signal
    // is a slowly decaying 52 Hz sine, so the fit has something to find.
    const auto frames = std::make_shared<std::vector<float>> (static_cast<size_t> (0.5 * highRate));
    for (size_t i = 0; i < frames->size(); ++i)
        (*frames)[i] = static_cast<float> (0.7 * std::exp (-3.0 * static_cast<double> (i) / highRate)
                                           * std::sin (twoPi * 52.0 * static_cast<double> (i) / highRate));
    td::KickParameters params;
    params.sampleGraft = 200.0f;
    params.sampleAlign = true;
    params.bodyCurve = 0.0f;

    // Builds a new engine for each call so that no sum is left over from the run before, then lets
    // the given number of blocks pass before the hit.
    const auto seamAfterBlocks = [&] (int blocks, const td::KickParameters& p)
    {
        EngineWithSample e (p, highRate);
        auto& engine = e.engine;
        auto handle = handleFor (frames, 52.0f);
        handle.sampleRate = highRate;
        engine->setCurrentSample (handle);
        for (int b = 0; b < blocks; ++b)
            engine->render (64);
        // A copy taken before the hit, because the hit may complete the sum itself and would hide
        // how far the blocks alone had come.
        const auto sum = engine->getSeamSweepSum();
        engine->triggerKick (36, 100, 0, {}, false);
        engine->render (64);
        return std::pair { sum, engine->getVoice (0).getSeamPhase() };
    };

    const int graftIndex = td::KickVoice::graftIndexFor (200.0f, highRate);
    // No blocks, 3 blocks and 60 blocks before the hit. Sixty blocks are only 3840 samples, a
    // tenth of the graft's 38400, so the engine has to sum many more samples per block than it
    // renders.
    const auto [unprimed, coldSeam] = seamAfterBlocks (0, params);
    const auto [partial, partialSeam] = seamAfterBlocks (3, params);
    const auto [primed, primedSeam] = seamAfterBlocks (60, params);
    // A length of -1 marks a sum that was never begun. Once begun, length is the full target and
    // done tells how much of it is finished.
    EXPECT_EQ (unprimed.length, -1);
    EXPECT_EQ (partial.length, graftIndex);
    EXPECT_GT (partial.done, 0);
    EXPECT_LT (partial.done, graftIndex); // spread over blocks, not done in one
    EXPECT_EQ (primed.done, graftIndex);
    // Without this, three failed fits would all give 0 and pass the comparisons below.
    EXPECT_NE (coldSeam, 0.0);
    EXPECT_NEAR (wrappedDifference (partialSeam, coldSeam), 0.0, 1.0e-12);
    EXPECT_NEAR (wrappedDifference (primedSeam, coldSeam), 0.0, 1.0e-12);

    // Without align, or playing the sample whole, there is nothing to work out.
    auto unaligned = params;
    unaligned.sampleAlign = false;
    EXPECT_EQ (seamAfterBlocks (10, unaligned).first.length, -1);
    auto whole = params;
    // At 201 the sample is played whole, so there is no seam to prepare for even though align is
    // still on.
    whole.sampleGraft = 201.0f;
    EXPECT_EQ (seamAfterBlocks (10, whole).first.length, -1);
}

TEST (GraftEngine, SampleFitIsWorkedOutAheadAndAHitFindsTheSameSeamBitForBit)
{
    // 192 kHz, 64-sample blocks, a 200 ms aligned graft through the tone filter: the probe that
    // runs the sample up to the seam is the costliest part of a hit. Worked out over the blocks
    // before the hit, in pieces, it must give the very phase a hit's own probe finds; a hit the
    // fit was not made for (another key, another sample at the same address) finds its own.
    constexpr double highRate = 192000.0;
    const auto frames = std::make_shared<std::vector<float>> (static_cast<size_t> (0.5 * highRate));
    for (size_t i = 0; i < frames->size(); ++i)
        (*frames)[i] = static_cast<float> (0.7 * std::exp (-3.0 * static_cast<double> (i) / highRate)
                                           * std::sin (twoPi * 52.0 * static_cast<double> (i) / highRate));
    const auto others = std::make_shared<std::vector<float>> (*frames);
    for (size_t i = 0; i < others->size(); ++i)
        (*others)[i] = static_cast<float> (0.7 * std::exp (-3.0 * static_cast<double> (i) / highRate)
                                           * std::cos (twoPi * 52.0 * static_cast<double> (i) / highRate));

    struct Row
    {
        const char* name;
        float tone;
        int note;
    };
    const Row rows[] = { { "tone filter, main foot", 0.2f, 36 }, { "tone filter, tuned key", 0.2f, 50 }, { "no filter, main foot", 0.5f, 36 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        td::KickParameters params;
        params.sampleGraft = 200.0f;
        params.sampleAlign = true;
        params.sampleTone = row.tone;

        // The seam a hit finds after some blocks, and how far the fit had come before it.
        const auto seamAfterBlocks = [&] (int blocks, bool swapFramesFirst = false)
        {
            EngineWithSample e (params, highRate);
            auto& engine = e.engine;
            auto handle = handleFor (frames, 52.0f);
            handle.sampleRate = highRate;
            if (swapFramesFirst)
            {
                // Another sample's frames at the same address: the fit for the old ones is dropped.
                engine->setCurrentSample (handle);
                for (int b = 0; b < blocks; ++b)
                    engine->render (64);
                std::copy (others->begin(), others->end(), frames->begin());
                handle.generation = 2;
            }
            engine->setCurrentSample (handle);
            for (int b = 0; b < blocks; ++b)
                engine->render (64);
            const int run = engine->getSeamSampleFit().run;
            engine->triggerKick (row.note, 100, 0, {}, false);
            engine->render (64);
            return std::pair { run, engine->getVoice (0).getSeamPhase() };
        };

        // The same hit through a voice alone, with no kept work at all.
        const auto coldSeam = [&]
        {
            EngineWithSample e (params, highRate);
            auto handle = handleFor (frames, 52.0f);
            handle.sampleRate = highRate;
            e.engine->setCurrentSample (handle);
            td::HitEvent hit;
            hit.note = row.note;
            hit.velocity = 100;
            hit.velocityFraction = 100.0f / 127.0f;
            const td::SampleRef ref { frames->data(), static_cast<int> (frames->size()), 52.0f };
            auto sample = e.engine->makeSampleSettings (hit, 0);
            sample.sample = &ref;
            auto voice = std::make_unique<td::KickVoice>();
            voice->start (e.engine->makeSynthSettings (hit, 0), sample, 0, highRate);
            return voice->getSeamPhase();
        };

        const double cold = coldSeam();
        EXPECT_NE (cold, 0.0);
        const int graftIndex = td::KickVoice::graftIndexFor (200.0f, highRate);
        const auto [runBefore, unprimed] = seamAfterBlocks (0);
        const auto [runPartly, partial] = seamAfterBlocks (3);
        const auto [runPrimed, primed] = seamAfterBlocks (60);
        EXPECT_EQ (unprimed, cold);
        EXPECT_EQ (partial, cold);
        EXPECT_EQ (primed, cold);
        EXPECT_EQ (runBefore, 0);
        EXPECT_EQ (runPrimed, graftIndex);
        if (row.tone != 0.5f)
        {
            EXPECT_GT (runPartly, 0);
            EXPECT_LT (runPartly, graftIndex); // spread over blocks, not done in one
        }

        const auto original = *frames;
        const auto [runSwapped, swapped] = seamAfterBlocks (60, true);
        EXPECT_EQ (swapped, coldSeam()) << "the new frames' own seam";
        EXPECT_NE (swapped, cold);
        std::copy (original.begin(), original.end(), frames->begin());
    }
}

TEST (GraftEngine, AQueuedHitsOwnSeamIsWorkedOutWhileItWaits)
{
    // STUDIO timing delays every hit by 12 ms; with the variation on each hit plays the sample at
    // its own pitch. The engine works out the next queued hit's seam in the blocks it waits, and the
    // hit starts with exactly the phase its own search would find.
    constexpr double highRate = 192000.0;
    const auto frames = std::make_shared<std::vector<float>> (static_cast<size_t> (0.5 * highRate));
    for (size_t i = 0; i < frames->size(); ++i)
        (*frames)[i] = static_cast<float> (0.7 * std::exp (-3.0 * static_cast<double> (i) / highRate)
                                           * std::sin (twoPi * 52.0 * static_cast<double> (i) / highRate));
    td::KickParameters params;
    params.sampleGraft = 200.0f;
    params.sampleAlign = true;
    params.sampleTone = 0.2f;
    auto engine = std::make_unique<td::KickEngine>();
    engine->prepare (highRate);
    td::FluxControls varied;
    varied.flux = 100.0f;
    engine->getFluxEngine().setControls (varied);
    engine->setParameters (params);
    auto handle = handleFor (frames, 52.0f);
    handle.sampleRate = highRate;
    engine->setCurrentSample (handle);

    std::vector<float> pitches;
    for (int hit = 0; hit < 3; ++hit)
    {
        SCOPED_TRACE (hit);
        engine->triggerKick (36, 100, 0, {}, true);
        ASSERT_EQ (engine->getNumQueuedHits(), 1);
        const auto queued = engine->getQueuedHit (0);
        pitches.push_back (queued.pitchOffsetCents);
        while (engine->getQueuedHit (0).time >= engine->getSampleClock() + 64)
            engine->render (64);
        const td::SampleRef ref { frames->data(), static_cast<int> (frames->size()), 52.0f };
        auto sample = engine->makeSampleSettings (queued, 0);
        sample.sample = &ref;
        td::SamplePlayer player;
        player.prepare (sample, highRate);
        const int graftIndex = td::KickVoice::graftIndexFor (200.0f, highRate);
        const auto body = td::BodyPitch::fromSettings (engine->makeSynthSettings (queued, 0), highRate);
        const auto& fit = engine->getSeamSampleFit();
        EXPECT_TRUE (fit.isFor (player, graftIndex, td::SeamFinder::seamFrequencyFor (body, graftIndex), highRate)) << "worked out for this hit";
        EXPECT_TRUE (fit.complete) << "done before the hit's own block";
        engine->render (64);
        ASSERT_EQ (engine->getNumQueuedHits(), 0);

        auto voice = std::make_unique<td::KickVoice>();
        voice->start (engine->makeSynthSettings (queued, 0), sample, 0, highRate);
        const int slot = [&]
        {
            for (int v = 0; v < td::KickEngine::numVoices; ++v)
                if (engine->getVoice (v).isActive() && ! engine->getVoice (v).isReleasing())
                    return v;
            return 0;
        }();
        EXPECT_NE (voice->getSeamPhase(), 0.0);
        EXPECT_EQ (engine->getVoice (slot).getSeamPhase(), voice->getSeamPhase());
        for (int b = 0; b < 200; ++b)
            engine->render (64);
    }
    EXPECT_NE (pitches[0], pitches[1]); // the variation was on
}

TEST (GraftEngine, SampleSettingsFollowTheParametersSoloAndCurrentSample)
{
    td::KickParameters params;
    // With the note at 55 Hz and a detected pitch of 110 Hz, auto-tune gives the ratio 0.5
    // expected below.
    params.kickTune = 55.0f;
    params.kickKeySnap = true;
    params.sampleLevel = -6.0f;
    params.sampleGraft = 201.0f;
    EngineWithSample e (params);
    td::HitEvent hit;
    hit.note = 36;
    hit.velocityFraction = 1.0f;

    const auto frames = std::make_shared<std::vector<float>> (4800, 0.1f);
    e.engine->setCurrentSample (handleFor (frames, 110.0f));

    auto s = e.engine->makeSampleSettings (hit, 0);
    EXPECT_DOUBLE_EQ (s.rate, 0.5);
    EXPECT_TRUE (s.wholeSample);
    EXPECT_NEAR (s.gain, std::pow (10.0, -6.0 / 20.0), 1.0e-6);
    EXPECT_EQ (e.engine->makeSampleSettings (hit, 2).gain, 0.0f);     // another layer soloed
    EXPECT_GT (e.engine->makeSampleSettings (hit, 8 | 1).gain, 0.0f); // sample among the soloed

    // The pitch factors multiply: 12 semitones give 2, auto-tune 0.5 and the hit's 1200 cents
    // another 2, so the rate is 2.
    params.samplePitch = 12.0f;
    e.engine->setParameters (params);
    hit.pitchOffsetCents = 1200.0f;
    EXPECT_NEAR (e.engine->makeSampleSettings (hit, 0).rate, 2.0 * 0.5 * 2.0, 1.0e-12);

    // Without a sample nothing is retuned.
    e.engine->setCurrentSample ({});
    hit.pitchOffsetCents = 0.0f;
    // The 12 semitones still count; only the auto-tune factor has gone back to 1.
    EXPECT_NEAR (e.engine->makeSampleSettings (hit, 0).rate, 2.0, 1.0e-12);
}

TEST (GraftEngine, TheOldestGenerationInUseFollowsTheSoundingVoices)
{
    td::KickParameters params;
    params.sampleGraft = 24.0f;
    EngineWithSample e (params);
    const auto first = std::make_shared<std::vector<float>> (48000, 0.1f);
    const auto second = std::make_shared<std::vector<float>> (48000, 0.2f);

    e.engine->setCurrentSample (handleFor (first, 0.0f, 3));
    EXPECT_EQ (e.engine->oldestSampleGenerationInUse(), 3u); // the block's own, before any hit
    e.engine->triggerKick (36, 100, 0, {}, false);
    e.engine->render (64);
    EXPECT_EQ (e.engine->getVoiceSampleGeneration (0), 3u);
    EXPECT_EQ (e.engine->getVoice (0).getMode(), td::KickVoice::graft);

    // A new sample is published: the sounding slot still reads the old one, and says so.
    e.engine->setCurrentSample (handleFor (second, 0.0f, 5));
    EXPECT_EQ (e.engine->oldestSampleGenerationInUse(), 3u);
    EXPECT_EQ (first.use_count(), 1); // the engine holds no reference, only the generation
    for (int hit = 1; hit <= 3; ++hit)
    {
        e.engine->triggerKick (36, 100, 0, {}, false);
        e.engine->render (8);
    }
    EXPECT_EQ (e.engine->getVoiceSampleGeneration (0), 3u);
    EXPECT_EQ (e.engine->getVoiceSampleGeneration (3), 5u);
    EXPECT_EQ (e.engine->oldestSampleGenerationInUse(), 3u); // slot 0 still fades out

    // The fifth hit takes slot 0 over: nothing reads the first sample any more.
    e.engine->triggerKick (36, 100, 0, {}, false);
    e.engine->render (8);
    EXPECT_EQ (e.engine->getVoiceSampleGeneration (0), 5u);
    EXPECT_EQ (e.engine->oldestSampleGenerationInUse(), 5u);

    // A voice that has finished reads nothing: only sounding voices hold a generation back.
    e.engine->setCurrentSample (handleFor (second, 0.0f, 7));
    e.engine->render (2000); // the choked ones fade out; slot 0 still sounds
    EXPECT_EQ (e.engine->oldestSampleGenerationInUse(), 5u);
    for (int i = 0; i < 200 && e.engine->isBusy(); ++i)
        e.engine->render (2048);
    ASSERT_FALSE (e.engine->isBusy());
    EXPECT_EQ (e.engine->oldestSampleGenerationInUse(), 7u);

    // A hit without a sample is pure synthesis.
    e.engine->setCurrentSample ({});
    e.engine->triggerKick (36, 100, 0, {}, false);
    e.engine->render (8);
    int synthesised = 0;
    for (int slot = 0; slot < td::KickEngine::numVoices; ++slot)
        if (e.engine->getVoice (slot).isActive() && ! e.engine->getVoice (slot).isReleasing())
        {
            EXPECT_EQ (e.engine->getVoice (slot).getMode(), td::KickVoice::synthesisOnly);
            ++synthesised;
        }
    EXPECT_EQ (synthesised, 1);

    // Preparation lets every slot and the block's copy go.
    e.engine->setCurrentSample (handleFor (second, 0.0f, 9));
    e.engine->prepare (rate);
    EXPECT_EQ (e.engine->oldestSampleGenerationInUse(), 0u);
    EXPECT_FALSE (e.engine->getCurrentSample().hasAudio());
}

TEST (GraftEngine, CaptureRecordsWhetherASampleWasGrafted)
{
    td::KickParameters params;
    params.sampleGraft = 201.0f;
    // Sample at 0 dB, beater at -60 dB and reso at 0 leave the constant 0.1 as the whole captured
    // signal.
    params.sampleLevel = 0.0f;
    params.beaterLevel = -60.0f;
    params.resoAmount = 0.0f;
    EngineWithSample e (params);
    const auto frames = std::make_shared<std::vector<float>> (48000, 0.1f);
    e.engine->setCurrentSample (handleFor (frames, 0.0f));
    e.engine->triggerKick (36, 127, 0, {}, false);
    e.engine->render (2048);
    // Five blocks make 10240 samples, enough to fill the capture of 7680 samples, which is 160 ms
    // at 48 kHz.
    for (int i = 0; i < 4; ++i)
        e.engine->render (2048);

    td::HitCapture capture;
    // Asserted, not merely expected, because the fields and samples read below mean nothing if no
    // capture was copied.
    ASSERT_TRUE (e.engine->copyLastHitCapture (capture));
    EXPECT_TRUE (capture.hasSample);
    EXPECT_TRUE (capture.wholeSample);
    EXPECT_EQ (capture.graftTime, 200.5f);
    EXPECT_EQ (capture.length, 7680);
    for (int n = 0; n < capture.length; n += 37)
        ASSERT_NEAR (capture.samples[static_cast<size_t> (n)], 0.1f, 1.0e-6) << n; // the sample alone
}

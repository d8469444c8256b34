/*
 * Checks the kick engine by triggering hits, rendering and comparing the result with formulas
 * written out in the tests. A trigger puts a hit in a queue at a sample position, and rendering
 * moves the clock forward and starts the hit in a voice slot when its sample comes. Several tests
 * skip audio and ask for the synth settings of a hand-built hit, which combine the hit with the
 * parameters last set on the engine. Most audio tests share one path: makeEngine, triggerKick,
 * then renderSamples or single render calls whose lengths place the check at an exact sample.
 */
#include "dsp/KickEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using td::KickEngine;
using td::KickParameters;
using td::TransportInfo;

namespace
{
constexpr double rate = 48000.0;

/** An engine at 48 kHz with the variation switched off, so hits are exactly where and what the
    formulas say. */
std::unique_ptr<KickEngine> makeEngine (const KickParameters& params = {})
{
    auto engine = std::make_unique<KickEngine>();
    engine->prepare (rate);
    td::FluxControls controls;
    controls.flux = 0.0f;
    controls.wearAmount = 0.0f;
    engine->getFluxEngine().setControls (controls);
    engine->setParameters (params);
    return engine;
}

/** Renders n samples in blocks of at most 2048 and returns main + sub. */
std::vector<float> renderSamples (KickEngine& engine, int n)
{
    std::vector<float> out;
    while (n > 0)
    {
        // The buffers are read from index 0 after each render, so a block must be copied out
        // before the next one is rendered. With blocks of 2048, 9000 samples take four full blocks
        // and one of 808.
        const int block = std::min (n, KickEngine::maxBlockSize);
        engine.render (block);
        for (int i = 0; i < block; ++i)
            out.push_back (engine.getMainBuffer()[i] + engine.getSubBuffer()[i]);
        n -= block;
    }
    return out;
}

// Returns the index of the first sample that is not exactly zero, or -1 for silence. It works as
// an onset detector only because the engine writes true zeros before a hit.
int firstNonZero (const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}

const TransportInfo stopped {};
} // namespace

TEST (KickEngine, OnlyTheFeetAndTheTunedKeysScheduleAHit)
{
    // B0 and C1 are the feet, C2 to B2 the tuned keys; every other note stays silent.
    const std::vector<int> sounding { 35, 36, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59 };
    for (int note = 0; note < 128; ++note)
    {
        // A new engine for every note keeps the count at 0 or 1. Nothing is rendered, so an
        // accepted hit is still in the queue when it is counted.
        KickEngine engine;
        engine.prepare (48000.0);
        engine.triggerKick (note, 100, 0, stopped, false);
        const bool expected = std::find (sounding.begin(), sounding.end(), note) != sounding.end();
        EXPECT_EQ (engine.getNumQueuedHits(), expected ? 1 : 0) << note;
    }
}

TEST (KickEngine, NoteFrequencies)
{
    struct Case
    {
        int note;
        float tune;
        bool snap;
        double expected;
    };
    // Snapping goes to the nearest equal-tempered semitone: 56 Hz is 0.31 semitones above 55 Hz
    // and falls back, while 57 Hz is 0.62 above and rises to 58.27. Tuned keys ignore the tune
    // value and sound 24 semitones below their usual MIDI pitch, so note 48 gives 440 * 2^(-45/12)
    // = 32.70 Hz.
    for (const auto& c : { Case { 36, 56.0f, true, 55.0 }, Case { 36, 57.0f, true, 58.2705 }, Case { 36, 57.0f, false, 57.0 },
                           Case { 35, 56.0f, true, 55.0 }, Case { 48, 90.0f, true, 32.7032 }, Case { 59, 30.0f, false, 61.7354 } })
        EXPECT_NEAR (KickEngine::noteFrequency (c.note, c.tune, c.snap), c.expected, 0.001) << c.note << " " << c.tune;
}

TEST (KickEngine, VelocityCurve)
{
    struct Case
    {
        int velocity;
        float curve;
        double expected;
    };
    // The curve acts as an exponent: 0 squares the velocity, 0.5 leaves it linear and 1 takes the
    // square root. For 64/127 = 0.504 that gives 0.254, 0.504 and 0.710.
    for (const auto& c : { Case { 127, 0.5f, 1.0 }, Case { 64, 0.5f, 64.0 / 127.0 }, Case { 64, 0.0f, std::pow (64.0 / 127.0, 2.0) },
                           Case { 64, 1.0f, std::sqrt (64.0 / 127.0) } })
        EXPECT_NEAR (KickEngine::shapeVelocity (static_cast<float> (c.velocity) / 127.0f, c.curve), c.expected, 1.0e-6);

    // Velocity 64 on the linear curve is about -5.95 dB.
    auto engine = makeEngine();
    td::HitEvent hit;
    hit.velocity = 64;
    hit.velocityFraction = 64.0f / 127.0f;
    EXPECT_NEAR (engine->makeSynthSettings (hit, 0).levelDb, -5.95f, 0.01f);
}

TEST (KickEngine, VelocityShapesToneAndClickAroundThreeQuarters)
{
    KickParameters params;
    params.velToTone = 100.0f;
    params.velToClick = 100.0f;
    auto engine = makeEngine (params);

    auto settingsAt = [&] (float v)
    {
        td::HitEvent hit;
        hit.velocityFraction = v;
        return engine->makeSynthSettings (hit, 0);
    };
    // Three quarters is the pivot: there the velocity terms vanish even at 100 percent, so tone
    // and beater level stay as the user set them. Softer hits become darker and lose click, harder
    // ones become brighter.
    EXPECT_FLOAT_EQ (settingsAt (0.75f).tone, 0.0f);
    EXPECT_FLOAT_EQ (settingsAt (0.75f).beaterLevelDb, params.beaterLevel);
    EXPECT_NEAR (settingsAt (0.0f).tone, -0.3f, 1.0e-6f);
    EXPECT_NEAR (settingsAt (0.0f).beaterLevelDb, params.beaterLevel - 16.875f, 1.0e-4f);
    EXPECT_GT (settingsAt (1.0f).tone, 0.0f);
    // The logarithm of velocity zero would be minus infinity, so the level has to stop at a finite
    // floor of exactly -100 dB.
    EXPECT_EQ (settingsAt (0.0f).levelDb, -100.0f);
}

TEST (KickEngine, BodyFollowsItsFormula)
{
    KickParameters params;
    // A layer at -60 dB must be fully off. A plain decibel conversion would leave an amplitude of
    // 0.001, five times the 2.0e-4 tolerance used below.
    params.subLevel = -60.0f;
    params.beaterLevel = -60.0f;
    params.resoAmount = 0.0f;
    params.velToTone = 0.0f;
    // 55 Hz lies exactly on a semitone, so snapping cannot move it away from the f0 used in the
    // formula.
    params.kickTune = 55.0f;
    auto engine = makeEngine (params);

    engine->triggerKick (36, 127, 0, stopped, false);
    const auto out = renderSamples (*engine, 4000);

    // Written out from the formulas, independently of the engine's code.
    const double f0 = 55.0, depth = 24.0, pitchTime = 0.04, exponent = 1.0;
    const double shape = 0.1, drive = 1.0 + 9.0 * 0.15, gain = std::pow (10.0, -6.0 / 20.0);
    // Multiplying by this factor once per sample brings the level to 1/1000, or -60 dB, after 450
    // ms, which is 21600 samples.
    const double decay = std::exp (-std::log (1000.0) / (0.450 * rate));
    double phase = 0.0, level = 1.0;
    for (int n = 0; n < 4000; ++n)
    {
        // The sweep starts 24 semitones up, at 220 Hz, and its depth shrinks by a factor of e
        // every 40 ms. At sample 1920 the pitch is 55 * 2^(2 * 0.368), about 91.6 Hz.
        const double f = f0 * std::pow (2.0, depth / 12.0 * std::exp (-std::pow (n / (rate * pitchTime), exponent)));
        const double x = std::sin (phase);
        // The arcsine of a sine, scaled by 2/pi, is a triangle wave between -1 and 1, so this
        // blends 10 percent triangle into the sine. Dividing by tanh (drive) on the next line
        // keeps full scale at 1.
        const double w = shape * (2.0 / std::numbers::pi) * std::asin (x) + (1.0 - shape) * x;
        const double y = std::tanh (w * drive) / std::tanh (drive);
        ASSERT_NEAR (out[static_cast<size_t> (n)], level * y * gain, 2.0e-4) << "sample " << n;
        // The phase is summed because the frequency changes on every sample, and it advances after
        // the output is taken, so the first sample is sin (0).
        phase += 2.0 * std::numbers::pi * f / rate;
        if (phase >= 2.0 * std::numbers::pi)
            phase -= 2.0 * std::numbers::pi;
        level *= decay;
    }
}

TEST (KickEngine, SubIsADirectSineWithHarmonics)
{
    KickParameters params;
    params.bodyLevel = -60.0f;
    params.beaterLevel = -60.0f;
    params.resoAmount = 0.0f;
    params.subPhase = 90.0f;
    params.subHarm = 0.5f;
    params.subLevel = 0.0f;
    auto engine = makeEngine (params);

    engine->triggerKick (36, 127, 0, stopped, false);
    const auto out = renderSamples (*engine, 2000);

    const double attackSamples = 0.001 * rate; // the sub always has a 1 ms attack
    for (int n = 0; n < 2000; n += 7)
    {
        // The sub has no pitch sweep, so its phase follows directly from the sample index. The 90
        // degree offset starts it at the crest, which makes the attack ramp visible from the first
        // sample.
        const double a = 2.0 * std::numbers::pi * std::fmod (n * 55.0 / rate, 1.0) + std::numbers::pi / 2.0;
        const double y = std::sin (a) + 0.5 * (0.5 * std::sin (2.0 * a) + 0.25 * std::sin (3.0 * a));
        // The ramp reaches 1 at n = 47. Sample 48 already carries one decay step, and the decay
        // takes 1.33 times the 450 ms kick decay, 598.5 ms, to fall by 60 dB.
        const double env =
            n < attackSamples ? (n + 1) / attackSamples : std::pow (std::exp (-std::log (1000.0) / (1.33 * 0.45 * rate)), n - attackSamples + 1);
        ASSERT_NEAR (out[static_cast<size_t> (n)], env * y, 2.0e-3) << "sample " << n;
    }
}

TEST (KickEngine, BodyAttackRampsOverItsTime)
{
    KickParameters params;
    params.subLevel = -60.0f;
    params.beaterLevel = -60.0f;
    params.resoAmount = 0.0f;
    params.bodyAttack = 5.0f;
    auto engine = makeEngine (params);
    engine->triggerKick (36, 127, 0, stopped, false);
    const auto ramped = renderSamples (*engine, 480);

    params.bodyAttack = 0.0f;
    auto instant = makeEngine (params);
    instant->triggerKick (36, 127, 0, stopped, false);
    const auto full = renderSamples (*instant, 480);

    // Same waveform, scaled by (n + 1) / 240 for the first 5 ms at 48 kHz; the decay only starts
    // after the ramp, so compare inside the ramp.
    for (int n = 20; n < 239; n += 11)
        EXPECT_NEAR (ramped[static_cast<size_t> (n)],
                     full[static_cast<size_t> (n)] * (n + 1) / 240.0f
                         / std::pow (std::exp (-std::log (1000.0f) / (0.45f * 48000.0f)), static_cast<float> (n)),
                     1.0e-4f)
            << n;
}

TEST (KickEngine, NewHitChokesTheOldOneWithAFiveMillisecondFade)
{
    auto engine = makeEngine();
    engine->triggerKick (36, 100, 0, stopped, false);
    engine->triggerKick (36, 100, 48, stopped, false); // 1 ms later
    // These are samples 0 to 47, so the second hit is not yet due.
    engine->render (48);
    EXPECT_FALSE (engine->getVoice (0).isReleasing());
    engine->render (1); // the second hit starts at sample 48
    EXPECT_TRUE (engine->getVoice (0).isReleasing());
    EXPECT_TRUE (engine->getVoice (1).isActive());
    EXPECT_EQ (engine->getVoice (0).getFadeLength(), 240);
    // The fade began within the one-sample block, so 1 + 238 = 239 of its 240 samples are now done
    // and one more frees the slot.
    engine->render (238);
    EXPECT_TRUE (engine->getVoice (0).isActive());
    engine->render (1);
    EXPECT_FALSE (engine->getVoice (0).isActive());
}

TEST (KickEngine, FifthHitWithinFiveMillisecondsTakesTheMostFadedSlot)
{
    auto engine = makeEngine();
    // Hits 40 samples apart are closer than the 240-sample fade, so no slot is free at sample 160.
    // By then slots 0, 1 and 2 have faded for 120, 80 and 40 samples, and slot 3 is choked by the
    // fifth hit itself.
    for (int i = 0; i < 5; ++i)
        engine->triggerKick (36, 100, i * 40, stopped, false);
    engine->render (161); // hits at 0, 40, 80, 120 fill the four slots; the fifth at 160
    // Slot 0 has faded longest when the fifth hit arrives, so it is taken over.
    EXPECT_FALSE (engine->getVoice (0).isReleasing());
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_TRUE (engine->getVoice (slot).isReleasing()) << slot;
}

TEST (KickEngine, SoloMaskSilencesTheOtherLayersAndTheEmber)
{
    auto engine = makeEngine();
    td::HitEvent hit;
    hit.velocityFraction = 1.0f;
    // A mask of 2 leaves only the sub, while 0, used further down, means that nothing is soloed.
    const auto subOnly = engine->makeSynthSettings (hit, 2);
    EXPECT_EQ (subOnly.bodyLevelDb, -100.0f);
    EXPECT_EQ (subOnly.beaterLevelDb, -100.0f);
    EXPECT_EQ (subOnly.subLevelDb, KickParameters {}.subLevel);
    EXPECT_EQ (subOnly.emberAmount, 0.0f);

    const auto all = engine->makeSynthSettings (hit, 0);
    EXPECT_EQ (all.bodyLevelDb, KickParameters {}.bodyLevel);
    EXPECT_EQ (all.emberAmount, KickParameters {}.resoAmount);
}

TEST (KickEngine, BodyLevelAtTheFloorIgnoresThePositionDeviation)
{
    KickParameters params;
    params.bodyLevel = -60.0f;
    auto engine = makeEngine (params);
    td::HitEvent hit;
    hit.velocityFraction = 1.0f;
    hit.positionDeviation = 0.5f;
    // Here -60 dB means off, so the deviation must not shift it. Above the floor it is subtracted
    // in decibels, as in -6 - 0.5 = -6.5.
    EXPECT_EQ (engine->makeSynthSettings (hit, 0).bodyLevelDb, -60.0f);
    params.bodyLevel = -6.0f;
    engine->setParameters (params);
    EXPECT_FLOAT_EQ (engine->makeSynthSettings (hit, 0).bodyLevelDb, -6.5f);
}

TEST (KickEngine, LeftFootAdjustmentsOnlyOnNote35)
{
    auto engine = makeEngine();
    td::HitEvent left, main;
    left.note = 35;
    left.velocityFraction = main.velocityFraction = 1.0f;
    const auto l = engine->makeSynthSettings (left, 0);
    // This hit keeps its default note, so the comparison relies on that default not being 35.
    const auto m = engine->makeSynthSettings (main, 0);
    EXPECT_FLOAT_EQ (l.levelDb, m.levelDb - 1.5f);
    EXPECT_FLOAT_EQ (l.beaterGainFactor, m.beaterGainFactor * 0.85f);
}

TEST (KickEngine, HitPlacementInStudioAndLive)
{
    struct Case
    {
        int note;
        bool studio;
        float leftFootMs;
        int expectedDelay;
    };
    // Studio: 12 ms delay plus the left foot's timing; live: no delay and never earlier.
    for (const auto& c : { Case { 36, true, 2.0f, 576 }, Case { 35, true, -5.0f, 336 }, Case { 35, true, 2.0f, 672 }, Case { 35, false, -5.0f, 0 },
                           Case { 35, false, 3.0f, 144 }, Case { 36, false, 3.0f, 0 } })
    {
        KickParameters params;
        params.lfootTiming = c.leftFootMs;
        auto engine = makeEngine (params);
        // Moves the clock on so that the trigger offset is shown to count from the start of the
        // next block: 100 + 10 = 110.
        engine->render (100);
        engine->triggerKick (c.note, 100, 10, stopped, c.studio);
        ASSERT_EQ (engine->getNumQueuedHits(), 1);
        EXPECT_EQ (engine->getQueuedHit (0).nominalTime, 110);
        // At 48 kHz, 12 ms is 576 samples, and a left foot 5 ms early gives 7 ms, or 336. Live,
        // the same -5 ms is held at 0 because a hit cannot sound before it is played. Note 36
        // ignores the left foot's timing.
        EXPECT_EQ (engine->getQueuedHit (0).time, 110 + c.expectedDelay) << c.note << (c.studio ? " studio " : " live ") << c.leftFootMs;
    }
}

TEST (KickEngine, HitsStartAtTheirExactSampleInSchedulingOrder)
{
    auto engine = makeEngine();
    engine->triggerKick (36, 100, 300, stopped, false);
    engine->triggerKick (48, 100, 300, stopped, false);
    const auto out = renderSamples (*engine, 512);
    EXPECT_EQ (firstNonZero (out), 300);
    // The later-scheduled tuned key started second: it owns slot 1 and slot 0 is fading.
    EXPECT_TRUE (engine->getVoice (0).isReleasing());
    EXPECT_FALSE (engine->getVoice (1).isReleasing());
    // The stamp is one more than the sample of the hit, 300 + 1, and is kept per note.
    EXPECT_EQ (engine->getNoteOnStamp (36), 301);
    EXPECT_EQ (engine->getNoteOnStamp (48), 301);
}

TEST (KickEngine, FullQueueDropsTheEarliestScheduledHit)
{
    auto engine = makeEngine();
    // Without a render no hit leaves the queue, and all share one time, so only scheduling order
    // can decide which go. Sequence numbers start at 0, so three extra hits push out 0, 1 and 2.
    // The modulo keeps velocities within 1 to 127.
    for (int i = 0; i < KickEngine::queueCapacity + 3; ++i)
        engine->triggerKick (36, 1 + i % 127, 0, stopped, true);
    ASSERT_EQ (engine->getNumQueuedHits(), KickEngine::queueCapacity);
    uint64_t smallest = ~0ull;
    for (int i = 0; i < engine->getNumQueuedHits(); ++i)
        smallest = std::min (smallest, engine->getQueuedHit (i).sequence);
    EXPECT_EQ (smallest, 3u);
}

TEST (KickEngine, SubDecayIsAMultipleOfTheKickDecayClampedTo4Seconds)
{
    KickParameters params;
    params.bodyLevel = -60.0f;
    params.beaterLevel = -60.0f;
    params.resoAmount = 0.0f;
    params.subLevel = 0.0f;
    params.subDecay = 4.0f;
    // Four times 2000 ms would be 8000 ms, which is cut to 4000. That falls 60 dB in 4 s, or 15 dB
    // per second; without the limit it would be 7.5.
    params.kickDecay = 2000.0f;
    auto engine = makeEngine (params);
    engine->triggerKick (36, 127, 0, stopped, false);
    const auto out = renderSamples (*engine, 48000 * 5);
    // A 4000 ms decay reaches the envelope's end (1e-6, 120 dB down) after 8 s; with 8000 ms it
    // would still be at -30 dB after 4 s. Measure the envelope's fall from 1 s to 2 s: 15 dB.
    auto rms = [&] (int from)
    {
        double sum = 0.0;
        // The window of 4800 samples holds 5.5 cycles of 55 Hz, a whole number of half cycles, so
        // the wave's position in the window hardly affects the level.
        for (int i = from; i < from + 4800; ++i)
            sum += static_cast<double> (out[static_cast<size_t> (i)]) * out[static_cast<size_t> (i)];
        return 10.0 * std::log10 (sum / 4800.0);
    };
    EXPECT_NEAR (rms (48000) - rms (96000), 15.0, 0.5);
}

TEST (KickEngine, CaptureHoldsTheFirst160MillisecondsOfTheHit)
{
    auto engine = makeEngine();
    td::HitCapture capture;
    EXPECT_FALSE (engine->copyLastHitCapture (capture));

    engine->triggerKick (48, 127, 0, stopped, false);
    // The render must outlast the capture, which is 0.160 * 48000 = 7680 samples long.
    const auto out = renderSamples (*engine, 9000);
    ASSERT_TRUE (engine->copyLastHitCapture (capture));
    EXPECT_EQ (capture.length, 7680);
    EXPECT_NEAR (capture.baseFrequency, 32.7032f, 0.001f);
    EXPECT_FALSE (capture.hasSample);
    EXPECT_FLOAT_EQ (capture.graftTime, 24.0f);
    ASSERT_EQ (capture.samples.size(), 7680u);
    for (int i = 0; i < 7680; i += 97)
        EXPECT_EQ (capture.samples[static_cast<size_t> (i)], out[static_cast<size_t> (i)]);
    EXPECT_EQ (engine->getCaptureCount(), 1);
}

TEST (KickEngine, AVoiceEndsWhenItsLayersAndEmberHaveSettled)
{
    KickParameters params;
    params.kickDecay = 100.0f;
    params.subDecay = 0.25f;
    auto engine = makeEngine (params);
    engine->triggerKick (36, 127, 0, stopped, false);
    int rendered = 0;
    // The 10 s limit makes a voice that never settles fail the check below instead of hanging the
    // test.
    while (engine->isBusy() && rendered < 48000 * 10)
    {
        engine->render (512);
        rendered += 512;
    }
    EXPECT_FALSE (engine->isBusy());
    // The ember (590 ms ring) keeps the voice alive well past the 100 ms body.
    EXPECT_GT (rendered, 48000 / 2);
    // With no voice left, render still has to clear the buffer, or the tail of the last block
    // would be heard again.
    engine->render (64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (engine->getMainBuffer()[i], 0.0f);
}

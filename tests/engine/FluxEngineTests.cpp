/*
 * Checks the per-hit variation engine against a separate double-precision model, then checks
 * single properties such as repeatability, wear, timing range and published offsets. A hit's song
 * position, foot, counter and seed are hashed, the hash starts a random sequence, and the draws
 * are blended and scaled into the hit's offsets and factors. The engine needs prepare and
 * setControls before computeHit. The hit counter belongs to the caller and is passed by reference,
 * so reusing or renewing it decides whether a take continues or repeats.
 */
#include "dsp/FluxEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

namespace
{
using td::FluxAxis;
using td::FluxControls;
using td::FluxEngine;
using td::HitEvent;
using td::TransportInfo;

// Values of repeatMode. While playing, locked hashes the position within the bar, evolve adds the
// bar number, and freeMode adds the running counter to the position within the bar.
constexpr int locked = 0;
constexpr int evolve = 1;
constexpr int freeMode = 2;

//==============================================================================
// An independent model of the variation, in double precision, written from the formulas.
namespace model
{
constexpr uint64_t gamma = 0x9E3779B97F4A7C15ull;

// Mixing part of SplitMix64 only; callers add gamma themselves, hash before each round and draw as
// the step of its state. Unsigned arithmetic wraps modulo 2^64, as the algorithm needs.
uint64_t finalise (uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

/** Each round folds one 32-bit pattern into the running hash; the first round starts from gamma. */
uint64_t hash (std::initializer_list<int64_t> values)
{
    // The rounds are chained, so the order of the values matters: swapping bar and tick gives
    // another hash. The cast to 32 bits turns -1 into 0xFFFFFFFF.
    auto h = gamma;
    for (auto v : values)
        h = finalise ((uint64_t (uint32_t (v)) ^ h) + gamma);
    return h;
}

// Averages three uniform values, which favours the middle, and moves the caller's state on by
// three gammas so that the next draw differs.
double draw (uint64_t& s)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        // The top 24 bits scale to 0 up to just below 1, then to -1 up to just below 1.
        s += gamma;
        sum += double (finalise (s) >> 40) / 16777216.0 * 2.0 - 1.0;
    }
    // The stretch lets draws reach the ends: a mean of 0.75 becomes 0.9, and anything from about
    // 0.833 is clamped to 1.
    return std::clamp (sum / 3.0 * 1.2, -1.0, 1.0);
}

// Takes the state by value, so it yields the first draw of a hash without advancing anything.
double drawFrom (uint64_t s)
{
    return draw (s);
}

// Inputs of the model, with flux in percent and wearSpan in bars; controlsFor hands the same
// values to the engine, except the sample rate, which goes through prepare.
struct Settings
{
    double flux = 100.0, strength = 1.0, position = 1.0, drift = 1.0;
    bool live = false;
    int mode = evolve;
    int seed = 0;
    bool resetOnStop = true;
    double wearAmount = 0.0, wearSpan = 32.0;
    double sampleRate = 48000.0;
};

struct Fields
{
    double pitch, decay, tone, level, attack, beater;
    int timing;
    double beaterLevel, ember, deviation, brightness;
    uint64_t hash;
};

// Recomputes one hit from the settings and transport. The counter goes up when the transport is
// stopped, or in freeMode while playing, and is left alone otherwise.
Fields hit (const Settings& s, int note, int offset, const TransportInfo& t, int& counter)
{
    // 48 ticks to a quarter, so a 4/4 bar has 192 and a 3/4 bar 144.
    const int64_t barTicks = 48 * t.numerator;
    int64_t bar = 0, tick = 0;
    int index = 0;
    double bars = 0.0;

    if (t.playing)
    {
        // The offset within the block is in samples: 333 of them at 120 bpm and 48 kHz add
        // 0.013875 quarters.
        const auto quarters = t.songPositionQuarters + offset * t.tempoBpm / (60.0 * s.sampleRate);
        // Rounding to the tick makes hits that share a nearest tick share a hash. Position 13.37
        // plus that offset is 642.4 ticks, so 642: bar 3, tick 66.
        const auto t48 = (int64_t) std::llround (quarters * 48.0);
        // Floor, not truncation, keeps the tick within the bar before the song start: t48 = -62 in
        // 4/4 gives bar -1 and tick 130.
        bar = (int64_t) std::floor ((double) t48 / (double) barTicks);
        tick = t48 - bar * barTicks;
        // Taken from the full position before the bar is zeroed below, so wear still grows in
        // locked and freeMode.
        bars = (double) t48 / (double) barTicks;

        if (s.mode != evolve)
            bar = 0;
        if (s.mode == freeMode)
            index = counter++;
    }
    else
    {
        // Without a running position bar and tick stay 0, and the counter alone tells successive
        // hits apart, whatever the mode.
        index = counter++;
        bars = s.resetOnStop ? 0.0 : t.songPositionQuarters / t.numerator;
    }

    // Wear runs from 0 before the song start to wearAmount at the span: 6 bars of 12 with amount
    // 0.7 give 0.35.
    const auto w = bars < 0.0 ? 0.0 : std::min (bars / s.wearSpan, 1.0) * s.wearAmount;
    // Note 35 is a foot of its own; any other note hashes as 36.
    const auto foot = note == 35 ? 35 : 36;

    Fields f {};
    f.hash = hash ({ bar, tick, foot, index, s.seed });
    auto state = f.hash;
    // The order of these draws is part of the result: r1 feeds strength, r2 position and r3
    // timing, so swapping two changes the hits.
    const auto r1 = draw (state);
    const auto r2 = draw (state);
    const auto r3 = draw (state);
    // Folds r2 so that its sign is lost: 0 gives -1, 0.25 gives -0.2, and magnitudes from 0.625
    // give 1.
    const auto q = 2.0 * std::min (1.6 * std::abs (r2), 1.0) - 1.0;

    // Raised-cosine blend: x = 0 gives from, 0.5 the midpoint and 1 to, with a flat slope at both
    // ends so that neighbouring segments join smoothly.
    const auto glide = [] (double from, double to, double x) { return from + (to - from) * (1.0 - std::cos (std::numbers::pi * x)) / 2.0; };

    // Drift across the bar, from this bar's value to the next one's. The key holds 1000 in the
    // slot of the foot, so both feet share the curve at the same counter value.
    const auto a = glide (drawFrom (hash ({ bar, 0, 1000, index, s.seed })), drawFrom (hash ({ bar + 1, 0, 1000, index, s.seed })),
                          (double) tick / (double) barTicks);

    const auto beat = tick / 48;
    // The last beat glides towards beat 0 of the next bar, the very key that bar starts from in
    // evolve, so the curve has no jump at the bar line. With a numerator of 1 this applies to each
    // beat.
    const auto nextBeat = beat + 1 < t.numerator ? hash ({ bar, 48 * beat + 48, 1001, index, s.seed }) : hash ({ bar + 1, 0, 1001, index, s.seed });
    // Tick 66 is in beat 1, so it lies (66 - 48) / 48 = 0.375 of the way to the next beat.
    const auto c = glide (drawFrom (hash ({ bar, 48 * beat, 1001, index, s.seed })), drawFrom (nextBeat), (double) (tick - 48 * beat) / 48.0);

    // The weights sum to 1 and the 1.6 widens the blend before the clamp: r1 = 0.5 and a = 0.2
    // give 1.6 x 0.395 = 0.632.
    const auto p1 = std::clamp (1.6 * (0.65 * r1 + 0.35 * a), -1.0, 1.0);
    auto p2 = std::clamp (1.6 * (0.75 * c + 0.25 * r3), -1.0, 1.0);
    // Live hits cannot come early, so -1 to 1 is mapped onto 0 to 1; a draw of 0 then means half
    // the maximum delay.
    if (s.live)
        p2 = (p2 + 1.0) / 2.0;

    const auto amount = s.flux / 100.0;
    // Depths of the strength, position and timing parts: flux 73 with strength 0.8 gives 0.584.
    const auto hs = amount * s.strength, ip = amount * s.position, jd = amount * s.drift;

    f.pitch = -15.0 * w + 45.0 * ip * q;
    // Wear and flux multiply here but add in the pitch, so removing wear takes a division for
    // decay and a subtraction for pitch.
    f.decay = (1.0 + 0.1 * w) * (1.0 - 0.25 * ip * q);
    f.tone = 0.3 * (0.4 * ip * q + 0.6 * hs * p1);
    f.level = 4.0 * hs * p1;
    // Opposite sign to the level: a stronger hit is louder and has a shorter attack.
    f.attack = -8.0 * hs * p1;
    f.beater = 1.0 + 0.3 * hs * p1;
    f.deviation = ip * q;
    // Up to 12 ms either way at full depth, which is 576 samples at 48 kHz.
    f.timing = (int) std::llround (12.0 * jd * p2 * 0.001 * s.sampleRate);
    // This field and the next two depend on wear alone and ignore flux.
    f.beaterLevel = 2.0 * w;
    f.ember = 1.0 + 0.3 * w;
    f.brightness = 0.15 * w;
    return f;
}
} // namespace model

//==============================================================================
TransportInfo playingAt (double quarters, int numerator = 4, double tempo = 120.0)
{
    return { true, quarters, tempo, numerator };
}

TransportInfo stoppedAt (double quarters, int numerator = 4)
{
    return { false, quarters, 120.0, numerator };
}

FluxControls controlsFor (const model::Settings& s)
{
    FluxControls c;
    c.flux = (float) s.flux;
    c.strength = (float) s.strength;
    c.position = (float) s.position;
    c.drift = (float) s.drift;
    c.live = s.live;
    c.repeatMode = s.mode;
    c.globalSeed = s.seed;
    c.wearResetOnStop = s.resetOnStop;
    c.wearAmount = (float) s.wearAmount;
    c.wearSpan = (float) s.wearSpan;
    return c;
}

/** Engine prepared at 48 kHz with the given flux, mode and seed; no wear. */
struct Rig
{
    // Controls not named here keep the defaults of FluxControls.
    explicit Rig (float flux = 100.0f, int mode = evolve, int seed = 0, bool live = false)
    {
        engine.prepare (48000.0);
        FluxControls c;
        c.flux = flux;
        c.repeatMode = mode;
        c.globalSeed = seed;
        c.live = live;
        engine.setControls (c);
    }

    HitEvent hit (const TransportInfo& t, int note = 36, int offset = 0)
    {
        HitEvent h;
        engine.computeHit (note, offset, t, counter, h);
        return h;
    }

    FluxEngine engine;
    // Carried from hit to hit; a new Rig starts again at 0, which is how the tests replay a take.
    int counter = 0;
};

/** Every variation field, for whole-hit comparisons. */
std::vector<double> fieldsOf (const HitEvent& h)
{
    // The order matters to callers: the counter test reads index 3 as the level offset. The hash
    // loses its low bits as a double, so tests that need it exact compare h.hash itself.
    return { h.pitchOffsetCents,
             h.decayFactor,
             h.toneOffset,
             h.levelOffsetDb,
             h.attackOffsetMs,
             h.beaterFactor,
             (double) h.timingOffsetSamples,
             h.beaterLevelOffsetDb,
             h.emberFactor,
             (double) h.hash,
             h.positionDeviation,
             h.beaterBrightnessOffset };
}

//==============================================================================
TEST (FluxHash, FollowsTheChainedFinaliser)
{
    // Anchors the model's finaliser to the published first SplitMix64 output for seed 0.
    ASSERT_EQ (model::finalise (model::gamma), 0xE220A8397B1DCDAFull);

    struct Row
    {
        int32_t a, b, c, d, e;
    };
    // Covers negative bars, the reserved 1000 and 1001 keys and both ends of the 32-bit range.
    const Row rows[] = { { 0, 0, 0, 0, 0 },   { 3, 96, 36, 0, 0 },     { 0, 0, 1000, 7, 9999 },
                         { -1, 0, 35, 0, 0 }, { -2, 47, 1001, 12, 1 }, { INT32_MIN, INT32_MAX, -1, 1, 2 } };

    for (const auto& r : rows)
        EXPECT_EQ (td::hitHash (r.a, r.b, r.c, r.d, r.e), model::hash ({ r.a, r.b, r.c, r.d, r.e }))
            << r.a << ' ' << r.b << ' ' << r.c << ' ' << r.d << ' ' << r.e;

    // Negative values enter as their 32-bit pattern, not sign-extended.
    EXPECT_EQ (td::hitHash (-1, 0, 0, 0, 0), model::hash ({ 0xFFFFFFFFll, 0, 0, 0, 0 }));
}

TEST (FluxRandom, MeanOfThreeDrawsStretchedAndClamped)
{
    // Without these flags a generator stuck near the middle would still pass the range checks.
    bool reachedHigh = false, reachedLow = false;

    for (uint64_t i = 0; i < 20000; ++i)
    {
        const auto start = model::hash ({ (int64_t) i, 0, 0, 0, 0 });
        auto engineState = start;
        auto modelState = start;

        const auto value = td::nextFluxRandom (engineState);
        EXPECT_NEAR (value, model::draw (modelState), 1.0e-6);
        EXPECT_EQ (engineState, start + 3 * model::gamma); // advanced by three steps
        // The by-value form must return exactly the first draw of the advancing form.
        EXPECT_EQ (td::fluxRandom (start), value);
        ASSERT_GE (value, -1.0f);
        ASSERT_LE (value, 1.0f);

        reachedHigh = reachedHigh || value > 0.9f;
        reachedLow = reachedLow || value < -0.9f;
    }

    EXPECT_TRUE (reachedHigh);
    EXPECT_TRUE (reachedLow);
}

//==============================================================================
TEST (FluxEngine, MatchesTheModelAcrossModesFeetAndPositions)
{
    struct Position
    {
        TransportInfo transport;
        int offset;
    };
    // Includes bar lines, a position before the song start and several meters. At 2.99 quarters in
    // 1/4 the hit is at 143.52 ticks, which rounds to 144 and so lands in bar 3 at tick 0.
    const Position positions[] = {
        { playingAt (0.0), 0 },     { playingAt (8.0), 0 },  { playingAt (13.37), 333 },        { playingAt (23.9), 1111 },
        { playingAt (-1.3), 40 },   { playingAt (64.0), 0 }, { playingAt (10.2, 3, 97.0), 77 }, { playingAt (40.6, 7, 174.0), 901 },
        { playingAt (2.99, 1), 0 }, { stoppedAt (0.0), 0 },  { stoppedAt (91.0, 3), 500 },
    };

    // The factors all differ, so using one in place of another shows. With resetOnStop off, the
    // stopped position of 91 quarters in 3/4 is past the 12-bar span and gets the full wear of
    // 0.7.
    model::Settings base;
    base.flux = 73.0;
    base.strength = 0.8;
    base.position = 1.3;
    base.drift = 0.6;
    base.seed = 4242;
    base.resetOnStop = false;
    base.wearAmount = 0.7;
    base.wearSpan = 12.0;

    for (const auto sampleRate : { 48000.0, 44100.0 })
        for (const auto mode : { locked, evolve, freeMode })
            for (const auto live : { false, true })
                for (const auto note : { 35, 36, 52 })
                {
                    auto s = base;
                    s.mode = mode;
                    s.live = live;
                    s.sampleRate = sampleRate;

                    FluxEngine engine;
                    engine.prepare (sampleRate);
                    engine.setControls (controlsFor (s));
                    // Both counters run on through all positions, so a missed or extra increment
                    // also spoils the hashes of later counter-driven hits.
                    int engineCounter = 5, modelCounter = 5;

                    for (const auto& p : positions)
                    {
                        HitEvent h;
                        engine.computeHit (note, p.offset, p.transport, engineCounter, h);
                        const auto e = model::hit (s, note, p.offset, p.transport, modelCounter);

                        SCOPED_TRACE (testing::Message() << "sr " << sampleRate << " mode " << mode << " live " << live << " note " << note << " pos "
                                                         << p.transport.songPositionQuarters << (p.transport.playing ? " playing" : " stopped"));
                        EXPECT_EQ (h.hash, e.hash);
                        EXPECT_NEAR (h.pitchOffsetCents, e.pitch, 1.0e-3);
                        EXPECT_NEAR (h.decayFactor, e.decay, 1.0e-5);
                        EXPECT_NEAR (h.toneOffset, e.tone, 1.0e-5);
                        EXPECT_NEAR (h.levelOffsetDb, e.level, 1.0e-4);
                        EXPECT_NEAR (h.attackOffsetMs, e.attack, 1.0e-4);
                        EXPECT_NEAR (h.beaterFactor, e.beater, 1.0e-5);
                        // Float and double may round to neighbouring samples, hence one sample of
                        // tolerance.
                        EXPECT_NEAR (h.timingOffsetSamples, e.timing, 1);
                        EXPECT_NEAR (h.beaterLevelOffsetDb, e.beaterLevel, 1.0e-5);
                        EXPECT_NEAR (h.emberFactor, e.ember, 1.0e-5);
                        EXPECT_NEAR (h.positionDeviation, e.deviation, 1.0e-5);
                        EXPECT_NEAR (h.beaterBrightnessOffset, e.brightness, 1.0e-5);
                        EXPECT_EQ (engineCounter, modelCounter);
                    }
                }
}

TEST (FluxEngine, NoFluxAndNoWearLeaveEveryFieldNeutral)
{
    const TransportInfo transports[] = { playingAt (0.0), playingAt (37.7, 3), stoppedAt (12.0) };

    for (const auto mode : { locked, evolve, freeMode })
        for (const auto live : { false, true })
        {
            // A nonzero seed and both timing styles make sure that zero depth, not a lucky draw,
            // yields the neutral values; the checks are exact.
            Rig rig (0.0f, mode, 17, live);

            for (const auto& t : transports)
                for (const auto note : { 35, 36 })
                {
                    const auto h = rig.hit (t, note, 123);
                    EXPECT_EQ (h.pitchOffsetCents, 0.0f);
                    EXPECT_EQ (h.decayFactor, 1.0f);
                    EXPECT_EQ (h.toneOffset, 0.0f);
                    EXPECT_EQ (h.levelOffsetDb, 0.0f);
                    EXPECT_EQ (h.attackOffsetMs, 0.0f);
                    EXPECT_EQ (h.beaterFactor, 1.0f);
                    EXPECT_EQ (h.timingOffsetSamples, 0);
                    EXPECT_EQ (h.beaterLevelOffsetDb, 0.0f);
                    EXPECT_EQ (h.emberFactor, 1.0f);
                    EXPECT_EQ (h.positionDeviation, 0.0f);
                    EXPECT_EQ (h.beaterBrightnessOffset, 0.0f);
                }
        }
}

TEST (FluxEngine, LockedRepeatsEveryBarWhileEvolveChangesAndReplays)
{
    // First beats of bars 3 and 7 in 4/4.
    const auto bar3 = playingAt (8.0);
    // Song bars count from 0, so quarters 8 and 24 are bars 2 and 6 in the hash.
    const auto bar7 = playingAt (24.0);

    Rig lockedRig (100.0f, locked);
    EXPECT_EQ (fieldsOf (lockedRig.hit (bar3)), fieldsOf (lockedRig.hit (bar7)));

    Rig evolveRig (100.0f, evolve);
    const auto first = evolveRig.hit (bar3);
    const auto second = evolveRig.hit (bar7);
    EXPECT_NE (first.hash, second.hash);
    EXPECT_NE (first.levelOffsetDb, second.levelOffsetDb);
    EXPECT_NE (first.pitchOffsetCents, second.pitchOffsetCents);

    // A new engine with the same controls has to reproduce both hits, so nothing may depend on
    // hits played earlier.
    Rig replay (100.0f, evolve);
    EXPECT_EQ (fieldsOf (replay.hit (bar3)), fieldsOf (first));
    EXPECT_EQ (fieldsOf (replay.hit (bar7)), fieldsOf (second));

    // Position-driven modes leave the counter alone while playing.
    EXPECT_EQ (lockedRig.counter, 0);
    EXPECT_EQ (evolveRig.counter, 0);
}

TEST (FluxEngine, CounterDrivenHitsDifferAndRepeatFromAFreshCounter)
{
    struct Case
    {
        int mode;
        TransportInfo transport;
    };
    // The transport stays the same for all six hits, leaving the counter as the only thing that
    // can vary them.
    const Case cases[] = { { freeMode, playingAt (8.0) }, { locked, stoppedAt (8.0) }, { evolve, stoppedAt (8.0) }, { freeMode, stoppedAt (8.0) } };
    constexpr int hits = 6;

    for (const auto& c : cases)
    {
        Rig rig (100.0f, c.mode);
        std::vector<std::vector<double>> take;
        std::set<uint64_t> hashes;

        for (int i = 0; i < hits; ++i)
        {
            const auto h = rig.hit (c.transport);
            take.push_back (fieldsOf (h));
            hashes.insert (h.hash);
        }

        EXPECT_EQ (rig.counter, hits) << "mode " << c.mode;
        EXPECT_EQ ((int) hashes.size(), hits) << "mode " << c.mode;

        // Hashes are compared across the whole take, but levels only with the hit before, since
        // clamped or rounded draws could coincide.
        for (int i = 1; i < hits; ++i)
            EXPECT_NE (take[(size_t) i][3], take[(size_t) i - 1][3]) << "level offset, mode " << c.mode;

        Rig fresh (100.0f, c.mode);
        for (int i = 0; i < hits; ++i)
            EXPECT_EQ (fieldsOf (fresh.hit (c.transport)), take[(size_t) i]) << "mode " << c.mode;
    }
}

TEST (FluxEngine, WearGrowsWithSongBarsUpToTheSpan)
{
    struct Row
    {
        TransportInfo transport;
        bool resetOnStop;
        float amount, span;
        double w;
    };
    // w is bars / span x amount after clamping: 64 quarters in 4/4 are 16 bars, so a span of 32
    // and an amount of 0.5 give 0.25.
    const Row rows[] = {
        { playingAt (64.0), true, 1.0f, 32.0f, 0.5 },                                                  // bar 16 of 32
        { playingAt (128.0), true, 1.0f, 32.0f, 1.0 },                                                 // bar 32: full targets
        { playingAt (400.0), true, 1.0f, 32.0f, 1.0 },   { playingAt (-8.0), true, 1.0f, 32.0f, 0.0 }, // pre-roll
        { playingAt (48.0, 3), true, 1.0f, 32.0f, 0.5 },                                               // 16 bars of 3/4
        { playingAt (64.0), true, 0.5f, 32.0f, 0.25 },   { playingAt (64.0), true, 1.7f, 32.0f, 0.5 }, // amount clamped to 1
        { playingAt (8.0), true, 1.0f, 2.0f, 0.5 },                                                    // span clamped to 4 bars
        { stoppedAt (64.0), true, 1.0f, 32.0f, 0.0 },                                                  // reset on stop
        { stoppedAt (64.0), false, 1.0f, 32.0f, 0.5 },
    };

    for (const auto& r : rows)
    {
        FluxEngine engine;
        engine.prepare (48000.0);
        FluxControls c;
        // Flux off leaves wear as the only source of the offsets; w = 0.5 then means -7.5 cents, a
        // decay factor of 1.05 and +1 dB of beater.
        c.flux = 0.0f;
        c.wearAmount = r.amount;
        c.wearSpan = r.span;
        c.wearResetOnStop = r.resetOnStop;
        engine.setControls (c);

        int counter = 0;
        HitEvent h;
        engine.computeHit (36, 0, r.transport, counter, h);

        SCOPED_TRACE (testing::Message() << "position " << r.transport.songPositionQuarters << " w " << r.w);
        EXPECT_NEAR (h.pitchOffsetCents, -15.0 * r.w, 1.0e-5);
        EXPECT_NEAR (h.decayFactor, 1.0 + 0.1 * r.w, 1.0e-6);
        EXPECT_NEAR (h.beaterLevelOffsetDb, 2.0 * r.w, 1.0e-6);
        EXPECT_NEAR (h.emberFactor, 1.0 + 0.3 * r.w, 1.0e-6);
        EXPECT_NEAR (h.beaterBrightnessOffset, 0.15 * r.w, 1.0e-6);

        // Holds the wear part of the latest hit, and with no flux it must equal the hit's own
        // fields exactly.
        const auto& wear = engine.getWear();
        EXPECT_EQ (wear.pitchCents, h.pitchOffsetCents);
        EXPECT_EQ (wear.decayFactor, h.decayFactor);
        EXPECT_EQ (wear.beaterLevelDb, h.beaterLevelOffsetDb);
        EXPECT_EQ (wear.emberFactor, h.emberFactor);
        EXPECT_EQ (wear.beaterBrightnessOct, h.beaterBrightnessOffset);
    }
}

TEST (FluxEngine, LiveHitsAreOnlyLateStudioHitsSpreadBothWays)
{
    constexpr int hits = 400;

    for (const auto flux : { 100.0f, 50.0f })
        for (const auto live : { false, true })
        {
            // freeMode advances the counter, so each of the 400 hits gets its own draws.
            Rig rig (flux, freeMode, 3, live);
            // 12 ms scaled by flux: 576 samples at 100 % and 288 at 50 %.
            const auto limit = (int) std::llround (0.012 * flux / 100.0 * 48000.0);
            int lowest = limit, highest = -limit;

            for (int i = 0; i < hits; ++i)
            {
                const auto t = rig.hit (playingAt (0.25 * i)).timingOffsetSamples;
                lowest = std::min (lowest, t);
                highest = std::max (highest, t);
            }

            SCOPED_TRACE (testing::Message() << "flux " << flux << (live ? " live" : " studio"));
            EXPECT_LE (highest, limit);
            // A quarter of the limit shows real spread; results stuck near 0 would pass the upper
            // bound alone.
            EXPECT_GT (highest, limit / 4);

            if (live)
            {
                EXPECT_GE (lowest, 0);
            }
            else
            {
                EXPECT_GE (lowest, -limit);
                EXPECT_LT (lowest, -limit / 4);
            }
        }
}

TEST (FluxEngine, GlobalSeedChangesEveryHit)
{
    Rig seed0 (100.0f, evolve, 0);
    Rig seed1 (100.0f, evolve, 1);

    // Half-quarter steps of 24 ticks cover four bars of 4/4, on and off the beat.
    for (int i = 0; i < 32; ++i)
    {
        const auto t = playingAt (0.5 * i);
        const auto a = seed0.hit (t);
        const auto b = seed1.hit (t);
        EXPECT_NE (a.hash, b.hash) << i;
        EXPECT_NE (a.levelOffsetDb, b.levelOffsetDb) << i;
    }
}

TEST (FluxEngine, FeetDifferPerHit)
{
    // The shared bar- and beat-coherent components are checked against the model above;
    // here both feet at one position must still come out different.
    Rig rig (100.0f, evolve);

    for (const auto position : { 0.0, 5.5, 17.25 })
    {
        const auto left = rig.hit (playingAt (position), 35);
        const auto main = rig.hit (playingAt (position), 36);
        const auto tuned = rig.hit (playingAt (position), 55);
        EXPECT_NE (left.hash, main.hash);
        // This value comes only from the hit's own hash, with no bar or beat drift in it, so it
        // has to differ whenever the feet draw differently.
        EXPECT_NE (left.positionDeviation, main.positionDeviation);
        EXPECT_EQ (fieldsOf (tuned), fieldsOf (main)); // tuned keys play with the main foot
    }
}

TEST (FluxEngine, AxisDepthsAndPublishedOffsets)
{
    FluxEngine engine;
    engine.prepare (48000.0);

    // Default factors: every axis but pan goes to full scale at 100 %, pitch to 45 of 150 cents.
    const std::array<float, 8> full { 0.3f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f };
    // Must run before setControls below, which replaces the default factors.
    const auto defaults = engine.axisDepths (100.0f);
    for (size_t i = 0; i < full.size(); ++i)
        EXPECT_NEAR (defaults[i], full[i], 1.0e-6) << i;

    FluxControls c;
    c.flux = 80.0f;
    c.strength = 0.5f;
    c.position = 1.2f;
    c.drift = 0.25f;
    c.repeatMode = freeMode;
    c.wearAmount = 1.0f;
    // The hits below are stopped, so without this the wear would stay 0 and its separation from
    // flux would go unchecked.
    c.wearResetOnStop = false;
    engine.setControls (c);

    const auto depths = engine.axisDepths (80.0f);
    const double b = 0.8, s = 0.5, p = 1.2, d = 0.25;
    // Tone mixes strength and position: 0.6 x 0.4 + 0.4 x 0.96 = 0.624. The sixth entry, pan,
    // stays 0.
    const double expected[] = { 0.3 * b * p, b * p, 0.6 * b * s + 0.4 * b * p, b * s, b * s, 0.0, b * d, b * s };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR (depths[i], expected[i], 1.0e-6) << i;

    int counter = 0;
    for (int i = 0; i < 200; ++i)
    {
        const auto countBefore = engine.publishedHitCount();
        HitEvent h;
        engine.computeHit (36, 0, stoppedAt (4.0 * i), counter, h);
        EXPECT_EQ (engine.publishedHitCount(), countBefore + 1);

        // Wear is on: the pitch and decay axes must show the flux part only.
        const auto& wear = engine.getWear();
        // Strips wear from the hit and divides by each axis's full scale, so 15 cents of flux
        // pitch reads 0.1 and 576 samples of timing read 1.
        const double offsets[] = { (h.pitchOffsetCents - wear.pitchCents) / 150.0,
                                   (h.decayFactor / wear.decayFactor - 1.0) / 0.25,
                                   h.toneOffset / 0.3,
                                   h.levelOffsetDb / 4.0,
                                   h.attackOffsetMs / 8.0,
                                   0.0,
                                   h.timingOffsetSamples / (0.012 * 48000.0),
                                   (h.beaterFactor - 1.0) / 0.3 };

        for (size_t a = 0; a < 8; ++a)
        {
            const auto published = engine.publishedOffset (static_cast<FluxAxis> (a));
            // One sample of the 576 is allowed for timing, because the hit holds a whole number of
            // samples.
            const auto tolerance = a == (size_t) FluxAxis::timing ? 1.0 / 576.0 : 1.0e-4;
            EXPECT_NEAR (published, offsets[a], tolerance) << "axis " << a;
            // No offset may go beyond the depth given for its axis; the small margin is for float
            // rounding.
            EXPECT_LE (std::abs (published), depths[a] + 1.0e-5) << "axis " << a;
        }
    }
}
} // namespace

// The phrase sequencer under a simulated transport: every hit it schedules is caught at the
// engine's hit observer, with its absolute sample, note and velocity.
#include "dsp/KickEngine.h"
#include "phrase/PhraseSequencer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace td
{
namespace
{
constexpr double rate = 48000.0;
constexpr double tempo = 120.0;
// With 48 ticks to a quarter, one tick is 500 samples, a whole number, so expected hit times need
// no rounding unless a phrase starts off the sample grid.
constexpr double samplesPerQuarter = rate * 60.0 / tempo; // 24000
// Lowest key of the phrase zone under the default settings; c3 + style is the key that plays that
// style, for example 60 + 10 = 70 for gallop.
constexpr int c3 = 60;

// Values are indices into phraseCatalogue and also key offsets from the zone base, so they must
// match the catalogue order. Just the styles used here are listed.
enum Style
{
    fourOnFloor = 0,
    rock8 = 1,
    funk16 = 3,
    gallop = 10,
    burst = 11
};

// What one scheduled hit is compared by. Equality covers all three fields, and the stream operator
// lets GoogleTest print a readable list when two runs differ.
struct Hit
{
    int note;
    int velocity;
    int64_t sample;

    friend bool operator== (const Hit&, const Hit&) = default;
    friend std::ostream& operator<< (std::ostream& os, const Hit& h)
    {
        return os << "{note " << h.note << ", velocity " << h.velocity << ", sample " << h.sample << "}";
    }
};

// Appends hits in the order the engine reports them. The tests compare whole vectors, so a wrong
// order fails just like a wrong time. Nothing clears the list between runs.
struct Recorder final : HitObserver
{
    void hitScheduled (const HitEvent& hit) override { hits.push_back ({ hit.note, hit.velocity, hit.nominalTime }); }
    std::vector<Hit> hits;
};

/** A key message at an absolute sample; velocity 0 releases. */
struct KeyAt
{
    int64_t sample;
    int note;
    // The default equals the keyVelocity default of expectedHits, so tests that leave both out
    // compare like with like.
    int velocity = 100;
};

/** The host's transport for the block that starts at a sample. */
using TransportAt = std::function<TransportInfo (int64_t)>;

// A default TransportInfo stands for a host that is not playing, whatever the sample, which leaves
// the sequencer to its free-running clock.
TransportInfo stopped (int64_t)
{
    return {};
}

// Song position grows linearly from the given quarter: playingFrom (1.3) reports 2.3 at sample
// 24000. The sample is counted from the start of a run, so continuing a song in a second run needs
// the position where the first one ended.
TransportAt playingFrom (double quarters, int numerator = 4)
{
    return [=] (int64_t sample) { return TransportInfo { true, quarters + static_cast<double> (sample) / samplesPerQuarter, tempo, numerator }; };
}

// A fresh engine, sequencer and settings for each case, with the recorder attached before anything
// plays. Tests change settings directly; the sequencer sees the change at the next beginBlock.
struct Rig
{
    Rig()
    {
        engine.prepare (rate);
        engine.setHitObserver (&recorder);
        sequencer.prepare (rate);
    }

    /** Runs total samples in blocks; settings may be changed between blocks by beforeBlock. */
    std::vector<Hit> run (const TransportAt& transportAt, std::vector<KeyAt> keys, int64_t total, int blockSize = 512,
                          const std::function<void (int64_t)>& beforeBlock = {})
    {
        for (int64_t start = 0; start < total; start += blockSize)
        {
            // The last block is cut to what remains, so exactly total samples are run: 1000
            // samples in blocks of 512 give 512 and 488.
            const int n = static_cast<int> (std::min<int64_t> (blockSize, total - start));
            // Called ahead of beginBlock, so a setting changed here already counts for the block
            // that starts at this sample.
            if (beforeBlock)
                beforeBlock (start);
            sequencer.beginBlock (transportAt (start), settings, false);
            // Keys are picked by the half-open range from start to start + n, so each is delivered
            // in exactly one block, at its offset within it. Keys sharing a block are handed over
            // in list order, so lists should run in time order.
            for (const auto& key : keys)
                if (key.sample >= start && key.sample < start + n)
                    sequencer.handleKey (key.note, key.velocity, static_cast<int> (key.sample - start));
            // The sequencer closes its block before the engine renders the same n samples, so the
            // phrase hits of this block are handed over before the engine moves past them.
            sequencer.endBlock (n);
            engine.render (n);
        }
        // Returns everything recorded since the rig was built, including hits of earlier runs on
        // the same rig.
        return recorder.hits;
    }

    // The engine must be declared before the sequencer, because members are constructed in
    // declaration order and the sequencer is built from it.
    KickEngine engine;
    PhraseSequencer sequencer { engine };
    PhraseSettings settings;
    Recorder recorder;
};

/** The hits a pattern should produce when its tick 0 lies startSample into the run, cycle after
    cycle, before the sample limit; swing and dynamics from the settings, key velocity 100. */
std::vector<Hit> expectedHits (uint32_t seed, int style, int64_t startSample, int64_t limit, const PhraseSettings& s, int keyVelocity = 100,
                               int64_t firstSample = 0)
{
    // An independent model of the timing and velocity rules; only the pattern itself comes from
    // generatePhrase. A 192-tick style repeats every 96000 samples. Loop-off and release tests
    // reuse limit as the moment the phrase ends.
    std::vector<Hit> hits;
    const auto& spec = phraseCatalogue[static_cast<size_t> (style)];
    const double samplesPerTick = samplesPerQuarter / 48.0;
    for (int64_t cycleStart = startSample; cycleStart < limit; cycleStart += static_cast<int64_t> (spec.lengthTicks * samplesPerTick))
    {
        const auto pattern = generatePhrase (seed, style);
        for (int i = 0; i < pattern.count; ++i)
        {
            const auto& e = pattern.events[static_cast<size_t> (i)];
            // Only the second sixteenth of each eighth swings: ticks 12, 36, 60 and so on leave 12
            // when divided by 24, while 24 or 96 leave 0.
            const bool swings = spec.swing && e.tick % 24 == 12;
            // Full swing delays a hit by 4 ticks, and the delay is rounded to whole ticks: 60
            // percent gives 2.4, so 2 ticks or 1000 samples.
            const double swingTicks = swings ? std::round (s.swingPercent / 100.0 * 4.0) : 0.0;
            const auto sample = cycleStart + static_cast<int64_t> (std::llround ((e.tick + swingTicks) * samplesPerTick));
            // A hit exactly at limit is left out. startSample may be negative when a cycle began
            // before the run; its hits before firstSample are then skipped while the later ones
            // stay.
            if (sample >= limit || sample < firstSample)
                continue;
            // Dynamics stretch or shrink the distance from 64, and 70 percent leaves the written
            // velocity as it is. Key velocity scales the result afterwards, and rounding comes
            // once, at the end, so halves are not rounded twice. A written 111 at 35 percent gives
            // 87.5, hence 88.
            const double shaped = (e.velocity - 64) * (s.dynamicsPercent / 70.0) + 64;
            const int velocity = static_cast<int> (std::clamp (std::round (shaped * keyVelocity / 100.0), 1.0, 127.0));
            // Foot 0 is expected on note 36, the other foot on note 35.
            hits.push_back ({ e.foot == 0 ? 36 : 35, velocity, sample });
        }
    }
    return hits;
}

int64_t samplesAt (double quarters)
{
    return static_cast<int64_t> (std::llround (quarters * samplesPerQuarter));
}
} // namespace

// Each zone is twelve keys wide, one per style. Choice 1 covers 72 to 83, so 83 plays style 11,
// while 71 and 84 lie just outside.
TEST (PhraseSequencer, ZoneDecidesWhichKeysStartPhrases)
{
    struct Case
    {
        int zoneChoice;
        bool enabled;
        int note;
        int expectedPhrase; // -1: not a PHRASE key
    };
    const Case cases[] = {
        { 1, true, 72, fourOnFloor }, { 1, true, 83, burst }, { 1, true, 71, -1 }, { 1, true, 84, -1 },
        { 0, true, 60, fourOnFloor }, { 2, true, 95, burst }, { 2, true, 83, -1 }, { 0, false, 60, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("zone " + std::to_string (c.zoneChoice) + ", note " + std::to_string (c.note));
        Rig rig;
        rig.settings.zoneBase = PhraseSettings::zoneBaseFor (c.zoneChoice);
        rig.settings.enabled = c.enabled;
        // The zone and the enabled flag reach the sequencer only through beginBlock, so it has to
        // come before the key queries. No audio needs rendering for these checks.
        rig.sequencer.beginBlock ({}, rig.settings, false);
        EXPECT_EQ (rig.sequencer.isPhraseKey (c.note), c.expectedPhrase >= 0);
        if (c.expectedPhrase >= 0)
        {
            rig.sequencer.handleKey (c.note, 100, 0);
            EXPECT_EQ (rig.sequencer.getCurrentPhrase(), c.expectedPhrase);
            EXPECT_EQ (rig.sequencer.getCurrentKey(), c.note);
            EXPECT_EQ (rig.sequencer.getLastPlayed(), c.expectedPhrase);
        }
    }
}

TEST (PhraseSequencer, QuantizeModesPlaceThePhraseStartOnTheSongGrid)
{
    struct Case
    {
        const char* what;
        int quantize;
        int numerator;
        double pressQuarters;
        double expectedStart;
    };
    // The cases 1.0e-12 quarters off a grid line are far closer than one sample and must count as
    // on it; plain rounding up would send 2.0 + 1.0e-12 to 2.25. For a press at 5.0, the numerator
    // moves the next bar line from 8.0 to 6.0.
    const Case cases[] = {
        { "SYNC joins the cycle containing the press", 0, 4, 5.5, 4.0 },
        { "SYNC on a cycle boundary", 0, 4, 8.0, 8.0 },
        { "SYNC a hair before the boundary", 0, 4, 8.0 - 1.0e-12, 8.0 },
        { "below SYNC counts as SYNC", -3, 4, 5.5, 4.0 },
        { "OFF starts at the press", 1, 4, 2.01, 2.01 },
        { "1/16 rounds up", 2, 4, 2.01, 2.25 },
        { "1/16 exactly on the grid", 2, 4, 2.0, 2.0 },
        { "1/16 a hair past the grid", 2, 4, 2.0 + 1.0e-12, 2.0 },
        { "1/8 rounds up", 3, 4, 2.01, 2.5 },
        { "BAR in 4/4", 4, 4, 5.0, 8.0 },
        { "BAR in 6/8", 4, 6, 5.0, 6.0 },
        { "BAR on the bar line", 4, 4, 8.0, 8.0 },
        { "above BAR counts as BAR", 9, 4, 1.0, 4.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        rig.settings.quantize = c.quantize;
        // The song starts at the press; four quarters later the phrase has run at least one cycle.
        const int64_t total = samplesAt (c.expectedStart - c.pressQuarters + 4.0);
        const auto hits = rig.run (playingFrom (c.pressQuarters, c.numerator), { { 0, c3 } }, total);
        // Negative when SYNC joins a running cycle: a press at 5.5 in the cycle from 4.0 gives
        // -36000. The hits at -36000 and -12000 are dropped, and those at 12000 and 36000 remain.
        const auto startSample = samplesAt (c.expectedStart - c.pressQuarters);
        // SYNC plays only the hits at or after the press in the first cycle.
        EXPECT_EQ (hits, expectedHits (0, fourOnFloor, startSample, total, rig.settings));
    }
}

// With no song position there is no grid to wait for, so all five quantize modes must give the
// same hits, timed from the press itself.
TEST (PhraseSequencer, StoppedTransportStartsAtThePressInEveryMode)
{
    for (int quantize = 0; quantize <= 4; ++quantize)
    {
        SCOPED_TRACE ("quantize " + std::to_string (quantize));
        Rig rig;
        rig.settings.quantize = quantize;
        // In blocks of 512 this is offset 315 of the block that starts at 29696, so a start
        // snapped to a block edge or to clock zero would show.
        constexpr int64_t press = 30011; // free-running clock already past zero, mid-block
        // Five quarters cover one whole cycle and the first hit of the next, which shows that the
        // phrase loops from the press as well.
        const int64_t total = press + samplesAt (5.0);
        const auto hits = rig.run (stopped, { { press, c3 } }, total);
        EXPECT_EQ (hits, expectedHits (0, fourOnFloor, press, total, rig.settings));
    }
}

// Runs the same keys and song in different block sizes and compares each result with the first, so
// no expected list is needed. Swing, a key change and a release are included because each must
// land on its exact sample wherever the block edges fall.
TEST (PhraseSequencer, HitsDoNotDependOnTheBlockSize)
{
    std::vector<Hit> reference;
    for (const int blockSize : { 512, 1, 17, 64, 2048 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        Rig rig;
        rig.settings.swingPercent = 60.0f;
        const std::vector<KeyAt> keys { { 1000, c3 + funk16, 90 }, { 70001, c3 + gallop, 127 }, { 150000, c3 + gallop, 0 } };
        const auto hits = rig.run (playingFrom (1.3), keys, 170000, blockSize);
        // The first pass only sets the reference. Requiring more than ten hits keeps the later
        // comparisons from passing on near-empty lists.
        if (reference.empty())
        {
            reference = hits;
            ASSERT_GT (reference.size(), 10u);
        }
        EXPECT_EQ (hits, reference);
    }
}

TEST (PhraseSequencer, DynamicsAndKeyVelocityShapeEveryHit)
{
    struct Case
    {
        float dynamics;
        int keyVelocity;
        std::vector<int> expected; // FOUR ON FLOOR at seed 0 is written 110, 109, 111, 111
    };
    const Case cases[] = {
        { 70.0f, 100, { 110, 109, 111, 111 } },  { 70.0f, 127, { 127, 127, 127, 127 } }, // 139.7 and more, clamped
        { 70.0f, 50, { 55, 55, 56, 56 } },                                               // halves away from zero: 54.5 -> 55, 55.5 -> 56
        { 0.0f, 100, { 64, 64, 64, 64 } },       { 0.0f, 1, { 1, 1, 1, 1 } },            // 0.64 rounds to 1 and stays at least 1
        { 35.0f, 100, { 87, 87, 88, 88 } },                                              // 64 + half the distance: 86.5 -> 87, 87.5 -> 88
        { 100.0f, 100, { 127, 127, 127, 127 } },                                         // 129.7 and more, clamped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("dynamics " + std::to_string (c.dynamics) + ", key velocity " + std::to_string (c.keyVelocity));
        Rig rig;
        rig.settings.dynamicsPercent = c.dynamics;
        // Stopping at 3.9 quarters keeps the run inside one cycle, whose repeat would begin at
        // 4.0, so exactly the four written hits are seen.
        const auto hits = rig.run (stopped, { { 0, c3, c.keyVelocity } }, samplesAt (3.9));
        // Must be fatal: the loop below indexes expected by the number of recorded hits.
        ASSERT_EQ (hits.size(), c.expected.size());
        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_EQ (hits[i].velocity, c.expected[i]) << "hit " << i;
    }
}

TEST (PhraseSequencer, SwingMovesOnlyOffBeatSixteenthsOfSwingingStyles)
{
    struct Case
    {
        int style;
        float swing;
        std::vector<int> expectedTicks;
    };
    const Case cases[] = {
        // FUNK 16 at seed 0 is written at 0, 36, 96, 108, 180.
        { funk16, 100.0f, { 0, 40, 96, 112, 184 } },
        { funk16, 50.0f, { 0, 38, 96, 110, 182 } },
        { funk16, 12.5f, { 0, 37, 96, 109, 181 } }, // round (0.5) = 1
        { funk16, 0.0f, { 0, 36, 96, 108, 180 } },
        // ROCK 8 at seed 0 (0, 24, 72, 96) has no swing flag.
        { rock8, 100.0f, { 0, 24, 72, 96 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("style " + std::to_string (c.style) + ", swing " + std::to_string (c.swing));
        Rig rig;
        rig.settings.swingPercent = c.swing;
        // The press is at sample 0 and the run ends just before the next cycle, so each hit's
        // sample is simply its tick times 500. The latest expected one, tick 184, falls at 92000,
        // before the end at 95760.
        const auto hits = rig.run (stopped, { { 0, c3 + c.style } }, samplesAt (3.99));
        ASSERT_EQ (hits.size(), c.expectedTicks.size());
        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_EQ (hits[i].sample, c.expectedTicks[i] * 500) << "hit " << i;
    }
}

TEST (PhraseSequencer, ReleaseAndLoopOffEndThePhrase)
{
    {
        SCOPED_TRACE ("release of the playing key mid-pattern");
        Rig rig;
        // The release at 1.5 quarters lies between the hits at 1 and 2 quarters, so exactly two
        // hits are expected although the run goes on to 8.
        const std::vector<KeyAt> keys { { 0, c3 }, { samplesAt (1.5), c3, 0 } };
        const auto hits = rig.run (stopped, keys, samplesAt (8.0));
        EXPECT_EQ (hits, expectedHits (0, fourOnFloor, 0, samplesAt (1.5), rig.settings));
        EXPECT_EQ (rig.sequencer.getCurrentPhrase(), PhraseSequencer::none);
        EXPECT_EQ (rig.sequencer.getCurrentKey(), PhraseSequencer::none);
    }
    {
        SCOPED_TRACE ("release of another PHRASE key changes nothing");
        Rig rig;
        const std::vector<KeyAt> keys { { 0, c3 }, { samplesAt (1.5), c3 + 1, 0 } };
        const auto hits = rig.run (stopped, keys, samplesAt (8.0));
        EXPECT_EQ (hits, expectedHits (0, fourOnFloor, 0, samplesAt (8.0), rig.settings));
        EXPECT_EQ (rig.sequencer.getCurrentKey(), c3);
    }
    {
        SCOPED_TRACE ("the playing key's release stops it after a zone change or phrases switched off");
        for (const bool switchOff : { false, true })
        {
            Rig rig;
            rig.run (stopped, { { 0, c3 } }, 4096);
            // Key 60 lies outside the moved zone of 72 to 83 in both rounds; the second round also
            // switches phrases off.
            rig.settings.zoneBase = 72;
            rig.settings.enabled = ! switchOff;
            rig.sequencer.beginBlock ({}, rig.settings, false);
            EXPECT_FALSE (rig.sequencer.isPhraseKey (c3));
            EXPECT_FALSE (rig.sequencer.ownsNote (c3, true));
            EXPECT_FALSE (rig.sequencer.ownsNote (c3 + 1, false));
            // A held key stays the sequencer's for its release even when a new press of it no
            // longer would be. Without this the release would go elsewhere and the phrase would
            // keep looping.
            ASSERT_TRUE (rig.sequencer.ownsNote (c3, false));
            rig.sequencer.handleKey (c3, 0, 0);
            EXPECT_EQ (rig.sequencer.getCurrentPhrase(), PhraseSequencer::none);
        }
    }
    {
        SCOPED_TRACE ("loop off with the key held");
        Rig rig;
        rig.settings.loop = false;
        const auto hits = rig.run (stopped, { { 0, c3 } }, samplesAt (8.0));
        // The run is twice as long as the phrase, so a second cycle would show up as extra hits.
        EXPECT_EQ (hits, expectedHits (0, fourOnFloor, 0, samplesAt (4.0), rig.settings));
        EXPECT_EQ (rig.sequencer.getCurrentPhrase(), PhraseSequencer::none);
    }
    {
        SCOPED_TRACE ("a second key drops the first phrase's remaining hits");
        Rig rig;
        // The transport is stopped, so the second phrase starts at its own press instead of
        // waiting for the first one's cycle to end. The run then lasts exactly one cycle of it.
        const std::vector<KeyAt> keys { { 0, c3 }, { samplesAt (1.5), c3 + rock8 } };
        const auto hits = rig.run (stopped, keys, samplesAt (5.5));
        auto expected = expectedHits (0, fourOnFloor, 0, samplesAt (1.5), rig.settings);
        const auto second = expectedHits (0, rock8, samplesAt (1.5), samplesAt (5.5), rig.settings);
        expected.insert (expected.end(), second.begin(), second.end());
        EXPECT_EQ (hits, expected);
        EXPECT_EQ (rig.sequencer.getLastPlayed(), rock8);
    }
}

TEST (PhraseSequencer, SeedAndLockChangesTakeEffectAtTheNextCycle)
{
    Rig rig;
    rig.settings.seed = 0;
    // 96000 samples, which is not a multiple of the 512-sample block: the first cycle boundary
    // falls at offset 256, so the new seed has to take over in the middle of a block.
    const auto cycle = samplesAt (4.0);
    // phrase_seed moves to 77 in the middle of cycle 0; a lock to 5 comes in the middle of cycle 1.
    const auto hits = rig.run (stopped, { { 0, c3 + funk16 } }, 3 * cycle, 512,
                               [&] (int64_t start)
                               {
                                   if (start >= cycle / 2)
                                       rig.settings.seed = 77;
                                   // The settings seed stays at 77 from here on, so the third
                                   // cycle also shows that a lock wins over it.
                                   if (start >= cycle + cycle / 2)
                                       rig.sequencer.getLocks().set (funk16, 5);
                               });

    // rig.settings already holds seed 77 at this point, but expectedHits takes its seed as an
    // argument and reads only swing and dynamics from the settings.
    auto expected = expectedHits (0, funk16, 0, cycle, rig.settings);
    for (const auto& [seed, from] : { std::pair<uint32_t, int64_t> { 77, cycle }, { 5, 2 * cycle } })
    {
        const auto more = expectedHits (seed, funk16, from, from + cycle, rig.settings);
        expected.insert (expected.end(), more.begin(), more.end());
    }
    ASSERT_NE (generatePhrase (0, funk16), generatePhrase (77, funk16)); // the test must be able to tell
    ASSERT_NE (generatePhrase (77, funk16), generatePhrase (5, funk16));
    EXPECT_EQ (hits, expected);
}

// Zero is a real lock and differs from unlocked, so seedFor returns 0 for it and not the fallback
// of 10. A negative value reads back as unlocked. Index 12 is one past the last style: writing it
// does nothing and reading it gives unlocked.
TEST (PhraseSequencer, LocksGiveTheSeedUnlessNegative)
{
    PhraseLocks locks;
    for (int i = 0; i < phraseStyleCount; ++i)
        EXPECT_EQ (locks.get (i), PhraseLocks::unlocked);
    locks.set (3, 4321);
    locks.set (4, 0);
    locks.set (5, -7);
    locks.set (12, 99); // ignored
    EXPECT_EQ (locks.seedFor (3, 10), 4321u);
    EXPECT_EQ (locks.seedFor (4, 10), 0u);
    EXPECT_EQ (locks.get (5), PhraseLocks::unlocked);
    EXPECT_EQ (locks.seedFor (5, 10), 10u);
    EXPECT_EQ (locks.get (12), PhraseLocks::unlocked);
}

TEST (PhraseSequencer, ClockJumpingBackWaitsForTheNextHit)
{
    Rig rig;
    // The song plays from 0 to 2.5 quarters, then the host loops back to 0.5.
    const auto jumpAt = samplesAt (2.5);
    const auto transport = [&] (int64_t sample)
    {
        const double quarters = sample < jumpAt ? sample / samplesPerQuarter : 0.5 + (sample - jumpAt) / samplesPerQuarter;
        return TransportInfo { true, quarters, tempo, 4 };
    };
    const auto total = jumpAt + samplesAt (4.0);
    rig.settings.quantize = 1;
    // Blocks of 500 put the jump at sample 60000 exactly on a block edge. The transport is read
    // only at block starts, so with 512 the sequencer would first see it at 60416.
    const auto hits = rig.run (transport, { { 0, c3 } }, total, 500);

    // Before the jump: hits at 0, 1 and 2. After it, silence until the song reaches 3 again
    // (2.5 quarters later), then the next cycle from 4.
    std::vector<Hit> expected = expectedHits (0, fourOnFloor, 0, jumpAt, rig.settings);
    const auto pattern = generatePhrase (0, fourOnFloor);
    // Song position 3 is 2.5 quarters after the return to 0.5, and position 4 is 3.5 after it. The
    // run ends at 4.5, before the next beat.
    expected.push_back ({ 36, pattern.events[3].velocity, jumpAt + samplesAt (2.5) });
    expected.push_back ({ 36, pattern.events[0].velocity, jumpAt + samplesAt (3.5) });
    EXPECT_EQ (hits, expected);
}

TEST (PhraseSequencer, ClockJumpingForwardFiresTheMissedHitsAtTheCursor)
{
    Rig rig;
    // The song plays from 0 to 1.5 quarters, then jumps to 9.25.
    const auto jumpAt = samplesAt (1.5);
    const auto transport = [&] (int64_t sample)
    {
        const double quarters = sample < jumpAt ? sample / samplesPerQuarter : 9.25 + (sample - jumpAt) / samplesPerQuarter;
        return TransportInfo { true, quarters, tempo, 4 };
    };
    const auto total = jumpAt + samplesAt (1.0);
    // Blocks of 600 place the jump at sample 36000 on a block edge, so the missed hits are due at
    // the first sample of that block.
    const auto hits = rig.run (transport, { { 0, c3 } }, total, 600);

    // Hits 0 and 1 in time; then 2, 3 (cycle 0), 4..7 (cycle 1), 8, 9 (cycle 2) all at the first
    // sample after the jump; then 10 in time.
    const auto pattern = generatePhrase (0, fourOnFloor);
    std::vector<Hit> expected = expectedHits (0, fourOnFloor, 0, jumpAt, rig.settings);
    // Eight hits share one sample but must keep their song order. beat % 4 finds the written hit,
    // since each cycle holds four: beat 9 uses event 1.
    for (int beat = 2; beat <= 9; ++beat)
        expected.push_back ({ 36, pattern.events[static_cast<size_t> (beat % 4)].velocity, jumpAt });
    // The song resumes at 9.25, so beat 10 comes 0.75 quarters later and plays event 2 of the
    // third cycle.
    expected.push_back ({ 36, pattern.events[2].velocity, jumpAt + samplesAt (0.75) });
    EXPECT_EQ (hits, expected);
}

TEST (PhraseSequencer, PublishesPhaseAndStampsTheKey)
{
    Rig rig;
    rig.settings.quantize = 4; // BAR: a press at 1.0 starts at 4.0
    constexpr int64_t press = 7;
    rig.run (playingFrom (1.0), { { press, c3 + rock8 } }, samplesAt (1.0));
    EXPECT_EQ (rig.engine.getNoteOnStamp (c3 + rock8), press + 1);
    // -1.0 marks that no cycle is running. The key is already held and current while the phrase
    // waits for its bar, so the two states have to be read separately.
    EXPECT_EQ (rig.sequencer.getPhaseAtBlockEnd(), -1.0); // the phrase has not begun
    EXPECT_EQ (rig.sequencer.getCurrentKey(), c3 + rock8);

    // The run's last block ends at song position 2.0; continue to 5.0, one quarter into the cycle.
    rig.run (playingFrom (2.0), {}, samplesAt (3.0));
    EXPECT_NEAR (rig.sequencer.getPhaseAtBlockEnd(), 0.25, 1e-9);

    // Phase is the fraction of the cycle and wraps at each repeat: 10.5 - 4.0 = 6.5 quarters,
    // which is 2.5 into the second cycle of four.
    rig.run (playingFrom (5.0), {}, samplesAt (5.5)); // 10.5: 2.5 into the second cycle
    EXPECT_NEAR (rig.sequencer.getPhaseAtBlockEnd(), 2.5 / 4.0, 1e-9);

    rig.run (playingFrom (10.5), { { 0, c3 + rock8, 0 } }, 512);
    EXPECT_EQ (rig.sequencer.getPhaseAtBlockEnd(), -1.0);
    EXPECT_EQ (rig.sequencer.getLastPlayed(), rock8); // kept after the phrase ends
}

// Separates playback state, which prepare clears, from locks and the last played style, which it
// keeps. The checks before prepare make sure there is something to clear.
TEST (PhraseSequencer, PreparationStopsThePhraseAndKeepsLocksAndLastPlayed)
{
    Rig rig;
    rig.sequencer.getLocks().set (2, 99);
    rig.run (stopped, { { 0, c3 + gallop } }, 5000);
    EXPECT_EQ (rig.sequencer.getCurrentPhrase(), gallop);
    EXPECT_GT (rig.sequencer.getFreeRunningClock(), 0.0);

    rig.sequencer.prepare (44100.0);
    EXPECT_EQ (rig.sequencer.getCurrentPhrase(), PhraseSequencer::none);
    EXPECT_EQ (rig.sequencer.getCurrentKey(), PhraseSequencer::none);
    EXPECT_EQ (rig.sequencer.getPattern().count, 0);
    EXPECT_EQ (rig.sequencer.getFreeRunningClock(), 0.0);
    EXPECT_EQ (rig.sequencer.getLastPlayed(), gallop);
    EXPECT_EQ (rig.sequencer.getLocks().get (2), 99);
}

TEST (PhraseSequencer, UnusableHostTempoFallsBackTo120)
{
    // A host reporting tempo 0 or NaN must not stall the block (division by zero): the phrase
    // plays as at the default tempo.
    for (const double badTempo : { 0.0, -30.0, std::nan ("") })
    {
        SCOPED_TRACE (badTempo);
        Rig rig;
        const auto transport = [&] (int64_t) { return TransportInfo { false, 0.0, badTempo, 4 }; };
        const auto hits = rig.run (transport, { { 0, c3 } }, samplesAt (4.0));
        // expectedHits is computed at 120, so equality shows both that the run finishes and that
        // the fallback tempo is the one used.
        EXPECT_EQ (hits, expectedHits (0, fourOnFloor, 0, samplesAt (4.0), rig.settings));
    }
}
} // namespace td

#include "phrase/PhraseGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

namespace td
{
namespace
{
enum Style
{
    fourOnFloor = 0,
    rock8,
    halfTime,
    funk16,
    breakbeat,
    twoStep,
    trap,
    drumAndBass,
    double16,
    doubleTriplet,
    gallop,
    burst
};

std::vector<PhraseEvent> eventsOf (const PhrasePattern& pattern)
{
    return { pattern.events.begin(), pattern.events.begin() + pattern.count };
}

std::string describe (uint32_t seed, int index)
{
    return "seed " + std::to_string (seed) + ", style " + std::to_string (index);
}

// Saved songs replay these exactly; any change to a draw shows up here.
TEST (PhraseGenerator, ReproducesReferencePatterns)
{
    struct Case
    {
        uint32_t seed;
        int index;
        std::vector<PhraseEvent> expected;
    };

    const std::vector<Case> cases {
        { 0, fourOnFloor, { { 0, 0, 110 }, { 48, 0, 109 }, { 96, 0, 111 }, { 144, 0, 111 } } },
        { 0, rock8, { { 0, 0, 114 }, { 24, 0, 88 }, { 72, 0, 93 }, { 96, 0, 114 } } },
        { 0, funk16, { { 0, 0, 111 }, { 36, 0, 59 }, { 96, 0, 111 }, { 108, 0, 74 }, { 180, 0, 74 } } },
        { 0,
          gallop,
          { { 0, 0, 110 },
            { 12, 1, 89 },
            { 24, 0, 90 },
            { 48, 0, 108 },
            { 72, 1, 87 },
            { 84, 0, 94 },
            { 96, 0, 107 },
            { 120, 1, 93 },
            { 132, 0, 91 },
            { 144, 0, 109 } } },
        { 0,
          burst,
          { { 0, 0, 107 },
            { 48, 0, 89 },
            { 96, 0, 111 },
            { 120, 0, 88 },
            { 126, 1, 93 },
            { 132, 0, 86 },
            { 138, 1, 106 },
            { 144, 0, 106 },
            { 150, 1, 107 },
            { 156, 0, 105 } } },
        { 1234, halfTime, { { 0, 0, 107 }, { 156, 0, 95 }, { 192, 0, 113 } } },
        // Attempt 0 is too sparse here; attempt 1 is accepted.
        { 6, halfTime, { { 0, 0, 114 }, { 132, 0, 90 }, { 192, 0, 111 } } },
        // Every attempt is too sparse; the fill fallback is returned.
        { 23, twoStep, { { 0, 0, 113 }, { 36, 0, 80 }, { 132, 0, 96 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (eventsOf (generatePhrase (c.seed, c.index)), c.expected) << describe (c.seed, c.index);
}

TEST (PhraseGenerator, IndexOutsideCatalogueGivesEmptyPattern)
{
    for (auto index : { -1, 12, INT_MIN, INT_MAX })
    {
        EXPECT_EQ (generatePhrase (0, index).count, 0) << index;
        EXPECT_EQ (generatePhrase (4321, index).count, 0) << index;
        EXPECT_EQ (findPhraseSpec (index), nullptr) << index;
    }
}

/** Feet each style must show: alternating within groups, main foot everywhere else. */
void expectFeet (const PhrasePattern& p, int index)
{
    const auto spec = *findPhraseSpec (index);

    switch (index)
    {
        case double16:
        case doubleTriplet:
        {
            // Every step of the roll is present and the feet alternate hit by hit.
            const auto step = index == double16 ? 12 : 8;
            ASSERT_EQ (p.count, 192 / step);

            for (int i = 0; i < p.count; ++i)
            {
                EXPECT_EQ (p.events[(size_t) i].tick, step * i);
                EXPECT_EQ (p.events[(size_t) i].foot, i % 2) << "hit " << i;
            }
            break;
        }

        case gallop:
        {
            // Three hits a beat running main, left, main; a shortened gallop ends with one main hit on beat 4.
            EXPECT_TRUE (p.count == 12 || p.count == 10) << p.count;
            int positionInBeat = 0;

            for (int i = 0; i < p.count; ++i)
            {
                const auto& e = p.events[(size_t) i];
                positionInBeat = (i > 0 && p.events[(size_t) i - 1].tick / 48 == e.tick / 48) ? positionInBeat + 1 : 0;
                EXPECT_EQ (e.foot, positionInBeat % 2) << "tick " << e.tick;
            }

            if (p.count == 10)
            {
                EXPECT_EQ (p.events[9].tick, 144);
            }
            break;
        }

        case burst:
        {
            // Three single hits, then a roll of 4 to 8 from 120 or 144 alternating from the main foot.
            EXPECT_GE (p.count, 7);
            EXPECT_LE (p.count, 11);
            int rollPosition = 0;

            for (int i = 0; i < p.count; ++i)
            {
                const auto& e = p.events[(size_t) i];
                EXPECT_EQ (e.foot, e.tick < 120 ? 0 : rollPosition++ % 2) << "tick " << e.tick;
            }
            break;
        }

        default:
            EXPECT_FALSE (spec.alternatingFeet);

            for (int i = 0; i < p.count; ++i)
                EXPECT_EQ (p.events[(size_t) i].foot, 0) << "tick " << p.events[(size_t) i].tick;
            break;
    }
}

TEST (PhraseGenerator, PatternsKeepTheirInvariantsAcrossSeeds)
{
    std::vector<uint32_t> seeds;

    for (uint32_t s = 0; s < 3000; ++s)
        seeds.push_back (s);

    for (auto s : { 65535u, 65536u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu })
        seeds.push_back (s);

    int globalMinVelocity = 127;
    int globalMaxVelocity = 1;

    for (int index = 0; index < phraseStyleCount; ++index)
    {
        const auto& spec = *findPhraseSpec (index);
        const auto firstPattern = generatePhrase (seeds.front(), index);
        bool seedMatters = false;
        int maxTick = 0;

        for (auto seed : seeds)
        {
            SCOPED_TRACE (describe (seed, index));
            const auto p = generatePhrase (seed, index);

            EXPECT_EQ (p, generatePhrase (seed, index));
            EXPECT_GE (p.count, 3); // the fill fallback keeps even the sparse styles at three hits
            EXPECT_LE (p.count, maxPhraseEvents);

            for (int i = 0; i < p.count; ++i)
            {
                const auto& e = p.events[(size_t) i];

                if (i > 0)
                {
                    EXPECT_LT (p.events[(size_t) i - 1].tick, e.tick);
                }

                EXPECT_LT (e.tick, spec.lengthTicks);
                EXPECT_GE (e.velocity, 52);
                EXPECT_LE (e.velocity, 114);
                maxTick = std::max (maxTick, (int) e.tick);
                globalMinVelocity = std::min (globalMinVelocity, (int) e.velocity);
                globalMaxVelocity = std::max (globalMaxVelocity, (int) e.velocity);
            }

            expectFeet (p, index);
            seedMatters = seedMatters || ! (p == firstPattern);

            if (HasFailure())
                return;
        }

        EXPECT_TRUE (seedMatters) << "the seed has no effect on style " << index;

        // Only the two-bar styles reach into the second bar.
        if (index == halfTime || index == breakbeat)
        {
            EXPECT_GE (maxTick, 192) << index;
        }
        else
        {
            EXPECT_LT (maxTick, 192) << index;
        }
    }

    // The velocity classes are drawn over their full ranges, from the lowest ghost note to the top main kick.
    EXPECT_EQ (globalMinVelocity, 52);
    EXPECT_EQ (globalMaxVelocity, 114);
}

TEST (PhraseGenerator, FourOnFloorIsFourMainKicksOnTheBeats)
{
    std::set<int> velocities;

    for (uint32_t seed = 0; seed < 500; ++seed)
    {
        const auto p = generatePhrase (seed, fourOnFloor);
        ASSERT_EQ (p.count, 4) << seed;

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (p.events[(size_t) i].tick, 48 * i) << seed;
            velocities.insert (p.events[(size_t) i].velocity);
        }
    }

    EXPECT_EQ (velocities, (std::set<int> { 106, 107, 108, 109, 110, 111, 112, 113, 114 }));
}

TEST (PhraseGenerator, HalfTimeCollisionKeepsTheHitAddedFirst)
{
    // The ghost note can land on the tick of the secondary kick (about one seed in eighty);
    // the secondary kick, added first, must be the one that survives.
    for (uint32_t seed = 0; seed < 3000; ++seed)
    {
        const auto p = generatePhrase (seed, halfTime);
        int secondaries = 0;

        for (int i = 0; i < p.count; ++i)
        {
            const auto& e = p.events[(size_t) i];
            const auto secondaryTick = e.tick == 132 || e.tick == 156 || e.tick == 168;

            if (secondaryTick && e.velocity >= 88 && e.velocity <= 96)
                ++secondaries;
        }

        EXPECT_EQ (secondaries, 1) << seed;
    }
}
} // namespace
} // namespace td

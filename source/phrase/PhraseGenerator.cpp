/*
 * Builds a drum pattern from a seed and a style index using integer arithmetic alone.
 * generatePhrase hashes both into a starting state, and runAttempt gives that state to a fresh
 * Recipe, whose style method draws random numbers and appends raw hits to a list. finish then
 * filters, sorts and converts the list into the fixed-size pattern. Patterns with too few hits are
 * retried with new states, and a last run forces extra hits. The order of draws is part of the
 * result: adding, removing or moving one changes what the later draws yield.
 */
#include "PhraseGenerator.h"

#include "dsp/SplitMix64.h"

#include <algorithm>

namespace td
{
namespace
{
// The busiest recipe adds 24 hits, so neither this limit nor maxPhraseEvents cuts a pattern short.
constexpr int maxRawHits = 96;
constexpr uint64_t attemptCount = 4;
constexpr int minAcceptedHits = 3;
constexpr int noGroup = -1;
constexpr int groupCount = 8;

// These three constants enter the attempt seeds, so changing one changes the patterns that
// existing seeds replay.
constexpr uint64_t baseOffset = 0x4B470000ull;
constexpr uint64_t indexStride = 40503ull;
constexpr uint64_t attemptStride = 0xD1B54A32D192ED03ull;

/** MurmurHash3's 64-bit finaliser, used to spread the attempt seeds. */
constexpr uint64_t murmurFinalise (uint64_t z) noexcept
{
    // Each step can be undone, so two different inputs never end in the same state.
    z ^= z >> 33;
    z *= 0xFF51AFD7ED558CCDull;
    z ^= z >> 33;
    z *= 0xC4CEB9FE1A85EC53ull;
    z ^= z >> 33;
    return z;
}

// A velocity range, inclusive at both ends: { 110, 4 } covers 106 to 114.
struct VelocityClass
{
    int centre;
    int spread;
};

constexpr VelocityClass mainKick { 110, 4 };
constexpr VelocityClass secondaryKick { 92, 4 };
constexpr VelocityClass syncopatedKick { 78, 5 };
constexpr VelocityClass ghostNote { 56, 4 };
constexpr VelocityClass accentedRoll { 108, 4 };
constexpr VelocityClass unaccentedRoll { 90, 5 };

/** Every derived draw consumes exactly one generator output, whatever it is used for. */
class PhraseRandom
{
public:
    explicit PhraseRandom (uint64_t initialState) noexcept
        : state (initialState)
    {
    }

    int bit() noexcept { return static_cast<int> (draw() & 1u); }

    // Gives 0 to n - 1. n must be above 0, since the remainder by zero is undefined.
    int below (int n) noexcept { return static_cast<int> (draw() % static_cast<uint64_t> (n)); }

    bool chance (int percent) noexcept { return draw() % 100u < static_cast<uint64_t> (percent); }

    int velocity (VelocityClass v) noexcept
    {
        const auto width = static_cast<uint64_t> (2 * v.spread + 1);
        return v.centre - v.spread + static_cast<int> (draw() % width);
    }

private:
    uint64_t draw() noexcept { return splitmix::next (state); }

    uint64_t state;
};

struct RawHit
{
    int32_t tick;
    int32_t velocity;
    int32_t group;
};

struct WorkingList
{
    std::array<RawHit, maxRawHits> hits {};
    int count = 0;
};

/** Small ordered candidate list; picking removes the chosen entry and keeps the rest in order. */
class Candidates
{
public:
    static constexpr std::size_t capacity = 16;

    template <std::size_t N>
    explicit Candidates (const std::array<int, N>& values) noexcept
    {
        static_assert (N <= capacity);
        std::copy (values.begin(), values.end(), items.begin());
        size = static_cast<int> (N);
    }

    // Needs at least one entry left. With 24, 72, 120, 168 and j = 1 it returns 72 and leaves 24,
    // 120, 168, so a value can't be picked twice. Filling the gap with the last entry instead
    // would change later picks.
    int pickOne (PhraseRandom& random) noexcept
    {
        const auto j = random.below (size);
        const auto value = items[static_cast<std::size_t> (j)];

        for (auto i = j; i + 1 < size; ++i)
            items[static_cast<std::size_t> (i)] = items[static_cast<std::size_t> (i + 1)];

        --size;
        return value;
    }

private:
    std::array<int, capacity> items {};
    int size = 0;
};

/** The picks are all drawn before any of them is added, and used in the order drawn. */
struct Picks
{
    std::array<int, Candidates::capacity> values {};
    int count = 0;

    // k must not exceed the number of candidates. Zero is fine and consumes no draw.
    Picks (Candidates candidates, int k, PhraseRandom& random) noexcept
    {
        for (; count < k; ++count)
            values[static_cast<std::size_t> (count)] = candidates.pickOne (random);
    }

    int operator[] (int i) const noexcept { return values[static_cast<std::size_t> (i)]; }
};

/** Holds everything one attempt needs while running a recipe. */
struct Recipe
{
    PhraseRandom random;
    bool fill;
    WorkingList list {};

    // The velocity is drawn even when the list is full, so the draw sequence never depends on it.
    void add (int tick, VelocityClass v, int group = noGroup) noexcept
    {
        const auto velocity = random.velocity (v);

        if (list.count >= maxRawHits)
            return;

        list.hits[static_cast<std::size_t> (list.count++)] = { tick, velocity, group };
    }

    // A quarter is 48 ticks, so the ticks are fixed and the seed affects only the velocities.
    void fourOnFloor() noexcept
    {
        for (auto tick : { 0, 48, 96, 144 })
            add (tick, mainKick);
    }

    void rock8() noexcept
    {
        add (0, mainKick);
        add (96, mainKick);
        const auto b = random.bit();
        // One or two of the off-beat eighths, which makes three or four hits in total, so this
        // style passes on the first attempt.
        const Picks picks (Candidates (std::array { 24, 72, 120, 168 }), b + 1, random);

        for (int i = 0; i < picks.count; ++i)
            add (picks[i], secondaryKick);
    }

    void halfTime() noexcept
    {
        add (0, mainKick);
        const Picks second (Candidates (std::array { 132, 156, 168 }), 1, random);
        add (second[0], secondaryKick);

        const auto c = random.chance (50);

        // With fill set this hit is certain, so 0, the second kick and 192 give three distinct
        // ticks. That holds even when the ghost lands on the second kick's 132 or 156 and finish
        // drops it.
        if (c || fill)
            add (192, mainKick);

        if (random.bit() == 1)
        {
            // Off-beat eighths of both bars, except those from 48 to 120.
            const Picks ghost (Candidates (std::array { 12, 36, 132, 156, 180, 204, 228, 252, 276, 300, 324, 348, 372 }), 1, random);
            add (ghost[0], ghostNote);
        }
    }

    void funk16() noexcept
    {
        add (0, mainKick);
        add (96, mainKick);
        const auto b = random.bit();
        const Picks picks (Candidates (std::array { 12, 36, 60, 84, 108, 132, 156, 180 }), 2 + b, random);

        for (int i = 0; i < picks.count; ++i)
            add (picks[i], i == 0 ? ghostNote : syncopatedKick);
    }

    void breakbeat() noexcept
    {
        // The fixed hits of both bars come before the optional ones of either. Merging the two
        // loops would reorder the draws.
        for (auto offset : { 0, 192 })
        {
            add (offset, mainKick);
            add (offset + 120, secondaryKick);
        }

        for (auto offset : { 0, 192 })
        {
            const auto n = random.below (3);
            const Picks picks (Candidates (std::array { 24, 36, 132, 156 }), n, random);

            // 24 is a multiple of an eighth and gets the stronger class; 36, 132 and 156 each
            // leave 12 and get the syncopated one.
            for (int i = 0; i < picks.count; ++i)
                add (offset + picks[i], picks[i] % 24 == 0 ? secondaryKick : syncopatedKick);
        }
    }

    void twoStep() noexcept
    {
        add (0, mainKick);
        const auto b = random.bit();
        // Without a pick the bar has only two hits and is rejected. fill raises n to 1, and
        // neither candidate can coincide with 120 or 132, so the count reaches three.
        const auto n = std::max (b, fill ? 1 : 0);
        const Picks picks (Candidates (std::array { 36, 180 }), n, random);
        const auto c = random.chance (30);
        add (c ? 120 : 132, secondaryKick);

        for (int i = 0; i < picks.count; ++i)
            add (picks[i], syncopatedKick);
    }

    void trap() noexcept
    {
        add (0, mainKick);
        add (36, secondaryKick);
        add (120, secondaryKick);
        const auto b = random.bit();
        const Picks picks (Candidates (std::array { 72, 156 }), b, random);

        for (int i = 0; i < picks.count; ++i)
            add (picks[i], syncopatedKick);

        if (random.chance (40))
        {
            const auto rollLength = 2 + random.bit();

            // Steps of 8 ticks are six to the quarter. The longest roll hits 168, 176 and 184,
            // still inside the 192-tick bar.
            for (int i = 0; i < rollLength; ++i)
                add (168 + 8 * i, syncopatedKick);
        }
    }

    void drumAndBass() noexcept
    {
        add (0, mainKick);
        add (120, secondaryKick);
        const auto d = random.below (3);
        // d = 0 leaves just the two fixed hits, so fill forces one pick here too.
        const auto n = std::max (d, fill ? 1 : 0);
        const Picks picks (Candidates (std::array { 12, 36, 132, 180 }), n, random);

        for (int i = 0; i < picks.count; ++i)
            add (picks[i], syncopatedKick);
    }

    void double16() noexcept
    {
        const auto d = random.below (3);

        for (int i = 0; i < 16; ++i)
        {
            // The third accent layout marks steps 0, 3, 6, 8, 11 and 14, a 3-3-2 grouping played
            // twice.
            const auto accented = d == 0 ? i % 4 == 0 : d == 1 ? i % 2 == 0 : (i % 8 == 0 || i % 8 == 3 || i % 8 == 6);
            add (12 * i, accented ? accentedRoll : unaccentedRoll, 0);
        }
    }

    void doubleTriplet() noexcept
    {
        const auto d = random.below (3);

        for (int i = 0; i < 24; ++i)
        {
            // Accents fall on every sixth, third or second hit, so the first two layouts mark
            // quarters and eighths.
            const auto accented = d == 0 ? i % 6 == 0 : d == 1 ? i % 3 == 0 : i % 2 == 0;
            add (8 * i, accented ? accentedRoll : unaccentedRoll, 0);
        }
    }

    void gallop() noexcept
    {
        // The four flags and r are all drawn before any hit is added, so the early return below
        // can't shift them.
        std::array<bool, 4> quick {};

        for (auto& flag : quick)
            flag = random.chance (30);

        const auto r = random.below (100);

        for (int k = 0; k < 4; ++k)
        {
            // In 30 of 100 cases one main kick replaces the last group, leaving 10 hits instead of
            // 12.
            if (k == 3 && r < 30)
            {
                add (144, mainKick);
                return;
            }

            const auto fast = quick[static_cast<std::size_t> (k)];
            // Each quarter is its own group, so its three hits play main, left, main and the next
            // quarter starts on the main foot again.
            add (48 * k, accentedRoll, k);
            add (48 * k + (fast ? 12 : 24), unaccentedRoll, k);
            add (48 * k + (fast ? 24 : 36), unaccentedRoll, k);
        }
    }

    void burst() noexcept
    {
        add (0, mainKick);
        add (48, secondaryKick);
        add (96, mainKick);
        const auto start = random.bit() == 1 ? 120 : 144;
        // Four to eight hits. The latest case, start 144 with n = 8, ends at 144 + 42 = 186, below
        // the bar length of 192.
        const auto n = random.below (5) + 4;
        const auto b = random.bit();
        const auto h = n / 2;

        for (int i = 0; i < n; ++i)
        {
            // Both forms accent n - h hits, the larger half when n is odd. For n = 7 and h = 3, b
            // = 0 accents the last four and b = 1 the first four.
            const auto accented = b == 0 ? i >= h : i < n - h;
            add (start + 6 * i, accented ? accentedRoll : unaccentedRoll, 0);
        }
    }

    void run (int index) noexcept
    {
        // The case numbers must follow the row order of phraseCatalogue, because finish reads the
        // length and foot rule from the row with the same index.
        switch (index)
        {
            case 0:
                fourOnFloor();
                break;
            case 1:
                rock8();
                break;
            case 2:
                halfTime();
                break;
            case 3:
                funk16();
                break;
            case 4:
                breakbeat();
                break;
            case 5:
                twoStep();
                break;
            case 6:
                trap();
                break;
            case 7:
                drumAndBass();
                break;
            case 8:
                double16();
                break;
            case 9:
                doubleTriplet();
                break;
            case 10:
                gallop();
                break;
            case 11:
                burst();
                break;
            default:
                break;
        }
    }
};

PhrasePattern finish (const WorkingList& list, const PhraseSpec& spec) noexcept
{
    // Keep the first hit at each tick inside the pattern, in the order the hits were added.
    std::array<RawHit, maxRawHits> kept {};
    int keptCount = 0;

    for (int i = 0; i < list.count; ++i)
    {
        const auto& hit = list.hits[static_cast<std::size_t> (i)];

        if (hit.tick < 0 || hit.tick >= spec.lengthTicks)
            continue;

        const auto keptEnd = kept.begin() + keptCount;
        const auto taken = std::any_of (kept.begin(), keptEnd, [&] (const RawHit& k) { return k.tick == hit.tick; });

        // The earlier hit wins a shared tick, so recipes add their main hits before the optional
        // ones.
        if (! taken)
            kept[static_cast<std::size_t> (keptCount++)] = hit;
    }

    // Ticks are unique by now, so the sort order is fully determined.
    std::sort (kept.begin(), kept.begin() + keptCount, [] (const RawHit& a, const RawHit& b) { return a.tick < b.tick; });

    PhrasePattern pattern;
    std::array<int, groupCount> hitsPerGroup {};
    const auto count = std::min (keptCount, maxPhraseEvents);

    for (int i = 0; i < count; ++i)
    {
        const auto& hit = kept[static_cast<std::size_t> (i)];
        uint8_t foot = 0;

        // Feet are assigned after sorting and removal, so they alternate in playing order and
        // dropped hits don't count. Ungrouped hits stay on the main foot.
        if (spec.alternatingFeet && hit.group >= 0 && hit.group < groupCount)
            foot = static_cast<uint8_t> (hitsPerGroup[static_cast<std::size_t> (hit.group)]++ % 2);

        auto& event = pattern.events[static_cast<std::size_t> (i)];
        event.tick = static_cast<uint16_t> (hit.tick);
        event.foot = foot;
        // The velocity classes span 52 to 114, so the clamp changes nothing today. It keeps a new
        // class from reaching 0, which MIDI reads as note off.
        event.velocity = static_cast<uint8_t> (std::clamp (hit.velocity, 1, 127));
    }

    pattern.count = static_cast<uint16_t> (count);
    return pattern;
}

PhrasePattern runAttempt (int index, uint64_t state, bool fill) noexcept
{
    Recipe recipe { PhraseRandom (state), fill };
    recipe.run (index);
    return finish (recipe.list, phraseCatalogue[static_cast<std::size_t> (index)]);
}
} // namespace

PhrasePattern generatePhrase (uint32_t seed, int index) noexcept
{
    // This check also protects the unchecked catalogue lookup in runAttempt.
    if (! isValidPhraseIndex (index))
        return {};

    // Unsigned 64-bit arithmetic wraps on overflow, which is well defined and gives the same base
    // on every platform.
    const auto base = static_cast<uint64_t> (seed) * splitmix::golden + static_cast<uint64_t> (index) * indexStride + baseOffset;

    for (uint64_t k = 0; k < attemptCount; ++k)
    {
        const auto pattern = runAttempt (index, murmurFinalise (base + k * attemptStride), false);

        if (pattern.count >= minAcceptedHits)
            return pattern;
    }

    // The fill switch guarantees the sparse styles reach an acceptable count.
    return runAttempt (index, murmurFinalise (base), true);
}
} // namespace td

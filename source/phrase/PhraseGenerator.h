#pragma once

#include "dsp/KeyMap.h"

#include <array>
#include <cstddef>
#include <cstdint>

/** Kick-drum phrases generated on demand from a seed and a style index.

    The generator is a pure function: saved songs and presets keep only seeds and replay the
    patterns from them, so its output must never change. It uses no heap, no locks, no floating
    point and no shared state, which makes it safe to call on the audio thread. */
namespace td
{
inline constexpr int phraseTicksPerQuarter = 48;
inline constexpr int phraseStyleCount = 12;
inline constexpr int maxPhraseEvents = 64;

/** MIDI notes the two feet are played on. */
inline constexpr int phraseMainFootNote = keys::mainFoot;
inline constexpr int phraseLeftFootNote = keys::leftFoot;

/** One hit of a pattern. */
struct PhraseEvent
{
    uint16_t tick = 0;    ///< from the start of the pattern, below the style's length
    uint8_t foot = 0;     ///< 0 main foot, 1 left foot
    uint8_t velocity = 0; ///< 1..127

    friend constexpr bool operator== (const PhraseEvent&, const PhraseEvent&) = default;
};

/** A whole pattern as a fixed-size record, copied by value wherever it is needed.
    Events are in strictly increasing tick order; entries past count are left default. */
struct PhrasePattern
{
    std::array<PhraseEvent, maxPhraseEvents> events {};
    uint16_t count = 0;

    /** Equal when the used events match; entries past count don't take part. */
    friend constexpr bool operator== (const PhrasePattern& a, const PhrasePattern& b) noexcept
    {
        if (a.count != b.count)
            return false;

        for (int i = 0; i < a.count; ++i)
            if (! (a.events[static_cast<std::size_t> (i)] == b.events[static_cast<std::size_t> (i)]))
                return false;

        return true;
    }
};

/** One row of the style catalogue. */
struct PhraseSpec
{
    const char* name;
    int lengthTicks;
    bool swing;           ///< phrase_swing applies when set
    bool alternatingFeet; ///< grouped hits alternate main, left, main ...
};

inline constexpr std::array<PhraseSpec, phraseStyleCount> phraseCatalogue { {
    { "FOUR ON FLOOR", 192, false, false },
    { "ROCK 8", 192, false, false },
    { "HALF TIME", 384, false, false },
    { "FUNK 16", 192, true, false },
    { "BREAKBEAT", 384, true, false },
    { "2-STEP", 192, true, false },
    { "TRAP", 192, false, false },
    { "DnB", 192, false, false },
    { "DOUBLE 16", 192, false, true },
    { "DOUBLE TRIPLET", 192, false, true },
    { "GALLOP", 192, false, true },
    { "BURST", 192, false, true },
} };

constexpr bool isValidPhraseIndex (int index) noexcept
{
    return index >= 0 && index < phraseStyleCount;
}

/** The catalogue row of a style, or nullptr for an index outside 0..11. */
constexpr const PhraseSpec* findPhraseSpec (int index) noexcept
{
    return isValidPhraseIndex (index) ? &phraseCatalogue[static_cast<std::size_t> (index)] : nullptr;
}

/** Builds the pattern of style index for a seed. An index outside 0..11 gives an empty pattern. */
PhrasePattern generatePhrase (uint32_t seed, int index) noexcept;
} // namespace td

/*
 * Turns a held key into kick hits placed at exact samples. beginBlock takes the block's transport
 * and settings and fixes the scale between quarter notes and samples; handleKey, renderHits and
 * endBlock then work on that scale. startPhrase generates a pattern and its start time, renderHits
 * walks it through nextHit and phraseStart until a hit falls beyond the requested range, and
 * endBlock finishes the block and moves the free-running clock on. Key messages need ascending
 * offsets within a block, because renderCursor never moves back and a late hit is placed at the
 * cursor.
 */
#include "PhraseSequencer.h"

#include "dsp/KickEngine.h"

#include <algorithm>
#include <cmath>

namespace td
{
namespace
{
constexpr int zoneBases[] = { 60, 72, 84 };
constexpr double fallbackTempoBpm = 120.0;
constexpr double secondsPerMinute = 60.0;
constexpr int offBeatSixteenth = 12; ///< tick mod 24 of the sixteenths that swing
constexpr int eighthTicks = 24;
constexpr double maxSwingTicks = 4.0; ///< at phrase_swing 100 %
constexpr int writtenDynamics = 70;   ///< phrase_dynamics at which patterns play as written
constexpr int velocityCentre = 64;
constexpr int writtenKeyVelocity = 100;
constexpr double sixteenthQuarters = 0.25;
constexpr double eighthQuarters = 0.5;

// Length of one pattern cycle in quarter notes. The cast comes before the division, so a length
// that is not a whole number of quarters keeps its fraction.
double styleLengthQuarters (int styleIndex) noexcept
{
    const auto* spec = findPhraseSpec (styleIndex);
    return spec != nullptr ? static_cast<double> (spec->lengthTicks) / phraseTicksPerQuarter : 0.0;
}
} // namespace

int PhraseSettings::zoneBaseFor (int zoneChoice) noexcept
{
    return zoneBases[std::clamp (zoneChoice, 0, 2)];
}

int phraseSwingTicks (int styleIndex, int tick, float swingPercent) noexcept
{
    const auto* spec = findPhraseSpec (styleIndex);
    if (spec == nullptr || ! spec->swing || tick % eighthTicks != offBeatSixteenth)
        return 0;
    // At 50 % this is round (0.5 * 4) = 2 ticks. A hit at tick 36 moves (36 mod 24 = 12), one at
    // tick 24 stays.
    return static_cast<int> (std::round (static_cast<double> (swingPercent) / 100.0 * maxSwingTicks));
}

int phraseHitVelocity (int patternVelocity, float dynamicsPercent, int keyVelocity) noexcept
{
    // Dynamics stretch or shrink the distance from 64: velocity 100 at 35 % gives 36 * 0.5 + 64 =
    // 82, and a key velocity of 50 halves that to 41. At 0 % each hit starts from 64.
    const double shaped = (patternVelocity - velocityCentre) * (static_cast<double> (dynamicsPercent) / writtenDynamics) + velocityCentre;
    const double scaled = std::round (shaped * (static_cast<double> (keyVelocity) / writtenKeyVelocity));
    return static_cast<int> (std::clamp (scaled, 1.0, 127.0));
}

//==============================================================================================
PhraseLocks::PhraseLocks() noexcept
{
    for (auto& value : values)
        value.exchange (unlocked);
}

int32_t PhraseLocks::get (int index) const noexcept
{
    if (! isValidPhraseIndex (index))
        return unlocked;
    return values[static_cast<size_t> (index)].load (std::memory_order_relaxed);
}

void PhraseLocks::set (int index, int32_t lockSeed) noexcept
{
    if (isValidPhraseIndex (index))
        values[static_cast<size_t> (index)].exchange (lockSeed < 0 ? unlocked : lockSeed);
}

uint32_t PhraseLocks::seedFor (int index, int phraseSeed) const noexcept
{
    // The lock is read once into a local, so a change from another thread cannot fall between the
    // test and the use. Seed 0 is a valid lock, hence >= 0.
    const int32_t lock = get (index);
    return static_cast<uint32_t> (lock >= 0 ? lock : phraseSeed);
}

//==============================================================================================
PhraseSequencer::PhraseSequencer (KickEngine& engineToDrive) noexcept
    : engine (engineToDrive)
{
}

void PhraseSequencer::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The clock restarts at 0 below, so a start time measured on the old clock would no longer
    // mean anything.
    stopPhrase();
    velocityScale = none;
    nextHit = none;
    phraseStart = 0.0;
    pattern = {};
    freeRunningClock = 0.0;
    renderCursor = 0;
    phaseAtBlockEnd = -1.0;
}

void PhraseSequencer::beginBlock (const TransportInfo& newTransport, const PhraseSettings& newSettings, bool studio) noexcept
{
    transport = newTransport;
    settings = newSettings;
    studioTiming = studio;

    // A tempo of zero or less, or a position that is not a number, would turn every sample offset
    // into a division by zero: such a host report counts as no tempo, or no position.
    if (! std::isfinite (transport.tempoBpm) || transport.tempoBpm <= 0.0)
        transport.tempoBpm = fallbackTempoBpm;
    if (! std::isfinite (transport.songPositionQuarters))
        transport.playing = false;

    // At 120 BPM and 48000 Hz this is 1/24000, so a quarter note lasts 24000 samples.
    quartersPerSample = transport.tempoBpm / secondsPerMinute / sampleRate;
    blockStart = transport.playing ? transport.songPositionQuarters : freeRunningClock;
    renderCursor = 0;
}

bool PhraseSequencer::isPhraseKey (int note) const noexcept
{
    return settings.enabled && note >= settings.zoneBase && note < settings.zoneBase + phraseStyleCount;
}

void PhraseSequencer::handleKey (int note, int velocity, int offset) noexcept
{
    // Hits due before the message belong to the phrase still playing, so they must be placed
    // before its state is replaced or cleared.
    renderHits (offset);
    if (velocity > 0)
        startPhrase (note, velocity, offset);
    else if (currentPhrase != none && note == currentKey)
        stopPhrase();
}

void PhraseSequencer::stopPhrase() noexcept
{
    currentPhrase = none;
    currentKey = none;
}

void PhraseSequencer::startPhrase (int note, int velocity, int offset) noexcept
{
    stopPhrase();
    currentKey = note;
    // The key's distance from the zone base is the style index: note 63 with base 60 plays style
    // 3.
    currentPhrase = note - settings.zoneBase;
    velocityScale = velocity;
    nextHit = 0;
    pattern = generatePhrase (locks.seedFor (currentPhrase, settings.seed), currentPhrase);

    const double pressTime = blockStart + offset * quartersPerSample;
    // Quantizing needs the host's timeline; with the transport stopped the phrase starts at the
    // press.
    phraseStart = transport.playing ? quantizedStart (pressTime, currentPhrase) : pressTime;

    // Joining the song where it is: hits of the current cycle that lie before the press are skipped.
    if (transport.playing && settings.quantize <= static_cast<int> (PhraseQuantize::sync))
        while (nextHit < pattern.count && hitTime (pattern.events[static_cast<size_t> (nextHit)]) < pressTime - quantizeGuard)
            ++nextHit;

    lastPlayed.exchange (currentPhrase);
    engine.stampNoteOn (note, offset);
}

double PhraseSequencer::quantizedStart (double pressTime, int styleIndex) const noexcept
{
    // Rounds up to the grid: a press at 1.1 on a 0.25 grid starts at 1.25. Without the guard, a
    // press a rounding error after 1.0 would wait for 1.25 too.
    const auto nextMultiple = [pressTime] (double grid) { return std::ceil (pressTime / grid - quantizeGuard) * grid; };

    switch (std::clamp (settings.quantize, static_cast<int> (PhraseQuantize::sync), static_cast<int> (PhraseQuantize::bar)))
    {
        case static_cast<int> (PhraseQuantize::sync):
        {
            const double length = styleLengthQuarters (styleIndex);
            // Rounds down, so the start may lie before the press: with a length of 8, a press at
            // 13 gives 8. startPhrase then skips the hits already past.
            return std::floor (pressTime / length + quantizeGuard) * length;
        }
        case static_cast<int> (PhraseQuantize::off):
            return pressTime;
        case static_cast<int> (PhraseQuantize::sixteenth):
            return nextMultiple (sixteenthQuarters);
        case static_cast<int> (PhraseQuantize::eighth):
            return nextMultiple (eighthQuarters);
        default:
        {
            // With a numerator of 4, a press at 5.5 starts at 8. A numerator of zero or less
            // starts at the press instead of dividing by zero.
            const auto bar = static_cast<double> (transport.numerator);
            return bar > 0.0 ? nextMultiple (bar) : pressTime;
        }
    }
}

double PhraseSequencer::hitTime (const PhraseEvent& event) const noexcept
{
    // Swing is read from the current block's settings, so a change also moves hits of the running
    // cycle that are not placed yet.
    const int swing = phraseSwingTicks (currentPhrase, event.tick, settings.swingPercent);
    return static_cast<double> (event.tick + swing) / phraseTicksPerQuarter + phraseStart;
}

void PhraseSequencer::renderHits (int end) noexcept
{
    // Offsets stay doubles until they are known to lie inside the block: after a jump of the host's
    // clock they can be far outside the int range.
    const auto offsetOf = [this] (double quarters) { return std::round ((quarters - blockStart) / quartersPerSample); };

    while (currentPhrase != none)
    {
        if (nextHit < pattern.count)
        {
            const auto& event = pattern.events[static_cast<size_t> (nextHit)];
            const double offset = offsetOf (hitTime (event));
            // The end is exclusive: a hit exactly on it stays pending for the next call.
            if (offset >= end)
                break;

            ++nextHit;
            const int note = event.foot == 0 ? phraseMainFootNote : phraseLeftFootNote;
            const int velocity = phraseHitVelocity (event.velocity, settings.dynamicsPercent, velocityScale);
            // A hit already behind the cursor (the clock jumped forwards) plays at the cursor.
            const int at = offset > renderCursor ? static_cast<int> (offset) : renderCursor;
            engine.triggerKick (note, velocity, at, transport, studioTiming);
            continue;
        }

        // Reached only once the cycle's hits are all placed, so a phrase without loop still counts
        // as playing until its full length has passed. The next start is counted from the old
        // start, not from the block, so cycles do not drift.
        const double nextCycle = phraseStart + styleLengthQuarters (currentPhrase);
        if (offsetOf (nextCycle) >= end)
            break;

        if (! settings.loop)
        {
            stopPhrase();
            break;
        }

        // Every cycle replays the phrase with its seed as it is now, so a new seed or lock is heard
        // from the next cycle on.
        phraseStart = nextCycle;
        nextHit = 0;
        pattern = generatePhrase (locks.seedFor (currentPhrase, settings.seed), currentPhrase);
    }

    renderCursor = std::max (renderCursor, end);
}

void PhraseSequencer::endBlock (int blockLength) noexcept
{
    renderHits (blockLength);
    // This clock advances while the host plays as well, not only when it is stopped.
    freeRunningClock += blockLength * quartersPerSample;

    phaseAtBlockEnd = -1.0;
    if (currentPhrase == none)
        return;

    const double length = styleLengthQuarters (currentPhrase);
    // Negative while a quantized start is still ahead, which leaves the phase at -1. With a length
    // of 8, 10 quarters after the start give 2 / 8 = 0.25.
    const double sincePhraseStart = blockStart + blockLength * quartersPerSample - phraseStart;
    if (sincePhraseStart >= 0.0 && length > 0.0)
        phaseAtBlockEnd = std::fmod (sincePhraseStart, length) / length;
}
} // namespace td

#pragma once

#include "PhraseGenerator.h"
#include "dsp/TransportInfo.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace td
{
class KickEngine;

/** The values of phrase_quantize. Values below sync count as sync, values above bar as bar. */
enum class PhraseQuantize
{
    sync = 0,      ///< join the pattern cycle that contains the press, counted from song position 0
    off = 1,       ///< start at the press
    sixteenth = 2, ///< next 1/16 note
    eighth = 3,    ///< next 1/8 note
    bar = 4        ///< next bar of the time signature's numerator in quarter notes
};

/** The phrase parameters as the block reads them: a plain snapshot the processor fills from the
    parameter tree once per block (audio thread). */
struct PhraseSettings
{
    bool enabled = true;           ///< phrase_enable above 0.5
    int zoneBase = 60;             ///< first PHRASE key: 60, 72 or 84
    int quantize = 0;              ///< phrase_quantize, rounded
    float swingPercent = 0.0f;     ///< phrase_swing, 0..100 %
    float dynamicsPercent = 70.0f; ///< phrase_dynamics, 0..100 %; 70 plays patterns as written
    int seed = 0;                  ///< phrase_seed, rounded; 0..9999
    bool loop = true;              ///< phrase_loop above 0.5

    /** The zone base note for a phrase_zone choice index (0 C3, 1 C4, 2 C5), clamped. */
    static int zoneBaseFor (int zoneChoice) noexcept;

    bool operator== (const PhraseSettings&) const = default;
};

/** Swing offset in ticks of a hit: round (swing / 100 * 4) for the off-beat sixteenths (tick mod
    24 = 12) of a style with the swing flag, else 0. Shared by live playing and the export. */
int phraseSwingTicks (int styleIndex, int tick, float swingPercent) noexcept;

/** A pattern velocity shaped by phrase_dynamics (0..100 %, 70 leaves it as written) and scaled by
    a key velocity (100 leaves it), rounded and clamped to 1..127. */
int phraseHitVelocity (int patternVelocity, float dynamicsPercent, int keyVelocity) noexcept;

/** The twelve phrase locks: -1 unlocked, otherwise the seed the phrase is locked to.

    Threads: written by the message thread (editor, state restore) with single atomic exchanges;
    read by the audio thread at every phrase start and cycle, and by the export. */
class PhraseLocks
{
public:
    static constexpr int32_t unlocked = -1;

    PhraseLocks() noexcept;

    /** Any thread. -1 for an index outside 0..11. */
    int32_t get (int index) const noexcept;

    /** Message thread. A negative value unlocks; an index outside 0..11 is ignored. */
    void set (int index, int32_t lockSeed) noexcept;

    /** The seed phrase index plays with: its lock when it is 0 or more, else phraseSeed. Any thread. */
    uint32_t seedFor (int index, int phraseSeed) const noexcept;

private:
    std::array<std::atomic<int32_t>, phraseStyleCount> values;
};

/** Plays the phrase of a held PHRASE key: places the hits of its pattern on the host's timeline or
    on a free-running clock, with quantize, swing, dynamics and looping, and schedules each through
    KickEngine::triggerKick at its sample in the block. One phrase plays at a time.

    Threads: prepare() runs while the audio thread is idle; beginBlock(), handleKey(),
    renderHits() and endBlock() belong to the audio thread and neither allocate nor lock. The
    locks, last played, playing key and phase may be read from any thread. */
class PhraseSequencer
{
public:
    static constexpr int none = -1;
    static constexpr double quantizeGuard = 1.0e-9; ///< quarter notes; absorbs rounding of host positions

    explicit PhraseSequencer (KickEngine& engineToDrive) noexcept;

    /** Audio thread idle: stops the phrase and restarts the free-running clock. Locks and last
        played are kept. */
    void prepare (double newSampleRate) noexcept;

    /** Audio thread, first thing of every block (at most KickEngine::maxBlockSize samples). */
    void beginBlock (const TransportInfo& transport, const PhraseSettings& settings, bool studio) noexcept;

    /** Audio thread: true when note is one of the twelve PHRASE keys of this block. */
    bool isPhraseKey (int note) const noexcept;

    /** Audio thread: true when a message on note belongs to the sequencer: any message on a
        PHRASE key, and the release of the key whose phrase is playing even when phrase_zone or
        phrase_enable changed since its press, so that a phrase never outlives its key. */
    bool ownsNote (int note, bool press) const noexcept { return isPhraseKey (note) || (! press && currentPhrase != none && note == currentKey); }

    /** Audio thread: a note message on a PHRASE key at a sample offset of the block. A press
        (velocity > 0) starts that key's phrase and drops the one playing; a release (velocity 0)
        of the playing key stops it. Hits due before offset are placed first. */
    void handleKey (int note, int velocity, int offset) noexcept;

    /** Audio thread: schedules every hit due before sample offset end (exclusive). */
    void renderHits (int end) noexcept;

    /** Audio thread: places the rest of the block's hits, advances the free-running clock and
        computes the published phase. */
    void endBlock (int blockLength) noexcept;

    /** Audio thread (current values). */
    int getCurrentPhrase() const noexcept { return currentPhrase; }
    int getCurrentKey() const noexcept { return currentKey; }
    double getPhraseStart() const noexcept { return phraseStart; }
    double getFreeRunningClock() const noexcept { return freeRunningClock; }
    const PhrasePattern& getPattern() const noexcept { return pattern; }

    /** Position in the playing phrase's cycle at the end of the last block, 0..1, or -1 when no
        phrase plays or the phrase has not begun yet (audio thread). */
    double getPhaseAtBlockEnd() const noexcept { return phaseAtBlockEnd; }

    /** Index of the phrase started last, -1 before any. Any thread. */
    int getLastPlayed() const noexcept { return lastPlayed.load (std::memory_order_relaxed); }

    PhraseLocks& getLocks() noexcept { return locks; }
    const PhraseLocks& getLocks() const noexcept { return locks; }

private:
    void startPhrase (int note, int velocity, int offset) noexcept;
    void stopPhrase() noexcept;
    double quantizedStart (double pressTime, int styleLength) const noexcept;
    double hitTime (const PhraseEvent& event) const noexcept;

    KickEngine& engine;
    PhraseLocks locks;
    std::atomic<int> lastPlayed { none };

    double sampleRate = 48000.0;
    TransportInfo transport;
    PhraseSettings settings;
    bool studioTiming = true;

    int currentPhrase = none;
    int currentKey = none;
    int velocityScale = none; ///< key velocity 1..127 of the press
    int nextHit = none;
    double phraseStart = 0.0; ///< quarter notes on the block clock
    PhrasePattern pattern;
    double blockStart = 0.0; ///< quarter notes
    double quartersPerSample = 0.0;
    double freeRunningClock = 0.0; ///< quarter notes since preparation
    int renderCursor = 0;          ///< samples of the block already placed
    double phaseAtBlockEnd = -1.0;
};
} // namespace td

#pragma once

#include "HitEvent.h"
#include "TransportInfo.h"

#include <array>
#include <atomic>
#include <cstdint>

/** FLUX and WEAR: the per-hit variation of the kick and the slow wearing-in of its head.

    Every deviation is a pure function of the hit's musical position (bar and tick at 48 ticks per
    quarter), its foot, a hit index and the global seed, so a song replays the same take. Nothing
    here allocates, locks or reads a clock. */
namespace td
{
inline constexpr int fluxAxisCount = 8;

/** Axis order shared with the editor's flux scope. */
enum class FluxAxis
{
    pitch,
    decay,
    tone,
    level,
    attack,
    pan,
    timing,
    beater
};

/** The values of repeat_mode. */
enum class RepeatMode
{
    locked = 0, ///< every bar repeats the same variation
    evolve = 1, ///< every bar differs, a replay reproduces the take
    free = 2    ///< every hit is new
};

/** Controls snapshot, refreshed by the processor once per block.

    The processor copies the raw parameter values in and rounds the choice/int ones (repeat_mode,
    global_seed) to int, halves away from zero. The range clamps of wear amount and wear span are
    done by FluxEngine::setControls, so values may be passed unclamped. */
struct FluxControls
{
    float flux = 25.0f;    ///< 0..100 %
    float strength = 1.0f; ///< factor; flux_strength / 100 when that parameter exists
    float position = 1.0f; ///< factor; flux_position / 100 when that parameter exists
    float drift = 1.0f;    ///< factor; flux_drift / 100 when that parameter exists
    bool live = false;     ///< the applied timing mode is LIVE: hits may only be late
    int repeatMode = 1;    ///< 0 locked, 1 evolve, 2 and above free
    int globalSeed = 0;    ///< 0..9999
    bool wearResetOnStop = true;
    float wearAmount = 0.0f; ///< wear / 100, clamped to 0..1
    float wearSpan = 32.0f;  ///< bars until the wear is complete, clamped to 4..128

    bool operator== (const FluxControls&) const = default;
};

/** The wear of the most recent hit; w is 0 (new head) .. 1 (fully worn). */
struct WearState
{
    float pitchCents = 0.0f;          ///< w * -15
    float decayFactor = 1.0f;         ///< 1 + 0.1 w
    float beaterLevelDb = 0.0f;       ///< 2 w
    float emberFactor = 1.0f;         ///< 1 + 0.3 w
    float beaterBrightnessOct = 0.0f; ///< 0.15 w
};

/** Five 32-bit values (two's-complement patterns) chained through the SplitMix64 finaliser. */
uint64_t hitHash (int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) noexcept;

/** A bell-shaped value in [-1, 1] from the next three SplitMix64 outputs on state, which
    advances by three steps: the mean of three uniforms, stretched by 1.2 so the extremes are
    reachable. */
float nextFluxRandom (uint64_t& state) noexcept;

/** One draw of nextFluxRandom from a fresh state. */
float fluxRandom (uint64_t state) noexcept;

/** Threads: prepare, setControls and computeHit belong to the audio thread. axisDepths and the
    published scope values (publishedHitCount, publishedOffset) may be read from any thread
    without locks; they are relaxed atomics, so a reader may see the offsets of a hit before its
    count or mix two consecutive hits, which a display tolerates. */
class FluxEngine
{
public:
    FluxEngine() = default;
    FluxEngine (const FluxEngine&) = delete;
    FluxEngine& operator= (const FluxEngine&) = delete;

    /** Takes the sample rate for the timing offset and for the hit's musical position. */
    void prepare (double newSampleRate) noexcept;

    /** Per-block snapshot of the controls; clamps wear amount to 0..1 and wear span to 4..128. */
    void setControls (const FluxControls& newControls) noexcept;

    const FluxControls& getControls() const noexcept { return controls; }

    /** Fills the variation and wear fields of hit (pitch, decay, tone, level, attack, beater,
        timing, beater level, ember, hash, position deviation, beater brightness) for a note
        starting offsetInBlock samples into the block described by transport.

        freeRunningHitCounter is the processor's counter (0 after every preparation); it is
        used as the hit index and incremented in FREE mode and whenever the transport is
        stopped. Every other field of hit is left alone. */
    void computeHit (int note, int offsetInBlock, const TransportInfo& transport, int& freeRunningHitCounter, HitEvent& hit) noexcept;

    /** The largest deviation of each axis relative to its full scale, for fluxPercent (0..100)
        and the current strength, position and drift factors. Callable from any thread. */
    std::array<float, fluxAxisCount> axisDepths (float fluxPercent) const noexcept;

    /** The wear of the last computed hit (audio thread). */
    const WearState& getWear() const noexcept { return wear; }

    /** Counts computed hits; wraps after 2^32. Any thread. */
    int publishedHitCount() const noexcept { return hitCount.load (std::memory_order_relaxed); }

    /** The last hit's signed deviation on an axis relative to the axis's full scale
        (150 cents, 25 % decay, 0.3 tone, 4 dB, 8 ms, pan always 0, 12 ms, 30 % beater), so that
        its magnitude never exceeds axisDepths. Only the FLUX part is shown: the wear's detuning
        and longer decay are left out. Any thread. */
    float publishedOffset (FluxAxis axis) const noexcept { return lastOffsets[static_cast<size_t> (axis)].load (std::memory_order_relaxed); }

private:
    /** Where a hit sits in the music, as the variation reads it. */
    struct MusicalPosition
    {
        int64_t bar = 0;
        int64_t tick = 0; ///< within the bar, 48 per quarter
        int64_t ticksPerBar = 0;
        int numerator = 4;
        int hitIndex = 0;
        double songBars = 0.0; ///< for the wear
    };

    /** The hit's draws: where the beater lands (q), its strength (p1) and its drift (p2), each
        in [-1, 1], and the hash they came from. */
    struct Draws
    {
        float placement = 0.0f;
        float strength = 0.0f;
        float drift = 0.0f;
        uint64_t hash = 0;
    };

    MusicalPosition musicalPosition (int offsetInBlock, const TransportInfo& transport, int& freeRunningHitCounter) const noexcept;
    void updateWear (double songBars) noexcept;
    Draws drawVariation (const MusicalPosition& where, int note) const noexcept;
    void applyVariation (const Draws& draws, HitEvent& hit) noexcept;
    void publish (const std::array<float, fluxAxisCount>& offsets) noexcept;

    FluxControls controls;
    double sampleRate = 48000.0;
    WearState wear;

    // Read by axisDepths on the message thread.
    std::atomic<float> strength { 1.0f };
    std::atomic<float> position { 1.0f };
    std::atomic<float> drift { 1.0f };

    std::atomic<int> hitCount { 0 };
    std::array<std::atomic<float>, fluxAxisCount> lastOffsets {};
};
} // namespace td

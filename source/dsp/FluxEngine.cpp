/*
 * Turns each triggered hit into small offsets of pitch, decay, tone, level, attack and timing that
 * are repeatable: position, foot and seed are hashed, so the same inputs give the same variation.
 * For one hit, control runs from the song position through slow wear and the random draws to the
 * scaled values written into the HitEvent. The wear state is refreshed before it is applied, and
 * the hit path relies on the sample rate and controls having been set. The controls needed for
 * axisDepths and the last offsets are mirrored in relaxed atomics, apart from the plain state of
 * the hit path.
 */
#include "FluxEngine.h"

#include "KeyMap.h"
#include "SplitMix64.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace td
{
namespace
{
// Divides evenly for straight and triplet grids: a sixteenth is 12 ticks, an eighth triplet 16.
constexpr int ticksPerQuarter = 48;

// Hash "foot" slots of the bar- and beat-coherent components; no real foot uses them, so both
// feet share these components.
constexpr int32_t barComponentSlot = 1000;
// Must differ from barComponentSlot: on a bar's first beat both components hash the same bar, tick
// 0, hit index and seed, so only the slot keeps them independent.
constexpr int32_t beatComponentSlot = 1001;

// Full deviation of each axis at depth 1.
constexpr float pitchScaleCents = 150.0f;
constexpr float decayScale = 0.25f;
constexpr float toneScale = 0.3f;
constexpr float levelScaleDb = 4.0f;
constexpr float attackScaleMs = 8.0f;
constexpr float timingScaleMs = 12.0f;
constexpr float beaterScale = 0.3f;

// Wear targets, reached after wear span bars at wear 100 %.
constexpr float wearPitchCents = -15.0f;
constexpr float wearDecay = 0.1f;
constexpr float wearBeaterLevelDb = 2.0f;
constexpr float wearEmber = 0.3f;
constexpr float wearBrightnessOct = 0.15f;

// Keeps the tick position inside what an int64 can hold even for absurd host positions.
constexpr double maxAbsTicks = 4.0e15;

// Going through uint32_t keeps a negative value from sign-extending: -1 becomes
// 0x00000000ffffffff.
uint64_t pattern (int32_t v) noexcept
{
    return static_cast<uint64_t> (static_cast<uint32_t> (v));
}

// Rounds towards minus infinity, for b > 0. With 192 ticks per bar, tick -1 gives bar -1 and
// leaves tick 191, where plain division would give bar 0 and a negative tick.
int64_t floorDiv (int64_t a, int64_t b) noexcept
{
    auto q = a / b;
    if ((a % b != 0) && (a < 0))
        --q;
    return q;
}

// Phase 0 gives from, 0.5 the midpoint and 1 to; the slope is zero at both ends, so successive
// glides join without a corner.
float cosineGlide (float from, float to, double phase) noexcept
{
    return from + (to - from) * static_cast<float> ((1.0 - std::cos (std::numbers::pi * phase)) * 0.5);
}
} // namespace

// Each field is folded into the hash of those before it, so the argument order matters. Reordering
// the fields changes the variation that a given seed yields.
uint64_t hitHash (int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) noexcept
{
    using splitmix::golden;
    using splitmix::mix;

    auto h = mix ((pattern (a) ^ golden) + golden);
    h = mix ((pattern (b) ^ h) + golden);
    h = mix ((pattern (c) ^ h) + golden);
    h = mix ((pattern (d) ^ h) + golden);
    return mix ((pattern (e) ^ h) + golden);
}

// Averaging three draws favours values near zero, and the factor 1.2 widens the result before the
// clamp: 0.5, 0.2 and -0.1 give 0.24. Advances state by three steps.
float nextFluxRandom (uint64_t& state) noexcept
{
    const auto u1 = splitmix::toBipolar (splitmix::next (state));
    const auto u2 = splitmix::toBipolar (splitmix::next (state));
    const auto u3 = splitmix::toBipolar (splitmix::next (state));
    return std::clamp ((u1 + u2 + u3) / 3.0f * 1.2f, -1.0f, 1.0f);
}

// Takes the state by value, so a hash maps to one fixed number.
float fluxRandom (uint64_t state) noexcept
{
    return nextFluxRandom (state);
}

void FluxEngine::prepare (double newSampleRate) noexcept
{
    // Zero, negative and NaN rates fail this test and leave the previous rate in place.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
}

void FluxEngine::setControls (const FluxControls& newControls) noexcept
{
    controls = newControls;
    // The lower limit of the span also keeps the division in updateWear away from zero.
    controls.wearAmount = std::clamp (controls.wearAmount, 0.0f, 1.0f);
    controls.wearSpan = std::clamp (controls.wearSpan, 4.0f, 128.0f);

    strength.store (controls.strength, std::memory_order_relaxed);
    position.store (controls.position, std::memory_order_relaxed);
    drift.store (controls.drift, std::memory_order_relaxed);
}

// Wear must be updated before applyVariation reads it. Call once per hit, since finding the
// position may advance the caller's counter.
void FluxEngine::computeHit (int note, int offsetInBlock, const TransportInfo& transport, int& freeRunningHitCounter, HitEvent& hit) noexcept
{
    const auto where = musicalPosition (offsetInBlock, transport, freeRunningHitCounter);
    updateWear (where.songBars);
    applyVariation (drawVariation (where, note), hit);
}

FluxEngine::MusicalPosition FluxEngine::musicalPosition (int offsetInBlock, const TransportInfo& transport, int& freeRunningHitCounter) const noexcept
{
    const auto takeCounter = [&freeRunningHitCounter]
    {
        const auto index = freeRunningHitCounter;
        // Wraps instead of overflowing after 2^31 hits.
        freeRunningHitCounter = static_cast<int> (static_cast<uint32_t> (freeRunningHitCounter) + 1u);
        return index;
    };

    MusicalPosition where;
    where.numerator = std::max (1, transport.numerator);
    where.ticksPerBar = static_cast<int64_t> (ticksPerQuarter) * where.numerator;

    if (transport.playing)
    {
        // At 48 kHz and 120 bpm an offset of 24000 samples adds one quarter, or 48 ticks.
        const auto quarters = offsetInBlock / sampleRate * transport.tempoBpm / 60.0 + transport.songPositionQuarters;
        auto ticks = quarters * ticksPerQuarter;
        ticks = std::isfinite (ticks) ? std::clamp (ticks, -maxAbsTicks, maxAbsTicks) : 0.0;

        // Rounding to whole ticks lets hits with tiny position differences share a hash. songBars
        // is taken before the repeat mode clears the bar, so wear still progresses when the
        // pattern repeats.
        const auto t48 = static_cast<int64_t> (std::llround (ticks));
        where.bar = floorDiv (t48, where.ticksPerBar);
        where.tick = t48 - where.bar * where.ticksPerBar;
        where.songBars = static_cast<double> (t48) / static_cast<double> (where.ticksPerBar);

        if (controls.repeatMode <= static_cast<int> (RepeatMode::locked))
        {
            where.bar = 0;
        }
        else if (controls.repeatMode >= static_cast<int> (RepeatMode::free))
        {
            where.bar = 0;
            where.hitIndex = takeCounter();
        }
    }
    else
    {
        where.hitIndex = takeCounter();
        where.songBars = controls.wearResetOnStop ? 0.0 : transport.songPositionQuarters / where.numerator;
    }
    return where;
}

void FluxEngine::updateWear (double songBars) noexcept
{
    // Wear ramps linearly, then holds: bar 8 of a 32-bar span at amount 0.5 gives w = 0.125, hence
    // -1.875 cents. Positions before the song start count as unworn.
    const auto w = songBars < 0.0 ? 0.0f : static_cast<float> (std::clamp (songBars / controls.wearSpan, 0.0, 1.0)) * controls.wearAmount;

    wear.pitchCents = wearPitchCents * w;
    wear.decayFactor = 1.0f + wearDecay * w;
    wear.beaterLevelDb = wearBeaterLevelDb * w;
    wear.emberFactor = 1.0f + wearEmber * w;
    wear.beaterBrightnessOct = wearBrightnessOct * w;
}

FluxEngine::Draws FluxEngine::drawVariation (const MusicalPosition& where, int note) const noexcept
{
    // The hit's own hash. Bars beyond the 32-bit range wrap, as their two's-complement pattern.
    const auto foot = keys::footOf (note);
    const auto seed = controls.globalSeed;
    const auto hitIndex = where.hitIndex;
    const auto tick = where.tick;
    const auto barId = static_cast<int32_t> (where.bar);
    const auto nextBarId = static_cast<int32_t> (where.bar + 1);
    const auto tickId = static_cast<int32_t> (tick);
    const auto h = hitHash (barId, tickId, foot, hitIndex, seed);

    // Per-hit randoms.
    auto state = h;
    // The draw order is part of the result: r1 feeds strength, r2 placement and r3 drift.
    const auto r1 = nextFluxRandom (state);
    const auto r2 = nextFluxRandom (state);
    const auto r3 = nextFluxRandom (state);

    // Bar-coherent component, gliding towards the next bar's value.
    const auto a0 = fluxRandom (hitHash (barId, 0, barComponentSlot, hitIndex, seed));
    const auto a1 = fluxRandom (hitHash (nextBarId, 0, barComponentSlot, hitIndex, seed));
    const auto a = cosineGlide (a0, a1, static_cast<double> (tick) / static_cast<double> (where.ticksPerBar));

    // Beat-coherent component, gliding towards the next beat's value.
    const auto beat = tick / ticksPerQuarter;
    const auto beatStart = beat * ticksPerQuarter;
    const auto beatFraction = static_cast<double> (tick - beatStart) / ticksPerQuarter;
    // The last beat glides to the next bar's first beat, using the hash b0 takes there. In a
    // four-beat bar, tick 150 lies in beat 3 at fraction 0.125, and its target is tick 0 of the
    // next bar.
    const auto b1Hash = beat + 1 < where.numerator
                            ? hitHash (barId, static_cast<int32_t> (beatStart + ticksPerQuarter), beatComponentSlot, hitIndex, seed)
                            : hitHash (nextBarId, 0, beatComponentSlot, hitIndex, seed);
    const auto b0 = fluxRandom (hitHash (barId, static_cast<int32_t> (beatStart), beatComponentSlot, hitIndex, seed));
    const auto c = cosineGlide (b0, fluxRandom (b1Hash), beatFraction);

    Draws draws;
    draws.hash = h;
    // Where the beater lands: -1 dead centre, +1 towards the rim.
    draws.placement = 2.0f * std::min (1.6f * std::abs (r2), 1.0f) - 1.0f;
    // Strength leans on the per-hit draw, drift on the beat component. The gain of 1.6 reaches the
    // limits more often: r1 = 0.5 and a = 0.2 give 0.632.
    draws.strength = std::clamp (1.6f * (0.65f * r1 + 0.35f * a), -1.0f, 1.0f);
    draws.drift = std::clamp (1.6f * (0.75f * c + 0.25f * r3), -1.0f, 1.0f);
    if (controls.live)
        draws.drift = (draws.drift + 1.0f) * 0.5f; // live hits can only be late
    return draws;
}

void FluxEngine::applyVariation (const Draws& draws, HitEvent& hit) noexcept
{
    const auto amount = controls.flux / 100.0f;
    const auto hs = amount * controls.strength;
    const auto ip = amount * controls.position;
    const auto jd = amount * controls.drift;

    const auto placement = ip * draws.placement;
    // At flux 50, strength 0.8 and a draw of 0.5, force is 0.2: 0.8 dB louder, with the attack 1.6
    // ms shorter.
    const auto force = hs * draws.strength;
    const auto timingMs = timingScaleMs * jd * draws.drift;

    hit.pitchOffsetCents = wear.pitchCents + 45.0f * placement;
    hit.decayFactor = wear.decayFactor * (1.0f - decayScale * placement);
    hit.toneOffset = toneScale * (0.4f * placement + 0.6f * force);
    hit.levelOffsetDb = levelScaleDb * force;
    hit.attackOffsetMs = -attackScaleMs * force;
    hit.beaterFactor = 1.0f + beaterScale * force;
    hit.positionDeviation = placement;
    hit.timingOffsetSamples = static_cast<int32_t> (std::llround (timingMs * 0.001 * sampleRate));
    hit.beaterLevelOffsetDb = wear.beaterLevelDb;
    hit.emberFactor = wear.emberFactor;
    hit.beaterBrightnessOffset = wear.beaterBrightnessOct;
    hit.hash = draws.hash;

    // Values are fractions of each axis's full scale, in the order axisDepths uses. Wear is left
    // out, so only the random part shows.
    publish (
        { 45.0f * placement / pitchScaleCents, -placement, 0.4f * placement + 0.6f * force, force, -force, 0.0f, timingMs / timingScaleMs, force });
}

std::array<float, fluxAxisCount> FluxEngine::axisDepths (float fluxPercent) const noexcept
{
    const auto b = fluxPercent / 100.0f;
    const auto s = strength.load (std::memory_order_relaxed);
    const auto p = position.load (std::memory_order_relaxed);
    const auto d = drift.load (std::memory_order_relaxed);

    // Largest magnitudes applyVariation can publish for non-negative controls, as the draws stay
    // within -1 to 1. The 0.3 is 45 of 150 cents.
    return { 0.3f * b * p, b * p, 0.6f * b * s + 0.4f * b * p, b * s, b * s, 0.0f, b * d, b * s };
}

void FluxEngine::publish (const std::array<float, fluxAxisCount>& offsets) noexcept
{
    for (size_t i = 0; i < offsets.size(); ++i)
        lastOffsets[i].store (offsets[i], std::memory_order_relaxed);

    // The count changes even when two hits have equal offsets. Separate load and store suffice
    // with a single writing thread, and the unsigned step wraps.
    hitCount.store (static_cast<int> (static_cast<uint32_t> (hitCount.load (std::memory_order_relaxed)) + 1u), std::memory_order_relaxed);
}
} // namespace td

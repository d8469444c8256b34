#pragma once

#include "FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace td
{
/** What one hit hands the ember at its start. Plain values in the parameters' own units. */
struct EmberSettings
{
    float amount = 30.0f;       ///< %, 0..100; 0 (or any active solo) disables the ring
    float thresholdDb = -24.0f; ///< dBFS, -40..0; the follower must exceed this to excite
    float tuneSemitones = 3.0f; ///< -12..12, relative to the voice's base frequency
    float port = 0.4f;          ///< 0..1; a larger port hole damps the head faster
    float emberFactor = 1.0f;   ///< the hit's wear factor on the amount
};

/** The ring of the front head: a two-pole resonator that each voice drives with its own output.
    Only the part of the drive above the threshold excites it, fully at 24 dB above.

    Audio thread only; plain data, no allocation. A default-constructed resonator is disabled. */
class EmberResonator
{
public:
    /** Starts the ring for a new hit. baseFrequencyHz already includes the hit's pitch variation;
        a sample rate of 1 or less counts as 44100. */
    void start (const EmberSettings& settings, double baseFrequencyHz, double sampleRate) noexcept;

    /** Silences and disables the resonator, as a preparation does. */
    void reset() noexcept;

    /** One sample: x is the voice's drive (non-sub plus sub layer, times the voice gain);
        returns the ring, which the voice adds (times its fade) to its output. */
    float process (float x) noexcept
    {
        if (disabled)
            return 0.0f;
        followerLevel = followed (followerLevel, x);
        return resonate (excitation (followerLevel), x);
    }

    static constexpr int maxBlock = 64; ///< samples per render() call

    /** process() over n (<= maxBlock) samples of drive into out, the same values one by one: the
        follower and the resonator go sample by sample, the excitation between them (with its log)
        runs over the whole stretch as a loop the compiler vectorises. */
    void render (const float* x, float* out, int n) noexcept
    {
        if (disabled)
        {
            std::fill_n (out, n, 0.0f);
            return;
        }
        std::array<float, maxBlock> level;
        float l = followerLevel;
        float loudest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            level[static_cast<size_t> (i)] = l = followed (l, x[i]);
            loudest = std::max (loudest, l);
        }
        followerLevel = l;
        // A stretch that stays below the threshold (the ring's long tail) excites nothing.
        if (loudest > thresholdLevel)
            for (int i = 0; i < n; ++i)
                level[static_cast<size_t> (i)] = excitation (level[static_cast<size_t> (i)]);
        else
            std::fill_n (level.begin(), n, 0.0f);
        // The ring: its input first (independent samples), then the recursion alone, then the
        // output gain; the same values as resonate() sample by sample.
        std::array<double, maxBlock> ring;
        for (int i = 0; i < n; ++i)
            ring[static_cast<size_t> (i)] = input (level[static_cast<size_t> (i)], x[i]);
        double r1 = y1, r2 = y2;
        for (int i = 0; i < n; ++i)
        {
            const double v = ring[static_cast<size_t> (i)];
            const double y = a1 * r1 + a2 * r2 + v;
            r2 = r1;
            r1 = y;
            if (v == 0.0 && settles (r1, r2))
            {
                r1 = 0.0;
                r2 = 0.0;
                ring[static_cast<size_t> (i)] = 0.0;
            }
            else
            {
                ring[static_cast<size_t> (i)] = y;
            }
        }
        y1 = r1;
        y2 = r2;
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<float> (ring[static_cast<size_t> (i)]) * outputGain;
    }

    /** True when the hit's amount (times its factor) is 0 or less: the ring never sounds. */
    bool isDisabled() const noexcept { return disabled; }

    /** True when both resonator states are exactly 0 (also before the first excitation). */
    bool isSettled() const noexcept { return y1 == 0.0 && y2 == 0.0; }

    /** The voice may end (once its other layers are done) only when this is true. */
    bool allowsVoiceToEnd() const noexcept { return disabled || isSettled(); }

    /** Linear gain applied to the ring, for display and tests. */
    float getOutputGain() const noexcept { return outputGain; }

    /** Ring frequency in Hz chosen at the last start. */
    double getRingFrequency() const noexcept { return ringFrequency; }

    static constexpr float outputScale = 0.1007f;         ///< amount 100 % => this linear gain
    static constexpr float fullExcitationRangeDb = 24.0f; ///< dB above threshold for full drive
    static constexpr float minFollowerLevel = 1.0e-9f;
    static constexpr float decibelsPerOctave = 6.0205999f; ///< 20 log10 (2)
    static constexpr double settleLevel = 1.0e-9;
    static constexpr double maxRingFraction = 0.45;    ///< of the sample rate
    static constexpr double closedPortRingMs = 1500.0; ///< added to the open-port time
    static constexpr double openPortRingMs = 50.0;

private:
    /** The envelope follower's next level for drive x. */
    float followed (float level, float x) const noexcept
    {
        const float m = std::abs (x);
        const bool rising = m > level;
        // (1 - c) kept from the start: the same float as computing it here.
        return (rising ? followerAttackRest : followerReleaseRest) * m + (rising ? followerAttack : followerRelease) * level;
    }

    /** How much a follower level excites the ring: 0 below the threshold, 1 from 24 dB above it,
        in between 20 log10 (x) = 20 log10 (2) log2 (x) with the polynomial log (within 1.2e-6 dB).
        Branch-free, so a loop of it vectorises. */
    float excitation (float level) const noexcept
    {
        const float levelDb = decibelsPerOctave * fastmath::log2 (std::max (level, minFollowerLevel));
        const float k = std::clamp ((levelDb - thresholdDb) / fullExcitationRangeDb, 0.0f, 1.0f);
        return level >= fullExcitationLevel ? 1.0f : (level > thresholdLevel ? k : 0.0f);
    }

    /** The ring's input for excitation k and drive x. */
    double input (float k, float x) const noexcept { return static_cast<double> (k) * static_cast<double> (x) * b0; }

    /** Settle to exact zeros rather than decaying on into denormals; this is also what lets the
        voice end. Asked only when the input is exactly 0. */
    static bool settles (double r1, double r2) noexcept { return std::abs (r1) < settleLevel && std::abs (r2) < settleLevel; }

    /** One step of the two-pole ring, driven by k x. */
    float resonate (float k, float x) noexcept
    {
        const double v = input (k, x);
        const double y = a1 * y1 + a2 * y2 + v;
        y2 = y1;
        y1 = y;

        if (v == 0.0 && settles (y1, y2))
        {
            y1 = 0.0;
            y2 = 0.0;
            return 0.0f;
        }

        return static_cast<float> (y) * outputGain;
    }

    float outputGain = 0.0f;
    float thresholdDb = -24.0f;
    float thresholdLevel = 0.0f;      ///< the threshold as a linear level
    float fullExcitationLevel = 0.0f; ///< fullExcitationRangeDb above it
    float followerAttack = 0.0f;
    float followerRelease = 0.0f;
    float followerAttackRest = 1.0f;  ///< 1 - followerAttack
    float followerReleaseRest = 1.0f; ///< 1 - followerRelease
    float followerLevel = 0.0f;
    double a1 = 0.0, a2 = 0.0, b0 = 0.0;
    double y1 = 0.0, y2 = 0.0;
    double ringFrequency = 0.0;
    bool disabled = true;
};
} // namespace td

// Frozen copy of the engine's exact computation as it stood before the fast paths (libm calls,
// per-sample loops). The accuracy tests measure the engine against it; it never follows the engine.
#pragma once

#include "dsp/SynthSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace td::reference
{
/** The body's falling pitch f(n): it starts sweepDepth semitones above the base frequency and
    falls towards it, pitchTimeSeconds setting the speed and curveExponent the shape of the fall.
    Shared by the body oscillator and the seam search so both see exactly the same frequencies.
    Plain data; audio thread. */
struct BodyPitch
{
    double sampleRate = 48000.0;
    double baseFrequency = 55.0;    ///< Hz
    double pitchTimeSeconds = 0.04; ///< at least 0.1 ms
    double curveExponent = 1.0;
    float sweepDepth = 24.0f; ///< semitones

    static BodyPitch fromSettings (const SynthSettings& s, double rate) noexcept
    {
        BodyPitch p;
        p.sampleRate = rate;
        p.baseFrequency = s.baseFrequency;
        p.sweepDepth = s.sweepDepth;
        p.pitchTimeSeconds = std::max (0.0001, static_cast<double> (s.pitchTimeMs) * 0.001);
        p.curveExponent = std::pow (2.0, 2.0 * (static_cast<double> (s.curve) - 0.5));
        return p;
    }

    /** Hz at sample n of the hit. */
    double frequencyAt (int64_t n) const noexcept
    {
        const double x = static_cast<double> (n) / (sampleRate * pitchTimeSeconds);
        // pow (x, 1) is exactly x: the middle curve (the default) skips the call, same result.
        const double sweep = std::exp (-(curveExponent == 1.0 ? x : std::pow (x, curveExponent)));
        return baseFrequency * std::exp2 (static_cast<double> (sweepDepth) / 12.0 * sweep);
    }
};
} // namespace td::reference

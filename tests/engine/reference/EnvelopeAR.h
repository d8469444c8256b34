// Frozen copy of the engine's exact computation as it stood before the fast paths (libm calls,
// per-sample loops). The accuracy tests measure the engine against it; it never follows the engine.
#pragma once

#include <algorithm>
#include <cmath>

namespace td::reference
{
/** Linear attack, exponential decay to -60 dB: the envelope of body, sub and beater.
    Audio thread only. */
struct EnvelopeAR
{
    float level = 0.0f;
    float decayCoefficient = 0.0f;
    float attackIncrement = 0.0f;
    bool attacking = false;
    bool done = true;

    static constexpr float minDecayMs = 0.5f;
    static constexpr float maxDecayMs = 4000.0f;
    static constexpr float silenceLevel = 0.000001f;

    /** attackMs and decayMs in milliseconds; decay is the time to fall by 60 dB. */
    void start (float attackMs, float decayMs, double sampleRate) noexcept
    {
        const double rate = sampleRate <= 1.0 ? 44100.0 : sampleRate;
        const double decay = std::clamp (static_cast<double> (decayMs), static_cast<double> (minDecayMs), static_cast<double> (maxDecayMs));
        decayCoefficient = static_cast<float> (std::exp (-std::log (1000.0) / (decay * 0.001 * rate)));

        const double attackSamples = static_cast<double> (attackMs) * 0.001 * rate;
        if (attackSamples < 1.0)
        {
            level = 1.0f;
            attacking = false;
            attackIncrement = 0.0f;
        }
        else
        {
            attackIncrement = static_cast<float> (1.0 / attackSamples);
            level = 0.0f;
            attacking = true;
        }
        done = false;
    }

    void finish() noexcept
    {
        level = 0.0f;
        attacking = false;
        done = true;
    }

    float step() noexcept
    {
        if (done)
            return 0.0f;

        if (attacking)
        {
            level += attackIncrement;
            if (level >= 1.0f)
            {
                level = 1.0f;
                attacking = false;
            }
            return level;
        }

        const float out = level;
        level *= decayCoefficient;
        if (level < silenceLevel)
        {
            level = 0.0f;
            done = true;
        }
        return out;
    }
};
} // namespace td::reference

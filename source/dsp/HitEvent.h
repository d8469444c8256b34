#pragma once

#include <cstdint>

namespace td
{
/** One scheduled kick hit: when it starts and how the variation engine shaped it.
    Plain data, copied by value on the audio thread. */
struct HitEvent
{
    int64_t time = 0;        ///< sample clock at which the hit starts (includes the timing offset)
    int64_t nominalTime = 0; ///< sample clock of the note itself
    uint64_t sequence = 0;   ///< scheduling order
    int32_t note = 36;
    float velocityFraction = 0.0f; ///< velocity / 127
    int32_t foot = 36;             ///< 35 left foot, 36 main foot
    int32_t velocity = 1;          ///< 1..127 as received

    // Per-hit variation and wear; the defaults are neutral.
    float pitchOffsetCents = 0.0f;
    float decayFactor = 1.0f;
    float toneOffset = 0.0f;
    float levelOffsetDb = 0.0f;
    float attackOffsetMs = 0.0f;
    float beaterFactor = 1.0f;
    int32_t timingOffsetSamples = 0; ///< already contained in time
    float beaterLevelOffsetDb = 0.0f;
    float emberFactor = 1.0f;
    uint64_t hash = 0;                   ///< seeds the beater noise
    float positionDeviation = 0.0f;      ///< dB taken from the body; three times as many given to the beater
    float beaterBrightnessOffset = 0.0f; ///< octaves
};
} // namespace td

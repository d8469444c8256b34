#pragma once

#include <cstdint>

namespace td
{
/** Everything one hit's layers need, derived once when the hit starts. Levels in dB. */
struct SynthSettings
{
    double baseFrequency = 55.0; ///< Hz, including the hit's pitch variation
    float sweepDepth = 24.0f;    ///< semitones above the base where the body's sweep starts
    float decayMs = 450.0f;
    float tone = 0.0f;
    float pitchTimeMs = 40.0f;
    float curve = 0.5f;
    float shape = 0.1f;
    float drive = 0.15f;
    float bodyAttackMs = 0.0f;
    float bodyLevelDb = -6.0f;
    float subDecayFactor = 1.33f;
    float subHarmonics = 0.2f;
    float subPhaseDegrees = 0.0f;
    float subLevelDb = -8.0f;
    float beaterSnap = 0.4f;
    float beaterDecayMs = 6.0f;
    float beaterLevelDb = -5.0f;
    float beaterBrightness = 0.0f; ///< octaves
    float beaterGainFactor = 1.0f;
    float emberAmount = 30.0f;     ///< %
    float emberThresholdDb = -24.0f;
    float emberTune = 3.0f;        ///< semitones
    float emberPort = 0.4f;
    float emberFactor = 1.0f;
    float levelDb = 0.0f;
};

/** The graft sample as one voice slot sees it; the slot keeps the owning record alive. */
struct SampleRef
{
    const float* data = nullptr;
    int length = 0;
    float detectedPitchHz = 0.0f;
};

/** The sample player's settings for one hit. */
struct SampleSettings
{
    const SampleRef* sample = nullptr; ///< nullptr when the hit has no sample
    float startMs = 0.0f;
    double rate = 1.0;
    float tone = 0.5f;
    float attackMs = 0.0f;
    float gain = 1.0f;
    bool reverse = false;
    bool wholeSample = false;
    float graftMs = 24.0f;
    float crossfadeMs = 4.0f;
    bool align = true;
};
} // namespace td

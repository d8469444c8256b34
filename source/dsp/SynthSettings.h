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
    float emberAmount = 30.0f; ///< %
    float emberThresholdDb = -24.0f;
    float emberTune = 3.0f; ///< semitones
    float emberPort = 0.4f;
    float emberFactor = 1.0f;
    float levelDb = 0.0f;
};

/** The graft sample as one voice slot sees it; the slot keeps the owning record alive. */
struct SampleRef
{
    const float* data = nullptr;  ///< mono frames at the engine's rate
    int length = 0;               ///< frames
    float detectedPitchHz = 0.0f; ///< 0 when no clear pitch was found
};

/** The sample player's settings for one hit, built by the engine when the hit starts (audio thread). */
struct SampleSettings
{
    const SampleRef* sample = nullptr; ///< the voice slot's sample; nullptr when the hit has none
    float startMs = 0.0f;              ///< from the sample's start, or from its end when reversed
    double rate = 1.0;                 ///< frames per output sample: pitch x auto-tune x the hit's cents
    float tone = 0.5f;                 ///< 0..1; 0.5 untouched, below low-pass, above high-pass
    float attackMs = 0.0f;
    float gain = 1.0f; ///< linear; 0 silences the sample (level floor or solo)
    bool reverse = false;
    bool wholeSample = false; ///< FULL: the whole sample, no body and no sub
    float graftMs = 24.0f;    ///< the seam: the sample alone up to here
    float crossfadeMs = 4.0f; ///< raised-cosine crossfade from the seam into body and sub
    bool align = true;        ///< start the body in phase with the sample at the seam
};
} // namespace td

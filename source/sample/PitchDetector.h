#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace td
{
/** Normalised-autocorrelation pitch detector for kick samples: 30 to 200 Hz, over at most 120 ms
    starting 30 ms after the sample start. Message thread (or prepareToPlay), once per load. */
struct PitchDetector
{
    static constexpr double lowestHz = 30.0;
    static constexpr double highestHz = 200.0;
    static constexpr double skipSeconds = 0.03; ///< the attack is ignored
    static constexpr double windowEndSeconds = 0.15;
    static constexpr double clearPeak = 0.5;       ///< weaker correlation peaks mean no clear pitch
    static constexpr double strongPeakShare = 0.9; ///< the first peak this close to the best wins

    /** Pitch in Hz of x[0 .. numFrames-1] at sampleRate, looking from startMs on; 0 when there is no
        clear pitch: too short a file to hold a correlation peak inside the lag range, a constant
        or silent file, noise. */
    static float detect (const float* x, int numFrames, double sampleRate, float startMs);
};

/** Pitch of channel 0 of a record's audio; 0 when there is no clear pitch. */
float detectPitch (const juce::AudioBuffer<float>& audio, double sampleRate, float startMs);
} // namespace td

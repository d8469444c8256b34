#pragma once

#include "SynthSettings.h"

namespace td
{
/** Plays the graft sample for one hit: four-point Lagrange interpolation at the hit's rate,
    forwards or backwards, through a two-stage one-pole tone filter (low-pass below the middle of
    the tone range, high-pass above, untouched exactly in the middle) and a linear attack ramp.
    Plain data, copyable (the seam search runs a copy); audio thread only. */
class SamplePlayer
{
public:
    static constexpr float neutralTone = 0.5f;

    /** Starts playback for a hit; leaves the player finished when there is nothing to play (no
        sample, no frames, zero gain, a start outside the sample). A rate of 1 or less counts as
        44100 Hz for the start and attack times. */
    void prepare (const SampleSettings& settings, double sampleRate) noexcept;

    /** The next output sample; 0 once finished. */
    float step() noexcept;

    /** Moves on exactly as n calls to step() would, skipping what cannot show later: the output,
        the attack ramp once it is full and, with the tone filter bypassed, every sample (the
        position then moves by whole runs of additions at once). */
    void skip (int n) noexcept;

    /** Whether n steps from here would leave the sample (skip() then only finishes the player). */
    bool wouldLeaveWithin (int n) const noexcept;

    /** skip (n) without the check that it leaves the sample: for a skip taken in pieces, after
        wouldLeaveWithin (whole) said no. Pieces summing to n leave the player exactly as skip (n). */
    void skipWithin (int n) noexcept;

    /** Whether two players were prepared alike (the same frames, settings and rate): from here on
        they play exactly the same samples. */
    bool playsAlike (const SamplePlayer& other) const noexcept;

    /** Cuts playback, e.g. at the end of the graft crossfade. */
    void finish() noexcept { finished = true; }
    bool isFinished() const noexcept { return finished; }

    // Introspection for tests and the graft view.
    double getPosition() const noexcept { return position; } ///< frames
    double getStep() const noexcept { return stepSize; }     ///< frames per output sample
    float getAttackIncrement() const noexcept { return attackIncrement; }
    bool isToneBypassed() const noexcept { return toneBypassed; }
    bool isLowPass() const noexcept { return toneLowPass; }
    float getToneCoefficient() const noexcept { return coefficient1; }

    /** The tone filter's cutoff in Hz for a tone of 0..1 (ignored exactly at the middle). */
    static double toneCutoffHz (float tone) noexcept;

private:
    float interpolate() const noexcept;
    float filterOne (float y) noexcept; ///< the tone filter, bypassed or not
    float sampleAt (int index) const noexcept;

    SampleSettings settings;
    const float* data = nullptr;
    int length = 0;
    double position = 0.0;
    double stepSize = 1.0;
    float attackGain = 1.0f;
    float attackIncrement = 0.0f;
    float state1 = 0.0f, state2 = 0.0f;
    float coefficient1 = 0.0f, coefficient2 = 0.0f;
    bool toneBypassed = true;
    bool toneLowPass = false;
    bool finished = true;
};
} // namespace td

// Frozen copy of the engine's exact computation as it stood before the fast paths (libm calls,
// per-sample loops). The accuracy tests measure the engine against it; it never follows the engine.
#pragma once

#include "BodyPitch.h"
#include "SamplePlayer.h"

#include <optional>

namespace td::reference
{
/** Finds the phase at which to start the body so that, at the graft seam, it continues the wave
    the sample is playing there. Audio thread (inside startVoice); allocation-free: the caller
    lends the analysis buffer. */
class SeamFinder
{
public:
    static constexpr int analysisLength = 6400; ///< the longest window, in samples

    /** The body's start phase in radians for a seam at graftIndex (> 0) samples. Runs a copy of the
        freshly prepared player up to the seam, fits a damped sinusoid at the body's seam frequency
        to the last period before it, and subtracts the phase the body gathers on the way. 0 when
        the fit fails. analysisBuffer must hold analysisLength floats. */
    static double findSeamPhase (const BodyPitch& body, const SamplePlayer& preparedPlayer, int graftIndex, double sampleRate,
                                 float* analysisBuffer) noexcept;

    /** Fits A sin(d w) r^d + B cos(d w) r^d, d = k - W, to x[0 .. W-1] at frequency F, with the
        damping r estimated by second-order linear prediction. Returns atan2 (B, A), the wave's
        phase one sample after the window, or nothing when the samples are silent, the system is
        degenerate or the residual exceeds half the signal energy. */
    static std::optional<double> fitDampedSinusoid (const float* x, int numSamples, double frequency, double sampleRate) noexcept;

    /** The body's phase after n samples from phase 0, wrapped like the oscillator's own. */
    static double bodyPhaseAfter (const BodyPitch& body, int n) noexcept;
};
} // namespace td::reference

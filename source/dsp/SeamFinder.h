#pragma once

#include "BodyPitch.h"
#include "SamplePlayer.h"

#include <array>
#include <optional>

namespace td
{
/** The body's sweep summed over the samples before a seam: sum of f (j) / f0 for j < n, which
    depends on the rate, the sweep's settings and n but not on the hit's pitch f0. The engine keeps
    one between hits and works it out ahead, a stretch per block, once the settings change; a hit
    that needs it before it is complete finishes it. Plain data; audio thread. */
struct SweepSum
{
    double sampleRate = 0.0;
    double pitchTimeSeconds = 0.0;
    double curveExponent = 0.0;
    float sweepDepth = 0.0f;
    int length = -1; ///< n; -1 while nothing is kept
    int done = 0;    ///< samples summed so far
    double total = 0.0;

    /** True when the complete sum for this sweep and n is here. */
    bool holds (const BodyPitch& body, int n) const noexcept { return isFor (body, n) && done == n; }

    bool isFor (const BodyPitch& body, int n) const noexcept
    {
        return length == n && sampleRate == body.sampleRate && pitchTimeSeconds == body.pitchTimeSeconds && curveExponent == body.curveExponent
               && sweepDepth == body.sweepDepth;
    }

    /** Sums up to about budget more samples of this sweep and n, starting over if it held
        another; a negative budget completes it. */
    void advance (const BodyPitch& body, int n, int budget) noexcept;
};

struct SeamCache;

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
        the fit fails. analysisBuffer must hold analysisLength floats. With a cache the sweep's sum
        is taken from it when it holds this sweep and seam, and kept in it otherwise. */
    static double findSeamPhase (const BodyPitch& body, const SamplePlayer& preparedPlayer, int graftIndex, double sampleRate, float* analysisBuffer,
                                 SeamCache* cache = nullptr) noexcept;

    /** The body's frequency at the seam and the window of the sample's fit there (one period of
        it, within the seam and analysisLength). */
    static double seamFrequencyFor (const BodyPitch& body, int graftIndex) noexcept { return body.frequencyAt (graftIndex); }
    static int windowFor (double seamFrequency, int graftIndex, double sampleRate) noexcept;

    /** Fits A sin(d w) r^d + B cos(d w) r^d, d = k - W, to x[0 .. W-1] at frequency F, with the
        damping r estimated by second-order linear prediction. Returns atan2 (B, A), the wave's
        phase one sample after the window, or nothing when the samples are silent, the system is
        degenerate or the residual exceeds half the signal energy. */
    static std::optional<double> fitDampedSinusoid (const float* x, int numSamples, double frequency, double sampleRate) noexcept;

    /** The body's phase after n samples from phase 0, in [0, 2 pi): within 1e-10 of the
        oscillator's own sum. */
    static double bodyPhaseAfter (const BodyPitch& body, int n, SweepSum* cache = nullptr) noexcept;

    /** total plus the sum of f (j) / f0 for from <= j < from + length (see SweepSum); from must be
        a multiple of the walk's anchor interval. Each anchor interval is summed on its own and added
        to the total in order, so a sum taken in pieces is bit for bit the sum taken in one. */
    static double sweepSum (const BodyPitch& body, int from, int length, double total = 0.0) noexcept;
};
/** The sample's side of a seam search worked out ahead: the phase of the wave a prepared player
    plays at a seam, fitted at the body's seam frequency. It depends on the player (frames,
    settings, rate), the seam and that frequency, not on when it is worked out: the engine keeps one
    between hits and runs its probe a stretch per block once they change; a hit whose search
    matches takes the phase from it, finishing it first when needed, instead of running the whole
    probe in its own start. Taken in pieces or in one, the phase is bit for bit the same. Plain
    data; audio thread. */
struct SampleSeamFit
{
    SamplePlayer prepared; ///< the player it was started from: the key
    SamplePlayer probe;    ///< the copy that runs up to the seam
    int graftIndex = -1;   ///< -1 while nothing is kept
    int window = 0;
    double seamFrequency = 0.0;
    double sampleRate = 0.0;
    int run = 0; ///< probe samples run so far, of graftIndex
    bool complete = false;
    std::optional<double> phase; ///< when complete; nothing when the fit failed
    std::array<float, SeamFinder::analysisLength> analysis {};

    bool isFor (const SamplePlayer& player, int seam, double frequency, double rate) const noexcept
    {
        return graftIndex == seam && seamFrequency == frequency && sampleRate == rate && prepared.playsAlike (player);
    }

    /** Starts over for this player and seam, unless it is already for them. */
    void beginFor (const SamplePlayer& player, int seam, double frequency, double rate) noexcept;

    /** Runs up to about budget more probe samples (a negative budget completes it). */
    void advance (int budget) noexcept;

    void clear() noexcept { graftIndex = -1; }

    /** Probe samples still to run (0 when complete or empty). */
    int remaining() const noexcept { return complete || graftIndex < 0 ? 0 : graftIndex - run; }
};

/** What the engine keeps for the voices' seam searches between hits. */
struct SeamCache
{
    SweepSum sweep;
    SampleSeamFit sample;
};

} // namespace td

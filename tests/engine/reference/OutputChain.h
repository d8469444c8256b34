// Frozen copy of the engine's exact computation as it stood before the fast paths (libm calls,
// per-sample loops). The accuracy tests measure the engine against it; it never follows the engine.
#pragma once

#include "dsp/OutputChain.h"

#include <array>
#include <vector>

namespace td::reference
{
// The settings and room delays are the engine's own types (dsp/OutputChain.h).

/** Drive, transient shaper, low cut, tilt, presence, room and output level, in that order, run
    in place on the voice mix. Both channels get identical, separately stateful chains (dual mono);
    the transient shaper's follower pair is shared by both. A stage in its neutral position is
    skipped entirely and its state stays frozen until it is switched on again.

    prepare() allocates (message thread / prepareToPlay); process() runs on the audio thread and
    never allocates. */
class OutputChain
{
public:
    static constexpr int numCombs = 4;
    static constexpr int numAllPasses = 2;

    /** Ready for 48 kHz until prepared. */
    OutputChain();

    /** Sizes the delay lines for the rate and zeroes every state. */
    void prepare (double sampleRate);

    /** Zeroes every state and delay line; the low cut is redesigned at the next block needing it. */
    void reset() noexcept;

    /** Runs the chain in place over numSamples samples of each channel. right may be null for a
        mono bus. */
    void process (float* left, float* right, int numSamples, const OutputChainSettings& settings) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** The comb delays (pairwise coprime) and all-pass delays for a room size (0..1) at a rate. */
    static RoomDelays computeRoomDelays (double sampleRate, float roomSize) noexcept;

    /** Coefficient of the tilt's one-pole for a frequency (clamped to 10 Hz .. 0.45 x rate). */
    static float onePoleCoefficient (double frequencyHz, double sampleRate) noexcept;

private:
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        void run (float* samples, int numSamples) noexcept;
    };

    struct DelayLine
    {
        std::vector<float> buffer;
        int writePosition = 0;

        void resize (int length);
        void clear() noexcept;
    };

    struct Comb
    {
        DelayLine line;
        int delay = 0;
        float feedback = 0.8f;
    };

    struct AllPass
    {
        DelayLine line;
        int delay = 0;
        float gain = 0.5f;
    };

    struct Channel
    {
        Biquad lowCut, presence;
        float tiltState = 0.0f;
        float tiltCoefficient = 0.0f;
        DelayLine predelay;
        std::array<Comb, numCombs> combs;
        std::array<AllPass, numAllPasses> allPasses;
    };

    void updateBlockSettings (const OutputChainSettings&) noexcept;
    void runTransientShaper (float* left, float* right, int numSamples) noexcept;
    void runTilt (Channel&, float* samples, int numSamples) const noexcept;
    void runRoom (Channel&, float* samples, int numSamples) const noexcept;

    double sampleRate = 48000.0;
    double effectiveRate = 48000.0; ///< the rate used for designs; 44100 when the rate is 1 or less

    std::array<Channel, 2> channels;

    float driveGain = 1.0f;
    float driveNormaliser = 1.0f;

    float fastFollower = 0.0f, fastAttack = 0.0f, fastRelease = 0.0f;
    float slowFollower = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
    float attackAmount = 0.0f;
    float sustainAmount = 0.0f;

    float lastLowCutHz = 0.0f; ///< 0 = none designed yet

    float tiltLowGain = 1.0f;
    float tiltHighGain = 1.0f;

    int predelaySamples = 0;
    float wetMix = 0.0f;

    float outputGain = 1.0f;
};
} // namespace td::reference

#pragma once

#include "BodyPitch.h"
#include "EmberResonator.h"
#include "EnvelopeAR.h"
#include "SamplePlayer.h"
#include "SeamFinder.h"
#include "SplitMix64.h"
#include "SynthSettings.h"
#include "params/Levels.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace td
{
/** The pitched body: a sine-to-triangle wave whose pitch falls from the punch interval to the
    base frequency, through a normalised tanh drive. */
struct BodyLayer
{
    EnvelopeAR envelope;
    BodyPitch pitch;
    BodyPitch::Walk frequencies;
    double phasePerHz = 0.0; ///< radians per sample per Hz
    double phase = 0.0;      ///< radians, 0..2pi
    float shape = 0.0f;
    float drive = 1.0f;
    float tanhDrive = 1.0f;
    float gain = 0.0f;

    static constexpr int maxStretch = 64;

    void start (const SynthSettings&, double seamPhase, double sampleRate) noexcept;

    /** The next n (<= maxStretch) samples into out; 0 once the envelope is done. Only the phase
        sum runs sample by sample; the envelope, the sweep's power of two and the wave shaping each
        run over the stretch as loops the compiler vectorises. */
    void render (float* out, int n) noexcept;
};

/** The sub: a sine of the elapsed time at the base frequency plus two harmonics. Each sample's
    angle comes from the elapsed time directly (in double precision, so it stays exact however long
    the sub rings), its sine and cosine by polynomials. */
struct SubLayer
{
    EnvelopeAR envelope;
    double cyclesPerSample = 0.0;
    double startCycles = 0.0; ///< the start phase in cycles, not reduced
    float harmonics = 0.0f;
    float gain = 0.0f;
    int64_t counter = 0;

    void start (const SynthSettings&, double seamPhase, double sampleRate) noexcept;

    /** As BodyLayer::render: n (<= BodyLayer::maxStretch) samples, 0 once done. */
    void render (float* out, int n) noexcept;
};

/** The beater click: seeded noise through a constant-peak band-pass. */
struct BeaterLayer
{
    EnvelopeAR envelope;
    double b0 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    uint64_t noiseState = 0;
    float gain = 0.0f;
    float normaliser = 1.0f;

    void start (const SynthSettings&, uint64_t hitHash, double sampleRate) noexcept;
    float next() noexcept;

    /** n samples of next() into out; zeros without a call once the envelope is done. */
    void render (float* out, int n) noexcept;
};

/** Linear gain of a level in dB; at or below the silence floor the layer is silent. */
using params::gainForLevel;

/** One of the four voice slots. Plain data; everything here runs on the audio thread. */
class KickVoice
{
public:
    enum Mode
    {
        synthesisOnly = 0,
        graft = 1,
        wholeSample = 2
    };

    /** Starts the voice for a hit. With a sample in the settings the voice grafts it (mode 1) or
        plays it whole (mode 2); the sample's frames must stay valid until the slot is restarted.
        The seam search keeps its sweep sum and the sample's fit in seamCache when there is one
        (see SweepSum and SampleSeamFit). */
    void start (const SynthSettings&, const SampleSettings&, uint64_t hitHash, double sampleRate, SeamCache* seamCache = nullptr) noexcept;

    /** G: the samples of sample alone before the crossfade, for a graft of graftMs. */
    static int graftIndexFor (float graftMs, double sampleRate) noexcept
    {
        return static_cast<int> (std::lround (static_cast<double> (graftMs) * 0.001 * sampleRate));
    }

    /** Adds this voice's output for count samples to the three sums. A voice that ends inside the
        range contributes nothing from that sample on. */
    void render (float* mainSum, float* subSum, float* emberSum, int count) noexcept;

    /** Starts the 5 ms choke fade; the voice keeps sounding until the fade has run out. */
    void markReleasing() noexcept { releasing = true; }

    void stop() noexcept
    {
        active = false;
        releasing = false;
    }

    bool isActive() const noexcept { return active; }
    bool isReleasing() const noexcept { return releasing; }
    float getFade() const noexcept { return fade; }
    int getMode() const noexcept { return mode; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getGraftIndex() const noexcept { return graftIndex; }           ///< samples
    int getCrossfadeLength() const noexcept { return crossfadeLength; } ///< samples
    double getSeamPhase() const noexcept { return seamPhase; }          ///< radians, as found at the start
    const SamplePlayer& getSamplePlayer() const noexcept { return player; }

private:
    static constexpr int maxStretch = BodyLayer::maxStretch;
    static_assert (EmberResonator::maxBlock >= maxStretch);

    /** One stretch of at most maxStretch samples: each layer runs over the whole stretch, only the
        ember and the sample player sample by sample. */
    void renderStretch (float* mainSum, float* subSum, float* emberSum, int n) noexcept;

    /** The sample player's part: e (non-sub) and u (sub) of the stretch from the body and sub
        layers' output, for the graft and whole-sample modes. */
    void mixWithSample (float* e, float* u, int n) noexcept;

    bool layersFinished() const noexcept;

    bool active = false;
    bool releasing = false;
    float fade = 1.0f;
    int mode = synthesisOnly;

    SamplePlayer player;
    int graftIndex = 0;      ///< G: samples of sample alone before the crossfade
    int crossfadeLength = 1; ///< X: samples of the raised-cosine crossfade, at least 1
    double seamPhase = 0.0;

    BodyLayer body;
    SubLayer sub;
    BeaterLayer beater;
    EmberResonator ember;

    int64_t hitCounter = 0;
    float voiceGain = 0.0f;
    int fadeLength = 1;
    int fadeCounter = 1;

    /** The sample's last period before the seam, for the phase fit; part of the voice so the
        seam search never allocates. */
    std::array<float, SeamFinder::analysisLength> seamAnalysis {};
};
} // namespace td

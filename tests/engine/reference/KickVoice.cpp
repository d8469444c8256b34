// Frozen copy of the engine's exact computation as it stood before the fast paths (libm calls,
// per-sample loops). The accuracy tests measure the engine against it; it never follows the engine.
#include "KickVoice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace td::reference
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr float chokeFadeSeconds = 0.005f;
constexpr float subAttackMs = 1.0f;
constexpr uint64_t beaterNoiseSalt = 0x42454154; // "BEAT"

// Wraps any phase, negative ones included, into one turn from 0 up to 2 pi: -pi/2 gives floor
// (-0.25) = -1 and so 3 pi/2. BodyLayer::next() relies on this start range, because it takes off
// at most one turn per sample.
double reducedPhase (double phase) noexcept
{
    if (phase == 0.0)
        return 0.0;
    return phase - twoPi * std::floor (phase / twoPi);
}
} // namespace

void BodyLayer::start (const SynthSettings& s, double seamPhase, double rate) noexcept
{
    pitch = BodyPitch::fromSettings (s, rate);
    shape = std::clamp (s.shape + 0.3f * s.tone, 0.0f, 1.0f);
    // Runs from 1 to 10. Dividing by tanh (drive) in next() keeps a full-scale wave at 1 whatever
    // the drive, so drive changes the shape and not the peak.
    drive = 1.0f + 9.0f * std::clamp (s.drive + 0.3f * s.tone, 0.0f, 1.0f);
    tanhDrive = std::tanh (drive);
    gain = gainForLevel (s.bodyLevelDb);
    envelope.start (s.bodyAttackMs, s.decayMs, rate);
    phase = reducedPhase (seamPhase);
    counter = 0;
}

float BodyLayer::next() noexcept
{
    if (envelope.done)
        return 0.0f;

    const double frequency = pitch.frequencyAt (counter++);

    const double x = std::sin (phase);
    const double triangle = (2.0 / std::numbers::pi) * std::asin (std::clamp (x, -1.0, 1.0));
    const auto w = static_cast<float> (shape * triangle + (1.0 - shape) * x);
    const float y = std::tanh (w * drive) / tanhDrive;

    // Advances only after the sine was taken, so the first sample sounds exactly at the seam
    // phase. The single subtraction below is enough while the frequency stays under the sample
    // rate.
    phase += twoPi * frequency / pitch.sampleRate;
    if (phase >= twoPi)
        phase -= twoPi;

    return envelope.step() * y * gain;
}

void SubLayer::start (const SynthSettings& s, double seamPhase, double rate) noexcept
{
    sampleRate = rate;
    baseFrequency = s.baseFrequency;
    harmonics = s.subHarmonics;
    startPhase = static_cast<double> (s.subPhaseDegrees) * std::numbers::pi / 180.0 + seamPhase;
    gain = gainForLevel (s.subLevelDb);
    envelope.start (subAttackMs, s.subDecayFactor * s.decayMs, rate);
    counter = 0;
}

float SubLayer::next() noexcept
{
    if (envelope.done)
        return 0.0f;

    const auto n = static_cast<double> (counter++);
    const double cycles = n * baseFrequency / sampleRate;
    // The phase is worked out afresh from the sample count, so no rounding error builds up over a
    // long hit. Dropping whole cycles first keeps the sine's argument small.
    const double a = twoPi * (cycles - std::floor (cycles)) + startPhase;
    // sin 2a and sin 3a from sin a and cos a: one sincos instead of three sines, equal to the
    // direct form far below float resolution.
    const double s1 = std::sin (a);
    const double c1 = std::cos (a);
    const double sin2a = 2.0 * s1 * c1;
    const double sin3a = s1 * (3.0 - 4.0 * s1 * s1);
    const double y = s1 + static_cast<double> (harmonics) * (0.5 * sin2a + 0.25 * sin3a);
    return envelope.step() * static_cast<float> (y) * gain;
}

void BeaterLayer::start (const SynthSettings& s, uint64_t hitHash, double rate) noexcept
{
    const double snap = std::clamp (static_cast<double> (s.beaterSnap), 0.0, 1.0);
    const double q = 1.2 + 1.3 * snap;
    const double baseCentre = 1200.0 * std::exp2 (2.2 * snap);
    // The upper limit keeps omega below pi, whatever brightness and tone add to the centre.
    const double centre = std::clamp (baseCentre * std::exp2 (static_cast<double> (s.beaterBrightness + s.tone)), 20.0, 0.45 * rate);

    const double omega = twoPi * centre / rate;
    const double alpha = std::sin (omega) / (2.0 * q);
    // Band-pass with unity gain at its centre. The x1 coefficient is zero, which is why next() has
    // no term for it.
    b0 = alpha / (1.0 + alpha);
    b2 = -b0;
    a1 = -2.0 * std::cos (omega) / (1.0 + alpha);
    a2 = (1.0 - alpha) / (1.0 + alpha);
    x1 = x2 = y1 = y2 = 0.0;

    // Evens out the noise level as the bandwidth changes: snap 0 gives 1200 / 1.2 = 1000 Hz and a
    // factor of 1, snap 1 about 2206 Hz and 0.67. It uses the centre before brightness and tone,
    // so those two do not alter the factor.
    normaliser = static_cast<float> (std::sqrt (1000.0 / (baseCentre / q)));
    // The noise depends only on the hit's hash, so the same hash repeats the same beater noise.
    noiseState = hitHash ^ beaterNoiseSalt;
    gain = gainForLevel (s.beaterLevelDb) * s.beaterGainFactor;
    envelope.start (0.0f, s.beaterDecayMs, rate);
}

float BeaterLayer::next() noexcept
{
    if (envelope.done)
        return 0.0f;

    const double x = static_cast<double> (splitmix::toBipolar (splitmix::next (noiseState)));
    const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return envelope.step() * static_cast<float> (y) * gain * normaliser;
}

void KickVoice::start (const SynthSettings& s, const SampleSettings& p, uint64_t hitHash, double sampleRate) noexcept
{
    const bool hasSample = p.sample != nullptr && p.sample->data != nullptr && p.sample->length > 0;
    mode = ! hasSample ? synthesisOnly : (p.wholeSample ? wholeSample : graft);
    if (hasSample)
        player.prepare (p, sampleRate);
    else
        player.finish();

    graftIndex = 0;
    crossfadeLength = 1;
    seamPhase = 0.0;
    if (mode == graft)
    {
        graftIndex = static_cast<int> (std::lround (static_cast<double> (p.graftMs) * 0.001 * sampleRate));
        crossfadeLength = std::max (1, static_cast<int> (std::lround (static_cast<double> (p.crossfadeMs) * 0.001 * sampleRate)));
        // Needs the player prepared above, since the search is handed it. Body and sub both
        // receive the result, which keeps their phases shifted together.
        if (p.align && graftIndex > 0)
            seamPhase = SeamFinder::findSeamPhase (BodyPitch::fromSettings (s, sampleRate), player, graftIndex, sampleRate, seamAnalysis.data());
    }

    if (mode == wholeSample)
    {
        // nextLayers() never steps these envelopes in this mode, so one left running by an earlier
        // hit would keep layersFinished() false and the voice active.
        body.envelope.finish();
        sub.envelope.finish();
    }
    else
    {
        body.start (s, seamPhase, sampleRate);
        sub.start (s, seamPhase, sampleRate);
    }

    beater.start (s, hitHash, sampleRate);
    ember.start (EmberSettings { s.emberAmount, s.emberThresholdDb, s.emberTune, s.emberPort, s.emberFactor }, s.baseFrequency, sampleRate);

    voiceGain = gainForLevel (s.levelDb);
    fadeLength = std::max (1, static_cast<int> (std::lround (chokeFadeSeconds * sampleRate)));
    fadeCounter = fadeLength;
    fade = 1.0f;
    hitCounter = 0;
    releasing = false;
    active = true;
}

bool KickVoice::layersFinished() const noexcept
{
    return body.envelope.done && sub.envelope.done && beater.envelope.done && player.isFinished();
}

void KickVoice::nextLayers (float& e, float& u) noexcept
{
    if (mode == synthesisOnly)
    {
        e = body.next();
        u = sub.next();
        return;
    }
    if (mode == wholeSample)
    {
        e = player.step();
        u = 0.0f;
        return;
    }

    // Graft: body and sub run from the hit's start and are only muted until the seam, so they
    // enter already n samples into their sweep and envelopes.
    const float s = player.step();
    const float b = body.next();
    const float subSample = sub.next();
    const int64_t seamEnd = static_cast<int64_t> (graftIndex) + crossfadeLength;
    float f = 1.0f;
    // Raised cosine from 0 at graftIndex towards 1 at seamEnd. With a graft at 480 and a crossfade
    // of 96, f is 0.5 at sample 528 and reaches 1 at 576.
    if (hitCounter < graftIndex)
        f = 0.0f;
    else if (hitCounter < seamEnd)
        f = static_cast<float> (
            0.5 - 0.5 * std::cos (std::numbers::pi * static_cast<double> (hitCounter - graftIndex) / static_cast<double> (crossfadeLength)));
    e = (1.0f - f) * s + f * b;
    u = f * subSample;
    // From the next sample on, the player's weight is 0. Finishing it here stops a long sample
    // from holding the voice open.
    if (hitCounter + 1 >= seamEnd)
        player.finish(); // the sample is cut at the end of the crossfade
}

// Adds into the three buffers and leaves the rest untouched once the voice ends. The ring goes
// into both mainSum and emberSum, whereas the sub goes only into subSum.
void KickVoice::render (float* mainSum, float* subSum, float* emberSum, int count) noexcept
{
    for (int i = 0; i < count && active; ++i)
    {
        float e = 0.0f, u = 0.0f;
        nextLayers (e, u);
        const float g = voiceGain;
        // Body or sample plus sub drive the ring, before the choke fade; the beater does not
        // excite it.
        const float r = ember.process ((e + u) * g);
        const float k = beater.next();

        mainSum[i] += (k + e) * g * fade + r * fade;
        subSum[i] += u * g * fade;
        emberSum[i] += r * fade;
        ++hitCounter;

        if (releasing)
        {
            // Counts down after the sample is written, so a release starts at full level. At 48
            // kHz the fade lasts 240 samples, the last of them at 1/240.
            --fadeCounter;
            fade = static_cast<float> (fadeCounter) / static_cast<float> (fadeLength);
            if (fadeCounter <= 0)
            {
                fade = 0.0f;
                active = false;
            }
        }

        // The ring may outlast the layers, so the voice also waits for it to settle; otherwise its
        // tail would be cut off.
        if (active && layersFinished() && (ember.isDisabled() || ember.isSettled()))
            active = false;
    }
}
} // namespace td::reference

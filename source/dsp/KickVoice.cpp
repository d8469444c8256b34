/*
 * Synthesises one kick hit from a pitched body, a sub and a noise click, optionally led in or
 * replaced by a sample, with a resonator ringing on top. KickVoice::start picks the mode, prepares
 * the sample player, finds the seam phase and only then starts the layers, because body and sub
 * both take that phase. KickVoice::render cuts its range into short stretches; in each one the
 * layers fill local buffers, the sample is mixed in, the ember is driven from the result, and the
 * voice adds to the caller's three sums. The voice goes inactive when its layers and ring have
 * ended or its choke fade has run out.
 */
#include "KickVoice.h"

#include "FastMath.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace td
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr float chokeFadeSeconds = 0.005f;
constexpr float subAttackMs = 1.0f;
constexpr uint64_t beaterNoiseSalt = 0x42454154; // "BEAT"

// Brings a phase of either sign into one turn, e.g. -1 becomes about 5.283. BodyLayer::render
// takes off at most one turn per sample, so it relies on starting in range.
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
    frequencies = BodyPitch::Walk (pitch);
    phasePerHz = twoPi / pitch.sampleRate;
    // Tone pushes shape and drive together, each clamped to 0..1 after the sum. Drive then maps to
    // 1..10, so tanhDrive is never zero as a divisor.
    shape = std::clamp (s.shape + 0.3f * s.tone, 0.0f, 1.0f);
    drive = 1.0f + 9.0f * std::clamp (s.drive + 0.3f * s.tone, 0.0f, 1.0f);
    tanhDrive = std::tanh (drive);
    gain = gainForLevel (s.bodyLevelDb);
    envelope.start (s.bodyAttackMs, s.decayMs, rate);
    phase = reducedPhase (seamPhase);
}

TD_VECTOR_CLONES void BodyLayer::render (float* out, int n) noexcept
{
    std::array<float, maxStretch> level;
    std::array<double, maxStretch> phases;

    // Only the first live samples of level are used below; the rest of out is zeroed at the end.
    const int live = envelope.render (level.data(), n);

    // The frequencies first, then the phase sum over them: the one loop that must go sample by
    // sample.
    frequencies.fill (phases.data(), live);
    for (int i = 0; i < live; ++i)
    {
        // phases holds frequencies on entry and phases on exit, so the frequency must be read
        // before its slot is overwritten. Storing the phase before advancing it puts the hit's
        // first sample exactly at the start phase.
        const auto k = static_cast<size_t> (i);
        const double increment = phasePerHz * phases[k];
        phases[k] = phase;
        phase += increment;
        if (phase >= twoPi)
            phase -= twoPi;
    }

    // The triangle straight from the phase, the sine and tanh by polynomials (FastMath.h).
    for (int i = 0; i < live; ++i)
    {
        const auto k = static_cast<size_t> (i);
        const auto wave = fastmath::sineAndTriangle (phases[k]);
        const float w = shape * wave.triangle + (1.0f - shape) * wave.sine;
        // Dividing by tanh(drive) brings a full-scale wave back to a peak of 1 at any drive, so
        // drive changes the colour and not the peak.
        const float y = fastmath::tanh (w * drive) / tanhDrive;
        out[i] = level[k] * y * gain;
    }

    std::fill (out + live, out + n, 0.0f);
}

void SubLayer::start (const SynthSettings& s, double seamPhase, double rate) noexcept
{
    cyclesPerSample = s.baseFrequency / rate;
    harmonics = s.subHarmonics;
    // The user's offset adds to the seam phase: 90 degrees with no seam phase gives pi/2, a
    // quarter cycle. It needs no reduction, as render keeps only the fraction of the cycle count.
    const double startPhase = static_cast<double> (s.subPhaseDegrees) * std::numbers::pi / 180.0 + seamPhase;
    startCycles = startPhase / twoPi;
    gain = gainForLevel (s.subLevelDb);
    envelope.start (subAttackMs, s.subDecayFactor * s.decayMs, rate);
    counter = 0;
}

TD_VECTOR_CLONES void SubLayer::render (float* out, int n) noexcept
{
    std::array<float, BodyLayer::maxStretch> level;
    const int live = envelope.render (level.data(), n);

    // The angle of each sample from the elapsed time in double precision, reduced to [-pi, pi];
    // sin a and cos a from it in single precision (within 2e-7), sin 2a and sin 3a from those.
    const auto h = harmonics;
    const auto first = static_cast<double> (counter);
    for (int i = 0; i < live; ++i)
    {
        const double cycles = (first + static_cast<double> (i)) * cyclesPerSample + startCycles;
        // Whole cycles are dropped while still in double; narrowing to float first would lose
        // phase accuracy as the count grows.
        const auto folded = fastmath::foldAngle (static_cast<float> (twoPi * fastmath::fractionAroundNearest (cycles)));
        const float s1 = folded.sign * fastmath::sineOfFolded (folded.r);
        const float c1 = folded.cosineSign * fastmath::cosineOfFolded (folded.r);
        const float sin2a = 2.0f * s1 * c1;
        const float sin3a = s1 * (3.0f - 4.0f * s1 * s1);
        const float y = s1 + h * (0.5f * sin2a + 0.25f * sin3a);
        out[i] = level[static_cast<size_t> (i)] * y * gain;
    }
    counter += live;

    std::fill (out + live, out + n, 0.0f);
}

void BeaterLayer::start (const SynthSettings& s, uint64_t hitHash, double rate) noexcept
{
    const double snap = std::clamp (static_cast<double> (s.beaterSnap), 0.0, 1.0);
    const double q = 1.2 + 1.3 * snap;
    const double baseCentre = 1200.0 * std::exp2 (2.2 * snap);
    // Snap 0.4 gives a base centre of 1200 * 2^0.88, about 2208 Hz, before brightness and tone
    // shift it in octaves. The upper clamp keeps the centre below half the sample rate.
    const double centre = std::clamp (baseCentre * std::exp2 (static_cast<double> (s.beaterBrightness + s.tone)), 20.0, 0.45 * rate);

    const double omega = twoPi * centre / rate;
    const double alpha = std::sin (omega) / (2.0 * q);
    b0 = alpha / (1.0 + alpha);
    b2 = -b0;
    a1 = -2.0 * std::cos (omega) / (1.0 + alpha);
    a2 = (1.0 - alpha) / (1.0 + alpha);
    // Clears the filter memory so that a reused slot carries nothing over from its previous hit.
    x1 = x2 = y1 = y2 = 0.0;

    // Noise through a wider band comes out louder, so the gain follows the inverse root of the
    // bandwidth. Snap 0 gives 1200 / 1.2 = 1000 Hz and a factor of 1; snap 1 gives about 2206 Hz
    // and 0.67. It uses the centre before brightness and tone, which therefore leave this factor
    // alone.
    normaliser = static_cast<float> (std::sqrt (1000.0 / (baseCentre / q)));
    noiseState = hitHash ^ beaterNoiseSalt;
    gain = gainForLevel (s.beaterLevelDb) * s.beaterGainFactor;
    envelope.start (0.0f, s.beaterDecayMs, rate);
}

float BeaterLayer::next() noexcept
{
    if (envelope.done)
        return 0.0f;

    const double x = static_cast<double> (splitmix::toBipolar (splitmix::next (noiseState)));
    // The band-pass has no x1 term, but x1 must still be kept because it becomes x2 for the next
    // sample.
    const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return envelope.step() * static_cast<float> (y) * gain * normaliser;
}

void BeaterLayer::render (float* out, int n) noexcept
{
    if (envelope.done)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = next();
}

void KickVoice::start (const SynthSettings& s, const SampleSettings& p, uint64_t hitHash, double sampleRate, SeamCache* seamCache) noexcept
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
        // At 48 kHz a 24 ms graft gives 1152 samples and a 4 ms crossfade 192. The search reads
        // the player, so it has to follow prepare(); with a graft index of 0 no sample precedes
        // the seam and the phase stays 0.
        graftIndex = graftIndexFor (p.graftMs, sampleRate);
        crossfadeLength = std::max (1, static_cast<int> (std::lround (static_cast<double> (p.crossfadeMs) * 0.001 * sampleRate)));
        if (p.align && graftIndex > 0)
            seamPhase =
                SeamFinder::findSeamPhase (BodyPitch::fromSettings (s, sampleRate), player, graftIndex, sampleRate, seamAnalysis.data(), seamCache);
    }

    if (mode == wholeSample)
    {
        // Ended envelopes make body and sub render zeros and let layersFinished() depend on the
        // sample and the beater alone.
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
    // 240 samples at 48 kHz; at least 1, since the fade divides by it.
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

void KickVoice::mixWithSample (float* e, float* u, int n) noexcept
{
    if (mode == wholeSample)
    {
        for (int i = 0; i < n; ++i)
            e[i] = player.step();
        std::fill (u, u + n, 0.0f);
        return;
    }

    // Graft: body and sub run from the hit's start and are only muted until the seam, so they
    // enter already n samples into their sweep and envelopes.
    const int64_t seamEnd = static_cast<int64_t> (graftIndex) + crossfadeLength;
    for (int i = 0; i < n; ++i)
    {
        const int64_t at = hitCounter + i;
        const float s = player.step();
        float f = 1.0f;
        if (at < graftIndex)
            f = 0.0f;
        else if (at < seamEnd)
            f = static_cast<float> (
                0.5 - 0.5 * std::cos (std::numbers::pi * static_cast<double> (at - graftIndex) / static_cast<double> (crossfadeLength)));
        e[i] = (1.0f - f) * s + f * e[i];
        u[i] = f * u[i];
        if (at + 1 >= seamEnd)
            player.finish(); // the sample is cut at the end of the crossfade
    }
}

TD_VECTOR_CLONES void KickVoice::renderStretch (float* mainSum, float* subSum, float* emberSum, int n) noexcept
{
    std::array<float, maxStretch> e, u, k, r;
    body.render (e.data(), n);
    sub.render (u.data(), n);
    if (mode != synthesisOnly)
        mixWithSample (e.data(), u.data(), n);
    beater.render (k.data(), n);

    const float g = voiceGain;
    if (ember.isDisabled())
    {
        std::fill_n (r.begin(), n, 0.0f);
    }
    else
    {
        std::array<float, maxStretch> drive;
        // The ember hears body or sample plus sub, but not the beater. The voice gain is already
        // in its drive, so the sums below add r without g.
        for (int i = 0; i < n; ++i)
            drive[static_cast<size_t> (i)] = (e[static_cast<size_t> (i)] + u[static_cast<size_t> (i)]) * g;
        ember.render (drive.data(), r.data(), n);
    }

    // Advanced only after mixWithSample(), which needs the hit position of the stretch's first
    // sample.
    hitCounter += n;

    if (! releasing)
    {
        // Full level: the fade of 1 drops out of the sums exactly.
        for (int i = 0; i < n; ++i)
        {
            const auto j = static_cast<size_t> (i);
            mainSum[i] += (k[j] + e[j]) * g + r[j];
            subSum[i] += u[j] * g;
            emberSum[i] += r[j];
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const auto j = static_cast<size_t> (i);
            // The fade is applied before it steps down, so the first releasing sample is still at
            // full level and the last at 1 / fadeLength. The early return leaves the remaining
            // samples of the sums untouched.
            mainSum[i] += (k[j] + e[j]) * g * fade + r[j] * fade;
            subSum[i] += u[j] * g * fade;
            emberSum[i] += r[j] * fade;

            --fadeCounter;
            fade = static_cast<float> (fadeCounter) / static_cast<float> (fadeLength);
            if (fadeCounter <= 0)
            {
                fade = 0.0f;
                active = false;
                return;
            }
        }
    }

    // A voice whose layers and ring are done adds only zeros from then on, so ending it at the end
    // of the stretch rather than at the sample it fell silent changes nothing that is heard.
    if (layersFinished() && (ember.isDisabled() || ember.isSettled()))
        active = false;
}

void KickVoice::render (float* mainSum, float* subSum, float* emberSum, int count) noexcept
{
    // 150 samples run as 64, 64 and 22, which keeps within the layers' fixed buffers; a voice that
    // ends in one stretch skips the rest.
    for (int offset = 0; offset < count && active; offset += maxStretch)
        renderStretch (mainSum + offset, subSum + offset, emberSum + offset, std::min (maxStretch, count - offset));
}
} // namespace td

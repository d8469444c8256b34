/*
 * Prepares the front head's ring for each hit: start() turns the settings into fixed gains, levels
 * and filter coefficients, so the per-sample code needs no exp, pow or cos, and reset() silences
 * it until the next start().
 */
#include "EmberResonator.h"

#include <cmath>
#include <numbers>

namespace td
{
namespace
{
constexpr double fallbackSampleRate = 44100.0;
constexpr double followerAttackSeconds = 0.001;
constexpr double followerReleaseSeconds = 0.040;

// Share of the old level kept per sample; after the given time a step has 1/e of its gap left.
float followerCoefficient (double seconds, double sampleRate) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (seconds * sampleRate)));
}
} // namespace

void EmberResonator::start (const EmberSettings& settings, double baseFrequencyHz, double sampleRate) noexcept
{
    const double sr = sampleRate > 1.0 ? sampleRate : fallbackSampleRate;

    outputGain = settings.amount / 100.0f * settings.emberFactor * outputScale;
    thresholdDb = settings.thresholdDb;
    thresholdLevel = static_cast<float> (std::pow (10.0, static_cast<double> (thresholdDb) / 20.0));
    fullExcitationLevel = static_cast<float> (std::pow (10.0, static_cast<double> (thresholdDb + fullExcitationRangeDb) / 20.0));
    followerAttack = followerCoefficient (followerAttackSeconds, sr);
    followerRelease = followerCoefficient (followerReleaseSeconds, sr);
    followerAttackRest = 1.0f - followerAttack;
    followerReleaseRest = 1.0f - followerRelease;
    followerLevel = 0.0f;
    y1 = 0.0;
    y2 = 0.0;

    // The cap keeps high tunings below half the sample rate: at 48 kHz the ring stops at 21600 Hz.
    ringFrequency = std::min (maxRingFraction * sr, baseFrequencyHz * std::exp2 (static_cast<double> (settings.tuneSemitones) / 12.0));

    // Decays by 60 dB in the ring time: 1550 ms with the port closed, 50 ms fully open.
    const double port = std::clamp (static_cast<double> (settings.port), 0.0, 1.0);
    // Port 0.4 gives 0.36 x 1500 + 50 = 590 ms.
    const double ringMs = (1.0 - port) * (1.0 - port) * closedPortRingMs + openPortRingMs;
    const double radius = std::exp (-std::log (1000.0) / (ringMs * 0.001 * sr));

    // A longer ring has a radius nearer 1, so it takes in less of each sample.
    b0 = 1.0 - radius;
    a1 = 2.0 * radius * std::cos (2.0 * std::numbers::pi * ringFrequency / sr);
    a2 = -radius * radius;

    // The negated test also disables the ring when the gain is NaN.
    disabled = ! (outputGain > 0.0f);
}

void EmberResonator::reset() noexcept
{
    outputGain = 0.0f;
    followerLevel = 0.0f;
    y1 = 0.0;
    y2 = 0.0;
    disabled = true;
}
} // namespace td

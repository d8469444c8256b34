// Frozen copy of the engine's exact computation as it stood before the fast paths (libm calls,
// per-sample loops). The accuracy tests measure the engine against it; it never follows the engine.
#include "SamplePlayer.h"

#include "OutputChain.h"

#include <algorithm>
#include <cmath>

namespace td::reference
{
namespace
{
constexpr double fallbackRate = 44100.0;
// Tones closer than 0.0001 to the middle are untouched. The band's own edges filter: 0.4999 held as
// a float parameter lies 0.99987e-4 from the middle, so the edge is drawn a float rounding inside.
constexpr double toneBypassTolerance = 0.0001 - 1.0e-7;
constexpr double lowPassTopHz = 18000.0;           // just below the middle of the tone range
constexpr double lowPassBottomRatio = 0.044444446; // 18 kHz down to 800 Hz at tone 0
constexpr double highPassBottomHz = 20.0;          // just above the middle
constexpr double highPassRange = 100.0;            // 20 Hz up to 2 kHz at tone 1
} // namespace

double SamplePlayer::toneCutoffHz (float tone) noexcept
{
    const double t = std::clamp (static_cast<double> (tone), 0.0, 1.0);
    if (t < static_cast<double> (neutralTone))
        return lowPassTopHz * std::pow (lowPassBottomRatio, (0.5 - t) * 2.0);
    return highPassBottomHz * std::pow (highPassRange, (t - 0.5) * 2.0);
}

void SamplePlayer::prepare (const SampleSettings& newSettings, double sampleRate) noexcept
{
    settings = newSettings;
    finished = true;
    data = nullptr;
    length = 0;

    if (settings.sample == nullptr || settings.sample->data == nullptr || settings.sample->length <= 0 || settings.gain <= 0.0f)
        return;

    data = settings.sample->data;
    length = settings.sample->length;
    const double rate = sampleRate <= 1.0 ? fallbackRate : sampleRate;

    stepSize = settings.reverse ? -settings.rate : settings.rate;
    position = static_cast<double> (settings.startMs) * 0.001 * rate;
    if (settings.reverse)
        position = static_cast<double> (length - 1) - position; // the start counts from the end
    if (! (position >= 0.0 && position < static_cast<double> (length)))
        return;

    const double attackSamples = static_cast<double> (settings.attackMs) * 0.001 * rate;
    attackIncrement = attackSamples >= 1.0 ? static_cast<float> (1.0 / attackSamples) : 0.0f;
    attackGain = attackIncrement > 0.0f ? 0.0f : 1.0f;

    const float tone = std::clamp (settings.tone, 0.0f, 1.0f);
    state1 = state2 = 0.0f;
    toneBypassed = std::abs (static_cast<double> (tone) - static_cast<double> (neutralTone)) < toneBypassTolerance;
    toneLowPass = tone < neutralTone;
    coefficient1 = coefficient2 = toneBypassed ? 0.0f : OutputChain::onePoleCoefficient (toneCutoffHz (tone), sampleRate);

    finished = false;
}

float SamplePlayer::sampleAt (int index) const noexcept
{
    return index >= 0 && index < length ? data[index] : 0.0f;
}

float SamplePlayer::interpolate() const noexcept
{
    const double k = std::floor (position);
    const int index = static_cast<int> (k);
    const double mu = position - k;

    float xm1, x0, x1, x2;
    if (index >= 1 && index + 2 < length)
    {
        const float* p = data + index;
        xm1 = p[-1];
        x0 = p[0];
        x1 = p[1];
        x2 = p[2];
    }
    else
    {
        xm1 = sampleAt (index - 1);
        x0 = sampleAt (index);
        x1 = sampleAt (index + 1);
        x2 = sampleAt (index + 2);
    }

    // Third-order Lagrange through the four neighbours, mu in [0, 1) past x0.
    const double y = -static_cast<double> (xm1) * mu * (mu - 1.0) * (mu - 2.0) / 6.0
                     + static_cast<double> (x0) * (mu + 1.0) * (mu - 1.0) * (mu - 2.0) / 2.0
                     - static_cast<double> (x1) * mu * (mu + 1.0) * (mu - 2.0) / 2.0 + static_cast<double> (x2) * (mu + 1.0) * mu * (mu - 1.0) / 6.0;
    return static_cast<float> (y);
}

float SamplePlayer::step() noexcept
{
    if (finished)
        return 0.0f;

    const float y = interpolate();
    float out = y;
    if (! toneBypassed)
    {
        // Two cascaded 6 dB/octave trapezoidal one-poles.
        const float v1 = (y - state1) * coefficient1;
        const float lp = v1 + state1;
        state1 = lp + v1;
        if (toneLowPass)
        {
            const float v2 = (lp - state2) * coefficient2;
            out = v2 + state2;
            state2 = out + v2;
        }
        else
        {
            const float h = y - lp;
            const float v2 = (h - state2) * coefficient2;
            const float lp2 = v2 + state2;
            state2 = lp2 + v2;
            out = h - lp2;
        }
    }

    const float a = attackGain;
    if (attackGain < 1.0f)
        attackGain = std::min (1.0f, attackGain + attackIncrement);

    position += stepSize;
    if (position < 0.0 || position >= static_cast<double> (length))
        finished = true;

    return a * out * settings.gain;
}
} // namespace td::reference

#include "SamplePlayer.h"

#include "OutputChain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace td
{
namespace
{
constexpr double fallbackRate = 44100.0;

/** Third-order Lagrange through four neighbouring frames, mu in [0, 1) past x0: the one place the
    player's interpolation is written (step and skip both read through it). */
inline float lagrange4 (float xm1, float x0, float x1, float x2, double mu) noexcept
{
    // A sixth as a multiplication rather than two divisions per sample (the costliest part of a
    // long seam search): within a rounding step of the double, far below the float it becomes.
    constexpr double sixth = 1.0 / 6.0;
    const double y =
        -static_cast<double> (xm1) * mu * (mu - 1.0) * (mu - 2.0) * sixth + static_cast<double> (x0) * (mu + 1.0) * (mu - 1.0) * (mu - 2.0) / 2.0
        - static_cast<double> (x1) * mu * (mu + 1.0) * (mu - 2.0) / 2.0 + static_cast<double> (x2) * (mu + 1.0) * mu * (mu - 1.0) * sixth;
    return static_cast<float> (y);
}
// Tones closer than 0.0001 to the middle are untouched. The band's own edges filter: 0.4999 held as
// a float parameter lies 0.99987e-4 from the middle, so the edge is drawn a float rounding inside.
constexpr double toneBypassTolerance = 0.0001 - 1.0e-7;
constexpr double lowPassTopHz = 18000.0;           // just below the middle of the tone range
constexpr double lowPassBottomRatio = 0.044444446; // 18 kHz down to 800 Hz at tone 0
constexpr double highPassBottomHz = 20.0;          // just above the middle
constexpr double highPassRange = 100.0;            // 20 Hz up to 2 kHz at tone 1

/** The position after n additions of step, rounding as each addition would, without making them
    one by one: inside one binade every sum rounds the step to the same multiple of the binade's
    spacing, so a run of additions there is one exact multiplication. A step whose remainder is an
    exact half spacing (ties to even) and the additions that cross into another binade go singly. */
double advancedPosition (double position, double step, int n) noexcept
{
    while (n > 0)
    {
        if (position <= 0.0 || step == 0.0)
        {
            for (; n > 0; --n)
                position += step;
            break;
        }
        int exponent = 0;
        std::frexp (position, &exponent); // position in [2^(e-1), 2^e)
        const double spacing = std::ldexp (1.0, exponent - 53);
        const double units = step / spacing; // exact: a power-of-two scaling
        const double whole = std::nearbyint (units);
        const double low = std::ldexp (1.0, exponent - 1);
        const double high = std::ldexp (1.0, exponent);
        int run = 0;
        if (std::abs (units - std::trunc (units)) != 0.5 && whole != 0.0)
        {
            const double rounded = whole * spacing;
            // Additions that end inside the binade, less one to stay clear of its edge.
            const double room = rounded > 0.0 ? (high - position - std::abs (step)) / rounded : (position - low - std::abs (step)) / -rounded;
            if (room > 1.0)
            {
                run = static_cast<int> (std::min (static_cast<double> (n), std::floor (room) - 1.0));
                position += static_cast<double> (run) * rounded; // exact: multiples of the spacing
                n -= run;
            }
        }
        else if (whole == 0.0 && std::abs (units) < 0.5)
        {
            break; // the step is lost in rounding: the position never moves
        }
        if (run <= 0 && n > 0)
        {
            position += step;
            --n;
        }
    }
    return position;
}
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

    return lagrange4 (xm1, x0, x1, x2, mu);
}

bool SamplePlayer::wouldLeaveWithin (int n) const noexcept
{
    // The position moves monotonically, so ending inside the sample means never having left it.
    const double end = position + static_cast<double> (n) * stepSize;
    return end < 0.0 || end >= static_cast<double> (length);
}

bool SamplePlayer::playsAlike (const SamplePlayer& other) const noexcept
{
    return data == other.data && length == other.length && position == other.position && stepSize == other.stepSize && attackGain == other.attackGain
           && attackIncrement == other.attackIncrement && state1 == other.state1 && state2 == other.state2 && coefficient1 == other.coefficient1
           && coefficient2 == other.coefficient2 && toneBypassed == other.toneBypassed && toneLowPass == other.toneLowPass
           && finished == other.finished && settings.gain == other.settings.gain;
}

void SamplePlayer::skip (int n) noexcept
{
    if (finished || n <= 0)
        return;

    if (wouldLeaveWithin (n))
    {
        finished = true; // nothing it would have kept can be heard any more
        return;
    }
    skipWithin (n);
}

void SamplePlayer::skipWithin (int n) noexcept
{
    if (finished || n <= 0)
        return;

    for (int i = 0; i < n && attackGain < 1.0f; ++i)
        attackGain = std::min (1.0f, attackGain + attackIncrement);

    if (toneBypassed)
    {
        position = advancedPosition (position, stepSize, n);
        return;
    }

    // The filter's float state keeps every rounding of its path, so it runs over every sample. Its
    // two stages are a chain of dependent additions; each sample's interpolation does not depend
    // on it, so both go in one loop and the processor works on the next samples' interpolation
    // while the chain waits.
    const auto run = [this, n] (auto lowPass)
    {
        float s1 = state1, s2 = state2;
        const float c1 = coefficient1, c2 = coefficient2;
        for (int i = 0; i < n; ++i)
        {
            float y = 0.0f;
            // Inside the sample the position is never negative: truncation is the floor.
            const int index = static_cast<int> (position);
            if (position == static_cast<double> (index) && index < length)
                y = data[index]; // on a frame the four-point formula gives it exactly
            else if (index >= 1 && index + 2 < length)
                y = lagrange4 (data[index - 1], data[index], data[index + 1], data[index + 2], position - static_cast<double> (index));
            else
                y = interpolate();
            position += stepSize;

            const float v1 = (y - s1) * c1;
            const float lp = v1 + s1;
            s1 = lp + v1;
            if constexpr (decltype (lowPass)::value)
            {
                const float v2 = (lp - s2) * c2;
                const float out = v2 + s2;
                s2 = out + v2;
            }
            else
            {
                const float h = y - lp;
                const float v2 = (h - s2) * c2;
                const float lp2 = v2 + s2;
                s2 = lp2 + v2;
            }
        }
        state1 = s1;
        state2 = s2;
    };
    if (toneLowPass)
        run (std::true_type {});
    else
        run (std::false_type {});
}

float SamplePlayer::filterOne (float y) noexcept
{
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
    return out;
}

float SamplePlayer::step() noexcept
{
    if (finished)
        return 0.0f;

    const float out = filterOne (interpolate());
    const float a = attackGain;
    if (attackGain < 1.0f)
        attackGain = std::min (1.0f, attackGain + attackIncrement);

    position += stepSize;
    if (position < 0.0 || position >= static_cast<double> (length))
        finished = true;

    return a * out * settings.gain;
}
} // namespace td

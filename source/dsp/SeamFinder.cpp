#include "SeamFinder.h"

#include "FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace td
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double silentEnergy = 1.0e-20;
constexpr double singularDeterminant = 1.0e-30;
constexpr double maxResidualRatio = 0.5;
constexpr double maxEnvelopeChange = 4.0; ///< over the window, before the damping is ignored
constexpr int minFitSamples = 4;
constexpr int stretchLength = 256; ///< samples between exact restarts of the phase sum
constexpr int basisAnchor = 256;   ///< a power of two
constexpr int lanes = 4;           ///< stretches summed side by side
constexpr int walkStretch = 64;    ///< frequencies walked at a time on the other curves
static_assert (stretchLength == BodyPitch::Walk::anchorInterval, "pieces of a sum start on the walk's anchors");
} // namespace

double SeamFinder::bodyPhaseAfter (const BodyPitch& body, int n, SweepSum* cache) noexcept
{
    if (n <= 0)
        return 0.0;

    double total = 0.0;
    if (cache != nullptr)
    {
        cache->advance (body, n, -1);
        total = cache->total;
    }
    else
    {
        total = sweepSum (body, 0, n);
    }

    const double phase = twoPi / body.sampleRate * body.baseFrequency * total;
    return phase - twoPi * std::floor (phase / twoPi);
}

void SweepSum::advance (const BodyPitch& body, int n, int budget) noexcept
{
    if (! isFor (body, n))
    {
        sampleRate = body.sampleRate;
        pitchTimeSeconds = body.pitchTimeSeconds;
        curveExponent = body.curveExponent;
        sweepDepth = body.sweepDepth;
        length = n;
        done = 0;
        total = 0.0;
    }

    // Whole anchor intervals at a time, so every piece starts where a walk from 0 is exact.
    constexpr auto interval = static_cast<int> (BodyPitch::Walk::anchorInterval);
    const int remaining = std::max (0, n - done);
    int count = remaining;
    if (budget >= 0 && budget < remaining)
        count = std::max (interval, budget / interval * interval);
    count = std::min (count, remaining);
    if (count > 0)
    {
        total = SeamFinder::sweepSum (body, done, count, total);
        done += count;
    }
}

double SeamFinder::sweepSum (const BodyPitch& body, int from, int length, double total) noexcept
{
    if (length <= 0)
        return total;
    const int n = from + length;

    const double inverseTime = 1.0 / (body.sampleRate * body.pitchTimeSeconds);
    const double octaves = static_cast<double> (body.sweepDepth) / 12.0;
    // ln (f (j + 1) / f (j)) = ratioExponent * exp (-j / T) on the middle curve.
    const double ratioExponent = std::numbers::ln2 * octaves * std::expm1 (-inverseTime);

    if (body.curveExponent != 1.0 || ! (std::abs (ratioExponent) <= BodyPitch::Walk::maxRatioExponent))
    {
        // The oscillator's own frequencies (of a unit pitch), walked in stretches as it walks
        // them; each anchor interval summed on its own keeps the rounding of the total near 1e-14.
        BodyPitch unit = body;
        unit.baseFrequency = 1.0;
        BodyPitch::Walk ratios (unit, from);
        std::array<double, walkStretch> r {};
        for (int interval = from; interval < n; interval += stretchLength)
        {
            double sum = 0.0;
            for (int j = interval; j < std::min (interval + stretchLength, n); j += walkStretch)
            {
                const int count = std::min (walkStretch, n - j);
                ratios.fill (r.data(), count);
                for (int i = 0; i < count; ++i)
                    sum += r[static_cast<size_t> (i)];
            }
            total += sum;
        }
        return total;
    }

    // The middle curve: each stretch of stretchLength samples starts exactly and goes on by two
    // running products (the sweep's decay and the frequency's ratio to the previous sample, the
    // latter by a short series exact to 1e-19); lanes run stretches side by side.
    const double stepFactor = std::exp (-inverseTime);
    const int stretches = n / stretchLength;
    int s = from / stretchLength;
    for (; s + lanes <= stretches; s += lanes)
    {
        std::array<double, static_cast<size_t> (lanes)> sweep {}, ratioSum {}, sum {};
        for (int l = 0; l < lanes; ++l)
        {
            const auto k = static_cast<size_t> (l);
            sweep[k] = std::exp (-static_cast<double> ((s + l) * stretchLength) * inverseTime);
            ratioSum[k] = fastmath::exp2Precise (octaves * sweep[k]);
        }
        for (int i = 0; i < stretchLength; ++i)
            for (size_t k = 0; k < static_cast<size_t> (lanes); ++k)
            {
                sum[k] += ratioSum[k];
                ratioSum[k] *= BodyPitch::Walk::ratioStep (ratioExponent * sweep[k]);
                sweep[k] *= stepFactor;
            }
        for (const double x : sum)
            total += x;
    }
    for (; s * stretchLength < n; ++s)
    {
        const int first = s * stretchLength;
        const int count = std::min (stretchLength, n - first);
        double sweep = std::exp (-static_cast<double> (first) * inverseTime);
        double value = fastmath::exp2Precise (octaves * sweep);
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
        {
            sum += value;
            value *= BodyPitch::Walk::ratioStep (ratioExponent * sweep);
            sweep *= stepFactor;
        }
        total += sum;
    }
    return total;
}

std::optional<double> SeamFinder::fitDampedSinusoid (const float* x, int numSamples, double frequency, double sampleRate) noexcept
{
    const int w = numSamples;
    if (w < minFitSamples || ! (frequency > 0.0) || ! (sampleRate > 0.0))
        return std::nullopt;
    const double omega = twoPi * frequency / sampleRate;

    // Damping per sample from second-order linear prediction x[k] ~ a1 x[k-1] + a2 x[k-2]; for a
    // damped sinusoid a2 = -r^2.
    double s11 = 0.0, s22 = 0.0, s12 = 0.0, s01 = 0.0, s02 = 0.0;
    for (int k = 2; k < w; ++k)
    {
        const double x0 = x[k], x1 = x[k - 1], x2 = x[k - 2];
        s11 += x1 * x1;
        s22 += x2 * x2;
        s12 += x1 * x2;
        s01 += x0 * x1;
        s02 += x0 * x2;
    }
    double r = 1.0;
    const double predictionDet = s22 * s11 - s12 * s12;
    if (std::abs (predictionDet) > singularDeterminant)
    {
        const double a2 = (s02 * s11 - s01 * s12) / predictionDet;
        r = a2 < 0.0 ? std::sqrt (-a2) : 1.0;
    }
    if (std::abs (std::log (r) * w) > std::log (maxEnvelopeChange))
        r = 1.0;

    // Least squares on the two basis waves, d = k - W counting back from the seam.
    double sss = 0.0, scc = 0.0, scs = 0.0, sxs = 0.0, sxc = 0.0, sxx = 0.0;
    // sin and cos of d w exactly every basisAnchor samples and by rotation in between (1e-14).
    const double stepSin = std::sin (omega), stepCos = std::cos (omega);
    double sinD = 0.0, cosD = 1.0;
    for (int k = 0; k < w; ++k)
    {
        const double d = static_cast<double> (k - w);
        if ((k & (basisAnchor - 1)) == 0)
        {
            sinD = std::sin (d * omega);
            cosD = std::cos (d * omega);
        }
        const double envelope = r == 1.0 ? 1.0 : std::pow (r, d);
        const double s = sinD * envelope;
        const double c = cosD * envelope;
        const double nextSin = sinD * stepCos + cosD * stepSin;
        cosD = cosD * stepCos - sinD * stepSin;
        sinD = nextSin;
        const double v = x[k];
        sss += s * s;
        scc += c * c;
        scs += s * c;
        sxs += v * s;
        sxc += v * c;
        sxx += v * v;
    }
    if (sxx <= silentEnergy)
        return std::nullopt;
    const double det = sss * scc - scs * scs;
    if (std::abs (det) <= singularDeterminant)
        return std::nullopt;
    const double a = (sxs * scc - sxc * scs) / det;
    const double b = (sxc * sss - scs * sxs) / det;

    // Residual: sum (x - a s - b c)^2 expanded, so the basis need not be evaluated twice.
    const double residual = sxx - 2.0 * (a * sxs + b * sxc) + a * a * sss + 2.0 * a * b * scs + b * b * scc;
    if (residual / sxx > maxResidualRatio)
        return std::nullopt;

    return std::atan2 (b, a);
}

int SeamFinder::windowFor (double seamFrequency, int graftIndex, double sampleRate) noexcept
{
    const auto period = static_cast<int> (std::lround (sampleRate / seamFrequency));
    return std::min ({ graftIndex, analysisLength, std::max (period, 1) });
}

void SampleSeamFit::beginFor (const SamplePlayer& player, int seam, double frequency, double rate) noexcept
{
    if (isFor (player, seam, frequency, rate))
        return;
    prepared = player;
    probe = player;
    graftIndex = seam;
    seamFrequency = frequency;
    sampleRate = rate;
    window = SeamFinder::windowFor (frequency, seam, rate);
    run = 0;
    complete = false;
    phase.reset();
}

void SampleSeamFit::advance (int budget) noexcept
{
    if (graftIndex <= 0 || complete)
        return;

    // The probe runs up to the window as one skip would: whether it leaves the sample is decided
    // for the whole skip at once, the filter then runs in pieces (the same samples in the same
    // order). Without the filter the skip costs little and is taken in one.
    const int skipped = graftIndex - window;
    int left = budget < 0 ? graftIndex : std::max (budget, 1);
    if (run < skipped)
    {
        if (run == 0 && (probe.isToneBypassed() || probe.wouldLeaveWithin (skipped)))
        {
            probe.skip (skipped);
            run = skipped;
        }
        else
        {
            const int piece = std::min (left, skipped - run);
            probe.skipWithin (piece);
            run += piece;
            left -= piece;
        }
    }
    if (run >= skipped && left > 0)
    {
        const int piece = std::min (left, graftIndex - run);
        for (int i = 0; i < piece; ++i)
            analysis[static_cast<size_t> (run - skipped + i)] = probe.step();
        run += piece;
    }
    if (run >= graftIndex)
    {
        phase = SeamFinder::fitDampedSinusoid (analysis.data(), window, seamFrequency, sampleRate);
        complete = true;
    }
}

double SeamFinder::findSeamPhase (const BodyPitch& body, const SamplePlayer& preparedPlayer, int graftIndex, double sampleRate, float* analysisBuffer,
                                  SeamCache* cache) noexcept
{
    if (graftIndex <= 0)
        return 0.0;

    const double seamFrequency = seamFrequencyFor (body, graftIndex);
    std::optional<double> samplePhase;
    if (cache != nullptr)
    {
        // The probe's work kept from the blocks before, or done here and kept for the next hit.
        auto& fit = cache->sample;
        fit.beginFor (preparedPlayer, graftIndex, seamFrequency, sampleRate);
        fit.advance (-1);
        samplePhase = fit.phase;
    }
    else
    {
        // A copy runs up to the seam; the voice's own player stays at the hit's start.
        const int window = windowFor (seamFrequency, graftIndex, sampleRate);
        SamplePlayer probe = preparedPlayer;
        probe.skip (graftIndex - window);
        for (int i = 0; i < window; ++i)
            analysisBuffer[i] = probe.step();
        samplePhase = fitDampedSinusoid (analysisBuffer, window, seamFrequency, sampleRate);
    }
    if (! samplePhase)
        return 0.0;

    return *samplePhase - bodyPhaseAfter (body, graftIndex, cache != nullptr ? &cache->sweep : nullptr);
}
} // namespace td

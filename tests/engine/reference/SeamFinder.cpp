// Frozen copy of the engine's exact computation as it stood before the fast paths (libm calls,
// per-sample loops). The accuracy tests measure the engine against it; it never follows the engine.
#include "SeamFinder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace td::reference
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double silentEnergy = 1.0e-20;
constexpr double singularDeterminant = 1.0e-30;
constexpr double maxResidualRatio = 0.5;
constexpr double maxEnvelopeChange = 4.0; ///< over the window, before the damping is ignored
constexpr int minFitSamples = 4;
} // namespace

double SeamFinder::bodyPhaseAfter (const BodyPitch& body, int n) noexcept
{
    double phase = 0.0;
    const double scale = twoPi / body.sampleRate;
    for (int j = 0; j < n; ++j)
    {
        phase += scale * body.frequencyAt (j);
        if (phase >= twoPi)
            phase -= twoPi;
    }
    return phase;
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
    for (int k = 0; k < w; ++k)
    {
        const double d = static_cast<double> (k - w);
        const double envelope = r == 1.0 ? 1.0 : std::pow (r, d);
        const double s = std::sin (d * omega) * envelope;
        const double c = std::cos (d * omega) * envelope;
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

double SeamFinder::findSeamPhase (const BodyPitch& body, const SamplePlayer& preparedPlayer, int graftIndex, double sampleRate,
                                  float* analysisBuffer) noexcept
{
    if (graftIndex <= 0)
        return 0.0;

    const double seamFrequency = body.frequencyAt (graftIndex);
    const auto period = static_cast<int> (std::lround (sampleRate / seamFrequency));
    const int window = std::min ({ graftIndex, analysisLength, std::max (period, 1) });

    // A copy runs up to the seam; the voice's own player stays at the hit's start.
    SamplePlayer probe = preparedPlayer;
    const int skipped = graftIndex - window;
    for (int i = 0; i < skipped && ! probe.isFinished(); ++i)
        probe.step();
    for (int i = 0; i < window; ++i)
        analysisBuffer[i] = probe.step();

    const auto samplePhase = fitDampedSinusoid (analysisBuffer, window, seamFrequency, sampleRate);
    if (! samplePhase)
        return 0.0;

    return *samplePhase - bodyPhaseAfter (body, graftIndex);
}
} // namespace td::reference

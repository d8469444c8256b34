#include "PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace td
{
namespace
{
constexpr double silentEnergy = 1.0e-20;
constexpr double flatDenominator = 1.0e-12;

int64_t roundToInt64 (double x) noexcept { return static_cast<int64_t> (std::llround (x)); }
} // namespace

float PitchDetector::detect (const float* x, int numFrames, double rate, float startMs)
{
    if (x == nullptr || numFrames <= 0 || ! (rate > 0.0))
        return 0.0f;

    const int64_t n = numFrames;
    const int64_t start = roundToInt64 (static_cast<double> (startMs) * 0.001 * rate);
    const int64_t begin = start + roundToInt64 (skipSeconds * rate);
    const int64_t endLimit = start + roundToInt64 (windowEndSeconds * rate);
    const auto minLag = static_cast<int64_t> (std::ceil (rate / highestHz));
    const auto maxLag = static_cast<int64_t> (std::floor (rate / lowestHz));
    if (begin >= n)
        return 0.0f;
    const int64_t numLags = maxLag - minLag + 3; // one lag either side of the range, for the peak test
    if (numLags < 3)
        return 0.0f;

    // Normalised correlation R[j] at lag minLag - 1 + j, in double precision.
    const auto correlation = [&] (int64_t j) noexcept
    {
        const int64_t lag = minLag - 1 + j;
        const int64_t end = std::min (n - lag, endLimit);
        if (end <= begin || end - begin < lag)
            return 0.0;
        double sxy = 0.0, sxx = 0.0, syy = 0.0;
        for (int64_t i = begin; i < end; ++i)
        {
            const double a = x[i];
            const double b = x[i + lag];
            sxy += a * b;
            sxx += a * a;
            syy += b * b;
        }
        if (sxx <= silentEnergy || syy <= silentEnergy)
            return 0.0;
        return sxy / std::sqrt (sxx * syy);
    };

    std::vector<double> r (static_cast<size_t> (numLags));
    for (int64_t j = 0; j < numLags; ++j)
        r[static_cast<size_t> (j)] = correlation (j);

    const auto isPeak = [&] (size_t j) { return r[j] >= r[j - 1] && r[j] >= r[j + 1]; };

    double best = 0.0;
    for (size_t j = 1; j + 1 < r.size(); ++j)
        if (isPeak (j))
            best = std::max (best, r[j]);
    if (best < clearPeak)
        return 0.0f;

    for (size_t j = 1; j + 1 < r.size(); ++j)
    {
        if (! isPeak (j) || r[j] < strongPeakShare * best)
            continue;
        const double den = r[j - 1] - 2.0 * r[j] + r[j + 1];
        const double delta = std::abs (den) > flatDenominator ? std::clamp ((r[j - 1] - r[j + 1]) * 0.5 / den, -0.5, 0.5) : 0.0;
        const double lag = static_cast<double> (minLag - 1 + static_cast<int64_t> (j));
        return static_cast<float> (rate / (lag + delta));
    }
    return 0.0f;
}

float detectPitch (const juce::AudioBuffer<float>& audio, double sampleRate, float startMs)
{
    if (audio.getNumChannels() < 1)
        return 0.0f;
    return PitchDetector::detect (audio.getReadPointer (0), audio.getNumSamples(), sampleRate, startMs);
}
} // namespace td

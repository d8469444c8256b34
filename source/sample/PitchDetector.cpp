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
/** Variance about the mean, relative to the mean square, below which a file counts as constant:
    -120 dB, far below any pitched content and far above rounding of a constant. */
constexpr double constantShare = 1.0e-12;

int64_t roundToInt64 (double x) noexcept
{
    return static_cast<int64_t> (std::llround (x));
}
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

    // A constant signal correlates perfectly with itself at every lag; it has no pitch. Measured
    // over every frame the correlations read.
    {
        const int64_t last = std::min (n, endLimit + maxLag + 1);
        double sum = 0.0, sumSquares = 0.0;
        for (int64_t i = begin; i < last; ++i)
        {
            sum += x[i];
            sumSquares += static_cast<double> (x[i]) * x[i];
        }
        const auto count = static_cast<double> (last - begin);
        const double mean = sum / count;
        const double meanSquare = sumSquares / count;
        if (meanSquare - mean * mean <= constantShare * meanSquare)
            return 0.0f;
    }

    // Normalised correlation R[j] at lag minLag - 1 + j, in double precision. A lag whose window is
    // empty or shorter than the lag itself has no correlation at all (not a correlation of 0): it
    // takes no part in the peak search, so the last lag with a window cannot pass for a peak.
    struct Lag
    {
        double r = 0.0;
        bool valid = false;
    };
    const auto correlation = [&] (int64_t j) noexcept
    {
        const int64_t lag = minLag - 1 + j;
        const int64_t end = std::min (n - lag, endLimit);
        if (end <= begin || end - begin < lag)
            return Lag {};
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
            return Lag { 0.0, true };
        return Lag { sxy / std::sqrt (sxx * syy), true };
    };

    std::vector<Lag> lags (static_cast<size_t> (numLags));
    for (int64_t j = 0; j < numLags; ++j)
        lags[static_cast<size_t> (j)] = correlation (j);

    const auto isPeak = [&] (size_t j)
    { return lags[j - 1].valid && lags[j].valid && lags[j + 1].valid && lags[j].r >= lags[j - 1].r && lags[j].r >= lags[j + 1].r; };

    double best = 0.0;
    for (size_t j = 1; j + 1 < lags.size(); ++j)
        if (isPeak (j))
            best = std::max (best, lags[j].r);
    if (best < clearPeak)
        return 0.0f;

    for (size_t j = 1; j + 1 < lags.size(); ++j)
    {
        if (! isPeak (j) || lags[j].r < strongPeakShare * best)
            continue;
        const double before = lags[j - 1].r, at = lags[j].r, after = lags[j + 1].r;
        const double den = before - 2.0 * at + after;
        const double delta = std::abs (den) > flatDenominator ? std::clamp ((before - after) * 0.5 / den, -0.5, 0.5) : 0.0;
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

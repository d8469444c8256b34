#pragma once

#include "FastMath.h"
#include "SynthSettings.h"
#include "VectorClones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace td
{
/** The body's falling pitch f(n): it starts sweepDepth semitones above the base frequency and
    falls towards it, pitchTimeSeconds setting the speed and curveExponent the shape of the fall.
    Shared by the body oscillator and the seam search so both see exactly the same frequencies.
    Plain data; audio thread. */
struct BodyPitch
{
    double sampleRate = 48000.0;
    double baseFrequency = 55.0;    ///< Hz
    double pitchTimeSeconds = 0.04; ///< at least 0.1 ms
    double curveExponent = 1.0;
    float sweepDepth = 24.0f; ///< semitones

    static BodyPitch fromSettings (const SynthSettings& s, double rate) noexcept
    {
        BodyPitch p;
        p.sampleRate = rate;
        p.baseFrequency = s.baseFrequency;
        p.sweepDepth = s.sweepDepth;
        p.pitchTimeSeconds = std::max (0.0001, static_cast<double> (s.pitchTimeMs) * 0.001);
        p.curveExponent = std::pow (2.0, 2.0 * (static_cast<double> (s.curve) - 0.5));
        return p;
    }

    /** Walks f (0), f (1), f (2) ... with the cost of a few multiplications per step: the middle
        curve's exp (-x) by a running product taken exactly every anchorInterval samples (rounding
        below 1e-13 in between), the power of two by a double-precision polynomial (5e-16) or, where
        the sweep moves slowly enough, by a running product of the frequency's ratio from one sample
        to the next (a short series exact to 1e-19, restarted exactly at every anchor, as the seam
        search sums it). The body oscillator and the seam search both walk it, so they see the same
        frequencies; the walk stays within 1e-13 of frequencyAt, far below what its phase sum could
        show. */
    class Walk
    {
    public:
        Walk() = default;

        /** Walks from f (first); first must be a multiple of anchorInterval, so that a walk
            started later sees exactly the frequencies of one started at 0. */
        explicit Walk (const BodyPitch& p, int64_t first = 0) noexcept
            : baseFrequency (p.baseFrequency),
              curveExponent (p.curveExponent),
              inverseTime (1.0 / (p.sampleRate * p.pitchTimeSeconds)),
              stepFactor (std::exp (-inverseTime)),
              octaves (static_cast<double> (p.sweepDepth) / 12.0),
              ratioExponent (std::numbers::ln2 * octaves * std::expm1 (-inverseTime)),
              n (first)
        {
            double power = 1.0;
            for (auto& stepPower : powers)
            {
                stepPower = power;
                power *= stepFactor;
            }
        }

        static constexpr int64_t anchorInterval = 256; ///< a power of two

        /** Where the ratio series is exact: |ln (f (j + 1) / f (j))| at most this. */
        static constexpr double maxRatioExponent = 2.0e-3;

        /** f (j + 1) / f (j) on the middle curve from q = ratioExponent x sweep (j): e^q by its
            fifth-order series, exact to 1e-19 while |q| <= maxRatioExponent. */
        static double ratioStep (double q) noexcept { return 1.0 + q * (1.0 + q * (0.5 + q * (1.0 / 6.0 + q * (1.0 / 24.0 + q * (1.0 / 120.0))))); }

        /** The next count frequencies f (n) .. f (n + count - 1) in Hz into out. */
        TD_INLINE_INTO_CLONES void fill (double* out, int count) noexcept
        {
            if (curveExponent == 1.0 && std::abs (ratioExponent) <= maxRatioExponent)
            {
                // The sweep from its value at the anchor and the powers of its step, the ratios
                // from it as a loop the compiler vectorises; only the frequency's running product,
                // exact at every anchor, goes sample by sample.
                constexpr int chunk = 64;
                std::array<double, chunk> ratios;
                for (int i = 0; i < count;)
                {
                    const auto k = static_cast<int> (n & (anchorInterval - 1));
                    if (k == 0)
                    {
                        const double sweep = std::exp (-static_cast<double> (n) * inverseTime);
                        frequency = frequencyOfSweep (sweep);
                        anchorRatioExponent = ratioExponent * sweep;
                    }
                    const int run = std::min ({ count - i, chunk, static_cast<int> (anchorInterval) - k });
                    for (int j = 0; j < run; ++j)
                        ratios[static_cast<size_t> (j)] = ratioStep (anchorRatioExponent * powers[static_cast<size_t> (k + j)]);
                    for (int j = 0; j < run; ++j)
                    {
                        out[i + j] = frequency;
                        frequency *= ratios[static_cast<size_t> (j)];
                    }
                    i += run;
                    n += run;
                }
                return;
            }
            if (curveExponent == 1.0)
            {
                // exp (-n / T) as a running product, taken exactly at every anchor.
                for (int i = 0; i < count; ++i, ++n)
                {
                    if ((n & (anchorInterval - 1)) == 0)
                        product = std::exp (-static_cast<double> (n) * inverseTime);
                    out[i] = product;
                    product *= stepFactor;
                }
            }
            else
            {
                const auto first = static_cast<double> (n);
                for (int i = 0; i < count; ++i)
                    out[i] = curvedSweep ((first + static_cast<double> (i)) * inverseTime);
                n += count;
            }
            for (int i = 0; i < count; ++i)
                out[i] = frequencyOfSweep (out[i]);
        }

    private:
        /** exp (-x^c) for x >= 0 by double-precision polynomials (within 5e-16 of the libm
            functions), so the other curves cost little more than the middle one. */
        double curvedSweep (double x) const noexcept
        {
            const double power = fastmath::exp2Precise (curveExponent * fastmath::log2Precise (x));
            return fastmath::exp2Precise (-std::numbers::log2e * power);
        }

        double frequencyOfSweep (double sweep) const noexcept { return baseFrequency * fastmath::exp2Precise (octaves * sweep); }

        double baseFrequency = 0.0;
        double curveExponent = 1.0;
        double inverseTime = 0.0;   ///< 1 / samples of the pitch time
        double stepFactor = 0.0;    ///< exp (-inverseTime)
        double octaves = 0.0;       ///< sweep depth
        double ratioExponent = 0.0; ///< ln (f (j + 1) / f (j)) / sweep (j) on the middle curve
        double product = 1.0;
        double frequency = 0.0;                       ///< f (n) on the middle curve's ratio walk
        double anchorRatioExponent = 0.0;             ///< ratioExponent x the sweep at the last anchor
        std::array<double, anchorInterval> powers {}; ///< stepFactor^k
        int64_t n = 0;
    };

    /** Hz at sample n of the hit. */
    double frequencyAt (int64_t n) const noexcept
    {
        const double x = static_cast<double> (n) / (sampleRate * pitchTimeSeconds);
        // pow (x, 1) is exactly x: the middle curve (the default) skips the call, same result.
        const double sweep = std::exp (-(curveExponent == 1.0 ? x : std::pow (x, curveExponent)));
        return baseFrequency * std::exp2 (static_cast<double> (sweepDepth) / 12.0 * sweep);
    }
};
} // namespace td

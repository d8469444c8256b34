#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

/** Inline polynomial stand-ins for the libm calls of the per-sample loops: branch-free, no calls,
    so a loop of them vectorises (SSE2 on x86-64; plain C++ elsewhere). Each states its largest
    error, measured against the double-precision libm function over its whole input range; every
    one is far inside the engine's accuracy bound (1e-5 of a render's peak). Any thread. */
namespace td::fastmath
{
/** sin (phase) and the triangle (2 / pi) asin (sin (phase)) for phase in [0, 2 pi), computed from
    the phase directly: the triangle exactly (to float rounding), the sine by an odd degree-13
    Taylor polynomial on [0, pi / 2]. Largest error: 2e-7 (sine and triangle). */
struct SineAndTriangle
{
    float sine;
    float triangle;
};

/** The phase folded for sineAndTriangle: sin (phase) = sign sin (r), with r in [0, pi / 2]. */
struct FoldedPhase
{
    float r;
    float sign;
};

/** An angle x in [-pi, pi] folded: sin (x) = sign sin (r) with r in [0, pi / 2], and
    cos (x) = cosineSign cos (r). */
struct FoldedAngle
{
    float r;
    float sign;
    float cosineSign;
};

/** Folds in single precision, so a loop of it runs four floats at a time: r is within 2.1e-7 of
    the exact fold (half a float step of x, and pi's own rounding). */
inline FoldedAngle foldAngle (float x) noexcept
{
    constexpr float pi = std::numbers::pi_v<float>;
    const float a = std::abs (x);
    return { std::min (a, pi - a), x < 0.0f ? -1.0f : 1.0f, a <= 0.5f * pi ? 1.0f : -1.0f };
}

inline FoldedPhase foldPhase (double phase) noexcept
{
    // x = phase - pi in [-pi, pi): sin (phase) = -sin (x), and |x| folds into r in [0, pi / 2]
    // with sin |x| = sin r and asin (sin |x|) = r.
    const auto folded = foldAngle (static_cast<float> (phase - std::numbers::pi));
    return { folded.r, -folded.sign };
}

/** sin r for r in [0, pi / 2]. */
inline float sineOfFolded (float r) noexcept
{
    const float r2 = r * r;
    return r
           * (1.0f
              + r2
                    * (-1.0f / 6.0f
                       + r2
                             * (1.0f / 120.0f
                                + r2 * (-1.0f / 5040.0f + r2 * (1.0f / 362880.0f + r2 * (-1.0f / 39916800.0f + r2 * (1.0f / 6227020800.0f)))))));
}

/** cos r for r in [0, pi / 2]: the even degree-14 Taylor polynomial, remainder below 1e-10.
    Largest error through foldAngle: 1.7e-7 (float rounding). */
inline float cosineOfFolded (float r) noexcept
{
    const float r2 = r * r;
    return 1.0f
           + r2
                 * (-0.5f
                    + r2
                          * (1.0f / 24.0f
                             + r2
                                   * (-1.0f / 720.0f
                                      + r2
                                            * (1.0f / 40320.0f
                                               + r2 * (-1.0f / 3628800.0f + r2 * (1.0f / 479001600.0f + r2 * (-1.0f / 87178291200.0f)))))));
}

/** x minus its nearest integer, in [-1/2, 1/2], for |x| < 2^51: adding 1.5 * 2^52 rounds x to an
    integer without a conversion, which SSE2 lacks for doubles in vectors. */
inline double fractionAroundNearest (double x) noexcept
{
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52
    return x - ((x + roundingShift) - roundingShift);
}

inline SineAndTriangle sineAndTriangle (double phase) noexcept
{
    const auto folded = foldPhase (phase);
    return { folded.sign * sineOfFolded (folded.r), folded.sign * (2.0f / std::numbers::pi_v<float>) *folded.r };
}

/** 2^y, y clamped to [-125, 127] so the result stays a normal number: the nearest integer into the
    exponent bits, the rest (|f| <= 1/2) by the degree-6 Taylor polynomial of e^(f ln 2). Largest
    relative error: 2.4e-7. A NaN gives NaN. */
inline float exp2 (float y) noexcept
{
    const float clamped = std::clamp (y, -125.0f, 127.0f);
    // Adding 1.5 * 2^23 rounds to the nearest integer and leaves it in the low mantissa bits, from
    // where one integer add and shift make its power of two, as in exp2Precise: no conversion to
    // int, which would be undefined for a NaN, and the loops of this still vectorise.
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23
    const float shifted = clamped + roundingShift;
    const float whole = shifted - roundingShift;
    const float f = clamped - whole;
    const float p =
        1.0f + f * (0.693147182f + f * (0.240226507f + f * (0.0555041087f + f * (0.00961812911f + f * (0.00133335581f + f * 0.000154035304f)))));
    // The mantissa's low bits hold 2^22 + whole; whole + 127 lands in the exponent field.
    const auto bits = (std::bit_cast<uint32_t> (shifted) + 127u) << 23;
    return p * std::bit_cast<float> (bits);
}

/** 2^y in double precision for y in [-1000, 1000]: the nearest integer into the exponent bits, the
    rest (|f| <= 1/2) by the degree-12 Taylor polynomial of e^(f ln 2), whose remainder is below
    2e-16. Largest relative error: 5e-16 (a few rounding steps). For sums that accumulate, such as
    an oscillator's phase, where float accuracy would not do. */
inline double exp2Precise (double y) noexcept
{
    const double clamped = std::clamp (y, -1000.0, 1000.0);
    // Adding 1.5 * 2^52 rounds to the nearest integer and leaves it in the low mantissa bits, from
    // where one integer add and shift make its power of two: no conversion, so loops of this
    // vectorise on SSE2.
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52
    const double shifted = clamped + roundingShift;
    const double whole = shifted - roundingShift;
    const double f = (clamped - whole) * std::numbers::ln2;
    // The Taylor polynomial by Estrin's scheme: pairs, then quadruples, then eights, so a loop of
    // these waits on a chain of four multiply-adds rather than twelve.
    const double f2 = f * f;
    const double f4 = f2 * f2;
    const double f8 = f4 * f4;
    const double q0 = 1.0 + f;
    const double q1 = 1.0 / 2.0 + f * (1.0 / 6.0);
    const double q2 = 1.0 / 24.0 + f * (1.0 / 120.0);
    const double q3 = 1.0 / 720.0 + f * (1.0 / 5040.0);
    const double q4 = 1.0 / 40320.0 + f * (1.0 / 362880.0);
    const double q5 = 1.0 / 3628800.0 + f * (1.0 / 39916800.0);
    const double q6 = 1.0 / 479001600.0;
    const double r0 = q0 + f2 * q1;
    const double r1 = q2 + f2 * q3;
    const double r2 = q4 + f2 * q5;
    const double p = (r0 + f4 * r1) + f8 * (r2 + f4 * q6);
    // The mantissa's low bits hold 2^51 + whole; whole + 1023 lands in the exponent field.
    const auto bits = (std::bit_cast<uint64_t> (shifted) + 1023u) << 52;
    return p * std::bit_cast<double> (bits);
}

/** log2 (x) in double precision for normal x > 0 (0 gives -1023): the exponent bits plus log2 of
    the mantissa folded into [sqrt 1/2, sqrt 2), by the odd series of 2 atanh (s) to s^23 in
    s = (m - 1) / (m + 1), |s| < 0.172, whose remainder is below 1e-18. Largest absolute error:
    3e-16 (a few rounding steps). Like exp2Precise, no conversions: loops of it vectorise. */
inline double log2Precise (double x) noexcept
{
    const auto bits = std::bit_cast<uint64_t> (x);
    // The biased exponent as a double: put it in the low mantissa bits of 2^52 and subtract 2^52.
    constexpr double twoTo52 = 4503599627370496.0;
    const double biased = std::bit_cast<double> ((bits >> 52) | std::bit_cast<uint64_t> (twoTo52)) - twoTo52;
    const double mantissa = std::bit_cast<double> ((bits & 0x000fffffffffffffu) | 0x3ff0000000000000u); // [1, 2)
    const bool high = mantissa > std::numbers::sqrt2;
    const double m = high ? 0.5 * mantissa : mantissa;
    const double exponent = (high ? biased + 1.0 : biased) - 1023.0;
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    // The series in s2 by Estrin's scheme, as in exp2Precise.
    const double s4 = s2 * s2;
    const double s8 = s4 * s4;
    const double q0 = 1.0 + s2 * (1.0 / 3.0);
    const double q1 = 1.0 / 5.0 + s2 * (1.0 / 7.0);
    const double q2 = 1.0 / 9.0 + s2 * (1.0 / 11.0);
    const double q3 = 1.0 / 13.0 + s2 * (1.0 / 15.0);
    const double q4 = 1.0 / 17.0 + s2 * (1.0 / 19.0);
    const double q5 = 1.0 / 21.0 + s2 * (1.0 / 23.0);
    const double p = (q0 + s4 * q1) + s8 * ((q2 + s4 * q3) + s8 * (q4 + s4 * q5));
    return exponent + 2.0 * std::numbers::log2e * s * p;
}

/** tanh (x) from one exp2: (e - 1) / (e + 1) with e = e^(2|x|), saturated beyond |x| = 9 where
    tanh is 1 in float. Largest absolute error: 1.4e-7. */
inline float tanh (float x) noexcept
{
    constexpr float twoOverLn2 = 2.0f * std::numbers::log2e_v<float>;
    const float a = std::min (std::abs (x), 9.0f);
    const float e = exp2 (a * twoOverLn2);
    const float t = (e - 1.0f) / (e + 1.0f);
    return std::copysign (t, x);
}

/** log2 (x) for normal x > 0: the exponent bits plus log2 of the mantissa folded into
    [sqrt 1/2, sqrt 2), by the odd series of 2 atanh (s) in s = (m - 1) / (m + 1), |s| < 0.172.
    Largest absolute error: 1.9e-7 (in the log). */
inline float log2 (float x) noexcept
{
    const auto bits = std::bit_cast<uint32_t> (x);
    const auto mantissa = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u); // [1, 2)
    // Selects rather than a branch, so loops of this vectorise.
    const bool high = mantissa > std::numbers::sqrt2_v<float>;
    const float m = high ? 0.5f * mantissa : mantissa;
    const auto exponent = static_cast<int32_t> ((bits >> 23) & 0xff) - (high ? 126 : 127);
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float series = s * (2.0f + s2 * (2.0f / 3.0f + s2 * (2.0f / 5.0f + s2 * (2.0f / 7.0f + s2 * (2.0f / 9.0f)))));
    return static_cast<float> (exponent) + series * std::numbers::log2e_v<float>;
}
} // namespace td::fastmath

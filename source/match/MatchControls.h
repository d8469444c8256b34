#pragma once

#include "params/ParameterTable.h"

#include <array>
#include <cstddef>

/** The synthesis controls the matcher searches, each with the range it searches and the scale on
    which it moves: the optimiser sees every control as a number in 0..1. Plain data, any thread. */
namespace td::match
{
enum class Scale
{
    linear,
    logarithmic ///< equal steps are equal ratios: times, frequencies, multiples
};

struct FittedControl
{
    params::Handle parameter;
    float low;  ///< in the parameter's own units
    float high; ///< in the parameter's own units
    Scale scale;
};

// clang-format off
/** kick_tune's range here is its full range; a match narrows it to an octave either side of the
    reference's pitch when it has one. out_level is not searched: it is set afterwards so that the
    match is as loud as the reference. The levels stop at -48 dB, where a layer no longer counts. */
inline constexpr std::array fittedControls {
    FittedControl { "kick_tune"_param, 30.0f, 120.0f, Scale::logarithmic },
    FittedControl { "kick_punch"_param, 0.0f, 48.0f, Scale::linear },
    FittedControl { "body_pitch_time"_param, 1.0f, 200.0f, Scale::logarithmic },
    FittedControl { "body_curve"_param, 0.0f, 1.0f, Scale::linear },
    FittedControl { "kick_decay"_param, 100.0f, 2000.0f, Scale::logarithmic },
    FittedControl { "body_shape"_param, 0.0f, 1.0f, Scale::linear },
    FittedControl { "body_drive"_param, 0.0f, 1.0f, Scale::linear },
    FittedControl { "body_attack"_param, 0.0f, 20.0f, Scale::linear },
    FittedControl { "body_level"_param, -48.0f, 6.0f, Scale::linear },
    FittedControl { "sub_level"_param, -48.0f, 6.0f, Scale::linear },
    FittedControl { "sub_decay"_param, 0.25f, 4.0f, Scale::logarithmic },
    FittedControl { "sub_harm"_param, 0.0f, 1.0f, Scale::linear },
    FittedControl { "beater_level"_param, -48.0f, 6.0f, Scale::linear },
    FittedControl { "beater_snap"_param, 0.0f, 1.0f, Scale::linear },
    FittedControl { "beater_decay"_param, 1.0f, 30.0f, Scale::logarithmic },
    FittedControl { "eq_tilt"_param, -12.0f, 12.0f, Scale::linear },
    FittedControl { "eq_low_cut"_param, 20.0f, 200.0f, Scale::logarithmic },
    FittedControl { "eq_presence_freq"_param, 1000.0f, 12000.0f, Scale::logarithmic },
    FittedControl { "eq_presence_gain"_param, -12.0f, 12.0f, Scale::linear },
};
// clang-format on

inline constexpr int numFitted = static_cast<int> (fittedControls.size());

/** Positions of the controls the matcher estimates from the reference before searching. */
inline constexpr std::size_t tuneSlot = 0;
inline constexpr std::size_t punchSlot = 1;
inline constexpr std::size_t pitchTimeSlot = 2;
inline constexpr std::size_t curveSlot = 3;
inline constexpr std::size_t decaySlot = 4;
inline constexpr std::size_t subDecaySlot = 10;

/** sub_decay is searched as the sub's own length, sub_decay x kick_decay, in ms: otherwise a
    longer kick_decay with a shorter sub_decay sounds the same and the two drift together. */
inline constexpr float shortestSubMs = 50.0f;
inline constexpr float longestSubMs = 4000.0f;

/** A control's range for one match (kick_tune's is narrowed per reference). */
struct SearchRange
{
    float low;
    float high;
    Scale scale;

    /** The value at u in 0..1 (clamped). */
    float valueAt (double u) const noexcept;

    /** Where a value lies, 0..1 (clamped). */
    double unitOf (float value) const noexcept;
};

/** Values outside every table range are clamped by the caller; this only checks, at compile time,
    that the search never asks for one. */
constexpr bool rangesInsideTable()
{
    for (const auto& c : fittedControls)
        if (c.low < c.parameter.spec().minimum || c.high > c.parameter.spec().maximum || ! (c.low < c.high)
            || (c.scale == Scale::logarithmic && c.low <= 0.0f))
            return false;
    return true;
}
static_assert (rangesInsideTable(), "a searched range leaves its parameter's range");
} // namespace td::match

#pragma once

#include "match/KickMatcher.h"

#include <array>
#include <cstdint>

/** The in-domain evaluation set: kicks THUDSMITH renders from seeded random settings of the
    searched controls, inside ranges a producer would use. Everything else stays at the init
    preset's values, with the room, EMBER and key snap off: the sound the matcher itself plays. */
namespace td::match::evaluation
{
/** A range of one searched control, on the scale the matcher moves it: the matcher's own type. */
using SaneRange = FittedControl;

// clang-format off
inline constexpr std::array saneRanges {
    SaneRange { "kick_tune"_param, 40.0f, 90.0f, Scale::logarithmic },
    SaneRange { "kick_punch"_param, 6.0f, 36.0f, Scale::linear },
    SaneRange { "body_pitch_time"_param, 5.0f, 100.0f, Scale::logarithmic },
    SaneRange { "body_curve"_param, 0.2f, 0.8f, Scale::linear },
    SaneRange { "kick_decay"_param, 150.0f, 1200.0f, Scale::logarithmic },
    SaneRange { "body_shape"_param, 0.0f, 0.6f, Scale::linear },
    SaneRange { "body_drive"_param, 0.0f, 0.6f, Scale::linear },
    SaneRange { "body_attack"_param, 0.0f, 3.0f, Scale::linear },
    SaneRange { "body_level"_param, -12.0f, 0.0f, Scale::linear },
    SaneRange { "sub_level"_param, -24.0f, -3.0f, Scale::linear },
    SaneRange { "sub_decay"_param, 0.5f, 2.0f, Scale::logarithmic },
    SaneRange { "sub_harm"_param, 0.0f, 0.5f, Scale::linear },
    SaneRange { "beater_level"_param, -30.0f, -3.0f, Scale::linear },
    SaneRange { "beater_snap"_param, 0.0f, 1.0f, Scale::linear },
    SaneRange { "beater_decay"_param, 2.0f, 15.0f, Scale::logarithmic },
    SaneRange { "eq_tilt"_param, -4.0f, 4.0f, Scale::linear },
    SaneRange { "eq_low_cut"_param, 20.0f, 50.0f, Scale::logarithmic },
    SaneRange { "eq_presence_freq"_param, 2000.0f, 8000.0f, Scale::logarithmic },
    SaneRange { "eq_presence_gain"_param, -4.0f, 6.0f, Scale::linear },
    SaneRange { "out_level"_param, -6.0f, 0.0f, Scale::linear },
};
// clang-format on

/** The settings of case index for a seed: uniform in each range (on its scale). */
snapshot::ParameterValues inDomainCase (uint64_t seed, int index) noexcept;
} // namespace td::match::evaluation

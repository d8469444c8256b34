/*
 * Holds the built-in presets as constant tables that are checked while compiling. Each list names
 * just the parameters that differ from or must be pinned against the defaults, and the presets
 * array ties a display name to a view of its list. allValuesValid walks that array at compile
 * time, so a list takes part in the check only once it is entered there. factoryPresets hands out
 * the finished table by reference.
 */
#include "FactoryPresets.h"

namespace td::presets
{
namespace
{
// clang-format off
constexpr FactoryValue initDefault[] { { "kick_tune"_param, 55 } };
// A parameter missing from a list loads at its default. This preset leaves out out_level and
// kick_punch, so both follow the parameter table if its defaults change.
constexpr FactoryValue rockDryStudio[] { { "kick_tune"_param, 52 }, { "kick_decay"_param, 380 }, { "beater_snap"_param, 0.44f }, { "beater_level"_param, -16 },
                                         { "room_mix"_param, 3 }, { "drive"_param, 10 } };
// reso_amount and reso_port are set here and in the two JAZZ presets; the other lists leave both
// at their defaults.
constexpr FactoryValue rockBigRoom[] { { "kick_tune"_param, 49 }, { "kick_decay"_param, 650 }, { "kick_punch"_param, 20 }, { "reso_amount"_param, 55 },
                                       { "reso_port"_param, 0.25f }, { "room_mix"_param, 14 }, { "room_size"_param, 0.7f }, { "beater_level"_param, -22 } };
// room_mix is listed as 0 rather than left out, so the preset keeps that value even if the default
// moves.
constexpr FactoryValue metalClick[] { { "out_level"_param, -4.5f }, { "kick_tune"_param, 58 }, { "kick_decay"_param, 260 }, { "beater_level"_param, -10 },
                                      { "beater_snap"_param, 1 }, { "eq_low_cut"_param, 35 }, { "trans_attack"_param, 30 }, { "room_mix"_param, 0 } };
constexpr FactoryValue metalBlast[] { { "out_level"_param, -1 }, { "kick_tune"_param, 60 }, { "kick_decay"_param, 200 }, { "kick_punch"_param, 30 },
                                      { "body_pitch_time"_param, 18 }, { "beater_level"_param, -8 }, { "beater_snap"_param, 1 }, { "drive"_param, 35 },
                                      { "room_mix"_param, 0 } };
// beater_level -40 is the lowest in these lists; a parameter minimum above it would stop the
// build.
constexpr FactoryValue longSub808[] { { "out_level"_param, -1.7f }, { "kick_tune"_param, 45 }, { "kick_decay"_param, 1400 }, { "kick_punch"_param, 14 },
                                      { "body_pitch_time"_param, 60 }, { "sub_level"_param, -4 }, { "sub_decay"_param, 1.6f }, { "beater_level"_param, -40 },
                                      { "body_drive"_param, 0.05f }, { "room_mix"_param, 0 } };
// Each value is in its parameter's own units: body_drive 0.6 and drive 45 are on different scales
// and cannot be copied from one to the other.
constexpr FactoryValue dirty808[] { { "out_level"_param, -1.5f }, { "kick_tune"_param, 50 }, { "kick_decay"_param, 1100 }, { "kick_punch"_param, 18 },
                                    { "body_drive"_param, 0.6f }, { "drive"_param, 45 }, { "sub_level"_param, -6 }, { "beater_level"_param, -30 }, { "room_mix"_param, 0 } };
// room_mix is not listed, so it loads at its default, unlike in the two 808 presets, which set it
// to 0.
constexpr FactoryValue hiphopBoom[] { { "kick_tune"_param, 55 }, { "kick_decay"_param, 320 }, { "kick_punch"_param, 28 }, { "body_pitch_time"_param, 25 },
                                      { "body_shape"_param, 0.25f }, { "beater_snap"_param, 0.44f }, { "beater_level"_param, -14 }, { "drive"_param, 28 },
                                      { "eq_presence_gain"_param, 4 } };
// out_level -6.7 is the lowest in these lists. The level is set per preset, so a change to drive
// or kick_punch here may call for a new out_level.
constexpr FactoryValue edmPunch[] { { "out_level"_param, -6.7f }, { "kick_tune"_param, 52 }, { "kick_decay"_param, 520 }, { "kick_punch"_param, 32 },
                                    { "body_pitch_time"_param, 30 }, { "body_drive"_param, 0.45f }, { "drive"_param, 40 }, { "trans_attack"_param, 40 },
                                    { "beater_level"_param, -12 }, { "room_mix"_param, 4 } };
// With phrase_swing at 0, phraseSwingTicks returns 0 for each hit, even in a style that has the
// swing flag.
constexpr FactoryValue popTight[] { { "kick_tune"_param, 57 }, { "kick_decay"_param, 240 }, { "kick_punch"_param, 22 }, { "beater_level"_param, -18 },
                                    { "trans_sustain"_param, -30 }, { "room_mix"_param, 0 }, { "phrase_swing"_param, 0 } };
// phrase_swing 50 delays the off-beat sixteenths of swinging styles by round (0.5 * 4) = 2 ticks.
constexpr FactoryValue jazzFeather[] { { "kick_tune"_param, 48 }, { "kick_decay"_param, 420 }, { "kick_punch"_param, 12 }, { "beater_snap"_param, 0 },
                                       { "beater_level"_param, -20 }, { "reso_amount"_param, 60 }, { "reso_port"_param, 0.15f }, { "room_mix"_param, 18 },
                                       { "phrase_swing"_param, 50 }, { "vel_to_tone"_param, 80 } };
constexpr FactoryValue jazzOpenHead[] { { "kick_tune"_param, 51 }, { "kick_decay"_param, 600 }, { "kick_punch"_param, 16 }, { "reso_amount"_param, 70 },
                                        { "reso_tune"_param, 5 }, { "reso_port"_param, 0.1f }, { "beater_level"_param, -24 }, { "room_mix"_param, 22 },
                                        { "room_size"_param, 0.6f } };
// wear and wear_span are set in the two LO-FI presets only, with the same wear_span of 16 in both.
constexpr FactoryValue lofiDusty[] { { "out_level"_param, -6.4f }, { "kick_tune"_param, 50 }, { "kick_decay"_param, 500 }, { "drive"_param, 50 },
                                     { "eq_tilt"_param, -6 }, { "eq_low_cut"_param, 30 }, { "wear"_param, 60 }, { "wear_span"_param, 16 }, { "room_mix"_param, 10 },
                                     { "beater_level"_param, -22 } };
constexpr FactoryValue lofiCassette[] { { "out_level"_param, -5.4f }, { "kick_tune"_param, 53 }, { "kick_decay"_param, 380 }, { "drive"_param, 60 },
                                        { "eq_tilt"_param, -9 }, { "eq_presence_gain"_param, -4 }, { "wear"_param, 85 }, { "wear_span"_param, 16 },
                                        { "beater_level"_param, -28 } };
// kick_tune 40, kick_decay 1800 and body_pitch_time 90 are the outer values used for these
// parameters, so narrowing their ranges past them fails the static_assert.
constexpr FactoryValue fxDrop[] { { "kick_tune"_param, 40 }, { "kick_decay"_param, 1800 }, { "kick_punch"_param, 40 }, { "body_pitch_time"_param, 90 },
                                  { "room_mix"_param, 40 }, { "room_size"_param, 0.9f }, { "room_predelay"_param, 30 }, { "trans_sustain"_param, 40 },
                                  { "beater_level"_param, -22 } };
// The opposite end from fxDrop: the highest kick_tune (70) with the shortest kick_decay (160) and
// body_pitch_time (6).
constexpr FactoryValue fxZap[] { { "out_level"_param, -4.2f }, { "kick_tune"_param, 70 }, { "kick_decay"_param, 160 }, { "kick_punch"_param, 44 },
                                 { "body_pitch_time"_param, 6 }, { "body_shape"_param, 0.6f }, { "beater_snap"_param, 0.88f }, { "beater_level"_param, -6 },
                                 { "drive"_param, 55 }, { "eq_presence_freq"_param, 6000 }, { "eq_presence_gain"_param, 6 } };

// The position in this array is the preset's index, so inserting an entry shifts those after it.
// Too many entries fail to compile, but too few would leave nameless, empty presets at the end.
// The views stay valid because the lists above have static storage.
constexpr std::array<FactoryPreset, numFactoryPresets> presets {
    FactoryPreset { "INIT / DEFAULT", initDefault },
    FactoryPreset { "ROCK / DRY STUDIO", rockDryStudio },
    FactoryPreset { "ROCK / BIG ROOM", rockBigRoom },
    FactoryPreset { "METAL / CLICK", metalClick },
    FactoryPreset { "METAL / BLAST", metalBlast },
    FactoryPreset { "808 / LONG SUB", longSub808 },
    FactoryPreset { "808 / DIRTY", dirty808 },
    FactoryPreset { "HIPHOP / BOOM", hiphopBoom },
    FactoryPreset { "EDM / PUNCH", edmPunch },
    FactoryPreset { "POP / TIGHT", popTight },
    FactoryPreset { "JAZZ / FEATHER", jazzFeather },
    FactoryPreset { "JAZZ / OPEN HEAD", jazzOpenHead },
    FactoryPreset { "LO-FI / DUSTY", lofiDusty },
    FactoryPreset { "LO-FI / CASSETTE", lofiCassette },
    FactoryPreset { "FX / DROP", fxDrop },
    FactoryPreset { "FX / ZAP", fxZap },
};
// clang-format on

/** Every value lies inside its parameter's range (an unknown ID already fails the build). */
constexpr bool allValuesValid()
{
    for (const auto& preset : presets)
        for (const auto& v : preset.values)
        {
            const auto& spec = v.parameter.spec();
            // Both limits are inclusive: a value equal to the minimum or maximum passes.
            if (v.value < spec.minimum || v.value > spec.maximum)
                return false;
        }
    return true;
}
static_assert (allValuesValid(), "a factory preset holds a value outside its parameter's range");
} // namespace

const std::array<FactoryPreset, numFactoryPresets>& factoryPresets() noexcept
{
    return presets;
}
} // namespace td::presets

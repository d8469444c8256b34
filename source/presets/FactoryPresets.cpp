#include "FactoryPresets.h"

#include "core/ParameterTable.h"

namespace td::presets
{
namespace
{
// clang-format off
constexpr FactoryValue initDefault[] { { "kick_tune", 55 } };
constexpr FactoryValue rockDryStudio[] { { "kick_tune", 52 }, { "kick_decay", 380 }, { "beater_snap", 0.44f }, { "beater_level", -16 },
                                         { "room_mix", 3 }, { "drive", 10 } };
constexpr FactoryValue rockBigRoom[] { { "kick_tune", 49 }, { "kick_decay", 650 }, { "kick_punch", 20 }, { "reso_amount", 55 },
                                       { "reso_port", 0.25f }, { "room_mix", 14 }, { "room_size", 0.7f }, { "beater_level", -22 } };
constexpr FactoryValue metalClick[] { { "out_level", -4.5f }, { "kick_tune", 58 }, { "kick_decay", 260 }, { "beater_level", -10 },
                                      { "beater_snap", 1 }, { "eq_low_cut", 35 }, { "trans_attack", 30 }, { "room_mix", 0 } };
constexpr FactoryValue metalBlast[] { { "out_level", -1 }, { "kick_tune", 60 }, { "kick_decay", 200 }, { "kick_punch", 30 },
                                      { "body_pitch_time", 18 }, { "beater_level", -8 }, { "beater_snap", 1 }, { "drive", 35 },
                                      { "room_mix", 0 } };
constexpr FactoryValue longSub808[] { { "out_level", -1.7f }, { "kick_tune", 45 }, { "kick_decay", 1400 }, { "kick_punch", 14 },
                                      { "body_pitch_time", 60 }, { "sub_level", -4 }, { "sub_decay", 1.6f }, { "beater_level", -40 },
                                      { "body_drive", 0.05f }, { "room_mix", 0 } };
constexpr FactoryValue dirty808[] { { "out_level", -1.5f }, { "kick_tune", 50 }, { "kick_decay", 1100 }, { "kick_punch", 18 },
                                    { "body_drive", 0.6f }, { "drive", 45 }, { "sub_level", -6 }, { "beater_level", -30 }, { "room_mix", 0 } };
constexpr FactoryValue hiphopBoom[] { { "kick_tune", 55 }, { "kick_decay", 320 }, { "kick_punch", 28 }, { "body_pitch_time", 25 },
                                      { "body_shape", 0.25f }, { "beater_snap", 0.44f }, { "beater_level", -14 }, { "drive", 28 },
                                      { "eq_presence_gain", 4 } };
constexpr FactoryValue edmPunch[] { { "out_level", -6.7f }, { "kick_tune", 52 }, { "kick_decay", 520 }, { "kick_punch", 32 },
                                    { "body_pitch_time", 30 }, { "body_drive", 0.45f }, { "drive", 40 }, { "trans_attack", 40 },
                                    { "beater_level", -12 }, { "room_mix", 4 } };
constexpr FactoryValue popTight[] { { "kick_tune", 57 }, { "kick_decay", 240 }, { "kick_punch", 22 }, { "beater_level", -18 },
                                    { "trans_sustain", -30 }, { "room_mix", 0 }, { "phrase_swing", 0 } };
constexpr FactoryValue jazzFeather[] { { "kick_tune", 48 }, { "kick_decay", 420 }, { "kick_punch", 12 }, { "beater_snap", 0 },
                                       { "beater_level", -20 }, { "reso_amount", 60 }, { "reso_port", 0.15f }, { "room_mix", 18 },
                                       { "phrase_swing", 50 }, { "vel_to_tone", 80 } };
constexpr FactoryValue jazzOpenHead[] { { "kick_tune", 51 }, { "kick_decay", 600 }, { "kick_punch", 16 }, { "reso_amount", 70 },
                                        { "reso_tune", 5 }, { "reso_port", 0.1f }, { "beater_level", -24 }, { "room_mix", 22 },
                                        { "room_size", 0.6f } };
constexpr FactoryValue lofiDusty[] { { "out_level", -6.4f }, { "kick_tune", 50 }, { "kick_decay", 500 }, { "drive", 50 },
                                     { "eq_tilt", -6 }, { "eq_low_cut", 30 }, { "wear", 60 }, { "wear_span", 16 }, { "room_mix", 10 },
                                     { "beater_level", -22 } };
constexpr FactoryValue lofiCassette[] { { "out_level", -5.4f }, { "kick_tune", 53 }, { "kick_decay", 380 }, { "drive", 60 },
                                        { "eq_tilt", -9 }, { "eq_presence_gain", -4 }, { "wear", 85 }, { "wear_span", 16 },
                                        { "beater_level", -28 } };
constexpr FactoryValue fxDrop[] { { "kick_tune", 40 }, { "kick_decay", 1800 }, { "kick_punch", 40 }, { "body_pitch_time", 90 },
                                  { "room_mix", 40 }, { "room_size", 0.9f }, { "room_predelay", 30 }, { "trans_sustain", 40 },
                                  { "beater_level", -22 } };
constexpr FactoryValue fxZap[] { { "out_level", -4.2f }, { "kick_tune", 70 }, { "kick_decay", 160 }, { "kick_punch", 44 },
                                 { "body_pitch_time", 6 }, { "body_shape", 0.6f }, { "beater_snap", 0.88f }, { "beater_level", -6 },
                                 { "drive", 55 }, { "eq_presence_freq", 6000 }, { "eq_presence_gain", 6 } };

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

/** Every listed ID names a parameter and every value lies inside its range. */
constexpr bool allValuesValid()
{
    for (const auto& preset : presets)
        for (const auto& v : preset.values)
        {
            const int i = td::params::indexOf (v.id);
            if (i < 0)
                return false;
            const auto& spec = td::params::table[static_cast<std::size_t> (i)];
            if (v.value < spec.minimum || v.value > spec.maximum)
                return false;
        }
    return true;
}
static_assert (allValuesValid(), "a factory preset names an unknown parameter or a value outside its range");
} // namespace

const std::array<FactoryPreset, numFactoryPresets>& factoryPresets() noexcept
{
    return presets;
}
} // namespace td::presets

#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

/** The instrument's parameters: the one table that the parameter tree, the engine snapshot, the
    editor, the state and the presets all read. Host order is table order. Plain C++ at the bottom
    of the folders, so the engine, the presets and the editor can all name a parameter.

    Code names a parameter by a Handle, made at compile time from its ID ("kick_tune"_param): an
    ID that is not in the table fails the build. IDs read at run time (state, presets, the command
    line) go through find(). */
namespace td::params
{
enum class Kind
{
    floatValue,
    intValue,
    boolValue,
    choice
};

/** How a value becomes text: the host's text (two decimals unless the rule says otherwise) and
    the editor's compact text on a knob or readout. Rounding is to the nearest, halves away from 0. */
enum class TextRule
{
    standard,        ///< host: two decimals; compact: the whole number
    note,            ///< compact: the note the kick sounds (the editor supplies it)
    graft,           ///< host: "FULL" at or above wholeSampleGraftMs, else one decimal; compact: "FULL" or "24ms"
    level,           ///< host: "-inf" at or below the silence floor, else two decimals; compact: "-inf" or "+2dB"
    decibels,        ///< compact: "+2dB"
    semitones,       ///< compact: "24st"
    signedSemitones, ///< compact: "+3st"
    times,           ///< compact: "133%" of a factor
    degrees,         ///< compact: "90°"
    bars,            ///< compact: "32bar", from 100 the number alone
    lowCut,          ///< compact: "OFF" at the bottom, else "80Hz"
    time,            ///< compact: "4.3ms", "14ms", "1.2s"
    signedTime,      ///< compact: "+2.5ms", "-10ms"
    percent,         ///< compact: "40%"
    signedPercent,   ///< compact: "+13%"
    frequency,       ///< compact: "440Hz", "4.0k"
    plain            ///< compact: 100 × value, no unit
};

/** What loading a factory preset does to a parameter: set it (to the preset's value, else its
    default), or keep it (the grafted sample's settings belong to the sample, not the sound). */
enum class Load
{
    reset,
    kept
};

/** Level faders end here: at or below, a layer or output is silent and reads "-inf". */
inline constexpr float silenceFloorDb = -60.0f;

/** sample_graft from here on (ms) plays the whole sample: the top of its range reads "FULL". */
inline constexpr float wholeSampleGraftMs = 200.5f;

inline constexpr float noCentre = -1.0e30f;
inline constexpr float floatStep = 0.01f;

struct Spec
{
    std::string_view id;
    std::string_view name;
    Kind kind;
    float minimum;
    float maximum;
    float defaultValue; ///< plain value; for a choice the index, for a bool 0 or 1
    float skewCentre = noCentre;
    std::string_view label = {};
    std::string_view choices = {}; ///< choice names separated by '|'
    TextRule text = TextRule::standard;
    Load factoryLoad = Load::reset;
    int versionHint = 1; ///< the plug-in version that added the parameter (hosts key automation on ID and hint)
};

// clang-format off
inline constexpr std::array table {
    Spec { "repeat_mode", "Repeat Mode", Kind::choice, 0, 2, 1, noCentre, {}, "LOCKED|EVOLVE|FREE", TextRule::standard, Load::reset, 1 },
    Spec { "global_seed", "Global Seed", Kind::intValue, 0, 9999, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "flux", "Flux", Kind::floatValue, 0, 100, 25, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_pitch", "Flux Pitch", Kind::floatValue, 0, 100, 13.75f, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_decay", "Flux Decay", Kind::floatValue, 0, 100, 10, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_tone", "Flux Tone", Kind::floatValue, 0, 100, 13.75f, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_level", "Flux Level", Kind::floatValue, 0, 100, 22.5f, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_attack", "Flux Attack", Kind::floatValue, 0, 100, 8.75f, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_pan", "Flux Pan", Kind::floatValue, 0, 100, 7.5f, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_timing", "Flux Timing", Kind::floatValue, 0, 100, 25, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_beater", "Flux Beater", Kind::floatValue, 0, 100, 21.25f, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_pitch_manual", "Flux Pitch Manual", Kind::boolValue, 0, 1, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "flux_decay_manual", "Flux Decay Manual", Kind::boolValue, 0, 1, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "flux_tone_manual", "Flux Tone Manual", Kind::boolValue, 0, 1, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "flux_level_manual", "Flux Level Manual", Kind::boolValue, 0, 1, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "flux_attack_manual", "Flux Attack Manual", Kind::boolValue, 0, 1, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "flux_pan_manual", "Flux Pan Manual", Kind::boolValue, 0, 1, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "flux_timing_manual", "Flux Timing Manual", Kind::boolValue, 0, 1, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "flux_beater_manual", "Flux Beater Manual", Kind::boolValue, 0, 1, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "timing_mode", "Timing Mode", Kind::choice, 0, 1, 0, noCentre, {}, "STUDIO|LIVE", TextRule::standard, Load::reset, 1 },
    Spec { "wear", "Wear", Kind::floatValue, 0, 100, 0, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "wear_span", "Wear Span", Kind::intValue, 4, 128, 32, noCentre, "bars", {}, TextRule::bars, Load::reset, 1 },
    Spec { "wear_reset_on_stop", "Wear Reset On Stop", Kind::boolValue, 0, 1, 1, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "kick_tune", "Kick Tune", Kind::floatValue, 30, 120, 55, 60, "Hz", {}, TextRule::note, Load::reset, 1 },
    Spec { "kick_key_snap", "Kick Key Snap", Kind::boolValue, 0, 1, 1, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "kick_punch", "Kick Punch", Kind::floatValue, 0, 48, 24, noCentre, "st", {}, TextRule::semitones, Load::reset, 1 },
    Spec { "kick_decay", "Kick Decay", Kind::floatValue, 100, 2000, 450, noCentre, "ms", {}, TextRule::time, Load::reset, 1 },
    Spec { "body_pitch_time", "Body Pitch Time", Kind::floatValue, 1, 200, 40, 14, "ms", {}, TextRule::time, Load::reset, 1 },
    Spec { "body_curve", "Body Curve", Kind::floatValue, 0, 1, 0.5f, noCentre, {}, {}, TextRule::plain, Load::reset, 1 },
    Spec { "body_shape", "Body Shape", Kind::floatValue, 0, 1, 0.1f, noCentre, {}, {}, TextRule::plain, Load::reset, 1 },
    Spec { "body_drive", "Body Drive", Kind::floatValue, 0, 1, 0.15f, noCentre, {}, {}, TextRule::plain, Load::reset, 1 },
    Spec { "body_attack", "Body Attack", Kind::floatValue, 0, 20, 0, noCentre, "ms", {}, TextRule::time, Load::reset, 1 },
    Spec { "body_level", "Body Level", Kind::floatValue, -60, 6, -6, -7.5f, "dB", {}, TextRule::level, Load::reset, 1 },
    Spec { "sub_decay", "Sub Decay", Kind::floatValue, 0.25f, 4, 1.33f, noCentre, "x", {}, TextRule::times, Load::reset, 1 },
    Spec { "sub_harm", "Sub Harmonics", Kind::floatValue, 0, 1, 0.2f, noCentre, {}, {}, TextRule::plain, Load::reset, 1 },
    Spec { "sub_phase", "Sub Phase", Kind::floatValue, 0, 360, 0, noCentre, "deg", {}, TextRule::degrees, Load::reset, 1 },
    Spec { "sub_level", "Sub Level", Kind::floatValue, -60, 6, -8, -7.5f, "dB", {}, TextRule::level, Load::reset, 1 },
    Spec { "beater_snap", "Beater Snap", Kind::floatValue, 0, 1, 0.4f, noCentre, {}, {}, TextRule::plain, Load::reset, 1 },
    Spec { "beater_decay", "Beater Decay", Kind::floatValue, 1, 30, 6, noCentre, "ms", {}, TextRule::time, Load::reset, 1 },
    Spec { "beater_level", "Beater Level", Kind::floatValue, -60, 6, -5, -7.5f, "dB", {}, TextRule::level, Load::reset, 1 },
    Spec { "sample_graft", "Sample Graft", Kind::floatValue, 0, 201, 24, noCentre, "ms", {}, TextRule::graft, Load::kept, 1 },
    Spec { "sample_xfade", "Sample Crossfade", Kind::floatValue, 1, 20, 4, noCentre, "ms", {}, TextRule::time, Load::kept, 1 },
    Spec { "sample_start", "Sample Start", Kind::floatValue, 0, 500, 0, noCentre, "ms", {}, TextRule::time, Load::kept, 1 },
    Spec { "sample_pitch", "Sample Pitch", Kind::floatValue, -24, 24, 0, noCentre, "st", {}, TextRule::signedSemitones, Load::kept, 1 },
    Spec { "sample_tone", "Sample Tone", Kind::floatValue, 0, 1, 0.5f, noCentre, {}, {}, TextRule::plain, Load::kept, 1 },
    Spec { "sample_attack", "Sample Attack", Kind::floatValue, 0, 30, 0, noCentre, "ms", {}, TextRule::time, Load::kept, 1 },
    Spec { "sample_level", "Sample Level", Kind::floatValue, -60, 6, 0, -7.5f, "dB", {}, TextRule::level, Load::kept, 1 },
    Spec { "sample_reverse", "Sample Reverse", Kind::boolValue, 0, 1, 0, noCentre, {}, {}, TextRule::standard, Load::kept, 1 },
    Spec { "sample_align", "Sample Align", Kind::boolValue, 0, 1, 1, noCentre, {}, {}, TextRule::standard, Load::kept, 1 },
    Spec { "sample_autotune", "Sample Auto-Tune", Kind::boolValue, 0, 1, 1, noCentre, {}, {}, TextRule::standard, Load::kept, 1 },
    Spec { "sample_embed", "Sample Embed", Kind::boolValue, 0, 1, 1, noCentre, {}, {}, TextRule::standard, Load::kept, 1 },
    Spec { "reso_amount", "Reso Amount", Kind::floatValue, 0, 100, 30, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "reso_thresh", "Reso Threshold", Kind::floatValue, -40, 0, -24, noCentre, "dB", {}, TextRule::decibels, Load::reset, 1 },
    Spec { "reso_tune", "Reso Tune", Kind::floatValue, -12, 12, 3, noCentre, "st", {}, TextRule::signedSemitones, Load::reset, 1 },
    Spec { "reso_port", "Reso Port", Kind::floatValue, 0, 1, 0.4f, noCentre, {}, {}, TextRule::plain, Load::reset, 1 },
    Spec { "lfoot_level", "Left Foot Level", Kind::floatValue, -12, 0, -1.5f, noCentre, "dB", {}, TextRule::decibels, Load::reset, 1 },
    Spec { "lfoot_timing", "Left Foot Timing", Kind::floatValue, -10, 10, 2, noCentre, "ms", {}, TextRule::signedTime, Load::reset, 1 },
    Spec { "lfoot_beater", "Left Foot Beater", Kind::floatValue, -50, 50, -15, noCentre, "%", {}, TextRule::signedPercent, Load::reset, 1 },
    Spec { "phrase_enable", "Phrase Enable", Kind::boolValue, 0, 1, 1, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "phrase_quantize", "Phrase Quantize", Kind::choice, 0, 4, 0, noCentre, {}, "SYNC|OFF|1/16|1/8|BAR", TextRule::standard, Load::reset, 1 },
    Spec { "phrase_swing", "Phrase Swing", Kind::floatValue, 0, 100, 0, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "phrase_dynamics", "Phrase Dynamics", Kind::floatValue, 0, 100, 70, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "phrase_seed", "Phrase Seed", Kind::intValue, 0, 9999, 0, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "phrase_loop", "Phrase Loop", Kind::boolValue, 0, 1, 1, noCentre, {}, {}, TextRule::standard, Load::reset, 1 },
    Spec { "phrase_zone", "Phrase Zone", Kind::choice, 0, 2, 0, noCentre, {}, "C3|C4|C5", TextRule::standard, Load::reset, 1 },
    Spec { "drive", "Drive", Kind::floatValue, 0, 100, 18, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "trans_attack", "Transient Attack", Kind::floatValue, -100, 100, 0, noCentre, "%", {}, TextRule::signedPercent, Load::reset, 1 },
    Spec { "trans_sustain", "Transient Sustain", Kind::floatValue, -100, 100, 0, noCentre, "%", {}, TextRule::signedPercent, Load::reset, 1 },
    Spec { "eq_low_cut", "EQ Low Cut", Kind::floatValue, 20, 200, 20, 63, "Hz", {}, TextRule::lowCut, Load::reset, 1 },
    Spec { "eq_tilt", "EQ Tilt", Kind::floatValue, -12, 12, 0, noCentre, "dB", {}, TextRule::decibels, Load::reset, 1 },
    Spec { "eq_presence_freq", "EQ Presence Freq", Kind::floatValue, 1000, 12000, 4000, 3464, "Hz", {}, TextRule::frequency, Load::reset, 1 },
    Spec { "eq_presence_gain", "EQ Presence Gain", Kind::floatValue, -12, 12, 0, noCentre, "dB", {}, TextRule::decibels, Load::reset, 1 },
    Spec { "room_size", "Room Size", Kind::floatValue, 0, 1, 0.42f, noCentre, {}, {}, TextRule::plain, Load::reset, 1 },
    Spec { "room_predelay", "Room Pre-Delay", Kind::floatValue, 0, 80, 8, noCentre, "ms", {}, TextRule::time, Load::reset, 1 },
    Spec { "room_mix", "Room Mix", Kind::floatValue, 0, 100, 6, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "out_level", "Output Level", Kind::floatValue, -24, 12, 0, noCentre, "dB", {}, TextRule::decibels, Load::reset, 1 },
    Spec { "velocity_curve", "Velocity Curve", Kind::floatValue, 0, 1, 0.5f, noCentre, {}, {}, TextRule::plain, Load::reset, 1 },
    Spec { "vel_to_tone", "Velocity To Tone", Kind::floatValue, 0, 100, 60, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "vel_to_click", "Velocity To Click", Kind::floatValue, 0, 100, 70, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    // The editor's STRENGTH, POSITION and DRIFT knobs; 100 % leaves the variation model as it is.
    Spec { "flux_strength", "Flux Strength", Kind::floatValue, 0, 100, 100, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_position", "Flux Position", Kind::floatValue, 0, 100, 100, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
    Spec { "flux_drift", "Flux Drift", Kind::floatValue, 0, 100, 100, noCentre, "%", {}, TextRule::percent, Load::reset, 1 },
};
// clang-format on

inline constexpr std::size_t count = table.size();

/** Index of a parameter in the table, or -1. */
constexpr int indexOf (std::string_view id) noexcept
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id)
            return static_cast<int> (i);
    return -1;
}

/** A parameter of the table. Only the compile-time lookup, find() and at() make one, so a handle
    always names a row. Any thread. */
class Handle
{
public:
    constexpr std::size_t index() const noexcept { return row; }
    constexpr const Spec& spec() const noexcept { return table[row]; }
    constexpr std::string_view id() const noexcept { return table[row].id; }
    constexpr float defaultValue() const noexcept { return table[row].defaultValue; }
    constexpr bool operator== (const Handle&) const noexcept = default;

    /** The handle of a row, for walking the table (index < count). */
    static constexpr Handle at (std::size_t index) noexcept { return Handle (index); }

private:
    constexpr explicit Handle (std::size_t index) noexcept
        : row (index)
    {
    }
    std::size_t row;
};

/** The handle of an ID read at run time; none when the table has no such ID. */
constexpr std::optional<Handle> find (std::string_view id) noexcept
{
    const int i = indexOf (id);
    if (i < 0)
        return std::nullopt;
    return Handle::at (static_cast<std::size_t> (i));
}

/** The handle of an ID at compile time; an unknown ID fails the build. */
consteval Handle handle (std::string_view id)
{
    const int i = indexOf (id);
    if (i < 0)
        throw "unknown parameter id";
    return Handle::at (static_cast<std::size_t> (i));
}

/** Number of names in a choice parameter's list. */
constexpr int choiceCount (Handle parameter) noexcept
{
    const auto names = parameter.spec().choices;
    if (names.empty())
        return 0;
    int n = 1;
    for (const char c : names)
        n += c == '|' ? 1 : 0;
    return n;
}

/** The name of a choice by index ("" outside the list). */
constexpr std::string_view choiceName (Handle parameter, int index) noexcept
{
    auto names = parameter.spec().choices;
    for (int i = 0; i < index && ! names.empty(); ++i)
    {
        const auto bar = names.find ('|');
        names = bar == std::string_view::npos ? std::string_view {} : names.substr (bar + 1);
    }
    return names.substr (0, names.find ('|'));
}

namespace literals
{
/** "kick_tune"_param: the handle of a parameter; an unknown ID fails the build. */
consteval Handle operator""_param (const char* id, std::size_t length)
{
    return handle (std::string_view (id, length));
}
} // namespace literals
} // namespace td::params

namespace td
{
using namespace params::literals;
} // namespace td

#pragma once

#include "dsp/KickEngine.h"
#include "dsp/OutputChain.h"
#include "params/ParameterTable.h"
#include "phrase/PhraseSequencer.h"

#include <algorithm>
#include <array>
#include <cmath>

/** The per-block snapshots the plain engine reads, made from parameter values. value (handle)
    returns a parameter's plain value: the processor reads its raw atomics (audio thread, no lock,
    no allocation), the tests read the table's defaults. */
namespace td::snapshot
{
/** The plain values of every parameter, in table order, as one block reads them. The snapshot
    functions read these instead of being templates on a reader, so the compile-time parameter
    handles inside them are evaluated where they are written with every compiler. */
using ParameterValues = std::array<float, params::count>;

struct ValueSource
{
    const ParameterValues& values;

    float operator() (params::Handle parameter) const noexcept { return values[parameter.index()]; }
};

inline bool isOn (const ValueSource& value, params::Handle parameter) noexcept
{
    return value (parameter) > 0.5f;
}

/** Halves away from zero, like the tree's own int and choice parameters. */
inline int rounded (const ValueSource& value, params::Handle parameter) noexcept
{
    return static_cast<int> (std::lround (value (parameter)));
}

inline KickParameters kickParameters (const ValueSource& value) noexcept
{
    KickParameters k;
    k.kickTune = value ("kick_tune"_param);
    k.kickKeySnap = isOn (value, "kick_key_snap"_param);
    k.kickPunch = value ("kick_punch"_param);
    k.kickDecay = value ("kick_decay"_param);
    k.bodyPitchTime = value ("body_pitch_time"_param);
    k.bodyCurve = value ("body_curve"_param);
    k.bodyShape = value ("body_shape"_param);
    k.bodyDrive = value ("body_drive"_param);
    k.bodyAttack = value ("body_attack"_param);
    k.bodyLevel = value ("body_level"_param);
    k.subDecay = value ("sub_decay"_param);
    k.subHarm = value ("sub_harm"_param);
    k.subPhase = value ("sub_phase"_param);
    k.subLevel = value ("sub_level"_param);
    k.beaterSnap = value ("beater_snap"_param);
    k.beaterDecay = value ("beater_decay"_param);
    k.beaterLevel = value ("beater_level"_param);
    k.sampleGraft = value ("sample_graft"_param);
    k.sampleXfade = value ("sample_xfade"_param);
    k.sampleStart = value ("sample_start"_param);
    k.samplePitch = value ("sample_pitch"_param);
    k.sampleTone = value ("sample_tone"_param);
    k.sampleAttack = value ("sample_attack"_param);
    k.sampleLevel = value ("sample_level"_param);
    k.sampleReverse = isOn (value, "sample_reverse"_param);
    k.sampleAlign = isOn (value, "sample_align"_param);
    k.sampleAutotune = isOn (value, "sample_autotune"_param);
    k.resoAmount = value ("reso_amount"_param);
    k.resoThresh = value ("reso_thresh"_param);
    k.resoTune = value ("reso_tune"_param);
    k.resoPort = value ("reso_port"_param);
    k.lfootLevel = value ("lfoot_level"_param);
    k.lfootTiming = value ("lfoot_timing"_param);
    k.lfootBeater = value ("lfoot_beater"_param);
    k.velocityCurve = value ("velocity_curve"_param);
    k.velToTone = value ("vel_to_tone"_param);
    k.velToClick = value ("vel_to_click"_param);
    return k;
}

inline OutputChainSettings outputChainSettings (const ValueSource& value) noexcept
{
    OutputChainSettings s;
    s.drive = value ("drive"_param);
    s.transAttack = value ("trans_attack"_param);
    s.transSustain = value ("trans_sustain"_param);
    s.lowCutHz = value ("eq_low_cut"_param);
    s.tiltDb = value ("eq_tilt"_param);
    s.presenceFreqHz = value ("eq_presence_freq"_param);
    s.presenceGainDb = value ("eq_presence_gain"_param);
    s.roomSize = value ("room_size"_param);
    s.roomPredelayMs = value ("room_predelay"_param);
    s.roomMix = value ("room_mix"_param);
    s.outLevelDb = value ("out_level"_param);
    return s;
}

/** live is the applied timing mode, which the processor changes only between phrases of sound. */
inline FluxControls fluxControls (const ValueSource& value, bool live) noexcept
{
    constexpr float percent = 100.0f;
    const auto wearSpan = "wear_span"_param.spec();
    FluxControls f;
    f.flux = value ("flux"_param);
    f.strength = value ("flux_strength"_param) / percent;
    f.position = value ("flux_position"_param) / percent;
    f.drift = value ("flux_drift"_param) / percent;
    f.live = live;
    f.repeatMode = rounded (value, "repeat_mode"_param);
    f.globalSeed = rounded (value, "global_seed"_param);
    f.wearResetOnStop = isOn (value, "wear_reset_on_stop"_param);
    f.wearAmount = std::clamp (value ("wear"_param) / percent, 0.0f, 1.0f);
    f.wearSpan = std::clamp (value ("wear_span"_param), wearSpan.minimum, wearSpan.maximum);
    return f;
}

inline PhraseSettings phraseSettings (const ValueSource& value) noexcept
{
    PhraseSettings s;
    s.enabled = isOn (value, "phrase_enable"_param);
    s.zoneBase = PhraseSettings::zoneBaseFor (rounded (value, "phrase_zone"_param));
    s.quantize = rounded (value, "phrase_quantize"_param);
    s.swingPercent = value ("phrase_swing"_param);
    s.dynamicsPercent = value ("phrase_dynamics"_param);
    s.seed = rounded (value, "phrase_seed"_param);
    s.loop = isOn (value, "phrase_loop"_param);
    return s;
}
} // namespace td::snapshot

// The engine's plain structs carry defaults of their own (a default-constructed snapshot is what
// the engine plays before the processor's first block, and what engine tests start from). These
// tests hold them to the parameter table, so a default changed in one place only fails here.

#include "core/EngineSnapshot.h"
#include "dsp/SynthSettings.h"

#include <gtest/gtest.h>

namespace
{
using namespace td;

// Slot i takes the default of params::Handle::at (i), so ParameterValues has to be indexed in the
// same order as the parameter table for the lookups below to find the right number.
snapshot::ParameterValues tableDefaults()
{
    snapshot::ParameterValues values {};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = params::Handle::at (i).defaultValue();
    return values;
}
// Namespace-scope objects in one file are initialised from top to bottom, so defaults must stay
// above tableDefault, which is built from it.
const auto defaults = tableDefaults();
const snapshot::ValueSource tableDefault { defaults };

// Each comparison goes through the struct's own operator==, so a failure tells which struct
// differs but not which field.
TEST (ParameterDefaults, EngineSnapshotsOfTheTableDefaultsAreTheDefaultStructs)
{
    EXPECT_TRUE (snapshot::kickParameters (tableDefault) == KickParameters {});
    EXPECT_TRUE (snapshot::fluxControls (tableDefault, false) == FluxControls {});
    EXPECT_TRUE (snapshot::phraseSettings (tableDefault) == PhraseSettings {});
}

// Fields are paired by hand with their parameter ids; a field without a row here is not compared.
TEST (ParameterDefaults, HitSettingsStartFromTheTableDefaults)
{
    const SynthSettings synth;
    const SampleSettings sample;
    struct Row
    {
        params::Handle parameter;
        // One numeric type serves every row: switches are entered as 1.0 for on and 0.0 for off.
        double structDefault;
    };
    const Row rows[] = {
        { "kick_tune"_param, synth.baseFrequency },
        { "kick_punch"_param, synth.sweepDepth },
        { "kick_decay"_param, synth.decayMs },
        { "body_pitch_time"_param, synth.pitchTimeMs },
        { "body_curve"_param, synth.curve },
        { "body_shape"_param, synth.shape },
        { "body_drive"_param, synth.drive },
        { "body_attack"_param, synth.bodyAttackMs },
        { "body_level"_param, synth.bodyLevelDb },
        { "sub_decay"_param, synth.subDecayFactor },
        { "sub_harm"_param, synth.subHarmonics },
        { "sub_phase"_param, synth.subPhaseDegrees },
        { "sub_level"_param, synth.subLevelDb },
        { "beater_snap"_param, synth.beaterSnap },
        { "beater_decay"_param, synth.beaterDecayMs },
        { "beater_level"_param, synth.beaterLevelDb },
        { "reso_amount"_param, synth.emberAmount },
        { "reso_thresh"_param, synth.emberThresholdDb },
        { "reso_tune"_param, synth.emberTune },
        { "reso_port"_param, synth.emberPort },
        { "sample_start"_param, sample.startMs },
        { "sample_tone"_param, sample.tone },
        { "sample_attack"_param, sample.attackMs },
        { "sample_reverse"_param, sample.reverse ? 1.0 : 0.0 },
        { "sample_graft"_param, sample.graftMs },
        { "sample_xfade"_param, sample.crossfadeMs },
        { "sample_align"_param, sample.align ? 1.0 : 0.0 },
    };
    // Narrowing to float rounds a struct default such as 0.7 before the comparison, which allows 4
    // ULPs. The id is printed because all rows share one assertion.
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ (static_cast<float> (row.structDefault), row.parameter.defaultValue()) << row.parameter.id();
}
} // namespace

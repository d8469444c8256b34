// MATCH on the plain engine: the distance, the search's determinism, what it recovers of
// THUDSMITH's own kicks, and the inputs it must survive.
#include "dsp/SplitMix64.h"
#include "match/KickMatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using namespace td;
using namespace td::match;

// Rate of the renders and of the references the matcher is expected to accept. Frame indices turn
// into seconds by dividing by it.
constexpr double rate = analysisRate;
// Half the sampling rate is the highest frequency a signal at that rate can carry, so passing this
// claims no narrower band for a reference.
constexpr double fullBand = 0.5 * rate;

struct Setting
{
    params::Handle parameter;
    float value;
};

// Builds a full parameter set from the defaults with three parameters zeroed. They are the same
// three that a match is expected to hand back as 0, so a kick made here stays within what the
// matcher can reproduce.
snapshot::ParameterValues kickWith (std::initializer_list<Setting> settings)
{
    auto values = defaultValues();
    values["room_mix"_param.index()] = 0.0f;
    values["reso_amount"_param.index()] = 0.0f;
    values["kick_key_snap"_param.index()] = 0.0f;
    // Applied after the zeroes and in list order, so a test can switch one of the three back on,
    // and a later entry for the same parameter wins.
    for (const auto& s : settings)
        values[s.parameter.index()] = s.value;
    return values;
}

// Uses a new renderer for each call, so nothing carries over from an earlier render. The frame
// count is seconds times rate, cut down to a whole number.
std::vector<float> render (const snapshot::ParameterValues& values, double seconds = 1.5)
{
    CandidateRenderer renderer;
    std::vector<float> audio (static_cast<size_t> (seconds * rate));
    renderer.render (values, audio.data(), static_cast<int> (audio.size()));
    return audio;
}

// Searches the outcome linearly. A missing parameter records a failure but does not stop the test;
// the 0 returned would then give a log2 of zero in the tuning check, which fails as well.
float valueOf (const MatchOutcome& outcome, params::Handle parameter)
{
    for (const auto& v : outcome.values)
        if (v.parameter == parameter)
            return v.value;
    ADD_FAILURE() << "no value for " << parameter.id();
    return 0.0f;
}

// setReference returns an optional that is empty when the reference is accepted and holds the
// refusal otherwise, which is why success is asserted with ASSERT_FALSE.
TEST (KickDistance, IsZeroForTheSameHitAtAnyLevelAndGrowsWithDetuning)
{
    const auto base = kickWith ({ { "kick_tune"_param, 50.0f } });
    auto audio = render (base);
    KickMatcher matcher;
    ASSERT_FALSE (matcher.setReference (audio.data(), static_cast<int> (audio.size()), rate, fullBand).has_value());
    // No tolerance here: the reference was rendered from these same values, so any difference
    // between two renders of one set that reaches the distance fails the test.
    EXPECT_EQ (matcher.distanceOf (base), 0.0);

    // Loudness is normalised away: 12 dB louder is the same sound.
    for (auto& x : audio)
        x *= 4.0f;
    ASSERT_FALSE (matcher.setReference (audio.data(), static_cast<int> (audio.size()), rate, fullBand).has_value());
    // Scaling by 4 is exact in binary floating point and equals 20 * log10 (4) = 12.04 dB, so the
    // tolerance has to cover just the rounding in the normalisation.
    EXPECT_NEAR (matcher.distanceOf (base), 0.0, 1.0e-3);

    // Starting from 0 makes the first detuning count as growth too: its distance must be strictly
    // positive, and each later one strictly larger than the one before.
    double previous = 0.0;
    for (const float semitones : { 0.5f, 2.0f, 7.0f })
    {
        auto detuned = base;
        // Equal-tempered steps: 0.5 semitones gives about 51.5 Hz, 2 gives 56.1 Hz and 7 gives
        // 74.9 Hz.
        detuned["kick_tune"_param.index()] = 50.0f * std::exp2 (semitones / 12.0f);
        DistanceTerms terms;
        // The terms are requested so that the pitch part can be checked by itself; a total that
        // grew through other terms alone would not pass.
        const double d = matcher.distanceOf (detuned, &terms);
        EXPECT_GT (d, previous) << semitones << " semitones";
        EXPECT_GT (terms.pitch, 0.0);
        previous = d;
    }
}

TEST (KickMatcher, SameReferenceAndSeedGiveTheSameValuesBitForBit)
{
    const auto audio = render (kickWith ({ { "kick_tune"_param, 62.0f }, { "kick_decay"_param, 300.0f }, { "beater_level"_param, -12.0f } }));
    MatchSettings settings;
    // Caps the cost of the two searches. Both runs read this one settings object, so they start
    // from identical input.
    settings.maxEvaluations = 300;
    std::vector<MatchOutcome> outcomes;
    for (int run = 0; run < 2; ++run)
    {
        // A new matcher for each run, so the second cannot profit from anything the first one
        // stored.
        KickMatcher matcher;
        ASSERT_FALSE (matcher.setReference (audio.data(), static_cast<int> (audio.size()), rate, fullBand).has_value());
        outcomes.push_back (matcher.match (settings));
    }
    // The sizes must agree before the loop uses one index for both lists, and the lists must not
    // be empty, or the loop would pass without comparing anything.
    ASSERT_EQ (outcomes[0].values.size(), outcomes[1].values.size());
    ASSERT_FALSE (outcomes[0].values.empty());
    // Comparing bit patterns is stricter than ==, which treats 0.0 and -0.0 as equal.
    for (size_t i = 0; i < outcomes[0].values.size(); ++i)
        EXPECT_EQ (std::bit_cast<uint32_t> (outcomes[0].values[i].value), std::bit_cast<uint32_t> (outcomes[1].values[i].value))
            << outcomes[0].values[i].parameter.id();
    EXPECT_EQ (outcomes[0].distance, outcomes[1].distance);
}

TEST (KickMatcher, ThudsmithKicksComeBackInTuneAndLength)
{
    struct Case
    {
        const char* name;
        snapshot::ParameterValues values;
    };
    const Case cases[] = {
        { "init at 50 Hz", kickWith ({ { "kick_tune"_param, 50.0f } }) },
        { "tight and bright", kickWith ({ { "kick_tune"_param, 66.0f },
                                          { "kick_decay"_param, 260.0f },
                                          { "kick_punch"_param, 30.0f },
                                          { "body_pitch_time"_param, 12.0f },
                                          { "beater_level"_param, -6.0f },
                                          { "beater_snap"_param, 0.9f },
                                          { "eq_presence_gain"_param, 4.0f } }) },
        { "long sub", kickWith ({ { "kick_tune"_param, 43.0f },
                                  { "kick_decay"_param, 1100.0f },
                                  { "kick_punch"_param, 14.0f },
                                  { "body_pitch_time"_param, 60.0f },
                                  { "sub_level"_param, -4.0f },
                                  { "beater_level"_param, -30.0f },
                                  { "body_drive"_param, 0.4f } }) },
        // Over before its sweep settles: the pitch heard last is well above the tune.
        { "short, still falling", kickWith ({ { "kick_tune"_param, 46.0f },
                                              { "kick_decay"_param, 170.0f },
                                              { "kick_punch"_param, 30.0f },
                                              { "body_pitch_time"_param, 25.0f },
                                              { "body_curve"_param, 0.67f },
                                              { "sub_decay"_param, 0.8f } }) },
        // The sub outlasting the body twice over: the length heard is the sub's.
        { "sub twice the body", kickWith ({ { "kick_tune"_param, 55.0f },
                                            { "kick_decay"_param, 450.0f },
                                            { "kick_punch"_param, 20.0f },
                                            { "body_pitch_time"_param, 30.0f },
                                            { "sub_decay"_param, 2.0f },
                                            { "sub_level"_param, -6.0f } }) },
    };
    // The stated tolerances: kick_tune within 50 cents always; kick_decay within 20 % in most
    // cases (a body decay can trade against the sub's and the sweep's shape and sound the same).
    int decaysWithin = 0;
    for (const auto& c : cases)
    {
        const auto audio = render (c.values, 2.0);
        KickMatcher matcher;
        ASSERT_FALSE (matcher.setReference (audio.data(), static_cast<int> (audio.size()), rate, fullBand).has_value());
        const auto outcome = matcher.match ({});
        // A cent is 1/1200 of an octave. The 50 cents allowed are a factor of about 1.029, so a
        // kick at 50 Hz may come back between roughly 48.6 and 51.5 Hz.
        const double cents = 1200.0 * std::log2 (valueOf (outcome, "kick_tune"_param) / c.values["kick_tune"_param.index()]);
        const double decayRatio = valueOf (outcome, "kick_decay"_param) / c.values["kick_decay"_param.index()];
        EXPECT_LE (std::abs (cents), 50.0) << c.name;
        // Counted rather than asserted for each case. For a decay of 450 the count goes up between
        // 360 and 540.
        decaysWithin += std::abs (decayRatio - 1.0) <= 0.2 ? 1 : 0;
        // The outer bound holds for each case: a decay of 1100 must come back between 715 and
        // 1485.
        EXPECT_NEAR (decayRatio, 1.0, 0.35) << c.name;
        // The search has to remove more than 65 % of the distance it started with, so an outcome
        // that stayed at its starting point fails even if tune and decay happen to fit.
        EXPECT_LT (outcome.distance, 0.35 * outcome.initialDistance) << c.name;
    }
    // Three of the five cases above; the number needs another look when cases are added or
    // removed.
    EXPECT_GE (decaysWithin, 3);
}

TEST (KickMatcher, SetsTheLoudnessSwitchesOffWhatItDoesNotFitAndLeavesTheRestAlone)
{
    auto audio = render (kickWith ({ { "kick_tune"_param, 55.0f } }));
    for (auto& x : audio)
        x *= 0.25f; // 12 dB quieter than the kick at out_level 0
    KickMatcher matcher;
    ASSERT_FALSE (matcher.setReference (audio.data(), static_cast<int> (audio.size()), rate, fullBand).has_value());
    MatchSettings settings;
    settings.maxEvaluations = 120;
    const auto outcome = matcher.match (settings);
    EXPECT_EQ (valueOf (outcome, "kick_key_snap"_param), 0.0f);
    EXPECT_EQ (valueOf (outcome, "room_mix"_param), 0.0f);
    EXPECT_EQ (valueOf (outcome, "reso_amount"_param), 0.0f);
    // Parameters outside the matcher's reach must be absent from the outcome, not merely unchanged
    // in it, because apply receives the outcome's list as the values to set.
    for (const auto& v : outcome.values)
        for (const auto untouched : { "flux"_param, "sample_graft"_param, "drive"_param, "phrase_seed"_param })
            EXPECT_FALSE (v.parameter == untouched) << v.parameter.id();

    // The matched kick, rendered with its out_level, is as loud as the reference (RMS).
    const auto matched = render (KickMatcher::apply (settings.base, outcome.values), 1.5);
    // Both sums run over the same n frames, so n cancels in the ratio and energies can stand in
    // for mean squares. The indexing is unchecked: n must not exceed the 1.5 s held by both
    // buffers.
    const int n = matcher.getReferenceInfo().analysisLength;
    double a = 0.0, b = 0.0;
    for (int i = 0; i < n; ++i)
    {
        a += static_cast<double> (matched[static_cast<size_t> (i)]) * matched[static_cast<size_t> (i)];
        b += static_cast<double> (audio[static_cast<size_t> (i)]) * audio[static_cast<size_t> (i)];
    }
    // Ten times the log of an energy ratio equals the RMS difference in dB. The 0.1 dB allowed is
    // about 1.2 % in amplitude; leaving the level at the original kick's would miss by 12 dB.
    EXPECT_NEAR (10.0 * std::log10 (a / b), 0.0, 0.1);
}

TEST (KickMatcher, RefusesWhatItCannotMatch)
{
    std::vector<float> silence (48000, 0.0f);
    std::vector<float> whisper (48000, 0.0f);
    whisper[100] = 0.0005f; // -66 dB
    // The rest of the buffer is a steady 0.1, far above the quiet limit, so in the NaN and
    // infinity rows the single bad sample is the ground for refusal.
    std::vector<float> broken (48000, 0.1f);
    broken[10] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> infinite (48000, 0.1f);
    infinite[10] = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        const std::vector<float>* audio;
        double rate;
    };
    const Case cases[] = {
        { "silence", &silence, rate },   { "below -60 dB", &whisper, rate }, { "NaN", &broken, rate },
        { "infinity", &infinite, rate }, { "empty", nullptr, rate },         { "44.1 kHz", &broken, 44100.0 },
    };
    for (const auto& c : cases)
    {
        KickMatcher matcher;
        // The empty row has no vector, so it passes a null pointer with a length of 0.
        const auto refusal = c.audio != nullptr ? matcher.setReference (c.audio->data(), static_cast<int> (c.audio->size()), c.rate, fullBand)
                                                : matcher.setReference (nullptr, 0, c.rate, fullBand);
        ASSERT_TRUE (refusal.has_value()) << c.name;
        EXPECT_FALSE (refusal->empty()) << c.name;
        EXPECT_FALSE (matcher.hasReference()) << c.name;
        // Matching without a reference is a legal call that returns no values, so the refusal does
        // not have to be caught before match is reached.
        EXPECT_TRUE (matcher.match ({}).values.empty()) << c.name;
    }
}

TEST (KickMatcher, NoiseAClickAndALongSineGiveFiniteResults)
{
    std::vector<float> noise (48000);
    // A fixed starting state that next advances by reference, so the noise is the same sequence on
    // each run.
    uint64_t state = 7;
    for (auto& x : noise)
        x = 0.5f * splitmix::toBipolar (splitmix::next (state));
    std::vector<float> click (48000, 0.0f);
    // 144 frames at 48 kHz are 3 ms. Flipping the sign on each frame puts the energy near half the
    // sampling rate, leaving no low pitch to find.
    for (int i = 0; i < 144; ++i) // 3 ms
        click[static_cast<size_t> (i)] = 0.8f * (i % 2 == 0 ? 1.0f : -1.0f);
    std::vector<float> sine (3 * 48000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 55.0 * static_cast<double> (i) / rate));
    struct Case
    {
        const char* name;
        // A reference, not a copy: the three vectors are declared before the table and outlive it.
        const std::vector<float>& audio;
    };
    const Case cases[] = { { "noise", noise }, { "3 ms click", click }, { "3 s sine", sine } };
    MatchSettings settings;
    settings.maxEvaluations = 150;
    for (const auto& c : cases)
    {
        KickMatcher matcher;
        ASSERT_FALSE (matcher.setReference (c.audio.data(), static_cast<int> (c.audio.size()), rate, fullBand).has_value()) << c.name;
        const auto outcome = matcher.match (settings);
        EXPECT_LE (outcome.evaluations, settings.maxEvaluations) << c.name;
        ASSERT_FALSE (outcome.values.empty()) << c.name;
        EXPECT_TRUE (std::isfinite (outcome.distance)) << c.name;
        for (const auto& v : outcome.values)
        {
            // The limits come from the parameter's own spec and are inclusive, so a search that
            // ends on a bound still passes.
            const auto& spec = v.parameter.spec();
            EXPECT_TRUE (std::isfinite (v.value) && v.value >= spec.minimum && v.value <= spec.maximum) << c.name << " " << spec.id;
        }
    }
}

TEST (KickMatcher, CancelEndsTheSearchWithinOneRender)
{
    const auto audio = render (kickWith ({}));
    KickMatcher matcher;
    ASSERT_FALSE (matcher.setReference (audio.data(), static_cast<int> (audio.size()), rate, fullBand).has_value());
    std::atomic<bool> cancel { false };
    int calls = 0;
    // The progress callback raises the flag itself on its tenth call, so no second thread or
    // timing is involved. The exact count of 10 below therefore needs one callback for each
    // evaluation and no further evaluation once the flag is up.
    const auto outcome = matcher.match (
        {}, [&] (float) { cancel = ++calls >= 10; }, &cancel);
    EXPECT_TRUE (outcome.cancelled);
    // A cancelled search returns no partial result, although ten candidates had been evaluated by
    // then.
    EXPECT_TRUE (outcome.values.empty());
    EXPECT_EQ (outcome.evaluations, 10);
}
} // namespace

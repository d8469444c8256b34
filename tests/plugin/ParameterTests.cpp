/*
 * Holds the processor's live parameters against the rows of p::table, then pins chosen mappings,
 * texts and choices to literal numbers. The table comparisons catch a processor that drifts from
 * the table, and the literals catch a table that has itself changed. Each test builds its own
 * processor, so a value set in one cannot leak into another. Values cross between real units and
 * the 0..1 form through each parameter's own range, which is why several checks allow a small
 * rounding tolerance.
 */
#include "core/ParameterLayout.h"
#include "core/ThudsmithAudioProcessor.h"

#include <gtest/gtest.h>

namespace p = td::params;

namespace
{
// Throws on an unknown ID, so a misspelt case fails its test instead of dereferencing null. The
// reference is valid only while the processor lives.
juce::RangedAudioParameter& parameter (ThudsmithAudioProcessor& processor, const char* id)
{
    auto* result = processor.getParameterTree().getParameter (id);
    if (result == nullptr)
        throw std::runtime_error (std::string ("missing parameter ") + id);
    return *result;
}
} // namespace

TEST (Parameters, HostSeesTheTableInOrderWithTheThreeFluxFactorsAppended)
{
    ThudsmithAudioProcessor processor;
    const auto& list = processor.getParameters();
    // These checks are fatal because the loop indexes p::table with positions taken from the
    // host's list.
    ASSERT_EQ (list.size(), 82);
    ASSERT_EQ (p::count, 82u);
    for (int i = 0; i < list.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (list[i]);
        ASSERT_NE (withId, nullptr);
        const auto& spec = p::table[static_cast<size_t> (i)];
        EXPECT_EQ (withId->getParameterID(), juce::String (spec.id.data(), spec.id.size())) << i;
        EXPECT_EQ (withId->getName (100), juce::String (spec.name.data(), spec.name.size())) << i;
        EXPECT_EQ (withId->getVersionHint(), 1) << i;
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_EQ (withId->getLabel(), juce::String (spec.label.data(), spec.label.size())) << i;
    }
    // Literal anchors: if table and list were reordered together, the loop above would still pass.
    // The three appended entries start at 82 - 3 = 79.
    EXPECT_EQ (list[0]->getName (100), "Repeat Mode");
    EXPECT_EQ (list[78]->getName (100), "Velocity To Click");
    EXPECT_EQ (list[79]->getName (100), "Flux Strength");
}

TEST (Parameters, DefaultsRangesAndKinds)
{
    ThudsmithAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    for (const auto& spec : p::table)
    {
        const juce::String id (spec.id.data(), spec.id.size());
        auto* param = tree.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (range.start, spec.minimum) << id;
        EXPECT_EQ (range.end, spec.maximum) << id;
        // getDefaultValue() is in 0..1, so it is mapped back to real units first. The tolerance is
        // just over half of a 0.01 step.
        EXPECT_NEAR (range.convertFrom0to1 (param->getDefaultValue()), spec.defaultValue, 0.006f) << id;
        switch (spec.kind)
        {
            case p::Kind::floatValue:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr) << id;
                EXPECT_FLOAT_EQ (range.interval, 0.01f) << id;
                break;
            case p::Kind::intValue:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (param), nullptr) << id;
                break;
            case p::Kind::boolValue:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr) << id;
                break;
            case p::Kind::choice:
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (param), nullptr) << id;
                break;
        }
    }
}

TEST (Parameters, SkewCentresSitAtTheMiddle)
{
    ThudsmithAudioProcessor processor;
    struct Case
    {
        const char* id;
        float centre;
    };
    for (const auto& c : { Case { "kick_tune", 60.0f }, Case { "body_pitch_time", 14.0f }, Case { "body_level", -7.5f }, Case { "sub_level", -7.5f },
                           Case { "beater_level", -7.5f }, Case { "sample_level", -7.5f }, Case { "eq_low_cut", 63.0f },
                           Case { "eq_presence_freq", 3464.0f }, Case { "kick_decay", 1050.0f } })
        EXPECT_NEAR (parameter (processor, c.id).getNormalisableRange().convertFrom0to1 (0.5f), c.centre, 0.006f) << c.id;

    // JUCE raises the position within the range to the power of the skew. With 0.631 the centre
    // lies a third of the way up (0.333^0.631 = 0.5); with 3.029 it lies about 79.5% up.
    EXPECT_NEAR (p::skewForCentre (p::handle ("kick_tune").spec()), 0.631f, 0.001f);
    EXPECT_NEAR (p::skewForCentre (p::handle ("body_level").spec()), 3.029f, 0.001f);
}

TEST (Parameters, ValueTexts)
{
    ThudsmithAudioProcessor processor;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Pairs straddle the thresholds: -60 reads "-inf" but -59.99 is a number, and 200.5 reads
    // "FULL" but 200.4 does not. For choices the value is a zero-based index, so 4 is the fifth
    // entry.
    for (const auto& c : { Case { "body_level", -60.0f, "-inf" }, Case { "body_level", -59.99f, "-59.99" }, Case { "sub_level", 6.0f, "6.00" },
                           Case { "sample_graft", 200.5f, "FULL" }, Case { "sample_graft", 201.0f, "FULL" }, Case { "sample_graft", 200.4f, "200.4" },
                           Case { "kick_tune", 55.0f, "55.00" }, Case { "phrase_quantize", 4.0f, "BAR" }, Case { "phrase_zone", 2.0f, "C5" },
                           Case { "global_seed", 42.0f, "42" } })
    {
        auto& param = parameter (processor, c.id);
        EXPECT_EQ (param.getText (param.convertTo0to1 (c.value), 100), c.text) << c.id << " " << c.value;
    }
}

TEST (Parameters, ChoicesAndSnapping)
{
    ThudsmithAudioProcessor processor;
    auto* quantize = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "phrase_quantize"));
    auto* zone = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "phrase_zone"));
    ASSERT_NE (quantize, nullptr);
    ASSERT_NE (zone, nullptr);
    // Order matters as much as wording, because the parameter's value is the index into this list.
    EXPECT_EQ (quantize->choices, juce::StringArray ({ "SYNC", "OFF", "1/16", "1/8", "BAR" }));
    EXPECT_EQ (zone->choices, juce::StringArray ({ "C3", "C4", "C5" }));

    auto& tune = parameter (processor, "kick_tune");
    // The value goes in between two steps and must come out snapped to the 0.01 interval: 55.123
    // becomes 55.12.
    tune.setValueNotifyingHost (tune.convertTo0to1 (55.123f));
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("kick_tune")->load(), 55.12f);
}

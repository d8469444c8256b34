/*
 * Turns the parameter table into JUCE parameters for the value tree. createLayout walks the table
 * in order, and makeParameter picks the JUCE class by kind, converting the spec's numeric default
 * to an int, a bool or a choice index where needed. Float parameters take their curve from
 * skewForCentre and, under a special text rule, their display text from valueText.
 */
#include "ParameterLayout.h"

#include <cmath>

namespace td::params
{
float skewForCentre (const Spec& spec) noexcept
{
    if (spec.skewCentre == noCentre)
        return 1.0f;
    // JUCE maps a proportion p to p^skew, so this solves p^skew = 0.5 for the centre. In a range
    // of 0 to 100 with centre 25, p is 0.25 and the skew 0.5. The centre must lie strictly between
    // minimum and maximum, or a logarithm becomes infinite or zero.
    return static_cast<float> (
        std::log (0.5) / std::log ((static_cast<double> (spec.skewCentre) - spec.minimum) / (static_cast<double> (spec.maximum) - spec.minimum)));
}

juce::String valueText (const Spec& spec, float value)
{
    switch (spec.text)
    {
        case TextRule::level:
            return value <= -60.0f ? juce::String ("-inf") : juce::String (value, 2);
        case TextRule::graft:
            return value >= wholeSampleGraftMs ? juce::String ("FULL") : juce::String (value, 1);
        case TextRule::standard:
            break;
    }
    return juce::String (value, 2);
}

namespace
{
juce::String toString (std::string_view text)
{
    // A string_view need not end in a zero byte, so the length is passed along.
    return juce::String (text.data(), text.size());
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Spec& spec)
{
    const juce::ParameterID parameterId { toString (spec.id), versionHint };
    const auto name = toString (spec.name);
    const auto label = toString (spec.label);

    switch (spec.kind)
    {
        case Kind::floatValue:
        {
            juce::NormalisableRange<float> range (spec.minimum, spec.maximum, floatStep);
            range.skew = skewForCentre (spec);
            auto attributes = juce::AudioParameterFloatAttributes().withLabel (label);
            // The lambda keeps a reference, so the spec must outlive the parameter; createLayout
            // therefore iterates by reference, not over copies.
            if (spec.text != TextRule::standard)
                attributes = attributes.withStringFromValueFunction ([&spec] (float value, int) { return valueText (spec, value); });
            return std::make_unique<juce::AudioParameterFloat> (parameterId, name, range, spec.defaultValue, attributes);
        }
        case Kind::intValue:
            return std::make_unique<juce::AudioParameterInt> (parameterId, name, static_cast<int> (spec.minimum), static_cast<int> (spec.maximum),
                                                              static_cast<int> (spec.defaultValue),
                                                              juce::AudioParameterIntAttributes().withLabel (label));
        case Kind::boolValue:
            return std::make_unique<juce::AudioParameterBool> (parameterId, name, spec.defaultValue > 0.5f);
        case Kind::choice:
            // The choices are one string split at "|", and the default is a zero-based index into
            // them.
            return std::make_unique<juce::AudioParameterChoice> (parameterId, name, juce::StringArray::fromTokens (toString (spec.choices), "|", {}),
                                                                 static_cast<int> (spec.defaultValue));
    }
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : table)
        layout.add (makeParameter (spec));
    return layout;
}
} // namespace td::params

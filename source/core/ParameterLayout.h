#pragma once

#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace td::params
{
/** A parameter's ID as JUCE text, for the tree's lookups, attachments and component names. */
inline juce::String idOf (Handle parameter)
{
    return juce::String (parameter.id().data(), parameter.id().size());
}

/** Every parameter of the table, in host order, ready for the parameter tree. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** The skew factor that puts centre in the middle of the normalised range. */
float skewForCentre (const Spec& spec) noexcept;

/** The host's text of a float parameter's value under its text rule. */
juce::String valueText (const Spec& spec, float value);

/** Whether the host's text follows the rule rather than the framework's two decimals. */
constexpr bool hasOwnHostText (TextRule rule) noexcept
{
    return rule == TextRule::level || rule == TextRule::graft;
}

/** The editor's compact text of a value under the parameter's rule ("+2dB", "4.3ms", "FULL"); for
    the note rule, kickNote. */
juce::String compactText (const Spec& spec, double value, const juce::String& kickNote = {});

} // namespace td::params

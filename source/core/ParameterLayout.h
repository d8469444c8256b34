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

/** The value text of a float parameter under its text rule. */
juce::String valueText (const Spec& spec, float value);

} // namespace td::params

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace td::presets
{
/** The current-preset markers, the only root attributes the live parameter tree carries: the
    factory index, or the full path of the user preset file. */
inline const juce::Identifier factoryPresetMarker { "bkPresetFactory" };
inline const juce::Identifier filePresetMarker { "bkPresetFile" };

/** A stored parameter value as a number: a text counts only when the whole of it is one finite
    number in the plain decimal or exponent form ("57", "-16.5", "1e-3"; not "57abc", "57,5",
    "0x10", "", "-" or "inf"); a number as it is. Either must be finite as a float, the type the
    parameter holds. The result is that float, widened, so the framework writes it back in its one
    canonical form. Any thread. */
std::optional<double> storedNumber (const juce::var& stored);

/** The value the canonical tree takes for a parameter from source: the first "PARAM" child with
    that id, when its value is a storedNumber; nothing when the parameter falls back to its
    default (no such child, no value, or not a number; later duplicates are not consulted). Any
    thread that owns source. */
std::optional<double> storedParameterValue (const juce::ValueTree& source, const juce::String& id);

/** The parameter tree the framework may safely bind, made from a tree read from outside (a saved
    state or a preset file), and the one shape of the live tree.

    The framework binds each parameter to the first child of any tag whose "id" matches and passes
    its "value" on unchecked, so a foreign element, a duplicate or a non-finite value would reach the
    engine. The result has the source's type and, of its root attributes, only the current-preset
    markers; then exactly one "PARAM" child (attributes "id" and "value" only) per ranged
    parameter, in the parameters' order, holding storedParameterValue as the parameter holds it
    (clamped to its range and snapped to its steps) or else the default. Elements
    of other tags, children with unknown ids and unknown root attributes are left out. Message
    thread or a tool's thread; allocates. */
juce::ValueTree canonicalParameterTree (const juce::ValueTree& source, const juce::Array<juce::AudioProcessorParameter*>& parameters);
} // namespace td::presets

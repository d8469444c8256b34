#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace td::presets
{
/** The parameter tree the framework may safely bind, made from a tree read from outside (a saved
    state or a preset file).

    The framework binds each parameter to the first child of any tag whose "id" matches and passes
    its "value" on unchecked, so a foreign element, a duplicate or a non-finite value would reach the
    engine. The result has the source's type and root attributes, then exactly one "PARAM" child
    (attributes "id" and "value" only) per ranged parameter, in the parameters' order:
    - the value of the first "PARAM" child with that id, when it is a finite number as a float (the
      child the framework itself binds, and the only one a state it wrote contains);
    - the parameter's default otherwise (no such child, no value, or not finite; later duplicates
      are not consulted).
    Elements of other tags and children with unknown ids are left out. Message thread or a tool's
    thread; allocates. */
/** The value the canonical tree takes for a parameter from source: the first "PARAM" child with
    that id, when its value is finite as a float; nothing when the parameter falls back to its
    default. Any thread that owns source. */
std::optional<juce::var> storedParameterValue (const juce::ValueTree& source, const juce::String& id);

juce::ValueTree canonicalParameterTree (const juce::ValueTree& source, const juce::Array<juce::AudioProcessorParameter*>& parameters);
} // namespace td::presets

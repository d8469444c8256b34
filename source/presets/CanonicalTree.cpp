/*
 * Rebuilds a parameter tree from the list of parameters rather than from the tree's children, so
 * nothing unexpected in the source is carried over. canonicalParameterTree asks
 * storedParameterValue for each parameter and fills the gaps with defaults.
 */
#include "CanonicalTree.h"

#include <cmath>

namespace td::presets
{
namespace
{
const juce::Identifier paramTag { "PARAM" }, idAttribute { "id" }, valueAttribute { "value" };
} // namespace

std::optional<juce::var> storedParameterValue (const juce::ValueTree& source, const juce::String& id)
{
    for (const auto& child : source)
    {
        if (! child.hasType (paramTag) || child.getProperty (idAttribute).toString() != id)
            continue;
        // Finite as the float the framework reads it as: 1e300 would become infinity.
        if (const auto& stored = child.getProperty (valueAttribute);
            ! stored.isVoid() && std::isfinite (static_cast<float> (static_cast<double> (stored))))
            return stored; // kept as written, so a state re-saves byte for byte
        // The search ends at the first match even when its value is unusable.
        return std::nullopt;
    }
    return std::nullopt;
}

juce::ValueTree canonicalParameterTree (const juce::ValueTree& source, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::ValueTree result (source.getType());
    // Copies the root's attributes only; children are added one by one below.
    result.copyPropertiesFrom (source, nullptr);

    for (auto* parameter : parameters)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        juce::ValueTree child (paramTag);
        child.setProperty (idAttribute, ranged->paramID, nullptr);
        // getDefaultValue is normalised to 0..1, while the tree stores plain units, so the default
        // has to be converted first.
        child.setProperty (valueAttribute,
                           storedParameterValue (source, ranged->paramID).value_or (ranged->convertFrom0to1 (ranged->getDefaultValue())), nullptr);
        result.appendChild (child, nullptr);
    }
    return result;
}
} // namespace td::presets

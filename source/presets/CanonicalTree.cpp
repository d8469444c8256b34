#include "CanonicalTree.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace td::presets
{
namespace
{
const juce::Identifier paramTag { "PARAM" }, idAttribute { "id" }, valueAttribute { "value" };
} // namespace

std::optional<double> storedNumber (const juce::var& stored)
{
    double value = 0.0;
    if (stored.isString())
    {
        // from_chars reads no blanks, no "+", no hexadecimal without being asked; the whole text
        // must be used, so a numeric prefix does not count.
        const auto text = stored.toString().toStdString();
        const char* const end = text.data() + text.size();
        const auto [stop, error] = std::from_chars (text.data(), end, value, std::chars_format::general);
        if (text.empty() || error != std::errc() || stop != end)
            return std::nullopt;
    }
    else if (stored.isDouble() || stored.isInt() || stored.isInt64())
        value = static_cast<double> (stored);
    else
        return std::nullopt;

    if (! std::isfinite (value) || std::abs (value) > static_cast<double> (std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<double> (static_cast<float> (value));
}

std::optional<double> storedParameterValue (const juce::ValueTree& source, const juce::String& id)
{
    for (const auto& child : source)
        if (child.hasType (paramTag) && child.getProperty (idAttribute).toString() == id)
            return storedNumber (child.getProperty (valueAttribute));
    return std::nullopt;
}

juce::ValueTree canonicalParameterTree (const juce::ValueTree& source, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::ValueTree result (source.getType());
    for (const auto* marker : { &factoryPresetMarker, &filePresetMarker })
        if (source.hasProperty (*marker))
            result.setProperty (*marker, source.getProperty (*marker), nullptr);

    for (auto* parameter : parameters)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // A stored value as the parameter will hold it (within its range, on its steps): the
        // framework rewrites a tree value only when the parameter changes, so a value the
        // parameter cannot hold would otherwise be saved again as it came, or not, depending on
        // what the parameter held before.
        const auto stored = storedParameterValue (source, ranged->paramID);
        const auto value = stored.has_value() ? ranged->getNormalisableRange().snapToLegalValue (static_cast<float> (*stored))
                                              : ranged->convertFrom0to1 (ranged->getDefaultValue());
        juce::ValueTree child (paramTag);
        child.setProperty (idAttribute, ranged->paramID, nullptr);
        child.setProperty (valueAttribute, static_cast<double> (value), nullptr);
        result.appendChild (child, nullptr);
    }
    return result;
}
} // namespace td::presets

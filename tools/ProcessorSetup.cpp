/*
 * Turns id=value texts into parameter changes, one after another, so a repeated id ends at its
 * last value. A throw leaves the assignments before it applied.
 */
#include "ProcessorSetup.h"

#include "core/ThudsmithAudioProcessor.h"

namespace td::cli
{
void applyAssignments (ThudsmithAudioProcessor& processor, const juce::StringArray& assignments)
{
    for (const auto& assignment : assignments)
    {
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        // Both halves split at the first "=", so the value may itself contain one.
        const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        if (! assignment.contains ("=") || id.isEmpty())
            throw UsageError ("--set wants id=value, got '" + assignment.toStdString() + "'");

        auto* parameter = processor.getParameterTree().getParameter (id);
        if (parameter == nullptr)
            throw UsageError ("unknown parameter id '" + id.toStdString() + "'");

        float plain = 0.0f;
        // A choice name is tried before a number, so a choice called "2" is picked by name, not as
        // index 2.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter); choice != nullptr && choice->choices.contains (text))
            plain = static_cast<float> (choice->choices.indexOf (text));
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr
                 && (text == "on" || text == "true" || text == "off" || text == "false"))
            plain = (text == "on" || text == "true") ? 1.0f : 0.0f;
        else
        {
            const auto& range = parameter->getNormalisableRange();
            plain = static_cast<float> (Arguments::parseNumber (text, id, range.start, range.end));
        }
        // Hosts exchange values from 0 to 1: in a linear range of 0 to 10, 5 becomes 0.5.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
}
} // namespace td::cli

/*
 * Turns command-line text into parameter values and MIDI note numbers, throwing a UsageError for
 * text it cannot use. Each assignment is split at its equals sign, read according to the
 * parameter's concrete type into a value in its own units, then normalised and set on the
 * processor. Note text is either a whole number or a letter name, worked out from a semitone table
 * and an octave.
 */
#include "ProcessorSetup.h"

#include "core/ThudsmithAudioProcessor.h"
#include "params/ParameterTable.h"

namespace td::cli
{
namespace
{
/** Note 60 is C3 here, so octave -2 starts at note 0. */
constexpr int octaveOfNoteZero = -2;
// Indexed from A, while octaves begin at C, which is why A stands 9 semitones up.
constexpr int semitonesOfLetter[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G

juce::String unitOf (const juce::String& id)
{
    if (const auto handle = params::find (id.toStdString()))
        return juce::String (std::string (handle->spec().label));
    return {};
}
} // namespace

// Assignments take effect one by one in the order given: a repeated id ends on its last value, and
// those ahead of a bad one stay applied when it throws.
void applyAssignments (ThudsmithAudioProcessor& processor, const juce::StringArray& assignments)
{
    for (const auto& assignment : assignments)
    {
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        if (! assignment.contains ("=") || id.isEmpty())
            throw UsageError ("--set wants id=value, got '" + assignment.toStdString() + "'");

        auto* parameter = processor.getParameterTree().getParameter (id);
        if (parameter == nullptr)
            throw UsageError ("unknown parameter id '" + id.toStdString() + "' (thudsmith params lists them)");

        float plain = 0.0f;
        const auto& range = parameter->getNormalisableRange();
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            // Names go before indexes, so a choice whose name is itself a number is picked by that
            // name. The digits-only test keeps out signs such as -1, but an empty text would pass
            // it, hence the extra check.
            const int byName = choice->choices.indexOf (text, true);
            if (byName >= 0)
                plain = static_cast<float> (byName);
            else if (text.containsOnly ("0123456789") && text.isNotEmpty() && text.getIntValue() < choice->choices.size())
                plain = static_cast<float> (text.getIntValue());
            else
                throw UsageError (id.toStdString() + ": '" + text.toStdString() + "' is none of "
                                  + choice->choices.joinIntoString (", ").toStdString() + " (or their index 0 .. "
                                  + std::to_string (choice->choices.size() - 1) + ")");
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            const auto word = text.toLowerCase();
            if (word == "on" || word == "true" || word == "1")
                plain = 1.0f;
            else if (word == "off" || word == "false" || word == "0")
                plain = 0.0f;
            else
                throw UsageError (id.toStdString() + ": '" + text.toStdString() + "' is not a switch value (on or off)");
        }
        else if (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)
            plain =
                static_cast<float> (Arguments::parseInteger (text, id, static_cast<int> (range.start), static_cast<int> (range.end), unitOf (id)));
        else
            plain = static_cast<float> (Arguments::parseNumber (text, id, range.start, range.end, unitOf (id)));
        // The setter expects 0 .. 1, so the plain value goes through the parameter's own range
        // mapping first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
}

int parseNote (const juce::String& text, const juce::String& what)
{
    const auto word = text.trim();
    if (word.isNotEmpty() && (juce::CharacterFunctions::isDigit (word[0]) || word[0] == '-' || word[0] == '+' || word[0] == '.'))
        return Arguments::parseInteger (word, what, 0, 127);

    const auto refuse = [&]
    {
        return UsageError (what.toStdString() + ": '" + text.toStdString()
                           + "' is not a note; give a number 0 .. 127 or a name with octave such as C1 (note 36), F#0 or Bb2 (note 60 = C3)");
    };
    // Empty text gives the null character here and so fails the letter test.
    const auto letter = juce::CharacterFunctions::toUpperCase (word[0]);
    if (letter < 'A' || letter > 'G')
        throw refuse();
    int semitone = semitonesOfLetter[letter - 'A'];
    int position = 1;
    // Only a lower-case b is a flat: bb2 reads as B flat, b2 as plain B.
    if (word[position] == '#')
        ++semitone, ++position;
    else if (word[position] == 'b')
        --semitone, ++position;
    const auto octaveText = word.substring (position);
    const auto digits = octaveText.startsWith ("-") ? octaveText.substring (1) : octaveText;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 2)
        throw refuse();
    // F#0 is (0 + 2) * 12 + 6 = 30. An accidental may cross the octave: Cb3 gives 59, while Cb-2
    // gives -1 and is refused.
    const int note = (octaveText.getIntValue() - octaveOfNoteZero) * 12 + semitone;
    if (note < 0 || note > 127)
        throw UsageError (what.toStdString() + ": " + text.toStdString() + " is outside C-2 .. G8 (notes 0 .. 127)");
    return note;
}
} // namespace td::cli

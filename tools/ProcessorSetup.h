#pragma once

#include "CommandLine.h"

class ThudsmithAudioProcessor;

namespace td::cli
{
/** Applies "id=value" assignments in the parameters' own units; throws on an unknown id or a
    value outside the parameter's range (naming the range and its unit). Choices take their name
    in any case or their index; switches take on/off, true/false or 1/0. */
void applyAssignments (ThudsmithAudioProcessor& processor, const juce::StringArray& assignments);

/** A MIDI note by number (0 .. 127, whole) or by name with octave in the instrument's convention,
    note 60 = C3, so 36 = C1 ("C1", "c#2", "Bb0", "C-2"); throws naming what was expected. */
int parseNote (const juce::String& text, const juce::String& what);
} // namespace td::cli

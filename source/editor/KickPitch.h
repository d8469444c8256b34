#pragma once

#include <juce_core/juce_core.h>

class ThudsmithAudioProcessor;

/** The kick's pitch as the editor shows it. Message thread; parameters are read lock-free. */
namespace td::ui
{
/** kick_tune in Hz, snapped to the equal-tempered grid (A4 = 440 Hz) while KEY SNAP is on. */
double kickPitchHz (const ThudsmithAudioProcessor& processor);

/** The frequency shown: a held tuned key's pitch two octaves down, else kickPitchHz. */
double shownKickFrequency (const ThudsmithAudioProcessor& processor);

/** Letter name of a MIDI note ("C", "C#" … "B"). */
juce::String noteLetter (int midiNote);

/** Note name with octave, note 36 = "C1", 60 = "C3"; "-" for 0 Hz or less (55 Hz -> "A0"). */
juce::String noteNameFor (double frequencyHz);

/** Note name with octave of a MIDI note (33 -> "A0", 60 -> "C3"). */
juce::String noteNameOf (int midiNote);
} // namespace td::ui

namespace td::ui
{
/** The line about auto-tune under the kick (empty without a sample), in the interface language. */
juce::String currentAutoTuneMessage (const ThudsmithAudioProcessor& processor);
} // namespace td::ui

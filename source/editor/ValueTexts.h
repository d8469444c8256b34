#pragma once

#include "EditorLayout.h"

#include <juce_core/juce_core.h>

/** The editor's value texts: knob readouts, the SUB FOOT slider readouts and the auto-tune line.
    Pure functions of their arguments; "round" is to the nearest integer, halves away from zero. */
namespace td::ui::texts
{
/** A knob's text for value x by its rule; the note rule returns kickNote. knobOwn is not formatted
    here (the knob keeps its built-in text) and returns an empty string. */
juce::String knobValueText (layout::TextRule rule, double x, const juce::String& kickNote = {});

/** Readouts of the SUB FOOT sliders: lfoot_level ("-2dB"), lfoot_timing ("+2.5ms"), lfoot_beater ("-15%"). */
juce::String subFootValueText (params::Handle parameter, double v);

/** The line under the kick about auto-tune: empty without a sample. detectedPitch is the sample's
    pitch (0 or less: none found), kickHz the kick's pitch. Interface language. */
juce::String autoTuneMessage (bool hasSample, double detectedPitch, bool autoTuneOn, double kickHz);
} // namespace td::ui::texts

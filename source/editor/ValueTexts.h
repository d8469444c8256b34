#pragma once

#include "EditorLayout.h"

#include <juce_core/juce_core.h>

/** The editor's sentences about values (a knob's or readout's text follows its parameter's text
    rule, params::compactText). Pure functions of their arguments. */
namespace td::ui::texts
{
/** The line under the kick about auto-tune: empty without a sample. detectedPitch is the sample's
    pitch (0 or less: none found), kickHz the kick's pitch. Interface language. */
juce::String autoTuneMessage (bool hasSample, double detectedPitch, bool autoTuneOn, double kickHz);
} // namespace td::ui::texts

#pragma once

#include "CommandLine.h"

class ThudsmithAudioProcessor;

namespace td::cli
{
/** Applies "id=value" assignments in the parameters' own units; throws on an unknown id or a
    value outside the parameter's range. Choices accept their index or their name. */
void applyAssignments (ThudsmithAudioProcessor& processor, const juce::StringArray& assignments);
} // namespace td::cli

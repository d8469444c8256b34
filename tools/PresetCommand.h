#pragma once

#include <juce_core/juce_core.h>

class ThudsmithAudioProcessor;

namespace td::cli
{
/** Applies a preset given as an index (as `thudsmith preset list` shows it), an existing preset
    file, or a preset name (ignoring case). Throws UsageError when nothing matches or the file
    cannot be read. */
void applyPreset (ThudsmithAudioProcessor& processor, const juce::String& indexFileOrName);
} // namespace td::cli

#pragma once

#include "sample/SampleFileScan.h"

#include <juce_core/juce_core.h>

/** The one-line help texts of the editor, in English and Japanese: one row per component name or
    parameter ID, the keybed keys by note, the idle text and the timing-mode notice. Texts follow
    the interface language unless asked for one. Any thread (the table is constant). */
namespace td::ui::hints
{
struct HintRow
{
    const char* key;
    const char* english;
    const char* japanese;
};

/** The whole table (85 rows, keys unique). */
juce::Span<const HintRow> table();

/** The hint of a component name or parameter ID; empty when no row matches. */
juce::String forName (const juce::String& name);
juce::String forName (const juce::String& name, bool japanese);

/** The hint of a keybed key (MIDI note, -1 for none) with the PHRASE zone starting at zoneStart. */
juce::String forKey (int note, int zoneStart);
juce::String forKey (int note, int zoneStart, bool japanese);

/** What the info bar shows while nothing is hovered. */
juce::String idleText();

/** The notice of a timing-mode switch waiting for the transport to stop. */
juce::String timingNotice (bool switchingToLive);

/** The notice of a sample the restored project embeds but this build could not read. */
juce::String unreadSampleNotice (SampleRefusal reason);
} // namespace td::ui::hints

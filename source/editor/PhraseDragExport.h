#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ThudsmithAudioProcessor;

namespace td::ui
{
/** Hands files to the system as an external drag: (files, may the target move them, source
    component) -> whether a drag started. Injectable so tests can see what would be dragged. */
using ExternalFileDrag = std::function<bool (const juce::StringArray& files, bool canMoveFiles, juce::Component* source)>;

/** The system's drag (juce::DragAndDropContainer::performExternalDragDropOfFiles). */
ExternalFileDrag systemFileDrag();

/** Writes a phrase (index -1: the one played last) into the export folder as MIDI or as WAV and
    returns the paths to drag: the MIDI path always (write errors are not reported, the drag still
    offers it), the WAV files that were written. Message thread; live playback is untouched. */
juce::StringArray exportPhraseFiles (ThudsmithAudioProcessor& processor, int phraseIndex, bool asWav);
} // namespace td::ui

#pragma once

#include "core/PhraseExport.h"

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

/** What a phrase export produced: the files to drag, or none and why. */
struct PhraseFiles
{
    juce::StringArray paths;
    td::ExportFailure failure = td::ExportFailure::none;
};

/** Writes a phrase (index -1: the one played last) into the export folder as MIDI or as WAV and
    returns the files that were written; a file that could not be written is never offered.
    Message thread; live playback is untouched. */
PhraseFiles exportPhraseFiles (ThudsmithAudioProcessor& processor, int phraseIndex, bool asWav);

/** The info bar's one line for a failed export, in the interface language. */
juce::String exportFailureText (td::ExportFailure failure);
} // namespace td::ui

#include "PhraseDragExport.h"

#include "core/PhraseExport.h"
#include "core/ThudsmithAudioProcessor.h"

namespace td::ui
{
ExternalFileDrag systemFileDrag()
{
    return [] (const juce::StringArray& files, bool canMoveFiles, juce::Component* source)
    {
        // The drag keeps no pointer to the editor beyond its start: a window closed mid-drag is safe.
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, source);
    };
}

juce::StringArray exportPhraseFiles (ThudsmithAudioProcessor& processor, int phraseIndex, bool asWav)
{
    juce::StringArray paths;
    if (! asWav)
    {
        paths.add (td::exportPhraseMidi (processor, phraseIndex).getFullPathName());
        return paths;
    }

    const auto folder = td::phraseExportFolder();
    folder.createDirectory();
    juce::Array<juce::File> written;
    if (td::exportPhraseWav (processor, phraseIndex, folder, &written))
        for (const auto& file : written)
            paths.add (file.getFullPathName());
    return paths;
}
} // namespace td::ui

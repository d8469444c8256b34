/*
 * Exports a phrase to disk and supplies the call that drags files out to the system.
 * exportPhraseFiles writes through the MIDI or the WAV exporter and collects the paths for a drag;
 * when that list is empty nothing can be dragged, and exportFailureText turns the failure code
 * beside it into one line for the user. The two formats differ in who finds the reason: the MIDI
 * exporter fills it in, while the WAV path works it out here.
 */
#include "PhraseDragExport.h"

#include "InterfaceLanguage.h"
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

PhraseFiles exportPhraseFiles (ThudsmithAudioProcessor& processor, int phraseIndex, bool asWav)
{
    PhraseFiles result;
    if (! asWav)
    {
        // The exporter writes its reason straight into result; the path is added only if the
        // returned file is really on disk.
        if (const auto file = td::exportPhraseMidi (processor, phraseIndex, &result.failure); file.existsAsFile())
            result.paths.add (file.getFullPathName());
        return result;
    }

    // Making the folder first keeps an unusable folder distinct from a write that failed inside
    // it.
    if (! td::makePhraseExportFolder())
    {
        result.failure = td::ExportFailure::folderUnavailable;
        return result;
    }
    juce::Array<juce::File> written;
    // When the exporter returns false, anything it listed in written is dropped, so a partial set
    // is not offered.
    if (td::exportPhraseWav (processor, phraseIndex, td::phraseExportFolder(), &written))
        for (const auto& file : written)
            result.paths.add (file.getFullPathName());
    // Also catches an exporter that succeeded but listed no file.
    if (result.paths.isEmpty())
        result.failure = td::ExportFailure::notWritten;
    return result;
}

juce::String exportFailureText (td::ExportFailure failure)
{
    const auto folder = td::phraseExportFolder().getFullPathName();
    switch (failure)
    {
        case td::ExportFailure::none:
            return {};
        case td::ExportFailure::folderUnavailable:
            // Only characters the embedded Japanese font carries.
            return language::isJapanese()
                       ? juce::String::fromUTF8 ("フレーズを書き出せませんでした。フォルダ ") + folder + juce::String::fromUTF8 (" を使えません")
                       : "Could not export the phrase: the folder " + folder + " cannot be used";
        case td::ExportFailure::notWritten:
            return language::pick ("Could not export the phrase: the file could not be written completely (disk full?)",
                                   "フレーズを書き出せませんでした。ファイルを最後まで書き込めません");
    }
    // Reached only by a value outside the enumerators above.
    return {};
}
} // namespace td::ui

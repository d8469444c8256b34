#pragma once

#include "EditUndo.h"

#include "match/KickMatchJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ThudsmithAudioProcessor;

namespace td::ui
{
/** MATCH in the editor: "Match a kick sample…" in the preset menu (and a Shift-drop on the graft
    view) matches the current sound to a reference file on a worker thread, shows the progress in
    the info bar and applies the result as one undo step. The match starts from the current values
    and sets only its own (the synthesis controls, out_level, key snap, room mix, EMBER amount):
    the graft sample, the phrase locks and FLUX stay as they are.

    Message thread only; the worker never touches the processor. */
class KickMatchAction final
{
public:
    /** notify shows a message in the info bar. */
    KickMatchAction (ThudsmithAudioProcessor& processor, EditUndo& undo, std::function<void (const juce::String&)> notify);
    ~KickMatchAction();

    /** The preset menu's entry. */
    static juce::String menuText();

    /** Opens a file chooser and matches the file chosen. */
    void chooseFile();

    /** Starts matching a file; false (with a message) while another match runs. */
    bool start (const juce::File& reference);

    bool isRunning() const noexcept { return job.isRunning(); }

    /** Asks the user for a file and hands it on (or nothing, when cancelled). */
    using FileAsker = std::function<void (std::function<void (const juce::File&)> chosen)>;

    /** Replaces the system's file chooser (tests answer it themselves). */
    void setFileAsker (FileAsker asker) { askForFile = std::move (asker); }

    /** Called every editor tick: applies a finished match (one undo step) and tells the outcome.
        Returns the progress line while a match runs, else nothing. */
    juce::String tick();

private:
    void apply (const match::KickMatchJob::Result& result);

    ThudsmithAudioProcessor& processor;
    EditUndo& undo;
    std::function<void (const juce::String&)> notify;
    match::KickMatchJob job;
    juce::File running;
    std::unique_ptr<juce::FileChooser> chooser;
    FileAsker askForFile;

    JUCE_DECLARE_NON_COPYABLE (KickMatchAction)
};
} // namespace td::ui

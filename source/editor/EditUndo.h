#pragma once

#include "core/EditHistory.h"
#include "uikit/PresetSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace td::ui
{
/** The window's side of the edit history: the undo and redo keys, and the edits that change many
    parameters at once (a preset load, a dice roll), each recorded as one step.

    The keys: the command key (Ctrl, or Cmd on macOS) with Z undoes; with Shift and Z, or with Y,
    redoes. They reach the window only while it has keyboard focus, so a host keeps its own
    shortcuts until the window is clicked.

    Message thread only. The history and the preset catalogue must outlive it. */
class EditUndo final
{
public:
    /** The preset catalogue as the preset bar drives it: every load and import is one step. */
    class PresetLoads final : public brightoak::PresetSource
    {
    public:
        PresetLoads (brightoak::PresetSource& catalogue, EditHistory& history);
        ~PresetLoads() override;

        int getNumPresets() const override { return catalogue.getNumPresets(); }
        int getNumFactoryPresets() const override { return catalogue.getNumFactoryPresets(); }
        int getCurrentIndex() const override { return catalogue.getCurrentIndex(); }
        juce::String getPresetName (int index) const override { return catalogue.getPresetName (index); }
        juce::String getCurrentPresetName() const override { return catalogue.getCurrentPresetName(); }
        bool isFactoryPreset (int index) const override { return catalogue.isFactoryPreset (index); }
        void loadPrevious() override;
        void loadNext() override;
        void loadPreset (int index) override;
        bool saveUserPreset (const juce::String& name) override { return catalogue.saveUserPreset (name); }
        bool deleteCurrentPreset() override { return catalogue.deleteCurrentPreset(); }
        bool isModified() override { return catalogue.isModified(); }
        bool supportsPresetFiles() const override { return catalogue.supportsPresetFiles(); }
        bool exportCurrentPreset (const juce::File& file) override { return catalogue.exportCurrentPreset (file); }
        bool importPresetFile (const juce::File& file) override;
        juce::String getFileWildcard() const override { return catalogue.getFileWildcard(); }

    private:
        brightoak::PresetSource& catalogue;
        EditHistory& history;

        JUCE_DECLARE_NON_COPYABLE (PresetLoads)
    };

    EditUndo (EditHistory& history, brightoak::PresetSource& catalogue);

    /** For the preset bar in place of the catalogue itself. */
    brightoak::PresetSource& presetSource() noexcept { return presetLoads; }

    /** Everything the parameters go through while the returned scope lives becomes one step. */
    [[nodiscard]] EditHistory::Scope step() { return EditHistory::Scope (history); }

    /** Undoes or redoes for the undo and redo keys and returns true; false for every other key. */
    bool keyPressed (const juce::KeyPress& key);

private:
    EditHistory& history;
    PresetLoads presetLoads;

    JUCE_DECLARE_NON_COPYABLE (EditUndo)
};
} // namespace td::ui

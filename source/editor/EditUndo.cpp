/*
 * Records bulk preset changes as single undo steps and maps the undo and redo keys onto the edit
 * history. PresetLoads stands between the preset bar and the catalogue: loads and imports open a
 * history scope before they are passed on. The catalogue's own change notice and a keyed undo or
 * redo both end in the wrapper's onChange, which is how the bar learns to read again.
 */
#include "EditUndo.h"

namespace td::ui
{
EditUndo::PresetLoads::PresetLoads (brightoak::PresetSource& catalogueToWrap, EditHistory& editHistory)
    : catalogue (catalogueToWrap),
      history (editHistory)
{
    // The bar listens to this source; the catalogue announces its changes through it.
    catalogue.onChange = [this]
    {
        if (onChange)
            onChange();
    };
}

EditUndo::PresetLoads::~PresetLoads()
{
    // The callback captures this wrapper, and the catalogue outlives it.
    catalogue.onChange = nullptr;
}

void EditUndo::PresetLoads::loadPrevious()
{
    const EditHistory::Scope step (history);
    catalogue.loadPrevious();
}

void EditUndo::PresetLoads::loadNext()
{
    const EditHistory::Scope step (history);
    catalogue.loadNext();
}

void EditUndo::PresetLoads::loadPreset (int index)
{
    const EditHistory::Scope step (history);
    catalogue.loadPreset (index);
}

bool EditUndo::PresetLoads::importPresetFile (const juce::File& file)
{
    const EditHistory::Scope step (history);
    return catalogue.importPresetFile (file);
}

EditUndo::EditUndo (EditHistory& editHistory, brightoak::PresetSource& catalogue)
    : history (editHistory),
      presetLoads (catalogue, editHistory)
{
}

bool EditUndo::keyPressed (const juce::KeyPress& key)
{
    using juce::ModifierKeys;
    const juce::KeyPress undoKey ('z', ModifierKeys::commandModifier, 0);
    const juce::KeyPress redoKeys[] { { 'z', ModifierKeys::commandModifier | ModifierKeys::shiftModifier, 0 },
                                      { 'y', ModifierKeys::commandModifier, 0 } };
    // The step may have named another preset: the bar reads it again.
    const auto announce = [this]
    {
        if (presetLoads.onChange)
            presetLoads.onChange();
    };
    if (key == undoKey)
    {
        history.undo();
        // Comes after the undo, so the listener reads the restored state.
        announce();
        return true;
    }
    for (const auto& redoKey : redoKeys)
    {
        if (key == redoKey)
        {
            history.redo();
            announce();
            return true;
        }
    }
    return false;
}
} // namespace td::ui

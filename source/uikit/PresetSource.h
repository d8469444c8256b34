#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace brightoak
{
/** What a preset browser needs from a product's preset catalogue. The kit's preset bar drives it
    and knows nothing of file formats; a product implements it.

    Indexes: 0 .. getNumFactoryPresets() - 1 are factory presets, the user presets follow up to
    getNumPresets() - 1; -1 means "no preset".

    Threads: every function, and onChange, runs on the message thread only. */
class PresetSource
{
public:
    virtual ~PresetSource() = default;

    /** Factory plus user presets. */
    virtual int getNumPresets() const = 0;

    /** How many of the first indexes are factory presets. */
    virtual int getNumFactoryPresets() const = 0;

    /** The current preset's index, or -1 when no preset is current. */
    virtual int getCurrentIndex() const = 0;

    /** The preset's name; empty for an index outside 0 .. getNumPresets() - 1. */
    virtual juce::String getPresetName (int index) const = 0;

    /** The current preset's name; empty when no preset is current. */
    virtual juce::String getCurrentPresetName() const = 0;

    virtual bool isFactoryPreset (int index) const = 0;

    /** One step back, no wrap-around; with no current preset the first preset is loaded. */
    virtual void loadPrevious() = 0;

    /** One step on, no wrap-around; with no current preset the first preset is loaded. */
    virtual void loadNext() = 0;

    /** Loads a preset; an index outside the list is ignored. */
    virtual void loadPreset (int index) = 0;

    /** Stores the current sound as a user preset of that name (replacing one of the same name)
        and makes it current. Returns false when nothing could be stored. */
    virtual bool saveUserPreset (const juce::String& name) = 0;

    /** Deletes the current user preset; false for a factory preset, no preset or a failure. */
    virtual bool deleteCurrentPreset() = 0;

    /** Whether the sound differs from the current preset; polled by the bar's timer. Not const: a
        source may refresh what it compares against. */
    virtual bool isModified() = 0;

    /** True when export and import of preset files are offered. */
    virtual bool supportsPresetFiles() const = 0;

    /** Writes the current sound to a file of the user's choosing; the current preset stays. */
    virtual bool exportCurrentPreset (const juce::File& file) = 0;

    /** Reads and applies a preset file; afterwards no preset is current. False when the file
        could not be read, with nothing changed. */
    virtual bool importPresetFile (const juce::File& file) = 0;

    /** The file pattern for the export and import dialogs, e.g. "*.ext". */
    virtual juce::String getFileWildcard() const = 0;

    /** Called after the current preset or the list changed (load, save, delete, import). The bar
        sets it and clears it when it goes away. */
    std::function<void()> onChange;
};
} // namespace brightoak

#pragma once

#include "CanonicalTree.h"
#include "PresetContainer.h"
#include "params/ParameterTable.h"
#include "uikit/PresetSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/** The instrument's preset catalogue: sixteen factory presets followed by the user's preset files
    in "<user config folder>/Thudsmith/Presets", for the preset bar and the command-line tool.

    The current preset is remembered as an attribute on the parameter tree's root
    ("bkPresetFactory" = factory index, or "bkPresetFile" = full path), so it travels with the
    plug-in state. Preset files never carry the grafted sample, the phrase locks or the markers.

    Threads: message thread only, like every PresetSource. Parameter changes reach the audio thread
    through the parameter tree's atomics. */
class TdPresetManager final : public brightoak::PresetSource
{
public:
    static inline const juce::Identifier& factoryMarker = td::presets::factoryPresetMarker;
    static inline const juce::Identifier& fileMarker = td::presets::filePresetMarker;

    /** Binds to the processor's parameters and scans the user folder (creating it when missing). */
    TdPresetManager (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree);
    ~TdPresetManager() override;

    int getNumPresets() const override;
    int getNumFactoryPresets() const override;
    int getCurrentIndex() const override;
    juce::String getPresetName (int index) const override;
    juce::String getCurrentPresetName() const override;
    bool isFactoryPreset (int index) const override;
    void loadPrevious() override;
    void loadNext() override;
    void loadPreset (int index) override;
    bool saveUserPreset (const juce::String& name) override;
    bool deleteCurrentPreset() override;
    bool isModified() override;
    bool supportsPresetFiles() const override { return true; }
    bool exportCurrentPreset (const juce::File& file) override;
    bool importPresetFile (const juce::File& file) override;
    juce::String getFileWildcard() const override { return "*.thudsmith"; }

    /** "<user config folder>/Thudsmith/Presets"; an invalid File when the platform has no user
        config folder. Message thread. */
    static juce::File getUserFolder();

    /** The file a user preset of that name is saved to: every "/" and "\" becomes "_". Message thread. */
    static juce::File userFileFor (const juce::String& name);

    /** Reads the user folder again. Message thread. */
    void rescan();

    /** The generator for the nonces of saved files; tests inject failures here. Message thread. */
    void setRandomSource (td::presets::RandomSource source) { randomSource = std::move (source); }

private:
    struct UserPreset
    {
        juce::String name;
        juce::File file;
    };

    juce::RangedAudioParameter& parameter (td::params::Handle handle) const { return *byRow[handle.index()]; }
    bool writeCurrentPresetTo (const juce::File& file);
    void applyFactoryPreset (int index);
    void applyPresetTree (juce::ValueTree presetTree);
    bool isFactoryModified (int index) const;
    bool isUserModified (const juce::File& file);
    void changed();

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;

    juce::String referenceFile;
    juce::int64 referenceTime = 0;
    std::vector<std::pair<td::params::Handle, float>> referenceValues; ///< the reference file's stored values

    /** The tree's parameter of each table row, by row index. */
    std::vector<juce::RangedAudioParameter*> byRow;

    std::vector<UserPreset> userPresets;
    td::presets::RandomSource randomSource = td::presets::systemRandom();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TdPresetManager)
};

#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The desktop app's settings (audio device, window place, the instrument's state) in the
    framework's properties format, so files of earlier runs still open; written the way every file
    of THUDSMITH is written (platform/FileReplacement.h), a moment after a change and when it is
    destroyed. Message thread. */
namespace td::standalone
{
class SettingsFile final : public juce::PropertySet, private juce::Timer
{
public:
    explicit SettingsFile (const juce::File& location);
    ~SettingsFile() override;

    /** Writes the file when something changed since the last write; false when that failed. */
    bool saveIfNeeded();

    /** The settings file of the app: ~/.config/THUDSMITH.settings on Linux. */
    static juce::File defaultLocation();

private:
    void propertyChanged() override;
    void timerCallback() override;

    juce::File file;
    bool changed = false;
};
} // namespace td::standalone

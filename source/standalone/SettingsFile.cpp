/*
 * Loads stored properties into memory and writes them back as XML once they change. A change sets
 * a flag and starts a timer. The timer and the destructor both save through saveIfNeeded(), which
 * does nothing while the flag is clear.
 */
#include "SettingsFile.h"

#include "platform/FileReplacement.h"

namespace td::standalone
{
namespace
{
constexpr int saveDelayMs = 3000; ///< as the framework's own settings files wait
constexpr const char* rootTag = "PROPERTIES";

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = JucePlugin_Name;
    o.filenameSuffix = ".settings";
    o.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    o.folderName = "~/.config";
#endif
    o.millisecondsBeforeSaving = -1; // the reader never writes
    return o;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& location)
    : file (location)
{
    // The framework's reader knows every form its files take (XML, binary, compressed).
    juce::PropertiesFile reader (file, options());
    const auto& stored = reader.getAllProperties();
    for (int i = 0; i < stored.size(); ++i)
        setValue (stored.getAllKeys()[i], stored.getAllValues()[i]);
    // The setValue() calls above went through propertyChanged(); undoing that keeps a mere load
    // from rewriting the file.
    stopTimer();
    changed = false;
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

bool SettingsFile::saveIfNeeded()
{
    stopTimer();
    if (! changed)
        return true;
    const auto xml = createXml (rootTag);
    const auto text = xml->toString().toStdString();
    file.getParentDirectory().createDirectory();
    // On failure the flag stays set but the timer is stopped, so the next change, explicit call or
    // destruction tries again.
    if (! platform::replaceFile (file.getFullPathName().toStdString(), text.data(), text.size()))
        return false;
    changed = false;
    return true;
}

juce::File SettingsFile::defaultLocation()
{
    return options().getDefaultFile();
}

void SettingsFile::propertyChanged()
{
    changed = true;
    // Restarts a running countdown: changes at 0 and 2000 ms give one write near 5000 ms.
    startTimer (saveDelayMs);
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}
} // namespace td::standalone

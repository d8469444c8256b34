#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace td
{
/** How sample paths from records and saved states are read. States may come from Windows
    (backslashes, drive letters) or from Linux and macOS (slashes); both spellings are accepted
    everywhere. Pure functions; any thread. */
struct SamplePaths
{
    /** Starts with a backslash or a slash, or has ':' as its second character. */
    static bool isAbsolute (const juce::String& path);

    /** The part after the last backslash or slash; the whole text when it has neither. */
    static juce::String fileName (const juce::String& path);

    /** The name a sample restored from a state's data is known by: fileName, without a drive
        prefix ("C:"). Never absolute, so it is never taken for a file to reload. */
    static juce::String bareName (const juce::String& name);

    /** The file a path names when it is absolute, this system can address it, and it is an existing
        regular file (isRegularFile); nothing otherwise. Message thread (touches the file system). */
    static std::optional<juce::File> existingFile (const juce::String& path);

    /** Whether the file exists and is a regular file, after following symbolic links: not a folder,
        named pipe, device or socket. Opening a pipe or a device to read it can block forever or
        never reach an end, so nothing else is ever opened as a sample. */
    static bool isRegularFile (const juce::File& file);
};
} // namespace td

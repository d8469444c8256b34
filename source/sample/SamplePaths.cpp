#include "SamplePaths.h"

#include <filesystem>
#include <string>

namespace td
{
bool SamplePaths::isAbsolute (const juce::String& path)
{
    return path.startsWithChar ('\\') || path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':');
}

juce::String SamplePaths::fileName (const juce::String& path)
{
    const int cut = std::max (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    return cut < 0 ? path : path.substring (cut + 1);
}

juce::String SamplePaths::bareName (const juce::String& name)
{
    auto bare = fileName (name);
    while (isAbsolute (bare)) // only a drive prefix is left to make it so
        bare = bare.substring (2);
    return bare;
}

std::optional<juce::File> SamplePaths::existingFile (const juce::String& path)
{
    // A Windows path in a state opened on Linux (or the reverse) is absolute by the rule above but
    // cannot be addressed here; juce::File must only ever see paths of this system.
    if (! isAbsolute (path) || ! juce::File::isAbsolutePath (path))
        return std::nullopt;
    const juce::File file (path);
    if (! isRegularFile (file))
        return std::nullopt;
    return file;
}

bool SamplePaths::isRegularFile (const juce::File& file)
{
    // The path as UTF-8 code units: std::filesystem reads those the same way on every system.
    const auto utf8 = file.getFullPathName().toStdString();
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (std::u8string (utf8.begin(), utf8.end())), error);
}
} // namespace td

#include "PresetFile.h"

#include "platform/FileReplacement.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace td::presets
{
namespace
{
constexpr int gzipLevel = 9;

bool isRegularFile (const juce::File& file)
{
    // The path is passed as char8_t because std::filesystem reads plain char in the platform's
    // narrow encoding, which on Windows need not be UTF-8. With the error_code overload a failed
    // query gives false instead of an exception.
    const auto utf8 = file.getFullPathName().toStdString();
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (std::u8string (utf8.begin(), utf8.end())), error);
}
} // namespace

juce::MemoryBlock compressPresetText (const juce::String& xmlText)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream gzip (compressed, gzipLevel, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        const auto utf8 = xmlText.toUTF8();
        const char zero = 0;
        // sizeInBytes() counts the terminator, so one is taken off and the zero byte is written
        // explicitly: the text "abc" gives 3 bytes plus 1.
        if (! gzip.write (utf8.getAddress(), utf8.sizeInBytes() - 1) || ! gzip.write (&zero, 1))
            return {};
        // Flushing this compressor finishes the gzip stream, so nothing may be written to it
        // afterwards.
        gzip.flush();
    }
    return compressed.getMemoryBlock();
}

std::optional<std::string> unpackPresetPayload (std::span<const unsigned char> payload)
{
    // zlib itself rather than the framework's stream: only zlib's end-of-stream result says that
    // the trailer was there and that its CRC-32 and length match what was unpacked.
    z_stream stream {};
    constexpr int gzipWindowBits = 15 + 16;
    if (inflateInit2 (&stream, gzipWindowBits) != Z_OK)
        return std::nullopt;

    std::string text;
    // One byte more than allowed tells an oversized payload from one that is exactly at the limit.
    constexpr std::size_t limit = budget::presetTextBytes + 1;
    constexpr std::size_t chunk = 64 * 1024;
    stream.next_in = const_cast<Bytef*> (payload.data());
    stream.avail_in = static_cast<uInt> (std::min<std::size_t> (payload.size(), std::numeric_limits<uInt>::max()));
    int result = Z_OK;
    while (result == Z_OK && text.size() < limit)
    {
        const auto used = text.size();
        text.resize (std::min (used + chunk, limit));
        stream.next_out = reinterpret_cast<Bytef*> (text.data() + used);
        stream.avail_out = static_cast<uInt> (text.size() - used);
        result = inflate (&stream, Z_NO_FLUSH);
        text.resize (text.size() - stream.avail_out);
    }
    const bool wholeStream = result == Z_STREAM_END && stream.avail_in == 0 && payload.size() == stream.total_in;
    inflateEnd (&stream);
    if (! wholeStream || text.size() > budget::presetTextBytes)
        return std::nullopt;
    return text;
}

std::optional<juce::String> decompressPresetText (std::span<const unsigned char> payload)
{
    auto text = unpackPresetPayload (payload);
    if (! text.has_value() || text->empty())
        return std::nullopt;

    // The text ends at the first zero byte (the writer puts one after the XML). It must be valid
    // UTF-8: the framework's string iteration trusts lead bytes and would step past the end of a
    // malformed sequence.
    text->resize (static_cast<std::size_t> (std::find (text->begin(), text->end(), '\0') - text->begin()));
    if (! isValidUtf8 ({ reinterpret_cast<const unsigned char*> (text->data()), text->size() }))
        return std::nullopt;
    return juce::String::fromUTF8 (text->data(), static_cast<int> (text->size()));
}

juce::ValueTree parsePresetXml (std::span<const char> utf8, const juce::Identifier& expectedType)
{
    auto tree = parseBoundedXml (utf8, presetXmlLimits);
    if (! tree.isValid() || ! tree.hasType (expectedType))
        return {};
    return tree;
}

juce::ValueTree parsePresetXml (const juce::String& xmlText, const juce::Identifier& expectedType)
{
    const auto utf8 = xmlText.toUTF8();
    return parsePresetXml (std::span<const char> (utf8.getAddress(), utf8.sizeInBytes() - 1), expectedType);
}

juce::MemoryBlock writePresetBytes (const juce::ValueTree& tree, const RandomSource& random)
{
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return {};

    const auto payload = compressPresetText (xml->toString());
    if (payload.isEmpty())
        return {};

    const PresetKey key = PresetKey::fromBuildSetting();
    const auto container = sealPresetContainer (thudsmithProduct, key, asBytes (payload), random);
    return juce::MemoryBlock (container.data(), container.size());
}

juce::ValueTree readPresetBytes (std::span<const unsigned char> bytes, const juce::Identifier& expectedType)
{
    OpenedContainer opened;
    {
        const PresetKey key = PresetKey::fromBuildSetting();
        opened = openPresetContainer (thudsmithProduct, key, bytes);
    } // the reader's copy of the key is wiped here, before anything is parsed

    if (opened.code != ContainerCode::opened)
        return {};

    const auto text = unpackPresetPayload (opened.plaintext);
    if (! text.has_value())
        return {};
    // The XML ends at the first zero byte (the writer puts one after it).
    const auto end = std::find (text->begin(), text->end(), '\0');
    return parsePresetXml (std::span<const char> (text->data(), static_cast<std::size_t> (end - text->begin())), expectedType);
}

bool readWholeFile (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& destination)
{
    destination.reset();
    // Only a regular file: opening a named pipe or a device would block or never end.
    if (! file.existsAsFile() || ! isRegularFile (file))
        return false;

    const auto size = file.getSize();
    if (size < 0 || static_cast<std::uint64_t> (size) > maxBytes
        || static_cast<std::uint64_t> (size) > static_cast<std::uint64_t> (std::numeric_limits<int>::max()))
        return false;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    destination.setSize (static_cast<size_t> (size));
    if (size > 0 && stream.read (destination.getData(), static_cast<int> (size)) != static_cast<int> (size))
    {
        destination.reset();
        return false;
    }
    return true;
}

bool readWholePresetFile (const juce::File& file, juce::MemoryBlock& destination)
{
    return readWholeFile (file, budget::presetFileBytes, destination);
}

juce::ValueTree readPresetFile (const juce::File& file, const juce::Identifier& expectedType)
{
    juce::MemoryBlock bytes;
    if (! readWholePresetFile (file, bytes))
        return {};
    return readPresetBytes (asBytes (bytes), expectedType);
}

bool replaceFileWithBytes (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (target == juce::File() || target.isDirectory())
        return false;
    if (! target.getParentDirectory().createDirectory())
        return false;

    return static_cast<bool> (td::platform::replaceFile (target.getFullPathName().toStdString(), bytes.getData(), bytes.getSize()));
}

void stripNonPresetAttributes (juce::ValueTree& tree)
{
    // Only properties of the root go; the parameter children stay. The null undo manager keeps the
    // removal out of any undo history.
    for (const auto* name : { "sampleData", "samplePath", "sampleName", "sampleHz", "phraseLocks", "bkPresetFactory", "bkPresetFile" })
        tree.removeProperty (name, nullptr);
}
} // namespace td::presets

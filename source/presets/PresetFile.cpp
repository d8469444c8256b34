/*
 * Turns a parameter tree into sealed bytes and back, and moves such bytes to and from disk.
 * Reading undoes the writing steps in reverse and gives up at the first one that fails, returning
 * an invalid tree. Size, authenticity, UTF-8 validity and nesting depth are each checked before
 * the step that relies on them. Encoding is separate from replacing a file, so an encode that
 * fails touches nothing on disk.
 */
#include "PresetFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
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

std::optional<juce::String> decompressPresetText (std::span<const unsigned char> payload)
{
    juce::MemoryInputStream source (payload.data(), payload.size(), false);
    juce::GZIPDecompressorInputStream gunzip (&source, false, juce::GZIPDecompressorInputStream::gzipFormat);

    juce::MemoryOutputStream text;
    // One byte more than allowed tells an oversized payload from one that is exactly at the limit.
    text.writeFromInputStream (gunzip, maxPresetBytes + 1);
    // Exactly 16777216 unpacked bytes pass and 16777217 are refused, with the zero byte counted
    // in. Input from which nothing unpacks ends here too.
    if (static_cast<juce::int64> (text.getDataSize()) > maxPresetBytes || text.getDataSize() == 0)
        return std::nullopt;

    // The text ends at the first zero byte (the writer puts one after the XML). It must be valid
    // UTF-8: the framework's string iteration trusts lead bytes and would step past the end of a
    // malformed sequence.
    const auto* data = static_cast<const char*> (text.getData());
    const std::string utf8 (data, std::find (data, data + text.getDataSize(), '\0'));
    if (! isValidUtf8 ({ reinterpret_cast<const unsigned char*> (utf8.data()), utf8.size() }))
        return std::nullopt;
    return juce::String::fromUTF8 (utf8.c_str(), static_cast<int> (utf8.size()));
}

juce::ValueTree parsePresetXml (const juce::String& xmlText, const juce::Identifier& expectedType)
{
    if (! xmlSafeToParse (xmlText, maxXmlDepth))
        return {};

    const auto xml = juce::XmlDocument::parse (xmlText);
    if (xml == nullptr)
        return {};

    // The root element's tag becomes the tree's type, so well-formed XML of some other kind is
    // turned away here.
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || ! tree.hasType (expectedType))
        return {};
    return tree;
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

    const auto text = decompressPresetText (opened.plaintext);
    if (! text.has_value())
        return {};
    return parsePresetXml (*text, expectedType);
}

bool readWholePresetFile (const juce::File& file, juce::MemoryBlock& destination)
{
    destination.reset();
    // Only a regular file: opening a named pipe or a device would block or never end.
    if (! file.existsAsFile() || ! isRegularFile (file))
        return false;

    const auto size = file.getSize();
    if (size > maxPresetBytes)
        return false;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    destination.setSize (static_cast<size_t> (size));
    // An empty file succeeds with an empty block, which openPresetContainer() then refuses as
    // shorter than 50 bytes. The limit above keeps the size within an int for the read.
    if (size > 0 && stream.read (destination.getData(), static_cast<int> (size)) != static_cast<int> (size))
    {
        destination.reset();
        return false;
    }
    return true;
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

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the move, since Windows does not normally
        // replace or rename a file that is still open. An early return leaves target as it was,
        // and the temporary's destructor deletes what was written.
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr || ! stream->openedOk() || ! stream->write (bytes.getData(), bytes.getSize()))
            return false;
        stream->flush();
        // Output is buffered, so a full disk may show only once flush() has pushed the rest out.
        if (stream->getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void stripNonPresetAttributes (juce::ValueTree& tree)
{
    // Only properties of the root go; the parameter children stay. The null undo manager keeps the
    // removal out of any undo history.
    for (const auto* name : { "sampleData", "samplePath", "sampleName", "sampleHz", "phraseLocks", "bkPresetFactory", "bkPresetFile" })
        tree.removeProperty (name, nullptr);
}
} // namespace td::presets

#pragma once

#include "BoundedXml.h"
#include "PresetContainer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <span>
#include <string>

/** Preset files: a parameter tree as XML, gzip-compressed and sealed in the preset container.

    Payload: gzip (deflate level 9, 15-bit window, gzip wrapper) of the framework's XML text of the
    tree followed by one zero byte.

    Threads: message thread or a tool's thread; no shared state. */
namespace td::presets
{
/** This instrument's product identifier in the container header. */
inline constexpr ProductId thudsmithProduct { 'T', 'D', 'S', 'M' };

/** The state type a preset tree must have. */
inline const juce::Identifier presetTreeType { "Parameters" };

/** The extension of user preset files, with its dot. */
inline constexpr const char* presetFileExtension = ".thudsmith";

/** gzip of the text's UTF-8 bytes and one zero byte; empty on failure. */
juce::MemoryBlock compressPresetText (const juce::String& xmlText);

/** Unpacks a payload: exactly one whole gzip stream (its trailer present, its CRC-32 and length
    matching what it unpacked to, nothing after it) of at most budget::presetTextBytes; nothing
    otherwise. */
std::optional<std::string> unpackPresetPayload (std::span<const unsigned char> payload);

/** unpackPresetPayload's text up to the zero byte; nothing when the payload does not unpack, or
    its text is empty or not valid UTF-8. */
std::optional<juce::String> decompressPresetText (std::span<const unsigned char> payload);

/** Parses UTF-8 XML within the preset budgets (parseBoundedXml) and returns the tree when its
    type is exactly expectedType; an invalid tree otherwise. */
juce::ValueTree parsePresetXml (std::span<const char> utf8, const juce::Identifier& expectedType);
juce::ValueTree parsePresetXml (const juce::String& xmlText, const juce::Identifier& expectedType);

/** Tree -> XML -> gzip -> sealed with the build's key and "TDSM". An empty block means failure.
    Throws RandomGeneratorError when the nonce cannot be drawn. */
juce::MemoryBlock writePresetBytes (const juce::ValueTree& tree, const RandomSource& random = systemRandom());

/** The reading half for bytes already in memory; an invalid tree on any failure. */
juce::ValueTree readPresetBytes (std::span<const unsigned char> bytes, const juce::Identifier& expectedType);

/** Reads a whole file (it must exist, be a regular file, not exceed budget::presetFileBytes and be
    read completely) and decodes it; an invalid tree on any failure. */
juce::ValueTree readPresetFile (const juce::File& file, const juce::Identifier& expectedType);

/** Reads a file completely into memory; false for a missing file, anything but a regular file, a
    file larger than maxBytes (not a byte of it is read) or a short read. */
bool readWholeFile (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& destination);

/** readWholeFile within budget::presetFileBytes. */
bool readWholePresetFile (const juce::File& file, juce::MemoryBlock& destination);

/** Writes bytes to target the way every file is written (platform/FileReplacement.h: through a
    temporary file moved over it, a link followed, a read-only file refused). Creates the parent
    folder. */
bool replaceFileWithBytes (const juce::File& target, const juce::MemoryBlock& bytes);

/** Removes the attributes that a preset never carries: the grafted sample, the phrase locks and
    the current-preset markers. */
void stripNonPresetAttributes (juce::ValueTree& tree);

inline std::span<const unsigned char> asBytes (const juce::MemoryBlock& block) noexcept
{
    return { static_cast<const unsigned char*> (block.getData()), block.getSize() };
}
} // namespace td::presets

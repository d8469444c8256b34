#pragma once

#include "params/InputBudgets.h"

#include <juce_data_structures/juce_data_structures.h>

#include <span>

/** Reads outside XML text (a saved state, a preset) into a value tree, strictly and within stated
    budgets. The framework's own parser is never given outside text: it compares tag names
    ignoring case, accepts mismatched close tags, a second root and raw control characters, grows
    attribute text quadratically with the number of entities, and recurses per nesting level.
    Pure functions; any thread. */
namespace td::presets
{
/** What one kind of document may hold; the values come from td::budget. */
struct XmlLimits
{
    std::size_t textBytes = 0; ///< the whole text
    int depth = budget::xmlDepth;
    int elements = budget::xmlElements;
    int attributesPerElement = budget::xmlAttributesPerElement;
    std::size_t nameBytes = budget::xmlNameBytes;
    std::size_t entities = budget::xmlEntities;
    std::size_t attributeBytes = budget::xmlAttributeBytes;
    /** A root attribute bounded by textBytes alone (the embedded sample); none when null. */
    const char* longRootAttribute = nullptr;
};

/** A saved state's XML: the embedded sample may fill the block. */
inline constexpr XmlLimits stateXmlLimits { .textBytes = budget::stateBlockBytes, .longRootAttribute = "sampleData" };

/** A preset's unpacked XML: parameters only. */
inline constexpr XmlLimits presetXmlLimits { .textBytes = budget::presetTextBytes };

/** Whether bytes are well-formed UTF-8 (RFC 3629: shortest forms, no surrogates, nothing above
    U+10FFFF). Check outside text with it before making a juce::String of it: the framework's
    string iteration trusts lead bytes and steps past the end of malformed sequences. */
bool isValidUtf8 (std::span<const unsigned char> text) noexcept;

/** The text with every character XML 1.0 cannot carry (controls other than tab, line feed and
    carriage return; U+FFFE and U+FFFF) replaced by U+FFFD. The framework writes such a character
    as a reference ("&#1;") that no XML reader, this one included, accepts: a state or preset
    holding one could never be read back. */
juce::String withCharactersXmlCarries (const juce::String& text);

/** The tree of a well-formed XML 1.0 document in UTF-8, or an invalid tree. Refused: anything
    not well formed (mismatched or missing close tags, a second root or other text after the root,
    characters XML does not allow, undefined entities, a repeated attribute), any document type
    declaration, and anything over limits (checked on the bytes before parsing, then per element).
    Elements become trees of the same type (compared exactly, as the framework's tree types are),
    attributes become string properties; text, comments and processing instructions are dropped,
    as the framework's conversion from XML drops them. Linear in the text's size. */
juce::ValueTree parseBoundedXml (std::span<const char> utf8, const XmlLimits& limits);
} // namespace td::presets

#pragma once

#include <juce_core/juce_core.h>

#include <span>

/** Checks that outside text is safe to hand to the framework's UTF-8 and XML readers. Both the
    preset files and the plug-in state read outside XML through them. Pure functions; any thread. */
namespace td::presets
{
/** Deepest XML element nesting accepted; a preset tree nests two levels (see xmlSafeToParse). */
inline constexpr int maxXmlDepth = 64;

/** Whether bytes are well-formed UTF-8. Check outside text with it before making a juce::String
    of it: the framework's string iteration trusts lead bytes and steps past the end of malformed
    sequences (juce::CharPointer_UTF8::isValidString does not look at continuation bytes). */
bool isValidUtf8 (std::span<const unsigned char> text) noexcept;

/** Whether juce::XmlDocument can be trusted with this text, which must have come from valid UTF-8
    (isValidUtf8). The framework's parser overflows the stack on deep element nesting (it recurses
    per level) and on a self-referring entity of a document type declaration, and loops forever on
    a processing instruction followed by text inside an element; malformed markup makes its idea of
    the nesting hard to predict. So the text must be plain well-formed XML: a prolog of processing
    instructions and comments, then elements with quoted attribute values, text, the five named
    entities and character references, comments and CDATA, nested at most maxDepth deep. Presets
    and plug-in states written by the framework always are. */
bool xmlSafeToParse (const juce::String& xmlText, int maxDepth);

/** The same check as xmlSafeToParse, under its first name; kept for existing callers. */
inline bool xmlNestingWithin (const juce::String& xmlText, int maxDepth)
{
    return xmlSafeToParse (xmlText, maxDepth);
}
} // namespace td::presets

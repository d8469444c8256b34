#include "BoundedXml.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace td::presets
{
bool isValidUtf8 (std::span<const unsigned char> text) noexcept
{
    // RFC 3629: shortest forms only, no surrogates, nothing above U+10FFFF. The framework's own
    // check does not look at the continuation bytes.
    constexpr unsigned char continuationMask = 0xc0, continuationTag = 0x80, payloadMask = 0x3f;
    std::size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Continuation bytes that follow, and the payload bits of the lead byte.
        const std::size_t extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
        if (extra == 0)
            return false;
        std::uint32_t codePoint = lead & (0x7fu >> (extra + 1));

        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const unsigned char next = text[i + k];
            if ((next & continuationMask) != continuationTag)
                return false;
            codePoint = (codePoint << 6) | (next & payloadMask);
        }

        const bool overlong = (extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
        if (overlong || surrogate || codePoint > 0x10ffff)
            return false;
        i += extra + 1;
    }
    return true;
}

namespace
{
/** The tree being built while expat walks the text, and the first budget it broke. */
class TreeBuilder
{
public:
    TreeBuilder (XML_Parser parserToStop, const XmlLimits& limitsToKeep)
        : parser (parserToStop),
          limits (limitsToKeep)
    {
    }

    bool refused() const noexcept { return overBudget; }
    juce::ValueTree takeRoot() { return std::move (root); }

    void startElement (const XML_Char* name, const XML_Char** attributes)
    {
        if (overBudget)
            return;
        if (++elements > limits.elements || static_cast<int> (open.size()) >= limits.depth || ! nameFits (name))
            return refuse();

        juce::ValueTree element { juce::Identifier (juce::String::fromUTF8 (name)) };
        const bool isRoot = open.empty();
        int count = 0;
        for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2)
        {
            const auto valueBytes = std::strlen (pair[1]);
            const bool longOne = isRoot && limits.longRootAttribute != nullptr && std::strcmp (pair[0], limits.longRootAttribute) == 0;
            if (++count > limits.attributesPerElement || ! nameFits (pair[0]) || (! longOne && valueBytes > limits.attributeBytes))
                return refuse();
            // expat has already refused a repeated attribute, so setProperty never replaces one.
            element.setProperty (juce::Identifier (juce::String::fromUTF8 (pair[0])), juce::String::fromUTF8 (pair[1], static_cast<int> (valueBytes)),
                                 nullptr);
        }

        if (isRoot)
            root = element;
        else
            open.back().appendChild (element, nullptr);
        open.push_back (std::move (element));
    }

    void endElement()
    {
        // expat still reports the end of an empty element whose start was refused.
        if (! overBudget)
            open.pop_back();
    }

    void refuse()
    {
        overBudget = true;
        XML_StopParser (parser, XML_FALSE);
    }

private:
    bool nameFits (const XML_Char* name) const noexcept { return std::strlen (name) <= limits.nameBytes; }

    XML_Parser parser;
    const XmlLimits& limits;
    juce::ValueTree root;
    std::vector<juce::ValueTree> open; ///< the elements from the root to the current one
    int elements = 0;
    bool overBudget = false;
};

void XMLCALL onStart (void* user, const XML_Char* name, const XML_Char** attributes)
{
    static_cast<TreeBuilder*> (user)->startElement (name, attributes);
}

void XMLCALL onEnd (void* user, const XML_Char*)
{
    static_cast<TreeBuilder*> (user)->endElement();
}

/** A document type declaration may define entities that expand without bound; no state or preset
    has one. */
void XMLCALL onDoctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<TreeBuilder*> (user)->refuse();
}

/** Every reference starts with '&', so this bounds them before parsing (an '&' inside a comment or
    CDATA counts too: an upper bound is enough). */
bool entitiesWithin (std::span<const char> text, std::size_t limit) noexcept
{
    return static_cast<std::size_t> (std::count (text.begin(), text.end(), '&')) <= limit;
}

struct ParserDeleter
{
    void operator() (XML_ParserStruct* parser) const noexcept { XML_ParserFree (parser); }
};
} // namespace

juce::String withCharactersXmlCarries (const juce::String& text)
{
    const auto carried = [] (juce::juce_wchar c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c != 0xfffe && c != 0xffff); };
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! carried (*p))
        {
            juce::String out;
            out.preallocateBytes (text.getNumBytesAsUTF8());
            for (auto q = text.getCharPointer(); ! q.isEmpty(); ++q)
                out += carried (*q) ? *q : static_cast<juce::juce_wchar> (0xfffd);
            return out;
        }
    return text;
}

juce::ValueTree parseBoundedXml (std::span<const char> utf8, const XmlLimits& limits)
{
    constexpr auto maxChunk = static_cast<std::size_t> (std::numeric_limits<int>::max());
    if (utf8.empty() || utf8.size() > limits.textBytes || utf8.size() > maxChunk || ! entitiesWithin (utf8, limits.entities)
        || ! isValidUtf8 ({ reinterpret_cast<const unsigned char*> (utf8.data()), utf8.size() }))
        return {};

    // "UTF-8" overrides whatever encoding the declaration names: the bytes were checked as UTF-8.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get(), limits);
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), onStart, onEnd);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse (parser.get(), utf8.data(), static_cast<int> (utf8.size()), XML_TRUE);
    if (status != XML_STATUS_OK || builder.refused())
        return {};
    return builder.takeRoot();
}
} // namespace td::presets

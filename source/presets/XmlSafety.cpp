#include "XmlSafety.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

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
/** A cursor over valid UTF-8 text for the strict XML check below. */
class XmlScanner
{
public:
    explicit XmlScanner (const juce::String& text)
        : p (text.getCharPointer())
    {
    }

    bool atEnd() const noexcept { return p.isEmpty(); }
    juce::juce_wchar peek() const noexcept { return *p; }
    bool startsWith (const char* literal) const noexcept
    {
        return p.compareUpTo (juce::CharPointer_ASCII (literal), static_cast<int> (std::strlen (literal))) == 0;
    }

    void advance (int numChars = 1) noexcept
    {
        for (int i = 0; i < numChars && ! p.isEmpty(); ++i)
            ++p;
    }

    void skipWhitespace() noexcept
    {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
    }

    /** Moves past opener, then past the next occurrence of terminator, as the parser does (so
        "<!-->" does not close itself); false when there is no terminator. */
    bool skipBlock (const char* opener, const char* terminator) noexcept
    {
        advance (static_cast<int> (std::strlen (opener)));
        return skipPast (terminator);
    }

    /** Moves past the next occurrence of terminator; false when there is none. */
    bool skipPast (const char* terminator) noexcept
    {
        const auto found = juce::CharacterFunctions::find (p, juce::CharPointer_ASCII (terminator));
        if (found.isEmpty())
            return false;
        p = found;
        advance (static_cast<int> (std::strlen (terminator)));
        return true;
    }

    /** A name as the framework's parser reads one: letters, digits, '_', '-', ':' and '.'. */
    bool skipName() noexcept
    {
        const auto start = p;
        while (juce::CharacterFunctions::isLetterOrDigit (*p) || *p == '_' || *p == '-' || *p == ':' || *p == '.')
            ++p;
        return p != start;
    }

    /** "&amp;" and its four siblings, or a character reference to a valid code point. */
    bool skipEntity() noexcept
    {
        advance(); // '&'
        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (startsWith (name))
            {
                advance (static_cast<int> (std::strlen (name)));
                return true;
            }

        if (*p != '#')
            return false;
        advance();
        const bool hex = *p == 'x';
        if (hex)
            advance();

        constexpr int maxDigits = 7;
        std::uint32_t code = 0;
        int digits = 0;
        for (; *p != ';'; ++p)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? static_cast<int> (*p - '0') : -1);
            if (digit < 0 || ++digits > maxDigits)
                return false;
            code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t> (digit);
        }
        advance(); // ';'
        return digits > 0 && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

private:
    juce::CharPointer_UTF8 p;
};

/** After '<' and the name: attributes, then "/>" (true, closed) or ">" (false, open). Empty when
    the tag is not well formed. */
std::optional<bool> scanRestOfTag (XmlScanner& in)
{
    for (;;)
    {
        in.skipWhitespace();
        if (in.startsWith ("/>"))
        {
            in.advance (2);
            return true;
        }
        if (in.peek() == '>')
        {
            in.advance();
            return false;
        }
        if (! in.skipName())
            return std::nullopt;
        in.skipWhitespace();
        if (in.peek() != '=')
            return std::nullopt;
        in.advance();
        in.skipWhitespace();
        const auto quote = in.peek();
        if (quote != '"' && quote != '\'')
            return std::nullopt;
        in.advance();
        while (in.peek() != quote)
        {
            if (in.atEnd() || in.peek() == '<')
                return std::nullopt;
            if (in.peek() == '&')
            {
                if (! in.skipEntity())
                    return std::nullopt;
            }
            else
                in.advance();
        }
        in.advance();
    }
}
} // namespace

bool xmlSafeToParse (const juce::String& text, int maxDepth)
{
    XmlScanner in (text);

    // Prolog: the XML declaration or other processing instructions, comments, white space.
    for (;;)
    {
        in.skipWhitespace();
        if (in.startsWith ("<?"))
        {
            if (! in.skipBlock ("<?", "?>"))
                return false;
        }
        else if (in.startsWith ("<!--"))
        {
            if (! in.skipBlock ("<!--", "-->"))
                return false;
        }
        else
            break;
    }

    // Elements, counted exactly as the parser recurses: one level per open tag.
    int depth = 0;
    do
    {
        if (in.startsWith ("</"))
        {
            // The parser closes the current element at any close tag, whatever its name.
            if (depth == 0 || ! in.skipPast (">"))
                return false;
            --depth;
        }
        else if (in.startsWith ("<!--"))
        {
            if (depth == 0 || ! in.skipBlock ("<!--", "-->"))
                return false;
        }
        else if (in.startsWith ("<![CDATA["))
        {
            if (depth == 0 || ! in.skipBlock ("<![CDATA[", "]]>"))
                return false;
        }
        else if (in.peek() == '<')
        {
            // "<?" and "<!" are refused here: the parser loops forever on a processing
            // instruction followed by text inside an element, and expands the entities of a
            // document type declaration recursively until the stack overflows.
            in.advance();
            if (! in.skipName())
                return false;
            const auto closed = scanRestOfTag (in);
            if (! closed.has_value())
                return false;
            if (! *closed && ++depth > maxDepth)
                return false;
            if (*closed && depth == 0)
                break; // an empty root
        }
        else if (depth > 0 && in.peek() == '&')
        {
            if (! in.skipEntity())
                return false;
        }
        else if (depth > 0 && ! in.atEnd())
            in.advance();
        else
            return false;
    } while (depth > 0);

    // After the root: comments, processing instructions and white space, which the parser ignores.
    return true;
}
} // namespace td::presets

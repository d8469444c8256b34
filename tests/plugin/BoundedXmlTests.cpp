// The strict, bounded reader every state and preset goes through: what it refuses as XML, and each
// budget just under and just over its limit (inputs made at run time).
#include "params/InputBudgets.h"
#include "presets/BoundedXml.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace
{
namespace tp = td::presets;
namespace budget = td::budget;

// Only the text budget is set here. The fields left out of the braces take their defaults, so
// tests that use these limits run against the default structural budgets.
constexpr tp::XmlLimits textLimits { .textBytes = budget::stateBlockBytes };

// Folds the parse result into yes or no: an invalid tree means refused. The reason for a refusal
// is lost, so an input that expects one should break a single rule and be well formed otherwise.
bool reads (const std::string& text, const tp::XmlLimits& limits = textLimits)
{
    return tp::parseBoundedXml (text, limits).isValid();
}

// A count of 0 gives an empty string.
std::string repeated (const std::string& piece, std::size_t count)
{
    std::string out;
    out.reserve (piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

/** Joins pieces (g++ 12 warns falsely about chains of std::string "+" with literals). */
std::string join (std::initializer_list<std::string_view> pieces)
{
    std::string out;
    // The views own nothing. Temporaries passed in the braces live until the caller's full
    // expression ends, which is long enough for this copy, but the list must not be kept beyond
    // the call.
    for (const auto piece : pieces)
        out.append (piece);
    return out;
}

// The inner text sits inside the deepest element: depth 2 with "t" gives two openers, t, then two
// closers. The attribute gives each level some markup beyond its bare name.
std::string nested (std::size_t depth, const std::string& inner = {})
{
    return join ({ repeated ("<a x=\"1\">", depth), inner, repeated ("</a>", depth) });
}
} // namespace

TEST (BoundedXml, ReadsOnlyWellFormedXml)
{
    // Some literals need their odd spelling. In "?\?>" the backslash keeps the compiler from
    // seeing a trigraph, and a hex escape runs on through every hex digit, so the letter after
    // \x01 or \x1f has to be a non-hex one such as z. In the UTF-8 row, \xc3 announces a two-byte
    // character but \x28 cannot continue it.
    const struct
    {
        const char* name;
        std::string text;
        bool readable;
    } rows[] = {
        { "what the framework writes", R"(<?xml version="1.0" encoding="UTF-8"?><Parameters a="x"><PARAM id="drive" value="3.0"/></Parameters>)",
          true },
        { "preset layout",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters>\r\n  <PARAM id=\"drive\" value=\"3.0\"/>\r\n</Parameters>\r\n", true },
        { "markup that opens nothing", nested (3, "<!-- <c><c><c> --><![CDATA[<d><d>]]>"), true },
        { "escaped markup", R"(<?xml version="1.0"?><Parameters note="&lt;a&gt;&#60;&#x3c;" other='x&amp;y&quot;&apos;'/>)", true },
        { "instructions and comments around the root", "<?xml version=\"1.0\"?><?other?><!-- c --><Parameters/><!-- d --><?e?>\n", true },
        { "an instruction inside an element", nested (2, "<?pi?>text"), true },
        { "a comment right after its opener", "<P><!--><a><a></a></a>--></P>", true },
        { "a raw '<' in a value", R"(<Parameters note="<a>"/>)", false },
        { "a reference to no character", R"(<Parameters note="&#xD800;"/>)", false },
        { "a reference to a control character", R"(<Parameters note="&#1;"/>)", false },
        { "a raw control character in a value", "<Parameters note=\"a\x01z\"/>", false },
        { "a raw control character in text", "<Parameters>a\x1fz</Parameters>", false },
        { "an undefined entity", R"(<Parameters note="&nbsp;"/>)", false },
        { "unquoted value", "<Parameters><PARAM id=x/></Parameters>", false },
        { "repeated attribute", R"(<Parameters><PARAM id="drive" value="3" value="9"/></Parameters>)", false },
        { "mismatched close tag", R"(<Parameters><PARAM id="x" value="1"></Other></Parameters>)", false },
        { "never closed", "<Parameters><a>", false },
        { "comment never ends", "<P><!--></P>", false },
        { "two roots", "<Parameters/><Parameters/>", false },
        { "text after the root", "<Parameters/>garbage", false },
        { "an instruction without a target", "<P><?\?>o", false },
        { "a tag that is no name", "<P><0?<?\?>o>o", false },
        { "document type declaration", R"(<!DOCTYPE a [<!ENTITY x "a&x;">]><a>&x;</a>)", false },
        { "document type without entities", "<!DOCTYPE Parameters><Parameters/>", false },
        { "empty", "", false },
        { "broken UTF-8", "<Parameters a=\"\xc3\x28\"/>", false },
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed name
    // tells which row it was.
    for (const auto& row : rows)
        EXPECT_EQ (reads (row.text), row.readable) << row.name;
}

TEST (BoundedXml, ElementsAndAttributesBecomeTheTree)
{
    // The path mixes a numeric and a named reference, so the tree must hold decoded text: &#12354;
    // is U+3042, the bytes e3 81 82 in UTF-8, and &amp; becomes a plain ampersand.
    const auto tree = tp::parseBoundedXml (
        std::string (R"(<Parameters bkPresetFile="/p/&#12354;&amp;.thudsmith"><PARAM id="drive" value="3.5">text</PARAM><X/></Parameters>)"),
        textLimits);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Parameters");
    EXPECT_EQ (tree.getProperty ("bkPresetFile").toString(), juce::String::fromUTF8 ("/p/\xe3\x81\x82&.thudsmith"));
    // Stops the test on a wrong count, since the checks below pick children by index.
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "PARAM");
    EXPECT_EQ (tree.getChild (0).getProperty ("value").toString(), "3.5");
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0) << "text is dropped";
    EXPECT_EQ (tree.getChild (1).getType().toString(), "X");
    // Tag names are compared exactly: "parameters" is another type.
    EXPECT_FALSE (tp::parseBoundedXml (std::string ("<parameters/>"), textLimits).getType() == juce::Identifier ("Parameters"));
}

TEST (BoundedXml, EachBudgetHoldsJustUnderAndRefusesJustOver)
{
    // Numbered names keep the attributes distinct, because a repeated one is refused whatever the
    // budget. A count of 2 gives a0 and a1.
    const auto attributes = [] (std::size_t count)
    {
        std::string text = "<r";
        for (std::size_t i = 0; i < count; ++i)
            text.append (join ({ " a", std::to_string (i), "=\"\"" }));
        return text.append ("/>");
    };
    // References spread over two attributes, so that no attribute reaches its own byte budget.
    const auto entities = [] (std::size_t count) {
        // Named and numeric references must add up to one total. The second half takes the
        // remainder, so a count of 5 gives 2 and 3.
        return join ({ "<r a=\"", repeated ("&amp;", count / 2), "\" b=\"", repeated ("&#65;", count - count / 2), "\"/>" });
    };
    // Builds a document of exactly the given size. The shell takes 14 bytes, so 4096 leaves 4082
    // for the filler. Sizes below 14 would wrap the unsigned subtraction. The filler sits in a
    // comment, where it adds no elements, attributes or references.
    const auto padded = [] (std::size_t bytes)
    {
        const std::string shell = "<r><!----></r>";
        return join ({ "<r><!--", std::string (bytes - shell.size(), 'x'), "--></r>" });
    };

    const tp::XmlLimits small { .textBytes = 4096 };
    const struct
    {
        const char* name;
        std::size_t limit;
        // Must return a well-formed document that uses exactly the given number of units of the
        // row's budget and stays within the others; otherwise the refusal one past the limit
        // proves nothing.
        std::function<std::string (std::size_t)> make;
        tp::XmlLimits limits;
    } rows[] = {
        { "depth", static_cast<std::size_t> (budget::xmlDepth), [] (std::size_t n) { return nested (n); }, textLimits },
        { "elements", static_cast<std::size_t> (budget::xmlElements),
          [] (std::size_t n) {
              // The root counts as an element too, hence n - 1 children: 3 gives the root and two
              // b elements.
              return join ({ "<r>", repeated ("<b/>", n - 1), "</r>" });
          },
          textLimits },
        { "attributes per element", static_cast<std::size_t> (budget::xmlAttributesPerElement), attributes, textLimits },
        { "attribute name bytes", budget::xmlNameBytes,
          [] (std::size_t n) {
              return join ({ "<r ", std::string (n, 'n'), "=\"1\"/>" });
          },
          textLimits },
        { "tag name bytes", budget::xmlNameBytes,
          [] (std::size_t n) {
              return join ({ "<", std::string (n, 't'), "/>" });
          },
          textLimits },
        { "entities", budget::xmlEntities, entities, textLimits },
        { "attribute bytes", budget::xmlAttributeBytes,
          [] (std::size_t n) {
              return join ({ "<r a=\"", std::string (n, 'v'), "\"/>" });
          },
          textLimits },
        { "attribute bytes after references", budget::xmlAttributeBytes,
          [] (std::size_t n) {
              // The budget applies to the decoded value. Each reference is 8 bytes as written but
              // 3 once decoded, so n = 10 gives three references and one v: 25 bytes written, 10
              // decoded.
              return join ({ "<r a=\"", repeated ("&#12354;", n / 3), std::string (n % 3, 'v'), "\"/>" });
          },
          textLimits },
        { "long root attribute on a child", budget::xmlAttributeBytes,
          [] (std::size_t n) {
              // The exemption for sampleData checked at the end of this test belongs to the root
              // element; on a child the ordinary attribute budget still holds.
              return join ({ "<r><c sampleData=\"", std::string (n, 'v'), "\"/></r>" });
          },
          tp::stateXmlLimits },
        { "text bytes", small.textBytes, padded, small },
        { "preset text bytes", budget::presetTextBytes, padded, tp::presetXmlLimits },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Limits are inclusive: a document exactly at the limit is read, and one unit more is
        // refused.
        EXPECT_TRUE (reads (row.make (row.limit), row.limits));
        EXPECT_FALSE (reads (row.make (row.limit + 1), row.limits));
    }

    // The embedded sample is bounded by the state alone: far beyond an attribute's budget on the root.
    const std::string longData (4 * budget::xmlAttributeBytes, 'A');
    // These three checks differ in one thing at a time. Here the name, the root position and the
    // state limits all match, so four times the attribute budget passes.
    EXPECT_TRUE (reads (join ({ "<Parameters sampleData=\"", longData, "\"/>" }), tp::stateXmlLimits));
    // Same length and limits under another name: refused.
    EXPECT_FALSE (reads (join ({ "<Parameters sampleName=\"", longData, "\"/>" }), tp::stateXmlLimits));
    // Same attribute under the preset limits: refused, so the exemption comes from the limits
    // passed in and not from the name alone.
    EXPECT_FALSE (reads (join ({ "<Parameters sampleData=\"", longData, "\"/>" }), tp::presetXmlLimits));
}

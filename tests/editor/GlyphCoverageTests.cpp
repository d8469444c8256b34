// Every character the product shows must be drawn by its own embedded font: a character the
// subset lacks falls back to some system font, or to an empty box where there is none.

#include "EditorTestSupport.h"

#include "editor/EditorDrawing.h"
#include "editor/InterfaceLanguage.h"
#include "editor/PhraseDisplay.h"
#include "uikit/BrightoakTheme.h"

#include <ThudsmithFonts.h>

#include <set>

namespace
{
/** The non-ASCII characters inside the string literals of one C++ source text (comments skipped). */
void collectLiteralCharacters (const juce::String& text, std::set<juce::juce_wchar>& found)
{
    // A small state machine is enough because a quote means something different in code, in a
    // literal and in a comment. Without the comment states, an apostrophe or quote in a comment
    // would throw off everything after it.
    enum class State
    {
        code,
        literal,
        lineComment,
        blockComment
    } state = State::code;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // One character of look-ahead, read without moving on. At the end of the text it is 0,
        // which the checks below use to avoid stepping past the end.
        const auto next = *p;
        switch (state)
        {
            case State::code:
                if (c == '"')
                    state = State::literal;
                else if (c == '/' && next == '/')
                    state = State::lineComment;
                else if (c == '/' && next == '*')
                    state = State::blockComment;
                else if (c == '\'' && next != 0) // a character literal: skip it whole
                {
                    // Skipping to the closing apostrophe keeps a quote written as '"' from opening
                    // a string. A backslash takes the following character with it, so in '\'' the
                    // middle apostrophe does not end the literal early.
                    while (! p.isEmpty() && *p != '\'')
                        if (p.getAndAdvance() == '\\' && ! p.isEmpty())
                            ++p;
                    if (! p.isEmpty())
                        ++p;
                }
                break;
            case State::literal:
                if (c == '\\' && next != 0)
                    ++p;
                else if (c == '"')
                    state = State::code;
                else if (c > 127)
                    found.insert (c);
                break;
            case State::lineComment:
                if (c == '\n')
                    state = State::code;
                break;
            case State::blockComment:
                if (c == '*' && next == '/')
                {
                    // Steps over the slash. Left in place, it would be read as code and could open
                    // a new comment together with the character after it.
                    ++p;
                    state = State::code;
                }
                break;
        }
    }
}

TEST (GlyphCoverage, EveryCharacterOfEveryTextHasAGlyphInTheEmbeddedFont)
{
    std::set<juce::juce_wchar> characters;
    int files = 0;
    // Walks the source folder and its subfolders, so a new source file is covered without being
    // listed here.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (THUDSMITH_SOURCE_DIR), true, "*.cpp;*.h"))
    {
        collectLiteralCharacters (entry.getFile().loadFileAsString(), characters);
        ++files;
    }
    // With a wrong folder the set would stay empty and the test would pass without checking
    // anything; this stops it.
    ASSERT_GT (files, 50) << "the sources were not found at " << THUDSMITH_SOURCE_DIR;
    // Finding one known katakana also proves that the files were decoded properly and the scanner
    // reached the literals.
    ASSERT_TRUE (characters.count (0x30b5) > 0) << "the Japanese texts were not found"; // サ, as in サンプル

    // Must come before sansTypeface, which hands out the face loaded here.
    BrightoakTheme::loadEmbeddedTypefaces (ThudsmithFonts::NotoSansJPSubset_ttf, static_cast<size_t> (ThudsmithFonts::NotoSansJPSubset_ttfSize),
                                           ThudsmithFonts::JetBrainsMonoRegular_ttf,
                                           static_cast<size_t> (ThudsmithFonts::JetBrainsMonoRegular_ttfSize));
    const auto typeface = BrightoakTheme::detail::sansTypeface();
    ASSERT_NE (typeface, nullptr);

    juce::String missing;
    // Glyph 0 is the font's "not defined" box, so it counts as missing just like no answer. All
    // gaps are gathered first, so that one run lists them together.
    for (const auto c : characters)
        if (const auto glyph = typeface->getNominalGlyphForCodepoint (c); ! glyph.has_value() || *glyph == 0)
            missing << juce::String::charToString (c) << " (U+" << juce::String::toHexString (static_cast<int> (c)).toUpperCase() << ") ";
    EXPECT_TRUE (missing.isEmpty()) << "no glyph for: " << missing << "- run scripts/make-fonts.sh --add-from on the new texts";
}
} // namespace

namespace
{
TEST (GlyphCoverage, TextsTheMonoFaceCannotDrawAreDrawnInTheSansFace)
{
    // Loaded again because the tests may run singly or in another order.
    BrightoakTheme::loadEmbeddedTypefaces (ThudsmithFonts::NotoSansJPSubset_ttf, static_cast<size_t> (ThudsmithFonts::NotoSansJPSubset_ttfSize),
                                           ThudsmithFonts::JetBrainsMonoRegular_ttf,
                                           static_cast<size_t> (ThudsmithFonts::JetBrainsMonoRegular_ttfSize));
    // The fonts are told apart by the typeface object they point to, so comparing pointers below
    // shows which face was chosen.
    const auto mono = BrightoakTheme::monoFont (16.0f).getTypefacePtr();
    const auto sans = BrightoakTheme::sansFont (16.0f).getTypefacePtr();
    // The phrase display's idle line in both languages, and a pattern title.
    td::ui::language::setOverride (1);
    // idleTitle reads the current language, so each text has to be fetched between its own
    // setOverride and the next.
    const auto japanese = td::ui::PhraseDisplay::idleTitle();
    td::ui::language::setOverride (0);
    const auto english = td::ui::PhraseDisplay::idleTitle();
    // Both texts are already copied, so the override is dropped before the checks and does not
    // reach later tests.
    td::ui::language::setOverride (-1);
    EXPECT_EQ (td::ui::drawing::monoWherePossible (japanese, 16.0f).getTypefacePtr(), sans);
    EXPECT_EQ (td::ui::drawing::monoWherePossible (english, 16.0f).getTypefacePtr(), mono);
    EXPECT_EQ (td::ui::drawing::monoWherePossible ("01 FOUR ON FLOOR", 16.0f).getTypefacePtr(), mono);
}
} // namespace

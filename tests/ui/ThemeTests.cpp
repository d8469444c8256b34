// The kit's typeface slots and font helpers: embedded faces, fallbacks, minimum height, release.
#include "UiTestSupport.h"

#include "uikit/BrightoakTheme.h"

namespace
{
namespace detail = BrightoakTheme::detail;

using FontHelper = juce::Font (*) (float);

// The name is more than a label for failure messages: LoadedSlotsGiveTheEmbeddedFamilies picks the
// expected family from its "mono" prefix, so a new entry has to follow that naming.
struct HelperCase
{
    const char* name;
    FontHelper helper;
    bool bold;
};

const HelperCase helpers[] = {
    { "sansFont", BrightoakTheme::sansFont, false },
    { "sansBoldFont", BrightoakTheme::sansBoldFont, true },
    { "monoFont", BrightoakTheme::monoFont, false },
    { "monoBoldFont", BrightoakTheme::monoBoldFont, true },
};

/** Empties the slots for one test and puts the loaded typefaces back afterwards. */
class EmptySlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loading comes first so that saved[0] and saved[2] hold real faces, which
        // BoldSlotsWinOverTheRegularOnes then places in other slots.
        uitest::loadKitFonts();
        // The order is sans, sans bold, mono, mono bold; TearDown and the tests index saved by it.
        saved = { detail::sansTypeface(), detail::sansBoldTypeface(), detail::monoTypeface(), detail::monoBoldTypeface() };
        detail::sansTypeface() = nullptr;
        detail::sansBoldTypeface() = nullptr;
        detail::monoTypeface() = nullptr;
        detail::monoBoldTypeface() = nullptr;
    }

    void TearDown() override
    {
        // The slots outlive the fixture, so whatever a test put into them is overwritten here,
        // before another test reads them.
        detail::sansTypeface() = saved[0];
        detail::sansBoldTypeface() = saved[1];
        detail::monoTypeface() = saved[2];
        detail::monoBoldTypeface() = saved[3];
    }

    std::array<juce::Typeface::Ptr, 4> saved;
};
} // namespace

TEST (Theme, EveryHelperRaisesHeightsBelowTenAndKeepsTheRest)
{
    uitest::loadKitFonts();
    const struct
    {
        float asked;
        // 9.9 and 10 sit on either side of the minimum: the first is raised to 10, the second
        // passes through unchanged.
        float expected;
    } heights[] = { { 6.0f, 10.0f }, { 9.9f, 10.0f }, { 10.0f, 10.0f }, { 12.0f, 12.0f }, { 18.0f, 18.0f } };

    for (const auto& helper : helpers)
        for (const auto& h : heights)
            EXPECT_FLOAT_EQ (helper.helper (h.asked).getHeight(), h.expected) << helper.name << " at " << h.asked;
}

TEST (Theme, LoadedSlotsGiveTheEmbeddedFamilies)
{
    uitest::loadKitFonts();
    ASSERT_NE (detail::sansTypeface(), nullptr);
    ASSERT_NE (detail::monoTypeface(), nullptr);
    // The load supplies only the two regular faces. The bold helpers in the loop below therefore
    // have to take their family from the regular slot and still report a bold font.
    EXPECT_EQ (detail::sansBoldTypeface(), nullptr);
    EXPECT_EQ (detail::monoBoldTypeface(), nullptr);

    EXPECT_EQ (detail::sansTypeface()->getName(), "Noto Sans JP");
    EXPECT_EQ (detail::monoTypeface()->getName(), "JetBrains Mono");

    for (const auto& helper : helpers)
    {
        const auto font = helper.helper (12.0f);
        const bool mono = juce::String (helper.name).startsWith ("mono");
        EXPECT_EQ (font.getTypefaceName(), mono ? "JetBrains Mono" : "Noto Sans JP") << helper.name;
        EXPECT_EQ (font.isBold(), helper.bold) << helper.name;
    }

    // The embedded mono face really is monospaced: proof that the slot, not a system font, draws.
    const auto mono = BrightoakTheme::monoFont (12.0f);
    // Four narrow letters and four wide ones have equal widths only when each glyph has the same
    // advance; a proportional face would miss the 0.01 tolerance by far.
    EXPECT_NEAR (juce::GlyphArrangement::getStringWidth (mono, "iiii"), juce::GlyphArrangement::getStringWidth (mono, "MMMM"), 0.01f);
}

TEST_F (EmptySlots, HelpersFallBackToSystemFonts)
{
    const auto& defaultSans = juce::Font::getDefaultSansSerifFontName();
    // The fonts are created in this initialiser, after SetUp has emptied the slots, so each helper
    // takes its fallback path. The mono family is checked as the name the font carries, which does
    // not need that font to be installed.
    const struct
    {
        const char* name;
        juce::Font font;
        juce::String family;
        bool bold;
    } cases[] = {
        { "sansFont", BrightoakTheme::sansFont (12.0f), defaultSans, false },
        { "sansBoldFont", BrightoakTheme::sansBoldFont (12.0f), defaultSans, true },
        { "monoFont", BrightoakTheme::monoFont (12.0f), "JetBrains Mono", false },
        { "monoBoldFont", BrightoakTheme::monoBoldFont (12.0f), "JetBrains Mono", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefaceName(), c.family) << c.name;
        EXPECT_EQ (c.font.isBold(), c.bold) << c.name;
        EXPECT_FLOAT_EQ (c.font.getHeight(), 12.0f) << c.name;
    }
    // The minimum height holds on the fallback path too.
    EXPECT_FLOAT_EQ (BrightoakTheme::sansFont (6.0f).getHeight(), 10.0f);
}

TEST_F (EmptySlots, BoldSlotsWinOverTheRegularOnes)
{
    // The faces are crossed over so that the name reveals the slot used. The sans slot now holds
    // JetBrains Mono and the sans bold slot Noto Sans JP, so sansBoldFont would report "JetBrains
    // Mono" if it read the regular slot.
    detail::sansTypeface() = saved[2]; // any distinct face will do
    detail::sansBoldTypeface() = saved[0];
    detail::monoTypeface() = saved[0];
    detail::monoBoldTypeface() = saved[2];

    EXPECT_EQ (BrightoakTheme::sansBoldFont (12.0f).getTypefaceName(), "Noto Sans JP");
    EXPECT_EQ (BrightoakTheme::monoBoldFont (12.0f).getTypefaceName(), "JetBrains Mono");
    // A filled bold slot must not affect the regular helper, which still reports the face placed
    // in its own slot.
    EXPECT_EQ (BrightoakTheme::sansFont (12.0f).getTypefaceName(), "JetBrains Mono");
}

TEST (Theme, ReloadingReplacesTypefacesButEarlierFontsStayValid)
{
    uitest::loadKitFonts();
    auto* releaser = detail::currentReleaser();
    ASSERT_NE (releaser, nullptr);
    const auto earlier = BrightoakTheme::monoFont (12.0f);
    // This reference keeps the old face alive across the reload. Without it the new face could be
    // allocated at the same address, and the pointer comparison below would prove nothing.
    const auto earlierFace = detail::monoTypeface();

    uitest::loadKitFonts();
    EXPECT_EQ (detail::currentReleaser(), releaser) << "one releaser for the whole process";
    EXPECT_NE (detail::monoTypeface(), earlierFace) << "each load replaces the typeface";
    EXPECT_EQ (earlier.getTypefacePtr()->getName(), "JetBrains Mono");
    EXPECT_GT (juce::GlyphArrangement::getStringWidth (earlier, "MM"), 0.0f);
}

TEST (Theme, ReleaserEmptiesEverySlotAtShutdown)
{
    uitest::loadKitFonts();
    // The load leaves the bold slots null, so they are filled by hand; otherwise their checks
    // below would pass without the releaser having done anything.
    detail::sansBoldTypeface() = detail::sansTypeface();
    detail::monoBoldTypeface() = detail::monoTypeface();

    // What the framework's shutdown does to deleted-at-shutdown objects.
    std::unique_ptr<detail::TypefaceReleaser> (detail::currentReleaser()).reset();

    EXPECT_EQ (detail::sansTypeface(), nullptr);
    EXPECT_EQ (detail::sansBoldTypeface(), nullptr);
    EXPECT_EQ (detail::monoTypeface(), nullptr);
    EXPECT_EQ (detail::monoBoldTypeface(), nullptr);
    EXPECT_EQ (detail::currentReleaser(), nullptr);

    // Loading again after the release must create a new releaser and refill the slots, which also
    // leaves the fonts in place for tests that run later.
    uitest::loadKitFonts();
    EXPECT_NE (detail::currentReleaser(), nullptr);
    EXPECT_NE (detail::monoTypeface(), nullptr);
}

TEST (Theme, MissingFontDataLeavesTheSlotEmpty)
{
    // Earlier tests may have left faces in the slots, so the null checks expect this call to clear
    // them, not merely to load nothing.
    BrightoakTheme::loadEmbeddedTypefaces (nullptr, 0, nullptr, 0);
    EXPECT_EQ (detail::sansTypeface(), nullptr);
    EXPECT_EQ (detail::monoTypeface(), nullptr);
    EXPECT_EQ (BrightoakTheme::monoFont (12.0f).getTypefaceName(), "JetBrains Mono");
    uitest::loadKitFonts();
}

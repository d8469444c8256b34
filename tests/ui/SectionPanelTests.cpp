// Section panels: the body gradient, the header's tint, speckles and sheen, the rim stops, the
// outline, the accent bar, the title, and the kept geometry drawing exactly the same pixels.
#include "UiTestSupport.h"

#include "uikit/SectionPanel.h"

#include <cmath>

namespace
{
constexpr float headerHeight = 34.0f;

/** A panel drawn into an image of its own size plus a margin, at a scale. */
juce::Image drawPanel (juce::Rectangle<float> bounds, int variant, float scale = 1.0f, bool cached = true, const juce::String& title = "KICK",
                       juce::Colour accent = juce::Colour (0xff4d9fff), juce::Point<int> origin = {})
{
    const int width = static_cast<int> (std::ceil ((bounds.getRight() + 10.0f) * scale));
    const int height = static_cast<int> (std::ceil ((bounds.getBottom() + 10.0f) * scale));
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff0d1218));
    g.setOrigin (origin);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (cached)
        brightoak::drawSectionPanel (g, bounds, title, accent, variant);
    else
        brightoak::detail::drawSectionPanelUncached (g, bounds, title, accent, variant);
    return image;
}

/** A gradient's colour between two stops: the renderer blends their unpremultiplied channels. */
juce::Colour lerp (juce::Colour a, juce::Colour b, float t)
{
    const auto mix = [t] (float x, float y) { return x + (y - x) * t; };
    return juce::Colour::fromFloatRGBA (mix (a.getFloatRed(), b.getFloatRed()), mix (a.getFloatGreen(), b.getFloatGreen()),
                                        mix (a.getFloatBlue(), b.getFloatBlue()), mix (a.getFloatAlpha(), b.getFloatAlpha()));
}

struct SpeckleCentre
{
    float x, y, radius;
};

/** The speckles' centres as the seeding rule defines them. */
std::vector<SpeckleCentre> speckleCentres (float w, int variant)
{
    juce::Random random (131 * static_cast<int> (w) + 1009 * variant + 55);
    std::vector<SpeckleCentre> centres;
    const int count = static_cast<int> (w * 34.0f / 14.36f);
    for (int i = 0; i < count; ++i)
    {
        const float r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat();
        random.nextFloat();
        random.nextFloat();
        centres.push_back ({ r1 * w, r2 * 34.0f, 0.25f + 0.55f * r3 });
    }
    return centres;
}

/** Header pixels (relative to the panel) no speckle touches, away from the rounded corners. */
std::vector<juce::Point<int>> clearHeaderPixels (float w, int variant)
{
    const auto centres = speckleCentres (w, variant);
    std::vector<juce::Point<int>> clear;
    for (int y = 2; y < 32; y += 3)
        for (int x = 20; x < static_cast<int> (w) - 10; ++x) // right of the accent bar
        {
            bool touched = false;
            for (const auto& c : centres)
                if (std::abs (c.x - (static_cast<float> (x) + 0.5f)) < c.radius + 1.0f
                    && std::abs (c.y - (static_cast<float> (y) + 0.5f)) < c.radius + 1.0f)
                {
                    touched = true;
                    break;
                }
            if (! touched)
            {
                clear.push_back ({ x, y });
                break;
            }
        }
    return clear;
}
} // namespace

TEST (SectionPanel, SpeckleCountFollowsTheWidth)
{
    const struct
    {
        float width;
        int count;
    } cases[] = { { 788, 1865 }, { 380, 899 }, { 1176, 2784 }, { 14.36f, 34 }, { 10, 23 }, { 0, 0 }, { -5, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (brightoak::sectionPanelSpeckleCount (c.width), c.count) << c.width;
}

TEST (SectionPanel, BodyGradientRunsFromTopToBottomOfThePanel)
{
    uitest::loadKitFonts();
    const juce::Rectangle<float> bounds (10, 10, 300, 200);
    const auto image = drawPanel (bounds, 3);
    const juce::Colour top (0xff20272f), bottom (0xff151a20);
    for (const int row : { 60, 110, 160, 205 })
    {
        const float t = (static_cast<float> (row) + 0.5f - bounds.getY()) / bounds.getHeight();
        EXPECT_TRUE (uitest::coloursNear (image.getPixelAt (160, row), lerp (top, bottom, t), 2)) << row;
    }
    EXPECT_TRUE (uitest::coloursNear (image.getPixelAt (160, 208), bottom, 2)) << "bottom end";
    EXPECT_TRUE (uitest::coloursNear (image.getPixelAt (10, 110), juce::Colour (0xff2c3540), 3)) << "outline";
    EXPECT_TRUE (uitest::coloursNear (image.getPixelAt (309, 110), juce::Colour (0xff2c3540), 3)) << "outline";
}

TEST (SectionPanel, HeaderIsTheVariantsTintUnderTheSheen)
{
    uitest::loadKitFonts();
    const juce::Colour darkest (0xff05070a);
    const struct
    {
        int variant;
        juce::uint32 tint;
    } cases[] = { { 0, 0xff1d2a3a }, { 1, 0xff5a4508 }, { 2, 0xff0a5a38 }, { 3, 0xff6a1c1c }, { 7, 0xff1d2a3a }, { -1, 0xff1d2a3a } };
    const juce::Rectangle<float> bounds (0, 0, 200, 80);
    for (const auto& c : cases)
    {
        const auto image = drawPanel (bounds, c.variant, 1.0f, true, {});
        const auto base = juce::Colour (c.tint).interpolatedWith (darkest, 0.5f);
        const auto pixels = clearHeaderPixels (bounds.getWidth(), c.variant);
        ASSERT_GE (pixels.size(), 5u);
        for (const auto& p : pixels)
        {
            const float f = (static_cast<float> (p.y) + 0.5f) / headerHeight;
            // Through the clear white stop the lower half passes through grey, not plain black.
            const auto clearWhite = juce::Colours::white.withAlpha (0.0f);
            const auto sheen = f < 0.5f ? lerp (juce::Colours::white.withAlpha (0.18f), clearWhite, f / 0.5f)
                                        : lerp (clearWhite, juce::Colours::black.withAlpha (0.25f), (f - 0.5f) / 0.5f);
            EXPECT_TRUE (uitest::coloursNear (image.getPixelAt (p.x, p.y), base.overlaidWith (sheen), 4)) << c.variant << " at " << p.toString();
        }
    }
}

TEST (SectionPanel, SpecklesDependOnlyOnWidthAndVariant)
{
    uitest::loadKitFonts();
    const auto header = [] (const juce::Image& image, int left, int top, int width) { return image.getClippedImage ({ left, top, width, 30 }); };
    // Positions shifted by whole pixels may round the last sub-pixel differently, hence a tolerance.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += uitest::coloursNear (a.getPixelAt (x, y), b.getPixelAt (x, y), 2) ? 0 : 1;
        return differing == 0;
    };
    // Header strips right of the title (x 80 on), away from the rounded corners.
    const auto a = drawPanel ({ 0, 0, 300, 100 }, 3, 1.0f, true, "A");
    const auto b = drawPanel ({ 40, 20, 300, 100 }, 3, 1.0f, true, "A");
    const auto otherWidth = drawPanel ({ 0, 0, 301, 100 }, 3, 1.0f, true, "A");
    const auto otherVariant = drawPanel ({ 0, 0, 300, 100 }, 1, 1.0f, true, "A");
    EXPECT_TRUE (same (header (a, 80, 2, 200), header (b, 120, 22, 200)));
    EXPECT_FALSE (same (header (a, 80, 2, 200), header (otherWidth, 80, 2, 200)));
    EXPECT_FALSE (same (header (a, 80, 2, 200), header (otherVariant, 80, 2, 200)));
}

TEST (SectionPanel, RimStepsThroughItsStops)
{
    uitest::loadKitFonts();
    // At four times the size the 4 px rim is 16 rows. The renderer's gradient table is coarse at
    // this length, so each stop is looked for as the nearest row rather than at a computed row.
    const juce::Colour c0 (0xfff2f5f8), c35 (0xffaeb7c1), c55 (0xff5b6570), c80 (0xff9aa3ae), c100 (0xff3a424c);
    const auto image = drawPanel ({ 0, 0, 100, 60 }, 3, 4.0f);
    std::vector<juce::Colour> rows;
    for (int row = 0; row < 16; ++row)
        rows.push_back (image.getPixelAt (200, 4 * 34 + row));
    const auto nearestTo = [&rows] (juce::Colour stop, int first, int last)
    {
        int best = 1000;
        for (int row = first; row <= last; ++row)
            best = std::min (best, std::abs (rows[static_cast<size_t> (row)].getRed() - stop.getRed())
                                       + std::abs (rows[static_cast<size_t> (row)].getGreen() - stop.getGreen())
                                       + std::abs (rows[static_cast<size_t> (row)].getBlue() - stop.getBlue()));
        return best;
    };
    EXPECT_LE (nearestTo (c0, 0, 1), 18) << "bright top";
    EXPECT_LE (nearestTo (c35, 4, 7), 12) << "the 0.35 stop";
    EXPECT_LE (nearestTo (c55, 7, 10), 18) << "the dark band at 0.55";
    EXPECT_LE (nearestTo (c80, 11, 14), 36) << "the 0.8 stop, between two rows";
    EXPECT_LE (nearestTo (c100, 15, 15), 70) << "dark bottom";
    EXPECT_GT (rows[13].getRed(), rows[9].getRed()) << "light again after the dark band";
    EXPECT_GT (rows[13].getRed(), rows[15].getRed());
    EXPECT_TRUE (
        uitest::coloursNear (image.getPixelAt (200, 4 * 38 + 2), lerp (juce::Colour (0xff20272f), juce::Colour (0xff151a20), 38.5f / 60.0f), 3))
        << "body below the rim";
}

TEST (SectionPanel, AccentBarAndTitle)
{
    uitest::loadKitFonts();
    const juce::Colour accent (0xffff5fa2);
    const auto image = drawPanel ({ 12, 120, 788, 370 }, 3, 1.0f, true, "KICK", accent);
    // Bar (24, 128, 4, 18), corner 2.
    for (const auto& p : { juce::Point<int> (25, 130), juce::Point<int> (26, 137), juce::Point<int> (25, 143) })
        EXPECT_TRUE (uitest::coloursNear (image.getPixelAt (p.x, p.y), accent, 2)) << p.toString();
    EXPECT_FALSE (uitest::coloursNear (image.getPixelAt (22, 137), accent, 40));
    EXPECT_FALSE (uitest::coloursNear (image.getPixelAt (29, 137), accent, 40));

    // Title from x 36, baseline 143: light fill inside a dark stroke.
    const juce::Rectangle<int> titleArea (34, 128, 60, 20);
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, titleArea), juce::Colour (0xffe8e8e8), 6));
    EXPECT_GT (uitest::countPixels (image, titleArea, juce::Colour (0xff0b0f14), 12), 10);
    EXPECT_EQ (uitest::countPixels (image, { 34, 146, 60, 4 }, juce::Colour (0xffe8e8e8), 30), 0) << "nothing below the baseline";
}

TEST (SectionPanel, KeptGeometryDrawsExactlyTheSamePixels)
{
    uitest::loadKitFonts();
    brightoak::detail::clearSectionPanelCaches();
    const struct
    {
        juce::Rectangle<float> bounds;
        const char* title;
        int variant;
        float scale;
        juce::Point<int> origin = {};
    } cases[] = {
        { { 12, 120, 788, 370 }, "KICK", 3, 1.0f },
        { { 808, 120, 380, 370 }, "FLUX / WEAR", 3, 1.0f },
        { { 12, 664, 1176, 264 }, "KEYS", 3, 0.6f },
        { { 320, 496, 868, 160 }, "OUTPUT DETAIL", 0, 0.8f },
        { { 12.5f, 10.25f, 200.7f, 90 }, "SUB", 2, 1.0f },
        { { 12, 120, 788, 370 }, "KICK", 1, 0.7f },
        { { 0, 0, 120, 40 }, "EDGE", 0, 1.0f },
        { { 12, 120, 788, 370 }, "KICK", 3, 1.0f }, // the same panel again
    };
    for (int pass = 0; pass < 2; ++pass) // the first pass fills the kept geometry, the second reuses it
        for (const auto& c : cases)
        {
            const auto accent = juce::Colour (0xff4d9fff);
            const auto cached = drawPanel (c.bounds, c.variant, c.scale, true, c.title, accent, c.origin);
            const auto reference = drawPanel (c.bounds, c.variant, c.scale, false, c.title, accent, c.origin);
            int differing = 0;
            for (int y = 0; y < reference.getHeight(); ++y)
                for (int x = 0; x < reference.getWidth(); ++x)
                    differing += cached.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << c.title << " pass " << pass;
        }
}

TEST (SectionPanel, KeptHeaderInsideAnOffsetComponentDiffersByAtMostOneLevel)
{
    // The renderer adds a component's offset to every coordinate before rounding it, so a header kept
    // from the panel's own position can differ from a direct drawing at another offset in the last
    // bit of a few pixels; the editor paints its panels at the window's origin, where it is exact.
    uitest::loadKitFonts();
    brightoak::detail::clearSectionPanelCaches();
    const juce::Rectangle<float> bounds (12, 120, 788, 370);
    const auto accent = juce::Colour (0xff4d9fff);
    const auto cached = drawPanel (bounds, 3, 1.0f, true, "KICK", accent, { 3, 40 });
    const auto reference = drawPanel (bounds, 3, 1.0f, false, "KICK", accent, { 3, 40 });
    int differing = 0;
    for (int y = 0; y < reference.getHeight(); ++y)
        for (int x = 0; x < reference.getWidth(); ++x)
        {
            EXPECT_TRUE (uitest::coloursNear (cached.getPixelAt (x, y), reference.getPixelAt (x, y), 1)) << x << ", " << y;
            differing += cached.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_LT (differing, 20);
}

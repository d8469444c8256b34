#include "SectionPanel.h"

#include "BrightoakTheme.h"

#include <cmath>
#include <deque>
#include <functional>
#include <vector>

namespace brightoak
{
namespace
{
constexpr float headerHeight = 34.0f;
constexpr float rimHeight = 4.0f;
constexpr float cornerSize = 8.0f;
constexpr float speckleSpacing = 14.36f; // one speckle per this many pixels of width, per pixel of header height
constexpr size_t maxKeptEntries = 32;    // more than the editor's distinct panels, few enough to stay small

/** A speckle relative to the panel's top-left corner. */
struct Speckle
{
    float offsetX;
    float offsetY;
    float radius;
    juce::Colour colour;
};

struct SpeckleLayer
{
    float width;
    int variant;
    std::vector<Speckle> speckles;
};

struct TitleOutline
{
    juce::String title;
    juce::Font font;
    float x;
    float y;
    juce::Path path;
};

struct VariantColours
{
    juce::uint32 header;
    juce::uint32 speckle;
};

VariantColours coloursOf (int variant) noexcept
{
    switch (variant)
    {
        case 1:
            return { 0xff5a4508, 0xff5a4508 };
        case 2:
            return { 0xff0a5a38, 0xff0a5a38 };
        case 3:
            return { 0xff6a1c1c, 0xff6a1c1c };
        default:
            return { 0xff1d2a3a, 0xff9fb7d6 };
    }
}

std::vector<Speckle> makeSpeckles (float width, int variant)
{
    const int truncatedWidth = static_cast<int> (width);
    juce::Random random (131 * static_cast<juce::int64> (truncatedWidth) + 1009 * static_cast<juce::int64> (variant) + 55);
    const auto speckleColour = juce::Colour (coloursOf (variant).speckle);
    const int count = sectionPanelSpeckleCount (width);

    std::vector<Speckle> speckles;
    speckles.reserve (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        const float r1 = random.nextFloat();
        const float r2 = random.nextFloat();
        const float r3 = random.nextFloat();
        const float r4 = random.nextFloat();
        const float r5 = random.nextFloat();
        const float opacity = 0.2f + 0.75f * r4;
        speckles.push_back (
            { r1 * width, r2 * headerHeight, 0.25f + 0.55f * r3, (r5 < 0.4f ? juce::Colours::white : speckleColour).withAlpha (opacity) });
    }
    return speckles;
}

juce::Path makeTitlePath (const juce::Font& font, const juce::String& title, float x, float y)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, title, x + 24.0f, y + 23.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

/** The speckled header strip, clipped to its rounded top corners. When onlyTouching is given, the
    speckles that cannot touch any of its pixels are left out (the caller paints over the rest). */
void drawHeader (juce::Graphics& g, float x, float y, float w, int variant, const std::vector<Speckle>& speckles,
                 const juce::RectangleList<int>* onlyTouching = nullptr)
{
    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path headerClip;
    headerClip.addRoundedRectangle (x, y, w, headerHeight, cornerSize, cornerSize, true, true, false, false);
    g.reduceClipRegion (headerClip);

    g.setColour (juce::Colour (coloursOf (variant).header).interpolatedWith (juce::Colour (0xff05070a), 0.5f));
    g.fillRect (juce::Rectangle<float> (x, y, w, headerHeight));

    for (const auto& speckle : speckles)
    {
        const float cx = x + speckle.offsetX;
        const float cy = y + speckle.offsetY;
        const juce::Rectangle<float> area (cx - speckle.radius, cy - speckle.radius, 2.0f * speckle.radius, 2.0f * speckle.radius);
        if (onlyTouching != nullptr && ! onlyTouching->intersects (area.expanded (1.0f).getSmallestIntegerContainer()))
            continue;
        g.setColour (speckle.colour);
        g.fillEllipse (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    }

    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.18f), x, y, juce::Colours::black.withAlpha (0.25f), x, y + headerHeight, false);
    sheen.addColour (0.5, juce::Colours::white.withAlpha (0.0f));
    g.setGradientFill (sheen);
    g.fillRect (juce::Rectangle<float> (x, y, w, headerHeight));
}

using HeaderPainter = std::function<void (juce::Graphics&, float x, float y, float w)>;

void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::Path& titlePath, juce::Colour colour, int variant,
                const std::vector<Speckle>& speckles, const HeaderPainter& headerPainter = {})
{
    const float x = bounds.getX();
    const float y = bounds.getY();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff20272f), x, y, juce::Colour (0xff151a20), x, y + h, false));
    g.fillRoundedRectangle (bounds, cornerSize);

    if (headerPainter)
        headerPainter (g, x, y, w);
    else
        drawHeader (g, x, y, w, variant, speckles);

    juce::ColourGradient rim (juce::Colour (0xfff2f5f8), x, y + headerHeight, juce::Colour (0xff3a424c), x, y + headerHeight + rimHeight, false);
    rim.addColour (0.35, juce::Colour (0xffaeb7c1));
    rim.addColour (0.55, juce::Colour (0xff5b6570));
    rim.addColour (0.8, juce::Colour (0xff9aa3ae));
    g.setGradientFill (rim);
    g.fillRect (juce::Rectangle<float> (x, y + headerHeight, w, rimHeight));

    g.setColour (juce::Colour (0xff2c3540));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), cornerSize, 1.0f);

    g.setColour (colour);
    g.fillRoundedRectangle (x + 12.0f, y + 8.0f, 4.0f, 18.0f, 2.0f);

    g.setColour (juce::Colour (0xff0b0f14));
    g.strokePath (titlePath, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (0xffe8e8e8));
    g.fillPath (titlePath);
}

/** The header of one panel, rendered at one device pixel per unit at the same coordinates through
    a whole-pixel origin, so every path lands on the same sub-pixel positions. Its pixels that the
    rounded clip covers fully are the same as a direct drawing's, because the header's opaque fill
    hides whatever was below. */
struct HeaderImage
{
    float x;
    float y;
    float width;
    int variant;
    juce::Image image; ///< the pixels of headerAreaOf (x, y, width)
};

/** The whole pixels the header can touch. */
juce::Rectangle<int> headerAreaOf (float x, float y, float w)
{
    const auto left = static_cast<int> (std::floor (x));
    const auto top = static_cast<int> (std::floor (y));
    return { left, top, static_cast<int> (std::ceil (x + w)) - left, static_cast<int> (std::ceil (y + headerHeight)) - top };
}

std::deque<HeaderImage>& keptHeaders()
{
    static std::deque<HeaderImage> headers;
    return headers;
}

const juce::Image& headerImageFor (float x, float y, float w, int variant, const std::vector<Speckle>& speckles)
{
    auto& headers = keptHeaders();
    for (const auto& kept : headers)
        if (juce::exactlyEqual (kept.x, x) && juce::exactlyEqual (kept.y, y) && juce::exactlyEqual (kept.width, w) && kept.variant == variant)
            return kept.image;

    if (headers.size() >= maxKeptEntries)
        headers.pop_front();
    // Drawn at the panel's own device position, so every coordinate rounds exactly as it does on
    // screen; only the header's rows are kept.
    const int right = static_cast<int> (std::ceil (x + w)) + 1;
    const int bottom = static_cast<int> (std::ceil (y + headerHeight)) + 1;
    juce::Image canvas (juce::Image::ARGB, juce::jmax (right, 1), juce::jmax (bottom, 1), true, juce::SoftwareImageType());
    {
        juce::Graphics canvasGraphics (canvas);
        drawHeader (canvasGraphics, x, y, w, variant, speckles);
    }
    const auto kept = headerAreaOf (x, y, w).getIntersection (canvas.getBounds());
    const auto image = canvas.getClippedImage (kept).createCopy();
    headers.push_back ({ x, y, w, variant, image });
    return headers.back().image;
}

/** Draws the header directly with only the speckles that reach its edges and corners, then copies
    the kept image over the whole pixels inside. Only for the software renderer at one device pixel
    per unit, whose translations are whole pixels. */
void drawHeaderFromImage (juce::Graphics& g, float x, float y, float w, int variant, const std::vector<Speckle>& speckles)
{
    const auto left = static_cast<int> (std::floor (x));
    const auto top = static_cast<int> (std::floor (y));
    const auto& image = headerImageFor (x, y, w, variant, speckles);

    // Whole pixels fully inside the rounded rectangle: right of and below the corner arcs.
    const int innerLeft = static_cast<int> (std::ceil (x));
    const int innerRight = static_cast<int> (std::floor (x + w));
    const int innerTop = static_cast<int> (std::ceil (y));
    const int innerBottom = static_cast<int> (std::floor (y + headerHeight));
    const int corner = static_cast<int> (cornerSize);
    juce::RectangleList<int> inner;
    for (const auto& part : { juce::Rectangle<int> (innerLeft + corner, innerTop, innerRight - innerLeft - 2 * corner, innerBottom - innerTop),
                              juce::Rectangle<int> (innerLeft, innerTop + corner, innerRight - innerLeft, innerBottom - innerTop - corner) })
        if (! part.isEmpty())
            inner.add (part);

    juce::RectangleList<int> edges (headerAreaOf (x, y, w));
    edges.subtract (inner);
    drawHeader (g, x, y, w, variant, speckles, &edges);

    if (! inner.isEmpty())
    {
        const juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (inner))
        {
            g.setOpacity (1.0f);
            g.drawImageAt (image, left, top);
        }
    }
}

bool headerImageApplies (juce::Graphics& g)
{
    auto& context = g.getInternalContext();
    return dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) != nullptr
           && juce::exactlyEqual (context.getPhysicalPixelScaleFactor(), 1.0f);
}

std::deque<SpeckleLayer>& keptSpeckles()
{
    static std::deque<SpeckleLayer> layers;
    return layers;
}

std::deque<TitleOutline>& keptTitles()
{
    static std::deque<TitleOutline> titles;
    return titles;
}

const std::vector<Speckle>& speckleLayerFor (float width, int variant)
{
    // Keyed by the exact width: the seed uses the truncated width, the offsets the exact one.
    auto& layers = keptSpeckles();
    for (const auto& layer : layers)
        if (juce::exactlyEqual (layer.width, width) && layer.variant == variant)
            return layer.speckles;

    if (layers.size() >= maxKeptEntries)
        layers.pop_front();
    layers.push_back ({ width, variant, makeSpeckles (width, variant) });
    return layers.back().speckles;
}

const juce::Path& titlePathFor (const juce::String& title, float x, float y)
{
    // The font is part of the key: the theme's typefaces may be loaded after a first paint.
    const auto font = BrightoakTheme::sansBoldFont (14.0f);
    auto& titles = keptTitles();
    for (const auto& kept : titles)
        if (juce::exactlyEqual (kept.x, x) && juce::exactlyEqual (kept.y, y) && kept.title == title && kept.font == font)
            return kept.path;

    if (titles.size() >= maxKeptEntries)
        titles.pop_front();
    titles.push_back ({ title, font, x, y, makeTitlePath (font, title, x, y) });
    return titles.back().path;
}
} // namespace

int sectionPanelSpeckleCount (float width) noexcept
{
    if (! (width > 0.0f))
        return 0;
    return static_cast<int> (width * headerHeight / speckleSpacing);
}

void drawSectionPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, juce::Colour colour, int variant)
{
    const auto& speckles = speckleLayerFor (bounds.getWidth(), variant);
    const auto& titlePath = titlePathFor (title, bounds.getX(), bounds.getY());
    HeaderPainter painter;
    if (headerImageApplies (g) && bounds.getWidth() > 0.0f && bounds.getX() >= 0.0f && bounds.getY() >= 0.0f)
        painter = [&speckles, variant] (juce::Graphics& context, float x, float y, float w)
        { drawHeaderFromImage (context, x, y, w, variant, speckles); };
    drawPanel (g, bounds, titlePath, colour, variant, speckles, painter);
}

namespace detail
{
void drawSectionPanelUncached (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, juce::Colour colour, int variant)
{
    drawPanel (g, bounds, makeTitlePath (BrightoakTheme::sansBoldFont (14.0f), title, bounds.getX(), bounds.getY()), colour, variant,
               makeSpeckles (bounds.getWidth(), variant));
}

void clearSectionPanelCaches()
{
    keptSpeckles().clear();
    keptTitles().clear();
    keptHeaders().clear();
}
} // namespace detail
} // namespace brightoak

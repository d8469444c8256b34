#include "UnchangingLayer.h"

#include "EditorDrawing.h"
#include "InterfaceLanguage.h"

#include "ThudsmithVersion.h"

namespace td::ui
{
using namespace drawing;

namespace
{
constexpr juce::uint32 background = 0xff0d1218;
constexpr juce::uint32 headerStrip = 0xff10161c;
} // namespace

UnchangingLayer::UnchangingLayer (std::array<const Section*, 2> shownPages, const Section& keysSection)
    : Section ("unchangingLayer"),
      pages (shownPages),
      keys (keysSection)
{
    setOpaque (true);
}

void UnchangingLayer::showPage (int newPage)
{
    page = newPage;
    repaint();
}

void UnchangingLayer::setKept (bool shouldKeep)
{
    kept = shouldKeep;
    repaint();
}

void UnchangingLayer::paint (juce::Graphics& g)
{
    // The image is drawn at the same scale as the window and copied back one pixel per pixel:
    // exact in the software renderer whenever the layer covers whole device pixels (all five
    // window sizes do). It is opaque, so the controls composite over the same pixels as when it
    // is drawn directly.
    auto& context = g.getInternalContext();
    const float scale = context.getPhysicalPixelScaleFactor();
    const auto wholePixels = [scale] (int units)
    {
        const float pixels = static_cast<float> (units) * scale;
        return std::abs (pixels - std::round (pixels)) < 1.0e-3f;
    };
    const bool keepable = kept && dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) != nullptr && scale > 0.0f
                          && wholePixels (getWidth()) && wholePixels (getHeight());
    if (! keepable)
    {
        paintLayer (g);
        return;
    }
    auto& image = images[static_cast<size_t> (page * 2 + (language::isJapanese() ? 1 : 0))];
    const int width = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const int height = juce::roundToInt (static_cast<float> (getHeight()) * scale);
    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
    {
        image = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintLayer (imageGraphics);
    }
    // The renderer copies an image whose transform comes out as a whole-pixel translation.
    if (juce::exactlyEqual (scale, 1.0f))
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

void UnchangingLayer::paintLayer (juce::Graphics& g) const
{
    paintHeader (g);
    pages[static_cast<size_t> (page)]->paintBackdrop (g);
    keys.paintBackdrop (g);
}

void UnchangingLayer::paintHeader (juce::Graphics& g) const
{
    g.fillAll (juce::Colour (background));
    g.setColour (juce::Colour (headerStrip));
    g.fillRect (0, 0, getWidth(), 44);

    // Logo mark: a drum head seen from the front with the beater on it.
    const auto output = sectionColour (SectionName::output);
    g.setColour (juce::Colour (background));
    g.fillRoundedRectangle (12.0f, 2.0f, 40.0f, 40.0f, 8.0f);
    g.setColour (output.withAlpha (0.7f));
    g.drawRoundedRectangle (12.5f, 2.5f, 39.0f, 39.0f, 8.0f, 1.0f);
    g.setColour (output);
    g.drawEllipse (18.0f, 8.0f, 28.0f, 28.0f, 1.8f);
    g.setColour (output.withAlpha (0.6f));
    g.drawEllipse (21.5f, 11.5f, 21.0f, 21.0f, 1.0f);
    g.setColour (output);
    g.drawEllipse (33.1f, 23.1f, 6.8f, 6.8f, 1.6f);
    const auto beater = sectionColour (SectionName::beater);
    g.setColour (beater);
    g.drawLine (21.0f, 11.0f, 27.0f, 17.0f, 2.0f);
    g.fillEllipse (25.5f, 15.5f, 6.0f, 6.0f);

    const juce::String version { td::versionText.data(), td::versionText.size() };
    drawText (g, "BRIGHTOAK AUDIO", layout::makerLine, BrightoakTheme::monoFont (12.0f), output, juce::Justification::topLeft);
    drawText (g, "v" + version, layout::versionLine, BrightoakTheme::monoFont (12.0f), juce::Colour (dimText), juce::Justification::topLeft, true);
    drawText (g, "THUDSMITH", layout::productName, BrightoakTheme::sansBoldFont (20.0f), juce::Colour (text), juce::Justification::topLeft);
}
} // namespace td::ui

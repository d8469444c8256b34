/*
 * Paints a caption with an underline in a hover or normal colour and turns a click into a call of
 * the open action. The address is fetched from the supplier at the moment of the click, so nothing
 * here caches it.
 */
#include "HeaderLink.h"

#include "BrightoakTheme.h"

namespace brightoak::hardware
{
namespace
{
constexpr float fontHeight = 12.0f;
constexpr juce::uint32 hoverColour = 0xffe8e8e8;
constexpr int textLeft = 4;
constexpr int textHeight = 16;
constexpr float underlineY = 16.0f;
} // namespace

HeaderLink::HeaderLink (const juce::String& name, const juce::String& captionText, AddressSupplier supplier)
    : juce::Component (name),
      openAction ([] (const juce::URL& url) { url.launchInDefaultBrowser(); }),
      caption (captionText),
      addressSupplier (std::move (supplier)),
      linkColour (BrightoakTheme::colours::accent)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HeaderLink::setLinkColour (juce::Colour colour)
{
    linkColour = colour;
    repaint();
}

void HeaderLink::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void HeaderLink::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void HeaderLink::mouseUp (const juce::MouseEvent& e)
{
    // A release is delivered to the component that took the press even when the pointer has left
    // it, hence the bounds test.
    if (! e.mouseWasClicked() || ! getLocalBounds().contains (e.getPosition()))
        return;
    // Calling an empty std::function throws, so a link without an action or supplier ignores
    // clicks.
    if (! openAction || ! addressSupplier)
        return;
    openAction (addressSupplier());
}

void HeaderLink::paint (juce::Graphics& g)
{
    const auto font = BrightoakTheme::sansFont (fontHeight);
    const auto colour = hovered ? juce::Colour (hoverColour) : linkColour;
    g.setColour (colour);
    g.setFont (font);
    g.drawText (caption, juce::Rectangle<int> (textLeft, 0, getWidth() - textLeft, textHeight), juce::Justification::centredLeft, true);

    // The underline spans the whole caption, even when the drawn text ends in an ellipsis.
    juce::GlyphArrangement glyphs;
    // Measured with the font used for drawing, so that the line matches the full text width. It
    // sits 16 px down, so the link needs a height of 17 px to show it.
    glyphs.addLineOfText (font, caption, 0.0f, 0.0f);
    const float width = glyphs.getBoundingBox (0, -1, true).getWidth();
    g.fillRect (juce::Rectangle<float> (static_cast<float> (textLeft), underlineY, width, 1.0f));
}
} // namespace brightoak::hardware

/*
 * Paints a dot and a block of text from a cached string, which is worked out again when the set
 * text changes, or during painting while it is still empty.
 */
#include "InfoBar.h"

namespace brightoak::hardware
{
namespace
{
constexpr float defaultFontHeight = 11.5f;
constexpr juce::uint32 dotColour = 0xffc5f536;
constexpr float dotX = 11.0f;
constexpr float dotSize = 6.0f;
constexpr juce::uint32 textColour = 0xffa6a4a4;
constexpr int textLeft = 32;
constexpr int textTop = 4;
constexpr int textLeftMargin = 28;
constexpr int textRightMargin = 18;
constexpr int maximumLines = 4;
} // namespace

InfoBar::InfoBar (TextSupplier supplier)
    : idleTextSupplier (std::move (supplier)),
      font (juce::FontOptions (defaultFontHeight))
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void InfoBar::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    refreshShownText();
    repaint();
}

void InfoBar::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void InfoBar::refreshShownText()
{
    if (text.isNotEmpty())
        shownText = text;
    else
        shownText = idleTextSupplier ? idleTextSupplier() : juce::String();
}

void InfoBar::paint (juce::Graphics& g)
{
    // Nothing fills shownText before the first setText, so painting does it. An idle text that
    // came back empty is asked for again on each paint, so one that becomes available later
    // appears with the next repaint.
    if (shownText.isEmpty())
        refreshShownText();

    const auto h = static_cast<float> (getHeight());
    g.setColour (juce::Colour (dotColour));
    g.fillEllipse (dotX, h * 0.5f - dotSize * 0.5f, dotSize, dotSize);

    g.setColour (juce::Colour (textColour));
    g.setFont (font);
    // The clamps keep the size from going negative in a tiny bar. At 300 wide the text gets 300 -
    // 28 - 18 = 254 pixels, from x 32 to 286.
    g.drawFittedText (shownText,
                      juce::Rectangle<int> (textLeft, textTop, juce::jmax (juce::jmax (getWidth() - textLeftMargin, 0) - textRightMargin, 0),
                                            juce::jmax (getHeight() - 2 * textTop, 0)),
                      juce::Justification::centredLeft, maximumLines);
}
} // namespace brightoak::hardware

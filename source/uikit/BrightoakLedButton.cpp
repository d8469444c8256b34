/*
 * Paints a toggle tile in one of two looks, each made of a shaded rounded body, an outline, an LED
 * disc and a caption. The style is read at every paint to choose the painter, and both painters
 * take the body rectangle and the hover and press shading from brightoak::tile. The setters store
 * their value and ask for a repaint, so a change shows at the next paint.
 */
#include "BrightoakLedButton.h"

#include "BrightoakTheme.h"
#include "TilePainting.h"

namespace
{
constexpr juce::uint32 defaultLed = 0xffc5f636;
constexpr float captionHeight = 12.0f;
constexpr juce::uint32 disabledCaption = 0xff5d6570;

// Standard look.
constexpr juce::uint32 tileTop = 0xff2a313a;
constexpr juce::uint32 tileBottom = 0xff181d23;
constexpr float ledTintTop = 0.22f;
constexpr float ledTintBottom = 0.14f;
constexpr juce::uint32 litTop = 0xff34402a;
constexpr juce::uint32 litBottom = 0xff1e2618;
constexpr juce::uint32 tileOutline = 0xff05070a;
constexpr float tileCorner = 4.0f;
constexpr float ledX = 12.0f;
constexpr float glowDiameter = 18.0f;
constexpr float glowAlpha = 0.25f;
constexpr float ledDiameter = 10.0f;
constexpr juce::uint32 darkLed = 0xff1b2026;
constexpr juce::uint32 litCaption = 0xfff0f0f0;
constexpr juce::uint32 enabledCaption = 0xffacb4bf;
constexpr float captionLeft = 24.0f;

// Panel look.
constexpr juce::uint32 panelTop = 0xff262e38;
constexpr juce::uint32 panelBottom = 0xff1a2028;
constexpr juce::uint32 panelOutline = 0xff3a4450;
constexpr float panelCorner = 5.0f;
constexpr float panelLedX = 14.0f;
constexpr float panelGlowDiameter = 14.0f;
constexpr float panelGlowAlpha = 0.3f;
constexpr float panelLedDiameter = 8.0f;
constexpr juce::uint32 panelLitCaption = 0xffe8e8e8;
constexpr juce::uint32 panelEnabledCaption = 0xffc9d1d9;
constexpr float panelCaptionLeft = 26.0f;
constexpr float panelCaptionSpace = 30.0f;

// Leaves the graphics colour set to the disc's colour, which is why both painters set the caption
// colour again after drawing the LED.
void fillDisc (juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}
} // namespace

BrightoakLedButton::BrightoakLedButton (const juce::String& name, const juce::String& captionText)
    : juce::Button (name),
      caption (captionText)
{
}

void BrightoakLedButton::setLedColour (juce::Colour colour)
{
    ledColour = colour;
    // A separate flag, because no colour value could stand for "not set". It also selects the lit
    // fill in paintStandard, so setting the default lime explicitly gives a tinted fill instead of
    // the fixed litTop and litBottom pair.
    ledColourSet = true;
    repaint();
}

juce::Colour BrightoakLedButton::getLedColour() const noexcept
{
    return ledColourSet ? ledColour : juce::Colour (defaultLed);
}

void BrightoakLedButton::setStyle (int newStyle)
{
    if (style == newStyle)
        return;
    style = newStyle;
    repaint();
}

void BrightoakLedButton::paintButton (juce::Graphics& g, bool hot, bool down)
{
    // The style is a plain int, and any value other than panelStyle gets the standard look.
    if (style == panelStyle)
        paintPanel (g, hot, down);
    else
        paintStandard (g, hot, down);
}

void BrightoakLedButton::paintStandard (juce::Graphics& g, bool hot, bool down)
{
    const bool enabled = isEnabled();
    // A disabled tile is drawn as off even when its toggle state is on; the state itself is not
    // touched.
    const bool on = enabled && getToggleState();

    brightoak::tile::Shade shade { juce::Colour (tileTop), juce::Colour (tileBottom) };
    // The tint moves the top colour 22 % and the bottom 14 % of the way to the LED colour. With an
    // LED red of 255, the top's red goes from 42 to about 89.
    if (on && ledColourSet)
        shade = { shade.top.interpolatedWith (ledColour, ledTintTop), shade.bottom.interpolatedWith (ledColour, ledTintBottom) };
    else if (on)
        shade = { juce::Colour (litTop), juce::Colour (litBottom) };

    const auto body = brightoak::tile::bodyOf (*this);
    brightoak::tile::fill (g, body, brightoak::tile::pressed (shade, enabled, hot, down), tileCorner);
    g.setColour (juce::Colour (tileOutline));
    g.drawRoundedRectangle (body, tileCorner, 1.0f);

    const juce::Point<float> led (body.getX() + ledX, body.getY() + body.getHeight() * 0.5f);
    juce::Colour captionColour (enabled ? enabledCaption : disabledCaption);
    if (on)
    {
        // The glow goes first so that the LED covers its middle: an 18 pixel disc under a 10 pixel
        // one leaves a halo 4 pixels wide.
        fillDisc (g, led, glowDiameter, getLedColour().withAlpha (glowAlpha));
        fillDisc (g, led, ledDiameter, getLedColour());
        captionColour = juce::Colour (litCaption);
    }
    else
    {
        fillDisc (g, led, ledDiameter, juce::Colour (darkLed));
    }

    g.setColour (captionColour);
    g.setFont (BrightoakTheme::monoBoldFont (captionHeight));
    g.drawText (caption, body.withTrimmedLeft (captionLeft), juce::Justification::centredLeft, false);
}

void BrightoakLedButton::paintPanel (juce::Graphics& g, bool hot, bool down)
{
    const bool enabled = isEnabled();
    const bool on = enabled && getToggleState();

    const auto body = brightoak::tile::bodyOf (*this);
    // The fill does not depend on the toggle state here; only the LED and the caption colour show
    // it.
    brightoak::tile::fill (g, body, brightoak::tile::pressed ({ juce::Colour (panelTop), juce::Colour (panelBottom) }, enabled, hot, down),
                           panelCorner);
    g.setColour (juce::Colour (panelOutline));
    g.drawRoundedRectangle (body, panelCorner, 1.0f);

    const juce::Point<float> led (body.getX() + panelLedX, body.getY() + body.getHeight() * 0.5f);
    juce::Colour captionColour (enabled ? panelEnabledCaption : disabledCaption);
    if (on)
    {
        fillDisc (g, led, panelGlowDiameter, getLedColour().withAlpha (panelGlowAlpha));
        fillDisc (g, led, panelLedDiameter, getLedColour());
        captionColour = juce::Colour (panelLitCaption);
    }
    else
    {
        fillDisc (g, led, panelLedDiameter, juce::Colour (panelOutline));
    }

    // The constructor passes its name to juce::Button as the button text, so a non-empty name is
    // shown here until the text is changed. With name "mute" and caption "MUTE", this look shows
    // "mute" and the standard one "MUTE".
    const auto shownText = getButtonText().isNotEmpty() ? getButtonText() : caption;
    g.setColour (captionColour);
    g.setFont (BrightoakTheme::sansBoldFont (captionHeight));
    // The width loses 30 while the text starts at 26, leaving 4 pixels at the right: on a body 100
    // wide the text runs from 26 to 96.
    g.drawText (shownText,
                juce::Rectangle<float> (body.getX() + panelCaptionLeft, body.getY(), body.getWidth() - panelCaptionSpace, body.getHeight()),
                juce::Justification::centredLeft, false);
}

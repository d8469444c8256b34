/*
 * Supplies default colours and fonts and draws combo boxes, popup menus and toggle buttons, while
 * linear sliders go on to the stock V4 drawing. The constructor registers the colours; the combo
 * box and toggle code reads most of them back through findColour, so a colour set on a single
 * component wins. The popup menu code uses the palette constants directly. JUCE calls these
 * methods during layout and painting, and the draw methods work only from their arguments and the
 * component's current state.
 */
#include "BrightoakLookAndFeel.h"

#include "BrightoakTheme.h"

namespace
{
namespace colours = BrightoakTheme::colours;

constexpr float cornerSize = 4.0f;
constexpr float activeOutlineWidth = 1.4f;
constexpr juce::uint8 hoverOutlineAlpha = 140;

constexpr float comboFontHeight = 12.0f;
constexpr float chevronInsetFromRight = 13.0f;
constexpr float chevronHalfWidth = 3.6f;
constexpr float chevronUpperOffset = 1.98f;
constexpr float chevronLowerOffset = 2.34f;
constexpr float chevronStroke = 1.6f;
constexpr int comboTextLeft = 9;
constexpr int comboTextRightSpace = 24;

constexpr juce::uint8 menuOutlineAlpha = 76;
// Alpha 0x29 is about 16 %, so the menu background shows through the highlight.
constexpr juce::uint32 menuHighlightFill = 0x29378add;
constexpr juce::uint32 inactiveMenuText = 0x994a6070;
constexpr int separatorWidth = 50;
constexpr int separatorHeight = 9;
// Has to cover what drawPopupMenuItem takes off the width: 6 for the highlight insets, 24 at the
// right and 3 more when ticked, 33 in all. The other 5 are slack that keeps a measured text from
// being shortened.
constexpr int menuItemExtraWidth = 38;
constexpr int minimumMenuItemHeight = 24;
constexpr float menuTickDiameter = 5.0f;
constexpr float subMenuArrowStroke = 1.3f;
constexpr int separatorInset = 8; // pixels left and right of a separator line
constexpr int itemInsetX = 3;     // the highlight's inset from the item's sides
constexpr int itemInsetY = 1;
constexpr float highlightCorner = 3.0f;
constexpr int itemTextLeft = 15;
constexpr int itemTextRightSpace = 24;
constexpr int tickLeft = 10;
constexpr int tickTextShift = 3; // ticked items move their text right by this much
constexpr int subMenuArrowFromRight = 11;
constexpr float subMenuArrowHalf = 3.0f;
constexpr float subMenuArrowTip = 1.8f;

constexpr float toggleFontHeight = 12.0f;
constexpr float ledMinDiameter = 5.0f;
constexpr float ledMaxDiameter = 8.0f;
constexpr float ledDiameterRatio = 0.28f;
constexpr float ledLeft = 6.5f;
// A multiple of the LED's diameter, not pixels: an LED 5 wide glows out to a radius of 11.
constexpr float glowReach = 2.2f;
constexpr juce::uint8 glowAlpha = 97;
constexpr juce::uint8 hotRingAlpha = 115;
constexpr float ledRingStroke = 1.2f;
constexpr float onFillAlpha = 0.12f;
constexpr float downFillAlpha = 0.2f;
// Added to the LED's diameter. The LED ends at its diameter plus 6.5, so the caption starts 7
// pixels after it at any size.
constexpr float captionGap = 13.5f;
constexpr float captionRightSpace = 5.0f;
constexpr float captionTintTowardWhite = 0.25f;
constexpr float hotCaptionBrighten = 0.35f;

// The uint8 parameter selects the 0 to 255 overload of withAlpha, not the float one from 0 to 1;
// 140 is about 55 %. The colour's own alpha is replaced, not multiplied.
juce::Colour atAlpha (juce::Colour c, juce::uint8 alpha)
{
    return c.withAlpha (alpha);
}

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// The path stays open, so stroking it draws just the segments between the points. An empty list
// gives an empty path.
juce::Path polyline (std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    bool first = true;
    for (auto p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }
    return path;
}
} // namespace

BrightoakLookAndFeel::BrightoakLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (colours::accent));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff18181c));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff18181c));
    setColour (juce::ToggleButton::tickColourId, juce::Colour (colours::accent));
    setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (colours::dimText));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    setColour (juce::TextButton::textColourOffId, juce::Colour (colours::secondaryText));
    setColour (juce::TextButton::textColourOnId, juce::Colour (colours::accent));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (colours::fieldBackground));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (colours::separator));
    setColour (juce::ComboBox::textColourId, juce::Colour (colours::bodyText));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (colours::accent));
    setColour (juce::ComboBox::focusedOutlineColourId, juce::Colour (colours::accent));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (colours::menuBackground));
    setColour (juce::PopupMenu::textColourId, juce::Colour (colours::bodyText));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (colours::dimText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (menuHighlightFill));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (colours::accent));
}

//==============================================================================
juce::Font BrightoakLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return BrightoakTheme::monoFont (comboFontHeight);
}

// The two item methods below call monoFont with the same height themselves. Change all three
// together, or the measured widths no longer fit the drawn text.
juce::Font BrightoakLookAndFeel::getPopupMenuFont()
{
    return BrightoakTheme::monoFont (comboFontHeight);
}

juce::Font BrightoakLookAndFeel::getToggleButtonFont (juce::Button&)
{
    return BrightoakTheme::sansFont (toggleFontHeight);
}

//==============================================================================
void BrightoakLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box)
{
    if (width <= 0 || height <= 0)
        return;

    const bool active = box.isPopupActive() || isButtonDown;
    // The true counts child components as well; the label lies over much of the box, and hover
    // would otherwise be lost above it.
    const bool hover = box.isMouseOver (true);
    const auto w = static_cast<float> (juce::jmax (width - 1, 0));
    const auto h = static_cast<float> (juce::jmax (height - 1, 0));
    // The half-pixel offset puts a 1 pixel outline on whole pixels: at width 100 the body runs
    // from 0.5 to 99.5, and the stroke covers 0 to 1 and 99 to 100.
    const juce::Rectangle<float> body (0.5f, 0.5f, w, h);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (body, cornerSize);

    const auto focused = box.findColour (juce::ComboBox::focusedOutlineColourId);
    if (active)
    {
        g.setColour (focused);
        g.drawRoundedRectangle (body, cornerSize, activeOutlineWidth);
    }
    else
    {
        g.setColour (hover ? atAlpha (focused, hoverOutlineAlpha) : box.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (body, cornerSize, 1.0f);
    }

    // At width 100 and height 24 the chevron's centre is (86.5, 12), which is 13 pixels in from
    // the body's right edge and halfway down the box.
    const float cx = w + 0.5f - chevronInsetFromRight;
    const float cy = h * 0.5f + 0.5f;
    // Closed: a "v" pointing down; open: a "^" pointing up.
    const float tipDy = active ? -chevronLowerOffset : chevronLowerOffset;
    // The arms go to the opposite side of the centre from the tip. With y growing downwards and
    // the centre at 12, a closed box has its arms at 10.02 and its tip at 14.34.
    const float armDy = active ? chevronUpperOffset : -chevronUpperOffset;
    const auto chevron = polyline ({ { cx - chevronHalfWidth, cy + armDy }, { cx, cy + tipDy }, { cx + chevronHalfWidth, cy + armDy } });

    g.setColour (active || hover ? box.findColour (juce::ComboBox::arrowColourId) : juce::Colour (colours::dimText));
    g.strokePath (chevron, roundStroke (chevronStroke));
}

void BrightoakLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The right space is taken from the full width, not from what remains after the left offset: a
    // box 100 wide gives a label from 9 to 85.
    label.setBounds (comboTextLeft, 1, box.getWidth() - comboTextRightSpace, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
    if (label.getJustificationType() != juce::Justification::centredLeft)
        label.setJustificationType (juce::Justification::centredLeft);
}

//==============================================================================
void BrightoakLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Uses the palette constant, so a later setColour on the PopupMenu background id does not
    // change this fill.
    g.fillAll (juce::Colour (colours::menuBackground));
    g.setColour (atAlpha (juce::Colour (colours::accent), menuOutlineAlpha));
    g.drawRect (0, 0, width, height, 1);
}

void BrightoakLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                                      int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        idealHeight = separatorHeight;
        return;
    }

    const auto textWidth = juce::GlyphArrangement::getStringWidth (BrightoakTheme::monoFont (comboFontHeight), text);
    // A text 60 pixels wide asks for 98. At that width drawPopupMenuItem has a text box of 68, or
    // 65 when the item is ticked.
    idealWidth = static_cast<int> (std::lround (textWidth)) + menuItemExtraWidth;
    // Keeps items at least 24 high, also when the standard height passed in is 0 or negative.
    idealHeight = juce::jmax (standardMenuItemHeight, minimumMenuItemHeight);
}

// The shortcut text, the icon and the custom text colour are unnamed parameters and are not drawn.
void BrightoakLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                              bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String&,
                                              const juce::Drawable*, const juce::Colour*)
{
    const int x = area.getX();
    const int y = area.getY();
    const int w = area.getWidth();
    const int h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (juce::Colour (colours::separator));
        g.fillRect (juce::Rectangle<float> (static_cast<float> (x + separatorInset),
                                            static_cast<float> (y) + static_cast<float> (juce::jmax (h, 0)) * 0.5f,
                                            static_cast<float> (juce::jmax (w - 2 * separatorInset, 0)), 1.0f));
        return;
    }

    // Clamped at 0 so that a very small area gives an empty rectangle and not a negative size.
    const int iw = juce::jmax (w - 2 * itemInsetX, 0);
    const int ih = juce::jmax (h - 2 * itemInsetY, 0);
    const juce::Rectangle<int> inner (x + itemInsetX, y + itemInsetY, iw, ih);

    juce::Colour textColour (colours::bodyText);
    // Tested before the highlight, so an inactive item under the mouse gets neither the highlight
    // fill nor the accent text.
    if (! isActive)
    {
        textColour = juce::Colour (inactiveMenuText);
    }
    else if (isHighlighted)
    {
        g.setColour (juce::Colour (menuHighlightFill));
        g.fillRoundedRectangle (inner.toFloat(), highlightCorner);
        textColour = juce::Colour (colours::accent);
    }

    juce::Rectangle<int> textBox (x + itemTextLeft, y + itemInsetY, juce::jmax (iw - itemTextRightSpace, 0), ih);
    // Set once for the tick dot, the text and the submenu arrow; nothing below changes it.
    g.setColour (textColour);
    if (isTicked)
    {
        g.fillEllipse (static_cast<float> (x + tickLeft), static_cast<float> (y + itemInsetY + ih / 2) - menuTickDiameter * 0.5f, menuTickDiameter,
                       menuTickDiameter);
        // The left edge moves by 3 and the width shrinks by 3, so the right edge stays put. In an
        // item 100 wide at x 0, the dot covers 10 to 15 and the text box goes from 15 to 85 to 18
        // to 85.
        textBox = { textBox.getX() + tickTextShift, textBox.getY(), juce::jmax (textBox.getWidth() - tickTextShift, 0), textBox.getHeight() };
    }

    g.setFont (BrightoakTheme::monoFont (comboFontHeight));
    g.drawText (text, textBox, juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        const auto ax = static_cast<float> (x + itemInsetX + iw - subMenuArrowFromRight);
        const auto cy = static_cast<float> (y + itemInsetY + ih / 2);
        g.strokePath (
            polyline (
                { { ax - subMenuArrowHalf, cy - subMenuArrowHalf }, { ax + subMenuArrowTip, cy }, { ax - subMenuArrowHalf, cy + subMenuArrowHalf } }),
            roundStroke (subMenuArrowStroke));
    }
}

//==============================================================================
void BrightoakLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                             bool shouldDrawButtonAsDown)
{
    if (button.getWidth() <= 0 || button.getHeight() <= 0)
        return;

    const bool enabled = button.isEnabled();
    const bool on = button.getToggleState();
    const bool down = shouldDrawButtonAsDown;
    // A pressed button counts as hot even when it is not reported as highlighted.
    const bool hot = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;
    // The fill, the outline, the LED and the caption of a button that is on all derive from this
    // colour, so a disabled one keeps its "on" shape in the dim colour.
    const auto tick = button.findColour (enabled ? juce::ToggleButton::tickColourId : juce::ToggleButton::tickDisabledColourId);
    // isColourSpecified looks only at the button itself. Calling findColour without this test
    // would return the look-and-feel's default text colour and bypass the palette. A colour set on
    // the button applies when it is disabled too.
    const auto captionColour = button.isColourSpecified (juce::ToggleButton::textColourId)
                                   ? button.findColour (juce::ToggleButton::textColourId)
                                   : juce::Colour (enabled ? colours::secondaryText : colours::dimText);

    const auto w = static_cast<float> (juce::jmax (button.getWidth() - 1, 0));
    const auto h = static_cast<float> (juce::jmax (button.getHeight() - 1, 0));
    const juce::Rectangle<float> body (0.5f, 0.5f, w, h);

    if (on || down)
    {
        g.setColour (tick.withAlpha (down ? downFillAlpha : onFillAlpha));
        g.fillRoundedRectangle (body, cornerSize);
    }

    if (on)
    {
        g.setColour (tick);
        g.drawRoundedRectangle (body, cornerSize, activeOutlineWidth);
    }
    else
    {
        g.setColour (hot ? atAlpha (tick, hoverOutlineAlpha) : juce::Colour (colours::idleOutline));
        g.drawRoundedRectangle (body, cornerSize, 1.0f);
    }

    // A button 24 high gives 23 * 0.28 = 6.44. At height 15 the product 3.92 is raised to 5, and
    // at height 40 the product 10.92 is cut to 8.
    const float d = juce::jlimit (ledMinDiameter, ledMaxDiameter, h * ledDiameterRatio);
    const float r = d * 0.5f;
    const juce::Point<float> centre (r + ledLeft, h * 0.5f + 0.5f);
    const auto led = juce::Rectangle<float> (d, d).withCentre (centre);

    // A disabled button that is on gets the hollow ring below; its body fill and outline still
    // show the state.
    if (on && enabled)
    {
        {
            // The glow can be taller than the button: an LED of 6.44 has a glow radius of about
            // 14.2 in a button 24 high. The clip keeps it inside the rounded body, and the scope's
            // end removes the clip before the LED and caption are drawn.
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addRoundedRectangle (body, cornerSize);
            g.reduceClipRegion (clip);
            // The gradient's second point lies exactly one glow radius below the centre, so the
            // alpha reaches 0 at the edge of the ellipse filled next and no rim shows.
            g.setGradientFill (
                juce::ColourGradient (atAlpha (tick, glowAlpha), centre, atAlpha (tick, 0), centre.translated (0.0f, glowReach * d), true));
            g.fillEllipse (juce::Rectangle<float> (2.0f * glowReach * d, 2.0f * glowReach * d).withCentre (centre));
        }
        g.setColour (tick);
        g.fillEllipse (led);
    }
    else
    {
        g.setColour (hot ? atAlpha (tick, hotRingAlpha) : juce::Colour (colours::idleOutline));
        g.drawEllipse (led, ledRingStroke);
    }

    if (button.getButtonText().isEmpty())
        return;

    const float left = d + captionGap;
    // Ends the caption 5 pixels before the body's right edge. At width 100 with an LED of 6.44 it
    // starts at 19.94 and is 74.56 wide, ending at 94.5.
    const float width = w + 0.5f - captionRightSpace - left;
    if (width <= 1.0f)
        return;

    // The "on" state outranks hover and replaces a text colour set on the button: the caption then
    // becomes the tick colour blended a quarter of the way to white.
    juce::Colour caption = captionColour;
    if (on)
        caption = tick.interpolatedWith (juce::Colours::white, captionTintTowardWhite);
    else if (hot)
        caption = captionColour.brighter (hotCaptionBrighten);

    g.setColour (caption);
    g.setFont (getToggleButtonFont (button));
    g.drawText (button.getButtonText(), juce::Rectangle<float> (left, 0.5f, width, h), juce::Justification::centredLeft, false);
}

//==============================================================================
void BrightoakLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                             float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Tests the slider's own size, not the width and height passed in. The stock code then draws
    // with the thumb, track and background colours registered in the constructor, unless the
    // slider has its own.
    if (slider.getWidth() <= 0 || slider.getHeight() <= 0)
        return;
    juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

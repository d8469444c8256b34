// The preset bar's own widgets: the LCD display, the step chevrons, the stamps and the menu look.
#include "PresetBar.h"

#include "BrightoakTheme.h"

namespace brightoak
{
namespace
{
namespace colours = BrightoakTheme::colours;

// Base and darkening match fieldBase and fieldDarken in PresetBar.cpp, so the name field looks
// like the display whose place it takes. Change them together.
constexpr juce::uint32 lcdBase = 0xff0a0a0b;
constexpr float lcdDarken = 0.15f;
constexpr float lcdCorner = 3.0f;
constexpr float lcdShadowAlpha = 0.55f;
constexpr float lcdHoverOutlineAlpha = 0.95f;
constexpr float lcdOutlineAlpha = 0.65f;
// An upper limit: a display narrower than this gives the badge its whole width.
constexpr int badgeMaxWidth = 40;
constexpr int badgeInsetX = 4; // the badge's fill sits 4 in from the left and 3 from top and bottom
constexpr int badgeInsetY = 3;
constexpr int dividerGap = 3; // between the badge fill and the divider line
constexpr float dividerInset = 4.0f;
constexpr float shadowInset = 2.0f;
constexpr float badgeFillAlpha = 0.16f;
constexpr float badgeCorner = 2.0f;
constexpr float badgeFontHeight = 12.0f;
constexpr juce::uint32 dividerColour = 0xff2a2a34;
constexpr int nameGap = 16;
constexpr int nameRightSpace = 8;
// Width kept free for the star at the end of the name area while the preset is modified.
constexpr int starBox = 16;
constexpr int starGap = 4;
constexpr int starTop = 2;
constexpr float nameFontHeight = 12.5f;
constexpr float starFontHeight = 18.0f;
// The delete prompt in PresetBar.cpp has its own copy of this text; keep the two alike.
constexpr const char* noPresetName = "(no preset)";

constexpr juce::uint32 chevronBaseLine = 0xff2a2a34;
constexpr float chevronBaseHotAlpha = 0.9f;
constexpr float chevronBaseAlpha = 0.55f;
constexpr float chevronHalfWidth = 2.4f;
constexpr float chevronHalfHeight = 4.0f;
constexpr float chevronStroke = 1.6f;
constexpr int chevronLineInset = 4;

constexpr juce::uint32 stampTop = 0xff1e1e26;
constexpr juce::uint32 stampBottom = 0xff111114;
constexpr float stampCorner = 2.5f;
constexpr float stripeThickness = 3.0f;
constexpr float pressedStripeThickness = 2.0f;
constexpr float stripeHotAlpha = 1.0f;
constexpr float stripeAlpha = 0.85f;
constexpr float stampOutlineAlpha = 0.65f;
constexpr float stampDisabledOutlineAlpha = 0.3f;
constexpr float stampFontHeight = 13.0f;
constexpr juce::uint32 deleteYellow = 0xffe8c03d;
// Same value as promptColour in PresetBar.cpp, so YES matches the question beside it.
constexpr juce::uint32 confirmRed = 0xffe04848;

constexpr juce::uint32 menuBase = 0xff0a0a0b;
constexpr float menuDarken = 0.1f;
constexpr float menuHighlightAlpha = 0.22f;
constexpr float menuOutlineAlpha = 0.65f;
constexpr float headerFillAlpha = 0.12f;
constexpr float headerFontHeight = 12.0f;
constexpr int headerInset = 8;
constexpr float menuFontHeight = 13.0f;

struct StampColours
{
    juce::Colour stripe;
    juce::Colour caption;
};

// Picks stripe and caption colours for a stamp. Only SAVE and DEL turn dim when disabled; the
// other kinds ignore the flag. As kind is a plain int, the default case takes NO and also any
// value outside the enum.
StampColours stampColours (int kind, bool enabled)
{
    const juce::Colour dim (colours::dimText);
    switch (kind)
    {
        case PresetBar::StampButton::saveKind:
            return { enabled ? juce::Colour (colours::accent) : dim, enabled ? juce::Colour (colours::bodyText) : dim };
        case PresetBar::StampButton::deleteKind:
            return { enabled ? juce::Colour (deleteYellow) : dim, enabled ? juce::Colour (deleteYellow) : dim };
        case PresetBar::StampButton::yesKind:
            return { juce::Colour (confirmRed), juce::Colour (confirmRed) };
        default:
            return { dim, juce::Colour (colours::bodyText) };
    }
}
} // namespace

//==============================================================================
PresetBar::LcdDisplay::LcdDisplay (PresetBar& owner)
    : bar (owner)
{
}

// Paints from back to front: base, shadow line, outline, badge, divider, then name and star. Index
// and name are read from the source on every paint, so nothing here can go stale as long as a
// repaint follows each change.
void PresetBar::LcdDisplay::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto fw = static_cast<float> (w);
    const auto fh = static_cast<float> (h);
    const juce::Colour accent (colours::accent);

    g.setColour (juce::Colour (lcdBase).darker (lcdDarken));
    g.fillRoundedRectangle (0.0f, 0.0f, fw, fh, lcdCorner);
    g.setColour (juce::Colours::black.withAlpha (lcdShadowAlpha));
    g.drawHorizontalLine (1, shadowInset, fw - shadowInset);
    g.setColour (accent.withAlpha (hovered ? lcdHoverOutlineAlpha : lcdOutlineAlpha));
    // The half-pixel inset keeps the one-pixel stroke inside the bounds, where it would otherwise
    // be half clipped. The clamps cover a display with no size yet.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (fw - 1.0f, 0.0f), juce::jmax (fh - 1.0f, 0.0f), lcdCorner, 1.0f);

    // At 166 by 28 the badge column is 40 wide and its fill is 32 by 22 at (4, 3). At 6 wide the
    // fill would come to -2 and is held at 0.
    const int badgeWidth = juce::jmin (w, badgeMaxWidth);
    const int badgeFillWidth = juce::jmax (badgeWidth - 2 * badgeInsetX, 0);
    const juce::Rectangle<float> badge (static_cast<float> (badgeInsetX), static_cast<float> (badgeInsetY), static_cast<float> (badgeFillWidth),
                                        juce::jmax (fh - static_cast<float> (2 * badgeInsetY), 0.0f));
    g.setColour (accent.withAlpha (badgeFillAlpha));
    g.fillRoundedRectangle (badge, badgeCorner);

    // As a nested class, the display can reach the bar's private source.
    auto& source = bar.source;
    const int index = source.getCurrentIndex();
    g.setColour (accent);
    g.setFont (BrightoakTheme::monoBoldFont (badgeFontHeight));
    g.drawText (PresetBar::badgeText (index, source.getNumFactoryPresets()), badge.toNearestInt(), juce::Justification::centred, false);

    g.setColour (juce::Colour (dividerColour));
    // Placed from the fill's right edge, so it moves with a narrowed badge: 4 + 32 + 3 = 39 at
    // full badge width.
    g.drawVerticalLine (badgeInsetX + badgeFillWidth + dividerGap, dividerInset, fh - dividerInset);

    // At 166 wide the name starts at 40 + 16 = 56 and gets 166 - 56 - 8 = 102 pixels, ending at
    // 158.
    const int nameLeft = badgeWidth + nameGap;
    const int nameWidth = juce::jmax (juce::jmax (w - badgeWidth - nameGap, 0) - nameRightSpace, 0);
    auto name = source.getCurrentPresetName();
    if (name.isEmpty())
        name = noPresetName;

    const auto nameFont = BrightoakTheme::sansBoldFont (nameFontHeight);
    g.setColour (juce::Colour (colours::bodyText));
    g.setFont (nameFont);

    // Uses the flag kept by the timer, not a fresh read of the source, so the star agrees with the
    // value whose change causes the repaint.
    if (! bar.isShowingModified())
    {
        g.drawText (name, juce::Rectangle<int> (nameLeft, 0, nameWidth, h), juce::Justification::centredLeft, true);
        return;
    }

    // Room for the star at the end; it follows a short name and stops at the box's end.
    const int shortenedWidth = juce::jmax (nameWidth - starBox, 0);
    g.drawText (name, juce::Rectangle<int> (nameLeft, 0, shortenedWidth, h), juce::Justification::centredLeft, true);
    // Measured on the whole name, even where the drawn one is shortened with an ellipsis; the
    // minimum below then holds the star at the box's end. At 166 wide, a name 50 pixels long puts
    // the star at 56 + 50 + 4 = 110, while one 100 pixels long would give 160 and is held at 56 +
    // 86 = 142.
    const float fullWidth = juce::GlyphArrangement::getStringWidth (nameFont, name);
    const float starX =
        juce::jmin (static_cast<float> (nameLeft + shortenedWidth), static_cast<float> (nameLeft) + fullWidth + static_cast<float> (starGap));
    g.setColour (accent);
    g.setFont (BrightoakTheme::sansBoldFont (starFontHeight));
    // The box keeps the full height but starts 2 lower, which moves the star's centre down by 2
    // against the name's. No ellipsis is allowed, since it could replace the only character.
    g.drawText ("*", juce::Rectangle<float> (starX, static_cast<float> (starTop), static_cast<float> (starBox), fh).toNearestInt(),
                juce::Justification::centredLeft, false);
}

void PresetBar::LcdDisplay::mouseEnter (const juce::MouseEvent&)
{
    // Only the outline's opacity depends on this flag, but the whole display is repainted.
    hovered = true;
    repaint();
}

void PresetBar::LcdDisplay::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PresetBar::LcdDisplay::mouseDown (const juce::MouseEvent&)
{
    // Opens on the press, not the release, and for any mouse button, as the event is not looked
    // at.
    bar.showMenu();
}

//==============================================================================
PresetBar::ChevronButton::ChevronButton (const juce::String& chevron)
    : juce::Button ({}),
      chevronText (chevron)
{
}

// Draws the base line and an open two-stroke arrow. juce::Button passes in the hover and press
// states, so the widget keeps none of its own.
void PresetBar::ChevronButton::paintButton (juce::Graphics& g, bool hot, bool down)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setColour (juce::Colour (chevronBaseLine).withAlpha (hot ? chevronBaseHotAlpha : chevronBaseAlpha));
    g.drawHorizontalLine (getHeight() - 1, static_cast<float> (chevronLineInset), w - static_cast<float> (chevronLineInset));

    // Pressed wins over hovered, as a pressed button is normally hovered as well.
    g.setColour (juce::Colour (down ? colours::accent : (hot ? colours::bodyText : colours::dimText)));
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;
    // "<" opens to the right, ">" to the left.
    const float side = chevronText == "<" ? chevronHalfWidth : -chevronHalfWidth;
    // The middle point lies opposite the two ends. At 22 by 28, "<" runs from (13.4, 10) through
    // (8.6, 14) to (13.4, 18); the negative side mirrors this for ">". Any text other than "<" is
    // drawn as ">".
    juce::Path chevron;
    chevron.startNewSubPath (cx + side, cy - chevronHalfHeight);
    chevron.lineTo (cx - side, cy);
    chevron.lineTo (cx + side, cy + chevronHalfHeight);
    g.strokePath (chevron, juce::PathStrokeType (chevronStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
PresetBar::StampButton::StampButton (const juce::String& captionText, int stampKind)
    : juce::Button (captionText),
      caption (captionText),
      kind (stampKind)
{
}

// Paints body, stripe, outline and caption in that order, so the outline runs over the stripe's
// top edge and the caption lies above everything.
void PresetBar::StampButton::paintButton (juce::Graphics& g, bool hot, bool down)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const bool enabled = isEnabled();
    const auto palette = stampColours (kind, enabled);

    // Swapping the two gradient ends while pressed makes the stamp look pushed in; the thinner
    // stripe adds to this.
    const juce::Colour top (down ? stampBottom : stampTop);
    const juce::Colour bottom (down ? stampTop : stampBottom);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, stampCorner);

    const float stripe = down ? pressedStripeThickness : stripeThickness;
    g.setColour (palette.stripe.withAlpha (hot ? stripeHotAlpha : stripeAlpha));
    // Starts 1 in from each side to stay within the outline, and is never taller than the stamp
    // itself.
    g.fillRect (1.0f, 0.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (juce::jmin (h, stripe), 0.0f));

    // Fades for every kind when disabled, including YES and NO, whose palette does not change.
    g.setColour (juce::Colour (colours::accent).withAlpha (enabled ? stampOutlineAlpha : stampDisabledOutlineAlpha));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), stampCorner, 1.0f);

    g.setColour (palette.caption);
    g.setFont (BrightoakTheme::sansBoldFont (stampFontHeight));
    g.drawText (caption, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
PresetBar::MenuLook::MenuLook()
{
    // Colours set here belong to this look alone, so other menus keep theirs. Item drawing is not
    // overridden and takes its colours from these IDs.
    const juce::Colour accent (colours::accent);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (menuBase).darker (menuDarken));
    setColour (juce::PopupMenu::textColourId, juce::Colour (colours::bodyText));
    setColour (juce::PopupMenu::headerTextColourId, accent);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (menuHighlightAlpha));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (colours::bodyText));
}

void PresetBar::MenuLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Reads the colour back by its ID, so a later setColour takes effect. The frame colour has no
    // ID here and is taken from the theme directly.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colour (colours::accent).withAlpha (menuOutlineAlpha));
    g.drawRect (0, 0, width, height, 1);
}

void PresetBar::MenuLook::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    const juce::Colour accent (colours::accent);
    g.setColour (accent.withAlpha (headerFillAlpha));
    g.fillRect (area);
    g.setColour (accent);
    g.setFont (BrightoakTheme::sansBoldFont (headerFontHeight));
    // The tint covers the whole area while the text is inset by 8 on both sides: a header 166 wide
    // leaves 150 for the text, and a longer name ends in an ellipsis.
    g.drawText (sectionName,
                juce::Rectangle<int> (area.getX() + headerInset, area.getY(), juce::jmax (area.getWidth() - 2 * headerInset, 0),
                                      juce::jmax (area.getHeight(), 0)),
                juce::Justification::centredLeft, true);
}

// JUCE uses this font for measuring the items as well as drawing them, so a larger height also
// widens the menu.
juce::Font PresetBar::MenuLook::getPopupMenuFont()
{
    return juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), menuFontHeight, juce::Font::plain));
}
} // namespace brightoak

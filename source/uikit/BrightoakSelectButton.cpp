/*
 * Paints a flat captioned tile whose colours follow the owner's selected flag, an optional accent
 * and the enabled, hover and pressed state. The setters store a value and request a repaint;
 * paintButton derives the shade, outline and caption colours afresh from the stored values on each
 * paint.
 */
#include "BrightoakSelectButton.h"

#include "BrightoakTheme.h"
#include "TilePainting.h"

namespace
{
constexpr juce::uint32 tileTop = 0xff2a313a;
constexpr juce::uint32 tileBottom = 0xff181d23;
constexpr float accentTintTop = 0.22f;
constexpr float accentTintBottom = 0.14f;
constexpr juce::uint32 selectedTop = 0xff1f3d44;
constexpr juce::uint32 selectedBottom = 0xff14262b;
constexpr juce::uint32 defaultAccent = 0xff36d6e7;
constexpr float selectedOutlineAlpha = 0.9f;
constexpr juce::uint32 idleOutline = 0xff05070a;
constexpr juce::uint32 selectedCaption = 0xfff0f0f0;
constexpr juce::uint32 enabledCaption = 0xffacb4bf;
constexpr juce::uint32 disabledCaption = 0xff5d6570;
constexpr float corner = 4.0f;
constexpr float captionHeight = 12.0f;
} // namespace

BrightoakSelectButton::BrightoakSelectButton (const juce::String& name, const juce::String& captionText)
    : juce::Button (name),
      caption (captionText)
{
}

void BrightoakSelectButton::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void BrightoakSelectButton::setAccentColour (juce::Colour colour)
{
    accent = colour;
    // A separate flag records that an accent was given, because a default juce::Colour is
    // transparent black and cannot be told from a chosen one. Once set, it stays set.
    accentSet = true;
    repaint();
}

void BrightoakSelectButton::setCaption (const juce::String& newCaption)
{
    if (caption == newCaption)
        return;
    caption = newCaption;
    repaint();
}

void BrightoakSelectButton::paintButton (juce::Graphics& g, bool hot, bool down)
{
    const bool enabled = isEnabled();
    // A disabled tile keeps its flag but paints as unselected, so the selected look returns when
    // it is enabled again.
    const bool on = enabled && selected;

    brightoak::tile::Shade shade { juce::Colour (tileTop), juce::Colour (tileBottom) };
    // The accent is mixed into the idle shade, 22 % at the top and 14 % at the bottom, so even a
    // bright accent leaves a dark tile.
    if (on && accentSet)
        shade = { shade.top.interpolatedWith (accent, accentTintTop), shade.bottom.interpolatedWith (accent, accentTintBottom) };
    else if (on)
        shade = { juce::Colour (selectedTop), juce::Colour (selectedBottom) };

    const auto body = brightoak::tile::bodyOf (*this);
    brightoak::tile::fill (g, body, brightoak::tile::pressed (shade, enabled, hot, down), corner);

    g.setColour (on ? (accentSet ? accent : juce::Colour (defaultAccent)).withAlpha (selectedOutlineAlpha) : juce::Colour (idleOutline));
    g.drawRoundedRectangle (body, corner, 1.0f);

    g.setColour (juce::Colour (on ? selectedCaption : (enabled ? enabledCaption : disabledCaption)));
    g.setFont (BrightoakTheme::monoBoldFont (captionHeight));
    g.drawText (caption, body, juce::Justification::centred, false);
}

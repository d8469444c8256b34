/*
 * Draws a linear fader by hand along one of two parallel paths, horizontal or vertical. On each
 * paint the current value becomes a pixel position along the sliding axis, and that one number
 * places both the end of the fill and the thumb. Layers go down back to front: track, ticks,
 * centre line, fill, thumb shadow, thumb, grooves and outline. The bipolar flag changes the start
 * of the fill and adds the centre line; dragging and values stay with juce::Slider.
 */
#include "BrightoakSlider.h"

namespace
{
// Track thickness is 32 % of the fader's cross size, capped at 5 px: a cross size of 10 gives 3.2,
// while 20 would give 6.4 and is cut to 5.
constexpr float trackRatio = 0.32f;
constexpr float maximumTrack = 5.0f;
constexpr float trackInset = 4.0f;
constexpr juce::uint32 trackDark = 0xff0e0e14;
constexpr juce::uint32 trackLight = 0xff2a2a34;
constexpr float shadowLineAlpha = 0.55f;
constexpr float shadowLineWidth = 0.6f;

constexpr juce::uint32 tickColour = 0xff4a6070;
constexpr float tickAlpha = 0.4f;
constexpr float tickWidth = 0.8f;
constexpr int tickCount = 5; // at 0, 25, 50, 75 and 100 % of the track
// Has to stay 1 / (tickCount - 1), here 1 / 4, so that the last tick falls on the end of the
// track.
constexpr float tickSpacing = 0.25f;
constexpr float tickNear = 3.0f;
// Ticks reach 6.5 px beyond the track edge. With a 5 px track that is 9 px from the middle, so the
// fader needs a cross size of 18 px to show them whole.
constexpr float tickFar = 6.5f;

constexpr float centreLineAlpha = 0.45f;
constexpr float centreLineWidth = 1.2f;
constexpr float centreLineOverhangVertical = 2.0f;
constexpr float minimumFill = 0.5f;
constexpr float fillDarkBrightness = 0.55f;
constexpr float fillLightBrighten = 0.25f;

constexpr float thumbThickness = 9.0f;
// Half of thumbThickness; the two change together, or the thumb is no longer centred on the value.
constexpr float thumbHalf = 4.5f;
constexpr float thumbCorner = 2.0f;
constexpr float thumbShadowOffset = 1.5f;
constexpr float thumbShadowAlpha = 0.55f;
constexpr juce::uint32 thumbLight = 0xff3e3e46;
constexpr juce::uint32 thumbDark = 0xff14141a;
constexpr float gripInset = 2.0f;
constexpr float accentGripAlpha = 0.95f;
constexpr float accentGripWidth = 1.4f;
constexpr juce::uint32 upperGripColour = 0xff6a6a72;
constexpr float upperGripAlpha = 0.7f;
constexpr float thinGripWidth = 0.7f;
constexpr float lowerGripAlpha = 0.85f;
constexpr float upperGripOffset = 1.0f;
constexpr float accentGripOffset = 4.5f;
constexpr float lowerGripOffset = 8.0f;
constexpr float thumbOutlineAlpha = 0.6f;
constexpr float thumbOutlineWidth = 0.6f;

juce::Colour ticks()
{
    return juce::Colour (tickColour).withAlpha (tickAlpha);
}
} // namespace

BrightoakSlider::BrightoakSlider (juce::Colour accentColour)
    : accent (accentColour)
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void BrightoakSlider::setBipolar (bool shouldBeBipolar)
{
    if (bipolar == shouldBeBipolar)
        return;
    bipolar = shouldBeBipolar;
    repaint();
}

void BrightoakSlider::paint (juce::Graphics& g)
{
    const auto style = getSliderStyle();
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        // Both custom painters assume a single value on a straight track, so rotary, bar and
        // multi-value styles go to the base class.
        juce::Slider::paint (g);
        return;
    }

    const auto position = static_cast<float> (getPositionOfValue (getValue()));
    if (style == juce::Slider::LinearHorizontal)
        paintHorizontal (g, getLocalBounds().toFloat(), position);
    else
        paintVertical (g, getLocalBounds().toFloat(), position);
}

// Worked example for bounds 108 px wide at x = 0: the track runs from 4 to 104, the ticks stand at
// 4, 29, 54, 79 and 104, and the centre is 54. A position of 29 fills 4 to 29, or 29 to 54 when
// bipolar. The width must be at least 8 px, twice trackInset, or the track length turns negative.
void BrightoakSlider::paintHorizontal (juce::Graphics& g, juce::Rectangle<float> bounds, float p) const
{
    const float x = bounds.getX();
    const float y = bounds.getY();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    const float th = juce::jmin (h * trackRatio, maximumTrack);
    const float left = x + trackInset;
    const float tw = w - 2.0f * trackInset;
    const float top = y + h * 0.5f - th * 0.5f;
    const float bottom = top + th;

    g.setGradientFill (juce::ColourGradient (juce::Colour (trackDark), 0.0f, top, juce::Colour (trackLight), 0.0f, bottom, false));
    g.fillRoundedRectangle (left, top, tw, th, th * 0.5f);

    g.setColour (ticks());
    for (int i = 0; i < tickCount; ++i)
    {
        const float xi = left + static_cast<float> (i) * tickSpacing * tw;
        g.drawLine (xi, top - tickFar, xi, top - tickNear, tickWidth);
        g.drawLine (xi, bottom + tickNear, xi, bottom + tickFar, tickWidth);
    }

    const float centre = left + tw * 0.5f;
    if (bipolar)
    {
        g.setColour (accent.withAlpha (centreLineAlpha));
        g.drawLine (centre, top - tickFar, centre, bottom + tickFar, centreLineWidth);
    }

    // Only the fill is limited to the track; the thumb below uses the raw position.
    const float q = juce::jlimit (left, left + tw, p);
    const float origin = bipolar ? centre : left;
    // Half a pixel or less is skipped, so a bipolar fader at its centre shows no sliver of fill
    // and the gradient's end points never coincide.
    if (std::abs (q - origin) > minimumFill)
    {
        const float from = juce::jmin (q, origin);
        const float to = juce::jmax (q, origin);
        g.setGradientFill (juce::ColourGradient (accent.withMultipliedBrightness (fillDarkBrightness), from, 0.0f,
                                                 accent.brighter (fillLightBrighten), to, 0.0f, false));
        g.fillRoundedRectangle (from, top, to - from, th, th * 0.5f);
    }

    const juce::Rectangle<float> thumb (p - thumbHalf, y, thumbThickness, h);
    g.setColour (juce::Colours::black.withAlpha (thumbShadowAlpha));
    g.fillRoundedRectangle (thumb.translated (thumbShadowOffset, 0.0f), thumbCorner);
    g.setGradientFill (juce::ColourGradient (juce::Colour (thumbLight), thumb.getX(), 0.0f, juce::Colour (thumbDark), thumb.getRight(), 0.0f, false));
    g.fillRoundedRectangle (thumb, thumbCorner);
    g.setColour (accent.withAlpha (accentGripAlpha));
    g.drawLine (p, y + gripInset, p, y + h - gripInset, accentGripWidth);
    g.setColour (juce::Colours::black.withAlpha (thumbOutlineAlpha));
    g.drawRoundedRectangle (thumb, thumbCorner, thumbOutlineWidth);
}

// Same scheme as paintHorizontal with the axes swapped. Pixel y grows downwards, so a unipolar
// fill starts at the bottom: with bounds 108 px high, the track runs from 4 to 104, and a position
// of 29 fills 29 to 104, or 29 to 54 when bipolar.
void BrightoakSlider::paintVertical (juce::Graphics& g, juce::Rectangle<float> bounds, float p) const
{
    const float x = bounds.getX();
    const float y = bounds.getY();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    const float tw = juce::jmin (w * trackRatio, maximumTrack);
    const float left = x + w * 0.5f - tw * 0.5f;
    const float right = left + tw;
    const float top = y + trackInset;
    const float th = h - 2.0f * trackInset;
    const float bottom = top + th;

    g.setGradientFill (juce::ColourGradient (juce::Colour (trackDark), left, 0.0f, juce::Colour (trackLight), right, 0.0f, false));
    g.fillRoundedRectangle (left, top, tw, th, tw * 0.5f);
    g.setColour (juce::Colours::black.withAlpha (shadowLineAlpha));
    g.drawLine (left + 0.5f, top + 1.0f, left + 0.5f, bottom - 1.0f, shadowLineWidth);

    g.setColour (ticks());
    for (int i = 0; i < tickCount; ++i)
    {
        const float yi = top + static_cast<float> (i) * tickSpacing * th;
        g.drawLine (left - tickFar, yi, left - tickNear, yi, tickWidth);
        g.drawLine (right + tickNear, yi, right + tickFar, yi, tickWidth);
    }

    const float centre = top + th * 0.5f;
    if (bipolar)
    {
        g.setColour (accent.withAlpha (centreLineAlpha));
        g.drawLine (left - centreLineOverhangVertical, centre, right + centreLineOverhangVertical, centre, centreLineWidth);
    }

    const float q = juce::jlimit (top, bottom, p);
    const float origin = bipolar ? centre : bottom;
    if (std::abs (q - origin) > minimumFill)
    {
        const float from = juce::jmin (q, origin);
        const float to = juce::jmax (q, origin);
        // The light end comes first here because from is the upper edge; the fill brightens
        // upwards.
        g.setGradientFill (juce::ColourGradient (accent.brighter (fillLightBrighten), 0.0f, from,
                                                 accent.withMultipliedBrightness (fillDarkBrightness), 0.0f, to, false));
        g.fillRoundedRectangle (left, from, tw, to - from, tw * 0.5f);
    }

    // The thumb spans the full width and is 9 px tall: a position of 29 gives 24.5 to 33.5, with
    // grooves at 25.5, 29 and 32.5.
    const juce::Rectangle<float> thumb (x, p - thumbHalf, w, thumbThickness);
    const float top0 = thumb.getY();
    g.setColour (juce::Colours::black.withAlpha (thumbShadowAlpha));
    g.fillRoundedRectangle (thumb.translated (0.0f, thumbShadowOffset), thumbCorner);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (thumbLight), 0.0f, thumb.getY(), juce::Colour (thumbDark), 0.0f, thumb.getBottom(), false));
    g.fillRoundedRectangle (thumb, thumbCorner);

    g.setColour (juce::Colour (upperGripColour).withAlpha (upperGripAlpha));
    g.drawLine (x + gripInset, top0 + upperGripOffset, x + w - gripInset, top0 + upperGripOffset, thinGripWidth);
    g.setColour (accent.withAlpha (accentGripAlpha));
    g.drawLine (x + gripInset, top0 + accentGripOffset, x + w - gripInset, top0 + accentGripOffset, accentGripWidth);
    g.setColour (juce::Colours::black.withAlpha (lowerGripAlpha));
    g.drawLine (x + gripInset, top0 + lowerGripOffset, x + w - gripInset, top0 + lowerGripOffset, thinGripWidth);

    g.setColour (juce::Colours::black.withAlpha (thumbOutlineAlpha));
    g.drawRoundedRectangle (thumb, thumbCorner, thumbOutlineWidth);
}

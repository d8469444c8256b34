/*
 * Paints a knob in layers from the track ring up to the value text, using the value and origin
 * angles of the base class. paint picks one of three routes: the normal look, a plain disc, or the
 * normal look faded through a transparency layer. All three go through drawKnob, which hands the
 * arc to drawValueArc; the text has its own method so that the faded route can draw it outside the
 * layer. Sizes scale from one radius, half the shorter side less the inset.
 */
#include "BrightoakHardwareKnob.h"

#include "BrightoakTheme.h"

#include <cmath>

namespace
{
constexpr float minimumArcRadius = 8.0f;
constexpr float minimumArcSpan = 0.0001f;
constexpr float segmentSpan = 0.06f;     // radians per gradient segment
constexpr float segmentOverlap = 0.004f; // radians; hides seams between segments
constexpr float darkBrightness = 0.45f;
constexpr float lightBrighten = 0.35f;
constexpr float bezelOffset = 2.5f;
constexpr float bezelWidth = 3.0f;
constexpr float capHighlightX = -0.2f;
constexpr float capHighlightY = -0.3f;
constexpr float capShadeOffset = 0.8f;
constexpr float pointerInner = 0.55f;
constexpr float pointerOuter = 0.72f;
constexpr float pointerWidth = 2.4f;
constexpr float minimumTextHeight = 12.0f;
constexpr float textBoxRatio = 1.3f;

// Angles run clockwise from twelve o'clock, as in JUCE's arcs: 0 is straight above the centre and
// pi / 2 is to its right. The cosine is subtracted because y grows downwards.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Path arcPath (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path path;
    // The final true starts a new sub-path at the arc's first point; otherwise a line would join
    // it to the path's earlier position.
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return path;
}

juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
{
    return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
}
} // namespace

BrightoakHardwareKnob::BrightoakHardwareKnob (int group, int format, unsigned constructorFlags)
    : BrightoakKnob (group, format)
{
    // Each bit is tested alone: 3 turns both features on, 2 only the bezel, and other bits are
    // ignored.
    style.segmentedArc = (constructorFlags & segmentedArc) != 0;
    style.bezelRing = (constructorFlags & bezelRing) != 0;
}

void BrightoakHardwareKnob::setDimWhenDisabled (bool shouldDim)
{
    if (style.dimWhenDisabled == shouldDim)
        return;
    style.dimWhenDisabled = shouldDim;
    repaint();
}

void BrightoakHardwareKnob::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto textOverride = getValueTextColour();
    // An override with alpha 0 counts as not set, so the style's colour applies.
    const auto ownTextColour = textOverride.getAlpha() != 0 ? textOverride : style.valueTextColour;

    if (isEnabled())
    {
        drawKnob (g, bounds, true, ownTextColour);
        return;
    }
    if (! style.dimWhenDisabled)
    {
        drawKnob (g, bounds, false, ownTextColour);
        return;
    }

    // The same radius and limit as in drawKnob, tested here so that a knob too small to draw gets
    // no stray text either. With an inset of 8 the shorter side must be at least 32 pixels.
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f - style.inset;
    if (radius < minimumArcRadius)
        return;

    // Faded: everything but the text goes through a half-opacity layer; the text stays readable.
    g.beginTransparencyLayer (style.fadedOpacity);
    // The transparent text colour makes drawKnob leave the text out, so it is not drawn twice.
    drawKnob (g, bounds, true, juce::Colours::transparentBlack);
    g.endTransparencyLayer();
    drawValueText (g, bounds.getCentre(), radius, textOverride.getAlpha() != 0 ? textOverride : style.fadedTextColour);
}

void BrightoakHardwareKnob::drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, bool enabledLook, juce::Colour textColour)
{
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f - style.inset;
    if (radius < minimumArcRadius)
        return;

    const auto centre = bounds.getCentre();
    const auto rotary = getRotaryParameters();

    g.setColour (enabledLook ? style.trackColour : style.trackColourDisabled);
    g.strokePath (arcPath (centre, radius, rotary.startAngleRadians, rotary.endAngleRadians),
                  juce::PathStrokeType (style.arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The cap follows the ring: a radius of 50 gives a cap radius of 39.
    const float capRadius = style.capRatio * radius;
    if (! enabledLook)
    {
        g.setColour (style.disabledDisc);
        g.fillEllipse (circle (centre, capRadius));
        g.setColour (style.disabledDiscOutline);
        g.drawEllipse (circle (centre, capRadius), 1.0f);
        return;
    }

    const float a = valueAngle();
    const float o = originAngle();
    // With the value at its origin there is no arc to show, yet the segmented style would still
    // paint its two end discs as a dot.
    if (std::abs (a - o) > minimumArcSpan)
        drawValueArc (g, centre, radius, a, o);

    if (style.bezelRing)
    {
        // The stroke is centred 2.5 pixels outside the cap and is 3 wide, so it covers 1 to 4
        // pixels beyond the cap's edge. It comes after the value arc and therefore lies on top
        // where a small knob makes them meet.
        const float bezelRadius = capRadius + bezelOffset;
        juce::ColourGradient bezel (style.bezelLight, centre.x, centre.y - bezelRadius, style.bezelDark, centre.x, centre.y + bezelRadius, false);
        bezel.addColour (0.5, style.bezelMiddle);
        g.setGradientFill (bezel);
        g.drawEllipse (circle (centre, bezelRadius), bezelWidth);
    }

    // A radial gradient centred up and left of the middle. Its dark end lies about 1.49 cap radii
    // away while the farthest cap edge is about 1.36 away, so the rim comes close to capDark
    // without reaching it.
    g.setGradientFill (juce::ColourGradient (style.capLight, centre.x + capHighlightX * capRadius, centre.y + capHighlightY * capRadius,
                                             style.capDark, centre.x + capShadeOffset * capRadius, centre.y + capShadeOffset * capRadius, true));
    g.fillEllipse (circle (centre, capRadius));
    g.setColour (style.capOutline);
    g.drawEllipse (circle (centre, capRadius), 1.0f);

    g.setColour (style.pointerColour);
    // Both ends are fractions of the ring radius, not of the cap. The outer one, 0.72, must stay
    // below capRatio, 0.78, to keep the pointer on the cap.
    g.drawLine (juce::Line<float> (onCircle (centre, pointerInner * radius, a), onCircle (centre, pointerOuter * radius, a)), pointerWidth);

    if (textColour.getAlpha() != 0)
        drawValueText (g, centre, radius, textColour);
}

void BrightoakHardwareKnob::drawValueArc (juce::Graphics& g, juce::Point<float> centre, float radius, float a, float o)
{
    // The arc is drawn from the smaller angle to the larger; a and o are still needed below to
    // tell which end is the value.
    const float lo = juce::jmin (a, o);
    const float hi = juce::jmax (a, o);
    const auto accent = getAccentColour();

    if (! style.segmentedArc)
    {
        g.setColour (accent);
        g.strokePath (arcPath (centre, radius, lo, hi),
                      juce::PathStrokeType (style.arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // The value end is light and the origin end dark, whichever side of the origin the value is.
    const auto dark = accent.withMultipliedBrightness (darkBrightness);
    const auto light = accent.brighter (lightBrighten);
    const float span = hi - lo;
    // A span of 1 radian gives ceil (16.67) = 17 segments. At least two are used so that a very
    // short arc still shows both shades.
    const int count = juce::jmax (2, static_cast<int> (std::ceil (span / segmentSpan)));
    // Flat ends, because round ones would spill each segment's colour over its neighbours. The
    // arc's two outer ends are rounded by the discs below.
    const juce::PathStrokeType segmentStroke (style.arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    for (int i = 0; i < count; ++i)
    {
        const float t0 = static_cast<float> (i) / static_cast<float> (count);
        const float t1 = static_cast<float> (i + 1) / static_cast<float> (count);
        // The blend is taken at the segment's middle. Of four segments the first has 0.125; with
        // the value below the origin it becomes 0.875, since the low end is then the value end.
        float m = (t0 + t1) * 0.5f;
        if (a < o)
            m = 1.0f - m;
        g.setColour (dark.interpolatedWith (light, m));
        // The overlap is cut at hi so that the last segment does not run past the value.
        g.strokePath (arcPath (centre, radius, lo + t0 * span, juce::jmin (lo + t1 * span + segmentOverlap, hi)), segmentStroke);
    }

    // Half the stroke width, so each disc ends the arc exactly as wide as the stroke.
    const float capRadius = style.arcWidth * 0.5f;
    g.setColour (a >= o ? dark : light);
    g.fillEllipse (circle (onCircle (centre, radius, lo), capRadius));
    g.setColour (a >= o ? light : dark);
    g.fillEllipse (circle (onCircle (centre, radius, hi), capRadius));
}

void BrightoakHardwareKnob::drawValueText (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour) const
{
    const float capRadius = style.capRatio * radius;
    // A radius of 50 gives text 21 pixels high; at 20 the ratio would give 8.4, so the minimum of
    // 12 applies.
    const float textHeight = juce::jmax (radius * style.textRatio, minimumTextHeight);
    g.setColour (colour);
    g.setFont (BrightoakTheme::monoFont (textHeight));
    g.drawText (getValueText(), juce::Rectangle<float> (textBoxRatio * capRadius, textBoxRatio * textHeight).withCentre (centre),
                juce::Justification::centred, false);
}

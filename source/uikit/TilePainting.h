#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing shared by the kit's tile buttons: the half-pixel body rectangle, the press/hover
    shading and the vertical gradient fill. Message thread (called from paint). */
namespace brightoak::tile
{
constexpr float pressDarken = 0.15f;
constexpr float hoverBrighten = 0.08f;

/** The body: local bounds moved in by half a pixel so 1-pixel outlines fall on whole pixels. */
inline juce::Rectangle<float> bodyOf (const juce::Component& c)
{
    return { 0.5f, 0.5f, static_cast<float> (juce::jmax (c.getWidth() - 1, 0)), static_cast<float> (juce::jmax (c.getHeight() - 1, 0)) };
}

/** Top and bottom colours of a tile's gradient. */
struct Shade
{
    juce::Colour top;
    juce::Colour bottom;
};

/** Pressing darkens, hovering brightens; a disabled tile ignores both. */
inline Shade pressed (Shade s, bool enabled, bool hot, bool down)
{
    if (! enabled)
        return s;
    if (down)
        return { s.top.darker (pressDarken), s.bottom.darker (pressDarken) };
    if (hot)
        return { s.top.brighter (hoverBrighten), s.bottom.brighter (hoverBrighten) };
    return s;
}

inline void fill (juce::Graphics& g, juce::Rectangle<float> body, Shade s, float corner)
{
    g.setGradientFill (juce::ColourGradient (s.top, 0.0f, body.getY(), s.bottom, 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, corner);
}
} // namespace brightoak::tile

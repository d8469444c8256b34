#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brightoak
{
/** Paints a titled section panel: a dark rounded body, a speckled metal header strip 34 px high
    with a bevelled rim below it, an accent bar in the section's colour and the title in bold.

    variant picks the header's tint (0 blue-grey, 1 amber, 2 green, 3 red; anything else as 0).
    The speckle pattern depends only on the width and the variant, so equal panels look alike.

    Painted about a dozen times per editor paint, so it keeps, between calls, the speckles of each
    width and variant, the title outline of each title and position and, for the software renderer
    at one device pixel per unit, the header strip's image of each panel position; only the header's
    edge and corner pixels are then drawn directly. The pixels are those of a direct drawing; only
    when the context's origin is moved away from the device origin (a panel painted inside an
    offset child component) may single pixels differ by one level. Message thread. */
void drawSectionPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, juce::Colour colour, int variant);

/** Number of speckles in a header of width w (pixels). */
int sectionPanelSpeckleCount (float width) noexcept;

namespace detail
{
/** The same drawing without any kept geometry (reference for tests and benchmarks). */
void drawSectionPanelUncached (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, juce::Colour colour, int variant);

/** Forgets the kept speckles and title outlines. Message thread. */
void clearSectionPanelCaches();
} // namespace detail
} // namespace brightoak

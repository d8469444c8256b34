#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brightoak
{
/** Paints a titled section panel: a dark rounded body, a speckled metal header strip 34 px high
    with a bevelled rim below it, an accent bar in the section's colour and the title in bold.

    variant picks the header's tint (0 blue-grey, 1 amber, 2 green, 3 red; anything else as 0).
    The speckle pattern depends only on the width and the variant, so equal panels look alike.

    The speckle geometry of each width and variant and the title outline of each title and
    position are kept between calls; the calls made on the graphics context are the same as
    without them. Message thread. */
void drawSectionPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, juce::Colour colour, int variant);

/** Number of speckles in a header of width w (pixels). */
int sectionPanelSpeckleCount (float width) noexcept;

namespace detail
{
    /** The same drawing without any kept geometry (reference for tests and benchmarks). */
    void drawSectionPanelUncached (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, juce::Colour colour,
                                   int variant);

    /** Forgets the kept speckles and title outlines. Message thread. */
    void clearSectionPanelCaches();
} // namespace detail
} // namespace brightoak

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brightoak
{
/** Paints a component and its visible children into an image without a window, for tests and
    review renders. Fonts are whatever BrightoakTheme holds at the time, so load the embedded
    typefaces first for faithful text. Message thread. */
class ComponentSnapshot final
{
public:
    /** The component's bounds at the given scale (a 100 × 20 component at scale 2 gives a
        200 × 40 image), painted over a transparent or the given background. */
    static juce::Image render (juce::Component& component, float scale = 1.0f, juce::Colour background = juce::Colours::transparentBlack);

    /** The colour at a point given in the component's own coordinates (not image pixels). */
    static juce::Colour colourAt (const juce::Image& image, float scale, float x, float y);

    /** The image in a file format (PNG, JPEG ...); empty when the image is invalid or cannot be encoded. */
    static juce::MemoryBlock encode (const juce::Image& image, juce::ImageFileFormat& format);

    /** Writes an image as PNG the way every file is written (platform/FileReplacement.h); false on failure. */
    static bool writePng (const juce::Image& image, const juce::File& target);

private:
    ComponentSnapshot() = delete;
};
} // namespace brightoak

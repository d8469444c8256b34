/*
 * Turns a component into pixels, and those pixels into encoded bytes or a PNG file. render makes
 * the image, colourAt samples it, and writePng goes through encode, so the target is touched only
 * once the whole encoding has succeeded. No state is kept between calls: colourAt finds the right
 * pixel only when given the scale that render used.
 */
#include "ComponentSnapshot.h"

#include "platform/FileReplacement.h"

#include <cmath>

namespace brightoak
{
juce::Image ComponentSnapshot::render (juce::Component& component, float scale, juce::Colour background)
{
    // At least 1 pixel each way, so a component without a size still gives a valid image: 0 × 20
    // at scale 2 becomes 1 × 40.
    const int width = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getWidth()) * scale));
    const int height = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getHeight()) * scale));

    // A software image keeps the pixels addressable for probing, whatever renderer is native.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        if (! background.isTransparent())
            g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }
    return image;
}

juce::Colour ComponentSnapshot::colourAt (const juce::Image& image, float scale, float x, float y)
{
    // floor keeps points just outside the component outside: x = -0.25 at scale 2 gives -1, where
    // a plain cast would give 0 and read a real pixel.
    const int px = static_cast<int> (std::floor (x * scale));
    const int py = static_cast<int> (std::floor (y * scale));
    if (! image.getBounds().contains (px, py))
        return juce::Colours::transparentBlack;
    return image.getPixelAt (px, py);
}

juce::MemoryBlock ComponentSnapshot::encode (const juce::Image& image, juce::ImageFileFormat& format)
{
    juce::MemoryBlock bytes;
    if (! image.isValid())
        return bytes;
    juce::MemoryOutputStream stream (bytes, false);
    if (! format.writeImageToStream (image, stream))
        return {};
    // Trims the block to the bytes written; the stream grows it in larger steps and is still alive
    // at the return.
    stream.flush();
    return bytes;
}

bool ComponentSnapshot::writePng (const juce::Image& image, const juce::File& target)
{
    juce::PNGImageFormat png;
    const auto bytes = encode (image, png);
    if (bytes.isEmpty() || target.getFullPathName().isEmpty())
        return false;
    return static_cast<bool> (td::platform::replaceFile (target.getFullPathName().toStdString(), bytes.getData(), bytes.getSize()));
}
} // namespace brightoak

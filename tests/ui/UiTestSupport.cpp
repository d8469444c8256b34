/*
 * Puts the UI tests into a known state and measures what components drew. Fonts are loaded and
 * queued messages run before a component is examined, mouse events are built by hand, and the
 * image helpers compare pixels of a finished snapshot. countPixels relies on coloursNear for its
 * tolerance, and both area helpers clip to the image first, so an area reaching past the edge is
 * allowed.
 */
#include "UiTestSupport.h"

#include "uikit/BrightoakTheme.h"

#include <ThudsmithFonts.h>

namespace juce::detail
{
// The platform's message pump (juce_events); the build forbids modal loops, so tests drive it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace uitest
{
void loadKitFonts()
{
    // The sans data goes first and the mono data second; no bold faces are passed.
    BrightoakTheme::loadEmbeddedTypefaces (ThudsmithFonts::NotoSansJPSubset_ttf, static_cast<size_t> (ThudsmithFonts::NotoSansJPSubset_ttfSize),
                                           ThudsmithFonts::JetBrainsMonoRegular_ttf,
                                           static_cast<size_t> (ThudsmithFonts::JetBrainsMonoRegular_ttfSize));
}

void pumpMessages()
{
    constexpr int maximumMessages = 10000;
    // The limit ends the loop even when handlers keep posting new messages. The argument true
    // makes the call return false on an empty queue instead of waiting for a message.
    for (int i = 0; i < maximumMessages; ++i)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            return;
}

juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> pos, juce::Point<float> pressPos, bool dragged, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    // The target is both the event component and the originator, so both positions are in its
    // coordinates. Event time and press time are the same moment, so no time seems to have passed
    // since the press.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &target, &target, now, pressPos, now, clicks, dragged);
}

::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The tolerance is inclusive: 10 against 13 differs by 3, which passes at tolerance 3 and
    // fails at 2.
    const auto channelOff = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs (static_cast<int> (a) - static_cast<int> (b)) > tolerance; };
    if (channelOff (actual.getAlpha(), expected.getAlpha()) || channelOff (actual.getRed(), expected.getRed())
        || channelOff (actual.getGreen(), expected.getGreen()) || channelOff (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not near " << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

juce::Colour blend (juce::Colour background, juce::Colour colour)
{
    // The opacity is the alpha of colour itself: half-transparent white over black gives a mid
    // grey.
    return background.overlaidWith (colour);
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    // An area wholly outside the image becomes empty here, so the count is 0.
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (coloursNear (image.getPixelAt (x, y), colour, tolerance))
                ++count;
    return count;
}
juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best;
    // Starting below zero lets even a black pixel, with sum 0, become the first best. Ties keep
    // the earlier pixel in row order, and an empty area returns the default transparent colour.
    int bestSum = -1;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int sum = c.getRed() + c.getGreen() + c.getBlue();
            if (sum > bestSum)
            {
                bestSum = sum;
                best = c;
            }
        }
    return best;
}
} // namespace uitest

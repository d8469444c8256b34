/*
 * Draws a column whose height follows a depth value, overlays marks for recent hit offsets, and
 * turns mouse height into parameter changes. The setters and pushOffset store state and ask for a
 * repaint; paint lets the supplier overwrite depth and manual flag first, then layers column,
 * caption, band and marks. The mouse methods write only to the two parameters and never to the
 * displayed depth, so a drag shows once the supplier or a setter brings the new state back.
 */
#include "AxisBar.h"

#include "BrightoakTheme.h"

namespace brightoak::flux
{
namespace
{
constexpr float headroom = 6.0f; // pixels kept free above a full column
constexpr float topEdgeBrighten = 0.4f;
constexpr float topEdgeHeight = 2.0f;
constexpr juce::uint8 bandAlpha = 0x1a;
constexpr float newestMarkHeight = 2.0f;
constexpr float olderMarkAlpha = 0.55f;
constexpr float olderMarkFade = 0.06f; // alpha lost per hit of age
constexpr float olderMarkLeft = 0.2f;
constexpr float olderMarkWidth = 0.6f;
constexpr float axisTop = 100.0f; // the axis parameter's value at the top edge
constexpr float captionFontHeight = 12.0f;
constexpr int captionBottomSpace = 16;
constexpr int captionHeight = 14;
} // namespace

AxisBar::AxisBar() = default;

void AxisBar::setParameters (juce::RangedAudioParameter* axis, juce::RangedAudioParameter* manualSwitch)
{
    axisParameter = axis;
    manualParameter = manualSwitch;
}

void AxisBar::setCaption (const juce::String& newCaption)
{
    if (caption == newCaption)
        return;
    caption = newCaption;
    repaint();
}

void AxisBar::setDepth (float newDepth)
{
    if (juce::exactlyEqual (depth, newDepth))
        return;
    depth = newDepth;
    repaint();
}

void AxisBar::setManual (bool isManual)
{
    if (manual == isManual)
        return;
    manual = isManual;
    repaint();
}

void AxisBar::pushOffset (float offset)
{
    // The index starts at -1, so the first hit lands in slot 0; after slot 7 it wraps to 0 and
    // overwrites the oldest entry.
    newestIndex = (newestIndex + 1) % ringSize;
    offsets[static_cast<size_t> (newestIndex)] = offset;
    offsetCount = juce::jmin (offsetCount + 1, ringSize);
    repaint();
}

void AxisBar::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    g.fillAll (backgroundColour);

    // The supplier writes straight into the members. Going through setDepth or setManual here
    // would request another repaint from inside paint.
    if (stateSupplier)
        stateSupplier (depth, manual);

    // Depth 1 stops 6 pixels below the top. At height 106 the usable part is 100, so depth 0.5
    // gives a column of 50 with its top at y = 56.
    const float usable = h - headroom;
    const float column = usable * depth;
    const auto columnColour = manual ? manualColour : followColour;
    g.setColour (columnColour);
    g.fillRect (juce::Rectangle<float> (0.0f, h - column, w, column));
    g.setColour (columnColour.brighter (topEdgeBrighten));
    g.fillRect (juce::Rectangle<float> (0.0f, h - column, w, topEdgeHeight));

    if (caption.isNotEmpty())
    {
        g.setColour (captionColour);
        g.setFont (BrightoakTheme::monoFont (captionFontHeight));
        g.drawText (caption, juce::Rectangle<int> (0, getHeight() - captionBottomSpace, getWidth(), captionHeight), juce::Justification::centred,
                    false);
    }

    const int n = offsetCount;
    if (n <= 0)
        return;

    float largest = 0.0f;
    float smallest = 1.0f;
    for (int i = 0; i < n; ++i)
    {
        // The ring keeps signed offsets; only the drawing drops the sign, so -0.3 and 0.3 share
        // one level.
        const float magnitude = std::abs (offsets[static_cast<size_t> (i)]);
        largest = juce::jmax (largest, magnitude);
        smallest = juce::jmin (smallest, magnitude);
    }

    // Same scale as the column, so an offset of 0.5 lines up with depth 0.5. Magnitudes above 1
    // stay at the headroom line.
    const auto levelOf = [h, usable] (float v) { return h - usable * juce::jlimit (0.0f, 1.0f, v); };
    const float bandTop = levelOf (largest);
    const float bandBottom = levelOf (smallest);
    g.setColour (marksColour.withAlpha (bandAlpha));
    // One hit, or several of equal size, would give a band of no height; it is kept at least 1
    // pixel tall.
    g.fillRect (juce::Rectangle<float> (0.0f, bandTop, w, juce::jmax (bandBottom - bandTop, 1.0f)));

    // Oldest first, so the newest lies on top.
    for (int k = n - 1; k >= 0; --k)
    {
        // Adding ringSize keeps the left side of % from going negative: with the newest in slot 2,
        // age 5 gives 2 - 5 + 8 = 5.
        const int slot = (newestIndex - k + ringSize) % ringSize;
        const float y = levelOf (std::abs (offsets[static_cast<size_t> (slot)]));
        if (k == 0)
        {
            g.setColour (marksColour);
            g.fillRect (juce::Rectangle<float> (0.0f, y - 1.0f, w, newestMarkHeight));
        }
        else
        {
            // The oldest mark, k = 7, still has alpha 0.55 - 0.42 = 0.13. From k = 10 the result
            // would be negative, so a larger ring needs a smaller fade.
            g.setColour (marksColour.withAlpha (olderMarkAlpha - olderMarkFade * static_cast<float> (k)));
            g.fillRect (juce::Rectangle<float> (w * olderMarkLeft, y, w * olderMarkWidth, 1.0f));
        }
    }
}

void AxisBar::mouseDown (const juce::MouseEvent& e)
{
    if (axisParameter == nullptr)
        return;

    if (manualParameter != nullptr)
    {
        manualParameter->beginChangeGesture();
        manualGestureOpen = true;
        manualParameter->setValueNotifyingHost (manualParameter->convertTo0to1 (1.0f));
    }

    // The gesture must be open before mouseDrag sends the first value. Calling mouseDrag here
    // makes a plain click set the value too.
    axisParameter->beginChangeGesture();
    axisGestureOpen = true;
    mouseDrag (e);
}

void AxisBar::mouseDrag (const juce::MouseEvent& e)
{
    if (axisParameter == nullptr)
        return;

    // A drag can leave the component, so the position is clamped; the minimum height of 1 avoids
    // dividing by zero.
    const float p = juce::jlimit (0.0f, 1.0f, static_cast<float> (e.y) / static_cast<float> (juce::jmax (getHeight(), 1)));
    const auto& range = axisParameter->getNormalisableRange();
    // At height 200, y = 50 gives p = 0.25 and so a value of 75, which is then snapped to the
    // parameter's own steps.
    const float value = range.snapToLegalValue ((1.0f - p) * axisTop);
    axisParameter->setValueNotifyingHost (axisParameter->convertTo0to1 (value));
}

void AxisBar::mouseUp (const juce::MouseEvent&)
{
    // The flags match each end to a begin sent by mouseDown, so a release without an opened
    // gesture ends nothing.
    if (axisGestureOpen && axisParameter != nullptr)
        axisParameter->endChangeGesture();
    if (manualGestureOpen && manualParameter != nullptr)
        manualParameter->endChangeGesture();
    axisGestureOpen = false;
    manualGestureOpen = false;
}
} // namespace brightoak::flux

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A linear fader: recessed track with tick marks, gradient fill and a grooved thumb, horizontal
    or vertical. Bipolar faders fill from the track's centre and mark it. Other slider styles fall
    back to the stock drawing. Message thread only. */
class BrightoakSlider : public juce::Slider
{
public:
    /** Linear vertical without a text box; the owner may switch it to linear horizontal. Message thread. */
    explicit BrightoakSlider (juce::Colour accent);

    /** Fill from the centre and draw the centre line; repaints only on a change. Message thread. */
    void setBipolar (bool shouldBeBipolar);
    bool isBipolar() const noexcept { return bipolar; }

    juce::Colour getAccentColour() const noexcept { return accent; }

    void paint (juce::Graphics&) override;

private:
    void paintHorizontal (juce::Graphics&, juce::Rectangle<float> bounds, float position) const;
    void paintVertical (juce::Graphics&, juce::Rectangle<float> bounds, float position) const;

    juce::Colour accent;
    bool bipolar = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrightoakSlider)
};

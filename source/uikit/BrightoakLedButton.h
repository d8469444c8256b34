#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle tile with a round LED at its left and a caption after it; the LED lights (with a soft
    glow) while the toggle state is on. Two looks: the standard tile and the panel look.
    Message thread only. */
class BrightoakLedButton : public juce::Button
{
public:
    enum Style
    {
        standardStyle = 0,
        panelStyle = 1
    };

    /** name becomes the component name and button text; caption is what the tile shows. Message thread. */
    BrightoakLedButton (const juce::String& name, const juce::String& caption);

    /** Colour of the lit LED and tint of the lit fill; repaints. Message thread. */
    void setLedColour (juce::Colour colour);

    /** The lit colour: the one set, or lime 0xffc5f636. */
    juce::Colour getLedColour() const noexcept;

    /** standardStyle or panelStyle; the owner sets it before the first paint. The panel look draws
        the button text when there is one, else the caption. Message thread. */
    void setStyle (int newStyle);
    int getStyle() const noexcept { return style; }

    const juce::String& getCaption() const noexcept { return caption; }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void paintStandard (juce::Graphics&, bool hot, bool down);
    void paintPanel (juce::Graphics&, bool hot, bool down);

    juce::String caption;
    juce::Colour ledColour;
    bool ledColourSet = false;
    int style = standardStyle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrightoakLedButton)
};

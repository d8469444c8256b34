#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A flat dark tile with a centred caption and a "selected" flag set by its owner (page tabs,
    option pairs, solo tiles, one-shot actions). Selected and enabled, it takes a tinted fill and
    an accent outline; clicking never changes the flag. Message thread only. */
class BrightoakSelectButton : public juce::Button
{
public:
    /** name becomes the component name and button text; caption is what the tile shows. Message thread. */
    BrightoakSelectButton (const juce::String& name, const juce::String& caption);

    /** Stores the flag; repaints only on a change. Message thread. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** Tint of the selected fill and colour of the selected outline; repaints. Message thread. */
    void setAccentColour (juce::Colour colour);

    void setCaption (const juce::String& newCaption);
    const juce::String& getCaption() const noexcept { return caption; }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String caption;
    bool selected = false;
    juce::Colour accent;
    bool accentSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrightoakSelectButton)
};

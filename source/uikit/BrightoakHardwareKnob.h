#pragma once

#include "BrightoakKnob.h"

/** A BrightoakKnob drawn as hardware: a track ring, a value arc (gradient segments or one solid
    stroke), a metallic bezel, a shaded cap with a pointer line and the value text on the cap.
    When disabled it draws either a plain dark disc or, with dimming on, the whole knob at half
    opacity with the value text at full opacity. Message thread only. */
class BrightoakHardwareKnob : public BrightoakKnob
{
public:
    /** Constructor flag bits. */
    enum Flags : unsigned
    {
        segmentedArc = 1u << 0,
        bezelRing = 1u << 1
    };

    /** The look, fixed at construction except for dimWhenDisabled. Lengths in pixels. */
    struct Style
    {
        juce::Colour trackColour { 0xff26303b };
        juce::Colour trackColourDisabled { 0xff1f262f };
        juce::Colour capLight { 0xff2a323c };
        juce::Colour capDark { 0xff141a21 };
        juce::Colour capOutline { 0xff3a4450 };
        juce::Colour disabledDisc { 0xff12171d };
        juce::Colour disabledDiscOutline { 0xff262e38 };
        juce::Colour pointerColour { 0xffe8e8e8 };
        juce::Colour valueTextColour { 0xffe8e8e8 };
        float arcWidth = 6.0f;
        float inset = 8.0f;
        float capRatio = 0.78f;
        float textRatio = 0.42f;
        bool segmentedArc = false;
        bool bezelRing = false;
        bool dimWhenDisabled = false;
        float fadedOpacity = 0.5f;
        juce::Colour fadedTextColour { 0xff9aa3ad };
        juce::Colour bezelLight { 0xff8e98a3 };
        juce::Colour bezelMiddle { 0xff4a535d };
        juce::Colour bezelDark { 0xff232a33 };
    };

    /** As BrightoakKnob; flags: bit 0 segmented arc, bit 1 bezel ring. Message thread. */
    BrightoakHardwareKnob (int colourGroup, int valueFormat, unsigned constructorFlags);

    /** Draw the whole knob faded when disabled instead of the disabled look. Message thread. */
    void setDimWhenDisabled (bool shouldDim);

    const Style& getStyle() const noexcept { return style; }

    void paint (juce::Graphics&) override;

private:
    void drawKnob (juce::Graphics&, juce::Rectangle<float> bounds, bool enabledLook, juce::Colour textColour);
    void drawValueArc (juce::Graphics&, juce::Point<float> centre, float radius, float a, float o);
    void drawValueText (juce::Graphics&, juce::Point<float> centre, float radius, juce::Colour colour) const;

    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrightoakHardwareKnob)
};

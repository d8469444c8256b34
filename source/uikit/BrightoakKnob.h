#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A rotary knob with a value arc in its accent colour, a built-in value-text format and typed
    value entry: a double-click opens an inline text field in the knob's parent, which commits on
    Return, focus loss or a click anywhere else and cancels on Escape.

    Keeps the stock slider's value model, attachment, dragging and tooltips. Message thread only. */
class BrightoakKnob : public juce::Slider
{
public:
    /** Built-in value-text formats (the constructor's valueFormat). */
    enum ValueFormat
    {
        plainNumber = 0,  ///< integer when within 0.05 of one, else 1 decimal
        milliseconds = 1, ///< "12 ms"
        percent = 2,      ///< "40 %"
        decibels = 3,     ///< "+1.5 dB"
        hertz = 4,        ///< "440 Hz", below 10 Hz "2.50 Hz"
        twoDecimals = 5,  ///< "0.25"
        noteValue = 6,    ///< index 0 … 8 into "1/1" … "1/16T"
        rangePercent = 7, ///< percent of the range: "25%"
        signedPercent = 8 ///< percent of the positive or negative end: "+50%", "-50%"
    };

    /** Watches the whole desktop for a press outside the open inline editor, which commits it. */
    class GlobalClickListener final : public juce::MouseListener
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;

        BrightoakKnob* knob = nullptr;
        juce::TextEditor* editor = nullptr;
    };

    /** colourGroup picks the accent (table in accentForGroup); valueFormat picks the built-in
        text. Message thread. */
    BrightoakKnob (int colourGroup, int valueFormat);
    ~BrightoakKnob() override;

    /** The accent of a colour group: 1 amber, 2 cyan, 3 slate, 4 violet, 5 teal, 6 dim blue-grey,
        anything else lime. */
    static juce::Colour accentForGroup (int colourGroup);

    /** The built-in text of value v on the range [minimum, maximum] in the given format. */
    static juce::String formatValue (int valueFormat, double v, double minimum, double maximum);

    /** Replaces the value formatter (empty = built-in format) and repaints. Message thread. */
    void setValueFormatter (std::function<juce::String (double)> formatter);

    /** An accent that replaces the group colour while its alpha is not 0; shown at the next
        repaint. Message thread. */
    void setAccentOverride (juce::Colour colour) noexcept { accentOverride = colour; }

    /** A value-text colour used while its alpha is not 0; shown at the next repaint. Message thread. */
    void setValueTextColour (juce::Colour colour) noexcept { valueTextOverride = colour; }
    juce::Colour getValueTextColour() const noexcept { return valueTextOverride; }

    /** The override when set, else the group colour. Message thread. */
    juce::Colour getAccentColour() const noexcept;

    /** The formatter's text for the current value, or the built-in format. Message thread. */
    juce::String getValueText() const;

    int getColourGroup() const noexcept { return colourGroup; }
    int getValueFormat() const noexcept { return valueFormat; }

    /** True while the inline value editor is open. Message thread. */
    bool isEditingValue() const noexcept { return editing; }

    void paint (juce::Graphics&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

protected:
    /** Angles (radians, clockwise from 12 o'clock) of the current value and of the arc's origin:
        the value 0 when the range reaches below 0, else the rotary start. */
    float valueAngle();
    float originAngle();

    /** The inline editor's font: the embedded mono typeface at 12 when loaded, else the default font. */
    static juce::Font entryFont();

    /** Closes the inline editor; on commit, its leading number clamped to the range becomes the
        value (asynchronous change notification). */
    void closeValueEditor (bool commit);

    /** The desktop listener; reachable by subclasses so tests can deliver a click elsewhere. */
    GlobalClickListener clickListener;

private:
    float angleOfProportion (double proportion) const;

    int colourGroup;
    int valueFormat;
    juce::Colour accentOverride { 0x00000000 };
    juce::Colour valueTextOverride { 0x00000000 };
    std::function<juce::String (double)> valueFormatter;
    bool editing = false;
    std::unique_ptr<juce::TextEditor> valueEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrightoakKnob)
};

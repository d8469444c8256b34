/*
 * Builds one knob per row of the knob table, binds it to its parameter and keeps the two together
 * in one list. A page takes the knobs of its own number with addTo and has their captions painted
 * beneath them, while the drag readout searches the whole list. The list keeps the table's order,
 * which is therefore also the order in which a page receives its knobs.
 */
#include "KnobBank.h"

#include "EditorDrawing.h"

namespace td::ui
{
KnobBank::KnobBank (juce::AudioProcessorValueTreeState& tree, std::function<juce::String()> kickNote)
{
    knobs.reserve (layout::knobs.size());
    for (const auto& spec : layout::knobs)
    {
        const auto colour = sectionColour (spec.section);
        constexpr int hardwareColourGroup = 2;
        auto knob = std::make_unique<BrightoakHardwareKnob> (hardwareColourGroup, BrightoakKnob::plainNumber,
                                                             BrightoakHardwareKnob::segmentedArc | BrightoakHardwareKnob::bezelRing);
        knob->setAccentOverride (colour);
        knob->repaint();
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        const auto id = params::idOf (spec.parameter);
        knob->setName (id);
        knob->setComponentID (id);

        const auto& row = spec.parameter.spec();
        if (row.text == params::TextRule::note)
        {
            // The slider's value is ignored: the text comes from kickNote, so it can change
            // without the knob moving, and whoever changes the note has to repaint the knob.
            knob->setValueFormatter ([kickNote] (double) { return kickNote(); });
            knob->setValueTextColour (colour);
        }
        else
        {
            // row is captured by reference, so the parameter's spec has to outlive the knob.
            knob->setValueFormatter ([&row] (double x) { return params::compactText (row, x); });
        }
        knob->setDimWhenDisabled (true);
        knob->setBounds (spec.x, spec.y, layout::knobSize, layout::knobSize);

        auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, *knob);
        // Entry declares the attachment after the knob, so the attachment is destroyed first and
        // detaches from a slider that still exists.
        knobs.push_back ({ std::move (knob), std::move (attachment), spec.caption, spec.parameter, colour, spec.page });
    }
}

void KnobBank::addTo (juce::Component& pageComponent, int page)
{
    for (auto& entry : knobs)
        if (entry.page == page)
            pageComponent.addAndMakeVisible (*entry.knob);
}

void KnobBank::paintCaptions (juce::Graphics& g, int page) const
{
    g.setFont (BrightoakTheme::sansBoldFont (12.0f));
    for (const auto& entry : knobs)
    {
        const auto& knob = *entry.knob;
        if (entry.page != page || ! knob.isVisible())
            continue;
        const bool enabled = knob.isEnabled() && (knob.getParentComponent() == nullptr || knob.getParentComponent()->isEnabled());
        g.setColour (juce::Colour (enabled ? drawing::text : drawing::dimText));
        // The text box reaches 20 pixels past the knob on both sides, so a caption may be wider
        // than its knob; a longer one ends in an ellipsis.
        g.drawText (entry.caption, knob.getX() - 20, knob.getBottom() + 4, knob.getWidth() + 40, 16, juce::Justification::centred, true);
    }
}

juce::String KnobBank::dragReadout() const
{
    // The desktop lists its mouse sources as a new array: asked once, and nothing more unless one drags.
    const auto sources = juce::Desktop::getInstance().getMouseSources();
    for (const auto& source : sources)
    {
        if (! source.isDragging())
            continue;
        const auto* under = source.getComponentUnderMouse();
        // Component pointers are compared, so a drag over anything but a knob of the bank moves on
        // to the next source and, after the last, to the empty string.
        for (const auto& entry : knobs)
            if (under == entry.knob.get())
                return entry.knob->getHelpText() + "  " + entry.knob->getTextFromValue (entry.knob->getValue());
    }
    return {};
}
} // namespace td::ui

/*
 * Builds three sliders from a layout table and binds each to its parameter through an attachment.
 * The same index selects the table row, slider, attachment and cached readout throughout. Fixed
 * text is drawn by paintBackdrop() and changing values by paint(), while tick() compares readout
 * texts to decide which small areas need repainting.
 */
#include "SubFootStrip.h"

#include "EditorDrawing.h"
#include "InterfaceLanguage.h"
#include "ValueTexts.h"

#include "core/ParameterLayout.h"
#include "uikit/BrightoakTheme.h"

namespace td::ui
{
using namespace drawing;

// The member arrays hold three entries and are indexed alongside this table, so a row added there
// must be matched in the header.
static_assert (std::tuple_size_v<decltype (layout::subFootSliders)> == 3);

SubFootStrip::SubFootStrip (juce::AudioProcessorValueTreeState& tree)
    : Section ("subFootStrip")
{
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& spec = layout::subFootSliders[i];
        sliders[i] = std::make_unique<BrightoakSlider> (sectionColour (SectionName::leftFoot));
        auto& slider = *sliders[i];
        slider.setBipolar (spec.centred);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        const auto id = params::idOf (spec.parameter);
        slider.setName (id);
        addAndMakeVisible (slider);
        slider.setBounds (spec.bounds.rect());
        // The attachment keeps a reference to the slider, so the slider must outlive it. Members
        // are destroyed in reverse order of declaration, which removes the attachments before the
        // sliders.
        attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, slider);
    }
}

void SubFootStrip::paintBackdrop (juce::Graphics& g) const
{
    drawPanel (g, layout::subFootPanel);
    drawText (g, language::pick ("The left foot on B0: how it differs from MAIN FOOT (C1)", "B0 のキーで鳴る左足。MAIN FOOT（C1）との違いを付けます"),
              layout::subFootIntro, BrightoakTheme::sansFont (12.0f), juce::Colour (dimText), juce::Justification::topLeft, true);

    for (const auto& spec : layout::subFootSliders)
    {
        const auto& b = spec.bounds;
        // The caption sits above its slider with a gap of 2: for a slider at y = 100 it covers 84
        // to 98.
        drawText (g, spec.caption, { b.x + 6, b.y - 16, 70, 14 }, BrightoakTheme::sansBoldFont (12.0f), juce::Colour (dimText),
                  juce::Justification::topLeft);
    }
}

juce::String SubFootStrip::readoutText (size_t index) const
{
    // Reads the slider, which the attachment keeps in step with the parameter, so automation
    // reaches the readout too.
    return params::compactText (layout::subFootSliders[index].parameter.spec(), sliders[index]->getValue());
}

void SubFootStrip::paint (juce::Graphics& g)
{
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        drawText (g, readoutText (i), layout::subFootReadout (layout::subFootSliders[i]), BrightoakTheme::monoFont (12.0f), juce::Colour (text),
                  juce::Justification::topRight);
    }
}

void SubFootStrip::tick()
{
    // While hidden, the cached texts are left as they are; the first tick after the strip shows
    // again finds the differences and repaints them.
    if (! isOnShownPage())
        return;
    for (size_t i = 0; i < sliders.size(); ++i)
        if (auto now = readoutText (i); now != shownReadouts[i])
        {
            // The cache serves only this comparison; paint() formats the value afresh.
            shownReadouts[i] = std::move (now);
            repaint (layout::subFootReadout (layout::subFootSliders[i]).rect());
        }
}

void SubFootStrip::describe (const std::function<void (juce::Component&, const juce::String&)>& describeOne)
{
    for (size_t i = 0; i < sliders.size(); ++i)
        describeOne (*sliders[i], juce::String ("SUB FOOT ") + layout::subFootSliders[i].caption);
}
} // namespace td::ui

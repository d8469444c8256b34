/*
 * Carries the workings common to the pages: it hosts its knobs from the shared bank, makes LED
 * buttons from table rows, fills combo boxes and ties both to the parameter tree. A derived page
 * registers its parts through the add methods, and resized and tick then run through the sections
 * in that order. Buttons and attachments are owned here, while combo boxes and sections are held
 * by reference or pointer and belong to the caller.
 */
#include "Page.h"

#include "SectionColours.h"

#include "core/ThudsmithAudioProcessor.h"

namespace td::ui
{
namespace
{
constexpr int sixthTick = 6;
} // namespace

Page::Page (const juce::String& name, ThudsmithAudioProcessor& p, KnobBank& bank, int page, layout::Box liveArea)
    : Section (name),
      processor (p),
      knobs (bank),
      pageIndex (page),
      live (liveArea)
{
    knobs.addTo (*this, pageIndex);
}

void Page::addToggles (std::span<const layout::ToggleSpec> rows)
{
    for (const auto& row : rows)
    {
        toggles.push_back (std::make_unique<BrightoakLedButton> (params::idOf (row.parameter), row.caption));
        auto& button = *toggles.back();
        button.setStyle (BrightoakLedButton::panelStyle);
        button.setButtonText ({});
        button.setLedColour (sectionColour (row.section));
        button.setClickingTogglesState (true);
        addAndMakeVisible (button);
        button.setBounds (row.bounds.rect());
        buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.getParameterTree(),
                                                                                                             params::idOf (row.parameter), button));
    }
}

void Page::addCombo (juce::ComboBox& box, const layout::ComboSpec& spec)
{
    for (int i = 0; i < params::choiceCount (spec.parameter); ++i)
    {
        const auto name = params::choiceName (spec.parameter, i);
        // Item ids start at 1 because a JUCE combo box uses id 0 for "nothing selected"; choice 0
        // therefore gets id 1.
        box.addItem (juce::String (name.data(), name.size()), i + 1);
    }
    addAndMakeVisible (box);
    box.setBounds (spec.bounds.rect());
    const auto id = params::idOf (spec.parameter);
    box.setName (id);
    // The attachment selects the parameter's current choice as it is created, so the items must
    // already be in the box.
    comboAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.getParameterTree(), id, box));
}

void Page::addSection (Section& section)
{
    addAndMakeVisible (section);
    // Only the pointer is kept, so the section must live as long as the page is resized and
    // ticked.
    sections.push_back (&section);
}

void Page::describe (const Describe& describeOne)
{
    for (const auto& entry : knobs.entries())
        if (entry.page == pageIndex)
            describeOne (*entry.knob, entry.caption);
    for (auto& button : toggles)
        describeOne (*button, button->getCaption());
}

void Page::resized()
{
    // A section covers the whole page, which lets it use the page's layout coordinates unchanged.
    for (auto* section : sections)
        section->setBounds (getLocalBounds());
}

void Page::paint (juce::Graphics& g)
{
    paintLive (g);
    knobs.paintCaptions (g, pageIndex);
}

void Page::tick()
{
    for (auto* section : sections)
        section->tick();
    // The counter is raised before the test, so the first repaint falls on tick 6, the next on
    // tick 12.
    if (++tickCount % sixthTick == 0)
        repaint (live.rect().getIntersection (getLocalBounds()));
}
} // namespace td::ui

/*
 * Connects four solo buttons to a shared atomic mask. A click changes one layer's bit in a
 * compare-and-exchange loop, which keeps changes made to the other bits meanwhile, and then show()
 * sets all four buttons from the resulting mask. The buttons are thus views of the mask, not a
 * second copy of the state.
 */
#include "SoloStrip.h"

#include "EditorLayout.h"
#include "SectionColours.h"

namespace td::ui
{
SoloStrip::SoloStrip (std::atomic<int>& processorSoloMask)
    : Section ("soloStrip"),
      mask (processorSoloMask)
{
    body.setAccentColour (sectionColour (SectionName::kick));
    sub.setAccentColour (sectionColour (SectionName::sub));
    beater.setAccentColour (sectionColour (SectionName::beater));
    body.onClick = [this] { toggle (SoloLayer::body); };
    sub.onClick = [this] { toggle (SoloLayer::sub); };
    beater.onClick = [this] { toggle (SoloLayer::beater); };

    sample.setStyle (BrightoakLedButton::panelStyle);
    sample.setButtonText ({});
    sample.setLedColour (sectionColour (SectionName::sample));
    // The button flips its own state before onClick runs, so sampleClicked() reads the state the
    // user asked for.
    sample.setClickingTogglesState (true);
    sample.onClick = [this] { sampleClicked(); };

    for (auto* button : std::initializer_list<juce::Component*> { &body, &sub, &beater, &sample })
        addAndMakeVisible (*button);
}

void SoloStrip::showPage (int page)
{
    body.setVisible (page == layout::mainPage);
    for (auto* button : std::initializer_list<juce::Component*> { &sub, &beater, &sample })
        button->setVisible (page == layout::editPage);
}

void SoloStrip::resized()
{
    body.setBounds (layout::bodySolo.rect());
    sub.setBounds (layout::subSolo.rect());
    beater.setBounds (layout::beaterSolo.rect());
    sample.setBounds (layout::sampleSolo.rect());
}

void SoloStrip::describe (const std::function<void (juce::Component&, const juce::String&)>& describeOne)
{
    describeOne (sample, sample.getCaption());
    describeOne (body, "Body solo");
    describeOne (sub, "Sub solo");
    describeOne (beater, "Beater solo");
}

void SoloStrip::toggle (SoloLayer layer)
{
    int current = mask.load();
    // A failed exchange reloads current with the mask's latest value, so the next attempt toggles
    // that value and not a stale one.
    while (! mask.compare_exchange_weak (current, SoloMask { current }.toggled (layer).bits))
    {
    }
    // After success current still holds the old mask; toggling it once more yields the value just
    // stored.
    show (SoloMask { current }.toggled (layer));
}

void SoloStrip::sampleClicked()
{
    const bool on = sample.getToggleState();
    int current = mask.load();
    SoloMask wanted;
    // Sets the bit to the button's state rather than flipping it, so a retry cannot invert the
    // user's choice.
    do
        wanted = SoloMask { current }.with (SoloLayer::sample, on);
    while (! mask.compare_exchange_weak (current, wanted.bits));
    show (wanted);
}

void SoloStrip::show (SoloMask shown)
{
    body.setSelected (shown.has (SoloLayer::body));
    sub.setSelected (shown.has (SoloLayer::sub));
    beater.setSelected (shown.has (SoloLayer::beater));
    // Sent without notification, so refreshing the display does not count as another click.
    sample.setToggleState (shown.has (SoloLayer::sample), juce::dontSendNotification);
}
} // namespace td::ui

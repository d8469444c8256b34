/*
 * Puts together the kick, flux and phrase controls of one page and keeps them in step with the
 * processor by polling. Panels and fixed captions are drawn by paintBackdrop and changing texts by
 * paintLive. On each tick the current note and the presence of a sample are looked up again, so a
 * change made elsewhere shows up without a callback.
 */
#include "MainPage.h"

#include "EditorDrawing.h"
#include "KickPitch.h"

#include "core/ThudsmithAudioProcessor.h"

namespace td::ui
{
using namespace drawing;

namespace
{
constexpr float dimmedGraftAlpha = 0.45f;
} // namespace

MainPage::MainPage (ThudsmithAudioProcessor& p, KnobBank& bank)
    : Page ("mainPage", p, bank, layout::mainPage, layout::mainLiveArea),
      graftView (p),
      fluxScope (p),
      phraseDisplay (p)
{
    graftView.setName ("graftView");
    addAndMakeVisible (graftView);
    sampleClear.setAccentColour (sectionColour (SectionName::sample));
    // A null sample means none is loaded. The button hides and the graft knob dims at the next
    // tick, when updateSampleControls finds the sample gone.
    sampleClear.onClick = [this] { processor.setLoadedSample (nullptr); };
    addAndMakeVisible (sampleClear);

    addToggles (layout::mainToggles);
    // Sections are ticked in the order they are added, so the flux scope comes before the phrase
    // display.
    addSection (fluxScope);
    addToggles (layout::phraseToggles);
    addCombo (quantizeBox, layout::phraseCombos[0]);
    addCombo (zoneBox, layout::phraseCombos[1]);
    addSection (phraseDisplay);
    // Sets the button and the graft knob to the present state at once instead of leaving them
    // until the first tick.
    updateSampleControls();
}

void MainPage::resized()
{
    Page::resized();
    graftView.setBounds (layout::graftView.rect());
    sampleClear.setBounds (layout::sampleClear.rect());
}

void MainPage::describe (const Describe& describeOne)
{
    Page::describe (describeOne);
    describeOne (graftView, "Graft view");
    describeOne (sampleClear, "Remove sample");
    for (int axis = 0; axis < layout::fluxAxisCount; ++axis)
        describeOne (fluxScope.bar (axis), "Flux scope");
    describeOne (quantizeBox, "QUANTIZE");
    describeOne (zoneBox, "ZONE");
    phraseDisplay.describe (describeOne);
}

void MainPage::paintBackdrop (juce::Graphics& g) const
{
    for (const auto& panel : layout::mainPanels)
        drawPanel (g, panel);

    drawText (g, "BODY", layout::bodyCaption, BrightoakTheme::sansBoldFont (14.0f), sectionColour (SectionName::kick).brighter (0.2f),
              juce::Justification::topLeft);
    fluxScope.paintBackdrop (g);
    drawText (g, "QUANTIZE", layout::quantizeCaption, BrightoakTheme::sansFont (12.0f), juce::Colour (dimText), juce::Justification::topLeft);
    drawText (g, "ZONE", layout::zoneCaption, BrightoakTheme::sansFont (12.0f), juce::Colour (dimText), juce::Justification::topLeft);
}

void MainPage::paintLive (juce::Graphics& g) const
{
    drawText (g, juce::String (std::lround (shownKickFrequency (processor))) + " Hz", layout::kickFrequencyLine, BrightoakTheme::monoFont (12.0f),
              juce::Colour (text), juce::Justification::centred, true);
    drawText (g, currentAutoTuneMessage (processor), layout::mainAutoTuneLine, BrightoakTheme::sansFont (12.0f), juce::Colour (dimText),
              juce::Justification::centred, true);
}

void MainPage::tick()
{
    graftView.refresh();
    updateKickNote();
    updateSampleControls();
    Page::tick();
}

void MainPage::updateKickNote()
{
    const auto note = noteNameFor (shownKickFrequency (processor));
    // Without a change of name nothing is repainted: 55 Hz and 56 Hz both round to note 33, "A0".
    // The line in Hz does not depend on this, as the page repaints its live area on its own
    // rhythm.
    if (note == kickNoteText)
        return;
    kickNoteText = note;
    // A held key changes the note but not the parameter, so the slider has no value change of its
    // own to repaint for.
    knobs.forEachOf ("kick_tune"_param, [] (auto& knob) { knob.repaint(); });
    repaint (layout::kickNoteArea.rect().getIntersection (getLocalBounds()));
}

void MainPage::updateSampleControls()
{
    const bool hasSample = processor.getLoadedSample() != nullptr;
    sampleClear.setVisible (hasSample);
    // Component alpha is kept in 8 bits; setAlpha repaints only when that changes.
    const float alpha = hasSample ? 1.0f : dimmedGraftAlpha;
    // forEachOf reaches the knobs of this parameter on other pages as well. Alpha changes only how
    // they look; they can still be turned.
    knobs.forEachOf ("sample_graft"_param, [alpha] (auto& knob) { knob.setAlpha (alpha); });
}
} // namespace td::ui

/*
 * Builds the detail page, paints its panels, captions and transport mark, and keeps the seed box
 * in step with the global_seed parameter. The parameter holds the seed: tick() copies it into the
 * label, and seedTyped() writes a typed number back. The dice button only forwards its click
 * through onDice, so the owner decides how a roll is made and recorded. Painting is split:
 * paintBackdrop() draws fixed captions and panels, paintLive() reads the processor's state each
 * time, and paintOverChildren() adds what the dice button would otherwise cover.
 */
#include "EditPage.h"

#include "EditorDrawing.h"
#include "KickPitch.h"

#include "core/ThudsmithAudioProcessor.h"

namespace td::ui
{
using namespace drawing;

namespace
{
constexpr juce::uint32 idleMark = 0xff5c6672;
// global_seed and phrase_seed share their range (0 … 9999); both come from the table.
constexpr int seedCount = static_cast<int> ("global_seed"_param.spec().maximum) + 1;
// seedCount comes from global_seed alone, so the build stops if the two maxima ever part.
static_assert ("phrase_seed"_param.spec().maximum == "global_seed"_param.spec().maximum);

// Pads with zeros to four digits, so 42 shows as 0042.
juce::String seedText (int seed)
{
    return juce::String (seed).paddedLeft ('0', 4);
}

// Turns the outline into a shape of 4 px dashes and 3 px gaps, which is why it is filled and not
// stroked. The colour is whatever the caller has set on g.
void drawDashedRoundedRect (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness)
{
    juce::Path outline;
    outline.addRoundedRectangle (r, corner);
    const float dashes[] = { 4.0f, 3.0f };
    juce::Path dashed;
    juce::PathStrokeType (thickness).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
}
} // namespace

EditPage::EditPage (ThudsmithAudioProcessor& p, KnobBank& bank)
    : Page ("editPage", p, bank, layout::editPage, layout::editLiveArea),
      subFootStrip (p.getParameterTree()),
      resoMeter (p)
{
    addSection (subFootStrip);
    addCombo (repeatBox, layout::variationCombos[0]);
    addCombo (timingBox, layout::variationCombos[1]);
    addToggles (layout::sampleToggles);

    // The name is the key under which the editor looks up this control's hint.
    resoMeter.setName ("resoMeter");
    // Clicks pass through, which also keeps the meter out of the keyboard focus order. Its hint
    // still appears, because the editor finds hints by bounds.
    resoMeter.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (resoMeter);

    // A double-click lets users type a seed; the typed number is set as one undo step.
    seedDisplay.setEditable (false, true, false);
    seedDisplay.setText ("0000", juce::dontSendNotification);
    seedDisplay.setFont (BrightoakTheme::monoFont (13.0f));
    seedDisplay.setColour (juce::Label::textColourId, juce::Colour (text));
    // Runs for the user's own edits only: the code here sets the text with dontSendNotification,
    // so showing the parameter never writes it back.
    seedDisplay.onTextChange = [this] { seedTyped(); };
    addAndMakeVisible (seedDisplay);
    seedDice.setAccentColour (sectionColour (SectionName::ember));
    seedDice.onClick = [this]
    {
        // The owner sets onDice after construction, and calling an empty std::function throws.
        if (onDice)
            onDice();
    };
    addAndMakeVisible (seedDice);
    noTransportMark.setName ("noTransport");
    noTransportMark.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (noTransportMark);
}

void EditPage::resized()
{
    Page::resized();
    resoMeter.setBounds (layout::resoMeter.rect());
    seedDisplay.setBounds (layout::seedDisplay.rect());
    seedDice.setBounds (layout::seedDice.rect());
    noTransportMark.setBounds (layout::noTransport.rect());
}

void EditPage::describe (const Describe& describeOne)
{
    Page::describe (describeOne);
    subFootStrip.describe (describeOne);
    describeOne (repeatBox, "REPEAT");
    describeOne (timingBox, "TIMING");
    describeOne (resoMeter, "Reso meter");
    describeOne (seedDisplay, "SEED");
    describeOne (seedDice, "Roll seed");
    describeOne (noTransportMark, "NO TRANSPORT");
}

void EditPage::paintBackdrop (juce::Graphics& g) const
{
    subFootStrip.paintBackdrop (g);
    for (const auto& panel : layout::editPanels)
        drawPanel (g, panel);

    const auto sans = BrightoakTheme::sansFont (12.0f);
    drawText (g, "REPEAT", layout::repeatCaption, sans, juce::Colour (dimText), juce::Justification::topLeft);
    drawText (g, "TIMING", layout::timingCaption, sans, juce::Colour (dimText), juce::Justification::topLeft);
    drawText (g, "SEED", layout::seedCaption, sans, juce::Colour (dimText), juce::Justification::topLeft);
}

void EditPage::paintLive (juce::Graphics& g) const
{
    const auto sans = BrightoakTheme::sansFont (12.0f);
    drawText (g, currentAutoTuneMessage (processor), layout::editAutoTuneLine, sans, juce::Colour (dimText), juce::Justification::topLeft);

    // Read once, so the frame and the text agree within one paint even if the atomic changes
    // meanwhile.
    const bool stopped = processor.published().noTransport.load();
    const auto ember = sectionColour (SectionName::ember);
    g.setColour (stopped ? ember : juce::Colour (idleMark));
    // Half a pixel in on each side keeps the 1 px line inside the bounds.
    drawDashedRoundedRect (g, layout::noTransport.rectF().reduced (0.5f), 4.0f, 1.0f);
    drawText (g, "NO TRANSPORT", layout::noTransport, BrightoakTheme::sansBoldFont (12.0f), stopped ? ember : juce::Colour (dimText),
              juce::Justification::centred);
}

void EditPage::paintOverChildren (juce::Graphics& g)
{
    const auto dice = layout::seedDice.rectF();
    g.setColour (sectionColour (SectionName::ember));
    g.drawRoundedRectangle (dice.getX() + 5.0f, dice.getY() + 5.0f, juce::jmax (dice.getWidth() - 10.0f, 0.0f),
                            juce::jmax (dice.getHeight() - 10.0f, 0.0f), 3.0f, 1.2f);
}

void EditPage::tick()
{
    resoMeter.update();
    Page::tick();
    // While the user types, the parameter's value must not overwrite the unfinished text.
    if (! seedDisplay.isBeingEdited())
    {
        const auto shown = seedText (static_cast<int> (std::lround (processor.getParameterValue ("global_seed"_param))));
        if (seedDisplay.getText() != shown)
            seedDisplay.setText (shown, juce::dontSendNotification);
    }
}

// Takes digits with an optional leading minus; other text puts the parameter's seed back. Numbers
// outside the range are clamped: -5 gives 0 and 12345 gives 9999.
void EditPage::seedTyped()
{
    auto& seed = processor.getParameterObject ("global_seed"_param);
    auto typedText = seedDisplay.getText().trim();
    const bool negative = typedText.startsWithChar ('-');
    const auto unsignedText = negative ? typedText.substring (1) : typedText;
    // Without leading zeros the length tells the size: 00042 becomes 42 and is read as such, not
    // taken for a five-digit number. 0000 becomes empty, which reads as 0.
    const auto digits = unsignedText.trimCharactersAtStart ("0");
    // An empty box or a lone minus would pass the digits test, so emptiness is checked as well.
    if (! (unsignedText.isNotEmpty() && unsignedText.containsOnly ("0123456789")))
    {
        seedDisplay.setText (seedText (static_cast<int> (std::lround (processor.getParameterValue ("global_seed"_param)))),
                             juce::dontSendNotification);
        return;
    }
    // Five digits or more lie above the range whatever they are; parsing them could overflow.
    const int typed = negative ? 0 : (digits.length() > 4 ? seedCount - 1 : digits.getIntValue());
    const int clamped = juce::jlimit (0, seedCount - 1, typed);
    seed.beginChangeGesture();
    seed.setValueNotifyingHost (seed.convertTo0to1 (static_cast<float> (clamped)));
    seed.endChangeGesture();
    // Shows the padded, clamped number at once, so a typed 7 turns into 0007 without waiting for a
    // tick.
    seedDisplay.setText (seedText (clamped), juce::dontSendNotification);
}
} // namespace td::ui

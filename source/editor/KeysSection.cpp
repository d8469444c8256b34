/*
 * Lays out the keybed and draws what surrounds it: the panel, the legend of the feet and the range
 * marks above the keys. The fixed parts are in paintBackdrop, while paint draws the marks, whose
 * PHRASE part can change. tick refreshes the keybed's lights and repaints the labels and marks
 * when the zone or the PHRASE switch differs from what was last shown.
 */
#include "KeysSection.h"

#include "EditorDrawing.h"
#include "InterfaceLanguage.h"

#include "dsp/KeyMap.h"

namespace td::ui
{
using namespace drawing;

KeysSection::KeysSection (ThudsmithAudioProcessor& processor)
    : Section ("keysSection"),
      keybed (processor)
{
    keybed.setName ("keybed");
    addAndMakeVisible (keybed);
}

void KeysSection::resized()
{
    keybed.setBounds (layout::keybed.rect());
}

void KeysSection::paintBackdrop (juce::Graphics& g) const
{
    drawPanel (g, layout::keysPanel);

    const auto sans = BrightoakTheme::sansFont (12.0f);
    g.setColour (sectionColour (SectionName::leftFoot));
    g.fillRect (layout::subFootKeySwatch.rect());
    drawText (g, "B0 SUB FOOT", layout::subFootKeyLegend, sans, juce::Colour (text), juce::Justification::topLeft);
    g.setColour (sectionColour (SectionName::kick));
    g.fillRect (layout::mainFootKeySwatch.rect());
    drawText (g, "C1 MAIN FOOT", layout::mainFootKeyLegend, sans, juce::Colour (text), juce::Justification::topLeft);
}

void KeysSection::paint (juce::Graphics& g)
{
    auto drawRangeMark = [&] (int firstKey, int lastKey, juce::Colour colour, const juce::String& label)
    {
        // Key rectangles are relative to the keybed, so its own position is added below. A range
        // with an end key that is not shown gets no mark.
        const auto a = keybed.keyBounds (firstKey);
        const auto b = keybed.keyBounds (lastKey);
        if (a.isEmpty() || b.isEmpty())
            return;
        const int top = keybed.getY();
        const int left = keybed.getX() + a.getX();
        const int right = keybed.getX() + b.getRight();
        g.setColour (colour);
        // The 2-pixel bar leaves a 2-pixel gap above the keys, and the label ends 2 pixels above
        // the bar.
        g.fillRect (left, top - 4, right - left, 2);
        drawText (g, label, { left, top - 22, right - left, 16 }, BrightoakTheme::sansBoldFont (12.0f), colour, juce::Justification::centred);
    };
    drawRangeMark (keys::firstTuned, keys::lastTuned, sectionColour (SectionName::sub),
                   language::pick ("TUNED (sounds two octaves down)", "TUNED（2 オクターブ下で鳴る）"));
    if (keybed.phraseEnabled())
    {
        const int zone = keybed.phraseZoneStart();
        drawRangeMark (zone, zone + 11, sectionColour (SectionName::phrase), "PHRASE 01-12");
    }
}

void KeysSection::tick()
{
    keybed.updateLitKeys();

    // The keybed's labels and colour strips and the PHRASE range mark above it follow
    // phrase_enable and phrase_zone, whoever changes them (the editor, automation, a preset).
    const int zone = (keybed.phraseEnabled() ? 1 : -1) * keybed.phraseZoneStart();
    // The sign carries the switch: zone 72 is 72 with phrases on and -72 with them off, so one
    // comparison sees both changes. A zone is never 0, so the first tick always repaints.
    if (zone == shownPhraseZone)
        return;
    shownPhraseZone = zone;
    // updateLitKeys repaints only for a changed light, so new labels and strips need this call.
    // The marks lie outside the keybed and are repainted separately.
    keybed.repaint();
    repaint (layout::keyRangeMarks.rect().getIntersection (getLocalBounds()));
}
} // namespace td::ui

// What screen readers and the keyboard see of the keybed: a title per key that follows the PHRASE
// zone and switch, and notes played from the keyboard. Message thread.

#include "Keybed.h"
#include "KeybedAccessibleKey.h"

#include "KickPitch.h"
#include "core/ThudsmithAudioProcessor.h"
#include "dsp/KeyMap.h"
#include "phrase/PhraseGenerator.h"

namespace td::ui
{
juce::String Keybed::accessibleTitle (int note, int zoneStart, bool phraseOn) const
{
    // Tested first, so a PHRASE key keeps its number and phrase name even while PHRASE is off,
    // unlike the painted label. With the zone at 60, note 62 has index 2 and reads PHRASE 03,
    // followed by the name if a spec is found.
    if (isPhraseKey (note, zoneStart))
    {
        const int index = note - zoneStart;
        juce::String title = "PHRASE " + juce::String (index + 1).paddedLeft ('0', 2);
        if (const auto* spec = findPhraseSpec (index))
            title << " " << spec->name;
        if (! phraseOn)
            title << " (PHRASE off)";
        return title;
    }

    const auto name = noteNameOf (note);
    if (note == keys::leftFoot)
        return name + " SUB FOOT";
    if (note == keys::mainFoot)
        return name + " MAIN FOOT";
    if (keys::isTuned (note))
        return name + " TUNED";
    return name + " silent";
}

void Keybed::updateAccessibleKeys()
{
    const int zoneStart = phraseZoneStart();
    const int phraseOn = phraseEnabled() ? 1 : 0;
    if (zoneStart == accessibleZone && phraseOn == accessiblePhraseOn)
        return;

    // The stored zone is -1 until the first call, which sets the titles but does not count as a
    // move.
    const bool zoneMoved = accessibleZone != -1 && zoneStart != accessibleZone;
    accessibleZone = zoneStart;
    accessiblePhraseOn = phraseOn;
    for (int position = 0; position < numKeys; ++position)
    {
        auto& key = *accessibleKeys[static_cast<size_t> (position)];
        // After a move the PHRASE children stand for other notes. Releasing first ends a held note
        // under its old number, before the new title is read out.
        if (zoneMoved)
            key.release();
        key.setTitle (accessibleTitle (noteAtPosition (position, zoneStart), zoneStart, phraseOn != 0));
    }
}

void Keybed::playFromKeyboard (int note, bool noteOn)
{
    // A position outside the strip yields note -1, which is dropped here.
    if (note >= 0)
        processor.pushUiNote (note, noteOn, keyboardVelocity);
}
} // namespace td::ui

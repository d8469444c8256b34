#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ThudsmithAudioProcessor;

namespace td::ui
{
/** The keyboard strip along the bottom of the editor: the 39 keys that mean something to the
    instrument (A0 … B2 and the twelve PHRASE keys), coloured by role, lit for 120 ms after they
    sound, playing notes when clicked (velocity from where the key is hit) and exporting a phrase
    when a PHRASE key is dragged out.

    Each key also has a transparent, mouse-transparent child that screen readers and the keyboard
    see: its title names the note and role, and Space or Return plays it.

    Message thread only. Notes go to the processor's UI note queue; the published stamps, clock and
    playing phrase key are read without locks. */
class Keybed final : public juce::Component
{
public:
    static constexpr int numKeys = 39;
    static constexpr int numWhiteKeys = 23;
    static constexpr int firstNote = 33;     ///< A0
    static constexpr int lastFixedNote = 59; ///< B2; the PHRASE octave follows on screen
    static constexpr int phraseKeys = 12;
    static constexpr double litMilliseconds = 120.0;
    static constexpr int dragThreshold = 8; ///< pixels; the next one starts the export
    static constexpr int keyboardVelocity = 100;

    std::function<void (int)> onKeyHover;   ///< the note under the mouse, −1 on leaving
    std::function<void (int)> onPhraseDrag; ///< phrase index 0 … 11 of a PHRASE key dragged out

    explicit Keybed (ThudsmithAudioProcessor&);
    ~Keybed() override;

    /** First note of the PHRASE octave from phrase_zone: 60, 72 or 84. */
    int phraseZoneStart() const;

    /** Whether the PHRASE keys play phrases (phrase_enable). */
    bool phraseEnabled() const;

    /** The note at display position 0 … 38 for a zone start. */
    static int noteAtPosition (int position, int zoneStart) noexcept;

    /** The key's rectangle in this component, empty for a note that is not shown. */
    juce::Rectangle<int> keyBounds (int note) const;

    /** The note of the key under a point (black keys win), −1 for none. */
    int keyAt (juce::Point<int> point) const;

    /** True for the feet, the tuned keys, and the PHRASE keys while PHRASE is on. */
    bool isKeyActive (int note) const;

    /** Timer tick: lights the keys hit within the last 120 ms and the playing PHRASE key;
        repaints only when a light changed. */
    void updateLitKeys();
    bool isLit (int note) const noexcept { return note >= 0 && note < 128 && lit[static_cast<size_t> (note)]; }

    /** Velocity of a press at y on a key: 40 at its top edge, 127 at its bottom, linear between. */
    static int velocityForPosition (float y, juce::Rectangle<int> key) noexcept;

    static bool isBlackNote (int note) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The accessible child of a shown key, nullptr for other notes (for tests). */
    juce::Component* accessibleKey (int note) const;

private:
    class AccessibleKey;

    bool isPhraseKey (int note) const { return isPhraseKey (note, phraseZoneStart()); }
    static bool isPhraseKey (int note, int zoneStart) noexcept { return note >= zoneStart && note < zoneStart + phraseKeys; }
    juce::Colour roleColour (int note, int zoneStart, bool phraseOn) const;
    juce::String labelOf (int note, int zoneStart, bool phraseOn) const;
    void paintKey (juce::Graphics&, int note, int zoneStart, bool phraseOn) const;
    void updateAccessibleKeys();
    juce::String accessibleTitle (int note, int zoneStart, bool phraseOn) const;
    void playFromKeyboard (int note, bool noteOn);

    ThudsmithAudioProcessor& processor;
    int pressedKey = -1;
    bool dragStarted = false;
    std::array<bool, 128> lit {};

    std::vector<std::unique_ptr<AccessibleKey>> accessibleKeys; // one per display position
    int accessibleZone = -1;
    int accessiblePhraseOn = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Keybed)
};
} // namespace td::ui

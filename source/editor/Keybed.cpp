/*
 * Draws the keyboard strip, turns mouse presses into notes and phrase exports, and shows which
 * keys have just sounded. Work runs over display positions: noteAtPosition gives the note at a
 * position for the current PHRASE zone, displayPosition goes back, and keyBounds derives the
 * rectangle that painting, hit testing and the accessible children share. The zone and the PHRASE
 * switch are read from the processor when needed; updateLitKeys, called regularly, refreshes the
 * lit flags and accessible titles. The pressed key is kept as a note from mouseDown to mouseUp, so
 * the note-off matches the note-on even if the zone moves meanwhile.
 */
#include "Keybed.h"
#include "KeybedAccessibleKey.h"

#include "InterfaceLanguage.h"
#include "KickPitch.h"
#include "SectionColours.h"
#include "core/ThudsmithAudioProcessor.h"
#include "dsp/KeyMap.h"
#include "phrase/PhraseGenerator.h"
#include "uikit/BrightoakTheme.h"

#include <cmath>

namespace td::ui
{
namespace
{
constexpr int leftFootNote = keys::leftFoot;
constexpr int mainFootNote = keys::mainFoot;
constexpr int fixedKeys = Keybed::lastFixedNote - Keybed::firstNote + 1; // 27

const juce::Colour activeWhite (0xffe8e8ee);
const juce::Colour inactiveWhite (0xffcdcdd6);
const juce::Colour blackKey (0xff15151d);
const juce::Colour idleMainFoot (0xffc8dcf5);
const juce::Colour whiteOutline (0xff9aa3ad);
const juce::Colour darkText (0xff1a1a22);
const juce::Colour lightText (0xffe8e8e8);
const juce::Colour noticeText (0xff5c6672);

// Halves go away from zero, so 83.5 becomes 84 and -2.5 becomes -3. Key edges, velocities and drag
// distances all round this way.
int roundHalfAway (double value) noexcept
{
    return static_cast<int> (std::lround (value));
}

/** White keys before each display position; the PHRASE octave always starts on a C, so the
    pattern does not depend on the zone. */
constexpr std::array<int, Keybed::numKeys> whiteKeysBefore()
{
    std::array<int, Keybed::numKeys> counts {};
    int whites = 0;
    for (int position = 0; position < Keybed::numKeys; ++position)
    {
        // Stored before the key itself is counted: A0 gets 0, A#0 and B0 both get 1, C1 gets 2 and
        // the first PHRASE key, position 27, gets 16. A black key therefore holds the index of the
        // white-key boundary it straddles.
        counts[static_cast<size_t> (position)] = whites;
        const int note = position < fixedKeys ? Keybed::firstNote + position : 60 + position - fixedKeys;
        const int pitchClass = note % 12;
        const bool black = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        if (! black)
            ++whites;
    }
    return counts;
}

constexpr auto whiteCounts = whiteKeysBefore();

// The inverse of noteAtPosition. With the zone at 72, note 59 is position 26 and note 72 is
// position 27, while note 60 gives -1 because it is not on screen.
int displayPosition (int note, int zoneStart) noexcept
{
    if (note >= Keybed::firstNote && note <= Keybed::lastFixedNote)
        return note - Keybed::firstNote;
    if (note >= zoneStart && note < zoneStart + Keybed::phraseKeys)
        return fixedKeys + note - zoneStart;
    return -1;
}

juce::String twoDigits (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace

//==============================================================================
Keybed::Keybed (ThudsmithAudioProcessor& p)
    : processor (p)
{
    setOpaque (false);
    // All the children must exist before updateAccessibleKeys runs, since it indexes the vector by
    // display position.
    for (int position = 0; position < numKeys; ++position)
    {
        auto key = std::make_unique<AccessibleKey> (*this, position);
        addAndMakeVisible (*key);
        accessibleKeys.push_back (std::move (key));
    }
    updateAccessibleKeys();
}

Keybed::~Keybed()
{
    // A key still held by the mouse would otherwise sound on after the editor closes. Once a drag
    // has started, mouseDrag has already sent the note-off.
    if (pressedKey >= 0 && ! dragStarted)
        processor.pushUiNote (pressedKey, false, 0);
    // Each child's destructor releases its held note through this keybed, so the children go while
    // the keybed's members are still alive.
    accessibleKeys.clear();
}

int Keybed::phraseZoneStart() const
{
    return processor.getPhraseSettings().zoneBase; // the sequencer's own rule
}

int Keybed::noteAtPosition (int position, int zoneStart) noexcept
{
    if (position < 0 || position >= numKeys)
        return -1;
    return position < fixedKeys ? firstNote + position : zoneStart + position - fixedKeys;
}

bool Keybed::isBlackNote (int note) noexcept
{
    // The second modulo keeps negative notes in 0 to 11: -1 % 12 is -1 in C++, and becomes 11
    // here.
    const int pitchClass = ((note % 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

bool Keybed::phraseEnabled() const
{
    return processor.getParameterValue ("phrase_enable"_param) > 0.5f;
}

juce::Rectangle<int> Keybed::keyBounds (int note) const
{
    const int position = displayPosition (note, phraseZoneStart());
    if (position < 0)
        return {};

    // Each edge is rounded from the unrounded key width, so errors do not add up along the strip.
    // At a width of 1000 a key is about 43.48 wide, and the last white key starts at 22 * 43.48,
    // rounded to 957, and ends at 1000.
    const double keyWidth = static_cast<double> (static_cast<float> (getWidth()) / static_cast<float> (numWhiteKeys));
    const double whitesBefore = whiteCounts[static_cast<size_t> (position)];
    if (! isBlackNote (note))
        return { roundHalfAway (whitesBefore * keyWidth), 0, roundHalfAway (keyWidth), getHeight() };

    // A black key is centred on the boundary between two white keys. With white keys 50 wide, A#0
    // has one white key before it and spans 35 to 65, around the boundary at 50.
    return { roundHalfAway (whitesBefore * keyWidth - 0.3 * keyWidth), 0, roundHalfAway (0.6 * keyWidth), roundHalfAway (0.62 * getHeight()) };
}

int Keybed::keyAt (juce::Point<int> point) const
{
    const int zoneStart = phraseZoneStart();
    // Black keys overlap the white ones, so they are searched first; with one pass in note order,
    // a white key could take a click meant for the black key drawn over it.
    for (const bool black : { true, false })
        for (int position = 0; position < numKeys; ++position)
        {
            const int note = noteAtPosition (position, zoneStart);
            if (isBlackNote (note) == black && keyBounds (note).contains (point))
                return note;
        }
    return -1;
}

bool Keybed::isKeyActive (int note) const
{
    if (keys::isPlayable (note))
        return true;
    return phraseEnabled() && isPhraseKey (note);
}

void Keybed::updateLitKeys()
{
    const int zoneStart = phraseZoneStart();
    const int playingKey = processor.published().playingPhraseKey.load (std::memory_order_relaxed);
    const auto clock = processor.getSampleClock();
    // At least 1, so the division below stays valid while the engine has no sample rate yet.
    const double rate = juce::jmax (processor.getEngineSampleRate(), 1.0);

    std::array<bool, 128> now {};
    for (int position = 0; position < numKeys; ++position)
    {
        const int note = noteAtPosition (position, zoneStart);
        const auto stamp = processor.getNoteOnStamp (note);
        bool on = note == playingKey;
        if (! on && stamp != 0)
        {
            // A stamp is one more than a clock value, which leaves 0 free to mean no note-on. The
            // clock was read before the stamps, so a note may be stamped later than it; jmin then
            // makes the elapsed time 0 and the key lights at once. At 48 kHz a key stays lit for
            // 5760 samples.
            const auto elapsed = clock - juce::jmin (stamp - 1, clock);
            on = static_cast<double> (elapsed) * 1000.0 / rate <= litMilliseconds;
        }
        now[static_cast<size_t> (note)] = on;
    }

    // Comparing whole arrays also catches a lit note that has left the screen with a zone change,
    // because its flag is false in the new array.
    if (now != lit)
    {
        lit = now;
        repaint();
    }

    // Runs on every call, not just when a light changes, because the titles depend on the zone and
    // the PHRASE switch; it returns early when neither has moved.
    updateAccessibleKeys();
}

int Keybed::velocityForPosition (float y, juce::Rectangle<int> key) noexcept
{
    const float height = static_cast<float> (key.getHeight());
    // The proportion is taken within the key's own rectangle, so the shorter black keys cover the
    // full velocity range too. Halfway down gives 0.5 * 87 + 40 = 83.5, sent as 84. A key without
    // height counts as hit at the bottom, which gives 127.
    const float proportion = height <= 0.0f ? 1.0f : juce::jlimit (0.0f, 1.0f, (y - static_cast<float> (key.getY())) / height);
    return juce::jlimit (1, 127, roundHalfAway (proportion * 87.0f + 40.0f));
}

juce::Colour Keybed::roleColour (int note, int zoneStart, bool phraseOn) const
{
    if (note == leftFootNote)
        return sectionColour (SectionName::leftFoot);
    if (note == mainFootNote)
        return sectionColour (SectionName::kick);
    if (keys::isTuned (note))
        return sectionColour (SectionName::sub);
    if (phraseOn && isPhraseKey (note, zoneStart))
        return sectionColour (SectionName::phrase);
    // Transparent stands for no role; paintKey tests for it before drawing the strip or the lit
    // fill.
    return juce::Colours::transparentBlack;
}

juce::String Keybed::labelOf (int note, int zoneStart, bool phraseOn) const
{
    if (note == leftFootNote)
        return "SUB\nFOOT";
    if (note == mainFootNote)
        return "MAIN\nFOOT";
    if (keys::isTuned (note))
        return noteLetter (note);
    if (phraseOn && isPhraseKey (note, zoneStart))
        return twoDigits (note - zoneStart + 1);
    return {};
}

//==============================================================================
void Keybed::paint (juce::Graphics& g)
{
    const int zoneStart = phraseZoneStart();
    const bool phraseOn = phraseEnabled();

    // White keys go first so that the black keys are painted over their edges; keyAt searches in
    // the opposite order to match.
    for (const bool black : { false, true })
        for (int position = 0; position < numKeys; ++position)
        {
            const int note = noteAtPosition (position, zoneStart);
            if (isBlackNote (note) == black)
                paintKey (g, note, zoneStart, phraseOn);
        }

    const auto first = keyBounds (37);
    const auto last = keyBounds (47);
    if (! first.isEmpty() && ! last.isEmpty())
    {
        g.setColour (noticeText);
        g.setFont (BrightoakTheme::sansFont (12.0f));
        // Black keys end at 62 % of the height, so text starting at 72 % lies on the white keys
        // alone.
        const int top = static_cast<int> (static_cast<float> (getHeight()) * 0.72f);
        g.drawText (language::pick ("C#1 - B1 do not sound", "C#1 - B1 は鳴らない"),
                    juce::Rectangle<int> (first.getX(), top, last.getRight() - first.getX(), 16), juce::Justification::centred, true);
    }
}

void Keybed::paintKey (juce::Graphics& g, int note, int zoneStart, bool phraseOn) const
{
    const auto bounds = keyBounds (note);
    const int x = bounds.getX();
    const int y = bounds.getY();
    const int w = bounds.getWidth();
    const int h = bounds.getHeight();
    const bool black = isBlackNote (note);
    const bool active = keys::isPlayable (note) || (phraseOn && isPhraseKey (note, zoneStart));
    const auto role = roleColour (note, zoneStart, phraseOn);
    const bool hasRole = ! role.isTransparent();
    const bool keyLit = isLit (note);

    auto fill = black ? blackKey : (active ? activeWhite : inactiveWhite);
    // A lit key is filled with its role colour. A lit key without a role keeps its normal fill, so
    // a note on a silent key does not show.
    if (keyLit && hasRole)
        fill = role;
    else if (note == mainFootNote && ! keyLit)
        fill = idleMainFoot;

    g.setColour (fill);
    if (black)
        g.fillRect (bounds.toFloat());
    else
        g.fillRect (juce::Rectangle<float> (static_cast<float> (x) + 0.5f, static_cast<float> (y), static_cast<float> (juce::jmax (w - 1, 0)),
                                            static_cast<float> (h)));

    if (! black)
    {
        g.setColour (whiteOutline);
        g.drawRect (bounds.toFloat(), 0.6f);
    }

    // The strip fills the 8 pixels from 10 to 2 above the bottom edge. A lit key needs none, as
    // its whole face already has the role colour.
    if (hasRole && ! keyLit)
    {
        g.setColour (role);
        g.fillRect (juce::Rectangle<float> (static_cast<float> (x + 2), static_cast<float> (y + h - 10), static_cast<float> (w - 4), 8.0f));
    }

    const auto label = labelOf (note, zoneStart, phraseOn);
    if (label.isNotEmpty())
    {
        const bool phraseKey = isPhraseKey (note, zoneStart);
        auto textColour = black ? lightText : darkText;
        // A lock of 0 or more puts a filled badge behind the number, with white text to stay
        // readable on it. The lock is looked up by phrase index, not by note. Drawing the badge
        // before the text keeps the number visible.
        if (phraseKey && processor.getPhraseLock (note - zoneStart) >= 0)
        {
            g.setColour (sectionColour (SectionName::phrase));
            g.fillRoundedRectangle (static_cast<float> (x) + static_cast<float> (w - 26) / 2.0f, static_cast<float> (y + h - 30), 26.0f, 16.0f, 7.0f);
            textColour = juce::Colours::white;
        }
        g.setColour (textColour);
        g.setFont (phraseKey ? BrightoakTheme::monoFont (12.0f) : BrightoakTheme::sansBoldFont (12.0f));
        // The box ends 12 pixels above the bottom, just clear of the colour strip, and leaves room
        // for the two lines of the feet.
        g.drawFittedText (label, juce::Rectangle<int> (x, y + h - 44, w, 32), juce::Justification::centredBottom, 2);
    }

    if (note % 12 == 0 || note == firstNote)
    {
        g.setColour (darkText);
        g.setFont (BrightoakTheme::sansFont (12.0f));
        g.drawText (noteNameOf (note), juce::Rectangle<int> (x + 4, y + h - 64, 30, 14), juce::Justification::left, true);
    }
}

void Keybed::resized()
{
    // Bounds belong to display positions. As each zone starts on a C, the black and white pattern
    // stays the same, so a zone change needs new titles but no new layout.
    updateAccessibleKeys();
    const int zoneStart = phraseZoneStart();
    for (int position = 0; position < numKeys; ++position)
        accessibleKeys[static_cast<size_t> (position)]->setBounds (keyBounds (noteAtPosition (position, zoneStart)));
}

//==============================================================================
void Keybed::mouseMove (const juce::MouseEvent& e)
{
    const int key = keyAt (e.getPosition());
    if (onKeyHover)
        onKeyHover (key);
    setMouseCursor (isPhraseKey (key) ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void Keybed::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (onKeyHover)
        onKeyHover (-1);
}

void Keybed::mouseDown (const juce::MouseEvent& e)
{
    // The note is remembered rather than the position, so the release goes to the note that was
    // started. Keys that are not active send their notes as well.
    pressedKey = keyAt (e.getPosition());
    dragStarted = false;
    if (pressedKey != -1)
        processor.pushUiNote (pressedKey, true, velocityForPosition (e.position.y, keyBounds (pressedKey)));
}

void Keybed::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedKey == -1 || dragStarted || ! isPhraseKey (pressedKey))
        return;

    // The distance is rounded before the test: 8.4 pixels counts as 8 and does not start the
    // export, 8.5 counts as 9 and does. Without an onPhraseDrag handler the key simply stays
    // pressed.
    const auto distance = roundHalfAway (e.mouseDownPosition.getDistanceFrom (e.position));
    if (distance > dragThreshold && onPhraseDrag)
    {
        // Set before the callback, so further drag events do not export again and mouseUp does not
        // send a second note-off. The note stops before the export begins.
        dragStarted = true;
        processor.pushUiNote (pressedKey, false, 0);
        onPhraseDrag (pressedKey - phraseZoneStart());
    }
}

void Keybed::mouseUp (const juce::MouseEvent&)
{
    if (pressedKey != -1 && ! dragStarted)
        processor.pushUiNote (pressedKey, false, 0);
    pressedKey = -1;
}

//==============================================================================
juce::Component* Keybed::accessibleKey (int note) const
{
    const int position = displayPosition (note, phraseZoneStart());
    return position < 0 ? nullptr : accessibleKeys[static_cast<size_t> (position)].get();
}

} // namespace td::ui

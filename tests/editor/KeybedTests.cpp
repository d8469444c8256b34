// The keyboard strip: key layout and hit testing, roles and colours, velocity from the press
// position, the PHRASE drag, the 120 ms lights and the accessible keys. A 1150 × 200 keybed gives
// white keys exactly 50 px wide; black keys are 30 × 124.
#include "ComponentTestSupport.h"

#include "editor/InterfaceLanguage.h"
#include "editor/Keybed.h"

namespace
{
using td::ui::Keybed;

// 1150 / 23 white keys = 50 px. The fixed pixel positions in the tests below depend on this size;
// changing it means working them all out again.
constexpr int keybedWidth = 1150;
constexpr int keybedHeight = 200;

const juce::Colour activeWhite (0xffe8e8ee);
// Stands for a key that does nothing. The colour test also uses it as the flag for an inactive
// key.
const juce::Colour paleWhite (0xffcdcdd6);
const juce::Colour blackKey (0xff15151d);
const juce::Colour idleMainFoot (0xffc8dcf5);
const juce::Colour lfoot (0xffa78bfa);
const juce::Colour kick (0xff4d9fff);
const juce::Colour sub (0xff36d6e7);
const juce::Colour phrase (0xffff5fa2);
const juce::Colour labelDark (0xff1a1a22);

// Drives the keybed by calling its mouse handlers directly, without a window or message loop. The
// handlers queue notes, and the processor takes them up when a test runs a block, so checks on the
// sound need a block after the mouse action.
struct KeybedFixture : ::testing::Test
{
    KeybedFixture()
    {
        uitest::loadKitFonts();
        // Key bounds follow from the component's size, so it is set before a test asks for a key.
        keybed.setSize (keybedWidth, keybedHeight);
    }

    void press (juce::Point<float> at) { keybed.mouseDown (uitest::mouseEvent (keybed, at)); }
    // The event sits at the second point and carries the first as the place of the press, from
    // which the drag distance is measured. Note that mouseEvent takes them the other way round.
    void dragTo (juce::Point<float> from, juce::Point<float> to) { keybed.mouseDrag (uitest::mouseEvent (keybed, to, from, true)); }
    void release (juce::Point<float> from, juce::Point<float> to) { keybed.mouseUp (uitest::mouseEvent (keybed, to, from, from != to)); }

    /** Centre of a white key's face below the black keys and above its texts. */
    juce::Point<float> faceOf (int note) const { return keybed.keyBounds (note).toFloat().getCentre().withY (130.0f); }

    // Declared before the keybed, which is built from it; members are destroyed in reverse, so the
    // processor also outlives the keybed.
    std::unique_ptr<ThudsmithAudioProcessor> processor = edtest::preparedProcessor();
    Keybed keybed { *processor };
};
} // namespace

TEST_F (KeybedFixture, PhraseZoneStartFollowsTheZoneChoice)
{
    // The parameter holds the index of the choice, and each step moves the octave up by 12 notes:
    // 60, 72, 84.
    for (const auto& [choice, start] : { std::pair { 0.0f, 60 }, std::pair { 1.0f, 72 }, std::pair { 2.0f, 84 } })
    {
        edtest::set (*processor, "phrase_zone", choice);
        EXPECT_EQ (keybed.phraseZoneStart(), start) << choice;
    }
}

// Notes 33 to 59 make 27 keys and the PHRASE octave adds 12, which is 39. The white ones are A0
// and B0 plus three octaves of seven, which is 23.
TEST_F (KeybedFixture, LaysOutThirtyNineKeysOnTwentyThreeWhiteKeys)
{
    const struct
    {
        float zone;
        int note;
        // An empty rectangle means that the note has no key on the strip at that zone.
        juce::Rectangle<int> bounds;
    } cases[] = {
        { 0, 33, { 0, 0, 50, 200 } },   // A0, first key
        { 0, 34, { 35, 0, 30, 124 } },  // A#0 straddles A0 and B0
        { 0, 35, { 50, 0, 50, 200 } },  // B0, left foot
        { 0, 36, { 100, 0, 50, 200 } }, // C1, main foot
        { 0, 48, { 450, 0, 50, 200 } }, // C2, first tuned key
        { 0, 58, { 735, 0, 30, 124 } }, // A#2
        { 0, 59, { 750, 0, 50, 200 } }, // B2
        { 0, 60, { 800, 0, 50, 200 } }, // C3: PHRASE 01 straight after B2
        { 0, 61, { 835, 0, 30, 124 } },
        { 0, 71, { 1100, 0, 50, 200 } }, // last key ends at the right edge
        { 0, 72, {} },                   // not shown with the zone at C3
        { 0, 32, {} },
        { 1, 72, { 800, 0, 50, 200 } }, // zone C4: the PHRASE octave follows B2 on screen
        { 1, 83, { 1100, 0, 50, 200 } },
        { 1, 60, {} },
        { 2, 84, { 800, 0, 50, 200 } },
        { 2, 95, { 1100, 0, 50, 200 } },
    };
    // A black key is centred on the line between its white neighbours: A#0 on x = 50 starts at 50
    // - 15 = 35. The PHRASE octave keeps its place at x = 800 in all three zones, and just the
    // notes behind it change.
    for (const auto& c : cases)
    {
        edtest::set (*processor, "phrase_zone", c.zone);
        EXPECT_EQ (keybed.keyBounds (c.note), c.bounds) << "note " << c.note << " zone " << c.zone;
    }
}

TEST_F (KeybedFixture, BlackKeysWinWhereTheyCoverWhiteKeys)
{
    // Left and top edges belong to a key, right and bottom edges do not. A#0 covers x 35 to 64 and
    // y 0 to 123, so x = 34 is A0, x = 65 is B0 and y = 124 is the white key below. Points outside
    // the strip give -1.
    const struct
    {
        juce::Point<int> point;
        int note;
    } cases[] = {
        { { 40, 50 }, 34 },                      // A#0 over A0
        { { 40, 124 }, 33 },                     // just below the black key
        { { 40, 123 }, 34 }, { { 34, 50 }, 33 }, // just left of it
        { { 65, 50 }, 35 },                      // just right of it: B0
        { { 475, 10 }, 48 }, { { 490, 10 }, 49 }, { { 1149, 199 }, 71 }, { { 0, 0 }, 33 },
        { { -1, 10 }, -1 },  { { 10, 200 }, -1 }, { { 1150, 10 }, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (keybed.keyAt (c.point), c.note) << c.point.toString();
}

TEST_F (KeybedFixture, VelocityRisesFromFortyAtTheTopToOneTwentySevenAtTheBottom)
{
    // Starts at y = 10 and not 0, so that a calculation forgetting the key's own top edge would
    // fail.
    const juce::Rectangle<int> key (0, 10, 50, 200);
    // Velocity is 40 + 87 × (y - top) / height, rounded and held within 40 to 127. Halfway down,
    // at y = 110, that is 40 + 43.5 = 83.5, so 84. At y = 209 it is 126.6, so 127. Points above or
    // below the key take the nearer end.
    const struct
    {
        float y;
        int velocity;
    } cases[] = {
        { 10.0f, 40 },   { 0.0f, 40 },    { 110.0f, 84 }, // 83.5 rounds away from zero
        { 209.0f, 127 }, { 210.0f, 127 }, { 400.0f, 127 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Keybed::velocityForPosition (c.y, key), c.velocity) << c.y;
    // Height 0 would mean dividing by zero; the full velocity is expected instead.
    EXPECT_EQ (Keybed::velocityForPosition (5.0f, { 0, 0, 10, 0 }), 127) << "a key without height";

    // Through the processor: the top row and the bottom row of a tuned key and a black key.
    edtest::HitRecorder recorder;
    processor->setHitObserver (&recorder);
    const struct
    {
        juce::Point<float> at;
        int note;
        int velocity;
    } clicks[] = {
        { { 475, 0 }, 48, 40 },
        { { 475, 199 }, 48, 127 },
        { { 500, 0 }, 49, 40 },
        { { 500, 123 }, 49, 126 }, // the bottom row of a 124 px black key: round (123 / 124 × 87 + 40)
    };
    for (const auto& c : clicks)
    {
        // Emptied for each click so that the count of one below belongs to this click.
        recorder.hits.clear();
        press (c.at);
        release (c.at, c.at);
        // Press and release are both waiting by now, and this single block plays the note-on.
        edtest::block (*processor, 480);
        // Stops the test here if nothing was recorded, since the next lines read the first entry.
        ASSERT_EQ (recorder.hits.size(), 1u) << c.at.toString();
        EXPECT_EQ (recorder.hits[0].note, c.note);
        EXPECT_EQ (recorder.hits[0].velocity, c.velocity);
    }
    // The recorder is local to this test and the processor belongs to the fixture, so it is
    // detached before it is destroyed.
    processor->setHitObserver (nullptr);
}

TEST_F (KeybedFixture, KeysShowTheirRolesInColour)
{
    // Face colour at mid-key and the strip 6 px above the bottom edge.
    const struct
    {
        const char* what;
        bool phraseOn;
        int note;
        // The face is read at y = 130, just under the black keys that end at 124, and the strip at
        // y = 194.
        juce::Colour face, strip;
    } cases[] = {
        { "silent A0", true, 33, paleWhite, paleWhite },
        { "left foot", true, 35, activeWhite, lfoot },
        { "main foot tinted while idle", true, 36, idleMainFoot, kick },
        { "silent E1", true, 40, paleWhite, paleWhite },
        { "tuned C2", true, 48, activeWhite, sub },
        { "tuned B2", true, 59, activeWhite, sub },
        { "PHRASE 01", true, 60, activeWhite, phrase },
        { "PHRASE 12", true, 71, activeWhite, phrase },
        { "PHRASE 01 while off", false, 60, paleWhite, paleWhite },
        { "PHRASE 12 while off", false, 71, paleWhite, paleWhite },
    };
    for (const auto& c : cases)
    {
        edtest::set (*processor, "phrase_enable", c.phraseOn ? 1.0f : 0.0f);
        // Taken anew for each case, because the picture is a still and would not show the
        // parameter just set.
        const auto image = uitest::snapshot (keybed);
        const auto centreX = keybed.keyBounds (c.note).toFloat().getCentreX();
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, centreX, 130.0f), c.face)) << c.what;
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, centreX, 194.0f), c.strip)) << c.what;
        // The expected face doubles as the expected state: any face but the pale one means that
        // the key is active.
        EXPECT_EQ (keybed.isKeyActive (c.note), c.face != paleWhite) << c.what;
    }

    const auto image = uitest::snapshot (keybed);
    // The last case left PHRASE off, so this shows that black keys look the same in either part of
    // the strip even then. x = 50 is the middle of A#0 and x = 850 the middle of C#3.
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 50.0f, 60.0f), blackKey));
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 850.0f, 60.0f), blackKey)) << "PHRASE black key";
}

TEST_F (KeybedFixture, PhraseKeysAreLabelledOnlyWhilePhraseIsOnAndLockedOnesGetAPill)
{
    // For a 200 px white key the box runs from y = 156 to 188, clear of the coloured strip that
    // the role test reads at 194.
    const auto labelBox = [this] (int note)
    {
        const auto key = keybed.keyBounds (note);
        return juce::Rectangle<int> (key.getX(), key.getBottom() - 44, key.getWidth(), 32);
    };

    edtest::set (*processor, "phrase_enable", 1.0f);
    auto image = uitest::snapshot (keybed);
    EXPECT_GT (uitest::countPixels (image, labelBox (60), labelDark, 60), 0);
    EXPECT_GT (uitest::countPixels (image, labelBox (48), labelDark, 60), 0) << "tuned keys carry their letter";
    EXPECT_EQ (uitest::countPixels (image, labelBox (40), labelDark, 60), 0) << "silent keys carry no label";

    // Locks go by index, not by note: 0 is PHRASE 01, the key of note 60 in this zone.
    processor->setPhraseLock (0, 1234);
    image = uitest::snapshot (keybed);
    const auto key = keybed.keyBounds (60);
    // 13 px in from the key's left edge and 22 px above its bottom, which is the point (813, 178),
    // lies on the pill beside its text, so the pill's own colour is found there.
    EXPECT_TRUE (
        uitest::coloursNear (uitest::pixel (image, static_cast<float> (key.getX() + 13), static_cast<float> (key.getBottom() - 22)), phrase));
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, labelBox (60)), juce::Colours::white, 32)) << "white label on the pill";
    // Note 62 is index 2 and was never locked. The same spot on that key, x = 913, must not have
    // the pill's colour.
    EXPECT_FALSE (uitest::coloursNear (
        uitest::pixel (image, static_cast<float> (keybed.keyBounds (61 + 1).getX() + 13), static_cast<float> (key.getBottom() - 22)), phrase))
        << "unlocked PHRASE 03 has no pill";

    edtest::set (*processor, "phrase_enable", 0.0f);
    image = uitest::snapshot (keybed);
    // The lock on PHRASE 01 is still set; switching PHRASE off hides its pill all the same.
    EXPECT_EQ (uitest::countPixels (image, labelBox (60), phrase, 10), 0) << "no pill while PHRASE is off";
    EXPECT_EQ (uitest::countPixels (image, labelBox (62), labelDark, 60), 0);
}

TEST_F (KeybedFixture, ZoneAtC4DrawsThePhraseOctaveRightAfterB2)
{
    // PHRASE is not switched on here, so the active key below relies on the prepared processor
    // starting with it on.
    edtest::set (*processor, "phrase_zone", 1.0f);
    const auto image = uitest::snapshot (keybed);
    // x = 825 is the middle of the first key after B2, the slot that note 60 holds in the lowest
    // zone.
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 825.0f, 194.0f), phrase)) << "PHRASE 01 = C4 where C3 was";
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 775.0f, 194.0f), sub)) << "B2 just before it";
    EXPECT_EQ (keybed.keyAt ({ 825, 150 }), 72);
    EXPECT_TRUE (keybed.isKeyActive (72));
    // Note 60 has no key in this zone, so it is inactive although PHRASE itself is on.
    EXPECT_FALSE (keybed.isKeyActive (60));
}

TEST_F (KeybedFixture, SilentKeysNoticeFollowsTheInterfaceLanguage)
{
    // Between C#1 (x 135) and the end of B1 (x 450), 144 px down, 16 high.
    const juce::Rectangle<int> notice (135, 144, 315, 16);
    const juce::Colour noticeColour (0xff5c6672);
    td::ui::language::setOverride (0);
    const auto english = uitest::snapshot (keybed);
    td::ui::language::setOverride (1);
    const auto japanese = uitest::snapshot (keybed);
    // The override is global and goes back to its default as soon as both pictures are taken.
    td::ui::language::setOverride (-1);

    // Each picture must hold some text of its own. Without this, a notice missing in one language
    // would still pass the comparison below.
    EXPECT_GT (uitest::countPixels (english, notice, noticeColour, 30), 10);
    EXPECT_GT (uitest::countPixels (japanese, notice, noticeColour, 30), 10);
    // The words cannot be read back from a picture, so the test counts the pixels that differ
    // between the two languages.
    int differing = 0;
    for (int y = notice.getY(); y < notice.getBottom(); ++y)
        for (int x = notice.getX(); x < notice.getRight(); ++x)
            differing += english.getPixelAt (x, y) != japanese.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20);
}

TEST_F (KeybedFixture, ClickPlaysAndReleaseStopsTheNote)
{
    const auto at = faceOf (50); // D2
    press (at);
    // The held key is published by the audio side, so it is read after a block has run; -1 means
    // that no tuned key is held.
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->published().heldTunedKey.load (std::memory_order_relaxed), 50);
    release (at, at);
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->published().heldTunedKey.load (std::memory_order_relaxed), -1);

    // Nothing happens for a press outside every key.
    const auto stamp = processor->getNoteOnStamp (33);
    // x = 10 lies in A0's column but y = 250 is below the strip, so this is why A0's stamp is the
    // one compared. A key chosen by x alone would change it.
    press ({ 10.0f, 250.0f });
    release ({ 10.0f, 250.0f }, { 10.0f, 250.0f });
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->getNoteOnStamp (33), stamp);
}

TEST_F (KeybedFixture, PhraseKeyDragPastEightPixelsReleasesTheNoteAndExports)
{
    edtest::set (*processor, "phrase_enable", 1.0f);
    // The distance is rounded to whole pixels and must then be more than 8, so a drag starts
    // counting at 8.5 px. (6, 6) is 8.49 and stays a click, while (6.4, 6) is 8.77 and becomes 9.
    const struct
    {
        juce::Point<float> offset;
        bool exports;
    } cases[] = {
        { { 8, 0 }, false },      { { 0, -8 }, false }, { { 6, 6 }, false }, // 8.49 rounds to 8
        { { 9, 0 }, true },       { { 0, 9 }, true },   { { 6, 7 }, true },  // 9.22
        { { 6.4f, 6.0f }, true },                                            // 8.77 rounds to 9
    };
    for (const auto& c : cases)
    {
        std::vector<int> exported;
        // Set again on each pass because it refers to that pass's own list.
        keybed.onPhraseDrag = [&exported] (int index) { exported.push_back (index); };
        const auto start = faceOf (62); // PHRASE 03
        press (start);
        // The phrase has to be playing before the drag, or the check that the drag stops it would
        // prove nothing.
        edtest::block (*processor, 480);
        ASSERT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), 62);

        dragTo (start, start + c.offset);
        if (c.exports)
            dragTo (start, start + c.offset * 3.0f); // one export per press
        edtest::block (*processor, 480);
        // What is handed over is the index in the octave, 62 - 60 = 2, not the note.
        EXPECT_EQ (exported, c.exports ? std::vector<int> { 2 } : std::vector<int> {}) << c.offset.toString();
        // Checked before the mouse button goes up, so it is the drag itself that has released the
        // note.
        EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), c.exports ? -1 : 62) << c.offset.toString();

        // After an export the note is already off, and this second release must leave it off. In
        // the other cases it is what ends the phrase.
        release (start, start + c.offset);
        edtest::block (*processor, 480);
        EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), -1);
    }
}

TEST_F (KeybedFixture, PhraseOffKeysStillPlayAndStillExport)
{
    edtest::set (*processor, "phrase_enable", 0.0f);
    EXPECT_FALSE (keybed.isKeyActive (60));

    // The click's note-on is queued; switching PHRASE on before the block lets the processor show it.
    const auto at = faceOf (60);
    // The press is made while PHRASE is off, which shows that the keybed sends the note regardless
    // and leaves the decision to the processor.
    press (at);
    edtest::set (*processor, "phrase_enable", 1.0f);
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), 60);
    release (at, at);
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), -1);

    edtest::set (*processor, "phrase_enable", 0.0f);
    int exported = -1;
    keybed.onPhraseDrag = [&exported] (int index) { exported = index; };
    press (faceOf (71));
    dragTo (faceOf (71), faceOf (71) + juce::Point<float> (0, 20));
    // 71 - 60 = 11. No block is needed first, because the callback runs inside the drag handler.
    EXPECT_EQ (exported, 11);
    release (faceOf (71), faceOf (71));
}

TEST_F (KeybedFixture, DragsOfOtherKeysOrWithoutAnExportKeepTheNote)
{
    edtest::set (*processor, "phrase_enable", 1.0f);
    int exports = 0;
    keybed.onPhraseDrag = [&exports] (int) { ++exports; };
    press (faceOf (50));
    // 40 px to the right ends at x = 565, over E2. The key pressed first must keep sounding, with
    // no slide to the key under the mouse.
    dragTo (faceOf (50), faceOf (50) + juce::Point<float> (40, 0));
    edtest::block (*processor, 480);
    EXPECT_EQ (exports, 0);
    EXPECT_EQ (processor->published().heldTunedKey.load (std::memory_order_relaxed), 50);
    release (faceOf (50), faceOf (50) + juce::Point<float> (40, 0));

    // An empty callback must be checked for before the drag is handled: the note may be released
    // early when there is somewhere to export to, and otherwise has to last until the button goes
    // up.
    keybed.onPhraseDrag = nullptr;
    press (faceOf (60));
    dragTo (faceOf (60), faceOf (60) + juce::Point<float> (40, 0));
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), 60) << "without an export the note stays held";
    release (faceOf (60), faceOf (60));
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), -1);
}

// The hand cursor marks keys that can be dragged out, which includes the black ones of the PHRASE
// octave and those of a PHRASE that is switched off, as they still export.
TEST_F (KeybedFixture, HoverReportsTheKeyAndPhraseKeysShowTheDragHand)
{
    std::vector<int> hovered;
    keybed.onKeyHover = [&hovered] (int note) { hovered.push_back (note); };
    const struct
    {
        bool phraseOn;
        juce::Point<float> at;
        int note;
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] = {
        { true, { 125, 150 }, 36, juce::MouseCursor::NormalCursor },         { true, { 825, 150 }, 60, juce::MouseCursor::DraggingHandCursor },
        { false, { 1125, 150 }, 71, juce::MouseCursor::DraggingHandCursor }, { true, { 850, 50 }, 61, juce::MouseCursor::DraggingHandCursor },
        { true, { 40, 50 }, 34, juce::MouseCursor::NormalCursor },
    };
    for (const auto& c : cases)
    {
        edtest::set (*processor, "phrase_enable", c.phraseOn ? 1.0f : 0.0f);
        keybed.mouseMove (uitest::mouseEvent (keybed, c.at));
        // Guards the call to back(), which needs at least one entry.
        ASSERT_FALSE (hovered.empty());
        EXPECT_EQ (hovered.back(), c.note);
        EXPECT_EQ (keybed.getMouseCursor(), juce::MouseCursor (c.cursor)) << c.note;
    }
    // The event's position is still over PHRASE 01, so it is the exit and not the place that must
    // clear the hover and the cursor.
    keybed.mouseExit (uitest::mouseEvent (keybed, { 825, 150 }));
    EXPECT_EQ (hovered.back(), -1);
    EXPECT_EQ (keybed.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (KeybedFixture, AHitLightsItsKeyForOneHundredTwentyMilliseconds)
{
    keybed.setVisible (true);
    // The keybed takes ownership when this is installed, so the test does not delete it.
    auto* counter = new uitest::RepaintCounter();
    keybed.setCachedComponentImage (counter);
    // Installing the counter can itself ask for a repaint, so counting starts from zero after
    // that.
    counter->count = 0;

    keybed.updateLitKeys();
    EXPECT_EQ (counter->count, 0) << "nothing lit, nothing changed";

    edtest::block (*processor, 480, 36);
    // The stamp is one more than the sample of the hit. A key that was never played, with a stamp
    // of 0, would give -1 and stop the test on the next line.
    const auto hitSample = processor->getNoteOnStamp (36) - 1;
    ASSERT_GE (hitSample, 0);
    keybed.updateLitKeys();
    EXPECT_TRUE (keybed.isLit (36));
    EXPECT_EQ (counter->count, 1);
    // updateLitKeys compares with what was lit before, so calling it often costs no painting as
    // long as nothing changes.
    keybed.updateLitKeys();
    EXPECT_EQ (counter->count, 1) << "no change, no repaint";

    auto image = uitest::snapshot (keybed);
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 125.0f, 130.0f), kick)) << "main foot flashes in KICK";
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 125.0f, 194.0f), kick));

    // 120 ms = 5760 samples after the hit it is still lit; one block later it is not.
    edtest::run (*processor, static_cast<int> (hitSample + 5760 - processor->getSampleClock()));
    keybed.updateLitKeys();
    EXPECT_TRUE (keybed.isLit (36));
    // 48 samples are 1 ms at 48 kHz, just enough to pass the limit.
    edtest::block (*processor, 48);
    keybed.updateLitKeys();
    EXPECT_FALSE (keybed.isLit (36));
    // One repaint for lighting up and one for going dark; the update at exactly 120 ms added none.
    EXPECT_EQ (counter->count, 2);
    image = uitest::snapshot (keybed);
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 125.0f, 130.0f), idleMainFoot));
    // Removes the counter, which also deletes it, so the pointer must not be used after this.
    keybed.setCachedComponentImage (nullptr);
}

TEST_F (KeybedFixture, APlayingPhraseKeyStaysLitAndOthersShowTheirRoleWhenHit)
{
    edtest::set (*processor, "phrase_enable", 1.0f);
    press (faceOf (62));
    edtest::block (*processor, 480);
    // Hits the left foot while the phrase key is still held down, so two keys are lit for
    // different reasons.
    edtest::block (*processor, 480, 35);
    keybed.updateLitKeys();
    auto image = uitest::snapshot (keybed);
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 75.0f, 130.0f), lfoot)) << "left foot lit";
    EXPECT_TRUE (keybed.isLit (62));

    // One second is far beyond the 120 ms of a hit. The left foot has gone dark by then, and the
    // phrase key stays lit because its phrase is still playing.
    edtest::run (*processor, 48000);
    keybed.updateLitKeys();
    EXPECT_TRUE (keybed.isLit (62)) << "lit while its phrase plays";
    EXPECT_FALSE (keybed.isLit (35));
    release (faceOf (62), faceOf (62));
    edtest::block (*processor, 480);
    keybed.updateLitKeys();
    EXPECT_FALSE (keybed.isLit (62));
}

TEST_F (KeybedFixture, KeysAnnounceNoteAndRoleAndPlayFromTheKeyboard)
{
    edtest::set (*processor, "phrase_enable", 1.0f);
    // The accessible keys are read after updateLitKeys has run on the new parameters; the zone
    // change further down follows the same order.
    keybed.updateLitKeys();
    const struct
    {
        int note;
        const char* title;
    } cases[] = {
        { 33, "A0 silent" },           { 35, "B0 SUB FOOT" }, { 36, "C1 MAIN FOOT" }, { 50, "D2 TUNED" }, { 60, "PHRASE 01 FOUR ON FLOOR" },
        { 62, "PHRASE 03 HALF TIME" },
    };
    for (const auto& c : cases)
    {
        auto* key = keybed.accessibleKey (c.note);
        ASSERT_NE (key, nullptr) << c.note;
        EXPECT_EQ (key->getTitle(), c.title);
        EXPECT_TRUE (key->getWantsKeyboardFocus());
        EXPECT_EQ (key->getBounds(), keybed.keyBounds (c.note));
        // Title and role are asked for a second time through the handler, since that is what a
        // screen reader talks to.
        const auto handler = key->createAccessibilityHandler();
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
        EXPECT_EQ (handler->getTitle(), c.title);
    }
    // With the zone at C3 there is no key for note 72, so callers have to expect a null pointer.
    EXPECT_EQ (keybed.accessibleKey (72), nullptr);
    keybed.setVisible (true);
    // The accessible keys lie exactly over the drawn ones, so they have to let the mouse through
    // for presses, drags and hovering to reach the keybed.
    EXPECT_EQ (keybed.getComponentAt (475, 130), &keybed) << "the mouse goes to the keybed, not the accessible keys";

    edtest::set (*processor, "phrase_enable", 0.0f);
    edtest::set (*processor, "phrase_zone", 1.0f);
    keybed.updateLitKeys();
    // The key stays reachable while PHRASE is off and says so in its title.
    EXPECT_EQ (keybed.accessibleKey (72)->getTitle(), "PHRASE 01 FOUR ON FLOOR (PHRASE off)");

    // Space plays the focused key until it is released.
    auto* d2 = keybed.accessibleKey (50);
    // True tells the framework that the key press was used. Other keys must give false, as 'a'
    // does below, so that they can be handled elsewhere.
    EXPECT_TRUE (d2->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->published().heldTunedKey.load (std::memory_order_relaxed), 50);
    // Stands in for letting go of the space bar: the key hears of a change in the keyboard's
    // state, finds space no longer down and stops the note.
    d2->keyStateChanged (false);
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->published().heldTunedKey.load (std::memory_order_relaxed), -1);
    EXPECT_FALSE (d2->keyPressed (juce::KeyPress ('a')));

    // A screen reader's press sounds the note briefly.
    auto* e2 = keybed.accessibleKey (52);
    const auto handler = e2->createAccessibilityHandler();
    // invoke gives false when the handler has no such action, so this also proves that the key
    // offers a press.
    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    edtest::block (*processor, 480);
    EXPECT_EQ (processor->published().heldTunedKey.load (std::memory_order_relaxed), 52);
    // Released by the key's timer; a busy machine may deliver it late.
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    // The timer's callback needs the message loop, and the note-off it queues needs a block, so
    // each round does both. After 3 seconds the loop gives up and the check behind it reports the
    // failure.
    while (processor->published().heldTunedKey.load (std::memory_order_relaxed) != -1 && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::Thread::sleep (20);
        uitest::pumpMessages();
        edtest::block (*processor, 480);
    }
    EXPECT_EQ (processor->published().heldTunedKey.load (std::memory_order_relaxed), -1);
}

// The editor's texts: knob and slider readouts, hints in both languages, the keybed's key hints
// and the notices of the info bar.

#include "EditorTestSupport.h"

#include "core/ParameterLayout.h"
#include "core/PluginState.h"
#include "editor/Hints.h"
#include "editor/KickPitch.h"
#include "editor/ValueTexts.h"

#include <set>

namespace
{
using edtest::EditorFixture;
using namespace td::params::literals;
namespace texts = td::ui::texts;
namespace hints = td::ui::hints;

// Each row feeds one plain value to compactText and compares the whole text. Many rows come in
// pairs just either side of a point where the unit, the number of decimals or a special word
// changes, so a changed limit or rounding step shows up here.
TEST (EditorTexts, KnobValueTextsFollowTheirRules)
{
    // A parameter of each rule: its knob shows the compact text of its table row.
    struct Case
    {
        td::params::Handle parameter;
        double x;
        // Held as raw UTF-8 bytes, since the degree sign of sub_phase takes two of them; the
        // comparison below decodes it.
        const char* expected;
    };
    // Whether a limit is tested before or after rounding differs by rule. sample_graft turns to
    // FULL at 200.5 but reads 200ms at 200.4, while sub_level is -inf at exactly -60 and -59.9
    // still reads -60dB. kick_decay passes to seconds at 999.6 (1.0s), yet eq_presence_freq at the
    // same number stays 1000Hz. Values that round to zero lose their sign: 0.4 gives 0st, 0dB or
    // 0%.
    const Case cases[] = {
        { "sample_graft"_param, 200.5, "FULL" },    { "sample_graft"_param, 200.4, "200ms" },
        { "sample_graft"_param, 23.5, "24ms" },     { "eq_low_cut"_param, 20, "OFF" },
        { "eq_low_cut"_param, 80.4, "80Hz" },       { "wear_span"_param, 32, "32bar" },
        { "wear_span"_param, 99.4, "99bar" },       { "wear_span"_param, 128, "128" },
        { "sub_decay"_param, 1.33, "133%" },        { "sample_pitch"_param, 3, "+3st" },
        { "sample_pitch"_param, -3, "-3st" },       { "sample_pitch"_param, 0.4, "0st" },
        { "kick_punch"_param, 24, "24st" },         { "sub_level"_param, -60, "-inf" },
        { "sub_level"_param, -59.9, "-60dB" },      { "sub_level"_param, 2.5, "+3dB" },
        { "sub_level"_param, -2.5, "-3dB" },        { "sub_level"_param, 0.4, "0dB" },
        { "kick_decay"_param, 14.3, "14ms" },       { "kick_decay"_param, 4.26, "4.3ms" },
        { "kick_decay"_param, 4.02, "4ms" },        { "kick_decay"_param, 9.96, "10ms" },
        { "kick_decay"_param, 999.4, "999ms" },     { "kick_decay"_param, 1250, "1.3s" },
        { "kick_decay"_param, 999.6, "1.0s" },      { "flux"_param, 17.5, "18%" },
        { "eq_presence_freq"_param, 4000, "4.0k" }, { "eq_presence_freq"_param, 999.6, "1000Hz" },
        { "body_curve"_param, 0.425, "43" },        { "sub_phase"_param, 90.2, juce::CharPointer_UTF8 ("90\xc2\xb0") },
        { "trans_attack"_param, 49.6, "+50%" },     { "trans_sustain"_param, -50, "-50%" },
        { "eq_tilt"_param, 2.5, "+3dB" },           { "trans_attack"_param, 0.4, "0%" },
    };
    // Goes through CharPointer_UTF8 because a juce::String built straight from a const char*
    // expects plain ASCII. The id and value are added to the failure message, as the rows share
    // this one line.
    for (const auto& c : cases)
        EXPECT_EQ (td::params::compactText (c.parameter.spec(), c.x), juce::String (juce::CharPointer_UTF8 (c.expected)))
            << c.parameter.id() << " " << c.x;
    // A text passed as third argument wins over the number: 80 Hz is nowhere near A0, which is 55
    // Hz, and A0 still comes back unchanged.
    EXPECT_EQ (td::params::compactText ("kick_tune"_param.spec(), 80.0, "A0"), "A0");
}

TEST (EditorTexts, SubFootReadoutsRoundHalvesAwayFromZero)
{
    struct Case
    {
        td::params::Handle id;
        double v;
        const char* expected;
    };
    // Timing keeps one decimal and drops it when it is zero: 2 gives +2ms, 2.5 gives +2.5ms. 0.04
    // rounds to nothing and loses its plus sign, while 0.05 rounds up to +0.1ms. Level and beater
    // round to whole numbers with halves moving outwards, so -1.5 becomes -2dB and 12.5 becomes
    // +13%.
    const Case cases[] = {
        { "lfoot_timing"_param, 2, "+2ms" },   { "lfoot_timing"_param, 2.5, "+2.5ms" },  { "lfoot_timing"_param, -10, "-10ms" },
        { "lfoot_timing"_param, 0.04, "0ms" }, { "lfoot_timing"_param, 0.05, "+0.1ms" }, { "lfoot_level"_param, -1.5, "-2dB" },
        { "lfoot_level"_param, 0, "0dB" },     { "lfoot_beater"_param, -15, "-15%" },    { "lfoot_beater"_param, 12.5, "+13%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (td::params::compactText (c.id.spec(), c.v), c.expected) << c.id.id() << " " << c.v;
}

// Frequencies and note numbers must agree on one octave count, where the octave is note / 12 - 2:
// note 33 gives 0 and note 36 gives 1. Hosts and other tools may call the same note 36 C2.
TEST (EditorTexts, NoteNamesCountC1AsNote36)
{
    EXPECT_EQ (td::ui::noteNameFor (55.0), "A0");
    // Note 60 lies nine semitones below the 440 Hz of note 69, about 261.6 Hz, and is named C3
    // here.
    EXPECT_EQ (td::ui::noteNameFor (440.0 * std::pow (2.0, (60 - 69) / 12.0)), "C3");
    // Zero has no logarithm and so no nearest note; a dash stands in for the name.
    EXPECT_EQ (td::ui::noteNameFor (0.0), "-");
    EXPECT_EQ (td::ui::noteNameOf (33), "A0");
    EXPECT_EQ (td::ui::noteNameOf (36), "C1");
}

TEST (EditorTexts, HintTableKeysAreUniqueAndEveryRowIsBilingual)
{
    // Holds std::string, so keys are compared by their text and not by the address of a literal.
    std::set<std::string> keys;
    for (const auto& row : hints::table())
    {
        // insert reports false for a key already in the set, which names the duplicate row in the
        // failure.
        EXPECT_TRUE (keys.insert (row.key).second) << row.key;
        EXPECT_TRUE (juce::String (row.english).isNotEmpty()) << row.key;
        EXPECT_TRUE (juce::String::fromUTF8 (row.japanese).isNotEmpty()) << row.key;
    }
    // A row added to or removed from the table has to change this number too. A duplicate also
    // lowers it, because the set keeps one copy.
    EXPECT_EQ (keys.size(), 85u);
    EXPECT_EQ (hints::forName ("sample_graft", false), "Where the sample's head hands over to the body");
    EXPECT_EQ (hints::forName ("phraseFormat", true), juce::String::fromUTF8 ("ドラッグで書き出す形式"));
    // Just the opening sentence is compared, so the rest of this hint can be reworded without
    // touching the test.
    EXPECT_TRUE (hints::forName ("phraseName", false).startsWith ("The pattern played last. "));
    EXPECT_TRUE (hints::forName ("phraseName", true).startsWith (juce::String::fromUTF8 ("最後に鳴らしたパターン。")));
    EXPECT_EQ (hints::forName ("noSuchControl", false), "");
}

TEST (EditorTexts, InterfaceLanguageIsJapaneseOnlyForJa)
{
    // Letter case, blanks around the name and a region after either separator make no difference.
    for (const auto* name : { "ja", "JA", "ja-JP", "ja_JP", " ja " })
        EXPECT_TRUE (td::ui::language::isJapaneseName (name)) << name;
    // "jav" begins with the right two letters, so comparing a prefix alone would wrongly accept
    // it; "j" and the empty name are too short to hold the code.
    for (const auto* name : { "jav", "en-US", "", "en", "j" })
        EXPECT_FALSE (td::ui::language::isJapaneseName (name)) << name;
}

// The second argument is the note where the PHRASE octave starts, so the same key can have
// different hints. With a start of 60, note 62 is index 2 and reads PHRASE 03; with 72 it falls in
// the gap below the octave and does not sound.
TEST (EditorTexts, KeybedHintsByNoteAndZone)
{
    EXPECT_TRUE (hints::forKey (35, 60, false).startsWith ("B0: SUB FOOT."));
    EXPECT_TRUE (hints::forKey (36, 60, false).startsWith ("C1: MAIN FOOT."));
    EXPECT_EQ (hints::forKey (50, 60, false), "TUNED D: plays the kick two octaves below this key. Play a bass line with it");
    EXPECT_EQ (hints::forKey (37, 60, false), "This key does not sound");
    EXPECT_EQ (hints::forKey (62, 60, false), "PHRASE 03  HALF TIME. Plays while held. Drag to export");
    // 83 - 72 = 11, the last index of the octave, shown counting from one as 12.
    EXPECT_EQ (hints::forKey (83, 72, false), "PHRASE 12  BURST. Plays while held. Drag to export");
    EXPECT_EQ (hints::forKey (62, 72, false), "This key does not sound");
    // -1 is the keybed's value for no key and must give an empty text, not the hint of a silent
    // key.
    EXPECT_EQ (hints::forKey (-1, 60, false), "");
    EXPECT_EQ (hints::forKey (37, 60, true), juce::String::fromUTF8 ("このキーは鳴らない"));
}

TEST_F (EditorFixture, HoverHintsFindTheFrontmostVisibleControl)
{
    EXPECT_EQ (editor->getHintAt ({ 570, 330 }), "Where the sample's head hands over to the body"); // GRAFT knob
    EXPECT_EQ (editor->getHintAt ({ 700, 630 }), "What a drag writes");                             // MIDI / WAV
    EXPECT_EQ (editor->getHintAt ({ 600, 60 }), "");                                                // the info bar itself
    EXPECT_EQ (editor->getHintAt ({ 700, 130 }), "");                                               // a panel background
    // The point that found the GRAFT knob above must find nothing once the page has changed, so
    // controls on a hidden page may not answer for their old place.
    editor->setPage (1);
    EXPECT_EQ (editor->getHintAt ({ 250, 244 }), "How much later (or earlier) SUB FOOT lands");
    EXPECT_EQ (editor->getHintAt ({ 570, 330 }), "");

    // Keybed keys by note, in editor coordinates.
    auto& keybed = editor->getKeybed();
    // keyBounds is relative to the keybed, so the keybed's own position is added to get a point in
    // the editor.
    EXPECT_TRUE (editor->getHintAt (keybed.getPosition() + keybed.keyBounds (36).getCentre()).startsWith ("C1: MAIN FOOT"));
}

TEST_F (EditorFixture, InfoBarShowsTheHoverHintElseTheTimingNoticeElseTheIdleText)
{
    // The fixture has stopped the editor's timer, so the bar is refreshed by hand.
    editor->updateInfoBar();
    EXPECT_EQ (editor->getInfoBar().getText(), ""); // the bar shows its idle text
    EXPECT_EQ (hints::idleText(), "Hover over a control for its description");

    // A switch to LIVE asked for while the transport plays waits for it to stop.
    edtest::PlayingHead head;
    processor.setPlayHead (&head);
    // 0.02 s is 1.875 blocks of 512 samples, cut down to one. That block lets the processor see
    // the running transport before the parameter changes; the second one, after the change, lets
    // it mark the switch as pending.
    play ({}, 0.02);
    setParameter ("timing_mode", 1.0f);
    play ({}, 0.02);
    // The play head is a local object, so it is detached before it goes out of scope. No further
    // block is played in this test, which leaves the pending flag as it is.
    processor.setPlayHead (nullptr);
    ASSERT_TRUE (processor.published().timingChangePending.load());

    tick();
    EXPECT_EQ (editor->getInfoBar().getText(), "TIMING: switches to LIVE once playback stops and the sound ends");

    // Hovering a key shows its hint instead; leaving brings the notice back.
    editor->getKeybed().onKeyHover (36);
    EXPECT_TRUE (editor->getInfoBar().getText().startsWith ("C1: MAIN FOOT"));
    // -1 is what the keybed reports when the mouse leaves, so this ends the hover.
    editor->getKeybed().onKeyHover (-1);
    EXPECT_TRUE (editor->getInfoBar().getText().startsWith ("TIMING: switches to LIVE"));
}

TEST_F (EditorFixture, InfoBarSaysWhyTheProjectsSampleIsMissingUntilAnotherReplacesIt)
{
    // A project whose embedded sample is damaged: the instrument plays without it and says why.
    const auto saved = td::PluginState::save (processor);
    // The saved state is unpacked, altered and packed again instead of having its bytes changed,
    // so that the container stays valid and the sample's text is the one thing wrong.
    auto decoded = td::PluginState::unwrap (saved.getData(), saved.getSize());
    ASSERT_TRUE (decoded.isAccepted());
    // The exclamation marks are outside the Base64 alphabet, so decoding fails before any audio
    // format is looked at.
    decoded.tree.setProperty (td::PluginState::sampleDataId, "UklGR!!!", nullptr);
    const auto damaged = td::PluginState::wrap (decoded.tree);
    processor.setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
    ASSERT_EQ (processor.getLoadedSample(), nullptr);

    tick();
    EXPECT_EQ (editor->getInfoBar().getText(),
               "SAMPLE: the project's sample could not be read (its data is not Base64 text); it is kept and saved with the project");
    // unreadSampleNotice takes no language argument and follows the override, so Japanese is
    // switched on around this one call and English put back for the checks below.
    td::ui::language::setOverride (1);
    EXPECT_TRUE (hints::unreadSampleNotice (td::SampleRefusal::outOfRange).contains ("レベルが大きすぎます"));
    td::ui::language::setOverride (0);

    // Hovering shows the hint as ever; clearing the sample (the user's choice) ends the notice.
    editor->getKeybed().onKeyHover (36);
    EXPECT_TRUE (editor->getInfoBar().getText().startsWith ("C1: MAIN FOOT"));
    editor->getKeybed().onKeyHover (-1);
    EXPECT_TRUE (editor->getInfoBar().getText().startsWith ("SAMPLE: "));
    processor.setLoadedSample (nullptr);
    // Clearing the sample does not by itself count as a refresh here: the bar is read after a
    // tick, as the stopped timer will not deliver one.
    tick();
    EXPECT_EQ (editor->getInfoBar().getText(), "");
}
} // namespace

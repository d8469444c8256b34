// What the editor's own controls do: solos, phrase buttons, seeds, drags to export and file drops.

#include "ComponentTestSupport.h"
#include "EditorTestSupport.h"

#include "editor/Hints.h"

namespace
{
using edtest::EditorFixture;

// One call of the editor's drag callback. canMove says whether the drop target may take the file
// away instead of copying it.
struct RecordedDrag
{
    juce::StringArray files;
    bool canMove = true;
};

// Swaps the outgoing file drag for a recorder, so a test can read which files the editor offered
// without starting a real drag. The callback returns true, as a drag that started would.
struct DragFixture : EditorFixture
{
    DragFixture()
    {
        editor->setExternalFileDrag (
            [this] (const juce::StringArray& files, bool canMove, juce::Component*)
            {
                drags.push_back ({ files, canMove });
                return true;
            });
    }

    /** A press on the editor at from, then drag events to each point in turn. */
    void dragOnEditor (juce::Point<float> from, std::initializer_list<juce::Point<float>> path)
    {
        // Each drag event carries the same press point, so the path holds positions measured
        // against one press, not steps from point to point. No mouseUp follows; the next call's
        // mouseDown begins the next gesture.
        editor->mouseDown (uitest::mouseEvent (*editor, from));
        for (auto to : path)
            editor->mouseDrag (uitest::mouseEvent (*editor, to, from, true));
    }

    std::vector<RecordedDrag> drags;
};

TEST_F (EditorFixture, SoloButtonsFlipTheirBitOfTheProcessorsMask)
{
    auto* body = child<BrightoakSelectButton> ("bodySolo");
    auto* sample = child<BrightoakLedButton> ("sampleSolo");
    click (body);
    // Body is bit 1 and sample is bit 8, so soloing both gives 9; each later click takes away its
    // own bit.
    EXPECT_EQ (processor.soloMask().load(), 1);
    EXPECT_TRUE (body->isSelected());

    click (sample);
    EXPECT_EQ (processor.soloMask().load(), 1 | 8);
    EXPECT_TRUE (sample->getToggleState());

    click (body);
    click (sample);
    EXPECT_EQ (processor.soloMask().load(), 0);
    EXPECT_FALSE (body->isSelected());
    EXPECT_FALSE (sample->getToggleState());
}

TEST_F (EditorFixture, ANewEditorShowsTheLayersTheProcessorStillSolos)
{
    // The mask is written straight into the processor, so no button has seen the change; 2 | 8 is
    // sub and sample. No tick runs before the checks, so the new editor has to read the mask while
    // it is being built.
    processor.soloMask().store (2 | 8);
    editor.reset();
    editor = std::make_unique<td::ui::Editor> (processor);
    EXPECT_FALSE (child<BrightoakSelectButton> ("bodySolo")->isSelected());
    EXPECT_TRUE (child<BrightoakSelectButton> ("subSolo")->isSelected());
    EXPECT_FALSE (child<BrightoakSelectButton> ("beaterSolo")->isSelected());
    EXPECT_TRUE (child<BrightoakLedButton> ("sampleSolo")->getToggleState());
}

TEST_F (EditorFixture, RandomNeverKeepsThePhraseSeed)
{
    // Find a generator state whose next draw is 9999, and start from seed 9999: the draw equals the
    // seed, so RANDOM moves on to 0.
    juce::int64 state = 0;
    // The draw ranges over 0 to 9999, so 9999 is the one value whose successor wraps to 0.
    for (;; ++state)
        if (juce::Random (state).nextInt (10000) == 9999)
            break;
    setParameter ("phrase_seed", 9999.0f);
    // RANDOM draws from this shared generator. It is set right before the click because any draw
    // in between would use up the 9999.
    td::ui::Editor::random().setSeed (state);
    click (child<juce::Button> ("phraseRandom"));
    EXPECT_EQ (value ("phrase_seed"), 0.0f);
    // The flash counts down by ticks and none has run since the click, so the full 8 is still
    // there.
    EXPECT_EQ (editor->getRandomFlashTicks(), 8);

    for (int i = 0; i < 20; ++i)
    {
        const float before = value ("phrase_seed");
        click (child<juce::Button> ("phraseRandom"));
        EXPECT_NE (value ("phrase_seed"), before);
    }
}

TEST_F (EditorFixture, LockLocksTheLastPlayedPhraseAndUnlocksItOnTheSecondPress)
{
    auto* lock = child<BrightoakSelectButton> ("phraseLock");
    click (lock); // nothing played yet: nothing changes
    // A negative lock means unlocked; otherwise the value is the locked seed.
    for (int i = 0; i < 12; ++i)
        EXPECT_LT (processor.getPhraseLock (i), 0);

    // The seed is set before the key is hit so that LOCK has a known value to keep. Key 60 + 2
    // plays phrase index 2: indices start at 0, key names at 1.
    setParameter ("phrase_seed", 1234.0f);
    hit (60 + 2); // PHRASE key 3 in the C3 zone
    ASSERT_EQ (processor.getLastPlayedPhrase(), 2);
    click (lock);
    EXPECT_EQ (processor.getPhraseLock (2), 1234);
    tick();
    EXPECT_TRUE (lock->isSelected());

    click (lock);
    EXPECT_LT (processor.getPhraseLock (2), 0);
    tick();
    EXPECT_FALSE (lock->isSelected());
}

TEST_F (EditorFixture, MidiAndWavAreNeverSelectedTogether)
{
    auto* midi = child<BrightoakSelectButton> ("phraseFormat", 0);
    auto* wav = child<BrightoakSelectButton> ("phraseFormat", 1);
    EXPECT_TRUE (midi->isSelected());
    EXPECT_FALSE (wav->isSelected());
    click (wav);
    EXPECT_TRUE (editor->isExportingWav());
    EXPECT_TRUE (wav->isSelected() && ! midi->isSelected());
    click (midi);
    EXPECT_FALSE (editor->isExportingWav());
    EXPECT_TRUE (midi->isSelected() && ! wav->isSelected());
}

// The display covers x 452 to 783 and y 544 to 605, ends included. The distance from the press is
// rounded to whole pixels and must come to 9 or more: offsets of 6.4 and 5.4 give 8.37 and fail,
// 6.5 and 5.5 give 8.51 and pass.
TEST_F (DragFixture, PhraseDisplayDragNeedsAPressInsideAndMoreThanEightPixels)
{
    struct Case
    {
        juce::Point<float> press;
        juce::Point<float> to;
        bool exports;
    };
    const Case cases[] = {
        { { 783, 560 }, { 783, 569 }, true },        // last column inside, 9 pixels
        { { 784, 560 }, { 784, 580 }, false },       // first column outside
        { { 452, 544 }, { 461, 544 }, true },        // top-left corner
        { { 500, 606 }, { 500, 620 }, false },       // first row below
        { { 600, 570 }, { 608, 570 }, false },       // 8 pixels is not enough
        { { 600, 570 }, { 606.4f, 575.4f }, false }, // 8.37 rounds to 8
        { { 600, 570 }, { 606.5f, 575.5f }, true },  // 8.5 rounds to 9
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.press.toString() + " -> " + c.to.toString());
        drags.clear();
        dragOnEditor (c.press, { c.to });
        EXPECT_EQ (drags.size(), c.exports ? 1u : 0u);
    }

    // One export per press, however long the drag; the next press may export again.
    drags.clear();
    // All three points lie beyond the limit, at 20, 40 and about 102 pixels, yet just one of them
    // may export.
    dragOnEditor ({ 600, 570 }, { { 620, 570 }, { 640, 570 }, { 700, 590 } });
    EXPECT_EQ (drags.size(), 1u);
    dragOnEditor ({ 600, 570 }, { { 620, 570 } });
    EXPECT_EQ (drags.size(), 2u);

    // Not on the EDIT page.
    editor->setPage (1);
    // The list is not cleared first, so an unchanged count of 2 shows that this drag exported
    // nothing.
    dragOnEditor ({ 600, 570 }, { { 620, 570 } });
    EXPECT_EQ (drags.size(), 2u);
}

TEST_F (DragFixture, ExportsTheLastPlayedPhraseAsACopyableFileInTheChosenFormat)
{
    dragOnEditor ({ 600, 570 }, { { 620, 570 } });
    ASSERT_EQ (drags.size(), 1u);
    ASSERT_EQ (drags[0].files.size(), 1);
    // The target may only copy, so the exported file stays on disk after the drop.
    EXPECT_FALSE (drags[0].canMove);
    const juce::File midiFile (drags[0].files[0]);
    // The number in the name is the phrase index plus one, in two digits: index 0 gives 01, index
    // 11 below gives 12.
    EXPECT_EQ (midiFile.getFileName(), "THUDSMITH_01_FOUR_ON_FLOOR.mid"); // nothing played yet: phrase 0
    EXPECT_TRUE (midiFile.existsAsFile());
    EXPECT_TRUE (midiFile.isAChildOf (sandbox.folder));

    hit (60 + 11); // BURST
    click (child<juce::Button> ("phraseFormat", 1));
    dragOnEditor ({ 600, 570 }, { { 620, 570 } });
    ASSERT_EQ (drags.size(), 2u);
    ASSERT_EQ (drags[1].files.size(), 1);
    const juce::File wavFile (drags[1].files[0]);
    EXPECT_TRUE (wavFile.getFileName().startsWith ("THUDSMITH_12_BURST"));
    EXPECT_TRUE (wavFile.hasFileExtension ("wav"));
    // A WAV header takes a few dozen bytes, so this size shows that audio was written too.
    EXPECT_GT (wavFile.getSize(), 1000);
}

TEST_F (DragFixture, AnExportThatWroteNothingStartsNoDragAndSaysWhyForAboutFiveSeconds)
{
    // A file where the export folder should be.
    const auto exportFolder = sandbox.folder.getChildFile ("THUDSMITH");
    // A plain file under the folder's name keeps the folder from being created, so the export
    // fails in either format.
    ASSERT_TRUE (exportFolder.replaceWithText ("in the way"));
    for (const bool wav : { false, true })
    {
        SCOPED_TRACE (wav ? "WAV" : "MIDI");
        click (child<juce::Button> ("phraseFormat", wav ? 1 : 0));
        dragOnEditor ({ 600, 570 }, { { 620, 570 } });
        EXPECT_TRUE (drags.empty());
        EXPECT_TRUE (editor->getInfoBar().getText().startsWith ("Could not export the phrase")) << editor->getInfoBar().getText();
        EXPECT_TRUE (editor->getInfoBar().getText().contains (exportFolder.getFullPathName()));
    }

    // The loop ran no ticks, so the count starts at its last failure. The message must survive 149
    // ticks and be gone after the 150th, which is five seconds at 30 ticks a second.
    tick (149);
    EXPECT_TRUE (editor->getInfoBar().getText().startsWith ("Could not export"));
    tick();
    EXPECT_FALSE (editor->getInfoBar().getText().startsWith ("Could not export"));

    // In Japanese too.
    td::ui::language::setOverride (1);
    dragOnEditor ({ 600, 570 }, { { 620, 570 } });
    EXPECT_TRUE (editor->getInfoBar().getText().startsWith (juce::String::fromUTF8 ("フレーズを書き出せませんでした")))
        << editor->getInfoBar().getText();
    td::ui::language::setOverride (-1);
    EXPECT_TRUE (drags.empty());
}

TEST_F (DragFixture, DraggingAPhraseKeyExportsThatKeysPhrase)
{
    auto& keybed = editor->getKeybed();
    const auto key = keybed.keyBounds (60 + 4).getCentre().toFloat(); // PHRASE 05 (BREAKBEAT) in the C3 zone
    keybed.mouseDown (uitest::mouseEvent (keybed, key));
    // Eight pixels must not export, and must not use up the press either, since the nine-pixel
    // move below belongs to the same press.
    keybed.mouseDrag (uitest::mouseEvent (keybed, key + juce::Point<float> (0, 8), key, true));
    EXPECT_TRUE (drags.empty());
    keybed.mouseDrag (uitest::mouseEvent (keybed, key + juce::Point<float> (0, 9), key, true));
    ASSERT_EQ (drags.size(), 1u);
    // No play() runs after the press, so the name has to come from the pressed key and not from
    // the phrase played last: index 4 gives 05.
    EXPECT_EQ (juce::File (drags[0].files[0]).getFileName(), "THUDSMITH_05_BREAKBEAT.mid");
    keybed.mouseUp (uitest::mouseEvent (keybed, key + juce::Point<float> (0, 9), key, true));
}

// One loadable file anywhere in the list is enough, whatever the case of its extension. What a
// drop then loads is decided separately, from the first file.
TEST_F (EditorFixture, FileDragInterestFollowsTheSampleExtensionsInAnyCase)
{
    struct Case
    {
        juce::StringArray files;
        bool interested;
    };
    const Case cases[] = {
        { { "/tmp/KICK.WAV" }, true },
        { { "/tmp/a.txt", "/tmp/b.doc", "/tmp/c.mp3" }, true },
        { { "/tmp/kick.AIFF", "/tmp/x" }, true },
        { { "/tmp/kick.flac" }, true },
        { { "/tmp/a.txt", "/tmp/b.ogg" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (editor->isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");
}

TEST_F (EditorFixture, ADroppedFileLoadsOnlyInsideTheGraftViewOnTheMainPage)
{
    const auto good = sandbox.file ("kick.wav");
    {
        juce::AudioBuffer<float> audio (1, 4800);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * static_cast<float> (i) / 48000.0f));
        ASSERT_TRUE (edtest::writeWav (good, audio));
    }

    // The view covers x 24 to 515 and y 166 to 341, so 516 is one column too far right.
    editor->filesDropped ({ good.getFullPathName() }, 516, 341);
    EXPECT_EQ (processor.getLoadedSample(), nullptr);
    editor->setPage (1);
    editor->filesDropped ({ good.getFullPathName() }, 100, 200);
    EXPECT_EQ (processor.getLoadedSample(), nullptr);
    editor->setPage (0);
    // Back on the MAIN page, at the view's last pixel. Of the two files the first is loaded; the
    // test never writes other.wav.
    editor->filesDropped ({ good.getFullPathName(), sandbox.path ("other.wav") }, 515, 341);
    ASSERT_NE (processor.getLoadedSample(), nullptr);
    EXPECT_TRUE (processor.getLoadedSample()->path.endsWith ("kick.wav"));
}

TEST_F (EditorFixture, ABrokenDropKeepsTheOldSampleAndSaysWhy)
{
    const auto good = sandbox.file ("good.wav");
    {
        juce::AudioBuffer<float> audio (1, 2400);
        audio.clear();
        audio.setSample (0, 10, 0.8f);
        ASSERT_TRUE (edtest::writeWav (good, audio));
    }
    ASSERT_TRUE (editor->loadDroppedFile (good));
    const auto before = processor.getLoadedSample();

    const auto broken = sandbox.file ("broken.wav");
    broken.replaceWithText ("RIFF this is not audio");
    editor->filesDropped ({ broken.getFullPathName() }, 100, 200);
    // Compares the loaded sample itself, so reloading an equal copy of good.wav would not pass.
    EXPECT_EQ (processor.getLoadedSample(), before);
    EXPECT_TRUE (editor->getInfoBar().getText().contains ("broken.wav"));

    // This file was never written. The info bar must name it, so the second failure has to replace
    // the first message.
    editor->filesDropped ({ sandbox.path ("missing.wav") }, 100, 200);
    EXPECT_EQ (processor.getLoadedSample(), before);
    EXPECT_TRUE (editor->getInfoBar().getText().contains ("missing.wav"));
}

TEST_F (EditorFixture, TypedSeedsAreClampedAndSetAsOneGesture)
{
    struct GestureCounter final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0;
    } gestures;
    auto* seedParameter = processor.getParameterTree().getParameter ("global_seed");
    seedParameter->addListener (&gestures);

    struct Case
    {
        const char* typed;
        float seed;
        const char* shown;
    };
    // Order matters: the last three entries are refused and must keep the 77 set just before them.
    // Out-of-range numbers are clamped, so 12345 gives 9999 and -7 gives 0. "1e3" is refused as a
    // whole, read neither as 1 nor as 1000.
    const Case cases[] = {
        { "42", 42, "0042" },  { "12345", 9999, "9999" }, { "-7", 0, "0000" },   { "  0815 ", 815, "0815" }, { "000000000000000000077", 77, "0077" },
        { "abc", 77, "0077" }, { "", 77, "0077" },        { "1e3", 77, "0077" },
    };
    auto& label = editor->getSeedDisplay();
    int expectedGestures = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The synchronous notification runs the label's listeners before setText returns, so the
        // results can be checked at once.
        label.setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (value ("global_seed"), c.seed);
        EXPECT_EQ (label.getText(), c.shown);
        // Tells accepted entries from refused ones for these rows: the first five add one gesture
        // each, the last three none.
        if (juce::String (c.typed).trim().containsOnly ("-0123456789") && juce::String (c.typed).trim().isNotEmpty())
            ++expectedGestures;
        EXPECT_EQ (gestures.begins, expectedGestures);
        EXPECT_EQ (gestures.ends, expectedGestures);
    }
    // The listener is a local object and the parameter outlives it, so it must be taken off before
    // the test returns.
    seedParameter->removeListener (&gestures);
}

TEST_F (EditorFixture, DiceAndTimerKeepTheSeedDisplayCurrent)
{
    // A second generator with the same seed foretells the draw that the dice will make.
    td::ui::Editor::random().setSeed (7);
    const int expected = juce::Random (7).nextInt (10000);
    editor->setPage (1);
    click (child<juce::Button> ("seedDice"));
    EXPECT_EQ (value ("global_seed"), static_cast<float> (expected));
    tick();
    EXPECT_EQ (editor->getSeedDisplay().getText(), juce::String (expected).paddedLeft ('0', 4));
}

TEST_F (EditorFixture, EveryNewRandomSeedIsOneGestureThatNeverKeepsTheSeed)
{
    // The dice and RANDOM take one path: a draw equal to the seed moves on, and the host hears one
    // gesture around the change.
    juce::int64 state = 0;
    for (;; ++state)
        if (juce::Random (state).nextInt (10000) == 9999)
            break;
    editor->setPage (1);
    struct Roll
    {
        const char* button;
        const char* seed;
    };
    for (const auto& roll : { Roll { "seedDice", "global_seed" }, Roll { "phraseRandom", "phrase_seed" } })
    {
        SCOPED_TRACE (roll.button);
        editor->setPage (juce::String (roll.button) == "seedDice" ? 1 : 0);
        setParameter (roll.seed, 9999.0f);
        // Made after setParameter, so nothing the setup does is recorded. The generator is set
        // anew in each pass because the previous click moved it on.
        edtest::GestureCounter gestures (processor);
        td::ui::Editor::random().setSeed (state);
        click (child<juce::Button> (roll.button));
        EXPECT_EQ (value (roll.seed), 0.0f);
        // Comparing whole lists also catches a second gesture or one on another parameter, as
        // either would add an entry.
        EXPECT_EQ (gestures.begun, juce::StringArray (roll.seed));
        EXPECT_EQ (gestures.ended, juce::StringArray (roll.seed));
    }
}

TEST_F (EditorFixture, HeaderLinksStartWithTheMakersSiteAndEncodeTheFeedbackQuery)
{
    const auto site = td::ui::Editor::makerSite();
    EXPECT_TRUE (site.startsWith ("https://"));
    // The site address must end in a slash for this to match. English pages sit under en/, the
    // Japanese ones below have no language part.
    EXPECT_EQ (editor->manualAddress().toString (true), site + "en/go/thudsmith-manual");
    const auto feedback = editor->feedbackAddress().toString (true);
    EXPECT_TRUE (feedback.startsWith (site + "en/feedback/?p=thudsmith&v=1.0.0&os="));
    EXPECT_FALSE (feedback.substring (feedback.indexOf ("os=")).containsChar (' ')); // values are URL-encoded

    td::ui::language::setOverride (1);
    EXPECT_EQ (editor->manualAddress().toString (true), site + "go/thudsmith-manual");
    EXPECT_TRUE (editor->feedbackAddress().toString (true).startsWith (site + "feedback/?"));
}

TEST_F (EditorFixture, KeybedKeysPlayThroughTheProcessorsQueue)
{
    auto& keybed = editor->getKeybed();
    const auto key = keybed.keyBounds (36);
    // Press and release both come before a block is rendered, so the note-on has to wait in the
    // queue for play() and must not be lost to the release.
    keybed.mouseDown (uitest::mouseEvent (keybed, key.getCentre().toFloat()));
    keybed.mouseUp (uitest::mouseEvent (keybed, key.getCentre().toFloat()));
    play ({}, 0.02);
    EXPECT_NE (processor.getNoteOnStamp (36), 0);
}
} // namespace

// Guards the tick count being kept per editor. If two editors shared one count, each sixth tick
// would fall to the second: of 24 ticks it would get 4 refreshes and the first none.
TEST (EditorTicks, EveryOpenEditorRefreshesOnItsOwnSixthTick)
{
    // Two or three plug-in windows tick in turn; each must still repaint its live area (NO
    // TRANSPORT mark, SUB FOOT texts, auto-tune line) on every sixth tick of its own.
    td::test::TempFolder sandbox ("thudsmith-editor-test");
    // Declared after sandbox, so it is destroyed first, while the folder it points to still
    // exists.
    edtest::EnvironmentFolder config ("XDG_CONFIG_HOME", sandbox.folder);
    for (const int numEditors : { 2, 3 })
    {
        SCOPED_TRACE (numEditors);
        ThudsmithAudioProcessor processor;
        std::vector<std::unique_ptr<td::ui::Editor>> editors;
        std::vector<uitest::RepaintCounter*> counters;
        for (int i = 0; i < numEditors; ++i)
        {
            editors.push_back (std::make_unique<td::ui::Editor> (processor));
            editors.back()->stopTimer();       // the test drives the ticks
            editors.back()->setVisible (true); // so that repaints count
            for (int t = 0; t < 12; ++t)
                editors.back()->timerCallback(); // first refreshes of every view
            // The editor takes ownership below; the vector only borrows the pointer, which is
            // valid until the editor's image is replaced.
            counters.push_back (new uitest::RepaintCounter());
            editors.back()->setCachedComponentImage (counters.back()); // owned by the editor
        }
        const auto tickInTurn = [&editors]
        {
            // Twelve rounds are two full cycles of six for each editor, whatever point of its
            // cycle it starts from.
            for (int round = 0; round < 12; ++round)
                for (auto& editor : editors)
                    editor->timerCallback();
        };
        tickInTurn(); // anything still settling after the others opened
        for (auto* counter : counters)
            counter->count = 0;
        tickInTurn();
        for (size_t i = 0; i < editors.size(); ++i)
            EXPECT_EQ (counters[i]->count, 2) << "editor " << i; // twelve ticks of its own: two sixth ticks
        for (auto& editor : editors)
            editor->setCachedComponentImage (nullptr);
    }
}

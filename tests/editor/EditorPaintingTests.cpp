// What the editor paints and what its timer refreshes, probed at the design's coordinates.

#include "EditorTestSupport.h"

#include "editor/SectionColours.h"

namespace
{
using edtest::EditorFixture;
using td::ui::sectionColour;
using td::ui::SectionName;

// Renders the editor into an image and reads pixels from it. Nothing is shown on a screen, so each
// call paints the state the editor has at that moment.
struct PaintFixture : EditorFixture
{
    juce::Image paintEditor() { return uitest::snapshot (*editor); }
    juce::Colour at (const juce::Image& image, float x, float y) { return uitest::pixel (image, x, y); }

    /** The phrase strip's pixels, to compare patterns. */
    juce::Image strip() { return paintEditor().getClippedImage ({ 468, 571, 300, 12 }).createCopy(); }

    // Exact comparison with no tolerance. It walks a's width and height, so both images must have
    // the same size.
    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
};

TEST_F (PaintFixture, HeaderStripAndLogoMark)
{
    const auto image = paintEditor();
    EXPECT_TRUE (uitest::coloursNear (at (image, 200, 36), juce::Colour (0xff10161c)));                // header strip
    EXPECT_TRUE (uitest::coloursNear (at (image, 600, 100), juce::Colour (0xff0d1218)));               // page background
    EXPECT_TRUE (uitest::coloursNear (at (image, 16, 22), juce::Colour (0xff0d1218)));                 // inside the logo square
    EXPECT_TRUE (uitest::coloursNear (at (image, 28.5f, 18.5f), sectionColour (SectionName::beater))); // the beater's head
    // Text has softened edges and its strokes may miss a given pixel, so the brightest pixel in
    // the text's box is compared, with a wide tolerance.
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 62, 4, 120, 14 }), sectionColour (SectionName::output), 40)); // maker
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 62, 22, 120, 20 }), juce::Colour (0xffe8e8e8), 40));          // product
}

TEST_F (PaintFixture, PhraseDisplayFollowsThePhrasePlayedLast)
{
    EXPECT_EQ (editor->phraseTitle(), "Press a PHRASE key to see its pattern");
    // Before a phrase is played, all 3600 pixels of the strip must be exactly the background
    // colour.
    EXPECT_EQ (uitest::countPixels (paintEditor(), { 468, 571, 300, 12 }, juce::Colour (0xff06090c), 0), 300 * 12);

    hit (60 + 4); // BREAKBEAT
    EXPECT_EQ (editor->phraseTitle(), "05  BREAKBEAT");
    EXPECT_GT (uitest::countPixels (paintEditor(), { 468, 571, 300, 12 }, sectionColour (SectionName::kick), 2), 0);

    // Locked: the title says so and RANDOM does not change the locked seed's strip.
    click (child<juce::Button> ("phraseLock"));
    EXPECT_EQ (editor->phraseTitle(), "05  BREAKBEAT  LOCK");
    // RANDOM still changes the phrase_seed parameter, but a locked phrase is drawn from the seed
    // kept at locking, so this strip has to stay the same.
    const auto lockedStrip = strip();
    for (int i = 0; i < 3; ++i)
    {
        click (child<juce::Button> ("phraseRandom"));
        EXPECT_TRUE (sameImage (strip(), lockedStrip));
    }

    // Unlocked, some new seed gives another pattern.
    click (child<juce::Button> ("phraseLock"));
    bool changed = false;
    // Two seeds can draw the same pattern, so one press without a change proves nothing. Eight
    // tries are allowed, and the first difference ends the loop.
    for (int i = 0; i < 8 && ! changed; ++i)
    {
        click (child<juce::Button> ("phraseRandom"));
        changed = ! sameImage (strip(), lockedStrip);
    }
    EXPECT_TRUE (changed);
}

TEST_F (PaintFixture, RandomFlashesTheFrameForEightTicks)
{
    // The column x = 452 holds the frame: at 0.6 opacity normally, fully while flashing.
    const auto phrase = sectionColour (SectionName::phrase);
    // The frame's colour laid at 60 percent over the panel's 0xff10161c gives the idle shade.
    const auto idleFrame = juce::Colour (0xff10161c).interpolatedWith (phrase, 0.6f);
    EXPECT_TRUE (uitest::coloursNear (at (paintEditor(), 452, 575), idleFrame, 12));
    click (child<juce::Button> ("phraseRandom"));
    // The picture is taken before each tick, so the flash is seen at counts 8 down to 1, and the
    // last tick brings it to 0.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE (uitest::coloursNear (at (paintEditor(), 452, 575), phrase, 6)) << i;
        tick();
    }
    EXPECT_EQ (editor->getRandomFlashTicks(), 0);
    EXPECT_TRUE (uitest::coloursNear (at (paintEditor(), 452, 575), idleFrame, 12));
}

TEST_F (PaintFixture, TransportIndicatorColourFollowsTheFlag)
{
    editor->setPage (1);
    // No play head has been set yet, so the flag must start out true.
    ASSERT_TRUE (processor.published().noTransport.load());
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (paintEditor(), { 180, 622, 30, 1 }), sectionColour (SectionName::ember), 30));

    edtest::PlayingHead head;
    processor.setPlayHead (&head);
    // The flag follows the processed audio, so a block has to be rendered while the play head is
    // attached.
    play ({}, 0.02);
    // The head is a local object, so the processor must let go of it before the test ends. No
    // further block is rendered, so the flag keeps what the last one found.
    processor.setPlayHead (nullptr);
    ASSERT_FALSE (processor.published().noTransport.load());
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (paintEditor(), { 180, 622, 30, 1 }), juce::Colour (0xff5c6672), 30));
}

TEST_F (PaintFixture, SubFootReadoutsAreDrawnOverTheirSliders)
{
    editor->setPage (1);
    // This parameter's slider starts at x 190, is 152 wide and has its top at 232, so its text box
    // begins at 190 + 152 - 86 = 256 and 232 - 16 = 216.
    setParameter ("lfoot_timing", 2.5f);
    uitest::pumpMessages();
    // The value text sits right-aligned in (slider right - 86, slider top - 16, 80, 14).
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (paintEditor(), { 190 + 152 - 86, 232 - 16, 80, 14 }), juce::Colour (0xffe8e8e8), 40));
}

TEST_F (PaintFixture, KeptBackgroundLayerChangesNoPixel)
{
    // Gives the editor something live to draw on top of the background, so the comparison covers
    // more than an untouched window.
    hit (60 + 3);
    hit (36);
    tick (2);
    // At every window size, as the wrapper's transform draws it into device pixels.
    const auto paintAt = [this] (float scale)
    {
        // Sizes follow the scale: 0.7 gives 840 by 658 pixels. The software image type keeps the
        // drawing in plain memory, where pixels can be compared exactly.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1200.0f * scale), juce::roundToInt (940.0f * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, true);
        return image;
    };
    for (const float scale : { 1.0f, 0.9f, 0.8f, 0.7f, 0.6f })
        for (int page : { 0, 1 })
        {
            editor->setPage (page);
            editor->setStaticLayerKept (false);
            // No tick runs between the three paintings, so the editor's state is the same and a
            // difference can come only from the kept layer. The first painting after switching it
            // on has to make the image; the next can reuse it.
            const auto direct = paintAt (scale);
            editor->setStaticLayerKept (true);
            const auto kept = paintAt (scale);
            const auto keptAgain = paintAt (scale); // from the kept image
            EXPECT_TRUE (sameImage (direct, kept)) << "page " << page << " at " << scale;
            EXPECT_TRUE (sameImage (direct, keptAgain)) << "page " << page << " at " << scale;
        }
    // The snapshot path the other tests use keeps working too.
    editor->setStaticLayerKept (false);
    const auto direct = paintEditor();
    editor->setStaticLayerKept (true);
    EXPECT_TRUE (sameImage (direct, paintEditor()));
}

TEST_F (EditorFixture, KickNoteFollowsTuneAndTheHeldTunedKey)
{
    // With snapping on, the kick could sound at another pitch than the knob's, so it is turned off
    // to test TUNE alone.
    setParameter ("kick_key_snap", 0.0f);
    setParameter ("kick_tune", 55.0f);
    tick();
    EXPECT_EQ (editor->getKickNoteText(), "A0");
    EXPECT_EQ (editor->getKnobs()[0].knob->getValueText(), "A0");

    setParameter ("kick_tune", 80.0f);
    tick();
    // 80 Hz is MIDI note 69 + 12 * log2 (80 / 440) = 39.49, which rounds to 39. With C3 as note
    // 60, that is D#1.
    EXPECT_EQ (editor->getKickNoteText(), "D#1");

    juce::MidiBuffer midi;
    // No note-off follows, so the key stays held and its pitch must replace the 80 Hz still set on
    // the knob.
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, static_cast<juce::uint8> (100)), 0);
    play (midi, 0.02); // held: 440 * 2^(-36/12) = 55 Hz
    tick();
    EXPECT_EQ (editor->getKickNoteText(), "A0");
}

TEST_F (EditorFixture, GraftKnobIsDimmedUntilASampleIsLoaded)
{
    auto* graft = child ("sample_graft");
    tick();
    // A component keeps its alpha in 8 bits, so 0.45 comes back up to half a step of 1/255 away.
    EXPECT_NEAR (graft->getAlpha(), 0.45f, 0.5f / 255.0f);
    EXPECT_FALSE (child ("sampleClear")->isVisible());

    juce::AudioBuffer<float> audio (1, 4800);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    const auto file = sandbox.file ("click.wav");
    ASSERT_TRUE (edtest::writeWav (file, audio));
    ASSERT_TRUE (editor->loadDroppedFile (file));
    tick();
    EXPECT_FLOAT_EQ (graft->getAlpha(), 1.0f);
    EXPECT_TRUE (child ("sampleClear")->isVisible());

    click (child<juce::Button> ("sampleClear"));
    // The sample is gone as soon as the button is clicked, while the knob is checked after a tick,
    // since the timer updates its look.
    EXPECT_EQ (processor.getLoadedSample(), nullptr);
    tick();
    EXPECT_NEAR (graft->getAlpha(), 0.45f, 0.5f / 255.0f);
}

TEST_F (EditorFixture, AnIdleTickRepaintsOnlyTheSixthTickArea)
{
    tick (12); // first refreshes of every view
    std::vector<uitest::RepaintCounter*> counters;
    // Each component deletes the counter it is given, so the raw pointers here only borrow them.
    auto* counter = new uitest::RepaintCounter();
    editor->setCachedComponentImage (counter);
    const auto controls = td::ui::controlsIn (*editor);
    // Each control gets its own counter, so a control that repaints while idle can be named in the
    // failure message.
    for (auto* c : controls)
    {
        counters.push_back (new uitest::RepaintCounter());
        c->setCachedComponentImage (counters.back());
    }
    auto resetCounts = [&]
    {
        counter->count = 0;
        for (auto* c : counters)
            c->count = 0;
    };
    resetCounts();

    tick (12);
    EXPECT_EQ (counter->count, 2); // two sixth ticks, nothing else
    for (size_t i = 0; i < counters.size(); ++i)
        EXPECT_EQ (counters[i]->count, 0) << controls[i]->getName();

    resetCounts();
    // After two full cycles the next tick is not a sixth one, so the repaint it brings must come
    // from the hit.
    hit (36);
    tick();
    EXPECT_GT (counter->count, 0); // a hit shows: graft view, keybed, flux scope

    for (auto* c : controls)
        c->setCachedComponentImage (nullptr);
    editor->setCachedComponentImage (nullptr);
}
} // namespace

namespace
{
/** Records the areas a component asks to repaint (in its own coordinates). */
struct RepaintRegions final : juce::CachedComponentImage
{
    explicit RepaintRegions (juce::Component& c)
        : component (c)
    {
    }
    // Draws nothing: the recorder stands in for the component's cached image just to hear of its
    // repaints.
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // A repaint of the whole component is stored as its full bounds, so tests can query the
        // regions alike for both kinds. Returning true lets the repaint carry on as it would
        // without the recorder.
        regions.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        regions.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    // Areas are merged, so several small repaints can together cover a rectangle that a test asks
    // for.
    juce::RectangleList<int> regions;
};

// Holds borrowed pointers to two recorders owned by the components. They are valid from record()
// until the images are taken off again, so tests must read the regions before that.
struct RepaintFixture : EditorFixture
{
    /** Starts recording what the editor and the keybed repaint (after the views' first refreshes). */
    void record()
    {
        // Two whole cycles of six ticks, so the one tick a test runs next is not a sixth one and
        // shows only what the change itself caused.
        tick (12);
        editorRegions = new RepaintRegions (*editor);
        keybedRegions = new RepaintRegions (editor->getKeybed());
        editor->setCachedComponentImage (editorRegions); // owned by the component
        editor->getKeybed().setCachedComponentImage (keybedRegions);
    }
    ~RepaintFixture() override
    {
        // Runs before the base class destroys the editor, so both components still exist. Taking
        // the image off a second time, after a test has done so, does nothing.
        editor->getKeybed().setCachedComponentImage (nullptr);
        editor->setCachedComponentImage (nullptr);
    }

    RepaintRegions* editorRegions = nullptr;
    RepaintRegions* keybedRegions = nullptr;
};
} // namespace

TEST_F (RepaintFixture, SubFootReadoutsFollowTheirSlidersWithinOneTick)
{
    editor->setPage (td::ui::layout::editPage);
    for (size_t i = 0; i < td::ui::layout::subFootSliders.size(); ++i)
    {
        const auto& spec = td::ui::layout::subFootSliders[i];
        SCOPED_TRACE (spec.caption);
        record();
        auto& parameter = processor.getParameterObject (spec.parameter);
        // Picks a target on the other side of the middle, so the value moves by at least 0.4
        // wherever it stood: 0.5 goes to 0.1, 0.2 goes to 0.9.
        parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 0.9f : 0.1f); // as a slider move or automation does
        tick();                                                                      // not a sixth tick
        const auto readout = td::ui::layout::subFootReadout (spec).rect();
        EXPECT_TRUE (editorRegions->regions.containsRectangle (readout)) << editorRegions->regions.getBounds().toString();
        editor->getKeybed().setCachedComponentImage (nullptr);
        editor->setCachedComponentImage (nullptr);
    }
}

TEST_F (RepaintFixture, KeybedAndPhraseMarkFollowPhraseEnableAndZone)
{
    struct Change
    {
        const char* id;
        float plain;
    };
    // The rows build on one another: the last two undo the first two, so switching on and moving
    // back are tested as well as switching off and moving away.
    for (const auto& change :
         { Change { "phrase_zone", 2.0f }, Change { "phrase_enable", 0.0f }, Change { "phrase_enable", 1.0f }, Change { "phrase_zone", 0.0f } })
    {
        SCOPED_TRACE (juce::String (change.id) + " " + juce::String (change.plain));
        record();
        setParameter (change.id, change.plain);
        tick();
        EXPECT_TRUE (keybedRegions->regions.containsRectangle (editor->getKeybed().getLocalBounds()));
        EXPECT_TRUE (editorRegions->regions.containsRectangle (td::ui::layout::keyRangeMarks.rect()));

        // Nothing more once shown.
        editorRegions->regions.clear();
        keybedRegions->regions.clear();
        // The change has been shown by now, so a second tick must leave the keybed alone instead
        // of repainting it each time.
        tick();
        EXPECT_TRUE (keybedRegions->regions.isEmpty());
        editor->getKeybed().setCachedComponentImage (nullptr);
        editor->setCachedComponentImage (nullptr);
    }
}

TEST_F (PaintFixture, TheDiceFrameShowsOverTheButton)
{
    editor->setPage (td::ui::layout::editPage);
    tick();
    // The frame's 1.2-pixel line covers its pixels partly: its brightest pixel has the frame's hue,
    // far brighter than the button's tile (0xff222830) that hid it.
    const auto seen = uitest::brightest (paintEditor(), { 271, 568, 4, 4 });
    EXPECT_NEAR (seen.getHue(), sectionColour (SectionName::ember).getHue(), 0.02f) << seen.toDisplayString (true);
    // The tile's brightness is 0x30 of 255, about 0.19, so a value above 0.5 cannot come from the
    // tile.
    EXPECT_GT (seen.getBrightness(), 0.5f) << seen.toDisplayString (true);
}

TEST_F (PaintFixture, AFileTheGraftViewWouldLoadIsOutlinedWhileDraggedOverIt)
{
    // The file is never written: while dragging, its name alone decides whether the outline shows.
    const juce::StringArray wav { sandbox.path ("kick.wav") };
    auto& view = editor->getGraftView();
    // Samples three columns at the view's left edge, x 24 to 26, away from its corners.
    const auto outline = [&] { return uitest::brightest (paintEditor(), { 24, 230, 3, 40 }); };
    const auto without = outline();

    editor->fileDragEnter (wav, 100, 200);
    EXPECT_TRUE (view.isShowingDropTarget());
    EXPECT_TRUE (uitest::coloursNear (outline(), sectionColour (SectionName::sample), 40)) << outline().toDisplayString (true);

    // The view ends at x 515, so 600 is outside. The drag is still over the editor, so the move
    // itself has to clear the outline and bring it back.
    editor->fileDragMove (wav, 600, 200); // off the view
    EXPECT_FALSE (view.isShowingDropTarget());
    editor->fileDragMove (wav, 515, 341); // its last pixel
    EXPECT_TRUE (view.isShowingDropTarget());
    editor->fileDragExit (wav);
    EXPECT_FALSE (view.isShowingDropTarget());
    EXPECT_EQ (outline(), without);

    // A file it would refuse shows nothing, nor does the EDIT page.
    editor->fileDragEnter ({ sandbox.path ("notes.txt"), sandbox.path ("kick.wav") }, 100, 200);
    // The list does contain a loadable kick.wav, but the first file counts, as it does for a drop.
    EXPECT_FALSE (view.isShowingDropTarget());
    editor->setPage (td::ui::layout::editPage);
    editor->fileDragEnter (wav, 100, 200);
    EXPECT_FALSE (view.isShowingDropTarget());
    editor->setPage (td::ui::layout::mainPage);

    // A drop ends it, whether or not the file loads.
    editor->fileDragEnter (wav, 100, 200);
    // kick.wav does not exist, so this is the failing case: the outline has to go although nothing
    // was loaded.
    editor->filesDropped (wav, 100, 200);
    EXPECT_FALSE (view.isShowingDropTarget());
}

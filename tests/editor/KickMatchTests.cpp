// MATCH in the window: the preset menu's entry in both languages, a Shift-drop on the graft view
// that matches on a worker while the window ticks, the result as one undo step.

#include "EditorTestSupport.h"

#include "match/CandidateRenderer.h"

#include <chrono>
#include <thread>

namespace
{
using edtest::EditorFixture;
using namespace td::params::literals;

// The tests compare sound() from before and after a match or an undo; writeReference() supplies a
// target whose settings are known, and tickUntilDone() stands in for the window's timer.
struct KickMatchFixture : EditorFixture
{
    // Normalised values in the processor's parameter order, so index i means the same parameter in
    // two snapshots. A loaded sample or a phrase lock is not part of it and needs a check of its
    // own.
    std::vector<float> sound() const
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    brightoak::PresetBar& presetBar() { return *child<brightoak::PresetBar> ("presetBar"); }

    /** A THUDSMITH kick unlike the init sound: higher, shorter, brighter. */
    juce::File writeReference()
    {
        // Every parameter starts at its default and six are then moved, so the tests know the 68
        // Hz tune that the search has to find.
        auto values = td::match::defaultValues();
        values["kick_tune"_param.index()] = 68.0f;
        values["kick_decay"_param.index()] = 250.0f;
        values["kick_key_snap"_param.index()] = 0.0f;
        values["beater_level"_param.index()] = -10.0f;
        values["room_mix"_param.index()] = 0.0f;
        values["reso_amount"_param.index()] = 0.0f;
        juce::AudioBuffer<float> audio (1, 48000);
        td::match::CandidateRenderer renderer;
        renderer.render (values, audio.getWritePointer (0), audio.getNumSamples());
        const auto file = sandbox.file ("reference.wav");
        EXPECT_TRUE (edtest::writeWav (file, audio));
        return file;
    }

    /** Ticks as the window's timer would until the match is applied, the info bar's texts seen. */
    juce::StringArray tickUntilDone()
    {
        juce::StringArray seen;
        // The deadline ends the loop if a match never finishes; callers can tell the two endings
        // apart by asking isRunning() again.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        do
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
            tick();
            seen.addIfNotAlreadyThere (editor->getInfoBar().getText());
        } while (editor->getKickMatch().isRunning() && std::chrono::steady_clock::now() < until);
        // One more tick after the loop, so a text that appears only once the match has stopped
        // running is still recorded.
        tick();
        seen.addIfNotAlreadyThere (editor->getInfoBar().getText());
        return seen;
    }
};

juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    // The iterator does not enter submenus by default, so the entry has to be on the menu's top
    // level to be found.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

TEST_F (KickMatchFixture, ThePresetMenuOffersItInBothLanguagesWithGlyphsOfTheEmbeddedFont)
{
    EXPECT_TRUE (itemTexts (presetBar().buildMenu()).contains (juce::String::fromUTF8 ("Match a kick sample…")));
    td::ui::language::setOverride (1);
    EXPECT_TRUE (itemTexts (presetBar().buildMenu()).contains (juce::String::fromUTF8 ("キックのサンプルに合わせる…")));
}

TEST_F (KickMatchFixture, TheMenuEntryAsksForAFileMatchesItAndOneUndoTakesItBack)
{
    const auto reference = writeReference();
    const auto before = sound();
    int asked = 0;
    // This asker answers before it returns, so the match is already running when
    // handleMenuResult() comes back and no file dialog has to be driven.
    editor->getKickMatch().setFileAsker (
        [&] (std::function<void (const juce::File&)> chosen)
        {
            ++asked;
            chosen (reference);
        });
    presetBar().handleMenuResult (brightoak::PresetBar::firstActionItemId);
    EXPECT_EQ (asked, 1);
    ASSERT_TRUE (editor->getKickMatch().isRunning());
    tickUntilDone();
    // Three percent of 68 is 2.04, so a tune from 65.96 to 70.04 passes.
    EXPECT_NEAR (value ("kick_tune"), 68.0f, 68.0f * 0.03f);
    EXPECT_NE (sound(), before);
    ASSERT_TRUE (processor.getEditHistory().undo());
    const auto after = sound();
    // The tolerance leaves room for rounding when undo writes the normalised values back.
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR (after[i], before[i], 1.0e-6f) << processor.getParameters()[static_cast<int> (i)]->getName (64);
    EXPECT_FALSE (processor.getEditHistory().canUndo());
}

TEST_F (KickMatchFixture, AShiftDropMatchesOnAWorkerAndOneUndoTakesItAllBack)
{
    const auto reference = writeReference();
    // What the match must leave alone: a graft sample, a phrase lock, FLUX.
    ASSERT_TRUE (processor.loadSampleFile (reference));
    const auto sample = processor.getLoadedSample();
    processor.setPhraseLock (3, 1234);
    setParameter ("flux", 61.0f);
    // Taken after the sample, lock and FLUX are set, so the undo below must return to this state
    // and not to the init sound.
    const auto before = sound();

    const auto centre = td::ui::layout::graftView.rect().getCentre();
    // The drop call carries only paths and a position, so Shift has to be set in JUCE's global
    // modifier state. It is cleared right after the call because later events and tests share it.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto dropped = std::chrono::steady_clock::now();
    editor->filesDropped ({ reference.getFullPathName() }, centre.x, centre.y);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    // The drop returns at once: the window's thread never waits for the search.
    EXPECT_LT (std::chrono::steady_clock::now() - dropped, std::chrono::milliseconds (50));
    ASSERT_TRUE (editor->getKickMatch().isRunning());

    const auto seen = tickUntilDone();
    // Separates a finished match from one that ran into the 60 second deadline; the checks below
    // make sense only for the first.
    ASSERT_FALSE (editor->getKickMatch().isRunning());
    bool progressShown = false;
    for (const auto& text : seen)
        progressShown = progressShown || (text.contains ("matching the kick") && text.endsWith (" %"));
    EXPECT_TRUE (progressShown) << seen.joinIntoString (" | ");
    EXPECT_TRUE (editor->getInfoBar().getText().startsWith ("Matched to reference.wav: distance ")) << editor->getInfoBar().getText();

    EXPECT_NEAR (value ("kick_tune"), 68.0f, 68.0f * 0.03f);
    EXPECT_EQ (value ("room_mix"), 0.0f);
    EXPECT_EQ (processor.getLoadedSample(), sample);
    EXPECT_EQ (processor.getPhraseLock (3), 1234);
    EXPECT_EQ (value ("flux"), 61.0f);
    EXPECT_TRUE (processor.getPresetManager().isModified());

    // One step: a single undo brings every parameter back.
    ASSERT_TRUE (processor.getEditHistory().undo());
    const auto after = sound();
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR (after[i], before[i], 1.0e-6f) << processor.getParameters()[static_cast<int> (i)]->getName (64);
}

TEST_F (KickMatchFixture, AFileItCannotMatchIsExplainedAndChangesNothing)
{
    const auto text = sandbox.file ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto before = sound();
    // start() accepts the file by its return value here, and the failure is reported only through
    // the ticks that follow.
    ASSERT_TRUE (editor->getKickMatch().start (text));
    tickUntilDone();
    EXPECT_TRUE (editor->getInfoBar().getText().startsWith ("notes.wav could not be matched: ")) << editor->getInfoBar().getText();
    // Exact equality, unlike after an undo: a failed match must not write any parameter, so there
    // is no rounding to allow for.
    EXPECT_EQ (sound(), before);
    EXPECT_FALSE (processor.getEditHistory().canUndo());
}
} // namespace

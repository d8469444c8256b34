// Undo and redo of the edits made in the window: one step per gesture, the keys, what is never
// recorded and how many steps are kept.

#include "EditorTestSupport.h"

namespace
{
using edtest::EditorFixture;
using juce::ModifierKeys;

const juce::KeyPress undoKey ('z', ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('z', ModifierKeys::commandModifier | ModifierKeys::shiftModifier, 0);
const juce::KeyPress otherRedoKey ('y', ModifierKeys::commandModifier, 0);

struct UndoFixture : EditorFixture
{
    /** Every parameter's normalised value, in the processor's order. */
    std::vector<float> sound() const
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    /** Undo and redo set values through the parameters' own rounding: equal within a hair. */
    ::testing::AssertionResult sameSound (const std::vector<float>& expected) const
    {
        const auto actual = sound();
        for (size_t i = 0; i < actual.size(); ++i)
            if (std::abs (actual[i] - expected[i]) > 1.0e-6f)
                return ::testing::AssertionFailure()
                       << processor.getParameters()[static_cast<int> (i)]->getName (64) << " is " << actual[i] << ", not " << expected[i];
        return ::testing::AssertionSuccess();
    }

    bool press (const juce::KeyPress& key) { return editor->keyPressed (key); }

    /** One edit as the knob's attachment makes it: a gesture around several values. */
    void gesture (const char* id, std::initializer_list<float> plainValues)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        p->beginChangeGesture();
        for (float plain : plainValues)
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        p->endChangeGesture();
    }

    /** A press on the knob's centre, dragged up in steps, released. */
    void dragKnob (juce::Slider& knob, float pixelsUp)
    {
        constexpr int dragSteps = 5;
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        knob.mouseDown (uitest::mouseEvent (knob, centre));
        for (int i = 1; i <= dragSteps; ++i)
            knob.mouseDrag (uitest::mouseEvent (knob, centre.translated (0.0f, -pixelsUp * static_cast<float> (i) / dragSteps), centre, true));
        knob.mouseUp (uitest::mouseEvent (knob, centre.translated (0.0f, -pixelsUp), centre, true));
    }

    brightoak::PresetBar& presetBar() { return *child<brightoak::PresetBar> ("presetBar"); }
};

TEST_F (UndoFixture, AKnobDragAPresetLoadAndADiceRollAreEachOneStepThatTheKeysUndoAndRedo)
{
    // A user preset loads through the tree's replaceState, without gestures; a factory preset sets
    // every parameter in a gesture of its own; the dice sets its seed without one. Each must be one
    // step.
    const juce::int64 diceState = 7;
    const int diceDraw = juce::Random (diceState).nextInt (10000);
    setParameter ("global_seed", static_cast<float> ((diceDraw + 1) % 10000)); // automation: no step
    ASSERT_TRUE (processor.getPresetManager().saveUserPreset ("Undo test"));

    struct Row
    {
        const char* name;
        std::function<void()> act;
    };
    const Row rows[] {
        { "dice roll",
          [&]
          {
              td::ui::Editor::random().setSeed (diceState);
              click (child<juce::Button> ("seedDice"));
              EXPECT_EQ (value ("global_seed"), static_cast<float> (diceDraw));
          } },
        { "knob drag",
          [this]
          {
              for (const auto& entry : editor->getKnobs())
                  if (entry.page == td::ui::layout::mainPage && entry.knob->valueToProportionOfLength (entry.knob->getValue()) < 0.5)
                      return dragKnob (*entry.knob, 60.0f);
              FAIL() << "no knob in the lower half of its range";
          } },
        { "factory preset from the bar's menu", [this] { presetBar().handleMenuResult (4); } },
        { "user preset from the bar's menu", [this] { presetBar().handleMenuResult (brightoak::PresetBar::firstUserItemId); } },
    };

    const auto start = sound();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto before = sound();
        row.act();
        const auto after = sound();
        ASSERT_FALSE (sameSound (before)) << "the edit changed nothing";

        EXPECT_TRUE (press (undoKey));
        EXPECT_TRUE (sameSound (before));
        EXPECT_TRUE (press (redoKey));
        EXPECT_TRUE (sameSound (after));
        EXPECT_TRUE (press (undoKey));
        EXPECT_TRUE (press (otherRedoKey));
        EXPECT_TRUE (sameSound (after));
    }

    // Four steps and nothing else: the automation and the saving before them were none.
    for (size_t step = 0; step < std::size (rows); ++step)
        press (undoKey);
    EXPECT_TRUE (sameSound (start));
    EXPECT_FALSE (processor.getEditHistory().canUndo());
}

TEST_F (UndoFixture, UndoingAPresetLoadNamesTheEarlierPresetAgain)
{
    // From a factory preset and from a user preset (the two markers), a load from the bar's menu,
    // then undo and redo: the bar names the preset whose values are set, unmodified.
    auto& presets = processor.getPresetManager();
    for (const bool fromUserPreset : { false, true })
    {
        SCOPED_TRACE (fromUserPreset ? "from a user preset" : "from a factory preset");
        if (fromUserPreset)
        {
            ASSERT_TRUE (presets.saveUserPreset ("Undo names"));
        }
        const auto earlier = presets.getCurrentPresetName();
        const int earlierIndex = presets.getCurrentIndex();
        ASSERT_FALSE (presets.isModified());
        presetBar().handleMenuResult (4);
        const auto later = presets.getCurrentPresetName();
        ASSERT_NE (later, earlier);

        EXPECT_TRUE (press (undoKey));
        EXPECT_EQ (presets.getCurrentPresetName(), earlier);
        EXPECT_EQ (presets.getCurrentIndex(), earlierIndex);
        EXPECT_FALSE (presets.isModified());
        EXPECT_TRUE (press (redoKey));
        EXPECT_EQ (presets.getCurrentPresetName(), later);
        EXPECT_FALSE (presets.isModified());
    }
}

TEST_F (UndoFixture, SixtyFiveStepsKeepTheNewestSixtyFour)
{
    setParameter ("global_seed", 0.0f);
    for (int seed = 1; seed <= 65; ++seed)
        gesture ("global_seed", { static_cast<float> (seed) / 2.0f, static_cast<float> (seed) });

    for (int step = 0; step < 64; ++step)
        press (undoKey);
    EXPECT_EQ (value ("global_seed"), 1.0f);
    EXPECT_FALSE (processor.getEditHistory().canUndo());
    press (undoKey);
    EXPECT_EQ (value ("global_seed"), 1.0f);

    for (int step = 0; step < 64; ++step)
        press (otherRedoKey);
    EXPECT_EQ (value ("global_seed"), 65.0f);
}

TEST_F (UndoFixture, AutomationStateRestoresAndUndoItselfAreNotRecorded)
{
    setParameter ("global_seed", 0.0f);
    gesture ("global_seed", { 50.0f, 100.0f });

    setParameter ("phrase_seed", 7.0f); // host automation
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    setParameter ("global_seed", 555.0f);
    setParameter ("phrase_seed", 8.0f);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_EQ (value ("global_seed"), 100.0f);
    ASSERT_EQ (value ("phrase_seed"), 7.0f);

    press (undoKey);
    EXPECT_EQ (value ("global_seed"), 0.0f);
    EXPECT_EQ (value ("phrase_seed"), 7.0f);
    EXPECT_FALSE (processor.getEditHistory().canUndo());

    // Had the undo recorded its own change, it would have replaced the step to redo.
    EXPECT_TRUE (processor.getEditHistory().canRedo());
    press (redoKey);
    EXPECT_EQ (value ("global_seed"), 100.0f);
    EXPECT_EQ (value ("phrase_seed"), 7.0f);
}

TEST_F (UndoFixture, TheHistoryOutlivesTheWindowWhichTakesOnlyTheCommandKeys)
{
    setParameter ("global_seed", 0.0f);
    gesture ("global_seed", { 100.0f });
    editor.reset();
    editor = std::make_unique<td::ui::Editor> (processor);
    EXPECT_TRUE (editor->getWantsKeyboardFocus());

    for (const auto& key :
         { juce::KeyPress ('z', 0, 0), juce::KeyPress ('z', ModifierKeys::shiftModifier, 0), juce::KeyPress ('x', ModifierKeys::commandModifier, 0) })
    {
        EXPECT_FALSE (press (key)) << key.getTextDescription();
        EXPECT_EQ (value ("global_seed"), 100.0f);
    }
    EXPECT_TRUE (press (undoKey));
    EXPECT_EQ (value ("global_seed"), 0.0f);
}
} // namespace

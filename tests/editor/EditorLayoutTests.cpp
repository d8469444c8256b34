// Where the controls sit on both pages and what the page switch shows, checked against the
// design's coordinates written out here, independent of the layout table the editor reads.

#include "EditorTestSupport.h"

#include "editor/EditorLayout.h"

namespace
{
using edtest::EditorFixture;

// Every layout row names a table parameter (its handle cannot be made from an unknown ID), and of
// the kind its control can show: knobs turn numbers, LEDs switch bools, combos list choices.
namespace layout = td::ui::layout;
using td::params::Kind;

// True if each row's parameter is of kind a or b; a table that allows one kind passes it twice. An
// empty table gives true. Being constexpr, it can run inside the static_asserts below, so a row of
// the wrong kind stops the build instead of failing a test.
template <typename Rows>
constexpr bool allOfKind (const Rows& rows, Kind a, Kind b)
{
    for (const auto& row : rows)
        if (row.parameter.spec().kind != a && row.parameter.spec().kind != b)
            return false;
    return true;
}

// The same check for lists that hold the parameter handles themselves, without a row around them.
template <typename Handles>
constexpr bool handlesOfKind (const Handles& handles, Kind kind)
{
    for (const auto& handle : handles)
        if (handle.spec().kind != kind)
            return false;
    return true;
}

static_assert (allOfKind (layout::knobs, Kind::floatValue, Kind::intValue));
static_assert (allOfKind (layout::mainToggles, Kind::boolValue, Kind::boolValue));
static_assert (allOfKind (layout::phraseToggles, Kind::boolValue, Kind::boolValue));
static_assert (allOfKind (layout::sampleToggles, Kind::boolValue, Kind::boolValue));
static_assert (allOfKind (layout::subFootSliders, Kind::floatValue, Kind::floatValue));
static_assert (allOfKind (layout::phraseCombos, Kind::choice, Kind::choice));
static_assert (allOfKind (layout::variationCombos, Kind::choice, Kind::choice));
static_assert (handlesOfKind (layout::fluxAxisParameters, Kind::floatValue));
static_assert (handlesOfKind (layout::fluxManualParameters, Kind::boolValue));

// One expected position. Name and occurrence together pick the control, since a parameter shown on
// both pages has two controls of the same name.
struct Placement
{
    const char* name;
    int occurrence; ///< among children of the same name, in creation order
    juce::Rectangle<int> bounds;
    int page; ///< -1 on both pages
};

// Rectangles are x, y, width, height. The numbers are a second copy of the design on purpose:
// moving a control in the layout table fails the test until the row here is changed too. Controls
// that exist twice have a row for each, such as sub_level at 620, 292 on MAIN and 810, 190 on
// EDIT.
const Placement placements[] = {
    { "presetBar", 0, { 356, 6, 832, 34 }, -1 },     { "manual", 0, { 234, 4, 48, 24 }, -1 },       { "feedback", 0, { 286, 4, 62, 24 }, -1 },
    { "tabEdit", 0, { 128, 86, 110, 26 }, -1 },      { "uiSize", 0, { 1088, 86, 100, 26 }, -1 },    { "keybed", 0, { 28, 732, 1144, 188 }, -1 },
    { "graftView", 0, { 24, 166, 492, 176 }, 0 },    { "kick_tune", 0, { 532, 166, 80, 80 }, 0 },   { "body_level", 0, { 436, 370, 80, 80 }, 0 },
    { "sub_level", 0, { 620, 292, 80, 80 }, 0 },     { "sub_level", 1, { 810, 190, 80, 80 }, 1 },   { "sample_align", 0, { 664, 414, 120, 28 }, 0 },
    { "sample_align", 1, { 682, 368, 124, 28 }, 1 }, { "phrase_zone", 0, { 140, 610, 96, 28 }, 0 }, { "phraseName", 0, { 452, 544, 332, 62 }, 0 },
    { "phraseFormat", 1, { 731, 616, 53, 28 }, 0 },  { "bodySolo", 0, { 472, 346, 44, 24 }, 0 },    { "lfoot_beater", 0, { 350, 232, 164, 24 }, 1 },
    { "beaterSolo", 0, { 1132, 128, 44, 24 }, 1 },   { "sampleSolo", 0, { 682, 404, 124, 28 }, 1 }, { "resoMeter", 0, { 940, 328, 236, 18 }, 1 },
    { "timing_mode", 0, { 28, 622, 130, 28 }, 1 },   { "globalSeed", 0, { 176, 558, 86, 28 }, 1 },  { "seedDice", 0, { 268, 560, 26, 24 }, 1 },
    { "vel_to_click", 0, { 1096, 550, 80, 80 }, 1 },
};

TEST_F (EditorFixture, ControlsSitAtTheirDesignBoundsAndShowOnTheirPage)
{
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 940);
    EXPECT_EQ (editor->getKnobs().size(), 51u);

    // Each row is checked on both pages, so a hidden control must still exist and keep its bounds.
    // Only its visibility may change: presetBar shows on both, kick_tune on page 0 but not on page
    // 1.
    for (int page : { 0, 1 })
    {
        editor->setPage (page);
        for (const auto& p : placements)
        {
            SCOPED_TRACE (juce::String (p.name) + " #" + juce::String (p.occurrence) + " on page " + juce::String (page));
            auto* c = child (p.name, p.occurrence);
            ASSERT_NE (c, nullptr);
            EXPECT_EQ (c->getBounds(), p.bounds);
            EXPECT_EQ (shown (*c), p.page < 0 || p.page == page);
        }
    }
}

TEST_F (EditorFixture, FluxScopeShowsSevenBarsInOneRowAndNeverThePanBar)
{
    // Columns at 831 + floor(340 i / 7), 6 pixels apart; the pan axis (5) is skipped.
    const int expectedX[] = { 831, 879, 928, 976, 1025, 1073, 1122 };
    // Maps the column to the axis index. Axis 5 has no column, so from column 5 on the two differ
    // by one.
    const int shownAxes[] = { 0, 1, 2, 3, 4, 6, 7 };
    // Ends on MAIN again, so the bars must also come back after having been hidden.
    for (int page : { 0, 1, 0 })
    {
        editor->setPage (page);
        for (int column = 0; column < 7; ++column)
        {
            auto& bar = editor->getFluxBar (shownAxes[column]);
            EXPECT_EQ (bar.getX(), expectedX[column]);
            EXPECT_EQ (bar.getY(), 378);
            EXPECT_EQ (bar.getHeight(), 78);
            EXPECT_EQ (shown (bar), page == 0);
        }
        EXPECT_FALSE (shown (editor->getFluxBar (5)));
    }
    // The step to the second column is 879 - 831 = 48, and 6 pixels of gap leave 42.
    EXPECT_EQ (editor->getFluxBar (0).getWidth(), 42);
}

TEST_F (EditorFixture, PressingOnTheFluxScopeChangesNoParameterAndReachesTheEditor)
{
    const float before = value ("flux_pitch");
    auto& bar = editor->getFluxBar (0);
    const auto centre = bar.getBounds().getCentre();
    // getComponentAt finds the component a press at this point would go to. Getting the editor
    // means that the bar, though visible there, lets the mouse through.
    EXPECT_EQ (editor->getComponentAt (centre), editor.get());
    EXPECT_EQ (value ("flux_pitch"), before);
    EXPECT_EQ (value ("flux_pitch_manual"), 0.0f);
}

TEST_F (EditorFixture, SharedParametersShowTheSameValueOnBothKnobsAndButtons)
{
    setParameter ("sub_level", -12.0f);
    setParameter ("sample_align", 0.0f);
    // Lets messages still in the queue reach the controls before they are read.
    uitest::pumpMessages();
    auto* mainKnob = child<juce::Slider> ("sub_level", 0);
    auto* editKnob = child<juce::Slider> ("sub_level", 1);
    ASSERT_TRUE (mainKnob != nullptr && editKnob != nullptr);
    EXPECT_NEAR (mainKnob->getValue(), -12.0, 1e-3);
    EXPECT_NEAR (editKnob->getValue(), -12.0, 1e-3);
    EXPECT_FALSE (child<juce::Button> ("sample_align", 0)->getToggleState());
    EXPECT_FALSE (child<juce::Button> ("sample_align", 1)->getToggleState());

    // Turning one ALIGN on turns on the parameter and so the other.
    click (child<juce::Button> ("sample_align", 1));
    // The button clicked is the EDIT page's. The MAIN page's one can learn of it only through the
    // parameter they share.
    uitest::pumpMessages();
    EXPECT_GT (value ("sample_align"), 0.5f);
    EXPECT_TRUE (child<juce::Button> ("sample_align", 0)->getToggleState());
}

TEST_F (EditorFixture, EveryControlHasAnAccessibleTitleAndDescription)
{
    for (auto* c : td::ui::controlsIn (*editor))
    {
        SCOPED_TRACE (c->getName());
        // The info bar is the one control exempt from the rule.
        if (c == &editor->getInfoBar())
            continue;
        EXPECT_TRUE (c->getTitle().isNotEmpty());
        EXPECT_TRUE (c->getDescription().isNotEmpty());
    }
    // Pins the wording for one knob, so that a title and description that are merely non-empty, or
    // belong to another control, are noticed.
    EXPECT_EQ (child ("kick_tune")->getTitle(), "TUNE");
    EXPECT_EQ (child ("kick_tune")->getDescription(), "The kick's pitch. Body and sub sound at it");
}

TEST_F (EditorFixture, TabMovesFocusThroughTheShownPageInReadingOrder)
{
    auto traverser = editor->createKeyboardFocusTraverser();
    const auto order = traverser->getAllComponents (editor.get());
    ASSERT_FALSE (order.empty());
    // The editor's own controls come top to bottom, left to right; a control's inner parts
    // (preset bar buttons, keybed keys) follow it.
    const auto controls = td::ui::controlsIn (*editor);
    // Starts before the first possible position, so the first control always passes.
    std::pair<int, int> previous { -1, -1 };
    for (auto* c : order)
    {
        // Inner parts of a control are skipped, as their order within it does not follow the
        // page's reading order.
        if (std::find (controls.begin(), controls.end(), c) == controls.end())
            continue;
        SCOPED_TRACE (c->getName());
        EXPECT_TRUE (shown (*c));
        // A control's position is relative to its parent, so it is converted to editor coordinates
        // to make controls with different parents comparable.
        const auto position = editor->getLocalPoint (c->getParentComponent(), c->getPosition());
        // y comes first because pairs compare by their first member: kick_tune at (166, 532)
        // precedes body_level at (370, 436) although it lies further right. Equal places are
        // allowed.
        const std::pair<int, int> place { position.y, position.x };
        EXPECT_LE (previous, place);
        previous = place;
    }
    // A MAIN-page control is reachable, an EDIT-page one is not while MAIN shows.
    auto contains = [&] (const char* name) { return std::any_of (order.begin(), order.end(), [name] (auto* c) { return c->getName() == name; }); };
    EXPECT_TRUE (contains ("kick_tune"));
    EXPECT_FALSE (contains ("sub_decay"));
}
} // namespace

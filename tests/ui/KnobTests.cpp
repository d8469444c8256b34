// Knobs: value texts, typed value entry, and the drawing of the plain and hardware looks.
#include "UiTestSupport.h"

#include "uikit/BrightoakHardwareKnob.h"
#include "uikit/BrightoakTheme.h"

namespace
{
const juce::Colour black (0xff000000);
constexpr float pi = juce::MathConstants<float>::pi;

/** Reaches the knob's desktop click listener, which only real mouse presses would otherwise drive. */
class ProbedKnob final : public BrightoakKnob
{
public:
    ProbedKnob()
        : BrightoakKnob (2, 0)
    {
    }
    using BrightoakKnob::clickListener;
};

// Searches the direct children and stops at the first text editor, or gives nullptr when there is
// none. That is enough here because the inline editor is added to the knob's parent, beside the
// knob, and not inside it.
juce::TextEditor* findEntry (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return editor;
    return nullptr;
}

/** A knob in a parent, as an editor holds it, with its inline editor opened. */
struct OpenEntry
{
    // The steps build on each other: the parent is there before the double-click because the
    // editor is placed in it, and the knob has its bounds because the editor's position is worked
    // out from them. The double-click handler is called directly and opens the editor before it
    // returns.
    explicit OpenEntry (double minimum = 0.0, double maximum = 100.0, double value = 40.0)
    {
        parent.setBounds (0, 0, 300, 200);
        parent.addAndMakeVisible (knob);
        parent.addAndMakeVisible (other);
        knob.setBounds (10, 20, 40, 40);
        other.setBounds (200, 20, 40, 40);
        // The range goes in before the value. A slider holds its value inside its current range, 0
        // to 10 by default, so a value of 40 set first would be cut to 10.
        knob.setRange (minimum, maximum);
        knob.setValue (value, juce::dontSendNotification);
        knob.mouseDoubleClick (uitest::mouseEvent (knob, { 20.0f, 20.0f }, false, 2));
        // Stays nullptr if no editor opened, so tests assert on it before they use it.
        entry = findEntry (parent);
    }

    // Declared first and so destroyed last: the knob goes while its parent still exists and can
    // take an open editor out of it.
    juce::Component parent;
    ProbedKnob knob;
    // A neighbour that is neither the knob nor its editor, used as the target of a click
    // elsewhere.
    juce::Component other;
    // Not owned. Once the entry is closed, the editor is deleted on a later message turn, so this
    // pointer must not be used after messages have been pumped.
    juce::TextEditor* entry = nullptr;
};
} // namespace

//==============================================================================
TEST (KnobText, BuiltInFormats)
{
    // Format 0 rounds to one decimal and drops a zero, so 3.02 gives "3" and 3.06 gives "3.1".
    // Format 6 rounds to an index and holds it within its list: 3.4 becomes 3, 12 becomes 8 and -3
    // becomes 0. Format 7 is the position in the range: -6 in -12..12 is 6 / 24 = 25%. Format 8
    // scales either side of zero by its own limit, so -25 of -50 is -50% while 50 of 100 is +50%.
    // An empty range gives 0%, and format -1 shows one decimal.
    const struct
    {
        int format;
        double value, minimum, maximum;
        const char* expected;
    } cases[] = {
        { 0, 3.02, 0, 10, "3" },
        { 0, 3.06, 0, 10, "3.1" },
        { 0, -2.0, -5, 5, "-2" },
        { 1, 12.4, 0, 100, "12 ms" },
        { 1, 12.5, 0, 100, "13 ms" },
        { 1, -12.5, -100, 100, "-13 ms" },
        { 2, 40.0, 0, 100, "40 %" },
        { 3, 1.5, -24, 24, "+1.5 dB" },
        { 3, 0.0, -24, 24, "0.0 dB" },
        { 3, -6.24, -24, 24, "-6.2 dB" },
        { 4, 440.0, 20, 20000, "440 Hz" },
        { 4, 10.0, 0, 100, "10 Hz" },
        { 4, 2.5, 0, 100, "2.50 Hz" },
        { 5, 0.254, 0, 1, "0.25" },
        { 6, 12.0, 0, 8, "1/16T" },
        { 6, -3.0, 0, 8, "1/1" },
        { 6, 2.0, 0, 8, "1/4D" },
        { 6, 3.4, 0, 8, "1/4" },
        { 6, 6.0, 0, 8, "1/8T" },
        { 6, 8.0, 0, 8, "1/16T" },
        { 7, 25.0, 0, 100, "25%" },
        { 7, -6.0, -12, 12, "25%" },
        { 7, 5.0, 5, 5, "0%" },
        { 8, 50.0, -50, 100, "+50%" },
        { 8, -25.0, -50, 100, "-50%" },
        { 8, 0.0, -50, 100, "0%" },
        { 8, 100.0, -50, 100, "+100%" },
        { 8, -50.0, -50, 100, "-100%" },
        { 8, 0.2, -50, 100, "0%" },
        { 8, 3.0, 0, 0, "0%" },
        { 9, 2.345, 0, 10, "2.3" },
        { -1, 7.0, 0, 10, "7.0" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (BrightoakKnob::formatValue (c.format, c.value, c.minimum, c.maximum), c.expected)
            << "format " << c.format << ", value " << c.value;

        // The knob itself shows the same text for its own value and range.
        BrightoakKnob knob (0, c.format);
        // A slider range needs its maximum above its minimum, so the rows with an empty range are
        // widened by 1 here. The next condition then leaves them out of the comparison, since
        // their expected text belongs to the empty range.
        knob.setRange (c.minimum, c.maximum == c.minimum ? c.minimum + 1.0 : c.maximum);
        // Values outside the range are left out as well, because the slider would clamp them
        // before formatting. They are there to test how formatValue itself treats them, such as 12
        // in 0..8.
        if (c.maximum != c.minimum && c.value >= c.minimum && c.value <= c.maximum)
        {
            knob.setValue (c.value, juce::dontSendNotification);
            EXPECT_EQ (knob.getValueText(), c.expected) << "knob of format " << c.format;
        }
    }
}

TEST (KnobText, FormatterReplacesTheBuiltInText)
{
    BrightoakKnob knob (0, 1);
    knob.setRange (0.0, 100.0);
    knob.setValue (30.0, juce::dontSendNotification);
    EXPECT_EQ (knob.getValueText(), "30 ms");
    // The formatter is given the knob's value itself, neither rounded nor scaled: 30 doubled and
    // printed without decimals is "x60", with no unit added by format 1.
    knob.setValueFormatter ([] (double v) { return "x" + juce::String (v * 2.0, 0); });
    EXPECT_EQ (knob.getValueText(), "x60");
    // An empty function takes the formatter away, and the text of format 1 returns.
    knob.setValueFormatter ({});
    EXPECT_EQ (knob.getValueText(), "30 ms");
}

TEST (KnobColour, GroupsAndOverride)
{
    // Groups 0 to 6 have colours of their own. The last two rows, 7 and -1, lie outside that span
    // and fall back to the colour of group 0.
    const struct
    {
        int group;
        juce::uint32 argb;
    } groups[] = { { 0, 0xffc5f536 }, { 1, 0xfff5a623 }, { 2, 0xff36d6e7 }, { 3, 0xff94a3b8 }, { 4, 0xffa78bfa },
                   { 5, 0xff2dd4bf }, { 6, 0xff4a6070 }, { 7, 0xffc5f536 }, { -1, 0xffc5f536 } };
    for (const auto& row : groups)
    {
        BrightoakKnob knob (row.group, 0);
        EXPECT_EQ (knob.getAccentColour().getARGB(), row.argb) << "group " << row.group;
        // Red with zero alpha: what counts is the alpha, so a colour that is set but fully
        // transparent must still leave the group colour in place.
        knob.setAccentOverride (juce::Colour (0x00ff0000));
        EXPECT_EQ (knob.getAccentColour().getARGB(), row.argb) << "a transparent override is no override";
        knob.setAccentOverride (juce::Colour (0xff123456));
        EXPECT_EQ (knob.getAccentColour().getARGB(), 0xff123456u);
    }
}

TEST (KnobSetup, RotaryRangeAndStyle)
{
    BrightoakKnob knob (2, 0);
    // Angles run clockwise from twelve o'clock. The sweep is 1.5 pi, from lower left (1.25 pi) to
    // lower right (2.75 pi), and its middle is 2 pi, straight up. The probe angles in the drawing
    // tests below rest on these numbers.
    const auto rotary = knob.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * pi);
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.isDoubleClickReturnEnabled()) << "double-click is value entry, not a reset";
}

//==============================================================================
TEST (KnobEntry, OpensCentredOnTheKnobWithItsValue)
{
    uitest::loadKitFonts();
    // The entry starts with the value at one decimal and drops a zero: 42.02 and 41.96 both round
    // to 42.0 and show "42".
    const struct
    {
        double value;
        const char* text;
    } cases[] = { { 40.0, "40" }, { 42.5, "42.5" }, { 42.02, "42" }, { 41.96, "42" } };

    for (const auto& c : cases)
    {
        OpenEntry open (0.0, 100.0, c.value);
        ASSERT_NE (open.entry, nullptr);
        EXPECT_TRUE (open.knob.isEditingValue());
        EXPECT_EQ (open.entry->getText(), c.text);
        // Knob (10, 20, 40, 40): width max (40, 54) = 54, x = 10 + 20 - 27, y = 20 + 20 - 10.
        EXPECT_EQ (open.entry->getBounds(), juce::Rectangle<int> (3, 30, 54, 20));
        EXPECT_TRUE (open.entry->isVisible());
        EXPECT_EQ (open.entry->getHighlightedRegion().getLength(), open.entry->getText().length()) << "all selected";
        EXPECT_EQ (open.entry->findColour (juce::TextEditor::focusedOutlineColourId), open.knob.getAccentColour());
        // Closes the entry through its own callback while knob and parent still exist, then lets
        // them go out of scope.
        open.entry->onEscapeKey();
    }
    // Closed editors wait for a later message turn to be deleted. By now their knobs and parents
    // are gone, so that deletion must not depend on them.
    uitest::pumpMessages();
}

TEST (KnobEntry, CommitParsesTheLeadingNumberAndClamps)
{
    // The leading number is read, blanks before it are skipped and what follows is ignored; the
    // result is then clamped. "250ms" reads as 250 and ends at 100. Text without a number counts
    // as 0, which becomes 20 in the range 20..80, so it does not keep the old value.
    const struct
    {
        double minimum, maximum;
        const char* typed;
        double expected;
    } cases[] = {
        { 0, 100, "250ms", 100.0 }, { 0, 100, "garbage", 0.0 }, { 20, 80, "garbage", 20.0 }, { 0, 100, "42.5", 42.5 },
        { 0, 100, " 17 %", 17.0 },  { 0, 100, "-7", 0.0 },      { -24, 24, "-7dB", -7.0 },   { 0, 100, "", 0.0 },
    };

    for (const auto& c : cases)
    {
        // Starts one above the middle of the range, 51 for 0..100 and 1 for -24..24. No row
        // expects its own starting value, so a commit that did nothing would fail.
        OpenEntry open (c.minimum, c.maximum, (c.minimum + c.maximum) / 2.0 + 1.0);
        ASSERT_NE (open.entry, nullptr);
        open.entry->setText (c.typed, false);
        open.entry->onReturnKey();
        EXPECT_DOUBLE_EQ (open.knob.getValue(), c.expected) << "typed \"" << c.typed << "\"";
        EXPECT_FALSE (open.knob.isEditingValue());
        EXPECT_EQ (findEntry (open.parent), nullptr) << "the editor leaves the parent at once";
    }
    uitest::pumpMessages();
}

TEST (KnobEntry, HowEachWayOfClosingTreatsTheText)
{
    enum Way
    {
        returnKey,
        escapeKey,
        focusLost,
        clickElsewhere,
        clickOnTheEditor
    };
    const struct
    {
        Way way;
        const char* what;
        double expected;
        bool stillOpen;
    } cases[] = {
        { returnKey, "Return commits", 75.0, false },
        { escapeKey, "Escape keeps the old value", 40.0, false },
        { focusLost, "focus loss commits", 75.0, false },
        { clickElsewhere, "a click elsewhere commits", 75.0, false },
        { clickOnTheEditor, "a click in the editor keeps it open", 40.0, true },
    };

    for (const auto& c : cases)
    {
        // The old value 40 and the typed 75 differ, so the knob's value tells afterwards whether
        // the text was committed or dropped.
        OpenEntry open (0.0, 100.0, 40.0);
        ASSERT_NE (open.entry, nullptr);
        open.entry->setText ("75", false);
        switch (c.way)
        {
            case returnKey:
                open.entry->onReturnKey();
                break;
            case escapeKey:
                open.entry->onEscapeKey();
                break;
            case focusLost:
                open.entry->onFocusLost();
                break;
            case clickElsewhere:
                // The listener hears clicks on the whole desktop and has to tell them apart by the
                // component they landed on. This event belongs to the neighbour, the next case's
                // to the editor itself, at the same local position.
                open.knob.clickListener.mouseDown (uitest::mouseEvent (open.other, { 5.0f, 5.0f }));
                break;
            case clickOnTheEditor:
                open.knob.clickListener.mouseDown (uitest::mouseEvent (*open.entry, { 5.0f, 5.0f }));
                break;
        }
        EXPECT_DOUBLE_EQ (open.knob.getValue(), c.expected) << c.what;
        EXPECT_EQ (open.knob.isEditingValue(), c.stillOpen) << c.what;
        // The listener's two pointers are set just while an entry is open. Left behind after
        // closing, they would lead a later click to a knob or editor that may no longer exist.
        EXPECT_EQ (open.knob.clickListener.knob != nullptr, c.stillOpen) << c.what;
        EXPECT_EQ (open.knob.clickListener.editor != nullptr, c.stillOpen) << c.what;
        if (c.stillOpen)
            open.entry->onEscapeKey();
    }
    uitest::pumpMessages();
}

TEST (KnobEntry, RealKeysGoThroughTheEditorsOwnMessages)
{
    const struct
    {
        int key;
        double expected;
    } cases[] = { { juce::KeyPress::returnKey, 66.0 }, { juce::KeyPress::escapeKey, 40.0 } };

    for (const auto& c : cases)
    {
        OpenEntry open (0.0, 100.0, 40.0);
        ASSERT_NE (open.entry, nullptr);
        open.entry->setText ("66", false);
        // A text editor posts itself a message for Return and Escape instead of calling back from
        // inside keyPressed, so the knob changes only once messages are pumped. The pump may also
        // delete the closed editor, which is why just the knob is looked at afterwards.
        open.entry->keyPressed (juce::KeyPress (c.key));
        uitest::pumpMessages();
        EXPECT_DOUBLE_EQ (open.knob.getValue(), c.expected);
        EXPECT_FALSE (open.knob.isEditingValue());
    }
}

TEST (KnobEntry, ClosedEditorIsDeletedOnALaterTurnAndCallbacksAreCleared)
{
    OpenEntry open;
    // Turns to nullptr when the component is deleted, which makes the moment of deletion visible.
    // The plain pointer in OpenEntry would simply dangle.
    juce::Component::SafePointer<juce::TextEditor> entry (open.entry);
    ASSERT_NE (entry, nullptr);
    open.entry->onReturnKey();
    ASSERT_NE (entry, nullptr) << "never deleted inside its own callback";
    // An empty std::function converts to false. With the callbacks cleared, a focus loss that
    // reaches the removed editor late has nothing to call and cannot commit a second time.
    EXPECT_FALSE (entry->onReturnKey);
    EXPECT_FALSE (entry->onEscapeKey);
    EXPECT_FALSE (entry->onFocusLost);
    uitest::pumpMessages();
    EXPECT_EQ (entry, nullptr);
}

TEST (KnobEntry, IgnoredWhenDisabledParentlessOrAlreadyOpen)
{
    {
        OpenEntry open;
        auto* first = open.entry;
        open.knob.mouseDoubleClick (uitest::mouseEvent (open.knob, { 20.0f, 20.0f }, false, 2));
        EXPECT_EQ (findEntry (open.parent), first);
        // The three children are the knob, its neighbour and the one editor. Together with the
        // unchanged pointer this shows that the second double-click neither added an editor nor
        // replaced the first.
        EXPECT_EQ (open.parent.getNumChildComponents(), 3) << "still one editor";
        open.entry->onEscapeKey();
    }
    {
        juce::Component parent;
        ProbedKnob knob;
        parent.addAndMakeVisible (knob);
        knob.setBounds (0, 0, 40, 40);
        knob.setEnabled (false);
        knob.mouseDoubleClick (uitest::mouseEvent (knob, { 20.0f, 20.0f }, false, 2));
        EXPECT_FALSE (knob.isEditingValue());
        EXPECT_EQ (findEntry (parent), nullptr);
    }
    {
        // Without a parent there is nothing to put the editor into, so the double-click must leave
        // the knob in its normal state.
        ProbedKnob knob;
        knob.setBounds (0, 0, 40, 40);
        knob.mouseDoubleClick (uitest::mouseEvent (knob, { 20.0f, 20.0f }, false, 2));
        EXPECT_FALSE (knob.isEditingValue());
    }
    uitest::pumpMessages();
}

TEST (KnobEntry, KnobDestroyedWhileEditingTakesItsEditorAlong)
{
    juce::Component parent;
    parent.setBounds (0, 0, 200, 200);
    {
        // The inner scope ends the knob before its parent. The editor is a child of the parent, so
        // it would not go with the knob by itself: the knob has to remove it, or it would stay on
        // screen with nothing to edit.
        BrightoakKnob knob (2, 0);
        parent.addAndMakeVisible (knob);
        knob.setBounds (10, 10, 60, 60);
        knob.mouseDoubleClick (uitest::mouseEvent (knob, { 30.0f, 30.0f }, false, 2));
        ASSERT_NE (findEntry (parent), nullptr);
    }
    EXPECT_EQ (findEntry (parent), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    uitest::pumpMessages();
}

//==============================================================================
namespace
{
// Turns a rotary angle, clockwise from twelve o'clock, into a pixel position. The cosine is
// subtracted because y grows downwards. With radius 32, angle 2.5 pi gives (72, 40), the rightmost
// point. The default centre fits the 80 x 80 image of renderKnob.
juce::Point<float> onArc (float radius, float angle, juce::Point<float> centre = { 40.0f, 40.0f })
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

/** Brighter by a, as the framework defines it: 255 - (255 - c) / (1 + a). */
juce::Colour brighterBy (juce::Colour c, float a)
{
    // The cast drops the fraction: channel 0x36 (54) with a = 0.35 gives 255 - 201 / 1.35 = 106.1,
    // so 106.
    const auto channel = [a] (juce::uint8 v) { return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (v)) / (1.0f + a)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()));
}

/** Same hue and saturation, brightness times m: every channel scales by m. */
juce::Colour scaledBy (juce::Colour c, float m)
{
    // Rounds to the nearest level: 54 * 0.45 = 24.3 becomes 24.
    const auto channel = [m] (juce::uint8 v) { return static_cast<juce::uint8> (std::lround (static_cast<float> (v) * m)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()));
}

// Sets the knob's size itself, so bounds given earlier are lost. A transparent background lets a
// test count the pixels that were never painted.
juce::Image renderKnob (BrightoakKnob& knob, int w = 80, int h = 80, juce::Colour background = black)
{
    knob.setBounds (0, 0, w, h);
    return uitest::snapshot (knob, 1.0f, background);
}
} // namespace

TEST (HardwareKnob, ValueArcRunsBetweenOriginAndValueOnly)
{
    // 80 x 80: arc radius 40 - 8 = 32 around (40, 40); the value arc is 6 wide on that radius.
    uitest::loadKitFonts();
    const juce::Colour track (0xff26303b);
    // The accent of group 2, which the knobs below are built with.
    const juce::Colour cyan (0xff36d6e7);
    const float top = 2.0f * pi;

    // At 12 in -24..24 the knob stands at 36 / 48 = 0.75 of the sweep, angle 2.375 pi, so the arc
    // covers 2 pi to 2.375 pi. A probe 0.3 to the right of the top is inside it, and one 0.3 to
    // the left is bare track. That offset is about 9.6 pixels along the arc, clear of the softened
    // arc ends.
    const struct
    {
        const char* what;
        double minimum, maximum, value;
        float probeAngle;
        bool valueArc;
    } cases[] = {
        { "minimum of a range from 0", 0, 100, 0, 1.25f * pi + 0.3f, false },
        { "origin of a bipolar range, left", -24, 24, 0, top - 0.3f, false },
        { "origin of a bipolar range, right", -24, 24, 0, top + 0.3f, false },
        { "above the origin, inside the arc", -24, 24, 12, top + 0.3f, true },
        { "above the origin, left of the origin", -24, 24, 12, top - 0.3f, false },
        { "below the origin, inside the arc", -24, 24, -12, top - 0.3f, true },
        { "below the origin, right of the origin", -24, 24, -12, top + 0.3f, false },
        { "from the start on a positive range", 0, 100, 50, 1.25f * pi + 0.3f, true },
        { "past the value on a positive range", 0, 100, 50, 2.5f * pi, false },
    };

    for (const auto& c : cases)
    {
        BrightoakHardwareKnob knob (2, 0, 0);
        knob.setRange (c.minimum, c.maximum);
        knob.setValue (c.value, juce::dontSendNotification);
        const auto image = renderKnob (knob);
        const auto p = onArc (32.0f, c.probeAngle);
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, p.x, p.y), c.valueArc ? cyan : track, 4)) << c.what;
    }
}

TEST (HardwareKnob, SegmentedArcIsLightAtTheValueEndAndDarkAtTheOrigin)
{
    uitest::loadKitFonts();
    const juce::Colour cyan (0xff36d6e7);
    const auto light = brighterBy (cyan, 0.35f);
    const auto dark = scaledBy (cyan, 0.45f);
    const float top = 2.0f * pi;

    // The value 12 lies at (12 + 24) / 48 = 0.75 of the sweep and -12 at 0.25. The two rows put
    // the value on opposite sides of the origin, so the shading has to follow the value and not
    // simply run clockwise.
    const struct
    {
        const char* what;
        double value;
        float valueAngle;
    } cases[] = {
        { "above the origin", 12.0, 1.25f * pi + 0.75f * 1.5f * pi },
        { "below the origin", -12.0, 1.25f * pi + 0.25f * 1.5f * pi },
    };

    for (const auto& c : cases)
    {
        BrightoakHardwareKnob knob (2, 0, BrightoakHardwareKnob::segmentedArc | BrightoakHardwareKnob::bezelRing);
        knob.setRange (-24.0, 24.0);
        knob.setValue (c.value, juce::dontSendNotification);
        const auto image = renderKnob (knob);
        const auto atValue = onArc (32.0f, c.valueAngle);
        const auto atOrigin = onArc (32.0f, top);
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, atValue.x, atValue.y), light, 5)) << c.what;
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, atOrigin.x, atOrigin.y), dark, 5)) << c.what;
    }
}

TEST (HardwareKnob, TooSmallKnobsDrawNothing)
{
    uitest::loadKitFonts();
    // The shorter side decides: 31 x 80 draws nothing although it is tall enough, and 32 x 32 is
    // the smallest size that draws.
    const struct
    {
        int w, h;
        bool drawn;
    } cases[] = { { 31, 80, false }, { 80, 31, false }, { 31, 31, false }, { 32, 32, true }, { 80, 80, true } };

    for (const auto& c : cases)
    {
        // Both states are tried because a dimmed, disabled knob is painted differently, and the
        // size limit must hold there too.
        for (const bool enabled : { true, false })
        {
            BrightoakHardwareKnob knob (2, 0, 3);
            knob.setDimWhenDisabled (true);
            knob.setRange (0.0, 100.0);
            knob.setValue (50.0, juce::dontSendNotification);
            knob.setEnabled (enabled);
            const auto image = renderKnob (knob, c.w, c.h, juce::Colours::transparentBlack);
            // Zero tolerance counts the pixels that are still fully transparent; fewer than w * h
            // means that something was painted.
            const int untouched = uitest::countPixels (image, { 0, 0, c.w, c.h }, juce::Colours::transparentBlack, 0);
            EXPECT_EQ (untouched < c.w * c.h, c.drawn) << c.w << " x " << c.h << (enabled ? " enabled" : " disabled");
        }
    }
}

TEST (HardwareKnob, DisabledLooks)
{
    uitest::loadKitFonts();
    const juce::Colour fadedText (0xff9aa3ad);
    // A point 0.2 past the start of the sweep, about 6.4 pixels along the arc. At value 0 it shows
    // the track, while at 50 an enabled knob would show its value arc there.
    const auto startPoint = onArc (32.0f, 1.25f * pi + 0.2f);
    const juce::Rectangle<int> textArea (25, 28, 30, 24); // the value text on the cap

    // Dimming on: everything at half opacity except the value text, which is full 0xff9aa3ad.
    {
        BrightoakHardwareKnob knob (2, 0, 3);
        knob.setDimWhenDisabled (true);
        knob.setRange (0.0, 100.0);
        knob.setValue (0.0, juce::dontSendNotification);
        knob.setEnabled (false);
        const auto image = renderKnob (knob);
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, startPoint.x, startPoint.y),
                                          uitest::blend (black, juce::Colour (0xff26303b).withAlpha (0.5f))));
        // Glyph edges are anti-aliased: the brightest text pixel comes within a few levels of the
        // text colour, while text inside the half-opacity layer would stay near half of it.
        EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, textArea), fadedText, 40));
    }
    // Dimming on with a value-text colour set: the text keeps that colour at full opacity.
    {
        BrightoakHardwareKnob knob (2, 0, 3);
        knob.setDimWhenDisabled (true);
        knob.setValueTextColour (juce::Colour (0xffff2020));
        knob.setRange (0.0, 100.0);
        knob.setEnabled (false);
        const auto image = renderKnob (knob);
        EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, textArea), juce::Colour (0xffff2020), 40));
    }
    // Dimming off: the disabled track and a plain dark disc without text or pointer.
    {
        BrightoakHardwareKnob knob (2, 0, 3);
        knob.setRange (0.0, 100.0);
        // At 50 the value arc would cover startPoint, so finding the disabled track colour there
        // also shows that no value arc is drawn.
        knob.setValue (50.0, juce::dontSendNotification);
        knob.setEnabled (false);
        const auto image = renderKnob (knob);
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, startPoint.x, startPoint.y), juce::Colour (0xff1f262f)));
        // Cap radius 0.78 * 32 = 24.96: the whole cap is the disabled disc.
        EXPECT_EQ (uitest::countPixels (image, { 25, 25, 30, 30 }, juce::Colour (0xff12171d), 0), 900);
    }
}

TEST (HardwareKnob, EnabledKnobShowsItsValueTextAndPointer)
{
    uitest::loadKitFonts();
    BrightoakHardwareKnob knob (2, 0, 3);
    knob.setRange (0.0, 100.0);
    knob.setValue (50.0, juce::dontSendNotification);
    const auto image = renderKnob (knob);
    // Text 0xffe8e8e8 on the cap; pointer straight up at 50 %, from 0.55 R to 0.72 R above the centre.
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 25, 28, 30, 24 }), juce::Colour (0xffe8e8e8), 40));
    // The pointer spans 17.6 to 23.04 pixels above the centre. The probe sits 20.16 above it, near
    // the middle, away from the softened ends.
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 39.5f, 40.0f - 0.63f * 32.0f), juce::Colour (0xffe8e8e8), 4));
}

TEST (PlainKnob, DrawsItsArcDotAndTextOrNothingWhenTiny)
{
    uitest::loadKitFonts();
    const juce::Colour lime (0xffc5f536);

    BrightoakKnob small (0, 0);
    small.setBounds (0, 0, 15, 15); // radius 7.5 - 3 = 4.5: nothing
    const auto tiny = uitest::snapshot (small, 1.0f, juce::Colours::transparentBlack);
    EXPECT_EQ (uitest::countPixels (tiny, { 0, 0, 15, 15 }, juce::Colours::transparentBlack, 0), 225);

    // 80 x 80: body radius 37, track 2.5 wide at radius 37 - 3.5 - 1.25 = 32.25.
    BrightoakKnob knob (0, 0);
    knob.setRange (0.0, 100.0);
    // At the maximum the arc fills the whole sweep, so its top, probed below, must be in the
    // accent colour.
    knob.setValue (100.0, juce::dontSendNotification);
    const auto image = renderKnob (knob);
    const auto midArc = onArc (32.25f, 2.0f * pi);
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, midArc.x, midArc.y), lime, 4));
    // 28 pixels above the centre: inside the track, whose inner edge is at radius 31, and above
    // the text area, so just the body is seen.
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 40.0f, 12.0f), juce::Colour (0xff1e1e28), 2)) << "body fill";
    // White at 0.8 over the body gives about (210, 210, 212). The wide tolerance allows for thin
    // glyph strokes that never quite reach the full colour.
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 20, 28, 40, 24 }),
                                      uitest::blend (juce::Colour (0xff1e1e28), juce::Colours::white.withAlpha (0.8f)), 24))
        << "value text in white at 0.8";
}

// The header link, the info bar and the flux axis bar.
#include "UiTestSupport.h"

#include "uikit/AxisBar.h"
#include "uikit/HeaderLink.h"
#include "uikit/InfoBar.h"

namespace
{
// What a snapshot shows where a component paints nothing; the link and info bar tests use it to
// prove that a spot stays empty.
const juce::Colour black (0xff000000);

using brightoak::flux::AxisBar;
using brightoak::hardware::HeaderLink;
using brightoak::hardware::InfoBar;
} // namespace

//==============================================================================
TEST (HeaderLink, OpensOnlyForAClickInsideWithoutDrag)
{
    // 48 x 24, as the editor's "Manual" link: x 0 … 47 and y 0 … 23 are inside.
    const struct
    {
        const char* what;
        juce::Point<float> press, release;
        bool dragged;
        bool opens;
    } cases[] = {
        { "click in the middle", { 20, 10 }, { 20, 10 }, false, true },          { "click at the top-left corner", { 0, 0 }, { 0, 0 }, false, true },
        { "click at the last pixel", { 47, 23 }, { 47, 23 }, false, true },      { "drag inside", { 5, 10 }, { 30, 10 }, true, false },
        { "release past the right edge", { 20, 10 }, { 48, 10 }, false, false }, { "release below", { 20, 10 }, { 20, 24 }, false, false },
        { "release left of it", { 20, 10 }, { -1, 10 }, false, false },
    };

    // The link decides on release, so mouseUp alone is sent, with the press position and the drag
    // flag inside the event. The supplier counts its calls, which shows that a click that opens
    // nothing does not ask for an address either.
    for (const auto& c : cases)
    {
        int asked = 0;
        std::vector<juce::URL> opened;
        HeaderLink link ("manual", "Manual", [&asked] { return juce::URL ("https://example.com/manual/" + juce::String (++asked)); });
        link.setOpenAction ([&opened] (const juce::URL& url) { opened.push_back (url); });
        // Events carry positions relative to the link. Placed at (234, 4), a link that compared
        // them with its bounds in the parent would take (20, 10) for outside.
        link.setBounds (234, 4, 48, 24);
        link.mouseUp (uitest::mouseEvent (link, c.release, c.press, c.dragged));
        EXPECT_EQ (opened.size(), c.opens ? 1u : 0u) << c.what;
        EXPECT_EQ (asked, c.opens ? 1 : 0) << c.what << ": the address is asked for only when opening";
    }
}

// The supplier puts a running number into each address. If the link kept the first one, both
// clicks would open number 1 instead of 1 and then 2.
TEST (HeaderLink, AsksForTheAddressAtEveryClick)
{
    int asked = 0;
    std::vector<juce::String> opened;
    HeaderLink link ("feedback", "Feedback", [&asked] { return juce::URL ("https://example.com/" + juce::String (++asked)); });
    link.setOpenAction ([&opened] (const juce::URL& url) { opened.push_back (url.toString (false)); });
    link.setBounds (0, 0, 62, 24);
    link.mouseUp (uitest::mouseEvent (link, { 10, 10 }));
    link.mouseUp (uitest::mouseEvent (link, { 10, 10 }));
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_EQ (opened[0], "https://example.com/1");
    EXPECT_EQ (opened[1], "https://example.com/2");
    EXPECT_EQ (link.getName(), "feedback");
    EXPECT_EQ (link.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// Either half may be missing: without a supplier the action is not called, and without an action
// the supplier is not asked, as nothing could use the address.
TEST (HeaderLink, WithoutSupplierOrActionAClickDoesNothing)
{
    int opened = 0;
    HeaderLink noSupplier ("manual", "Manual", {});
    noSupplier.setOpenAction ([&opened] (const juce::URL&) { ++opened; });
    noSupplier.setBounds (0, 0, 48, 24);
    noSupplier.mouseUp (uitest::mouseEvent (noSupplier, { 10, 10 }));
    EXPECT_EQ (opened, 0);

    int asked = 0;
    HeaderLink noAction ("manual", "Manual",
                         [&asked]
                         {
                             ++asked;
                             return juce::URL ("https://example.com");
                         });
    // An empty function takes away the open action, so the click has nowhere to send an address.
    noAction.setOpenAction ({});
    noAction.setBounds (0, 0, 48, 24);
    noAction.mouseUp (uitest::mouseEvent (noAction, { 10, 10 }));
    EXPECT_EQ (asked, 0);
}

// Both cases run on the same link in this order, so the second shows that leaving brings the blue
// back after the hover colour.
TEST (HeaderLink, HoverTurnsTextAndUnderlineLight)
{
    uitest::loadKitFonts();
    HeaderLink link ("manual", "Manual", {});
    link.setBounds (0, 0, 48, 24);
    const struct
    {
        bool hover;
        juce::Colour colour;
    } cases[] = { { true, juce::Colour (0xffe8e8e8) }, { false, juce::Colour (0xff378add) } };

    for (const auto& c : cases)
    {
        if (c.hover)
            link.mouseEnter (uitest::mouseEvent (link, { 5, 5 }));
        else
            link.mouseExit (uitest::mouseEvent (link, { 60, 5 }));
        EXPECT_EQ (link.isHovered(), c.hover);
        const auto image = uitest::snapshot (link);
        // The underline: 1 pixel high at y = 16, from x = 4 over the caption's width.
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 6, 16), c.colour, 1)) << (c.hover ? "hovered" : "left");
        // One pixel left of the underline and one row below it stay empty, which fixes its start
        // at x = 4 and its height at 1.
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 3, 16), black, 0));
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 6, 17), black, 0));
        // The area ends at y = 15, just above the underline, so only the caption can supply the
        // brightest pixel. The wide tolerance allows for thin letters whose softened pixels do not
        // reach the full colour.
        EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 4, 0, 44, 16 }), c.colour, 40)) << "caption";
    }
}

//==============================================================================
TEST (InfoBar, ShowsTheIdleTextWhileNoTextIsSet)
{
    int asked = 0;
    InfoBar bar (
        [&asked]
        {
            ++asked;
            return juce::String ("Hover over a control for its description");
        });
    bar.setSize (1200, 36);
    // Neither the constructor nor setting a size asks for the idle text, so nothing is shown
    // before the first paint.
    EXPECT_TRUE (bar.getShownText().isEmpty());

    uitest::snapshot (bar);
    EXPECT_EQ (bar.getShownText(), "Hover over a control for its description") << "first paint fetches the idle text";
    EXPECT_EQ (asked, 1);

    // A text of its own replaces the idle text without asking the supplier. An empty one brings
    // the idle text back through a new call, hence 2 calls in all and not 3.
    bar.setText ("Tune: the pitch of the kick");
    EXPECT_EQ (bar.getShownText(), "Tune: the pitch of the kick");
    bar.setText ({});
    EXPECT_EQ (bar.getShownText(), "Hover over a control for its description");
    EXPECT_EQ (asked, 2) << "asked again at each refresh";

    // Without a supplier the idle text is simply empty, and painting still works.
    InfoBar silent ({});
    silent.setSize (100, 36);
    uitest::snapshot (silent);
    EXPECT_TRUE (silent.getShownText().isEmpty());
}

TEST (InfoBar, SameTextTwiceRepaintsOnce)
{
    InfoBar bar ([] { return juce::String ("idle"); });
    bar.setSize (1200, 36);
    // JUCE drops repaints of an invisible component, so nothing would be counted without this.
    bar.setVisible (true);
    auto* counter = new uitest::RepaintCounter();
    bar.setCachedComponentImage (counter); // owned by the bar
    counter->count = 0;                    // installing it repaints once

    // The second "Decay" changes nothing and must not repaint, so the count goes 1, 1, 2 over the
    // three calls.
    bar.setText ("Decay");
    bar.setText ("Decay");
    EXPECT_EQ (counter->count, 1);
    bar.setText ("Punch");
    EXPECT_EQ (counter->count, 2);
    // Deletes the counter, so it must not be read after this line.
    bar.setCachedComponentImage (nullptr);
}

TEST (InfoBar, TransparentToTheMouseWithADotAndText)
{
    uitest::loadKitFonts();
    InfoBar bar ([] { return juce::String ("MMMM MMMM"); });
    EXPECT_FALSE (bar.isOpaque());
    // Both start as true, so the expected false can only come from the call below.
    bool self = true, children = true;
    bar.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    bar.setSize (300, 36);
    const auto image = uitest::snapshot (bar);
    // (14, 18) is the middle of the 6 x 6 dot that starts at (11, 15).
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 14, 18), juce::Colour (0xffc5f536), 1)) << "dot (11, 15, 6, 6)";
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 32, 4, 250, 28 }), juce::Colour (0xffa6a4a4), 40)) << "text";
    // Columns 20 to 31 over the full height: all 432 pixels must be empty.
    EXPECT_EQ (uitest::countPixels (image, { 20, 0, 12, 36 }, black, 0), 12 * 36) << "nothing between dot and text";
}

//==============================================================================
namespace
{
// Counts the starts and ends of gestures, which a host uses to group changes while recording
// automation. Changes of the value are ignored.
struct GestureLog final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    int begins = 0;
    int ends = 0;
};

/** An axis parameter 0 … 100 and its manual switch, owned by a processor as in a plug-in. */
struct AxisParameters
{
    AxisParameters()
    {
        // The plain pointers are taken before release() hands the parameters to the host, which
        // owns them from then on.
        auto axisOwned = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("flux_test", 1), "Axis",
                                                                      juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 20.0f);
        auto manualOwned = std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("flux_test_manual", 1), "Manual", false);
        axis = axisOwned.get();
        manual = manualOwned.get();
        host.addParameter (axisOwned.release());
        host.addParameter (manualOwned.release());
        axis->addListener (&axisLog);
        manual->addListener (&manualLog);
    }
    // The logs are destroyed before the host and its parameters, so without this the parameters
    // would be left with pointers to listeners that no longer exist.
    ~AxisParameters()
    {
        axis->removeListener (&axisLog);
        manual->removeListener (&manualLog);
    }

    // Declared first and so destroyed last: it owns what axis and manual point to.
    uitest::ParameterHost host;
    juce::AudioParameterFloat* axis = nullptr;
    juce::AudioParameterBool* manual = nullptr;
    GestureLog axisLog, manualLog;
};
} // namespace

// The value is (1 - y / 78) * 100, held within 0 and 100 when the drag leaves the bar. At y = 19
// that is 75.64, which the parameter stores as 75.6; the tolerance of 0.051 covers half a step of
// 0.1.
TEST (AxisBar, PressSetsTheAxisByHeightAndSwitchesManualOn)
{
    const struct
    {
        float pressY, dragY;
        float expected;
    } cases[] = {
        { 39.0f, 39.0f, 50.0f },                           // the middle of 78
        { 0.0f, 0.0f, 100.0f },                            // top edge
        { 78.0f, 78.0f, 0.0f },                            // bottom edge
        { 39.0f, -30.0f, 100.0f },                         // dragged above the bar
        { 39.0f, 200.0f, 0.0f },                           // dragged below it
        { 39.0f, 19.0f, (1.0f - 19.0f / 78.0f) * 100.0f }, // 75.64, snapped to the 0.1 grid
    };

    for (const auto& c : cases)
    {
        // New parameters for each case, so manual starts off and the gesture counts start at 0.
        // The bar comes after them and is destroyed first, while they still exist.
        AxisParameters p;
        AxisBar bar;
        bar.setParameters (p.axis, p.manual);
        bar.setBounds (0, 0, 42, 78);

        bar.mouseDown (uitest::mouseEvent (bar, { 10.0f, c.pressY }));
        EXPECT_TRUE (p.manual->get()) << "press switches manual on";
        bar.mouseDrag (uitest::mouseEvent (bar, { 10.0f, c.dragY }, { 10.0f, c.pressY }, true));
        bar.mouseUp (uitest::mouseEvent (bar, { 10.0f, c.dragY }, { 10.0f, c.pressY }, true));

        EXPECT_NEAR (p.axis->get(), c.expected, 0.051f) << "press " << c.pressY << ", drag " << c.dragY;
        EXPECT_TRUE (p.manual->get()) << "release never switches manual off";
        // Press, drag and release form a single gesture on each parameter, however often the value
        // changes in between.
        EXPECT_EQ (p.axisLog.begins, 1);
        EXPECT_EQ (p.axisLog.ends, 1);
        EXPECT_EQ (p.manualLog.begins, 1);
        EXPECT_EQ (p.manualLog.ends, 1);
    }
}

// The axis is required and the manual switch is optional. With only the switch, a press must not
// even begin a gesture on it; with only the axis, the press at 39 of 78 still sets 50 in one
// complete gesture.
TEST (AxisBar, MissingParameters)
{
    {
        AxisParameters p;
        AxisBar bar;
        bar.setParameters (nullptr, p.manual);
        bar.setBounds (0, 0, 42, 78);
        bar.mouseDown (uitest::mouseEvent (bar, { 10.0f, 39.0f }));
        bar.mouseUp (uitest::mouseEvent (bar, { 10.0f, 39.0f }));
        EXPECT_FALSE (p.manual->get()) << "without an axis the bar ignores the mouse";
        EXPECT_EQ (p.manualLog.begins, 0);
    }
    {
        AxisParameters p;
        AxisBar bar;
        bar.setParameters (p.axis, nullptr);
        bar.setBounds (0, 0, 42, 78);
        bar.mouseDown (uitest::mouseEvent (bar, { 10.0f, 39.0f }));
        bar.mouseUp (uitest::mouseEvent (bar, { 10.0f, 39.0f }));
        EXPECT_NEAR (p.axis->get(), 50.0f, 0.05f);
        EXPECT_EQ (p.axisLog.begins, 1);
        EXPECT_EQ (p.axisLog.ends, 1);
    }
}

// New offsets go to the slot after the newest and wrap after 8. The ninth push lands in slot 0
// while the count stays at 8, so getOffsets() is in slot order and not in order of age.
TEST (AxisBar, RingKeepsTheLastEight)
{
    AxisBar bar;
    EXPECT_EQ (bar.getOffsetCount(), 0);
    EXPECT_EQ (bar.getNewestIndex(), -1);
    for (int i = 1; i <= 9; ++i)
    {
        bar.pushOffset (static_cast<float> (i) / 10.0f);
        EXPECT_EQ (bar.getOffsetCount(), std::min (i, 8));
        EXPECT_EQ (bar.getNewestIndex(), (i - 1) % 8);
    }
    EXPECT_FLOAT_EQ (bar.getOffsets()[0], 0.9f) << "the ninth replaced the first";
    EXPECT_FLOAT_EQ (bar.getOffsets()[1], 0.2f);
}

// The position follows the size of an offset and not its sign: -0.5 lies at y = 56 as 0.5 would.
// The band therefore spans the levels 0.1 to 0.5, from y = 96 up to y = 56. The two alphas
// expected for older marks both fit 0.39 + 0.2 * level.
TEST (AxisBar, ColumnBandAndMarks)
{
    // 20 x 106: usable height 100, so an offset v lies at y = 106 - 100 v.
    const juce::Colour background (0xff0d0d12);
    const juce::Colour marks (0xffe4e2df);
    // The band is the mark colour at alpha 26 of 255, about a tenth. Older marks are drawn over
    // it, so their expected colours start from this one and not from the background.
    const auto band = uitest::blend (background, marks.withAlpha ((juce::uint8) 0x1a));

    AxisBar bar;
    bar.setBounds (0, 0, 20, 106);
    bar.pushOffset (0.2f);  // y 86
    bar.pushOffset (-0.5f); // y 56
    bar.pushOffset (0.1f);  // y 96, the newest

    const auto image = uitest::snapshot (bar);
    // An older mark is 12 of the 20 pixels wide, from x = 4 to x = 15. A probe at x = 2 therefore
    // still sees the band, while the newest mark is found at x = 1 and x = 19.
    const struct
    {
        const char* what;
        float x, y;
        juce::Colour expected;
    } probes[] = {
        { "above the band", 10, 50, background },
        { "band between the extremes", 2, 70, band },
        { "mark of -0.5 at level 0.5, alpha 0.49", 10, 56, uitest::blend (band, marks.withAlpha (0.49f)) },
        { "the older mark covers only the middle 60 %", 2, 56, band },
        { "mark of 0.2, alpha 0.43", 10, 86, uitest::blend (band, marks.withAlpha (0.43f)) },
        { "newest mark, full width and opaque", 1, 96, marks },
        { "newest mark is 2 high: y - 1 … y + 1", 19, 95, marks },
        { "below the band and no column", 10, 100, background },
    };
    for (const auto& p : probes)
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, p.x, p.y), p.expected, 2)) << p.what;
}

// If the first offset still counted, its mark and a band from y = 76 up to y = 16 would colour the
// first probe. The eight equal offsets share one mark at y = 106 - 30 = 76.
TEST (AxisBar, OnlyTheLastEightHitsAreDrawn)
{
    AxisBar bar;
    bar.setBounds (0, 0, 20, 106);
    bar.pushOffset (0.9f); // y 16, pushed out by the next eight
    for (int i = 0; i < 8; ++i)
        bar.pushOffset (0.3f);
    const auto image = uitest::snapshot (bar);
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 10, 16), juce::Colour (0xff0d0d12), 1));
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 1, 76), juce::Colour (0xffe4e2df), 1));
}

// The column grows from the bottom by 100 * depth pixels: half depth starts at y = 56, so y = 100
// is inside it and y = 50 above. No offsets are pushed, so neither band nor marks cover the
// probes.
TEST (AxisBar, DepthColumnInTheFollowOrManualColour)
{
    const juce::Colour background (0xff0d0d12);
    const juce::Colour follow (0xff5c3a28);
    const juce::Colour manualColour (0xffff7c42);
    // Brightens by 0.4 and cuts off the fraction: red 0x5c (92) becomes 255 - 163 / 1.4 = 138.6,
    // so 138.
    const auto brighter = [] (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v) { return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (v)) / 1.4f); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()));
    };

    const struct
    {
        const char* what;
        float depth;
        bool manual;
        bool viaSupplier;
        float y;
        juce::Colour expected;
    } cases[] = {
        // 20 x 106: full depth reaches y = 6; the top 2 rows of the column are brightened.
        { "full depth: headroom above", 1.0f, false, false, 4, background },
        { "full depth: bright top edge", 1.0f, false, false, 6, brighter (follow) },
        { "full depth: column", 1.0f, false, false, 20, follow },
        { "manual colour", 0.5f, true, false, 100, manualColour },
        { "half depth: above the column", 0.5f, true, false, 50, background },
        { "no depth, no column", 0.0f, false, false, 105, background },
        { "state from the supplier", 0.5f, true, true, 100, manualColour },
    };

    for (const auto& c : cases)
    {
        AxisBar bar;
        bar.setBounds (0, 0, 20, 106);
        if (c.viaSupplier)
        {
            // Set to no depth on purpose: a column in the manual colour can then only come from
            // the supplier, which fills in both values through its references.
            bar.setDepth (0.0f);
            bar.setStateSupplier (
                [&c] (float& depth, bool& manual)
                {
                    depth = c.depth;
                    manual = c.manual;
                });
        }
        else
        {
            bar.setDepth (c.depth);
            bar.setManual (c.manual);
        }
        const auto image = uitest::snapshot (bar);
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 10, c.y), c.expected, 1)) << c.what;
    }
}

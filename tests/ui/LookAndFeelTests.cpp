// The look-and-feel of the stock widgets: colour table, menu sizes and drawing, toggle buttons,
// combo boxes.
#include "UiTestSupport.h"

#include "uikit/BrightoakLookAndFeel.h"
#include "uikit/BrightoakTheme.h"

namespace
{
const juce::Colour black (0xff000000);
const juce::Colour accent (0xff378add);

class LookAndFeelTest : public ::testing::Test
{
protected:
    // Fonts are loaded ahead of each test body, since the tests compare typeface names, measure
    // text and look for caption pixels.
    void SetUp() override { uitest::loadKitFonts(); }

    /** Paints with a drawing call of the look-and-feel into a black image. */
    template <typename Paint>
    juce::Image paintInto (int w, int h, Paint&& paint)
    {
        // The software image keeps its pixels in ordinary memory, so they can be read back
        // directly and do not depend on a graphics card.
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // An opaque base makes translucent colours predictable: the expected value is the colour
        // blended over black.
        g.fillAll (black);
        paint (g);
        return image;
    }

    BrightoakLookAndFeel lookAndFeel;
};

// Tells a drawn line from its background by the summed difference of the three colour channels;
// alpha is ignored. The accent against black gives 55 + 138 + 221 = 414, well over the limit,
// while a faint edge pixel that differs by 20 or less per channel does not count.
bool stroked (juce::Colour pixel, juce::Colour background)
{
    const auto difference = [] (juce::uint8 a, juce::uint8 b) { return std::abs (static_cast<int> (a) - static_cast<int> (b)); };
    return difference (pixel.getRed(), background.getRed()) + difference (pixel.getGreen(), background.getGreen())
               + difference (pixel.getBlue(), background.getBlue())
           > 60;
}
} // namespace

TEST_F (LookAndFeelTest, ColourTableOfTheTheme)
{
    const struct
    {
        int id;
        juce::uint32 argb;
    } table[] = {
        { juce::Slider::thumbColourId, 0xff378add },
        { juce::Slider::trackColourId, 0xff18181c },
        { juce::Slider::backgroundColourId, 0xff18181c },
        { juce::ToggleButton::tickColourId, 0xff378add },
        { juce::ToggleButton::tickDisabledColourId, 0xff4a6070 },
        { juce::TextButton::buttonColourId, 0x00000000 },
        { juce::TextButton::textColourOffId, 0xff8f9aa6 },
        { juce::TextButton::textColourOnId, 0xff378add },
        { juce::ComboBox::backgroundColourId, 0xff14181e },
        { juce::ComboBox::outlineColourId, 0xff2a2e33 },
        { juce::ComboBox::textColourId, 0xffeef4fb },
        { juce::ComboBox::arrowColourId, 0xff378add },
        { juce::ComboBox::focusedOutlineColourId, 0xff378add },
        { juce::PopupMenu::backgroundColourId, 0xff0d1218 },
        { juce::PopupMenu::textColourId, 0xffeef4fb },
        { juce::PopupMenu::headerTextColourId, 0xff4a6070 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x29378add },
        { juce::PopupMenu::highlightedTextColourId, 0xff378add },
    };
    for (const auto& row : table)
        EXPECT_EQ (lookAndFeel.findColour (row.id).getARGB(), row.argb) << "colour id 0x" << juce::String::toHexString (row.id);
}

TEST_F (LookAndFeelTest, FontsOfComboMenuAndToggle)
{
    juce::ComboBox box;
    juce::ToggleButton toggle;
    EXPECT_EQ (lookAndFeel.getComboBoxFont (box).getTypefaceName(), "JetBrains Mono");
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 12.0f);
    EXPECT_EQ (lookAndFeel.getPopupMenuFont().getTypefaceName(), "JetBrains Mono");
    EXPECT_EQ (lookAndFeel.getToggleButtonFont (toggle).getTypefaceName(), "Noto Sans JP");
    EXPECT_FLOAT_EQ (lookAndFeel.getToggleButtonFont (toggle).getHeight(), 12.0f);
}

TEST_F (LookAndFeelTest, IdealPopupMenuItemSizes)
{
    // An item is at least 24 high, and a taller standard height wins: 10 and 17 become 24, 30
    // stays 30. A separator ignores the standard height and is 9 high.
    const struct
    {
        bool separator;
        int standardHeight;
        int expectedHeight;
    } heights[] = { { false, 17, 24 }, { false, 10, 24 }, { false, 24, 24 }, { false, 30, 30 }, { true, 17, 9 } };

    for (const auto& row : heights)
    {
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize ("abc", row.separator, row.standardHeight, w, h);
        EXPECT_EQ (h, row.expectedHeight) << "standard height " << row.standardHeight;
        if (row.separator)
        {
            EXPECT_EQ (w, 50);
        }
    }

    // Width: 38 pixels around the text in the mono font, whose glyphs are all equally wide.
    const auto widthOf = [this] (const char* text)
    {
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize (text, false, 17, w, h);
        return w;
    };
    // With no text, just the fixed space around it remains. The calls below subtract it to get the
    // bare text width.
    EXPECT_EQ (widthOf (""), 38);
    const int two = widthOf ("MM") - 38;
    const int four = widthOf ("iiii") - 38;
    // Rules out text widths of zero, with which the comparison below would hold without proving
    // anything.
    EXPECT_GT (two, 10);
    // Four narrow letters are twice as wide as two broad ones only in a font with equal glyph
    // widths. The one pixel of slack is for rounding to whole numbers.
    EXPECT_NEAR (four, 2 * two, 1);
}

TEST_F (LookAndFeelTest, PopupMenuItemsSeparatorHighlightAndTick)
{
    // The highlight has alpha 0x29, 41 of 255, so over black it comes out as a dark blue near (9,
    // 22, 36) and not as the accent itself.
    const juce::Colour highlightFill = uitest::blend (black, juce::Colour (0x29378add));
    // Probes sit where a single element can show: the separator line at half the height of 10 and
    // inset from the left, the fill at x = 6, the dot at (12, 11). An inactive item gets no fill
    // even when highlighted, and a highlighted item's dot changes from the text colour to the
    // accent.
    const struct
    {
        const char* what;
        bool separator, active, highlighted, ticked;
        int h;
        juce::Point<float> probe;
        juce::Colour expected;
    } cases[] = {
        { "separator line", true, true, false, false, 10, { 50.0f, 5.0f }, juce::Colour (0xff2a2e33) },
        { "above the separator", true, true, false, false, 10, { 50.0f, 3.0f }, black },
        { "left of the separator", true, true, false, false, 10, { 5.0f, 5.0f }, black },
        { "highlighted fill", false, true, true, false, 24, { 6.0f, 12.0f }, highlightFill },
        { "no fill without highlight", false, true, false, false, 24, { 6.0f, 12.0f }, black },
        { "no fill for inactive items", false, false, true, false, 24, { 6.0f, 12.0f }, black },
        { "tick dot in text colour", false, true, false, true, 24, { 12.0f, 11.0f }, juce::Colour (0xffeef4fb) },
        { "tick dot of a highlighted item", false, true, true, true, 24, { 12.0f, 11.0f }, accent },
        { "no dot unticked", false, true, false, false, 24, { 12.0f, 11.0f }, black },
    };

    for (const auto& c : cases)
    {
        const auto image = paintInto (120, c.h,
                                      [&] (juce::Graphics& g) {
                                          // The text and shortcut are empty, and there is no icon,
                                          // text colour or submenu arrow, so nothing else can
                                          // touch the probed pixels.
                                          lookAndFeel.drawPopupMenuItem (g, { 0, 0, 120, c.h }, c.separator, c.active, c.highlighted, c.ticked, false,
                                                                         "", {}, nullptr, nullptr);
                                      });
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, c.probe.x, c.probe.y), c.expected)) << c.what;
    }
}

TEST_F (LookAndFeelTest, PopupMenuBackgroundHasAnAccentFrame)
{
    const auto image = paintInto (60, 40, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 60, 40); });
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 30, 20), juce::Colour (0xff0d1218)));
    // The frame is translucent, 76 of 255 or about 0.3, so it has to be compared as a blend over
    // the menu background, near (26, 54, 83).
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 0, 20), uitest::blend (juce::Colour (0xff0d1218), accent.withAlpha ((juce::uint8) 76))));
}

TEST_F (LookAndFeelTest, ComboBoxChevronAndOutlineFollowTheOpenState)
{
    juce::ComboBox box;
    // Colours looked up through the box now come from the look-and-feel under test and not from
    // the default one.
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, 120, 24);
    const juce::Colour field (0xff14181e);

    // Chevron centre: (119.5 - 13, 23 * 0.5 + 0.5) = (106.5, 12); its tip is 2.34 above (open) or
    // below (closed) the centre, its arms 1.98 on the other side.
    const struct
    {
        bool open;
        juce::Colour outline;
        bool tipUp;
    } cases[] = { { true, accent, true }, { false, juce::Colour (0xff2a2e33), false } };

    for (const auto& c : cases)
    {
        const auto image = paintInto (120, 24, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 120, 24, c.open, 0, 0, 0, 0, box); });
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 0, 12), c.outline)) << (c.open ? "open" : "closed");
        // Open, the tip is at 12 - 2.34 = 9.66, in pixel row 9; closed, it is at 14.34, in row 14.
        // In the middle column the other row stays empty, because the arms reach that height only
        // further out to the sides. Checking both rows therefore proves the direction.
        EXPECT_EQ (stroked (uitest::pixel (image, 106, 9), field), c.tipUp) << (c.open ? "open" : "closed");
        EXPECT_EQ (stroked (uitest::pixel (image, 106, 14), field), ! c.tipUp) << (c.open ? "open" : "closed");
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 40, 12), field));
    }
    box.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, ZeroSizedWidgetsDrawNothing)
{
    juce::ComboBox box;
    // The width passed is 0 while the image is 10 x 10, so anything painted regardless of the size
    // would show up among the 100 black pixels.
    const auto image = paintInto (10, 10, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 0, 10, false, 0, 0, 0, 0, box); });
    EXPECT_EQ (uitest::countPixels (image, { 0, 0, 10, 10 }, black, 0), 100);
}

//==============================================================================
namespace
{
class ToggleTest : public LookAndFeelTest
{
protected:
    // Goes through the button's own painting, so its toggle and enabled state take part, unlike
    // paintInto, which calls a drawing method directly. The snapshot has to come before the
    // look-and-feel is detached, or the button would be painted in the default style.
    juce::Image render (juce::ToggleButton& button, int width, int height = 28)
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, width, height);
        auto image = uitest::snapshot (button);
        button.setLookAndFeel (nullptr);
        return image;
    }
};
} // namespace

TEST_F (ToggleTest, CaptionOnlyWhenItsAreaIsWiderThanOnePixel)
{
    // Height 28: LED diameter 27 * 0.28 = 7.56, caption from 21.06; its width is
    // (width - 1) + 0.5 - 5 - 21.06, so 27 pixels leave 0.44 and 60 leave 33.44.
    const struct
    {
        int width;
        bool caption;
    } cases[] = { { 27, false }, { 60, true } };

    for (const auto& c : cases)
    {
        juce::ToggleButton button ("MMMM");
        const auto image = render (button, c.width);
        // Counts pixels near the caption colour in the caption area, inside the outline: 4 pixels
        // wide for a button of 27 and 37 wide for one of 60.
        const int captionPixels = uitest::countPixels (image, { 21, 6, c.width - 23, 16 }, juce::Colour (0xff8f9aa6), 12);
        EXPECT_EQ (captionPixels > 0, c.caption) << "width " << c.width;
        // The LED ring and the outline are there either way.
        EXPECT_TRUE (stroked (uitest::pixel (image, 0, 14), black));
        // The ring has radius 3.78 around (10.28, 14), so its top is near y = 10.2 and its left
        // edge near x = 6.5. A hit at either place is enough, as a thin ring may be spread over
        // two pixels.
        EXPECT_TRUE (stroked (uitest::pixel (image, 10, 10), black) || stroked (uitest::pixel (image, 6, 14), black));
    }
}

TEST_F (ToggleTest, LedIsSolidOnlyWhenOnAndEnabled)
{
    const juce::Colour disabledTick (0xff4a6070);
    // The fill of a button that is on: the tick colour at 31 of 255 over black. For the disabled
    // tick that is about (9, 12, 14), close to black but still distinct from the full tick colour.
    const auto tintedFill = [] (juce::Colour tick) { return uitest::blend (black, tick.withAlpha ((juce::uint8) 31)); }; // 0.12 * 255

    const struct
    {
        const char* what;
        bool enabled;
        bool on;
        juce::Colour ledCentre;
    } cases[] = {
        { "on, enabled: solid disc", true, true, accent },
        { "on, disabled: ring over the tinted fill", false, true, tintedFill (disabledTick) },
        { "off, enabled: ring only", true, false, black },
    };

    for (const auto& c : cases)
    {
        juce::ToggleButton button ("SNAP");
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        const auto image = render (button, 120);
        // LED: diameter 7.56 centred at (3.78 + 6.5, 14).
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 10, 13), c.ledCentre)) << c.what;
    }

    // The disabled "on" caption: the disabled tick colour a quarter of the way to white.
    juce::ToggleButton button ("MMMM");
    button.setToggleState (true, juce::dontSendNotification);
    button.setEnabled (false);
    const auto image = render (button, 120);
    // A quarter of the way to white in whole numbers: 74 + 45 = 119, 96 + 39 = 135 and 112 + 35 =
    // 147.
    const juce::Colour caption (static_cast<juce::uint8> (0x4a + (255 - 0x4a) / 4), static_cast<juce::uint8> (0x60 + (255 - 0x60) / 4),
                                static_cast<juce::uint8> (0x70 + (255 - 0x70) / 4));
    EXPECT_GT (uitest::countPixels (image, { 21, 4, 90, 20 }, caption, 6), 0);
    // The caption's red is 119 against 55 in the accent, beyond the tolerance of 30, so the
    // caption cannot be counted as accent by mistake.
    EXPECT_EQ (uitest::countPixels (image, { 21, 4, 90, 20 }, accent, 30), 0) << "no enabled accent anywhere";
}

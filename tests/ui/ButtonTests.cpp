// Select and LED buttons: selection, press and hover shading, LED colours and the two LED looks.
#include "UiTestSupport.h"

#include "uikit/BrightoakLedButton.h"
#include "uikit/BrightoakSelectButton.h"

namespace
{
const juce::Colour black (0xff000000);

// Moves each channel toward 255 by dividing its distance from there by 1 + a, and cuts off the
// fraction. Red 0x2a (42) with a = 0.08 gives 255 - 213 / 1.08 = 57.8, so 57.
juce::Colour brighterBy (juce::Colour c, float a)
{
    const auto channel = [a] (juce::uint8 v) { return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (v)) / (1.0f + a)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()));
}

// Divides each channel by 1 + a and cuts off the fraction: 42 with a = 0.15 gives 36.5, so 36.
juce::Colour darkerBy (juce::Colour c, float a)
{
    const auto channel = [a] (juce::uint8 v) { return static_cast<juce::uint8> (static_cast<float> (v) / (1.0f + a)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()));
}

// Mixes each channel linearly and rounds to the nearest level; t = 0 gives from, t = 1 gives to.
// From 0x2a313a toward 0xff8800 at 0.22, red is 42 + 213 * 0.22 = 88.9, so 89, green 68 and blue
// 45.
juce::Colour toward (juce::Colour from, juce::Colour to, float t)
{
    const auto channel = [t] (juce::uint8 a, juce::uint8 b)
    { return static_cast<juce::uint8> (std::lround (static_cast<float> (a) + (static_cast<float> (b) - static_cast<float> (a)) * t)); };
    return juce::Colour (channel (from.getRed(), to.getRed()), channel (from.getGreen(), to.getGreen()), channel (from.getBlue(), to.getBlue()));
}

// Compares without tolerance, for states that must not differ in a single pixel. Sizes are
// compared first, so the loops read only pixels that both images have.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Sets the size before the snapshot, because the probe positions in the tests are worked out for a
// height of 28 and a width of 100 or 120.
template <typename ButtonType>
juce::Image render (ButtonType& button, int w = 100, int h = 28)
{
    button.setBounds (0, 0, w, h);
    return uitest::snapshot (button);
}

// Captions are part of the compared pixels, so the kit's fonts are loaded before each test.
class ButtonTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::loadKitFonts(); }
};
} // namespace

// Disabling has to hide both the selection and the accent colour, so the two buttons differ in
// exactly these settings.
TEST_F (ButtonTest, SelectedButDisabledLooksExactlyLikeUnselectedDisabled)
{
    BrightoakSelectButton selected ("tab", "MAIN");
    selected.setAccentColour (juce::Colour (0xffff8800));
    selected.setSelected (true);
    selected.setEnabled (false);
    BrightoakSelectButton plain ("tab", "MAIN");
    plain.setEnabled (false);

    const auto a = render (selected);
    const auto b = render (plain);
    EXPECT_TRUE (sameImage (a, b));
    // Two equally empty images would pass the comparison too, so these probes also ask for the
    // outline at the left edge, halfway down, and for some caption pixels.
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (a, 0, 14), juce::Colour (0xff05070a), 1)) << "dark outline";
    EXPECT_GT (uitest::countPixels (a, { 20, 4, 60, 20 }, juce::Colour (0xff5d6570), 4), 0) << "disabled caption";
}

// The plain case has the accent colour set as well: it must not show in fill or outline until the
// button is selected. Selected without an accent, the button falls back to a cyan scheme of its
// own.
TEST_F (ButtonTest, SelectFillAndOutline)
{
    const juce::Colour orange (0xffff8800);
    const struct
    {
        const char* what;
        bool selected;
        bool accent;
        juce::Colour top;
        juce::Colour outline;
    } cases[] = {
        { "plain", false, true, juce::Colour (0xff2a313a), juce::Colour (0xff05070a) },
        { "selected with accent", true, true, toward (juce::Colour (0xff2a313a), orange, 0.22f), orange },
        { "selected without accent", true, false, juce::Colour (0xff1f3d44), juce::Colour (0xff36d6e7) },
    };

    for (const auto& c : cases)
    {
        // A new button for each case, so that no accent or selection is carried over from the case
        // before.
        BrightoakSelectButton button ("b", "X");
        if (c.accent)
            button.setAccentColour (orange);
        button.setSelected (c.selected);
        const auto image = render (button);
        // The gradient starts at y = 0.5, so row 1 is within a few levels of the top colour.
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 70, 1), c.top, 4)) << c.what;
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 0, 14), c.outline, 30)) << c.what;
    }
}

// Hovering lightens the fill by 0.08 and pressing darkens it by 0.15. For red that is 57 and 36
// against 42 at rest, so a tolerance of 4 still tells the three states apart.
TEST_F (ButtonTest, HoverAndPressShadeOnlyEnabledButtons)
{
    const juce::Colour top (0xff2a313a);
    const struct
    {
        juce::Button::ButtonState state;
        juce::Colour enabledTop;
    } states[] = {
        { juce::Button::buttonNormal, top },
        { juce::Button::buttonOver, brighterBy (top, 0.08f) },
        { juce::Button::buttonDown, darkerBy (top, 0.15f) },
    };

    // Drawn once in the normal state; a disabled button forced into any of the three states must
    // match it exactly.
    BrightoakSelectButton disabledReference ("b", "X");
    disabledReference.setEnabled (false);
    const auto disabledImage = render (disabledReference);

    for (const auto& s : states)
    {
        BrightoakSelectButton select ("b", "X");
        select.setState (s.state);
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (render (select), 70, 1), s.enabledTop, 4)) << "state " << s.state;

        // Disabled first and put into the state afterwards, so the button is drawn with the hover
        // or press state set while it is disabled.
        BrightoakSelectButton disabled ("b", "X");
        disabled.setEnabled (false);
        disabled.setState (s.state);
        EXPECT_TRUE (sameImage (render (disabled), disabledImage)) << "disabled, state " << s.state;

        BrightoakLedButton led ("b", "X");
        led.setState (s.state);
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (render (led, 120), 70, 1), s.enabledTop, 4)) << "LED button, state " << s.state;
    }
}

// Selection belongs to the owner of the button: a click reports through onClick but neither
// selects an unselected button nor deselects a selected one.
TEST_F (ButtonTest, ClickingDoesNotSelect)
{
    BrightoakSelectButton button ("b", "X");
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    button.triggerClick();
    // triggerClick only posts the click as a message, so onClick has not run until the messages
    // are pumped.
    uitest::pumpMessages();
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button.isSelected());
    button.setSelected (true);
    button.triggerClick();
    uitest::pumpMessages();
    EXPECT_TRUE (button.isSelected());
}

// A lit LED also tints the fill: red mixes into the top colour at 0.22. The last case has
// everything a lit LED needs except being enabled, and must show both the dark LED and the
// untinted fill.
TEST_F (ButtonTest, LedColoursInTheStandardLook)
{
    const juce::Colour lime (0xffc5f636);
    const juce::Colour red (0xffff2020);
    const struct
    {
        const char* what;
        bool on;
        bool enabled;
        bool colourSet;
        juce::Colour led;
        juce::Colour top;
    } cases[] = {
        { "lit, no colour set", true, true, false, lime, juce::Colour (0xff34402a) },
        { "lit, red", true, true, true, red, toward (juce::Colour (0xff2a313a), red, 0.22f) },
        { "dark", false, true, false, juce::Colour (0xff1b2026), juce::Colour (0xff2a313a) },
        { "on but disabled stays dark", true, false, true, juce::Colour (0xff1b2026), juce::Colour (0xff2a313a) },
    };

    for (const auto& c : cases)
    {
        BrightoakLedButton button ("kick_key_snap", "KEY SNAP");
        if (c.colourSet)
            button.setLedColour (red);
        // Only the look is tested, so the toggle changes without telling listeners.
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        const auto image = render (button, 120);
        // LED: diameter 10 centred at (0.5 + 12, 0.5 + 27 / 2).
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 12, 13), c.led, 1)) << c.what;
        // x = 70 lies well to the right of the LED, which ends before x = 18, so this reads the
        // fill alone.
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 70, 1), c.top, 4)) << c.what;
    }

    BrightoakLedButton fresh ("x", "X");
    EXPECT_EQ (fresh.getLedColour().getARGB(), 0xffc5f636u) << "not the knob's lime 0xffc5f536";
}

// The button text takes precedence over the caption given to the constructor; the caption appears
// only while the text is empty.
TEST_F (ButtonTest, PanelLookDrawsButtonTextOrElseCaption)
{
    const auto panel = [] (const char* buttonText, const char* caption, bool on)
    {
        BrightoakLedButton button ("name", caption);
        button.setStyle (BrightoakLedButton::panelStyle);
        // Set in the empty case too, so that the text is known to be empty and what is drawn must
        // come from the caption.
        button.setButtonText (buttonText);
        button.setToggleState (on, juce::dontSendNotification);
        return render (button, 120);
    };

    EXPECT_TRUE (sameImage (panel ("", "ABC", false), panel ("ABC", "XYZ", false))) << "button text wins";
    // Without this check the comparison above would also pass if no text were drawn at all.
    EXPECT_FALSE (sameImage (panel ("", "ABC", false), panel ("", "XYZ", false))) << "empty button text shows the caption";

    // Panel LED: diameter 8 at (0.5 + 14, 14); lit in the default lime, dark in 0xff3a4450.
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (panel ("", "ON", true), 14, 13), juce::Colour (0xffc5f636), 1));
    // Pixel (14, 13) touches the LED's centre at (14.5, 14), clear of its softened rim.
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (panel ("", "ON", false), 14, 13), juce::Colour (0xff3a4450), 1));
    // Panel fill starts at 0xff262e38.
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (panel ("", "ON", false), 70, 1), juce::Colour (0xff262e38), 4));
}

// Faders: the thumb spans the component, the fill starts at the bottom/left or, bipolar, at the centre.
#include "UiTestSupport.h"

#include "uikit/BrightoakSlider.h"

namespace
{
const juce::Colour black (0xff000000);
const juce::Colour accent (0xff378add);

bool isFill (juce::Colour c)
{
    // The fill runs from the accent at 0.55 brightness (blue 121) up to the accent brightened;
    // the empty track is a grey of at most 0x34 in blue.
    return c.getBlue() > 100;
}
} // namespace

TEST (Slider, SetupAndBipolarFlag)
{
    BrightoakSlider slider (accent);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (slider.isBipolar());
    slider.setBipolar (true);
    EXPECT_TRUE (slider.isBipolar());
    EXPECT_EQ (slider.getAccentColour(), accent);
}

TEST (Slider, HorizontalThumbSpansTheFullHeight)
{
    // 100 x 40: the track is only 5 high (17.5 … 22.5) and its ticks end 6.5 away from it, so the
    // rows 0 … 10 and 30 … 39 hold nothing but the thumb.
    BrightoakSlider slider (accent);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setBounds (0, 0, 100, 40);
    const auto image = uitest::snapshot (slider);
    const auto p = static_cast<float> (slider.getPositionOfValue (0.5));

    const auto high = uitest::pixel (image, p - 2.0f, 4.0f);
    const auto low = uitest::pixel (image, p - 2.0f, 35.0f);
    EXPECT_FALSE (uitest::coloursNear (high, black, 8)) << "thumb at the top";
    EXPECT_TRUE (uitest::coloursNear (high, low, 1)) << "its gradient runs across, not down";
    EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, p - 12.0f, 4.0f), black, 0)) << "nothing beside the thumb";
    // The accent groove in the thumb's middle runs from 2 to h - 2.
    EXPECT_GT (uitest::pixel (image, p, 20.0f).getBlue(), 120);
    EXPECT_GT (uitest::pixel (image, p, 36.0f).getBlue(), 120);
}

TEST (Slider, FillStartsAtTheOriginOfItsKind)
{
    const struct
    {
        const char* what;
        bool horizontal;
        bool bipolar;
        double value;
        juce::Point<float> probe;
        bool filled;
    } cases[] = {
        // 200 x 24 horizontal on -1 … 1: the track runs 4 … 196 with its centre at 100.
        { "plain, near the left end", true, false, 0.5, { 20.0f, 12.0f }, true },
        { "bipolar, left of the centre", true, true, 0.5, { 80.0f, 12.0f }, false },
        { "bipolar, between centre and value", true, true, 0.5, { 120.0f, 12.0f }, true },
        { "bipolar below the centre, between value and centre", true, true, -0.5, { 80.0f, 12.0f }, true },
        { "bipolar below the centre, right of the centre", true, true, -0.5, { 120.0f, 12.0f }, false },
        // 24 x 200 vertical on -1 … 1: the track runs 4 … 196 from the top, centre at 100.
        { "vertical plain, near the bottom", false, false, 0.5, { 12.0f, 180.0f }, true },
        { "vertical plain, above the value", false, false, -0.5, { 12.0f, 60.0f }, false },
        { "vertical bipolar, below the centre", false, true, 0.5, { 12.0f, 120.0f }, false },
        { "vertical bipolar, between centre and value", false, true, 0.5, { 12.0f, 80.0f }, true },
    };

    for (const auto& c : cases)
    {
        BrightoakSlider slider (accent);
        slider.setSliderStyle (c.horizontal ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical);
        slider.setBipolar (c.bipolar);
        slider.setRange (-1.0, 1.0);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setBounds (0, 0, c.horizontal ? 200 : 24, c.horizontal ? 24 : 200);
        const auto image = uitest::snapshot (slider);
        EXPECT_EQ (isFill (uitest::pixel (image, c.probe.x, c.probe.y)), c.filled) << c.what;
    }
}

TEST (Slider, BipolarCentreLineOnlyWhenBipolar)
{
    for (const bool bipolar : { false, true })
    {
        BrightoakSlider slider (accent);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setBipolar (bipolar);
        slider.setRange (-1.0, 1.0);
        slider.setValue (-1.0, juce::dontSendNotification);
        slider.setBounds (0, 0, 200, 40);
        const auto image = uitest::snapshot (slider);
        // Centre 100; the line reaches 6.5 past the track (17.5 … 22.5), so row 13 is above the track.
        const auto above = uitest::pixel (image, 100.0f, 13.0f);
        EXPECT_EQ (above.getBlue() > 40, bipolar) << (bipolar ? "bipolar" : "plain");
    }
}

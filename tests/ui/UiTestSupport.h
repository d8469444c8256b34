#pragma once

#include "uikit/ComponentSnapshot.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Helpers shared by the UI kit tests: the embedded fonts, the message loop, synthetic mouse
// events, colour comparison and repaint counting. Everything runs on the test's main thread,
// which is JUCE's message thread here.
namespace uitest
{
/** Loads the product's embedded typefaces into the kit's slots. */
void loadKitFonts();

/** Runs queued messages (async callbacks, posted commands) until none is left. */
void pumpMessages();

/** A mouse event on target at pos (target's coordinates), as if pressed at pressPos. */
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> pos, juce::Point<float> pressPos, bool dragged, int clicks = 1);

inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> pos, bool dragged = false, int clicks = 1)
{
    return mouseEvent (target, pos, pos, dragged, clicks);
}

/** Each of alpha, red, green and blue within tolerance. */
::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 3);

/** expected painted with the given opacity over an opaque background, as the renderer blends. */
juce::Colour blend (juce::Colour background, juce::Colour colour);

/** A component's snapshot over an opaque background, the way an editor shows it. */
inline juce::Image snapshot (juce::Component& c, float scale = 1.0f, juce::Colour background = juce::Colour (0xff000000))
{
    return brightoak::ComponentSnapshot::render (c, scale, background);
}

inline juce::Colour pixel (const juce::Image& image, float x, float y, float scale = 1.0f)
{
    return brightoak::ComponentSnapshot::colourAt (image, scale, x, y);
}

/** Number of pixels within tolerance of a colour inside an area (component coordinates, scale 1). */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 3);

/** The brightest pixel (largest red + green + blue) inside an area; anti-aliased text rarely
    covers a pixel fully, so its brightest pixel is the best witness of its colour. */
juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area);

/** Counts repaint requests of a visible component (installed as its cached image). */
class RepaintCounter final : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

    int count = 0;
};

/** A bare processor that owns parameters, so gestures have a processor to report to. */
class ParameterHost final : public juce::AudioProcessor
{
public:
    ParameterHost() = default;
    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace uitest

// Painting cost of the editor's own views with the software renderer: the graft view at 100 % with a
// captured hit and a sample, and one section panel of the KICK panel's size, with what it keeps
// between paints and drawn directly for comparison.
#include "core/ThudsmithAudioProcessor.h"
#include "editor/GraftView.h"
#include "sample/LoadedSample.h"
#include "uikit/BrightoakTheme.h"
#include "uikit/SectionPanel.h"

#include <ThudsmithFonts.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr double rate = 48000.0;

void loadFonts()
{
    BrightoakTheme::loadEmbeddedTypefaces (ThudsmithFonts::NotoSansJPSubset_ttf, static_cast<size_t> (ThudsmithFonts::NotoSansJPSubset_ttfSize),
                                           ThudsmithFonts::JetBrainsMonoRegular_ttf,
                                           static_cast<size_t> (ThudsmithFonts::JetBrainsMonoRegular_ttfSize));
}

void graftViewPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    loadFonts();
    ThudsmithAudioProcessor processor;
    processor.prepareToPlay (rate, 480);

    auto sample = std::make_shared<td::LoadedSample>();
    sample->audio.setSize (1, 24000);
    for (int n = 0; n < 24000; ++n)
        sample->audio.setSample (0, n, 0.8f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 110.0 * n / rate)));
    sample->path = "C:\\Kicks\\Graft Me.wav";
    processor.setLoadedSample (sample);

    // One hit, rendered until its 160 ms capture is published.
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (120)), 0);
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 30; ++i)
    {
        juce::MidiBuffer none;
        processor.processBlock (buffer, none);
    }

    td::ui::GraftView view (processor);
    view.setSize (492, 176);
    view.refresh();
    if (! view.hasCapture())
        state.SkipWithError ("no capture");

    juce::Image image (juce::Image::ARGB, 492, 176, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
    }
}

void sectionPanelPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    loadFonts();
    const bool kept = state.range (0) != 0;
    const float scale = static_cast<float> (state.range (1)) / 100.0f;
    const juce::Rectangle<float> kickPanel (12, 120, 788, 370);
    juce::Image image (juce::Image::ARGB, 812, 502, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (kept)
            brightoak::drawSectionPanel (g, kickPanel, "KICK", juce::Colour (0xff4d9fff), 3);
        else
            brightoak::detail::drawSectionPanelUncached (g, kickPanel, "KICK", juce::Colour (0xff4d9fff), 3);
    }
    state.SetLabel (kept ? "kept" : "drawn directly");
}
} // namespace

BENCHMARK (graftViewPaint)->Unit (benchmark::kMicrosecond);
// Args: kept (1) or drawn directly (0); scale in percent (the header image applies at 100 % only).
BENCHMARK (sectionPanelPaint)->Args ({ 1, 100 })->Args ({ 0, 100 })->Args ({ 1, 60 })->Unit (benchmark::kMicrosecond);

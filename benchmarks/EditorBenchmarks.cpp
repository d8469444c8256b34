// The editor's message-thread costs: building it, one full paint at 100 % in the software
// renderer, and its 33 ms timer tick with nothing new and with a new hit.
#include "core/ThudsmithAudioProcessor.h"
#include "editor/Editor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct PreparedProcessor
{
    PreparedProcessor()
    {
        processor.setPlayConfigDetails (0, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    void hit (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (110)), 0);
        juce::AudioBuffer<float> audio (2, blockSize);
        for (int i = 0; i < 16; ++i)
        {
            processor.processBlock (audio, midi);
            midi.clear();
        }
    }

    ThudsmithAudioProcessor processor;
};

void editorConstruction (benchmark::State& state)
{
    // JUCE's runtime per benchmark, as the other suites do: a static one would be shut down at
    // exit after the framework's own statics are gone.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    PreparedProcessor host;
    for (auto _ : state)
    {
        td::ui::Editor editor (host.processor);
        benchmark::DoNotOptimize (&editor);
    }
}

/** Args: page (0 MAIN, 1 EDIT), window scale in percent. After a hit and a phrase key, so every
    live display draws. */
void editorFullPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    PreparedProcessor host;
    td::ui::Editor editor (host.processor);
    editor.setPage (static_cast<int> (state.range (0)));
    host.hit (60);
    host.hit (36);
    for (int i = 0; i < 4; ++i)
        editor.timerCallback();
    const float scale = static_cast<float> (state.range (1)) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (editor.getWidth()) * scale),
                       juce::roundToInt (static_cast<float> (editor.getHeight()) * scale), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }
    state.SetLabel (state.range (0) == 0 ? "MAIN" : "EDIT");
}

void editorIdleTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    PreparedProcessor host;
    td::ui::Editor editor (host.processor);
    for (int i = 0; i < 12; ++i)
        editor.timerCallback();
    for (auto _ : state)
        editor.timerCallback();
}

/** A tick that finds a new hit to show; the hit itself is rendered outside the timing. */
void editorTickWithNewHit (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    PreparedProcessor host;
    td::ui::Editor editor (host.processor);
    for (int i = 0; i < 12; ++i)
        editor.timerCallback();
    for (auto _ : state)
    {
        state.PauseTiming();
        host.hit (36);
        state.ResumeTiming();
        editor.timerCallback();
    }
}
} // namespace

BENCHMARK (editorConstruction)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFullPaint)->ArgsProduct ({ { 0, 1 }, { 100, 60 } })->ArgNames ({ "page", "scale_percent" })->Unit (benchmark::kMillisecond);
BENCHMARK (editorIdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorTickWithNewHit)->Unit (benchmark::kMicrosecond);

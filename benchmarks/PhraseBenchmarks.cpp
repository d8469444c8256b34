// Phrase costs on the audio thread: generating a pattern (every phrase start and cycle), and the
// block loop when the sequencer is at its busiest (BURST looping at 300 BPM).
#include "core/ThudsmithAudioProcessor.h"
#include "dsp/KickEngine.h"
#include "phrase/PhraseGenerator.h"
#include "phrase/PhraseSequencer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr double busyTempo = 300.0;
constexpr int burstIndex = 11;
constexpr int seedRange = 10000;

/** Arg: style index. A new seed every iteration, as the phrase_seed dice would give. */
void generatePhrase (benchmark::State& state)
{
    const auto index = static_cast<int> (state.range (0));
    uint32_t seed = 0;
    for (auto _ : state)
    {
        auto pattern = td::generatePhrase (seed, index);
        benchmark::DoNotOptimize (pattern);
        seed = (seed + 1) % seedRange;
    }
    state.SetLabel (td::phraseCatalogue[static_cast<size_t> (index)].name);
}

/** The sequencer alone with the engine it schedules into: BURST held at 300 BPM, transport
    playing. Arg: block size. */
void sequencerBurstLoop (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    td::KickEngine engine;
    engine.prepare (rate);
    td::PhraseSequencer sequencer { engine };
    sequencer.prepare (rate);
    td::PhraseSettings settings;

    td::TransportInfo transport { true, 0.0, busyTempo, 4 };
    const double quartersPerBlock = blockSize * busyTempo / 60.0 / rate;
    bool pressed = false;
    for (auto _ : state)
    {
        sequencer.beginBlock (transport, settings, true);
        if (! pressed)
            sequencer.handleKey (settings.zoneBase + burstIndex, 100, 0);
        pressed = true;
        sequencer.endBlock (blockSize);
        engine.render (blockSize);
        benchmark::DoNotOptimize (engine.getMainBuffer());
        transport.songPositionQuarters += quartersPerBlock;
    }
    state.counters["realtime_x"] =
        benchmark::Counter (static_cast<double> (blockSize) / rate * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

/** The whole processor per block with BURST looping at 300 BPM under a playing host. Arg: block size. */
void processBlockBurstAt300Bpm (benchmark::State& state)
{
    struct Head final : juce::AudioPlayHead
    {
        double quarters = 0.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (busyTempo);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (quarters);
            info.setIsPlaying (true);
            return info;
        }
    };

    const int blockSize = static_cast<int> (state.range (0));
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ThudsmithAudioProcessor processor;
    Head head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer press, none;
    press.addEvent (juce::MidiMessage::noteOn (1, 60 + burstIndex, static_cast<juce::uint8> (100)), 0);

    bool pressed = false;
    for (auto _ : state)
    {
        processor.processBlock (buffer, pressed ? none : press);
        pressed = true;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        head.quarters += blockSize * busyTempo / 60.0 / rate;
    }
    processor.setPlayHead (nullptr);
    state.counters["realtime_x"] =
        benchmark::Counter (static_cast<double> (blockSize) / rate * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (generatePhrase)->DenseRange (0, td::phraseStyleCount - 1)->ArgName ("style")->Unit (benchmark::kNanosecond);
BENCHMARK (sequencerBurstLoop)->Arg (64)->Arg (512)->ArgName ("block")->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockBurstAt300Bpm)->Arg (64)->Arg (512)->ArgName ("block")->Unit (benchmark::kMicrosecond);

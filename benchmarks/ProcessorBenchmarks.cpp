// Whole-processor cost per block, as a host pays it. Reported as a real-time factor: seconds of
// audio rendered per second of CPU.
#include "core/ThudsmithAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;

/** Args: block size, number of overlapping kicks (each new one chokes the previous). */
void processBlockWithKicks (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    const int kicks = static_cast<int> (state.range (1));

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ThudsmithAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi, none;

    // A cycle of half a second of sound; a new set of hits every cycle keeps the voices busy.
    const int blocksPerCycle = std::max (1, static_cast<int> (rate * 0.5) / blockSize);
    int blockIndex = 0;
    for (auto _ : state)
    {
        midi.clear();
        if (blockIndex % blocksPerCycle == 0)
            for (int k = 0; k < kicks; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), std::min (blockSize - 1, k * 48));
        processor.processBlock (buffer, blockIndex % blocksPerCycle == 0 ? midi : none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blockIndex;
    }
    state.counters["realtime_x"] = benchmark::Counter (static_cast<double> (blockSize) / rate * static_cast<double> (state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processBlockWithKicks)->ArgsProduct ({ { 64, 512 }, { 1, 4 } })->ArgNames ({ "block", "kicks" })->Unit (benchmark::kMicrosecond);

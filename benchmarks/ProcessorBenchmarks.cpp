// Whole-processor cost per block, as a host pays it. Reported as a real-time factor: seconds of
// audio rendered per second of CPU.
//
// THUDSMITH_BENCH_ITERATIONS=n runs each case for exactly n blocks, once: scripts/profile.sh uses
// it so that callgrind's instruction count divides by a known length of audio.
#include "core/ThudsmithAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;

void fixedIterationsFromEnvironment (benchmark::internal::Benchmark* b)
{
    if (const char* text = std::getenv ("THUDSMITH_BENCH_ITERATIONS"))
        if (const auto n = std::atoll (text); n > 0)
            b->Iterations (static_cast<benchmark::IterationCount> (n));
}

/** Every timed block goes through here and nowhere else, so that scripts/profile.sh counts exactly
    the timed blocks (and not a benchmark's warm-up). */
[[gnu::noinline]] void timedProcessBlock (ThudsmithAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

void reportRealtime (benchmark::State& state, int blockSize)
{
    state.counters["realtime_x"] =
        benchmark::Counter (static_cast<double> (blockSize) / rate * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

/** Factory preset 0 prepared at 48 kHz for blocks of blockSize, as a host has it. */
struct PreparedInstrument
{
    explicit PreparedInstrument (int blockSize)
        : buffer (2, blockSize)
    {
        processor.getPresetManager().loadPreset (0);
        processor.prepareToPlay (rate, blockSize);
    }

    void setParameter (const juce::String& id, float value)
    {
        if (auto* parameter = processor.getParameterTree().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ThudsmithAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
};

/** Args: block size, number of overlapping kicks (each new one chokes the previous). */
void processBlockWithKicks (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    const int kicks = static_cast<int> (state.range (1));
    PreparedInstrument instrument (blockSize);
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
        timedProcessBlock (instrument.processor, instrument.buffer, blockIndex % blocksPerCycle == 0 ? midi : none);
        benchmark::DoNotOptimize (instrument.buffer.getReadPointer (0));
        ++blockIndex;
    }
    reportRealtime (state, blockSize);
}

/** A hit every 60000 / hitsPerMinute ms, each placed at its exact sample, in the instrument's blocks. */
void playHitsPerMinute (benchmark::State& state, PreparedInstrument& instrument, double hitsPerMinute)
{
    const int blockSize = instrument.buffer.getNumSamples();
    const double interval = rate * 60.0 / hitsPerMinute;
    juce::MidiBuffer midi;

    int64_t blockStart = 0;
    double nextHit = 0.0;
    for (auto _ : state)
    {
        midi.clear();
        for (; nextHit < static_cast<double> (blockStart + blockSize); nextHit += interval)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)),
                           static_cast<int> (static_cast<int64_t> (nextHit) - blockStart));
        timedProcessBlock (instrument.processor, instrument.buffer, midi);
        benchmark::DoNotOptimize (instrument.buffer.getReadPointer (0));
        blockStart += blockSize;
    }
    reportRealtime (state, blockSize);
}

/** Factory preset 0 with a hit every 60000 / arg ms: 120 is one kick per quarter note at 120 BPM,
    696 sixteenth notes at 174 BPM (each hit choking the last). Shows how the cost grows with the
    hit rate. Args: hits per minute, block size. */
void processBlockHitsPerMinute (benchmark::State& state)
{
    PreparedInstrument instrument (static_cast<int> (state.range (1)));
    playHitsPerMinute (state, instrument, static_cast<double> (state.range (0)));
}

/** One kick per quarter note at 120 BPM as above, with the body's pitch curve turned away from
    its middle (arg: Body Curve in percent). The middle curve has the cheapest sweep; the others
    should not cost much more. */
void processBlockCurvedSweep (benchmark::State& state)
{
    PreparedInstrument instrument (512);
    instrument.setParameter ("body_curve", static_cast<float> (state.range (0)) / 100.0f);
    playHitsPerMinute (state, instrument, 120.0);
}

/** No note for a long time: every voice has ended and the room's tail lies far below the 24-bit
    floor. What the instrument costs while a project plays other tracks. Arg: block size. */
void processBlockAtRest (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    PreparedInstrument instrument (blockSize);
    auto& processor = instrument.processor;
    auto& buffer = instrument.buffer;
    juce::MidiBuffer hit, none;
    hit.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);

    // One kick, then 20 s to let it and the room die away.
    processor.processBlock (buffer, hit);
    for (int i = 0; i < static_cast<int> (20.0 * rate) / blockSize; ++i)
        processor.processBlock (buffer, none);

    for (auto _ : state)
    {
        timedProcessBlock (processor, buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state, blockSize);
}
} // namespace

BENCHMARK (processBlockWithKicks)
    ->ArgsProduct ({ { 64, 512 }, { 1, 4 } })
    ->ArgNames ({ "block", "kicks" })
    ->Unit (benchmark::kMicrosecond)
    ->Apply (fixedIterationsFromEnvironment);
BENCHMARK (processBlockHitsPerMinute)
    ->ArgsProduct ({ { 120, 240, 480, 696, 960 }, { 512 } })
    ->Args ({ 696, 64 })
    ->ArgNames ({ "hits_per_minute", "block" })
    ->Unit (benchmark::kMicrosecond)
    ->Apply (fixedIterationsFromEnvironment);
BENCHMARK (processBlockCurvedSweep)
    ->Arg (0)
    ->Arg (50)
    ->Arg (100)
    ->ArgName ("curve_percent")
    ->Unit (benchmark::kMicrosecond)
    ->Apply (fixedIterationsFromEnvironment);
BENCHMARK (processBlockAtRest)->Arg (512)->Arg (64)->ArgName ("block")->Unit (benchmark::kMicrosecond)->Apply (fixedIterationsFromEnvironment);

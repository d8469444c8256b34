// The engine below the processor: one voice's render loop, without JUCE.
#include "dsp/KickEngine.h"

#include <benchmark/benchmark.h>

namespace
{
void oneVoiceRender (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    td::KickEngine engine;
    engine.prepare (48000.0);
    engine.setParameters ({});
    int rendered = 0;
    for (auto _ : state)
    {
        // Starts a hit in the first block of each half second, so the voice keeps sounding. At 512
        // samples, block starts miss 24000 and the second hit falls at 24064, where the remainder
        // is 64.
        if (rendered % 24000 < blockSize)
            engine.triggerKick (36, 100, 0, {}, false);
        engine.render (blockSize);
        benchmark::DoNotOptimize (engine.getMainBuffer());
        rendered += blockSize;
    }
    // Seconds of audio per second of CPU time.
    state.counters["realtime_x"] =
        benchmark::Counter (static_cast<double> (blockSize) / 48000.0 * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (oneVoiceRender)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();

// The costliest moment on the audio thread: a hit that grafts a sample with the longest seam search
// (200 ms graft, align on). The counter of_64_block is the CPU time of one start as a fraction of a
// 64-sample block period at the benchmark's rate (the library prints it with an "s" suffix).
#include "dsp/KickEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
constexpr int referenceBlock = 64;

struct GraftFixture
{
    double rate;
    std::shared_ptr<std::vector<float>> frames;
    td::SampleRef ref;

    explicit GraftFixture (double sampleRate)
        : rate (sampleRate)
    {
        // 3 s of a decaying 55 Hz tone with some noise: a sinusoid the fit accepts.
        const auto length = static_cast<size_t> (3.0 * rate);
        frames = std::make_shared<std::vector<float>> (length);
        uint64_t seed = 1;
        for (size_t n = 0; n < length; ++n)
        {
            const double t = static_cast<double> (n) / rate;
            (*frames)[n] = static_cast<float> (0.8 * std::exp (-3.0 * t) * std::sin (2.0 * std::numbers::pi * 55.0 * t)
                                               + 0.01 * td::splitmix::toBipolar (td::splitmix::next (seed)));
        }
        ref = { frames->data(), static_cast<int> (length), 55.0f };
    }

    td::SampleSettings settings() const
    {
        td::SampleSettings p;
        p.sample = &ref;
        p.graftMs = 200.0f;
        p.crossfadeMs = 4.0f;
        p.align = true;
        p.tone = 0.2f; // the tone filter runs too
        p.attackMs = 5.0f;
        return p;
    }

    void report (benchmark::State& state) const
    {
        const double blockSeconds = referenceBlock / rate;
        state.counters["of_64_block"] =
            benchmark::Counter (static_cast<double> (state.iterations()) * blockSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
};

/** KickVoice::start alone: player preparation, the seam search and the layers' set-up. Args: rate,
    Body Curve in percent (the middle curve's sweep has a faster phase sum than the others). */
void graftVoiceStart (benchmark::State& state)
{
    const GraftFixture fixture (static_cast<double> (state.range (0)));
    const auto sampleSettings = fixture.settings();
    td::SynthSettings synth;
    synth.curve = static_cast<float> (state.range (1)) / 100.0f;
    auto voice = std::make_unique<td::KickVoice>();
    for (auto _ : state)
    {
        voice->start (synth, sampleSettings, 42, fixture.rate);
        benchmark::DoNotOptimize (voice->getSeamPhase());
    }
    fixture.report (state);
}

/** The engine's whole startVoice path for one hit (settings, slot choice, keep-alive, voice start,
    capture), plus the one sample rendered to reach it. Args as graftVoiceStart. Every hit after
    the first finds the sweep's sum kept by the engine, as does a hit that comes a few blocks after
    a change of the sweep; only a hit right after one pays as graftVoiceStart. */
void graftEngineHit (benchmark::State& state)
{
    const GraftFixture fixture (static_cast<double> (state.range (0)));
    auto engine = std::make_unique<td::KickEngine>();
    engine->prepare (fixture.rate);
    td::FluxControls noVariation; // every hit starts at its note, inside the one rendered sample
    noVariation.flux = 0.0f;
    noVariation.wearAmount = 0.0f;
    engine->getFluxEngine().setControls (noVariation);
    td::KickParameters params;
    params.sampleGraft = 200.0f;
    params.sampleAlign = true;
    params.sampleTone = 0.2f;
    params.bodyCurve = static_cast<float> (state.range (1)) / 100.0f;
    engine->setParameters (params);
    td::SampleHandle handle;
    handle.data = fixture.frames->data();
    handle.length = static_cast<int> (fixture.frames->size());
    handle.detectedPitchHz = 55.0f;
    handle.sampleRate = fixture.rate;
    engine->setCurrentSample (handle);
    for (auto _ : state)
    {
        engine->triggerKick (36, 100, 0, {}, false);
        engine->render (1);
        benchmark::DoNotOptimize (engine->getMainBuffer());
    }
    fixture.report (state);
}

/** As a host plays it: STUDIO timing, 64-sample blocks, the variation on (every hit at its own
    pitch, so no two hits play the sample alike), a hit every quarter of a second. A hit waits 12 ms
    in the queue, in which the engine works out its seam; timed is only the block in which it
    starts, the costliest of its blocks. Args as graftVoiceStart. */
void graftVariedHitStart (benchmark::State& state)
{
    const GraftFixture fixture (static_cast<double> (state.range (0)));
    auto engine = std::make_unique<td::KickEngine>();
    engine->prepare (fixture.rate);
    td::KickParameters params;
    params.sampleGraft = 200.0f;
    params.sampleAlign = true;
    params.sampleTone = 0.2f;
    params.bodyCurve = static_cast<float> (state.range (1)) / 100.0f;
    engine->setParameters (params);
    td::SampleHandle handle;
    handle.data = fixture.frames->data();
    handle.length = static_cast<int> (fixture.frames->size());
    handle.detectedPitchHz = 55.0f;
    handle.sampleRate = fixture.rate;
    engine->setCurrentSample (handle);
    const int blocksPerHit = static_cast<int> (0.25 * fixture.rate) / referenceBlock;
    for (auto _ : state)
    {
        state.PauseTiming();
        engine->triggerKick (36, 100, 0, {}, true);
        int blocks = 0;
        while (engine->getNumQueuedHits() > 0 && engine->getQueuedHit (0).time >= engine->getSampleClock() + referenceBlock)
        {
            engine->render (referenceBlock);
            ++blocks;
        }
        state.ResumeTiming();
        engine->render (referenceBlock);
        state.PauseTiming();
        for (++blocks; blocks < blocksPerHit; ++blocks)
            engine->render (referenceBlock);
        benchmark::DoNotOptimize (engine->getMainBuffer());
        state.ResumeTiming();
    }
    fixture.report (state);
}
} // namespace

BENCHMARK (graftVoiceStart)->ArgsProduct ({ { 48000, 192000 }, { 50, 0 } })->ArgNames ({ "rate", "curve_percent" })->Unit (benchmark::kMicrosecond);
BENCHMARK (graftEngineHit)->ArgsProduct ({ { 48000, 192000 }, { 50, 0 } })->ArgNames ({ "rate", "curve_percent" })->Unit (benchmark::kMicrosecond);
BENCHMARK (graftVariedHitStart)
    ->ArgsProduct ({ { 48000, 192000 }, { 50, 0 } })
    ->ArgNames ({ "rate", "curve_percent" })
    ->Unit (benchmark::kMicrosecond)
    ->Iterations (100); // each also renders the quarter second around its timed block

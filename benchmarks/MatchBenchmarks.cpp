// MATCH: one whole match of a 1 s reference (the target is at most 3 s on one core), and the
// render-and-score step the search repeats.
#include "match/KickMatcher.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace td;

/** One second of a long THUDSMITH kick: it still sounds at the end, so all of it is compared. */
std::vector<float> oneSecondReference()
{
    auto values = match::defaultValues();
    values["kick_tune"_param.index()] = 47.0f;
    values["kick_decay"_param.index()] = 900.0f;
    values["kick_punch"_param.index()] = 20.0f;
    std::vector<float> audio (48000);
    match::CandidateRenderer renderer;
    renderer.render (values, audio.data(), static_cast<int> (audio.size()));
    return audio;
}

void matchOneSecondReference (benchmark::State& state)
{
    const auto audio = oneSecondReference();
    match::KickMatcher matcher;
    matcher.setReference (audio.data(), static_cast<int> (audio.size()), 48000.0, 24000.0);
    int evaluations = 0;
    for (auto _ : state)
    {
        const auto outcome = matcher.match ({});
        evaluations = outcome.evaluations;
        benchmark::DoNotOptimize (outcome.distance);
    }
    state.counters["renders"] = evaluations;
    state.counters["compared_ms"] = matcher.getReferenceInfo().analysisLength / 48.0;
}

void renderAndScoreOneCandidate (benchmark::State& state)
{
    const auto audio = oneSecondReference();
    match::KickMatcher matcher;
    matcher.setReference (audio.data(), static_cast<int> (audio.size()), 48000.0, 24000.0);
    const auto candidate = match::defaultValues();
    for (auto _ : state)
        benchmark::DoNotOptimize (matcher.distanceOf (candidate));
}
} // namespace

BENCHMARK (matchOneSecondReference)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (renderAndScoreOneCandidate)->Unit (benchmark::kMicrosecond);

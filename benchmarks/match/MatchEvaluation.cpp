// Measures MATCH: in-domain (THUDSMITH's own kicks from seeded random settings) or, given a folder
// of kick samples (benchmarks/match/fetch-kicks.sh fetches some), out-of-domain against the best
// of the factory presets tuned to each sample's pitch. Prints Markdown tables.
//
//   thudsmith_match_eval [--cases N] [--seed S] [--evaluations N]
//   thudsmith_match_eval --samples DIR [--seed S] [--evaluations N]
#include "InDomainSet.h"

#include "match/ReferenceFile.h"
#include "presets/FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace td;
using namespace td::match;

// Takes the vector by value, so sorting leaves the caller's order alone, and interpolates linearly
// between the two nearest ranks. p must lie in 0 to 1; an empty vector gives 0. With four values
// and p = 0.5, at is 1.5, so the result lies midway between the second and third smallest.
double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const double at = p * static_cast<double> (v.size() - 1);
    const auto below = static_cast<size_t> (std::floor (at));
    // At p = 1, below is already the last index, and the clamp keeps above inside the vector.
    const auto above = std::min (below + 1, v.size() - 1);
    return v[below] + (v[above] - v[below]) * (at - static_cast<double> (below));
}

struct Options
{
    int cases = 50;
    uint64_t seed = 2027;
    int evaluations = MatchSettings {}.maxEvaluations;
    std::string samples;
    bool verbose = false; ///< per case, what the matcher estimated from the reference
};

// Renders each case's known settings, has the matcher search for them from that audio, and
// compares the kick_tune and kick_decay it finds with the true ones. A refused case gets a table
// row but enters neither n nor the percentiles. The return value becomes the exit code: 1 when no
// case could be measured.
int inDomain (const Options& options)
{
    CandidateRenderer renderer;
    KickMatcher matcher;
    std::vector<double> ratios, seconds;
    int tuneOk = 0, decayOk = 0, n = 0;
    std::printf ("| case | tune Hz | found | cents | decay ms | found | error %% | init D | match D | ratio | s |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (int index = 0; index < options.cases; ++index)
    {
        const auto truth = evaluation::inDomainCase (options.seed, index);
        std::vector<float> audio (static_cast<size_t> (3.0 * analysisRate));
        renderer.render (truth, audio.data(), static_cast<int> (audio.size()));
        // The last argument is the reference's bandwidth in Hz: a render made at analysisRate can
        // hold content up to half that rate, while outOfDomain passes the bandwidth its file
        // reports.
        if (const auto refusal = matcher.setReference (audio.data(), static_cast<int> (audio.size()), analysisRate, 0.5 * analysisRate))
        {
            std::printf ("| %d | refused: %s |\n", index, refusal->c_str());
            continue;
        }
        MatchSettings settings;
        settings.maxEvaluations = options.evaluations;
        if (options.verbose)
        {
            DistanceTerms t;
            const double d = matcher.distanceOf (truth, &t);
            const auto& info = matcher.getReferenceInfo();
            std::printf ("  ref: pitch %.2f punch %.1f (true %.1f) ptime %.1f (true %.1f) curve %.2f (true %.2f) decay %.0f len %d truthD %.4f\n",
                         info.pitchHz, info.punchSemitones, truth["kick_punch"_param.index()], info.pitchTimeMs,
                         truth["body_pitch_time"_param.index()], info.curve, truth["body_curve"_param.index()], info.decayMs, info.analysisLength, d);
        }
        // Only match() is timed, so rendering and setReference stay out of s; a steady clock is
        // immune to system time changes.
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = matcher.match (settings);
        const double s = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // Puts the matched values onto the same base the search was given, so found can be indexed
        // by parameter just like truth.
        const auto found = KickMatcher::apply (settings.base, outcome.values);
        const float trueTune = truth["kick_tune"_param.index()], foundTune = found["kick_tune"_param.index()];
        const float trueDecay = truth["kick_decay"_param.index()], foundDecay = found["kick_decay"_param.index()];
        // An octave is 1200 cents: 55 Hz found for a true 50 Hz is about +165 cents, outside the
        // 50-cent limit counted below.
        const double cents = 1200.0 * std::log2 (static_cast<double> (foundTune) / trueTune);
        // Signed, in percent: 150 ms found for a true 200 ms is -25 %, outside the 20 % limit.
        const double decayError = (static_cast<double> (foundDecay) / trueDecay - 1.0) * 100.0;
        // Below 1 means the search improved on its initial distance. A zero initial distance would
        // divide by zero, so it is reported as 0.
        const double ratio = outcome.initialDistance > 0.0 ? outcome.distance / outcome.initialDistance : 0.0;
        ratios.push_back (ratio);
        seconds.push_back (s);
        tuneOk += std::abs (cents) <= 50.0 ? 1 : 0;
        decayOk += std::abs (decayError) <= 20.0 ? 1 : 0;
        ++n;
        std::printf ("| %d | %.2f | %.2f | %+.0f | %.0f | %.0f | %+.1f | %.2f | %.2f | %.3f | %.2f |\n", index, trueTune, foundTune, cents, trueDecay,
                     foundDecay, decayError, outcome.initialDistance, outcome.distance, ratio, s);
        // Shows each row as soon as its match ends, even when stdout is piped and therefore fully
        // buffered.
        std::fflush (stdout);
    }
    // Must come before the summary, whose percentages divide by n.
    if (n == 0)
        return 1;
    std::printf ("\nIn-domain, %d kicks (seed %llu, %d renders per match):\n\n", n, static_cast<unsigned long long> (options.seed),
                 options.evaluations);
    std::printf (
        "| distance / init distance, median | 90th percentile | kick_tune within 50 cents | kick_decay within 20 %% | s per match, median | max |\n");
    std::printf ("|---|---|---|---|---|---|\n");
    // The shares use integer division, so 2 of 3 prints as 66 %. A percentile of 1.0 is the
    // maximum.
    std::printf ("| %.3f | %.3f | %d %% | %d %% | %.2f | %.2f |\n", percentile (ratios, 0.5), percentile (ratios, 0.9), tuneOk * 100 / n,
                 decayOk * 100 / n, percentile (seconds, 0.5), percentile (seconds, 1.0));
    return 0;
}
/** A factory preset as it loads (every parameter not starting "sample_" back to its default first),
    tuned to the reference's pitch with key snap off. */
snapshot::ParameterValues factoryAtPitch (const presets::FactoryPreset& preset, const KickMatcher& matcher)
{
    auto values = defaultValues();
    for (const auto& v : preset.values)
        values[v.parameter.index()] = v.value;
    // Depends on the reference the matcher currently holds: outOfDomain gets here only after
    // setReference has accepted the sample.
    return matcher.atReferencePitch (values);
}

// Measures each audio file below the folder, subfolders included, against two rivals scored by one
// matcher: the closest factory preset at the reference's pitch, and the result of the search.
// Unreadable or refused files are listed and skipped; with none left to measure it returns 1.
int outOfDomain (const Options& options)
{
    juce::Array<juce::File> files;
    juce::File (options.samples).findChildFiles (files, juce::File::findFiles, true, "*.wav;*.aif;*.aiff;*.flac");
    // Directory order depends on the file system; sorting keeps the rows comparable between runs.
    files.sort();
    std::vector<double> gains;
    int beaten = 0, n = 0;
    std::printf ("\n| sample | pitch Hz | best factory preset | its D | match D | better by | s |\n|---|---|---|---|---|---|---|\n");
    for (const auto& file : files)
    {
        const auto read = readReferenceFile (file);
        const auto name = file.getParentDirectory().getFileName() + "/" + file.getFileName();
        if (const auto* problem = std::get_if<std::string> (&read))
        {
            std::printf ("| %s | refused: %s |\n", name.toRawUTF8(), problem->c_str());
            continue;
        }
        const auto& reference = std::get<ReferenceAudio> (read);
        // A new matcher per file, so nothing from an earlier sample can carry over.
        KickMatcher matcher;
        if (const auto refusal =
                matcher.setReference (reference.samples.data(), static_cast<int> (reference.samples.size()), analysisRate, reference.bandwidthHz()))
        {
            std::printf ("| %s | refused: %s |\n", name.toRawUTF8(), refusal->c_str());
            continue;
        }
        // Starting at infinity lets the first finite distance win; the strict comparison keeps the
        // earlier preset on a tie.
        double best = HUGE_VAL;
        std::string bestName;
        for (const auto& preset : presets::factoryPresets())
        {
            const double d = matcher.distanceOf (factoryAtPitch (preset, matcher));
            if (d < best)
            {
                best = d;
                bestName = std::string (preset.name);
            }
        }
        MatchSettings settings;
        settings.seed = options.seed;
        settings.maxEvaluations = options.evaluations;
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = matcher.match (settings);
        const double s = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // The share of the preset's distance that the match removes: 3 against a best of 4 gives
        // 0.25, printed as +25 %. A match worse than the preset goes negative.
        const double gain = 1.0 - outcome.distance / best;
        gains.push_back (gain);
        // A tie does not count as beaten.
        beaten += outcome.distance < best ? 1 : 0;
        ++n;
        std::printf ("| %s | %.1f | %s | %.2f | %.2f | %+.0f %% | %.2f |\n", name.toRawUTF8(), matcher.getReferenceInfo().pitchHz, bestName.c_str(),
                     best, outcome.distance, gain * 100.0, s);
        std::fflush (stdout);
    }
    if (n == 0)
        return 1;
    std::printf ("\nOut-of-domain, %d samples: the match beats the best factory preset on %d (%d %%); median improvement %.0f %%.\n", n, beaten,
                 beaten * 100 / n, percentile (gains, 0.5) * 100.0);
    return 0;
}
} // namespace

// Reads the flags, then lets the samples folder pick the mode: with one given, outOfDomain runs
// and --cases has no effect. An unknown flag prints the usage and returns 2.
int main (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Keeps ++i below from stepping past the last argument: a flag that lacks its value falls
        // through to the usage branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "--cases" && hasValue)
            options.cases = std::stoi (argv[++i]);
        else if (arg == "--seed" && hasValue)
            options.seed = std::stoull (argv[++i]);
        else if (arg == "--evaluations" && hasValue)
            options.evaluations = std::stoi (argv[++i]);
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--samples" && hasValue)
            options.samples = argv[++i];
        else
        {
            std::fprintf (stderr, "usage: thudsmith_match_eval [--cases N] [--seed S] [--evaluations N] [--verbose] [--samples DIR]\n");
            return 2;
        }
    }
    if (! options.samples.empty())
        return outOfDomain (options);
    return inDomain (options);
}

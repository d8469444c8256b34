#include "KickMatcher.h"

#include "dsp/SplitMix64.h"

#include <nlopt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace td::match
{
namespace
{
constexpr int onsetSearchBackSamples = 48; ///< 1 ms of lead-in kept before the threshold crossing
constexpr double onsetThreshold = 0.05;    ///< of the peak (-26 dB)
constexpr double tailMarginSeconds = 0.02;
constexpr double semitonesAroundPitch = 4.0;

/** Starting points of the global stage: a few around the estimate, the rest spread over the box. */
constexpr int spreadPoints = 40;
constexpr int localStarts = 3;
constexpr double firstStep = 0.12;
constexpr double polishStep = 0.03;
constexpr nlopt_algorithm polishAlgorithm = NLOPT_LN_SBPLX;
constexpr int subspaceRenders = 60;

/** How far a spread point strays from the estimate, per control, in units of its range. The
    estimated controls stay close; the others roam. */
constexpr std::array<double, numFitted> spreadWidths { 0.1, 0.35, 0.25, 0.5, 0.12, 0.5, 0.5, 0.3, 0.4, 0.4,
                                                       0.4, 0.5,  0.5,  0.5, 0.4,  0.4, 0.3, 0.5, 0.4 };

using Unit = std::array<double, numFitted>;

double bell (uint64_t& state) noexcept
{
    // The mean of three uniforms, stretched so the ends of -1..1 are reachable.
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += splitmix::toBipolar (splitmix::next (state));
    return std::clamp (sum / 3.0 * 1.2, -1.0, 1.0);
}

} // namespace

float SearchRange::valueAt (double u) const noexcept
{
    u = std::clamp (u, 0.0, 1.0);
    if (scale == Scale::logarithmic)
        return static_cast<float> (low * std::pow (static_cast<double> (high) / low, u));
    return static_cast<float> (low + (static_cast<double> (high) - low) * u);
}

double SearchRange::unitOf (float value) const noexcept
{
    const double v = std::clamp (value, low, high);
    if (scale == Scale::logarithmic)
        return std::log (v / low) / std::log (static_cast<double> (high) / low);
    return (v - low) / (static_cast<double> (high) - low);
}

/** One search: the ranges, the base values and the best point seen. */
struct KickMatcher::Search
{
    KickMatcher& matcher;
    snapshot::ParameterValues base;
    std::array<SearchRange, numFitted> ranges {};
    const std::function<void (float)>& progress;
    const std::atomic<bool>* cancel;
    int maxEvaluations;
    int evaluations = 0;
    bool cancelled = false;
    Unit best {};
    double bestDistance = HUGE_VAL;
    nlopt_opt running = nullptr;

    snapshot::ParameterValues valuesAt (const Unit& u) const noexcept
    {
        auto values = base;
        for (size_t i = 0; i < ranges.size(); ++i)
        {
            const auto parameter = fittedControls[i].parameter;
            values[parameter.index()] = toStoredValue (parameter, ranges[i].valueAt (u[i]));
        }
        // Loudness is normalised away, so only the layers' levels relative to each other count: the
        // loudest layer stays where the base has its loudest, and out_level does the rest.
        const std::array layers { "body_level"_param, "sub_level"_param, "beater_level"_param };
        float loudest = -HUGE_VALF, baseLoudest = -HUGE_VALF;
        for (const auto layer : layers)
        {
            loudest = std::max (loudest, values[layer.index()]);
            baseLoudest = std::max (baseLoudest, base[layer.index()]);
        }
        for (const auto layer : layers)
            values[layer.index()] = toStoredValue (layer, values[layer.index()] + baseLoudest - loudest);
        const float kickDecay = values["kick_decay"_param.index()];
        values["sub_decay"_param.index()] = toStoredValue ("sub_decay"_param, ranges[subDecaySlot].valueAt (u[subDecaySlot]) / kickDecay);
        return values;
    }

    bool exhausted() const noexcept { return cancelled || evaluations >= maxEvaluations; }

    double score (const Unit& u)
    {
        if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
            cancelled = true;
        if (exhausted())
        {
            if (running != nullptr)
                nlopt_force_stop (running);
            return HUGE_VAL;
        }
        const double d = matcher.evaluate (valuesAt (u));
        ++evaluations;
        if (d < bestDistance)
        {
            bestDistance = d;
            best = u;
        }
        if (progress)
            progress (static_cast<float> (evaluations) / static_cast<float> (maxEvaluations));
        return d;
    }

    static double objective (unsigned n, const double* x, double* gradient, void* data)
    {
        auto& search = *static_cast<Search*> (data);
        Unit u {};
        std::copy_n (x, std::min<size_t> (n, u.size()), u.begin());
        return search.score (u);
    }

    /** The controls a subspace pass moves; the others stay at centre. */
    struct Subspace
    {
        Search& search;
        Unit centre;
        std::vector<size_t> slots;
    };

    static double subspaceObjective (unsigned n, const double* x, double* gradient, void* data)
    {
        auto& sub = *static_cast<Subspace*> (data);
        Unit u = sub.centre;
        for (size_t i = 0; i < sub.slots.size() && i < n; ++i)
            u[sub.slots[i]] = x[i];
        return sub.search.score (u);
    }

    /** BOBYQA over a few controls from the best point, the others held. */
    void refineSubspace (const std::vector<size_t>& slots, double step, int budget)
    {
        const auto n = static_cast<unsigned> (slots.size());
        if (exhausted() || budget <= 2 * static_cast<int> (n) + 1)
            return;
        Subspace sub { *this, best, slots };
        nlopt_opt opt = nlopt_create (NLOPT_LN_BOBYQA, n);
        if (opt == nullptr)
            return;
        std::vector<double> x;
        for (const auto slot : slots)
            x.push_back (std::clamp (best[slot], 0.0, 1.0));
        nlopt_set_lower_bounds1 (opt, 0.0);
        nlopt_set_upper_bounds1 (opt, 1.0);
        nlopt_set_min_objective (opt, &Search::subspaceObjective, &sub);
        nlopt_set_maxeval (opt, budget);
        nlopt_set_initial_step1 (opt, step);
        nlopt_set_xtol_abs1 (opt, 1.0e-5);
        double value = 0.0;
        running = opt;
        nlopt_optimize (opt, x.data(), &value);
        running = nullptr;
        nlopt_destroy (opt);
    }

    /** BOBYQA from a point within its share of the remaining renders. */
    void refine (nlopt_algorithm algorithm, Unit start, double step, int budget)
    {
        if (exhausted() || budget <= 2 * numFitted + 1)
            return;
        nlopt_opt opt = nlopt_create (algorithm, numFitted);
        if (opt == nullptr)
            return;
        nlopt_set_lower_bounds1 (opt, 0.0);
        nlopt_set_upper_bounds1 (opt, 1.0);
        nlopt_set_min_objective (opt, &Search::objective, this);
        nlopt_set_maxeval (opt, budget);
        nlopt_set_initial_step1 (opt, step);
        nlopt_set_xtol_abs1 (opt, 1.0e-4);
        nlopt_set_ftol_abs (opt, 1.0e-4);
        for (auto& x : start)
            x = std::clamp (x, 0.0, 1.0);
        double value = 0.0;
        running = opt;
        nlopt_optimize (opt, start.data(), &value);
        running = nullptr;
        nlopt_destroy (opt);
    }
};

KickMatcher::KickMatcher() = default;
KickMatcher::~KickMatcher() = default;

float KickMatcher::toStoredValue (params::Handle parameter, float value) noexcept
{
    const auto& spec = parameter.spec();
    const float clamped = std::clamp (value, spec.minimum, spec.maximum);
    if (spec.kind != params::Kind::floatValue)
        return std::round (clamped);
    const float snapped = spec.minimum + params::floatStep * std::round ((clamped - spec.minimum) / params::floatStep);
    return std::clamp (snapped, spec.minimum, spec.maximum);
}

snapshot::ParameterValues KickMatcher::apply (snapshot::ParameterValues values, const std::vector<MatchedValue>& matched) noexcept
{
    for (const auto& m : matched)
        values[m.parameter.index()] = m.value;
    return values;
}

std::optional<std::string> KickMatcher::setReference (const float* mono, int numSamples, double sampleRate, double bandwidthHz)
{
    analyser.reset();
    distance.reset();
    info = {};
    if (mono == nullptr || numSamples <= 0)
        return "the audio is empty";
    if (std::abs (sampleRate - analysisRate) > 0.5)
        return "the audio must be at 48 kHz";

    const int available = std::min (numSamples, static_cast<int> (maxReferenceSeconds * analysisRate));
    float peak = 0.0f;
    for (int i = 0; i < available; ++i)
    {
        if (! std::isfinite (mono[i]))
            return "the audio holds values that are not numbers";
        peak = std::max (peak, std::abs (mono[i]));
    }
    if (! (peak > static_cast<float> (std::pow (10.0, silentPeakDb / 20.0))))
        return "the audio is silent (below -60 dB)";

    int onset = 0;
    while (onset < available && std::abs (mono[onset]) < onsetThreshold * peak)
        ++onset;
    onset = std::max (0, onset - onsetSearchBackSamples);

    // Compare up to the last 2 ms frame within 60 dB of the peak, and a little after.
    const int afterOnset = available - onset;
    int lastLoud = 0;
    const float loud = peak * static_cast<float> (std::pow (10.0, KickDistance::envelopeFloorDb / 20.0));
    constexpr int block = 96; // 2 ms
    for (int begin = 0; begin < afterOnset; begin += block)
    {
        const int end = std::min (afterOnset, begin + block);
        float sum = 0.0f;
        for (int i = begin; i < end; ++i)
            sum += mono[onset + i] * mono[onset + i];
        if (std::sqrt (sum / static_cast<float> (block)) >= loud)
            lastLoud = end;
    }
    const int length = std::clamp (lastLoud + static_cast<int> (tailMarginSeconds * analysisRate),
                                   static_cast<int> (minComparedSeconds * analysisRate), static_cast<int> (maxComparedSeconds * analysisRate));

    reference.assign (static_cast<size_t> (length), 0.0f);
    std::copy_n (mono + onset, std::min (length, afterOnset), reference.begin());
    candidate.assign (static_cast<size_t> (length), 0.0f);

    analyser = std::make_unique<KickAnalyser> (length, bandwidthHz);
    analyser->analyse (reference.data(), referenceFeatures);
    distance = std::make_unique<KickDistance> (referenceFeatures);
    info.onset = onset;
    info.analysisLength = length;
    info.rms = referenceFeatures.rms;
    estimateFromFeatures();
    return std::nullopt;
}

void KickMatcher::estimateFromFeatures()
{
    // Pitch: the body's sweep fitted to the track over the frames where the hit is within 40 dB of
    // its peak. A short kick may end before its sweep has settled, so the tune is the sweep's
    // asymptote, not the last pitch heard.
    const auto& pitch = referenceFeatures.pitchHz;
    const auto& env = referenceFeatures.envelope;
    const float peak = env.empty() ? 0.0f : *std::max_element (env.begin(), env.end());
    const float trackedLevel = peak * 0.01f;
    std::vector<double> times, hz;
    for (size_t f = 0; f < pitch.size(); ++f)
    {
        if (pitch[f] <= 0.0f || ! referenceFeatures.clearPitch[f] || f >= env.size() || env[f] < trackedLevel)
            continue;
        times.push_back (static_cast<double> (f * pitchFrame) / analysisRate);
        hz.push_back (pitch[f]);
    }
    info.pitchHz = 0.0f;
    if (times.size() >= 3)
        fitSweep (times, hz);

    // Decay: where the envelope falls 60 dB below its peak, or, when the audio ends first, the
    // straight line from the peak through the last frame within 60 dB.
    info.decayMs = 0.0f;
    if (peak > 0.0f)
    {
        const auto peakFrame = static_cast<size_t> (std::max_element (env.begin(), env.end()) - env.begin());
        const float quiet = peak * 0.001f;
        size_t last = peakFrame;
        bool fell = false;
        for (size_t f = peakFrame; f < env.size(); ++f)
        {
            if (env[f] < quiet)
            {
                fell = true;
                last = f;
                break;
            }
            last = f;
        }
        double ms = static_cast<double> (last * envelopeHop) / analysisRate * 1000.0;
        if (! fell && env[last] > 0.0f)
        {
            const double dropDb = -20.0 * std::log10 (env[last] / peak);
            ms = dropDb > 6.0 ? ms * 60.0 / dropDb : 2000.0;
        }
        info.decayMs = static_cast<float> (ms);
    }
}

namespace
{
/** The body's pitch fall: f0 2^(D / 12 exp (-(t / T)^p)). */
struct SweepModel
{
    const std::vector<double>& times;
    const std::vector<double>& hz;

    static double semitonesAbove (double t, double depth, double time, double exponent) noexcept
    {
        return depth * std::exp (-std::pow (t / time, exponent));
    }

    /** x: log2 f0, depth in semitones, log2 T (seconds), curve 0..1. Sum of |error| in semitones:
        robust to the odd octave slip of the track. */
    static double cost (unsigned n, const double* x, double* gradient, void* data)
    {
        const auto& model = *static_cast<const SweepModel*> (data);
        const double time = std::exp2 (x[2]);
        const double exponent = std::exp2 (2.0 * (x[3] - 0.5));
        double sum = 0.0;
        for (size_t i = 0; i < model.times.size(); ++i)
        {
            const double predicted = 12.0 * x[0] + semitonesAbove (model.times[i], x[1], time, exponent);
            sum += std::abs (12.0 * std::log2 (model.hz[i]) - predicted);
        }
        return sum;
    }
};
} // namespace

void KickMatcher::fitSweep (const std::vector<double>& times, const std::vector<double>& hz)
{
    const double lowest = *std::min_element (hz.begin(), hz.end());
    const double highest = *std::max_element (hz.begin(), hz.end());
    SweepModel model { times, hz };
    const std::array<double, 4> lower { std::log2 (30.0), 0.0, std::log2 (0.001), 0.0 };
    const std::array<double, 4> upper { std::log2 (120.0), 48.0, std::log2 (0.2), 1.0 };
    std::array<double, 4> best {};
    double bestCost = HUGE_VAL;
    // Starts from the lowest pitch heard down to well below it, with fast and slow falls: a kick
    // that ends before its sweep settles fits several sweeps nearly as well, and the fit from one
    // start stops in the nearest.
    for (const double below : { 0.0, 2.0, 5.0, 9.0 })
        for (const double timeMs : { 5.0, 15.0, 40.0, 100.0 })
        {
            std::array<double, 4> x { std::clamp (std::log2 (lowest) - below / 12.0, lower[0], upper[0]),
                                      std::clamp (12.0 * std::log2 (highest / lowest) + below, lower[1], upper[1]), std::log2 (timeMs * 0.001), 0.5 };
            nlopt_opt opt = nlopt_create (NLOPT_LN_BOBYQA, 4);
            if (opt == nullptr)
                return;
            nlopt_set_lower_bounds (opt, lower.data());
            nlopt_set_upper_bounds (opt, upper.data());
            nlopt_set_min_objective (opt, &SweepModel::cost, &model);
            nlopt_set_maxeval (opt, 400);
            nlopt_set_xtol_abs1 (opt, 1.0e-5);
            double value = HUGE_VAL;
            nlopt_optimize (opt, x.data(), &value);
            nlopt_destroy (opt);
            if (value < bestCost)
            {
                bestCost = value;
                best = x;
            }
        }
    if (! (bestCost < HUGE_VAL))
        return;
    info.pitchHz = static_cast<float> (std::exp2 (best[0]));
    info.punchSemitones = static_cast<float> (best[1]);
    info.pitchTimeMs = static_cast<float> (std::exp2 (best[2]) * 1000.0);
    info.curve = static_cast<float> (best[3]);
}

double KickMatcher::evaluate (const snapshot::ParameterValues& values, DistanceTerms* terms)
{
    renderer.render (values, candidate.data(), analyser->getLength());
    analyser->analyse (candidate.data(), candidateFeatures);
    return (*distance) (candidateFeatures, terms);
}

double KickMatcher::distanceOf (const snapshot::ParameterValues& values, DistanceTerms* terms)
{
    if (! hasReference())
        return HUGE_VAL;
    return evaluate (values, terms);
}

snapshot::ParameterValues KickMatcher::atReferencePitch (snapshot::ParameterValues values) const noexcept
{
    if (info.pitchHz > 0.0f)
        values["kick_tune"_param.index()] = toStoredValue ("kick_tune"_param, info.pitchHz);
    values["kick_key_snap"_param.index()] = 0.0f;
    return values;
}

MatchOutcome KickMatcher::match (const MatchSettings& settings, const std::function<void (float)>& progress, const std::atomic<bool>* cancel)
{
    MatchOutcome outcome;
    if (! hasReference())
        return outcome;

    outcome.initialDistance = evaluate (atReferencePitch (settings.base));

    // The fit plays the synthesised kick alone, in tune with the reference and at unit gain: key
    // snap off (the match keeps the reference's own pitch), room and EMBER off (a match describes
    // the drum, not a room; and EMBER's ring beats against the body, so a quarter of a semitone
    // changes its envelope as much as a wrong sweep would), out_level set last.
    Search search { *this, settings.base, {}, progress, cancel, std::max (1, settings.maxEvaluations) };
    search.base["kick_key_snap"_param.index()] = 0.0f;
    search.base["room_mix"_param.index()] = 0.0f;
    search.base["reso_amount"_param.index()] = 0.0f;
    search.base["out_level"_param.index()] = 0.0f;
    for (size_t i = 0; i < search.ranges.size(); ++i)
        search.ranges[i] = { fittedControls[i].low, fittedControls[i].high, fittedControls[i].scale };
    search.ranges[subDecaySlot] = { shortestSubMs, longestSubMs, Scale::logarithmic };
    if (info.pitchHz > 0.0f)
    {
        auto& tune = search.ranges[tuneSlot];
        const float around = static_cast<float> (std::exp2 (semitonesAroundPitch / 12.0));
        tune.low = std::clamp (info.pitchHz / around, tune.low, tune.high);
        tune.high = std::clamp (info.pitchHz * around, tune.low, tune.high);
        if (! (tune.low < tune.high))
        {
            tune.low = fittedControls[tuneSlot].low;
            tune.high = fittedControls[tuneSlot].high;
        }
    }

    // The estimate: the base sound with the reference's pitch, sweep and decay.
    Unit estimate {};
    for (size_t i = 0; i < estimate.size(); ++i)
        estimate[i] = search.ranges[i].unitOf (search.base[fittedControls[i].parameter.index()]);
    if (info.pitchHz > 0.0f)
    {
        estimate[tuneSlot] = search.ranges[tuneSlot].unitOf (info.pitchHz);
        estimate[punchSlot] = search.ranges[punchSlot].unitOf (info.punchSemitones);
        estimate[pitchTimeSlot] = search.ranges[pitchTimeSlot].unitOf (info.pitchTimeMs);
        estimate[curveSlot] = search.ranges[curveSlot].unitOf (info.curve);
    }
    // The hit's length is its longest layer's: with the sub longer than the body (as in the init
    // preset), kick_decay is the measured length divided by sub_decay.
    if (info.decayMs > 0.0f)
        estimate[decaySlot] = search.ranges[decaySlot].unitOf (info.decayMs / std::max (1.0f, search.base["sub_decay"_param.index()]));
    estimate[subDecaySlot] =
        search.ranges[subDecaySlot].unitOf (search.ranges[decaySlot].valueAt (estimate[decaySlot]) * search.base["sub_decay"_param.index()]);

    // Global stage: the estimate and a seeded spread, half near it, half across the whole box
    // (but near the pitch, which the track measures well).
    struct Start
    {
        Unit u;
        double d;
    };
    std::vector<Start> starts;
    starts.push_back ({ estimate, search.score (estimate) });
    // The measured length says how long the longer layer lasts, not which one it is: the body and
    // sub as long as each other, the sub shorter, or the sub twice the body, each scored as a start
    // of its own (the spread keeps near the estimate's lengths, and the local stage cannot move
    // from one of these to another without passing through worse sounds).
    if (info.decayMs > 0.0f)
    {
        for (const auto& [body, sub] : { std::pair { 1.0f, 1.0f }, std::pair { 1.0f, 0.6f }, std::pair { 0.5f, 1.0f } })
        {
            Unit u = estimate;
            u[decaySlot] = search.ranges[decaySlot].unitOf (info.decayMs * body);
            u[subDecaySlot] = search.ranges[subDecaySlot].unitOf (info.decayMs * sub);
            starts.push_back ({ u, search.score (u) });
        }
    }
    uint64_t state = splitmix::mix (settings.seed ^ 0x4d41544348ull);
    for (int p = 0; p < spreadPoints && ! search.exhausted(); ++p)
    {
        Unit u = estimate;
        const bool roam = p % 2 == 1;
        for (size_t i = 0; i < u.size(); ++i)
        {
            const double r = bell (state);
            const bool estimated = i == tuneSlot || i == decaySlot;
            if (roam && ! estimated)
                u[i] = 0.5 + 0.5 * r;
            else
                u[i] = std::clamp (u[i] + spreadWidths[i] * r, 0.0, 1.0);
        }
        starts.push_back ({ u, search.score (u) });
    }
    std::stable_sort (starts.begin(), starts.end(), [] (const Start& a, const Start& b) { return a.d < b.d; });

    // Local stage: BOBYQA from the best few starts, then a finer pass from the best point found.
    // Each BOBYQA run needs 2n + 1 renders for its first model; a small budget runs fewer.
    const int remaining = search.maxEvaluations - search.evaluations;
    const int minimumRun = 3 * numFitted;
    const int runs = std::clamp (remaining * 2 / 3 / minimumRun, 0, localStarts);
    for (int s = 0; s < runs && s < static_cast<int> (starts.size()); ++s)
        search.refine (NLOPT_LN_BOBYQA, starts[static_cast<size_t> (s)].u, firstStep, remaining * 2 / 3 / runs);
    search.refine (polishAlgorithm, search.best, polishStep, search.maxEvaluations - search.evaluations - subspaceRenders);
    // Last, the pitch and the lengths alone: the controls a user tunes first, and the ones the
    // other controls can stand in for while everything moves at once.
    search.refineSubspace ({ tuneSlot, decaySlot, subDecaySlot }, polishStep, search.maxEvaluations - search.evaluations);

    outcome.evaluations = search.evaluations;
    if (search.cancelled)
    {
        outcome.cancelled = true;
        return outcome;
    }

    // The values as stored, then the loudness: out_level brings the match's RMS to the reference's.
    auto matched = search.valuesAt (search.best);
    renderer.render (matched, candidate.data(), analyser->getLength());
    double sumSquares = 0.0;
    for (const float x : candidate)
        sumSquares += static_cast<double> (x) * x;
    const double rms = std::sqrt (sumSquares / static_cast<double> (candidate.size()));
    const float gainDb = rms > 1.0e-12 ? static_cast<float> (20.0 * std::log10 (info.rms / rms)) : 0.0f;
    matched["out_level"_param.index()] = toStoredValue ("out_level"_param, gainDb);

    for (const auto& control : fittedControls)
        outcome.values.push_back ({ control.parameter, matched[control.parameter.index()] });
    for (const auto parameter : { "out_level"_param, "kick_key_snap"_param, "room_mix"_param, "reso_amount"_param })
        outcome.values.push_back ({ parameter, matched[parameter.index()] });
    outcome.distance = evaluate (matched, &outcome.terms);
    return outcome;
}
} // namespace td::match

#pragma once

#include "CandidateRenderer.h"
#include "KickAnalysis.h"
#include "MatchControls.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace td::match
{
/** One value the match sets, in the parameter's own units. */
struct MatchedValue
{
    params::Handle parameter;
    float value;
};

struct MatchSettings
{
    /** The values the match starts from and leaves alone where it does not search: the init
        preset for the command line, the current sound in the editor. */
    snapshot::ParameterValues base = defaultValues();
    uint64_t seed = 1;
    int maxEvaluations = 1000; ///< renders the whole search may spend
};

struct MatchOutcome
{
    bool cancelled = false;
    /** Every value the match sets: the searched controls, out_level, and the switches it plays
        with (kick_key_snap off, room_mix 0, reso_amount 0). Empty when cancelled. */
    std::vector<MatchedValue> values;
    double initialDistance = 0.0; ///< the base values at the reference's pitch
    double distance = 0.0;        ///< the matched values
    DistanceTerms terms;          ///< of the matched values
    int evaluations = 0;
};

/** What the matcher found out about the reference before searching. */
struct ReferenceInfo
{
    int onset = 0;               ///< sample of the input where the hit starts
    int analysisLength = 0;      ///< samples compared, from the onset (at 48 kHz)
    float pitchHz = 0.0f;        ///< settled pitch; 0 when the hit has none
    float decayMs = 0.0f;        ///< time from the onset to -60 dB, extrapolated when the audio ends first
    float punchSemitones = 0.0f; ///< of the sweep fitted to the pitch track
    float pitchTimeMs = 0.0f;    ///< of the sweep fitted to the pitch track
    float curve = 0.5f;          ///< of the sweep fitted to the pitch track
    double rms = 0.0;            ///< of the aligned reference over the analysis length
};

/** MATCH: finds the synthesis settings whose kick sounds closest to a reference hit.

    The reference is mono audio at 48 kHz (the caller mixes down and resamples); its onset is found
    and moved to sample 0, at most 3 s are kept and at most 2 s compared. A search renders
    candidates through the real engine and output chain (CandidateRenderer) and scores them with
    KickDistance: first a seeded spread of starting points around values estimated from the
    reference's pitch track and envelope, then NLopt's BOBYQA (a derivative-free trust-region
    method with a quadratic model) from the best few of them.

    Deterministic: the same reference, base values and seed give the same values, bit for bit.
    Slow work for a worker thread: never call it from the audio thread, nor from a message thread
    that must stay responsive. One matcher per thread. */
class KickMatcher
{
public:
    static constexpr double maxReferenceSeconds = 3.0;
    static constexpr double maxComparedSeconds = 2.0;
    static constexpr double minComparedSeconds = 0.1;
    static constexpr double silentPeakDb = -60.0;

    KickMatcher();
    ~KickMatcher();
    KickMatcher (const KickMatcher&) = delete;
    KickMatcher& operator= (const KickMatcher&) = delete;

    /** Takes a reference. An empty optional on success; otherwise the reason it cannot be matched
        (silent, not finite, wrong rate, empty), and the previous reference is gone.
        bandwidthHz: the highest frequency the audio really holds (half its source rate, say). */
    std::optional<std::string> setReference (const float* mono, int numSamples, double sampleRate, double bandwidthHz);

    bool hasReference() const noexcept { return analyser != nullptr; }
    const ReferenceInfo& getReferenceInfo() const noexcept { return info; }

    /** The distance of a parameter set's hit from the reference (renders once). */
    double distanceOf (const snapshot::ParameterValues& values, DistanceTerms* terms = nullptr);

    /** The base values with kick_tune at the reference's pitch (when it has one) and key snap off:
        the sound a match is measured against before it starts. */
    snapshot::ParameterValues atReferencePitch (snapshot::ParameterValues values) const noexcept;

    /** Searches. progress (0..1) is called from this thread after each render; cancel, when set,
        ends the search within one render and the outcome says cancelled. */
    MatchOutcome match (const MatchSettings& settings, const std::function<void (float)>& progress = {}, const std::atomic<bool>* cancel = nullptr);

    /** values with the outcome's values written in. */
    static snapshot::ParameterValues apply (snapshot::ParameterValues values, const std::vector<MatchedValue>& matched) noexcept;

    /** A value as the parameter tree stores it: clamped to its range, on the 0.01 grid. */
    static float toStoredValue (params::Handle parameter, float value) noexcept;

private:
    struct Search;

    double evaluate (const snapshot::ParameterValues& values, DistanceTerms* terms = nullptr);
    void estimateFromFeatures();
    void fitSweep (const std::vector<double>& times, const std::vector<double>& hz);

    CandidateRenderer renderer;
    std::unique_ptr<KickAnalyser> analyser;
    std::unique_ptr<KickDistance> distance;
    std::vector<float> reference;
    std::vector<float> candidate;
    KickFeatures referenceFeatures;
    KickFeatures candidateFeatures;
    ReferenceInfo info;
};
} // namespace td::match

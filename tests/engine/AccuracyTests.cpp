// The engine's fast paths against the exact computation they replace. tests/engine/reference holds a
// frozen copy of the voice, graft player, seam search, ember and output chain as they computed
// before any approximation; every case here renders one hit through both and asks that the two
// stay within 1e-5 of the reference's peak (-100 dB) over the whole kick.
//
// One stage sets a floor under that: the low cut runs in single precision, and a high-pass far
// below the rate (200 Hz at 192 kHz, 30 Hz at 48 kHz) amplifies rounding so much that the exact
// computation itself moves by up to 3e-4 of its peak when its input changes by one float step.
// Where that floor lies above 1e-5, the bound is a small multiple of it, measured per case.
#include "dsp/KickEngine.h"
#include "dsp/OutputChain.h"
#include "reference/KickVoice.h"
#include "reference/OutputChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr double accuracyBound = 1.0e-5;      ///< of the reference's peak
constexpr double roundingFloorMultiple = 4.0; ///< the engine's input differs by a few float steps
constexpr int blockSize = 512;

// The cases are initialised by position, and the extremes test fills the first six fields that
// way, so a field added in the middle or a changed order would shift the values given there.
struct Case
{
    std::string name;
    double rate = 48000.0;
    double seconds = 1.5;
    td::KickParameters kick {};
    td::OutputChainSettings chain {};
    int velocity = 100;
    bool withSample = false;
};

/** The factory default: preset 0 only sets the tune, which is the default already. */
td::OutputChainSettings defaultChain()
{
    td::OutputChainSettings s;
    s.drive = 18.0f;
    s.roomMix = 6.0f;
    return s;
}

/** A kick-like sample at the rate: a decaying 62 Hz tone over a short noisy click. */
std::vector<float> makeSample (double rate)
{
    std::vector<float> frames (static_cast<size_t> (0.6 * rate));
    // The fixed seed gives the same noise in every run. One noise value is drawn per frame, so a
    // different rate gives a different click.
    uint64_t seed = 7;
    for (size_t n = 0; n < frames.size(); ++n)
    {
        const double t = static_cast<double> (n) / rate;
        // The click falls to about 5 % after 10 ms (exp (-3)), while the tone is still at about 9
        // % when the frames end at 0.6 s (exp (-2.4)).
        frames[n] = static_cast<float> (0.7 * std::exp (-4.0 * t) * std::sin (2.0 * std::numbers::pi * 62.0 * t)
                                        + 0.2 * std::exp (-300.0 * t) * td::splitmix::toBipolar (td::splitmix::next (seed)));
    }
    return frames;
}

struct Render
{
    std::vector<float> out;
    float peak = 0.0f;
};

/** One hit through a voice and an output chain of either kind, in host-sized blocks. */
/** Optionally nudges the voice's output up by one float step before the chain. */
enum class Nudge
{
    none,
    oneStepUp
};

// Both kinds go through the same calls with the same settings, seed and block sizes, so a
// difference between two renders can come only from the classes or from the nudge. Voice and chain
// therefore need the same interface in the engine and in the reference.
template <typename Voice, typename Chain>
Render renderHit (const Case& c, const td::SynthSettings& synth, const td::SampleSettings& sample, Nudge nudge = Nudge::none)
{
    auto voice = std::make_unique<Voice>();
    auto chain = std::make_unique<Chain>();
    chain->prepare (c.rate);
    voice->start (synth, sample, 0x5eedULL, c.rate);

    Render r;
    r.out.assign (static_cast<size_t> (c.seconds * c.rate), 0.0f);
    std::vector<float> mainSum (blockSize), subSum (blockSize), emberSum (blockSize);
    for (size_t start = 0; start < r.out.size(); start += blockSize)
    {
        const int n = static_cast<int> (std::min<size_t> (blockSize, r.out.size() - start));
        // The sums have to be cleared for every block, even when the voice is no longer rendered:
        // otherwise the last block it wrote would be fed to the chain again and again.
        std::fill (mainSum.begin(), mainSum.end(), 0.0f);
        std::fill (subSum.begin(), subSum.end(), 0.0f);
        std::fill (emberSum.begin(), emberSum.end(), 0.0f);
        // Only the voice stops here. The chain below keeps running on zeros, so the room's tail is
        // part of the comparison.
        if (voice->isActive())
            voice->render (mainSum.data(), subSum.data(), emberSum.data(), n);
        float* block = r.out.data() + start;
        for (int i = 0; i < n; ++i)
            block[i] = mainSum[static_cast<size_t> (i)] + subSum[static_cast<size_t> (i)];
        // Each sample below 2 moves to the next float up, for example 0.5 to about 0.50000006.
        // Zeros move too, to the smallest denormal, so the silence after the voice is nudged as
        // well.
        if (nudge == Nudge::oneStepUp)
            for (int i = 0; i < n; ++i)
                block[i] = std::nextafter (block[i], 2.0f);
        chain->process (block, nullptr, n, c.chain);
    }
    // The largest absolute value over the whole render; the tests scale their error bounds by it.
    for (const float x : r.out)
        r.peak = std::max (r.peak, std::abs (x));
    return r;
}

// The members point into each other: sample.sample at ref, and ref at the data of frames. A copy
// or move of the struct would leave sample.sample pointing at the old ref, so it is held by
// unique_ptr and stays at one address.
struct Settings
{
    td::SynthSettings synth;
    td::SampleSettings sample;
    std::vector<float> frames;
    td::SampleRef ref;
};

// Lets a real engine turn the parameters and the hit into voice settings once. Both voices then
// get the same result, so this conversion is not part of what the accuracy test compares.
std::unique_ptr<Settings> settingsFor (const Case& c)
{
    auto s = std::make_unique<Settings>();
    auto engine = std::make_unique<td::KickEngine>();
    engine->prepare (c.rate);
    engine->setParameters (c.kick);
    td::HitEvent hit;
    hit.note = 36;
    hit.velocity = c.velocity;
    // Velocity is passed both as the MIDI number and as a fraction of 127; 100 becomes about
    // 0.787. The two have to agree.
    hit.velocityFraction = static_cast<float> (c.velocity) / 127.0f;
    if (c.withSample)
    {
        s->frames = makeSample (c.rate);
        td::SampleHandle handle;
        handle.data = s->frames.data();
        handle.length = static_cast<int> (s->frames.size());
        handle.detectedPitchHz = 62.0f;
        handle.sampleRate = c.rate;
        engine->setCurrentSample (handle);
        s->ref = { s->frames.data(), handle.length, handle.detectedPitchHz };
    }
    s->synth = engine->makeSynthSettings (hit, 0);
    s->sample = engine->makeSampleSettings (hit, 0);
    // The engine is destroyed when this function returns, so the settings are pointed at the ref
    // that lives in the returned object.
    if (c.withSample)
        s->sample.sample = &s->ref;
    return s;
}

// Each case starts from the defaults and pushes a few stages towards the ends of their ranges, at
// differing rates. The length must let the kick die away, because the test also checks that the
// last 10 ms are quiet. Two cases set lowCutHz, to 200 and 30, and these may use the wider bound.
std::vector<Case> accuracyCases()
{
    std::vector<Case> cases;
    {
        Case c { "factory default", 48000.0, 1.5 };
        c.chain = defaultChain();
        cases.push_back (c);
    }
    {
        Case c { "triangle body, full drive, fast steep sweep", 44100.0, 1.2 };
        c.kick.bodyShape = 1.0f;
        c.kick.bodyDrive = 1.0f;
        c.kick.bodyCurve = 0.0f;
        c.kick.bodyPitchTime = 5.0f;
        c.kick.kickPunch = 36.0f;
        c.kick.bodyLevel = 0.0f;
        c.chain = defaultChain();
        cases.push_back (c);
    }
    {
        Case c { "half triangle, slow late sweep, soft hit, body attack", 96000.0, 1.2 };
        c.kick.bodyShape = 0.5f;
        c.kick.bodyCurve = 1.0f;
        c.kick.bodyPitchTime = 200.0f;
        c.kick.bodyAttack = 3.0f;
        c.velocity = 30;
        cases.push_back (c);
    }
    {
        // At 22050 Hz the 4 seconds are 88200 samples; the long decay needs them to get under the
        // tail limit.
        Case c { "long sub with harmonics, body muted", 22050.0, 4.0 };
        c.kick.bodyLevel = -60.0f;
        c.kick.subLevel = 0.0f;
        c.kick.subHarm = 1.0f;
        c.kick.subPhase = 90.0f;
        c.kick.kickDecay = 1400.0f;
        c.kick.subDecay = 2.0f;
        c.kick.kickTune = 41.0f;
        cases.push_back (c);
    }
    {
        Case c { "loud beater through low cut, tilt, presence and transient shaper", 192000.0, 0.8 };
        c.kick.beaterSnap = 1.0f;
        c.kick.beaterLevel = 0.0f;
        c.kick.beaterDecay = 30.0f;
        c.chain.lowCutHz = 200.0f;
        c.chain.tiltDb = -12.0f;
        c.chain.presenceFreqHz = 12000.0f;
        c.chain.presenceGainDb = 12.0f;
        c.chain.transAttack = 100.0f;
        c.chain.transSustain = -100.0f;
        cases.push_back (c);
    }
    {
        // The extra length is for the room: at full mix and size its tail goes on after the voice
        // has ended.
        Case c { "ringing ember into a full, large room", 48000.0, 3.0 };
        c.kick.resoAmount = 100.0f;
        c.kick.resoThresh = -40.0f;
        c.kick.resoPort = 0.0f;
        c.kick.resoTune = 12.0f;
        c.chain.roomMix = 100.0f;
        c.chain.roomSize = 1.0f;
        c.chain.roomPredelayMs = 80.0f;
        cases.push_back (c);
    }
    {
        Case c { "aligned graft, tone filter, full drive and gain", 48000.0, 1.5 };
        c.withSample = true;
        c.kick.sampleGraft = 40.0f;
        c.kick.sampleXfade = 10.0f;
        c.kick.sampleTone = 0.2f;
        c.kick.sampleAttack = 2.0f;
        c.chain.drive = 100.0f;
        c.chain.outLevelDb = 12.0f;
        cases.push_back (c);
    }
    {
        Case c { "whole sample reversed, bright, small room", 44100.0, 1.5 };
        c.withSample = true;
        c.kick.sampleGraft = 201.0f;
        c.kick.sampleReverse = true;
        c.kick.sampleTone = 0.9f;
        c.chain.roomMix = 30.0f;
        c.chain.roomSize = 0.0f;
        c.chain.roomPredelayMs = 0.0f;
        cases.push_back (c);
    }
    {
        Case c { "lo-fi: drive, tilt up, quiet output", 48000.0, 1.5 };
        c.kick.kickTune = 50.0f;
        c.kick.kickDecay = 500.0f;
        c.chain.drive = 50.0f;
        c.chain.tiltDb = 12.0f;
        c.chain.lowCutHz = 30.0f;
        c.chain.roomMix = 10.0f;
        c.chain.outLevelDb = -24.0f;
        cases.push_back (c);
    }
    return cases;
}
} // namespace

TEST (Accuracy, EveryCaseStaysWithinAHundredDecibelsOfTheExactRender)
{
    for (const auto& c : accuracyCases())
    {
        // Has to stay alive through all three renders below, since the sample settings hold
        // pointers into it.
        const auto s = settingsFor (c);
        const auto exact = renderHit<td::reference::KickVoice, td::reference::OutputChain> (c, s->synth, s->sample);
        const auto fast = renderHit<td::KickVoice, td::OutputChain> (c, s->synth, s->sample);
        // Guards the relative bounds: with a nearly silent render the comparison would say little
        // about the fast path.
        ASSERT_GT (exact.peak, 0.01f) << c.name;

        // The exact computation's own rounding floor: how far it moves for a one-step nudge.
        const auto nudged = renderHit<td::reference::KickVoice, td::reference::OutputChain> (c, s->synth, s->sample, Nudge::oneStepUp);
        double floor = 0.0;
        for (size_t i = 0; i < exact.out.size(); ++i)
            floor = std::max (floor, std::abs (static_cast<double> (nudged.out[i]) - static_cast<double> (exact.out[i])));
        // With a peak of 0.5 the plain bound is 5e-6. A floor of 1e-6 gives 4e-6 and changes
        // nothing, while a floor of 1e-4 raises the bound to 4e-4.
        const double allowed = std::max (accuracyBound * exact.peak, roundingFloorMultiple * floor);
        // Without this check, any stage that became more sensitive to rounding would widen its own
        // bound through the maximum above. Cases with the low cut above 20 Hz are exempt.
        if (c.chain.lowCutHz <= 20.0f)
        {
            EXPECT_LE (floor, accuracyBound * exact.peak) << c.name << ": only the low cut may raise the floor";
        }

        // Keeps the position of the first largest error as well as its size, so a failure tells
        // whether the attack, the seam or the tail went wrong.
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < exact.out.size(); ++i)
        {
            const double error = std::abs (static_cast<double> (fast.out[i]) - static_cast<double> (exact.out[i]));
            if (error > worst)
            {
                worst = error;
                worstAt = i;
            }
        }
        EXPECT_LE (worst, allowed) << c.name << ": worst error " << worst / exact.peak << " of the peak at sample " << worstAt << ", rounding floor "
                                   << floor / exact.peak;

        // The render covers the whole kick: its last 10 ms are far below its peak.
        float tail = 0.0f;
        // At 48 kHz this looks at the last 480 samples, which must be below a thousandth of the
        // peak (-60 dB). If a case fails here, its length is too short for its decay.
        for (size_t i = exact.out.size() - static_cast<size_t> (0.01 * c.rate); i < exact.out.size(); ++i)
            tail = std::max (tail, std::abs (exact.out[i]));
        EXPECT_LT (tail, 1.0e-3f * exact.peak) << c.name;
    }
}

// The output chain's sleep through silence ---------------------------------------------------------

namespace
{
/** Two hits, each followed by a long silence, through a chain that uses every stage. */
struct SleepScene
{
    double rate;
    td::OutputChainSettings settings;
    std::vector<float> input;
    // At 48 kHz a hit is 28800 samples and a silence 672000, so the hits start at 0 and 700800 and
    // the input ends at 1401600.
    std::vector<size_t> hitStarts;
    size_t hitLength = 0;

    // Builds the input once, so the sleeping and the continuous run of a scene get identical
    // samples. Taking the hit from the reference voice keeps changes in the engine's voice out of
    // these tests.
    explicit SleepScene (double sampleRate)
        : rate (sampleRate)
    {
        settings.drive = 50.0f;
        settings.transAttack = 50.0f;
        settings.transSustain = 50.0f;
        settings.lowCutHz = 100.0f;
        settings.tiltDb = 6.0f;
        settings.presenceFreqHz = 3000.0f;
        settings.presenceGainDb = 6.0f;
        settings.roomSize = 1.0f;
        settings.roomPredelayMs = 80.0f;
        settings.roomMix = 100.0f;
        settings.outLevelDb = 6.0f;

        // A kick from the exact voice, then silence long enough for the room and the slow
        // follower to fall below the settle level.
        td::reference::KickVoice voice;
        voice.start (td::SynthSettings {}, td::SampleSettings {}, 1, rate);
        hitLength = static_cast<size_t> (0.6 * rate);
        std::vector<float> hit (hitLength), subSum (hitLength), emberSum (hitLength);
        voice.render (hit.data(), subSum.data(), emberSum.data(), static_cast<int> (hitLength));
        for (size_t i = 0; i < hitLength; ++i)
            hit[i] += subSum[i];

        const auto silence = static_cast<size_t> (14.0 * rate);
        // The first hit and silence test falling asleep; the second hit tests that the chain wakes
        // with the right state.
        for (int h = 0; h < 2; ++h)
        {
            hitStarts.push_back (input.size());
            input.insert (input.end(), hit.begin(), hit.end());
            input.insert (input.end(), silence, 0.0f);
        }
    }

    struct Run
    {
        std::vector<float> out;
        std::vector<size_t> sleepStarts; ///< first sample of each block the chain slept through
    };

    /** Through the engine's chain with sleep, in blocks cycling through the given sizes. */
    Run runWithSleep (std::initializer_list<int> blockSizes) const
    {
        Run run;
        run.out = input;
        auto chain = std::make_unique<td::OutputChain>();
        chain->prepare (rate);
        bool wasAsleep = false;
        size_t start = 0;
        for (size_t k = 0; start < run.out.size(); ++k)
        {
            // The sizes repeat in order: { 64, 5000, 3 } gives blocks of 64, 5000, 3, 64 and so
            // on. The last block is cut to what is left of the input.
            const int size = *(blockSizes.begin() + static_cast<std::ptrdiff_t> (k % blockSizes.size()));
            const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (size), run.out.size() - start));
            float* block = run.out.data() + start;
            // Has to be found before the call, because the chain works in place and the block
            // holds its output afterwards. A negative zero counts as silent too.
            const bool silent = std::all_of (block, block + n, [] (float x) { return x == 0.0f; });
            chain->processWithSleep (block, nullptr, n, settings, silent);
            // Recorded only on the change from awake to asleep, as the position just after the
            // block in which it happened. A block of 512 starting at 51200 gives 51712.
            if (chain->isAsleep() && ! wasAsleep)
                run.sleepStarts.push_back (start + static_cast<size_t> (n));
            wasAsleep = chain->isAsleep();
            start += static_cast<size_t> (n);
        }
        return run;
    }

    // The same chain class through plain process(), which is not told about silence, so every
    // sample of the tail is computed. It shows what sleeping leaves out.
    std::vector<float> runContinuous() const
    {
        std::vector<float> out = input;
        auto chain = std::make_unique<td::OutputChain>();
        chain->prepare (rate);
        for (size_t start = 0; start < out.size(); start += blockSize)
            chain->process (out.data() + start, nullptr, static_cast<int> (std::min<size_t> (blockSize, out.size() - start)), settings);
        return out;
    }
};
} // namespace

TEST (OutputChainSleep, SleepsOnlyFarBelowAudibilityAndWakesAsAContinuousRunWould)
{
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
    {
        const SleepScene scene (rate);
        const auto continuous = scene.runContinuous();
        // Uses the same 512-sample blocks as the continuous run, so sleep is the only difference
        // between the two.
        const auto slept = scene.runWithSleep ({ 512 });

        float peak = 0.0f;
        double worst = 0.0;
        for (size_t i = 0; i < continuous.size(); ++i)
        {
            peak = std::max (peak, std::abs (continuous[i]));
            worst = std::max (worst, std::abs (static_cast<double> (slept.out[i]) - continuous[i]));
        }
        EXPECT_LE (worst, accuracyBound * peak) << rate;

        // It falls asleep once in each silence, and only where the continuous tail has nothing left
        // to hear until the next hit: below -160 dB of full scale.
        ASSERT_EQ (slept.sleepStarts.size(), 2u) << rate;
        // Relies on there being one entry per hit, which is asserted just above; a chain that woke
        // and slept again within one silence would give a third.
        for (size_t s = 0; s < slept.sleepStarts.size(); ++s)
        {
            EXPECT_GT (slept.sleepStarts[s], scene.hitStarts[s] + scene.hitLength) << rate;
            // The stretch to examine ends at the next hit, or at the end of the input for the last
            // one. At 48 kHz these ends are 700800 and 1401600.
            const size_t end = s + 1 < scene.hitStarts.size() ? scene.hitStarts[s + 1] : continuous.size();
            float remaining = 0.0f;
            // Measured on the continuous run, since the question is what a listener would lose by
            // the sleep, not what the sleeping chain puts out.
            for (size_t i = slept.sleepStarts[s]; i < end; ++i)
                remaining = std::max (remaining, std::abs (continuous[i]));
            EXPECT_LT (remaining, 1.0e-8f) << rate;
        }
    }
}

// Demands equal bits, not just a small error. The moment of falling asleep must therefore follow
// from the samples: a chain that counted quiet blocks would stop at another place with blocks of 1
// than with blocks of 2048.
TEST (OutputChainSleep, SleepDoesNotDependOnTheBlockSizes)
{
    const SleepScene scene (48000.0);
    const auto reference = scene.runWithSleep ({ 512 }).out;
    for (const auto sizes : { std::initializer_list<int> { 1 }, { 17 }, { 64, 5000, 3 }, { 2048 } })
    {
        const auto other = scene.runWithSleep (sizes).out;
        ASSERT_EQ (other.size(), reference.size());
        // Counts the differences and checks once, since a check per sample could print over a
        // million failures.
        size_t mismatches = 0;
        for (size_t i = 0; i < reference.size(); ++i)
            mismatches += other[i] != reference[i] ? 1 : 0;
        EXPECT_EQ (mismatches, 0u) << "first block size " << *sizes.begin();
    }
}

// Extremes ------------------------------------------------------------------------------------------

namespace
{
// False for infinities, for values that are not a number and for denormals: 1e-39 fails because
// the smallest normal float is about 1.18e-38. Both zeros pass.
bool isNormalOrZero (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::abs (x) >= std::numeric_limits<float>::min());
}
} // namespace

TEST (FastMath, EdgesOfTheInputRangesStayFiniteAndNormal)
{
    namespace fm = td::fastmath;
    for (const float x : { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 1.0e-3f, 8.99f, 9.0f, 9.01f, 50.0f, -50.0f, 1.0e30f, -1.0e30f })
    {
        // True tanh is within about 3e-8 of 1 at 9, so the inputs on both sides of 9 would reveal
        // a jump there larger than the tolerance of 2e-7. Inputs smaller than 1e-20 may give a
        // denormal and are held only to the tolerance.
        const float t = fm::tanh (x);
        EXPECT_TRUE (isNormalOrZero (t) || std::abs (x) < 1.0e-20f) << x;
        EXPECT_LE (std::abs (t), 1.0f) << x;
        EXPECT_NEAR (t, std::tanh (x), 2.0e-7f) << x;
    }
    // Inputs far outside the float exponent range must still give a positive normal number. The
    // true 2^-1000 would be zero as a float, so this holds only if the input is limited first.
    for (const float y : { -1000.0f, -126.0f, -125.0f, -0.5f, 0.0f, 0.5f, 126.9f, 127.0f, 1000.0f })
        EXPECT_TRUE (isNormalOrZero (fm::exp2 (y)) && fm::exp2 (y) > 0.0f) << y;
    // The tolerance is relative, about two float steps. The inputs ending in a half lie midway
    // between two whole exponents, where the split into whole and fractional part can go either
    // way.
    for (const float y : { -125.0f, -3.5f, -0.5f, 0.5f, 1.5f, 2.5f, 126.5f, -20.25f, 7.75f })
        EXPECT_NEAR (fm::exp2 (y), std::exp2 (y), 2.4e-7 * std::exp2 (static_cast<double> (y))) << y;
    // A value that is not a number stays one (so the output guard still sees it), and infinities
    // saturate; the sanitizer build checks that no conversion on the way is undefined.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (std::isnan (fm::exp2 (nan)));
    EXPECT_TRUE (std::isnan (fm::tanh (nan)));
    // The limits themselves are fixed here: 2^127 is still finite and 2^-125 is still normal, so
    // neither end leaves the range that the loop above demands.
    EXPECT_EQ (fm::exp2 (inf), std::exp2 (127.0f));
    EXPECT_EQ (fm::exp2 (-inf), std::exp2 (-125.0f));
    EXPECT_NEAR (fm::tanh (inf), 1.0f, 2.0e-7f);
    EXPECT_NEAR (fm::tanh (-inf), -1.0f, 2.0e-7f);
    // The tolerance grows with the result but does not vanish where the log is zero: 4e-7 at an
    // input of 1, and about 2.5e-5 at the smallest normal float, whose log is -126.
    for (const float x : { std::numeric_limits<float>::min(), 1.0e-9f, 0.5f, 1.0f, std::numbers::sqrt2_v<float>, 3.0e38f })
        EXPECT_NEAR (fm::log2 (x), std::log2 (static_cast<double> (x)),
                     2.0e-7 * std::max (1.0, std::abs (std::log2 (static_cast<double> (x)))) + 2.0e-7)
            << x;
    // Phases cover one turn from 0 up to the last double below 2 pi. The expected triangle is 0 at
    // 0, 1 at pi / 2, 0 at pi and -1 at 3 pi / 2, in step with the sine.
    for (const double phase : { 0.0, std::numbers::pi / 2.0, std::numbers::pi, 1.5 * std::numbers::pi, std::nextafter (2.0 * std::numbers::pi, 0.0) })
    {
        const auto wave = fm::sineAndTriangle (phase);
        EXPECT_NEAR (wave.sine, std::sin (phase), 2.0e-7) << phase;
        EXPECT_NEAR (wave.triangle, 2.0 / std::numbers::pi * std::asin (std::sin (phase)), 2.0e-7) << phase;
        EXPECT_LE (std::abs (wave.sine), 1.0f);
        EXPECT_LE (std::abs (wave.triangle), 1.0f);
    }
    // The sub's angle path: sine and cosine of an angle in [-pi, pi] through its fold.
    for (const double x : { -std::numbers::pi, -2.0, -std::numbers::pi / 2.0, -1.0e-300, 0.0, 0.3, std::numbers::pi / 2.0, 2.5, std::numbers::pi })
    {
        // One folded angle serves both functions, each with its own sign. At 2.5 the sine is about
        // 0.598 and the cosine about -0.801, so a mixed-up sign shows at once.
        const auto folded = fm::foldAngle (x);
        EXPECT_NEAR (folded.sign * fm::sineOfFolded (folded.r), std::sin (x), 2.0e-7) << x;
        EXPECT_NEAR (folded.cosineSign * fm::cosineOfFolded (folded.r), std::cos (x), 2.0e-7) << x;
    }
    for (const double x : { 0.0, 0.25, 0.5, -0.5, 0.75, 1.0e6 + 0.4, -123456.75, 1.0e15 + 1.0 })
    {
        // The distance to the nearest whole number, with its sign: 0.75 gives -0.25 and -123456.75
        // gives 0.25. Ties go to the even number, so 0.5 stays 0.5 and -0.5 stays -0.5.
        const double f = fm::fractionAroundNearest (x);
        EXPECT_LE (std::abs (f), 0.5) << x;
        EXPECT_EQ (f, x - std::nearbyint (x)) << x;
    }
    // The other pitch curves' log: exponent and mantissa taken apart without a conversion.
    for (const double x : { std::numeric_limits<double>::min(), 1.0e-300, 0.5, 1.0, std::nextafter (std::numbers::sqrt2, 0.0), std::numbers::sqrt2,
                            std::nextafter (std::numbers::sqrt2, 2.0), 3.0, 1.0e6 + 0.5, 1.0e300 })
        EXPECT_NEAR (fm::log2Precise (x), std::log2 (x), 5.0e-16 * std::max (1.0, std::abs (std::log2 (x)))) << x;
    // Zero gives a finite number instead of minus infinity: its exponent bits are 0, less the bias
    // of 1023, and its empty mantissa adds nothing.
    EXPECT_EQ (fm::log2Precise (0.0), -1023.0);
    // The pitch sweep's power of two: its exponent bits made without a conversion.
    for (const double y : { -1000.0, -1200.0, -1.5, -0.5, -1.0e-17, 0.0, 0.49999999999999994, 0.5, 1.0, 4.0, 999.4, 1000.0, 1.0e9 })
    {
        // Inputs beyond 1000 either way are expected to saturate, so 1e9 gives 2^1000 and -1200
        // gives 2^-1000. The tolerance is a few double steps of the result.
        const double expected = std::exp2 (std::clamp (y, -1000.0, 1000.0));
        EXPECT_NEAR (fm::exp2Precise (y), expected, 1.0e-15 * expected) << y;
    }
}

TEST (Accuracy, TheRoomMatchesTheExactOneBitForBitInAnyBlocks)
{
    // The room runs its delay lines in stretches; every sample must still see the same operations
    // as a sample-by-sample loop, whatever the predelay and however the host cuts the blocks.
    constexpr int blockSizes[] = { 1, 7, 255, 256, 257, 512, 1000 };
    // The predelays go from none to longer than any block: 0.03 ms is 0.66 samples at 22050 Hz,
    // and 80 ms is 15360 samples at 192 kHz. Short delays are the hard case for work in stretches,
    // as a stretch may then need samples written within the same block.
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
        for (const float predelayMs : { 0.0f, 0.03f, 5.0f, 79.99f, 80.0f })
            for (const float size : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, predelay " << predelayMs << " ms, size " << size);
                td::OutputChainSettings settings;
                settings.roomMix = 100.0f;
                settings.roomSize = size;
                settings.roomPredelayMs = predelayMs;

                std::vector<float> input (static_cast<size_t> (0.4 * rate));
                uint64_t seed = 3;
                // Noise fills only the first eighth, 50 ms; the rest of the input is silent, so
                // the second half of the output is tail alone.
                for (size_t i = 0; i < input.size() / 8; ++i)
                    input[i] = td::splitmix::toBipolar (td::splitmix::next (seed));

                auto fast = std::make_unique<td::OutputChain>();
                auto exact = std::make_unique<td::reference::OutputChain>();
                fast->prepare (rate);
                exact->prepare (rate);
                auto fastOut = input;
                auto exactOut = input;
                size_t block = 0;
                // The start advances in the body because the step is the size of the block just
                // processed, which changes from pass to pass.
                for (size_t start = 0; start < input.size(); ++block)
                {
                    const auto n = std::min (static_cast<size_t> (blockSizes[block % std::size (blockSizes)]), input.size() - start);
                    fast->process (fastOut.data() + start, nullptr, static_cast<int> (n), settings);
                    exact->process (exactOut.data() + start, nullptr, static_cast<int> (n), settings);
                    start += n;
                }
                size_t differing = 0;
                for (size_t i = 0; i < input.size(); ++i)
                    differing += fastOut[i] != exactOut[i] ? 1 : 0;
                EXPECT_EQ (differing, 0u);
                // Makes sure the equality above was not between two silent outputs: the room must
                // still sound in the second half, long after the noise.
                EXPECT_GT (*std::max_element (fastOut.begin() + static_cast<std::ptrdiff_t> (input.size() / 2), fastOut.end()), 1.0e-4f);
            }
}

TEST (Accuracy, ChainSettingsChangedBetweenBlocksTakeEffectAtTheNextBlockAsInTheExactChain)
{
    // The chain designs a stage again only when its own settings change; the exact chain designs
    // every stage at every block. Settings that change, return to earlier values and change again
    // between blocks of a kick must sound the same through both.
    constexpr double chainRate = 48000.0;
    constexpr int block = 64;
    std::vector<float> input (static_cast<size_t> (1.2 * chainRate));
    uint64_t seed = 11;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double t = static_cast<double> (i) / chainRate;
        input[i] = static_cast<float> (0.6 * std::exp (-3.0 * t) * std::sin (2.0 * std::numbers::pi * 60.0 * t)
                                       + 0.2 * std::exp (-40.0 * t) * td::splitmix::toBipolar (td::splitmix::next (seed)));
    }

    td::OutputChainSettings a;
    a.drive = 30.0f;
    a.tiltDb = -6.0f;
    a.presenceGainDb = 6.0f;
    a.presenceFreqHz = 3000.0f;
    a.lowCutHz = 60.0f;
    a.roomMix = 30.0f;
    a.roomSize = 0.2f;
    a.roomPredelayMs = 5.0f;
    a.outLevelDb = -6.0f;
    auto b = a;
    b.drive = 80.0f;
    b.tiltDb = 6.0f;
    b.presenceFreqHz = 8000.0f;
    b.lowCutHz = 120.0f;
    b.roomSize = 0.9f;
    b.roomPredelayMs = 40.0f;
    b.outLevelDb = 3.0f;
    // Turns drive, tilt and room mix to zero, so the schedule also switches these stages off and
    // on again while the kick sounds.
    auto c = b;
    c.presenceGainDb = -9.0f;
    c.drive = 0.0f;
    c.roomMix = 0.0f;
    c.tiltDb = 0.0f;
    // Contains a change, a return to earlier settings (a, b, a) and a repeat (b, b). A stage that
    // missed a change, or kept a stale design after a return, would differ from the exact chain.
    const td::OutputChainSettings schedule[] = { a, b, a, c, b, b, a, c, a };

    // The exact chain goes through here twice, so the test relies on prepare() to clear what the
    // first pass left in its filters and delays.
    const auto run = [&] (auto& chain, Nudge nudge)
    {
        std::vector<float> out = input;
        if (nudge == Nudge::oneStepUp)
            for (auto& x : out)
                x = std::nextafter (x, 2.0f);
        chain.prepare (chainRate);
        for (size_t start = 0, k = 0; start < out.size(); start += block, ++k)
        {
            const auto n = static_cast<int> (std::min<size_t> (block, out.size() - start));
            // Each entry holds for 7 blocks, 448 samples: blocks 0 to 6 use the first, 7 to 13 the
            // second, and block 63 starts over. The whole schedule takes 84 ms and repeats through
            // the 1.2 s.
            chain.process (out.data() + start, nullptr, n, schedule[(k / 7) % std::size (schedule)]);
        }
        return out;
    };
    auto fastChain = std::make_unique<td::OutputChain>();
    auto exactChain = std::make_unique<td::reference::OutputChain>();
    const auto fast = run (*fastChain, Nudge::none);
    const auto exact = run (*exactChain, Nudge::none);
    const auto nudged = run (*exactChain, Nudge::oneStepUp);

    double peak = 0.0, floor = 0.0, worst = 0.0;
    for (size_t i = 0; i < exact.size(); ++i)
    {
        peak = std::max (peak, std::abs (static_cast<double> (exact[i])));
        // The floor is measured with the same schedule, so rounding that is amplified by the low
        // cut or by a change of settings is in it.
        floor = std::max (floor, std::abs (static_cast<double> (nudged[i]) - exact[i]));
        worst = std::max (worst, std::abs (static_cast<double> (fast[i]) - exact[i]));
    }
    ASSERT_GT (peak, 0.1);
    EXPECT_LE (worst, std::max (accuracyBound * peak, roundingFloorMultiple * floor)) << "worst " << worst / peak << " of the peak";
}

TEST (Accuracy, ExtremeSettingsAtEveryRateGiveFiniteNormalOutput)
{
    // Not every value is low: the ember amount is at 100 in both sets, so that stage is working in
    // all the combinations below.
    td::KickParameters low;
    low.kickTune = 30.0f;
    low.kickPunch = 0.0f;
    low.kickDecay = 100.0f;
    low.bodyPitchTime = 1.0f;
    low.bodyCurve = 0.0f;
    low.bodyShape = 0.0f;
    low.bodyDrive = 0.0f;
    low.subDecay = 0.25f;
    low.subHarm = 0.0f;
    low.beaterSnap = 0.0f;
    low.beaterDecay = 1.0f;
    low.resoAmount = 100.0f;
    low.resoThresh = -40.0f;
    low.resoTune = -12.0f;
    low.resoPort = 0.0f;

    td::KickParameters high;
    high.kickTune = 120.0f;
    high.kickKeySnap = false;
    high.kickPunch = 48.0f;
    high.kickDecay = 2000.0f;
    high.bodyPitchTime = 200.0f;
    high.bodyCurve = 1.0f;
    high.bodyShape = 1.0f;
    high.bodyDrive = 1.0f;
    high.bodyAttack = 20.0f;
    high.bodyLevel = 6.0f;
    high.subDecay = 4.0f;
    high.subHarm = 1.0f;
    high.subPhase = 360.0f;
    high.subLevel = 6.0f;
    high.beaterSnap = 1.0f;
    high.beaterDecay = 30.0f;
    high.beaterLevel = 6.0f;
    high.resoAmount = 100.0f;
    high.resoThresh = 0.0f;
    high.resoTune = 12.0f;
    high.resoPort = 1.0f;

    // Drive and room mix are at 100 in both chains, so the saturation and the room run in every
    // combination; the other settings given here sit at the opposite end from the high chain.
    td::OutputChainSettings lowChain;
    lowChain.drive = 100.0f;
    lowChain.transAttack = -100.0f;
    lowChain.transSustain = -100.0f;
    lowChain.tiltDb = -12.0f;
    lowChain.presenceFreqHz = 1000.0f;
    lowChain.presenceGainDb = -12.0f;
    lowChain.roomSize = 0.0f;
    lowChain.roomPredelayMs = 0.0f;
    lowChain.roomMix = 100.0f;
    lowChain.outLevelDb = -24.0f;

    td::OutputChainSettings highChain;
    highChain.drive = 100.0f;
    highChain.transAttack = 100.0f;
    highChain.transSustain = 100.0f;
    highChain.lowCutHz = 200.0f;
    highChain.tiltDb = 12.0f;
    highChain.presenceFreqHz = 12000.0f;
    highChain.presenceGainDb = 12.0f;
    highChain.roomSize = 1.0f;
    highChain.roomPredelayMs = 80.0f;
    highChain.roomMix = 100.0f;
    highChain.outLevelDb = 12.0f;

    struct Setting
    {
        const char* name;
        const td::KickParameters* kick;
        const td::OutputChainSettings* chain;
        int velocity;
        double seconds;
    };
    // Each kick meets both chains, with the softest and the loudest velocity. The lengths must be
    // enough for voice, ember and room to fade, because the chain is expected to be asleep at the
    // end.
    const Setting settings[] = {
        { "lowest", &low, &lowChain, 1, 8.0 },
        { "lowest, loudest hit", &low, &highChain, 127, 16.0 },
        { "highest", &high, &highChain, 127, 16.0 },
        { "highest, softest hit", &high, &lowChain, 1, 16.0 },
    };

    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& setting : settings)
        {
            // Filled by position in the order of the fields of Case. The last one, withSample,
            // keeps its default of false, so these hits play without a sample.
            Case c { setting.name, rate, setting.seconds, *setting.kick, *setting.chain, setting.velocity };
            const auto s = settingsFor (c);
            auto voice = std::make_unique<td::KickVoice>();
            auto chain = std::make_unique<td::OutputChain>();
            chain->prepare (rate);
            voice->start (s->synth, s->sample, 99, rate);

            std::vector<float> block (blockSize), subSum (blockSize), emberSum (blockSize);
            size_t bad = 0;
            const auto total = static_cast<size_t> (c.seconds * rate);
            // Blocks are always full, so the last may run past the total: 8 s at 22050 Hz are
            // 176400 samples, rendered as 345 blocks or 176640.
            for (size_t start = 0; start < total; start += blockSize)
            {
                std::fill (block.begin(), block.end(), 0.0f);
                std::fill (subSum.begin(), subSum.end(), 0.0f);
                std::fill (emberSum.begin(), emberSum.end(), 0.0f);
                // Read before rendering, because a voice that ends inside this block has still
                // written sound into it. Asking afterwards would report that block to the chain as
                // silent.
                const bool sounding = voice->isActive();
                if (sounding)
                    voice->render (block.data(), subSum.data(), emberSum.data(), blockSize);
                for (int i = 0; i < blockSize; ++i)
                    block[static_cast<size_t> (i)] += subSum[static_cast<size_t> (i)];
                chain->processWithSleep (block.data(), nullptr, blockSize, c.chain, ! sounding);
                // Denormals count as bad too, so a tail that fades into them fails even though its
                // values are finite.
                for (const float x : block)
                    bad += isNormalOrZero (x) ? 0 : 1;
            }
            EXPECT_EQ (bad, 0u) << setting.name << " at " << rate << " Hz";
            EXPECT_TRUE (chain->isAsleep()) << setting.name << " at " << rate << " Hz";
        }
}

// The seam search -----------------------------------------------------------------------------------

TEST (Accuracy, SeamSearchPicksTheSameSeamAsTheExactSearchAtEveryRate)
{
    struct Row
    {
        float graftMs;
        float curve;
        float pitchTimeMs;
        float tone;
        double startPhase; ///< of the sample's tone, radians
        double playRate = 1.0;
    };
    const Row rows[] = {
        { 24.0f, 0.5f, 40.0f, 0.5f, 0.3 },        { 200.0f, 0.5f, 40.0f, 0.2f, 2.0 },
        { 200.0f, 0.5f, 40.0f, 0.3f, 1.0, 0.87 }, // interpolated and filtered on the way to the seam
        { 15.0f, 0.0f, 5.0f, 0.8f, -1.0 },        { 120.0f, 1.0f, 200.0f, 0.5f, 4.0 },
        { 150.0f, 0.5f, 40.0f, 0.7f, 0.5, 1.13 },
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& row : rows)
        {
            td::SynthSettings synth;
            synth.curve = row.curve;
            synth.pitchTimeMs = row.pitchTimeMs;
            // The seam as a whole number of samples: 24 ms is 1152 at 48 kHz, and 1058.4 rounds to
            // 1058 at 44.1 kHz. Both searches get this same index.
            const int graftIndex = static_cast<int> (std::lround (row.graftMs * 0.001 * rate));

            // A decaying tone at the body's frequency at the seam, which the fit accepts.
            const double seamHz = td::BodyPitch::fromSettings (synth, rate).frequencyAt (graftIndex);
            std::vector<float> frames (static_cast<size_t> (0.5 * rate));
            for (size_t n = 0; n < frames.size(); ++n)
            {
                const double t = static_cast<double> (n) / rate;
                // Dividing by the play rate cancels the speed change on playback: for a seam at 50
                // Hz and a rate of 0.87 the frames hold about 57.5 Hz, which plays back as 50 Hz.
                frames[n] =
                    static_cast<float> (0.8 * std::exp (-3.0 * t) * std::sin (2.0 * std::numbers::pi * seamHz / row.playRate * t + row.startPhase));
            }
            // The ref and the frames behind it have to outlive both players, as the settings hold
            // only a pointer.
            const td::SampleRef ref { frames.data(), static_cast<int> (frames.size()), static_cast<float> (seamHz) };
            td::SampleSettings sample;
            sample.sample = &ref;
            sample.graftMs = row.graftMs;
            sample.tone = row.tone;
            sample.rate = row.playRate;

            std::vector<float> analysis (td::SeamFinder::analysisLength);

            // Each search gets a player of its own, prepared from the same settings, so neither
            // sees a position or filter state left by the other.
            td::SamplePlayer player;
            player.prepare (sample, rate);
            const double fast = td::SeamFinder::findSeamPhase (td::BodyPitch::fromSettings (synth, rate), player, graftIndex, rate, analysis.data());
            td::reference::SamplePlayer exactPlayer;
            exactPlayer.prepare (sample, rate);
            const double exact = td::reference::SeamFinder::findSeamPhase (td::reference::BodyPitch::fromSettings (synth, rate), exactPlayer,
                                                                           graftIndex, rate, analysis.data());
            // Needed beside the comparison below: two searches that both gave up with 0 would
            // agree perfectly.
            EXPECT_NE (exact, 0.0) << rate << " Hz, graft " << row.graftMs; // the fit succeeded
            // The remainder brings the difference into -pi to pi, since phases a full turn apart
            // name the same seam: 0.1 and 0.1 + 2 pi count as equal.
            EXPECT_NEAR (std::remainder (fast - exact, 2.0 * std::numbers::pi), 0.0, 1.0e-9) << rate << " Hz, graft " << row.graftMs;
        }
}

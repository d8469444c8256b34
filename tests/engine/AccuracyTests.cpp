// The engine's fast paths against the exact computation they replace. tests/engine/reference holds a
// frozen copy of the voice, graft player, seam search, ember and output chain as they computed
// before any approximation; every case here renders one hit through both and asks that the two
// stay within 1e-5 of the reference's peak (-100 dB) over the whole kick.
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
constexpr double accuracyBound = 1.0e-5; ///< of the reference's peak
constexpr int blockSize = 512;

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
    uint64_t seed = 7;
    for (size_t n = 0; n < frames.size(); ++n)
    {
        const double t = static_cast<double> (n) / rate;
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
template <typename Voice, typename Chain>
Render renderHit (const Case& c, const td::SynthSettings& synth, const td::SampleSettings& sample)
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
        std::fill (mainSum.begin(), mainSum.end(), 0.0f);
        std::fill (subSum.begin(), subSum.end(), 0.0f);
        std::fill (emberSum.begin(), emberSum.end(), 0.0f);
        if (voice->isActive())
            voice->render (mainSum.data(), subSum.data(), emberSum.data(), n);
        float* block = r.out.data() + start;
        for (int i = 0; i < n; ++i)
            block[i] = mainSum[static_cast<size_t> (i)] + subSum[static_cast<size_t> (i)];
        chain->process (block, nullptr, n, c.chain);
    }
    for (const float x : r.out)
        r.peak = std::max (r.peak, std::abs (x));
    return r;
}

struct Settings
{
    td::SynthSettings synth;
    td::SampleSettings sample;
    std::vector<float> frames;
    td::SampleRef ref;
};

std::unique_ptr<Settings> settingsFor (const Case& c)
{
    auto s = std::make_unique<Settings>();
    auto engine = std::make_unique<td::KickEngine>();
    engine->prepare (c.rate);
    engine->setParameters (c.kick);
    td::HitEvent hit;
    hit.note = 36;
    hit.velocity = c.velocity;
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
    if (c.withSample)
        s->sample.sample = &s->ref;
    return s;
}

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
        const auto s = settingsFor (c);
        const auto exact = renderHit<td::reference::KickVoice, td::reference::OutputChain> (c, s->synth, s->sample);
        const auto fast = renderHit<td::KickVoice, td::OutputChain> (c, s->synth, s->sample);
        ASSERT_GT (exact.peak, 0.01f) << c.name;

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
        EXPECT_LE (worst, accuracyBound * exact.peak) << c.name << ": worst error " << worst / exact.peak << " of the peak at sample " << worstAt;

        // The render covers the whole kick: its last 10 ms are far below its peak.
        float tail = 0.0f;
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
    std::vector<size_t> hitStarts;
    size_t hitLength = 0;

    explicit SleepScene (double sampleRate) : rate (sampleRate)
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
            const int size = *(blockSizes.begin() + static_cast<std::ptrdiff_t> (k % blockSizes.size()));
            const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (size), run.out.size() - start));
            float* block = run.out.data() + start;
            const bool silent = std::all_of (block, block + n, [] (float x) { return x == 0.0f; });
            chain->processWithSleep (block, nullptr, n, settings, silent);
            if (chain->isAsleep() && ! wasAsleep)
                run.sleepStarts.push_back (start + static_cast<size_t> (n));
            wasAsleep = chain->isAsleep();
            start += static_cast<size_t> (n);
        }
        return run;
    }

    std::vector<float> runContinuous() const
    {
        std::vector<float> out = input;
        auto chain = std::make_unique<td::reference::OutputChain>();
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
        for (size_t s = 0; s < slept.sleepStarts.size(); ++s)
        {
            EXPECT_GT (slept.sleepStarts[s], scene.hitStarts[s] + scene.hitLength) << rate;
            const size_t end = s + 1 < scene.hitStarts.size() ? scene.hitStarts[s + 1] : continuous.size();
            float remaining = 0.0f;
            for (size_t i = slept.sleepStarts[s]; i < end; ++i)
                remaining = std::max (remaining, std::abs (continuous[i]));
            EXPECT_LT (remaining, 1.0e-8f) << rate;
        }
    }
}

TEST (OutputChainSleep, SleepDoesNotDependOnTheBlockSizes)
{
    const SleepScene scene (48000.0);
    const auto reference = scene.runWithSleep ({ 512 }).out;
    for (const auto sizes : { std::initializer_list<int> { 1 }, { 17 }, { 64, 5000, 3 }, { 2048 } })
    {
        const auto other = scene.runWithSleep (sizes).out;
        ASSERT_EQ (other.size(), reference.size());
        size_t mismatches = 0;
        for (size_t i = 0; i < reference.size(); ++i)
            mismatches += other[i] != reference[i] ? 1 : 0;
        EXPECT_EQ (mismatches, 0u) << "first block size " << *sizes.begin();
    }
}

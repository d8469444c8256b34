/*
 * Turns played notes into scheduled hits and renders them sample-accurately into three buffers:
 * main, sub and ember. triggerKick fills a hit with its variation, works out its start time and
 * puts it in an unordered queue. render takes the due hits in time order, renders the sounding
 * voices up to each one, then lets startVoice turn the hit and the current parameters into
 * settings for a voice slot. All times are absolute counts on clock, which render advances only at
 * its end, so a block's notes must be triggered before that block is rendered. Rendering also
 * records each hit into one of two captures, which copyLastHitCapture reads back under a counter.
 */
#include "KickEngine.h"

#include "CounterGuardedCopy.h"

#include "KeyMap.h"
#include "SoloMask.h"
#include "VectorClones.h"
#include "params/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace td
{
namespace
{
constexpr double concertA = 440.0;
// From this graft time upwards the setting means the whole sample plays; makeSampleSettings and
// startVoice both test against it.
constexpr float wholeSampleGraft = params::wholeSampleGraftMs;

// Halves round away from zero, so early and late offsets of the same size round symmetrically.
int64_t roundToInt64 (double x) noexcept
{
    return static_cast<int64_t> (std::llround (x));
}
} // namespace

KickEngine::KickEngine()
{
    // Sized once for the largest block; render clamps its length to maxBlockSize, so later writes
    // stay inside without resizing.
    mainBuffer.assign (maxBlockSize, 0.0f);
    subBuffer.assign (maxBlockSize, 0.0f);
    emberBuffer.assign (maxBlockSize, 0.0f);
    for (auto& capture : captures)
        capture.samples.assign (maxCaptureSamples, 0.0f);
    flux.prepare (sampleRate);
}

// Returns the engine to its starting state at a new rate. Queued hits carry absolute times, so the
// queue must be emptied together with resetting the clock.
void KickEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& voice : voices)
        voice.stop();
    queueCount = 0;
    sequenceCounter = 0;
    clock = 0;
    freeRunningHitCounter = 0;
    sampleClock.store (0, std::memory_order_relaxed);
    // Zero means no note-on yet; startVoice stores the hit's time plus one, so a hit at clock 0
    // still differs from it.
    for (auto& stamp : noteOnStamps)
        stamp.store (0, std::memory_order_relaxed);
    // A negative position means that no capture is being written.
    captureWritePosition = -1;
    emberPeak = 0.0f;
    flux.prepare (sampleRate);

    currentSample = {};
    seamCache.sample.clear();
    // Forces prepareSeamSearch to rebuild its settings: its own check compares parameters, hit and
    // solo but not the sample rate.
    ahead.ready = false;
    voiceSampleGenerations.fill (0);
    voiceSampleRefs.fill ({});
}

// Stops all sound and drops waiting hits, but unlike prepare it keeps the clock, the sequence and
// hit counters and the current sample.
void KickEngine::silence() noexcept
{
    for (auto& voice : voices)
        voice.stop();
    queueCount = 0;
    captureWritePosition = -1;
    emberPeak = 0.0f;
    soundInLastRender = false;
}

// Tuned keys ignore kickTune: note 48 lies 45 semitones below 93, so it gives 440 * 2^(-45/12) =
// 32.7 Hz. Both feet use kickTune.
double KickEngine::noteFrequency (int note, float kickTune, bool keySnap) noexcept
{
    if (keys::isTuned (note))
        return concertA * std::exp2 (static_cast<double> (note - keys::tunedKeyAtConcertA) / 12.0);

    // Snapping rounds to the nearest equal-tempered semitone around 440 Hz: 50 Hz is -37.65
    // semitones, rounds to -38 and becomes 49.0 Hz. The test for f > 0 keeps log2 from a zero or
    // negative frequency.
    double f = static_cast<double> (kickTune);
    if (keySnap && f > 0.0)
        f = concertA * std::exp2 (std::round (12.0 * std::log2 (f / concertA)) / 12.0);
    return f;
}

// The curve sets a power of 2^(1 - 2 curve): 0 squares the velocity, 0.5 leaves it linear and 1
// takes its square root. A velocity fraction of 0.5 thus becomes 0.25, 0.5 or 0.71.
float KickEngine::shapeVelocity (float velocityFraction, float curve) noexcept
{
    const double v = std::clamp (static_cast<double> (velocityFraction), 0.0, 1.0);
    return static_cast<float> (std::pow (v, std::exp2 (1.0 - 2.0 * static_cast<double> (curve))));
}

void KickEngine::triggerKick (int note, int velocity, int offset, const TransportInfo& transport, bool studio) noexcept
{
    // Leaves before the variation is computed, so an unplayable note cannot advance the
    // free-running hit counter and change later hits.
    if (! isPlayableNote (note))
        return;

    HitEvent hit;
    hit.note = note;
    hit.foot = keys::footOf (note);
    hit.velocity = velocity;
    hit.velocityFraction = static_cast<float> (velocity) / 127.0f;
    // The offset counts from the start of the block about to be rendered, which is where clock
    // stands until render ends.
    hit.nominalTime = clock + offset;

    flux.computeHit (note, offset, transport, freeRunningHitCounter, hit);

    // Studio delays every hit so the variation and the left foot can move it either way inside
    // the reported latency; live can only be late.
    double leftFootMs = note == keys::leftFoot ? static_cast<double> (params.lfootTiming) : 0.0;
    int64_t delay = 0;
    int64_t window = 0;
    if (studio)
    {
        // The window is twice the delay, which puts an unshifted hit in its middle. With a delay
        // of 12 ms at 48 kHz, hits wait 576 samples and may land anywhere from 0 to 1152 after the
        // note.
        delay = roundToInt64 (sampleRate * studioDelaySeconds);
        window = roundToInt64 (2.0 * studioDelaySeconds * sampleRate);
    }
    else
    {
        // Without the added delay there is no room to move earlier, so a negative left-foot time
        // is cut to zero and the window reaches only one delay length past the note.
        window = roundToInt64 (studioDelaySeconds * sampleRate);
        leftFootMs = std::max (leftFootMs, 0.0);
    }
    // Variation and foot timing add up before the clamp, so together they cannot leave the window.
    // With a delay of 576, a variation of +100 and a left foot at -5 ms (-240 samples at 48 kHz),
    // the hit lands 436 samples after the note.
    const int64_t wanted = hit.nominalTime + hit.timingOffsetSamples + delay + roundToInt64 (leftFootMs * 0.001 * sampleRate);
    hit.time = std::clamp (wanted, hit.nominalTime, hit.nominalTime + window);

    if (queueCount == queueCapacity)
    {
        // A full queue gives up the hit that was scheduled first, by sequence and not by start
        // time, so the new one has a slot to go into.
        int earliest = 0;
        for (int i = 1; i < queueCount; ++i)
            if (queue[static_cast<size_t> (i)].sequence < queue[static_cast<size_t> (earliest)].sequence)
                earliest = i;
        removeQueued (earliest);
    }

    // The sequence settles the order of hits with equal times, and the observer sees the hit with
    // its final time and sequence.
    hit.sequence = sequenceCounter++;
    queue[static_cast<size_t> (queueCount++)] = hit;
    if (hitObserver != nullptr)
        hitObserver->hitScheduled (hit);
}

// Fills the gap with the last entry, so removal takes constant time but the queue loses its order.
// Readers must search by time and sequence, and must not keep an index or pointer across this
// call. The index must be below queueCount.
void KickEngine::removeQueued (int index) noexcept
{
    queue[static_cast<size_t> (index)] = queue[static_cast<size_t> (queueCount - 1)];
    --queueCount;
}

// Combines parameters, variation and wear into one voice's synth settings. Nothing is stored, so
// prepareSeamSearch can also call it for a hit that has not started.
SynthSettings KickEngine::makeSynthSettings (const HitEvent& hit, int soloMask) const noexcept
{
    const auto& p = params;
    // Cents become a frequency factor, for example -15 cents gives 2^(-15/1200) = 0.9914; exactly
    // zero skips the exp2.
    const double cents = hit.pitchOffsetCents == 0.0f ? 1.0 : std::exp2 (static_cast<double> (hit.pitchOffsetCents) / 1200.0);
    const float v = shapeVelocity (hit.velocityFraction, p.velocityCurve);
    const bool leftFoot = hit.note == keys::leftFoot;

    SynthSettings s;
    s.baseFrequency = noteFrequency (hit.note, p.kickTune, p.kickKeySnap) * cents;
    s.sweepDepth = p.kickPunch;
    s.decayMs = p.kickDecay * hit.decayFactor;
    // A shaped velocity of 0.75 is neutral. With velToTone at 100, full velocity adds 0.25 * 0.4 =
    // 0.1 to the tone and zero velocity takes away 0.3.
    s.tone = p.velToTone / 100.0f * (v - 0.75f) * 0.4f + hit.toneOffset;
    s.pitchTimeMs = p.bodyPitchTime;
    s.curve = p.bodyCurve;
    s.shape = p.bodyShape;
    s.drive = p.bodyDrive;
    // A negative attack offset can be larger than the attack itself, so the sum stops at zero.
    s.bodyAttackMs = std::max (0.0f, p.bodyAttack + hit.attackOffsetMs);
    // A level at or below the silence floor passes unchanged, otherwise a negative deviation would
    // raise a layer that is turned down fully. The beater level below follows the same rule.
    s.bodyLevelDb = p.bodyLevel > params::silenceFloorDb ? p.bodyLevel - hit.positionDeviation : p.bodyLevel;
    s.subDecayFactor = p.subDecay;
    s.subHarmonics = p.subHarm;
    s.subPhaseDegrees = p.subPhase;
    s.subLevelDb = p.subLevel;
    s.beaterSnap = p.beaterSnap;
    s.beaterDecayMs = p.beaterDecay;
    // With velToClick at 100, full velocity adds 0.25 * 22.5 = 5.6 dB, and a shaped velocity of
    // 0.75 adds nothing.
    s.beaterLevelDb = p.beaterLevel > params::silenceFloorDb ? p.beaterLevel + p.velToClick / 100.0f * (v - 0.75f) * 22.5f : p.beaterLevel;
    s.beaterBrightness = hit.beaterBrightnessOffset;

    // Decibels that become a gain: a deviation of 1 dB takes 1 dB from the body and gives the
    // beater 3 dB, a factor of 1.41. beaterFactor is already linear, so it multiplies afterwards.
    const float beaterExponent = 3.0f * hit.positionDeviation + hit.beaterLevelOffsetDb;
    s.beaterGainFactor =
        (beaterExponent == 0.0f ? 1.0f : static_cast<float> (std::pow (10.0, static_cast<double> (beaterExponent) / 20.0))) * hit.beaterFactor;
    if (leftFoot)
        s.beaterGainFactor *= 1.0f + p.lfootBeater / 100.0f;

    s.emberAmount = p.resoAmount;
    s.emberThresholdDb = p.resoThresh;
    s.emberTune = p.resoTune;
    s.emberPort = p.resoPort;
    s.emberFactor = hit.emberFactor;
    // Zero velocity has no logarithm and gets -100 dB instead; a shaped velocity of 0.5 gives -6
    // dB.
    s.levelDb = (v > 0.0f ? 20.0f * std::log10 (v) : -100.0f) + hit.levelOffsetDb;
    if (leftFoot)
        s.levelDb += p.lfootLevel;

    // An empty mask leaves every layer as set. With any layer soloed, the others drop to -100 dB
    // and the ember goes silent, even when the sample is the soloed layer; the sample itself is
    // muted in makeSampleSettings.
    if (const SoloMask layers { soloMask }; layers.any())
    {
        constexpr float mutedDb = -100.0f;
        if (! layers.has (SoloLayer::body))
            s.bodyLevelDb = mutedDb;
        if (! layers.has (SoloLayer::sub))
            s.subLevelDb = mutedDb;
        if (! layers.has (SoloLayer::beater))
            s.beaterLevelDb = mutedDb;
        s.emberAmount = 0.0f;
    }
    return s;
}

// The factor that brings the sample's detected pitch to the note. A ratio out of range is dropped
// rather than limited: a 40 Hz note against a 100 Hz sample gives 0.4, so the sample plays at 1.0.
// The negated comparison also turns away a NaN pitch.
double KickEngine::autoTuneRatio (double noteFrequencyHz, float detectedPitchHz, bool autoTune) noexcept
{
    if (! autoTune || ! (detectedPitchHz > 0.0f))
        return 1.0;
    const double ratio = noteFrequencyHz / static_cast<double> (detectedPitchHz);
    return isRetunableRatio (ratio) ? ratio : 1.0;
}

bool KickEngine::isRetunableRatio (double ratio) noexcept
{
    // More than an octave away stays untuned. The bounds give by one cent, so that an octave
    // detected a hair wide (the last bits of a pitch estimate) is still retuned like an exact one.
    const double oneCent = std::exp2 (1.0 / 1200.0);
    // One cent is a factor of about 1.00058, so the accepted range is roughly 0.4997 to 2.0012.
    return ratio >= 0.5 / oneCent && ratio <= 2.0 * oneCent;
}

// Leaves the sample pointer unset: the caller must point it at a SampleRef that outlives its use,
// as startVoice and prepareSeamSearch do.
SampleSettings KickEngine::makeSampleSettings (const HitEvent& hit, int soloMask) const noexcept
{
    const auto& p = params;
    const double cents = hit.pitchOffsetCents == 0.0f ? 1.0 : std::exp2 (static_cast<double> (hit.pitchOffsetCents) / 1200.0);
    const double tuning = currentSample.hasAudio()
                              ? autoTuneRatio (noteFrequency (hit.note, p.kickTune, p.kickKeySnap), currentSample.detectedPitchHz, p.sampleAutotune)
                              : 1.0;

    SampleSettings s;
    s.startMs = p.sampleStart;
    // Three factors multiply: 12 semitones of samplePitch double the rate, then come the retuning
    // and the hit's own cents. The synth uses the same cents, so sample and body shift together.
    s.rate = std::exp2 (static_cast<double> (p.samplePitch) / 12.0) * tuning * cents;
    s.tone = p.sampleTone;
    s.attackMs = p.sampleAttack;
    s.gain = SoloMask { soloMask }.sounds (SoloLayer::sample) ? gainForLevel (p.sampleLevel) : 0.0f;
    s.reverse = p.sampleReverse;
    s.wholeSample = p.sampleGraft >= wholeSampleGraft;
    s.graftMs = p.sampleGraft;
    s.crossfadeMs = p.sampleXfade;
    s.align = p.sampleAlign;
    return s;
}

void KickEngine::startVoice (const HitEvent& hit) noexcept
{
    if (hit.note >= 0 && hit.note <= 127)
        noteOnStamps[static_cast<size_t> (hit.note)].store (hit.time + 1, std::memory_order_relaxed);

    // Read once, so that synth and sample settings follow the same solo state even if it changes
    // meanwhile.
    const int soloMask = solo.load (std::memory_order_relaxed);
    const SynthSettings synth = makeSynthSettings (hit, soloMask);

    SampleSettings sampleSettings = makeSampleSettings (hit, soloMask);

    // Every new hit chokes the ringing ones; the four slots let the fades overlap it.
    int chosen = -1;
    // Marking comes before the new voice starts, so the new hit does not choke itself. A marked
    // voice keeps its slot while it is active, which is why the search below looks for an inactive
    // one first.
    for (auto& voice : voices)
        if (voice.isActive())
            voice.markReleasing();
    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (! voices[static_cast<size_t> (i)].isActive())
            chosen = i;
    if (chosen < 0)
    {
        // With every slot taken, the voice with the smallest fade value is replaced; on a tie the
        // lowest slot goes.
        chosen = 0;
        for (int i = 1; i < numVoices; ++i)
            if (voices[static_cast<size_t> (i)].getFade() < voices[static_cast<size_t> (chosen)].getFade())
                chosen = i;
    }

    // The slot reads this block's sample for as long as its voice sounds; its generation tells the
    // processor to keep the record until then.
    const auto slot = static_cast<size_t> (chosen);
    voiceSampleGenerations[slot] = currentSample.generation;
    voiceSampleRefs[slot] = {};
    if (currentSample.data != nullptr)
    {
        // The voice gets a reference kept in its own slot, not one to currentSample, which may be
        // replaced while the voice still sounds.
        voiceSampleRefs[slot] = SampleRef { currentSample.data, currentSample.length, currentSample.detectedPitchHz };
        sampleSettings.sample = &voiceSampleRefs[slot];
    }

    voices[slot].start (synth, sampleSettings, hit.hash, sampleRate, &seamCache);

    // Each hit restarts the capture from its first sample. A hit that arrives before the previous
    // capture is full overwrites it, and that unfinished one is never published.
    auto& capture = captures[static_cast<size_t> (captureWriteIndex)];
    capture.sampleRate = sampleRate;
    capture.graftTime = params.sampleGraft >= wholeSampleGraft ? wholeSampleGraft : params.sampleGraft;
    capture.baseFrequency = static_cast<float> (synth.baseFrequency);
    capture.hasSample = sampleSettings.sample != nullptr;
    capture.wholeSample = capture.hasSample && sampleSettings.wholeSample;
    // Limited to the allocated buffer, which matters at high sample rates.
    capture.length = std::min (static_cast<int> (captureSeconds * sampleRate), maxCaptureSamples);
    captureWritePosition = 0;
}

// Overwrites the given range of the three buffers, so the ranges of one render call must not
// overlap. start + count must not exceed maxBlockSize.
TD_VECTOR_CLONES void KickEngine::renderVoices (int start, int count) noexcept
{
    float* mainOut = mainBuffer.data() + start;
    float* subOut = subBuffer.data() + start;
    float* emberOut = emberBuffer.data() + start;
    std::fill_n (mainOut, count, 0.0f);
    std::fill_n (subOut, count, 0.0f);
    std::fill_n (emberOut, count, 0.0f);

    const bool anyActive = std::any_of (voices.begin(), voices.end(), [] (const KickVoice& v) { return v.isActive(); });
    // Accumulates over the ranges of one render call, which clears it at the start.
    soundInLastRender = soundInLastRender || anyActive;
    // At rest nothing below changes: the sums stay zero and the ember peak with them.
    if (! anyActive && captureWritePosition < 0)
        return;

    // Voice by voice over the range: the sums are built in slot order exactly as a sample-by-sample
    // loop would, but each voice's state stays in registers for the whole range.
    for (auto& voice : voices)
        if (voice.isActive())
            voice.render (mainOut, subOut, emberOut, count);

    // Carries on from the stored peak, so the value grows over blocks until takeEmberPeak clears
    // it.
    float peak = emberPeak;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (emberOut[i]));
    emberPeak = peak;

    for (int i = 0; i < count && captureWritePosition >= 0;)
    {
        // As much of the range as the capture still takes, as one loop.
        auto& capture = captures[static_cast<size_t> (captureWriteIndex)];
        // At least one sample per pass, so the loop ends even for a capture of length 0. With 512
        // samples to go and 200 left in the capture, one run of 200 completes it and the loop
        // stops.
        const int run = std::max (1, std::min (count - i, capture.length - captureWritePosition));
        float* to = capture.samples.data() + captureWritePosition;
        // Records the main and sub sums; the ember buffer is not added.
        for (int k = 0; k < run; ++k)
            to[k] = mainOut[i + k] + subOut[i + k];
        captureWritePosition += run;
        i += run;
        if (captureWritePosition >= capture.length)
        {
            // The index is stored before the counter rises with release order, so a reader that
            // sees the new count also sees the finished samples and their index.
            newestCapture.store (captureWriteIndex, std::memory_order_relaxed);
            captureCounter.fetch_add (1, std::memory_order_release);
            captureWritePosition = -1;
            // The next hit writes to the other buffer, so the newest published capture stays
            // untouched until another one has been published.
            captureWriteIndex = 1 - captureWriteIndex;
        }
    }
}

// Uses the same order as render, by time and then sequence, but also looks past the current block.
// Gives null for an empty queue; the pointer is valid only until the queue changes.
const HitEvent* KickEngine::nextQueuedHit() const noexcept
{
    const HitEvent* next = nullptr;
    for (int i = 0; i < queueCount; ++i)
    {
        const auto& candidate = queue[static_cast<size_t> (i)];
        if (next == nullptr || candidate.time < next->time || (candidate.time == next->time && candidate.sequence < next->sequence))
            next = &candidate;
    }
    return next;
}

void KickEngine::prepareSeamSearch (int blockLength) noexcept
{
    // Every hit plays the same sweep and seam whatever its pitch, so any hit's settings give the
    // sum's key; a hit whose sweep differed would only find the sum not ready. The sample's fit is
    // worked out for the next queued hit (in STUDIO timing a hit waits 12 ms in the queue), else
    // for a hit of the main foot without variation; a hit that plays the sample otherwise finds it
    // not ready and runs its own.
    if (! currentSample.hasAudio())
        return;
    if (currentSample.generation != seamSampleGeneration)
    {
        seamCache.sample.clear(); // other frames, perhaps at the same address
        seamSampleGeneration = currentSample.generation;
        ahead.ready = false;
    }

    // The search's settings depend only on the parameters, the sample, the solo and the hit they
    // are for: they are made again only when one of those changed.
    const HitEvent* next = nextQueuedHit();
    const int soloMask = next != nullptr ? solo.load (std::memory_order_relaxed) : 0;
    // With an empty queue the target is the highest 64-bit value, which stands for the default
    // hit.
    const uint64_t target = next != nullptr ? next->sequence : ~uint64_t { 0 };
    if (! ahead.ready || ! (ahead.params == params) || ahead.target != target || ahead.soloMask != soloMask)
    {
        const HitEvent hit = next != nullptr ? *next : HitEvent {};
        auto sample = makeSampleSettings (hit, soloMask);
        ahead = {};
        ahead.ready = true;
        ahead.params = params;
        ahead.target = target;
        ahead.soloMask = soloMask;
        // Zero means that there is no seam to search, because alignment is off or the whole sample
        // plays; the check below then leaves early.
        ahead.graftIndex = sample.align && ! sample.wholeSample ? KickVoice::graftIndexFor (sample.graftMs, sampleRate) : 0;
        if (ahead.graftIndex > 0)
        {
            ahead.body = BodyPitch::fromSettings (makeSynthSettings (hit, soloMask), sampleRate);
            ahead.seamFrequency = SeamFinder::seamFrequencyFor (ahead.body, ahead.graftIndex);
            // Kept in ahead because the player is prepared with a pointer to it, which a local
            // reference would not outlive. The pointer must be set before prepare.
            ahead.sample = SampleRef { currentSample.data, currentSample.length, currentSample.detectedPitchHz };
            sample.sample = &ahead.sample;
            ahead.player.prepare (sample, sampleRate);
        }
    }
    if (ahead.graftIndex <= 0)
        return;

    // A share of the block: done within a few blocks, never a burden on one; for a queued hit
    // enough to be done by the block before its own.
    constexpr int samplesPerBlockSample = 16;
    // An empty block counts as one sample, which keeps the division by length below valid.
    const int length = std::max (1, blockLength);
    const int budget = samplesPerBlockSample * length;
    seamCache.sweep.advance (ahead.body, ahead.graftIndex, budget);

    auto& fit = seamCache.sample;
    fit.beginFor (ahead.player, ahead.graftIndex, ahead.seamFrequency, sampleRate);
    int fitBudget = budget;
    if (next != nullptr)
    {
        // Spreads the remaining work over the whole blocks before the hit, rounded up. With 576
        // samples to go, blocks of 128 and 100000 steps left, that is 4 blocks of 25000 steps,
        // more than the budget of 2048. A hit due within this block gets all the remaining work at
        // once.
        const int64_t blocksBefore = std::max<int64_t> (1, (next->time - clock) / length);
        fitBudget = static_cast<int> (std::max<int64_t> (budget, (fit.remaining() + blocksBefore - 1) / blocksBefore));
    }
    fit.advance (fitBudget);
}

// Renders at most maxBlockSize samples and advances the clock by that clamped number only.
void KickEngine::render (int numSamples) noexcept
{
    const int n = std::clamp (numSamples, 0, maxBlockSize);
    const int64_t blockEnd = clock + n;
    int cursor = 0;
    soundInLastRender = false;
    // Runs before any hit starts, so a hit in this block can already use what the search finishes
    // here.
    prepareSeamSearch (n);

    for (;;)
    {
        int next = -1;
        for (int i = 0; i < queueCount; ++i)
        {
            const auto& candidate = queue[static_cast<size_t> (i)];
            // A hit exactly at blockEnd belongs to the next block, as its first sample.
            if (candidate.time >= blockEnd)
                continue;
            if (next < 0)
            {
                next = i;
                continue;
            }
            const auto& best = queue[static_cast<size_t> (next)];
            if (candidate.time < best.time || (candidate.time == best.time && candidate.sequence < best.sequence))
                next = i;
        }
        if (next < 0)
            break;

        // Copied, because removeQueued overwrites this slot with another hit.
        const HitEvent hit = queue[static_cast<size_t> (next)];
        removeQueued (next);

        // The lower bound is the cursor: an overdue hit starts at once, and output already
        // rendered in this block is never written again. Two hits at the same time start without
        // any samples rendered between them.
        const auto offset = static_cast<int> (std::clamp<int64_t> (hit.time - clock, cursor, n));
        if (offset > cursor)
        {
            renderVoices (cursor, offset - cursor);
            cursor = offset;
        }
        startVoice (hit);
        soundInLastRender = true;
    }

    if (cursor < n)
        renderVoices (cursor, n - cursor);

    // Moved only after all hits are placed, since their offsets are measured from the start of the
    // block.
    clock += n;
    sampleClock.store (clock, std::memory_order_relaxed);
}

// Reads and clears in one step, so each call reports the peak since the previous one.
float KickEngine::takeEmberPeak() noexcept
{
    const float peak = emberPeak;
    emberPeak = 0.0f;
    return peak;
}

// The lowest generation among the current sample and the active voices: with 7 current and voices
// on 5 and 6 it returns 5. Idle slots are skipped, as their stored generation is left over from an
// earlier hit.
uint64_t KickEngine::oldestSampleGenerationInUse() const noexcept
{
    uint64_t oldest = currentSample.generation;
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].isActive())
            oldest = std::min (oldest, voiceSampleGenerations[i]);
    return oldest;
}

// A waiting hit counts as busy even before any voice sounds; a capture still being filled does
// not.
bool KickEngine::isBusy() const noexcept
{
    if (queueCount > 0)
        return true;
    return std::any_of (voices.begin(), voices.end(), [] (const KickVoice& v) { return v.isActive(); });
}

// Copies the newest finished capture between two reads of captureCounter. A changed count means
// that another capture was published meanwhile, after which the writer may reuse the buffer being
// copied.
bool KickEngine::copyLastHitCapture (HitCapture& destination) const
{
    const auto counterBefore = [this] { return captureCounter.load (std::memory_order_acquire); };
    const auto copyNewest = [this, &destination]
    {
        const int newest = newestCapture.load (std::memory_order_relaxed);
        // A negative index means that no capture has been completed yet, so there is nothing to
        // copy.
        if (newest < 0)
            return false;

        const auto& source = captures[static_cast<size_t> (newest)];
        destination.length = source.length;
        destination.sampleRate = source.sampleRate;
        destination.graftTime = source.graftTime;
        destination.baseFrequency = source.baseFrequency;
        destination.hasSample = source.hasSample;
        destination.wholeSample = source.wholeSample;
        destination.samples.assign (source.samples.begin(), source.samples.begin() + source.length);
        return true;
    };
    const auto counterAfter = [this]
    {
        // The fence keeps the copy's reads ahead of this second counter read; without it a late
        // read could go unnoticed.
        std::atomic_thread_fence (std::memory_order_acquire);
        return captureCounter.load (std::memory_order_relaxed);
    };
    return copyWhileCounterHolds (counterBefore, copyNewest, counterAfter);
}
} // namespace td

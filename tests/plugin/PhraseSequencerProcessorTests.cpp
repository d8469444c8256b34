// PHRASE keys through the real processor: routing, timing across block sizes and chunks, the
// published values and the editor's phrase controls.
#include "core/OfflineRenderer.h"
#include "core/ThudsmithAudioProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double samplesPerQuarter = rate / 2.0; // 120 BPM

using tdtest::set;

float get (ThudsmithAudioProcessor& processor, const char* id)
{
    return processor.getParameterTree().getRawParameterValue (id)->load();
}

struct Hit
{
    int note;
    int velocity;
    int64_t sample;
    friend bool operator== (const Hit&, const Hit&) = default;
    friend std::ostream& operator<< (std::ostream& os, const Hit& h)
    {
        return os << "{note " << h.note << ", velocity " << h.velocity << ", sample " << h.sample << "}";
    }
};

struct Recorder final : td::HitObserver
{
    void hitScheduled (const td::HitEvent& hit) override { hits.push_back ({ hit.note, hit.velocity, hit.nominalTime }); }
    std::vector<Hit> hits;
};

/** LIVE timing and no variation, so hits land exactly on their notes. */
std::unique_ptr<ThudsmithAudioProcessor> exactProcessor()
{
    auto processor = std::make_unique<ThudsmithAudioProcessor>();
    set (*processor, "flux", 0.0f);
    set (*processor, "timing_mode", 1.0f);
    return processor;
}

void block (ThudsmithAudioProcessor& processor, int n, const juce::MidiBuffer& midi = {})
{
    juce::AudioBuffer<float> buffer (2, n);
    auto copy = midi;
    processor.processBlock (buffer, copy);
}

juce::MidiBuffer keyAt (int note, int position, int velocity = 100)
{
    juce::MidiBuffer midi;
    midi.addEvent (velocity > 0 ? juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)) : juce::MidiMessage::noteOff (1, note),
                   position);
    return midi;
}

/** The hits of FOUR ON FLOOR at seed 0 (110, 109, 111, 111 on the beats), for beats whose
    sample lies in [from, to). */
std::vector<Hit> fourOnFloorHits (int64_t beatZeroSample, int64_t from, int64_t to)
{
    constexpr int written[] = { 110, 109, 111, 111 };
    std::vector<Hit> hits;
    for (int beat = 0;; ++beat)
    {
        const auto sample = beatZeroSample + static_cast<int64_t> (beat * samplesPerQuarter);
        if (sample >= to)
            return hits;
        if (sample >= from)
            hits.push_back ({ 36, written[beat % 4], sample });
    }
}
} // namespace

TEST (PhraseSequencerProcessor, ZoneKeysStartPhrasesOtherNotesStayNotes)
{
    struct Case
    {
        int zone;
        bool enabled;
        int note;
        int expectedKey; // playing phrase key after the press
        int expectedHits;
    };
    const Case cases[] = {
        { 1, true, 72, 72, 1 },  // C4: FOUR ON FLOOR, its first hit in this block
        { 1, true, 83, 83, 1 },  // BURST
        { 1, true, 71, -1, 0 },  // below the zone: an ordinary (silent) note
        { 0, false, 60, -1, 0 }, // phrases off: the zone is ordinary notes
        { 0, true, 36, -1, 1 },  // the main foot is never a PHRASE key
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (c.note));
        auto processor = exactProcessor();
        set (*processor, "phrase_zone", static_cast<float> (c.zone));
        set (*processor, "phrase_enable", c.enabled ? 1.0f : 0.0f);
        Recorder recorder;
        processor->setHitObserver (&recorder);
        processor->prepareToPlay (rate, 512);
        block (*processor, 512, keyAt (c.note, 100));
        EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), c.expectedKey);
        EXPECT_EQ (static_cast<int> (recorder.hits.size()), c.expectedHits);
        if (c.expectedKey >= 0)
        {
            EXPECT_EQ (processor->getNoteOnStamp (c.note), 100 + 1);
            EXPECT_EQ (processor->getLastPlayedPhrase(), c.note - (60 + 12 * c.zone));
        }
        processor->setHitObserver (nullptr);
    }
}

TEST (PhraseSequencerProcessor, PlayingPhraseIsTheSameInEveryBlockSizeAndChunking)
{
    // The song plays from 0.5 quarter notes; the key arrives at sample 1000 (SYNC joins cycle 0 and
    // plays from beat 1 on). Blocks of 5000 are cut into chunks of 2048 inside the processor.
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 1000);
    events.addEvent (juce::MidiMessage::noteOff (1, 60), 150000);
    const auto expected = fourOnFloorHits (static_cast<int64_t> (-0.5 * samplesPerQuarter), 1000, 150000);
    ASSERT_EQ (expected.size(), 6u);

    for (const int blockSize : { 5000, 64, 17, 512, 4097 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        auto processor = exactProcessor();
        Recorder recorder;
        processor->setHitObserver (&recorder);
        td::RenderSettings settings;
        settings.blockSize = blockSize;
        settings.numSamples = 170000;
        settings.playFromQuarters = 0.5;
        td::renderOffline (*processor, events, settings);
        processor->setHitObserver (nullptr);
        EXPECT_EQ (recorder.hits, expected);
    }
}

TEST (PhraseSequencerProcessor, PublishesKeyPhaseAndKeyboardPresses)
{
    auto processor = exactProcessor();
    processor->prepareToPlay (rate, 480);
    processor->pushUiNote (61, true, 100); // ROCK 8, stopped transport: starts at the press
    block (*processor, 480);
    EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), 61);
    EXPECT_EQ (processor->getNoteOnStamp (61), 1);
    // 480 samples at 120 BPM = 0.02 quarter notes of a 4-quarter pattern.
    EXPECT_NEAR (processor->published().phrasePhase.load (std::memory_order_relaxed), 0.02 / 4.0, 1e-6);

    block (*processor, 480, keyAt (61, 10, 0));
    EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), -1);
    EXPECT_EQ (processor->published().phrasePhase.load (std::memory_order_relaxed), -1.0f);
    EXPECT_EQ (processor->getLastPlayedPhrase(), 1);

    block (*processor, 480, keyAt (62, 0));
    processor->prepareToPlay (rate, 480);
    EXPECT_EQ (processor->published().playingPhraseKey.load (std::memory_order_relaxed), -1);
    EXPECT_EQ (processor->published().phrasePhase.load (std::memory_order_relaxed), -1.0f);
    EXPECT_EQ (processor->getLastPlayedPhrase(), 2); // kept across preparation
}

TEST (PhraseSequencerProcessor, TogglePhraseLockLocksTheLastPlayedPhraseToTheCurrentSeed)
{
    auto processor = exactProcessor();
    processor->prepareToPlay (rate, 256);
    processor->togglePhraseLock(); // nothing played yet: nothing to lock
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (processor->getPhraseLock (i), -1);

    set (*processor, "phrase_seed", 42.0f);
    block (*processor, 256, keyAt (63, 0));
    processor->togglePhraseLock();
    EXPECT_EQ (processor->getPhraseLock (3), 42);
    EXPECT_EQ (processor->getPhraseSeedFor (3), 42u);

    set (*processor, "phrase_seed", 7.0f);
    EXPECT_EQ (processor->getPhraseSeedFor (3), 42u); // locked phrases keep their seed
    EXPECT_EQ (processor->getPhraseSeedFor (4), 7u);
    processor->togglePhraseLock();
    EXPECT_EQ (processor->getPhraseLock (3), -1);
    EXPECT_EQ (processor->getPhraseSeedFor (3), 7u);
}

TEST (PhraseSequencerProcessor, NewPhraseSeedIsOneHostNotifiedChangeAndNeverTheCurrentSeed)
{
    struct GestureCounter final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
        std::vector<int> changes;
        int begins = 0, ends = 0;
    };

    // A seeded generator whose first draw is known lets the collision rule be checked: the draw
    // equal to the current seed moves on by one, 9999 wrapping to 0.
    const auto firstDraw = [] (juce::int64 seed) { return juce::Random (seed).nextInt (10000); };
    juce::int64 wrapSeed = 1;
    while (firstDraw (wrapSeed) != 9999)
        ++wrapSeed;

    struct Case
    {
        juce::int64 randomSeed;
        int currentOffset; // current phrase_seed = first draw + this, mod 10000
        int expectedOffset;
    };
    for (const auto& c : { Case { 12345, 5000, 0 }, Case { 12345, 0, 1 }, Case { wrapSeed, 0, 1 } })
    {
        auto processor = exactProcessor();
        const int draw = firstDraw (c.randomSeed);
        set (*processor, "phrase_seed", static_cast<float> ((draw + c.currentOffset) % 10000));

        GestureCounter listener;
        processor->addListener (&listener);
        juce::Random random (c.randomSeed);
        const int chosen = processor->newPhraseSeed (random);
        processor->removeListener (&listener);

        const int expected = (draw + c.expectedOffset) % 10000;
        EXPECT_EQ (chosen, expected) << "draw " << draw;
        EXPECT_EQ (static_cast<int> (get (*processor, "phrase_seed")), expected);
        EXPECT_EQ (listener.begins, 1);
        EXPECT_EQ (listener.ends, 1);
        EXPECT_EQ (listener.changes, std::vector<int> { static_cast<int> (td::params::handle ("phrase_seed").index()) });
    }
}

TEST (PhraseSequencerProcessor, PhrasesNeitherAllocateNorLockOnTheAudioThread)
{
    struct JumpingHead final : tdtest::FakePlayHead
    {
        JumpingHead()
        {
            bpm = 300.0;
            numerator = 7;
            denominator = 8;
            playing = true;
        }
    };

    ThudsmithAudioProcessor processor;
    JumpingHead head;
    processor.setPlayHead (&head);
    set (processor, "phrase_swing", 75.0f);
    processor.prepareToPlay (rate, 4097);

    // Presses, releases and keyboard presses of every PHRASE key, all quantize modes, loop on and
    // off, the clock jumping both ways and stopping, blocks longer than a chunk.
    constexpr int blockSizes[] = { 4097, 64, 1, 2048, 333 };
    juce::AudioBuffer<float> buffer (2, 4097);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int64_t allocations = 0, locks = 0, waits = 0;
    int blocksWithPhrase = 0;
    for (int round = 0; round < 500; ++round)
    {
        const int n = blockSizes[round % 5];
        midi.clear();
        if (round % 9 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + round % 12, static_cast<juce::uint8> (1 + round % 127)), (round * 31) % n);
        if (round % 9 == 4)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (round - 4) % 12), n - 1);
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (90)), n / 2);
        if (round % 13 == 5)
            processor.pushUiNote (60 + 11, true, 127);
        if (round % 50 == 0)
        {
            set (processor, "phrase_quantize", static_cast<float> ((round / 50) % 5));
            set (processor, "phrase_loop", (round / 50) % 3 == 2 ? 0.0f : 1.0f);
            set (processor, "phrase_seed", static_cast<float> (round));
        }
        head.quarters = round == 200 ? 0.5 : round == 300 ? 4000.0 : head.quarters + n * 300.0 / 60.0 / rate;
        head.playing = round < 400 || round > 450;

        buffer.setSize (2, n, false, false, true);
        {
            td::test::ScopedRealtimeGuard guard;
            processor.processBlock (buffer, midi);
            const auto counts = guard.counts();
            allocations += counts.allocations + counts.deallocations;
            locks += counts.locks;
            waits += counts.waits;
        }
        blocksWithPhrase += processor.published().playingPhraseKey.load (std::memory_order_relaxed) >= 0 ? 1 : 0;
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (waits, 0);
    EXPECT_GT (blocksWithPhrase, 100); // phrases really were playing for much of the run
    processor.setPlayHead (nullptr);
}

// The audio thread never allocates, locks or waits: counted, not assumed.
#include "core/ThudsmithAudioProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using tdtest::set;

struct PlayingHead final : tdtest::FakePlayHead
{
    PlayingHead()
    {
        bpm = 128.0;
        numerator = 3;
        denominator = 4;
        playing = true;
    }
};
} // namespace

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksOnAnyPath)
{
    ThudsmithAudioProcessor processor;
    PlayingHead playHead;
    processor.setPlayHead (&playHead);
    set (processor, "wear", 60.0f);
    set (processor, "flux", 100.0f);
    set (processor, "room_mix", 40.0f);
    set (processor, "eq_presence_gain", 6.0f);
    set (processor, "eq_low_cut", 80.0f);
    set (processor, "trans_attack", 50.0f);
    processor.prepareToPlay (48000.0, 5000);

    // Everything a block can meet: notes of every kind, chokes, blocks longer than the engine's
    // chunk, keyboard notes, both transport states and a timing-mode switch.
    constexpr int blockSizes[] = { 5000, 64, 1, 2048, 333, 4097 };
    juce::AudioBuffer<float> buffer (2, 5000);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    int64_t allocations = 0, locks = 0, waits = 0, yields = 0;
    int nonFinite = 0, subnormal = 0;
    for (int round = 0; round < 600; ++round)
    {
        const int n = blockSizes[round % 6];
        midi.clear();
        // From round 400 on the kicks stop, so the pending switch to LIVE can apply once the
        // sound has died away.
        for (int k = 0; k < (round < 400 ? 6 : 0); ++k)
        {
            const int note = std::array { 35, 36, 48, 59, 37, 36 }[static_cast<size_t> ((round + k) % 6)];
            midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (1 + (round * 7 + k * 13) % 127)), (k * 997 + round) % n);
        }
        midi.addEvent (juce::MidiMessage::noteOff (1, 48), n - 1);
        if (round % 5 == 0 && round < 400)
            processor.pushUiNote (36 + round % 2, true, 100);
        if (round % 5 == 1)
            processor.pushUiNote (36, false, 0);
        if (round == 200)
            set (processor, "timing_mode", 1.0f);
        if (round == 300)
            playHead.playing = false;
        playHead.quarters += n / 48000.0 * 128.0 / 60.0;

        buffer.setSize (2, n, false, false, true);
        {
            td::test::ScopedRealtimeGuard guard;
            processor.processBlock (buffer, midi);
            const auto counts = guard.counts();
            allocations += counts.allocations + counts.deallocations;
            locks += counts.locks;
            waits += counts.waits;
            yields += counts.yields;
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (c, i);
                nonFinite += std::isfinite (x) ? 0 : 1;
                subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
            }
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (waits, 0);
    EXPECT_EQ (yields, 0);
    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (subnormal, 0);
    EXPECT_EQ (processor.getAppliedTimingMode(), ThudsmithAudioProcessor::live); // the switch did happen
    processor.setPlayHead (nullptr);
}

TEST (RealtimeSafety, TheGuardSeesAllocationsAndLocks)
{
    // Without this the test above could pass with a guard that counts nothing.
    static std::vector<float>* volatile sink = nullptr;
    td::test::ScopedRealtimeGuard guard;
    sink = new std::vector<float> (100);
    delete sink;
    juce::CriticalSection lock;
    {
        const juce::ScopedLock sl (lock);
    }
    const auto counts = guard.counts();
    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.deallocations, 1);
    EXPECT_GE (counts.locks, 1);
}

// The graft sample's hand-over ------------------------------------------------------------------

namespace
{
/** Publications numbered 1..: every frame holds the number, and the length and the pitch follow
    from it, so a block can tell whether what it read was one record, whole. */
constexpr int maxPublications = 1 << 18;
std::array<std::atomic<bool>, maxPublications + 1> recordFreed {};

int framesOf (int number)
{
    return 600 + number % 997;
}
float pitchOf (int number)
{
    return 30.0f + static_cast<float> (number % 101);
}

struct NumberedRecord
{
    td::LoadedSample sample;
    int number = 0;
    ~NumberedRecord() { recordFreed[static_cast<size_t> (number)].store (true); }
};

NumberedRecord* makeNumberedRecord (int number)
{
    auto* holder = new NumberedRecord();
    holder->number = number;
    holder->sample.audio.setSize (1, framesOf (number));
    juce::FloatVectorOperations::fill (holder->sample.audio.getWritePointer (0), static_cast<float> (number), framesOf (number));
    holder->sample.sampleRate = 48000.0;
    holder->sample.detectedPitchHz = pitchOf (number);
    return holder;
}

enum class Release
{
    byThePublisher,     ///< as the processor does it: once the audio thread is past the record
    atReplacementAnyway ///< a deliberately broken hand-over: freed as soon as it is replaced
};

struct HandOverOutcome
{
    int blocks = 0, publications = 0, blocksWithSample = 0, torn = 0, readFreed = 0, stillAlive = 0;
    int blocksWhilePublishing = 0;
    int referencesBeyondThePublisher = -1;
    int64_t allocations = 0, locks = 0, waits = 0, yields = 0;
};

/** Renders blocks with kicks on an audio thread while this thread, as the message thread, publishes
    and replaces graft samples as fast as it can. */
HandOverOutcome runHandOverStress (Release release)
{
    HandOverOutcome outcome;
    for (auto& flag : recordFreed)
        flag.store (false);

    ThudsmithAudioProcessor processor;
    tdtest::set (processor, "sample_graft", 24.0f);
    tdtest::set (processor, "sample_level", 0.0f);
    processor.prepareToPlay (48000.0, 512);

    std::vector<NumberedRecord*> unowned; // the broken variant frees these itself
    const auto share = [&] (int number)
    {
        auto* holder = makeNumberedRecord (number);
        if (release == Release::byThePublisher)
            return std::shared_ptr<const td::LoadedSample> (std::shared_ptr<NumberedRecord> (holder), &holder->sample);
        unowned.push_back (holder);
        return std::shared_ptr<const td::LoadedSample> (&holder->sample, [] (const td::LoadedSample*) {});
    };
    processor.setLoadedSample (share (++outcome.publications));

    std::atomic<bool> running { true };
    std::atomic<int> blocksDone { 0 };
    std::thread audio (
        [&]
        {
            constexpr int blockSizes[] = { 64, 1, 333, 2048, 17, 512 };
            juce::AudioBuffer<float> buffer (2, 2048);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            for (int block = 0; block < 4000; ++block)
            {
                const int n = blockSizes[block % 6];
                buffer.setSize (2, n, false, false, true);
                midi.clear();
                if (block % 3 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, block % 2 == 0 ? 36 : 35, static_cast<juce::uint8> (110)), 0);
                {
                    td::test::ScopedRealtimeGuard guard;
                    processor.processBlock (buffer, midi);
                    const auto counts = guard.counts();
                    outcome.allocations += counts.allocations + counts.deallocations;
                    outcome.locks += counts.locks;
                    outcome.waits += counts.waits;
                    outcome.yields += counts.yields;
                }
                // What this block read: frames, length and pitch of one record, still alive.
                const auto& sample = processor.getEngine().getCurrentSample();
                if (sample.hasAudio())
                {
                    ++outcome.blocksWithSample;
                    const float first = sample.data[0];
                    const bool numbered = first >= 1.0f && first <= static_cast<float> (maxPublications);
                    const int number = numbered ? static_cast<int> (first) : 0;
                    bool whole = numbered && sample.length == framesOf (number) && sample.detectedPitchHz == pitchOf (number);
                    for (int i = 0; whole && i < sample.length; ++i)
                        whole = sample.data[i] == first;
                    outcome.torn += whole ? 0 : 1;
                    if (whole && recordFreed[static_cast<size_t> (number)].load())
                        ++outcome.readFreed;
                }
                ++outcome.blocks;
                blocksDone.store (outcome.blocks);
            }
            running.store (false);
        });

    auto& publisher = processor.getSamplePublisher();
    while (running.load() && outcome.publications < maxPublications - 1)
    {
        const auto previous = processor.getLoadedSample();
        if (outcome.publications % 2 == 0)
            processor.setLoadedSample (share (++outcome.publications));
        else
            publisher.replace (previous, share (++outcome.publications));
        if (release == Release::atReplacementAnyway && unowned.size() > 1)
        {
            delete unowned.front(); // ignores whether the audio thread still reads it
            unowned.erase (unowned.begin());
        }
        if (outcome.publications % 64 == 0)
            publisher.collect();
    }
    outcome.blocksWhilePublishing = blocksDone.load();
    audio.join();
    // The blocks and the voices that still sound hold no reference: only the publisher does.
    if (release == Release::byThePublisher)
        outcome.referencesBeyondThePublisher = static_cast<int> (processor.getLoadedSample().use_count()) - 2;

    processor.setLoadedSample (nullptr);
    processor.prepareToPlay (48000.0, 512); // the voices let go: everything buried can go now
    publisher.collect();
    for (int number = 1; number <= outcome.publications; ++number)
        outcome.stillAlive += recordFreed[static_cast<size_t> (number)].load() ? 0 : 1;
    for (auto* holder : unowned)
        delete holder;
    return outcome;
}
} // namespace

TEST (RealtimeSafety, SampleHandOverUnderConstantPublishingNeitherLocksNorSpinsNorTears)
{
    const auto outcome = runHandOverStress (Release::byThePublisher);
    EXPECT_EQ (outcome.blocks, 4000);
    EXPECT_GT (outcome.blocksWhilePublishing, 2000) << "the publisher must race the blocks for most of the run";
    EXPECT_GT (outcome.publications, outcome.blocks) << "more than one publication per block";
    EXPECT_GT (outcome.blocksWithSample, 3900);
    EXPECT_EQ (outcome.allocations, 0);
    EXPECT_EQ (outcome.locks, 0);
    EXPECT_EQ (outcome.waits, 0);
    EXPECT_EQ (outcome.yields, 0);
    EXPECT_EQ (outcome.torn, 0);
    EXPECT_EQ (outcome.referencesBeyondThePublisher, 0);
    EXPECT_EQ (outcome.readFreed, 0);
    EXPECT_EQ (outcome.stillAlive, 0) << "released once the audio thread is past them and prepared again";
    // Under AddressSanitizer (the asan preset) any read of a freed record by a voice ends the run.
}

#if defined(__SANITIZE_ADDRESS__)
TEST (RealtimeSafetyDeathTest, AHandOverThatFreesOnReplacementIsCaught)
{
    // Proof that the stress above can see an early release: freeing each record as soon as it is
    // replaced must end in a use-after-free report.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (runHandOverStress (Release::atReplacementAnyway), "heap-use-after-free");
}
#endif

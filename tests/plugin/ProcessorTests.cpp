// The real processor driven as a host drives it: blocks, MIDI, a play head.
#include "core/OfflineRenderer.h"
#include "core/ThudsmithAudioProcessor.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Drives the plugin processor block by block and checks its audio, its engine queue, its published
// atomics and its reported latency. A typical test sets parameters, calls prepareToPlay, passes
// MIDI through block() and inspects the returned buffer or the processor's state. Tests that need
// a hit to sound inside the block it arrives in start from exactProcessor(). Tests of queued hits
// keep STUDIO timing instead, where a hit waits 12 ms, or 576 samples at this rate, and so can be
// inspected before it plays.
constexpr double rate = 48000.0;

using tdtest::set;

/** A processor with the variation off and LIVE timing, so hits land exactly on their notes. */
std::unique_ptr<ThudsmithAudioProcessor> exactProcessor()
{
    // With timing_mode 1 a note at sample 100 sounds at sample 100. In STUDIO it would come 576
    // samples later, past the end of a 512-sample block, and the checks on first samples would see
    // only silence.
    auto processor = std::make_unique<ThudsmithAudioProcessor>();
    set (*processor, "flux", 0.0f);
    set (*processor, "timing_mode", 1.0f);
    return processor;
}

/** Processes one block of n samples with the given MIDI and returns it. */
juce::AudioBuffer<float> block (ThudsmithAudioProcessor& processor, int n, const juce::MidiBuffer& midi = {})
{
    // JUCE does not clear a new buffer, so any silence a test reads here has to have been written
    // by processBlock.
    juce::AudioBuffer<float> buffer (2, n);
    // processBlock takes a non-const MIDI buffer and may change it, so the caller's events are
    // passed as a copy.
    auto copy = midi;
    processor.processBlock (buffer, copy);
    return buffer;
}

// Looks at the left channel only and compares with exact zero, so even the quietest first sample
// of an attack counts. Returns -1 for a silent buffer, which cannot be mistaken for a position.
int firstNonZero (const juce::AudioBuffer<float>& buffer)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (0, i) != 0.0f)
            return i;
    return -1;
}

// Each pair is note first, then sample position in the block. All notes share channel 1 and
// velocity 100.
juce::MidiBuffer notesAt (std::initializer_list<std::pair<int, int>> noteAndPosition)
{
    juce::MidiBuffer midi;
    for (const auto& [note, position] : noteAndPosition)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), position);
    return midi;
}

/** A play head whose transport the test switches. */
using TestPlayHead = tdtest::FakePlayHead;
} // namespace

TEST (Processor, IdentityAndBusRules)
{
    ThudsmithAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "THUDSMITH");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 4.5);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    EXPECT_EQ (processor.getProgramName (0), "Default"); // hosts list it; an empty name fails VST3 checks

    // Each layout has one output bus and no inputs. Only stereo may be accepted; a disabled output
    // is refused as well.
    for (const auto& [output, supported] : { std::pair { juce::AudioChannelSet::stereo(), true },
                                             { juce::AudioChannelSet::mono(), false },
                                             { juce::AudioChannelSet::create5point1(), false },
                                             { juce::AudioChannelSet::disabled(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), supported) << output.getDescription();
    }
}

TEST (Processor, SameMidiGivesTheSameSamplesAtEveryBlockSize)
{
    juce::MidiBuffer events;
    // Velocities follow from the positions and stay within 30 to 119: position 100 gives 30 + 10 =
    // 40, and 7000 gives 30 + 70 = 100. The notes at 9000 and 9001 share a block at size 5000 but
    // fall into separate blocks at size 1.
    for (const auto& [note, position] : { std::pair { 36, 100 }, { 35, 7000 }, { 50, 9000 }, { 36, 9001 }, { 37, 12000 }, { 59, 20000 } })
        events.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (30 + position % 90)), position);

    // Filled by the first pass, at block size 5000; the later sizes are compared with it.
    std::optional<juce::AudioBuffer<float>> reference;
    for (const int blockSize : { 5000, 1, 17, 64, 512, 2048 })
    {
        // A new processor for each size, so no voice, clock or variation state carries over from
        // the previous render.
        ThudsmithAudioProcessor processor; // default flux and STUDIO timing: variation included
        td::RenderSettings settings;
        settings.blockSize = blockSize;
        settings.numSamples = 30000;
        const auto out = td::renderOffline (processor, events, settings);
        if (! reference)
        {
            reference = out;
            // Without this level check, renders that were all silent would match each other and
            // pass.
            EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.05f);
            continue;
        }
        // The comparison is exact, with no tolerance. ASSERT stops at the first differing sample
        // instead of reporting thousands.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), reference->getSample (c, i)) << "block size " << blockSize << ", sample " << i;
    }
}

TEST (Processor, LongBlocksAreChunkedWithEachChunkSeeingOnlyItsMidi)
{
    auto processor = exactProcessor();
    processor->prepareToPlay (rate, 5000);
    // Notes in the second and third chunk of a 5000-sample block start exactly at their position.
    for (const int position : { 2048 + 77, 4096 + 500 })
    {
        // Preparing again clears the previous hit; its tail would otherwise be the first non-zero
        // sample. Position 4596, for example, lies 500 samples into the third chunk, and the
        // output must start at 4596, not at 500.
        processor->prepareToPlay (rate, 5000);
        const auto out = block (*processor, 5000, notesAt ({ { 36, position } }));
        EXPECT_EQ (firstNonZero (out), position);
    }
}

TEST (Processor, MidiOutsideTheBlockIsClampedIntoIt)
{
    struct Case
    {
        int position;
        int expected;
    };
    // A position before the block moves to its first sample, and one past the end moves to its
    // last: 515 becomes 511 in a block of 512. Neither note is dropped.
    for (const auto& c : { Case { -5, 0 }, Case { 515, 511 } })
    {
        auto processor = exactProcessor();
        processor->prepareToPlay (rate, 512);
        const auto out = block (*processor, 512, notesAt ({ { 36, c.position } }));
        EXPECT_EQ (firstNonZero (out), c.expected) << c.position;
    }
}

TEST (Processor, WhatSoundsAndWhatDoesNot)
{
    struct Case
    {
        int note;
        bool sounds;
    };
    // The cases sit on the edges of the sounding ranges: 35 and 36 play while 34 and 37 do not,
    // and 48 to 59 plays while 47 and 60 do not. This holds with phrase_enable off, as set below.
    for (const auto& c : { Case { 36, true }, Case { 35, true }, Case { 48, true }, Case { 59, true }, Case { 37, false }, Case { 47, false },
                           Case { 60, false }, Case { 71, false }, Case { 34, false } })
    {
        auto processor = exactProcessor();
        set (*processor, "phrase_enable", 0.0f);
        processor->prepareToPlay (rate, 2048);
        const auto out = block (*processor, 2048, notesAt ({ { c.note, 0 } }));
        EXPECT_EQ (out.getMagnitude (0, 2048) > 0.0f, c.sounds) << c.note;
    }
}

TEST (Processor, TunedKeysIgnoreTheKickTune)
{
    struct Case
    {
        int note;
        float tune;
        float expectedHz;
    };
    // Key 36 follows kick_tune, but snapped to the nearest semitone: 56 Hz is about 0.3 semitones
    // above 55 and falls back to it, while 57 Hz is about 0.6 above and goes up to 58.27. Keys 48
    // and 59 keep their own pitch whatever the tune says.
    for (const auto& c : { Case { 36, 56.0f, 55.0f }, Case { 36, 57.0f, 58.27f }, Case { 48, 100.0f, 32.70f }, Case { 59, 40.0f, 61.74f } })
    {
        auto processor = exactProcessor();
        set (*processor, "kick_tune", c.tune);
        processor->prepareToPlay (rate, 2048);
        // The note goes into the first block only; the empty ones run the hit on to 10240 samples,
        // about 213 ms, before its capture is read.
        for (int b = 0; b < 5; ++b)
            block (*processor, 2048, b == 0 ? notesAt ({ { c.note, 0 } }) : juce::MidiBuffer {});
        td::HitCapture capture;
        ASSERT_TRUE (processor->copyLastHitCapture (capture));
        EXPECT_NEAR (capture.baseFrequency, c.expectedHz, 0.01f) << c.note;
    }
}

TEST (Processor, HeldTunedKeyFollowsTheLastPressedKey)
{
    ThudsmithAudioProcessor processor;
    processor.prepareToPlay (rate, 256);
    EXPECT_EQ (processor.published().heldTunedKey.load (std::memory_order_relaxed), -1);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, static_cast<juce::uint8> (100)), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 52, static_cast<juce::uint8> (100)), 10);
    // Releasing 50 must not clear the held key, because 52 was pressed after it and is still down.
    midi.addEvent (juce::MidiMessage::noteOff (1, 50), 20);
    block (processor, 256, midi);
    EXPECT_EQ (processor.published().heldTunedKey.load (std::memory_order_relaxed), 52);

    juce::MidiBuffer release;
    // A note-on with velocity 0 is a note-off in MIDI. It releases the last key, so the value
    // returns to -1, meaning none held.
    release.addEvent (juce::MidiMessage::noteOn (1, 52, static_cast<juce::uint8> (0)), 0);
    block (processor, 256, release);
    EXPECT_EQ (processor.published().heldTunedKey.load (std::memory_order_relaxed), -1);
}

TEST (Processor, KeyboardNotesComeBeforeTheBlocksHostMidi)
{
    ThudsmithAudioProcessor processor;
    set (processor, "flux", 0.0f); // STUDIO: both hits wait in the queue for 12 ms
    processor.prepareToPlay (rate, 64);
    processor.pushUiNote (48, true, 90);
    block (processor, 64, notesAt ({ { 36, 0 } }));

    const auto& engine = processor.getEngine();
    ASSERT_EQ (engine.getNumQueuedHits(), 2);
    // The hits are told apart by sequence, not by index, so the test does not depend on how the
    // queue stores them. Sequence 0 has to be the keyboard note, although the host note is at
    // sample 0 of the same block.
    for (int i = 0; i < 2; ++i)
    {
        const auto& hit = engine.getQueuedHit (i);
        EXPECT_EQ (hit.note, hit.sequence == 0 ? 48 : 36);
        if (hit.note == 48)
        {
            EXPECT_EQ (hit.velocity, 90);
        }
    }
}

TEST (Processor, TimingModeWaitsForTheTransportToStopAndTheSoundToEnd)
{
    ThudsmithAudioProcessor processor;
    TestPlayHead playHead;
    playHead.playing = true;
    processor.setPlayHead (&playHead);

    // The first block applies the mode at once, even while playing.
    set (processor, "timing_mode", 1.0f);
    processor.prepareToPlay (rate, 512);
    // Called directly so that the latency is updated here, without waiting for the message thread
    // to deliver the callback.
    processor.handleAsyncUpdate();
    EXPECT_EQ (processor.getLatencySamples(), 0);
    set (processor, "timing_mode", 0.0f);
    block (processor, 512);
    EXPECT_TRUE (processor.published().timingChangePending.load());

    ThudsmithAudioProcessor fresh;
    fresh.setPlayHead (&playHead);
    block (fresh, 512);
    EXPECT_EQ (fresh.getAppliedTimingMode(), ThudsmithAudioProcessor::studio);
    fresh.handleAsyncUpdate();
    EXPECT_EQ (fresh.getLatencySamples(), 576);

    // STUDIO -> LIVE under a playing transport: pending, latency stays at 12 ms.
    fresh.prepareToPlay (rate, 512);
    set (fresh, "timing_mode", 1.0f);
    // This hit keeps the engine busy after the transport stops. Under STUDIO it starts at sample
    // 576, inside the next block.
    block (fresh, 512, notesAt ({ { 36, 0 } }));
    fresh.handleAsyncUpdate();
    EXPECT_TRUE (fresh.published().timingChangePending.load());
    EXPECT_EQ (fresh.getLatencySamples(), 576);

    // Stopped but still ringing: still pending.
    playHead.playing = false;
    block (fresh, 512);
    EXPECT_TRUE (fresh.published().timingChangePending.load());
    EXPECT_EQ (fresh.getAppliedTimingMode(), ThudsmithAudioProcessor::studio);

    // Once the kick has died away the next block applies LIVE and the latency becomes 0.
    int blocks = 0;
    // The limit of 2000 blocks, about 21 seconds of audio, ends the loop if the change is never
    // applied; the check after it then fails instead of the test hanging.
    while (fresh.published().timingChangePending.load() && blocks++ < 2000)
        block (fresh, 512);
    EXPECT_FALSE (fresh.published().timingChangePending.load());
    EXPECT_EQ (fresh.getAppliedTimingMode(), ThudsmithAudioProcessor::live);
    EXPECT_FALSE (fresh.getEngine().isBusy());
    fresh.handleAsyncUpdate();
    EXPECT_EQ (fresh.getLatencySamples(), 0);

    // playHead is declared after processor and so destroyed before it. Detaching it keeps
    // processor from holding a pointer to a dead object.
    processor.setPlayHead (nullptr);
    fresh.setPlayHead (nullptr);
}

TEST (Processor, PublishesClockStampsAndTransportFlag)
{
    auto processor = exactProcessor();
    processor->prepareToPlay (rate, 512);
    EXPECT_TRUE (processor->published().noTransport.load());
    block (*processor, 512, notesAt ({ { 36, 100 } }));
    EXPECT_EQ (processor->getSampleClock(), 512);
    // The stamp is the note's clock position plus one, 100 + 1 here, which leaves 0 to mean that
    // the note has not been played, even for a note at sample 0.
    EXPECT_EQ (processor->getNoteOnStamp (36), 101);
    EXPECT_EQ (processor->getNoteOnStamp (35), 0);
    EXPECT_GT (processor->published().emberMeterDb.load (std::memory_order_relaxed), -100.0f);

    processor->prepareToPlay (rate, 512);
    EXPECT_EQ (processor->getSampleClock(), 0);
    EXPECT_EQ (processor->getNoteOnStamp (36), 0);
}

TEST (Processor, ABurstOfKeyboardNotesPlaysOnlyTheNewestQueueFullEachOnce)
{
    // More pushes between two blocks than the queue holds: the older words are overwritten, and
    // the reader must neither play an overwritten slot twice nor lose the newest notes.
    struct Case
    {
        int pushes;
        int expectedHits;
    };
    for (const auto& c : { Case { 31, 31 }, Case { 32, 32 }, Case { 33, 32 }, Case { 40, 32 }, Case { 100, 32 } })
    {
        SCOPED_TRACE (c.pushes);
        ThudsmithAudioProcessor processor;
        set (processor, "flux", 0.0f); // STUDIO: the hits wait in the queue for 12 ms
        processor.prepareToPlay (rate, 64);
        // Alternating notes and a velocity that rises with each push make every push identifiable.
        // The velocity stays between 1 and 127, so no press carries velocity 0.
        for (int i = 0; i < c.pushes; ++i)
            processor.pushUiNote (i % 2 == 0 ? 36 : 48, true, 1 + i % 127);
        block (processor, 64);

        const auto& engine = processor.getEngine();
        ASSERT_EQ (engine.getNumQueuedHits(), c.expectedHits);
        // The newest pushes, in order: push k has velocity 1 + k % 127.
        const int firstKept = c.pushes - c.expectedHits;
        for (int i = 0; i < engine.getNumQueuedHits(); ++i)
        {
            const auto& hit = engine.getQueuedHit (i);
            const auto push = firstKept + static_cast<int> (hit.sequence);
            EXPECT_EQ (hit.velocity, 1 + push % 127) << i;
            EXPECT_EQ (hit.note, push % 2 == 0 ? 36 : 48) << i;
        }

        // Two blocks of 64 are still well short of the 576-sample wait, so hits read a second time
        // would show up as a larger queue.
        block (processor, 64);
        EXPECT_LE (engine.getNumQueuedHits(), c.expectedHits) << "nothing is read again in the next block";
    }
}

TEST (Processor, OutputThatWouldNotBeFiniteGoesOutAsSilenceAndTheSoundStartsAfresh)
{
    // The test seam: a parameter's raw value poisoned directly, as a broken host or a bug upstream
    // could. Neither the output level nor the kick's pitch is ever meant to be NaN.
    for (const char* id : { "out_level", "kick_tune", "body_level" })
    {
        SCOPED_TRACE (id);
        auto processor = exactProcessor();
        processor->prepareToPlay (rate, 512);
        auto* raw = processor->getParameterTree().getRawParameterValue (id);
        const float good = raw->load();

        // Writing to the raw atomic bypasses the parameter's own range handling, so the NaN
        // reaches the audio code.
        raw->store (std::numeric_limits<float>::quiet_NaN());
        const auto poisoned = block (*processor, 512, notesAt ({ { 36, 0 } }));
        EXPECT_EQ (poisoned.getMagnitude (0, 512), 0.0f);
        EXPECT_EQ (poisoned.getMagnitude (1, 0, 512), 0.0f);
        EXPECT_EQ (processor->published().nonFiniteBlocks.load (std::memory_order_relaxed), 1u);
        EXPECT_FALSE (processor->getEngine().isBusy()) << "the voices were reset";

        // Once the value is sound again, the next hit plays normally: nothing stayed poisoned.
        raw->store (good);
        juce::AudioBuffer<float> next (2, 512);
        // Eight blocks follow the hit for 4096 samples, so a NaN that surfaces only later in the
        // sound is caught too. The first block is kept for the loudness check.
        for (int b = 0; b < 8; ++b)
        {
            auto out = block (*processor, 512, b == 0 ? notesAt ({ { 36, 0 } }) : juce::MidiBuffer());
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (0, i)) && std::isfinite (out.getSample (1, i))) << b << ":" << i;
            if (b == 0)
                next = out;
        }
        EXPECT_GT (next.getMagnitude (0, 512), 0.05f);
        // Still 1: the counter went up for the poisoned block alone, and none of the eight blocks
        // after it added to it.
        EXPECT_EQ (processor->published().nonFiniteBlocks.load (std::memory_order_relaxed), 1u);
    }
}

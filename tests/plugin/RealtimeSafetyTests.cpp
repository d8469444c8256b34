// The audio thread never allocates, locks or waits: counted, not assumed.
#include "core/ThudsmithAudioProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>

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

    int64_t allocations = 0, locks = 0, waits = 0;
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

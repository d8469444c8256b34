// STUDIO reports a latency, and a host with delay compensation hands the instrument its notes and
// its position that many samples early. The instrument must still give every hit the musical
// position it is heard at: its variation, its bar and a phrase's grid all follow from it.
#include "core/OfflineRenderer.h"
#include "core/ThudsmithAudioProcessor.h"
#include "dsp/FluxEngine.h"
#include "phrase/PhraseGenerator.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using tdtest::set;

constexpr double rate = 48000.0;
constexpr double bpm = 120.0;
constexpr int64_t samplesPerQuarter = 24000; // at 120 BPM and 48 kHz
constexpr int64_t samplesPerTick = samplesPerQuarter / 48;
constexpr int phraseKey = 60; // "C3" zone: phrase 0

struct Note
{
    int64_t songSample;
    int note;
    bool on = true;
};

/** A play head on the song's timeline, in 4/4; without a position when told so. */
struct SongHead final : juce::AudioPlayHead
{
    int64_t songSample = 0;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (songSample);
        if (hasPosition)
        {
            info.setPpqPosition (static_cast<double> (songSample) / static_cast<double> (samplesPerQuarter));
            info.setIsPlaying (true);
        }
        return info;
    }
};

struct Trace final : td::HitObserver
{
    std::vector<td::HitEvent> hits;
    void hitScheduled (const td::HitEvent& hit) override { hits.push_back (hit); }
};

struct Rendered
{
    juce::AudioBuffer<float> audio; ///< on the song's timeline: sample s is heard at song sample s
    std::vector<td::HitEvent> hits;
    int64_t latency = 0; ///< what the host compensated: rendered sample r is song sample r - latency
};

/** The processor in a host that compensates the latency it reports (compensate = true), or in one
    that plays notes and position at their own time and takes the output as it comes. Written here
    on its own, apart from the command-line tool's host, so that each checks the other. */
Rendered playInHost (ThudsmithAudioProcessor& processor, const std::vector<Note>& notes, int64_t songLength, bool compensate, bool hasPosition = true,
                     int blockSize = 480)
{
    SongHead head;
    head.hasPosition = hasPosition;
    Trace trace;
    processor.setPlayHead (&head);
    processor.setHitObserver (&trace);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    Rendered result;
    result.latency = compensate ? processor.getLatencySamples() : 0;
    result.audio.setSize (2, static_cast<int> (songLength));
    result.audio.clear();
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // Rendered sample r plays song sample r - latency: the notes and the position run that far ahead.
    for (int64_t start = 0; start < songLength + result.latency; start += blockSize)
    {
        head.songSample = start - result.latency;
        midi.clear();
        for (const auto& n : notes)
            if (n.songSample >= start && n.songSample < start + blockSize)
                midi.addEvent (n.on ? juce::MidiMessage::noteOn (1, n.note, static_cast<juce::uint8> (100)) : juce::MidiMessage::noteOff (1, n.note),
                               static_cast<int> (n.songSample - start));
        processor.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const int64_t song = start + i - result.latency;
            if (song >= 0 && song < songLength)
                for (int c = 0; c < 2; ++c)
                    result.audio.setSample (c, static_cast<int> (song), block.getSample (c, i));
        }
    }
    processor.setHitObserver (nullptr);
    processor.setPlayHead (nullptr);
    result.hits = trace.hits;
    return result;
}

/** Variation on, but no timing variation, EVOLVE (every bar its own), and wear over 4 bars. */
void setUp (ThudsmithAudioProcessor& processor, bool studio)
{
    set (processor, "timing_mode", studio ? 0.0f : 1.0f);
    set (processor, "flux", 100.0f);
    set (processor, "flux_drift", 0.0f);
    set (processor, "flux_timing", 0.0f);
    set (processor, "repeat_mode", 1.0f);
    set (processor, "wear", 100.0f);
    set (processor, "wear_span", 4.0f);
    set (processor, "phrase_enable", 1.0f);
    set (processor, "phrase_zone", 0.0f);
    set (processor, "phrase_quantize", 0.0f);
    set (processor, "phrase_swing", 0.0f);
}

uint64_t onGridHash (int64_t songSample, int foot, const ThudsmithAudioProcessor& processor)
{
    const int64_t ticks = songSample / samplesPerTick;
    const int64_t ticksPerBar = 4 * 48;
    const auto seed = static_cast<int32_t> (std::lround (processor.getParameterValue (td::params::find ("global_seed").value())));
    return td::hitHash (static_cast<int32_t> (ticks / ticksPerBar), static_cast<int32_t> (ticks % ticksPerBar), foot, 0, seed);
}

int64_t firstSound (const juce::AudioBuffer<float>& audio)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (audio.getSample (0, i) != 0.0f)
            return i;
    return -1;
}

std::vector<Note> quarterNotes (int count)
{
    std::vector<Note> notes;
    for (int q = 0; q < count; ++q)
        notes.push_back ({ q * samplesPerQuarter, 36 });
    return notes;
}
} // namespace

TEST (LatencyCompensation, OnGridNotesGetOnGridPositionsAndSoundOnTheGrid)
{
    for (const bool studio : { true, false })
    {
        SCOPED_TRACE (studio ? "STUDIO" : "LIVE");
        ThudsmithAudioProcessor processor;
        setUp (processor, studio);
        const auto played = playInHost (processor, quarterNotes (12), 13 * samplesPerQuarter, true);
        EXPECT_EQ (played.latency, studio ? 576 : 0);
        ASSERT_EQ (played.hits.size(), 12u);
        for (size_t q = 0; q < played.hits.size(); ++q)
        {
            const auto& hit = played.hits[q];
            const int64_t grid = static_cast<int64_t> (q) * samplesPerQuarter;
            EXPECT_EQ (hit.hash, onGridHash (grid, 36, processor)) << "quarter " << q << ": the variation of its own bar and beat";
            EXPECT_EQ (hit.timingOffsetSamples, 0);
            EXPECT_EQ (hit.time - played.latency, grid) << "quarter " << q << " is heard on the grid";
        }
        // The downbeat of bar 3 belongs to bar 3: two bars of wear out of four, to the bit.
        EXPECT_FLOAT_EQ (played.hits[8].beaterLevelOffsetDb, 2.0f * 0.5f);
        EXPECT_LT (played.hits[7].beaterLevelOffsetDb, played.hits[8].beaterLevelOffsetDb);
    }
}

TEST (LatencyCompensation, APhrasesHitsSoundOnTheGrid)
{
    for (const bool studio : { true, false })
    {
        SCOPED_TRACE (studio ? "STUDIO" : "LIVE");
        ThudsmithAudioProcessor processor;
        setUp (processor, studio);
        const auto pattern = td::generatePhrase (processor.getPhraseSeedFor (0), 0);
        ASSERT_GT (pattern.count, 0);
        // Two cycles of the pattern; the hits that would sound after the song's end are left out.
        const int64_t cycle = 4 * samplesPerQuarter;
        const auto played = playInHost (processor, { { 0, phraseKey } }, 2 * cycle, true);

        std::vector<td::HitEvent> heard;
        for (const auto& hit : played.hits)
            if (hit.time - played.latency < 2 * cycle)
                heard.push_back (hit);
        ASSERT_EQ (heard.size(), 2u * pattern.count);
        for (size_t i = 0; i < heard.size(); ++i)
        {
            const auto& event = pattern.events[i % pattern.count];
            const int64_t grid = static_cast<int64_t> (i / pattern.count) * cycle + event.tick * samplesPerTick;
            EXPECT_EQ (heard[i].time - played.latency, grid) << "hit " << i;
            EXPECT_EQ (heard[i].hash, onGridHash (grid, event.foot == 0 ? 36 : 35, processor)) << "hit " << i;
        }
    }
}

TEST (LatencyCompensation, WithoutTimingVariationStudioAndLiveSoundTheSame)
{
    // Notes over three bars, then a phrase held for two bars with a note in it that it does not play.
    auto notes = quarterNotes (12);
    notes.push_back ({ 12 * samplesPerQuarter, phraseKey });
    notes.push_back ({ 20 * samplesPerQuarter, phraseKey, false });
    const int64_t length = 24 * samplesPerQuarter;

    ThudsmithAudioProcessor studio, live;
    setUp (studio, true);
    setUp (live, false);
    const auto a = playInHost (studio, notes, length, true);
    const auto b = playInHost (live, notes, length, true);
    ASSERT_EQ (a.latency, 576);
    ASSERT_GT (a.audio.getMagnitude (0, static_cast<int> (length)), 0.1f);

    int differing = 0;
    int64_t firstDifference = -1;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < static_cast<int> (length); ++i)
            if (a.audio.getSample (c, i) != b.audio.getSample (c, i))
            {
                if (firstDifference < 0)
                    firstDifference = i;
                ++differing;
            }
    EXPECT_EQ (differing, 0) << "first at " << firstDifference;
}

TEST (LatencyCompensation, AHostWithoutCompensationOrPositionKeepsTheOldRules)
{
    ThudsmithAudioProcessor processor;
    setUp (processor, true);

    // Without a song position nothing plays: hits count freely, and STUDIO still delays by 12 ms.
    const auto stopped = playInHost (processor, quarterNotes (3), 4 * samplesPerQuarter, false, false);
    ASSERT_EQ (stopped.hits.size(), 3u);
    const auto seed = static_cast<int32_t> (std::lround (processor.getParameterValue (td::params::find ("global_seed").value())));
    for (size_t i = 0; i < stopped.hits.size(); ++i)
    {
        EXPECT_EQ (stopped.hits[i].hash, td::hitHash (0, 0, 36, static_cast<int32_t> (i), seed));
        EXPECT_EQ (stopped.hits[i].time, static_cast<int64_t> (i) * samplesPerQuarter + 576);
    }

    // LIVE in a host that plays notes at their own time: the positions are the host's as they stand.
    set (processor, "timing_mode", 1.0f);
    const auto live = playInHost (processor, quarterNotes (5), 6 * samplesPerQuarter, false);
    ASSERT_EQ (live.hits.size(), 5u);
    for (size_t q = 0; q < live.hits.size(); ++q)
    {
        EXPECT_EQ (live.hits[q].hash, onGridHash (static_cast<int64_t> (q) * samplesPerQuarter, 36, processor));
        EXPECT_EQ (live.hits[q].time, static_cast<int64_t> (q) * samplesPerQuarter);
    }
}

TEST (LatencyCompensation, TheCommandLineHostCompensatesLikeADaw)
{
    // The tool's simulated host against the one above: the same notes give the same samples.
    const auto notes = quarterNotes (6);
    for (const bool studio : { true, false })
    {
        SCOPED_TRACE (studio ? "STUDIO" : "LIVE");
        ThudsmithAudioProcessor daw, tool;
        setUp (daw, studio);
        setUp (tool, studio);
        const int64_t length = 7 * samplesPerQuarter;
        const auto reference = playInHost (daw, notes, length, true);

        juce::MidiBuffer events;
        for (const auto& n : notes)
            events.addEvent (juce::MidiMessage::noteOn (1, n.note, static_cast<juce::uint8> (100)), static_cast<int> (n.songSample));
        td::RenderSettings settings;
        settings.sampleRate = rate;
        settings.blockSize = 333;
        settings.numSamples = length;
        settings.tempoBpm = bpm;
        settings.playFromQuarters = 0.0;
        const auto rendered = td::renderOffline (tool, events, settings);

        ASSERT_EQ (rendered.getNumSamples(), length);
        float largestDifference = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < static_cast<int> (length); ++i)
                largestDifference = std::max (largestDifference, std::abs (rendered.getSample (c, i) - reference.audio.getSample (c, i)));
        EXPECT_EQ (largestDifference, 0.0f);
        EXPECT_EQ (firstSound (rendered), 0) << "the first hit starts at frame 0";

        // Kept latency: the file as the instrument gave it, the first hit 12 ms in (STUDIO).
        settings.compensateLatency = false;
        ThudsmithAudioProcessor kept;
        setUp (kept, studio);
        EXPECT_EQ (firstSound (td::renderOffline (kept, events, settings)), studio ? 576 : 0);
    }
}

// The command-line renderer as a user runs it: real files, exit codes, one-line errors.
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using td::test::TempFolder;
// Every test goes through this one call and judges the tool by the exitCode and the output text of
// its result.
const auto run = [] (const juce::StringArray& arguments) { return td::test::runCli (arguments); };

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::String& path)
{
    // The stream is released from its smart pointer because the reader takes ownership of it. The
    // final true has the format delete the stream when it cannot be opened as WAV, and the result
    // is then null, which the callers assert against before they read.
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (juce::File (path).createInputStream().release(), true));
}
} // namespace

TEST (RenderTool, VersionAndHelp)
{
    const auto version = run ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_TRUE (version.output.contains ("1.0.0"));
    const auto help = run ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("render"));
}

TEST (RenderTool, RendersANoteToAFloatStereoWav)
{
    TempFolder temp;
    // No option sets the sample rate, so the expected length below also pins the default: 0.5 s at
    // 48000 Hz is 24000 frames.
    const auto result = run ({ "render", "--note", "36", "--velocity", "120", "--seconds", "0.5", "--set", "flux=0", "-o", temp.path ("kick.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("peak:"));
    EXPECT_TRUE (result.output.contains ("length: 24000 samples"));

    auto reader = openWav (temp.path ("kick.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, 24000);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    juce::AudioBuffer<float> audio (2, 24000);
    reader->read (&audio, 0, 24000, 0, true, true);
    // The checks above would also pass for a silent file, so the peak over both channels has to
    // show that something sounded.
    EXPECT_GT (audio.getMagnitude (0, 24000), 0.05f);
}

TEST (RenderTool, RendersAMidiFile)
{
    TempFolder temp;
    juce::MidiMessageSequence track;
    // Times are in ticks. With 96 ticks to the quarter note the second note lies one quarter in,
    // which at the tempo of 120 given below is 0.5 s or frame 24000.
    track.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 35, static_cast<juce::uint8> (90)), 96.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    file.addTrack (track);
    {
        // The inner scope closes the stream, which writes out what it still buffers, before the
        // tool opens the same file.
        juce::FileOutputStream stream (juce::File (temp.path ("beat.mid")));
        ASSERT_TRUE (file.writeTo (stream));
    }
    // No --seconds here: the tool itself has to decide where the render ends.
    const auto result = run ({ "render", "--midi", temp.path ("beat.mid"), "--tempo", "120", "--play-from", "0", "-o", temp.path ("beat.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    auto reader = openWav (temp.path ("beat.wav"));
    ASSERT_NE (reader, nullptr);
    // The file runs past the last note (0.5 s) until its tail has died away, and not to the 30 s limit.
    EXPECT_GT (reader->lengthInSamples, 48000 / 2 + 48000);
    // Together the two bounds put the end between frames 72000 and 504000, that is from 1.5 s to
    // 10.5 s.
    EXPECT_LT (reader->lengthInSamples, 48000 / 2 + 10 * 48000);
}

TEST (RenderTool, BadInputFailsWithOneLineAndNoFile)
{
    TempFolder temp;
    // This file exists but has no MIDI header, so its case gets as far as the parser; missing.mid
    // is never created and has to fail earlier, with a different message.
    juce::File (temp.path ("garbage.mid")).replaceWithText ("this is not MIDI");
    struct Case
    {
        juce::StringArray arguments;
        // A fragment that the error line has to contain; the rest of the wording is free to
        // change.
        const char* mentions;
    };
    const Case cases[] = {
        { { "render", "--midi", temp.path ("missing.mid") }, "no MIDI file" },
        { { "render", "--midi", temp.path ("garbage.mid") }, "not a readable" },
        { { "render", "--set", "kick_tone=3" }, "unknown parameter id 'kick_tone'" },
        { { "render", "--set", "kick_tune=500" }, "outside" },
        { { "render", "--set", "kick_tune=abc" }, "not a number" },
        { { "render", "--note", "36", "--frobnicate" }, "unknown option --frobnicate" },
    };
    for (const auto& c : cases)
    {
        // A copy, since the table is const. Each case gets the same output path, so a file left
        // behind by one case would make the later ones fail too.
        auto arguments = c.arguments;
        arguments.addArray ({ "-o", temp.path ("out.wav") });
        const auto result = run (arguments);
        EXPECT_NE (result.exitCode, 0) << arguments.joinIntoString (" ");
        EXPECT_TRUE (result.output.contains (c.mentions)) << result.output;
        // The newline that ends the message is trimmed first; any newline still found would mean a
        // second line.
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        EXPECT_FALSE (juce::File (temp.path ("out.wav")).exists());
    }

    // The arguments are valid apart from the folder, which does not exist, so the failure can only
    // come from opening the output.
    const auto unwritable = run ({ "render", "--note", "36", "-o", temp.path ("no/such/folder/out.wav") });
    EXPECT_NE (unwritable.exitCode, 0);
    EXPECT_TRUE (unwritable.output.contains ("cannot write"));
}

TEST (RenderTool, TracesEveryScheduledHitReproducibly)
{
    TempFolder temp;
    juce::MidiMessageSequence track;
    // Two bars of four quarter notes. Beats 3 and 7 play note 35 and the others note 36, so both
    // bars hold the same pattern and can be compared hit for hit.
    for (int beat = 0; beat < 8; ++beat)
        track.addEvent (juce::MidiMessage::noteOn (1, beat % 4 == 3 ? 35 : 36, static_cast<juce::uint8> (100)), beat * 96.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    file.addTrack (track);
    {
        juce::FileOutputStream stream (juce::File (temp.path ("beat.mid")));
        ASSERT_TRUE (file.writeTo (stream));
    }

    // Runs the whole tool once and returns the trace as text. Both runs overwrite the same WAV,
    // but each has its own trace file, so the comparison below is between two separate processes'
    // worth of output.
    auto traceOnce = [&] (const char* name)
    {
        // The last note falls at 3.5 s, so 4.5 s leaves room for all eight hits and their delay.
        const auto result = run ({ "render", "--midi", temp.path ("beat.mid"), "--tempo", "120", "--play-from", "8", "--set", "repeat_mode=LOCKED",
                                   "--seconds", "4.5", "-o", temp.path ("beat.wav"), "--trace-hits", temp.path (name) });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return juce::File (temp.path (name)).loadFileAsString();
    };
    const auto first = traceOnce ("a.jsonl");
    EXPECT_EQ (first, traceOnce ("b.jsonl"));

    juce::StringArray lines;
    lines.addLines (first.trim());
    ASSERT_EQ (lines.size(), 8);
    juce::String bar1Fields, bar2Fields;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto hit = juce::JSON::parse (lines[i]);
        ASSERT_TRUE (hit.isObject()) << lines[i];
        EXPECT_EQ (static_cast<int> (hit["sequence"]), i);
        EXPECT_EQ (hit["hash"].toString().length(), 16);
        const auto nominal = static_cast<juce::int64> (hit["nominalTime"]);
        const auto time = static_cast<juce::int64> (hit["time"]);
        // A quarter note at tempo 120 lasts 0.5 s or 24000 frames, so hit 3 is due at 72000. The
        // count starts at 0 although --play-from is 8.
        EXPECT_EQ (nominal, static_cast<juce::int64> (i) * 24000);
        // STUDIO: 12 ms after the note, moved by at most 12 ms either way.
        EXPECT_GE (time, nominal);
        // 12 ms at 48000 Hz is 576 frames; the delay plus the largest shift makes 1152.
        EXPECT_LE (time, nominal + 1152);
        // The traced offset has to account for the whole distance once the fixed parts are
        // removed: 576 frames for every hit and 96 more (2 ms) for note 35. Hit 3 with an offset
        // of 0 would sound at 72000 + 576 + 96 = 72672.
        EXPECT_EQ (time - nominal - 576 - (i % 4 == 3 ? 96 : 0), static_cast<juce::int64> (hit["timingOffsetSamples"]));
    }
    // LOCKED: the second bar repeats the first hit for hit.
    for (int i = 0; i < 4; ++i)
    {
        // The sequence number and the times differ between the bars by nature: hit 4 is due 96000
        // frames after hit 0. Only the text from the "foot" field to the end of the line is
        // compared.
        auto strip = [] (const juce::String& line) { return line.fromFirstOccurrenceOf ("\"foot\"", true, false); };
        EXPECT_EQ (strip (lines[i]), strip (lines[i + 4])) << i;
    }
}

TEST (RenderTool, AStudioRenderStartsAtFrameZeroUnlessTheLatencyIsKept)
{
    // A host compensates STUDIO's 12 ms latency; the tool does too, unless told to keep it.
    TempFolder temp;
    struct Row
    {
        const char* mode;
        bool keep;
        // Index of the first left-channel sample that is not exactly zero.
        int firstFrame;
    };
    // Only STUDIO with its latency kept may start late; LIVE starts at frame 0 whether or not the
    // option is given.
    for (const auto& row : { Row { "timing_mode=0", false, 0 }, Row { "timing_mode=0", true, 576 }, Row { "timing_mode=1", false, 0 },
                             Row { "timing_mode=1", true, 0 } })
    {
        SCOPED_TRACE (juce::String (row.mode) + (row.keep ? " kept" : ""));
        juce::StringArray arguments {
            "render", "--note", "36", "--seconds", "0.1", "--set", row.mode, "--set", "flux=0", "-o", temp.path ("kick.wav")
        };
        if (row.keep)
            arguments.add ("--keep-latency");
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        auto reader = openWav (temp.path ("kick.wav"));
        ASSERT_NE (reader, nullptr);
        // All rows give 0.1 s, or 4800 frames: a kept latency takes its 576 frames out of the
        // requested length and does not extend the file.
        ASSERT_EQ (reader->lengthInSamples, 4800);
        juce::AudioBuffer<float> audio (2, 4800);
        reader->read (&audio, 0, 4800, 0, true, true);
        // Stays -1 when the file is silent, which matches no row, so silence fails as well.
        int first = -1;
        for (int i = 0; i < 4800 && first < 0; ++i)
            if (audio.getSample (0, i) != 0.0f)
                first = i;
        EXPECT_EQ (first, row.firstFrame);
    }
}

TEST (RenderTool, StudioAndLiveTraceTheSameHitsOnTheGridWithoutTimingVariation)
{
    // The tool's host compensates STUDIO's latency as a DAW does, so both modes give every hit the
    // variation of its own place on the grid; only STUDIO's 12 ms delay inside the render differs.
    TempFolder temp;
    juce::MidiMessageSequence track;
    for (int beat = 0; beat < 12; ++beat)
        track.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), beat * 96.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    file.addTrack (track);
    {
        juce::FileOutputStream stream (juce::File (temp.path ("grid.mid")));
        ASSERT_TRUE (file.writeTo (stream));
    }
    // The mode serves both as parameter value and as file name, so the second trace does not
    // overwrite the first. It is given by name here, where the test above uses the numbers 0 and
    // 1.
    const auto trace = [&] (const char* mode)
    {
        const auto name = juce::String (mode) + ".jsonl";
        // flux and wear are at 100 so that the compared fields have variation to show, while
        // flux_drift at 0 is what should keep the timing offset at 0.
        const auto result =
            run ({ "render", "--midi", temp.path ("grid.mid"), "--play-from", "0", "--set", juce::String ("timing_mode=") + mode, "--set", "flux=100",
                   "--set", "flux_drift=0", "--set", "wear=100", "--seconds", "7", "-o", temp.path ("grid.wav"), "--trace-hits", temp.path (name) });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        juce::StringArray lines;
        lines.addLines (juce::File (temp.path (name)).loadFileAsString().trim());
        return lines;
    };
    const auto studio = trace ("STUDIO");
    const auto live = trace ("LIVE");
    ASSERT_EQ (studio.size(), 12);
    ASSERT_EQ (live.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        auto s = juce::JSON::parse (studio[i]);
        auto l = juce::JSON::parse (live[i]);
        // With the 576 frames of STUDIO's delay removed the times have to match exactly: a LIVE
        // hit at 24000 belongs to a STUDIO hit at 24576.
        EXPECT_EQ (static_cast<juce::int64> (s["time"]) - 576, static_cast<juce::int64> (l["time"])) << i;
        EXPECT_EQ (static_cast<int> (s["timingOffsetSamples"]), 0);
        // Everything the variation derives from the hit's musical position is the same.
        for (const auto* field : { "hash", "positionDeviation", "pitchOffsetCents", "levelOffsetDb", "beaterLevelOffsetDb", "decayFactor" })
            EXPECT_EQ (s[field].toString(), l[field].toString()) << field << " of hit " << i;
    }
}

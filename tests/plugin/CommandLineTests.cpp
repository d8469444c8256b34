// The command-line tool as a Unix tool: --version, --help for every command, exit statuses that say
// who failed, "-" for standard input and standard output. Run as a shell runs it, with its streams
// kept apart.
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

#include "core/ThudsmithAudioProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <numbers>

namespace
{
using td::test::ProcessResult;
using td::test::TempFolder;

// Puts the tool's path in front of the arguments and runs it to its end as a separate process.
// With the defaults the tool gets no bytes on standard input and no environment entries from the
// test.
ProcessResult thudsmith (const juce::StringArray& arguments, const juce::MemoryBlock& input = {},
                         const std::map<std::string, std::string>& environment = {})
{
    juce::StringArray command { THUDSMITH_CLI_PATH };
    command.addArray (arguments);
    return td::test::runProcess (command, input, environment);
}

// Standard output is kept as bytes because it may carry a WAV or MIDI file; this turns it into a
// string for the checks and failure reports that expect text.
juce::String text (const juce::MemoryBlock& bytes)
{
    return bytes.toString();
}

// The trailing newline is trimmed first, since it would otherwise count as an additional empty
// line: "error\n" gives 1, and an empty string gives 0.
int lineCount (const juce::String& s)
{
    return juce::StringArray::fromLines (s.trimEnd()).size();
}

/** A short decaying 60 Hz tone, mono at 48 kHz, in the given format. */
juce::MemoryBlock toneFile (juce::AudioFormat& format)
{
    // 9600 samples are 0.2 seconds, or 12 periods of the tone. The envelope falls by a factor of e
    // every 2400 samples, from 0.7 to about 0.013 at the end, so the 16-bit writer never clips.
    juce::AudioBuffer<float> audio (1, 9600);
    for (int n = 0; n < audio.getNumSamples(); ++n)
        audio.setSample (0, n, static_cast<float> (0.7 * std::exp (-n / 2400.0) * std::sin (2.0 * std::numbers::pi * 60.0 * n / 48000.0)));
    juce::MemoryBlock bytes;
    {
        // The inner scope matters: the writer completes the file's header when it is destroyed,
        // and the stream trims the block to the bytes written. Returning the bytes from inside it
        // would hand out an unfinished file.
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        // A writer that was created owns the stream and deletes it, so the pointer is given up
        // here to avoid a double delete. When creation fails the stream still belongs to this
        // function, which is why the null check comes first.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

// Two kicks, one on each foot key, without note-offs. Event times are in ticks: at 96 per quarter
// note, tick 48 is half a quarter, which is 0.3 seconds at 100 BPM.
juce::MemoryBlock beatMidi()
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 35, static_cast<juce::uint8> (90)), 48.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    file.addTrack (track);
    juce::MemoryOutputStream stream;
    file.writeTo (stream);
    return stream.getMemoryBlock();
}

// Replaces whatever the file held before. JUCE deletes the file when given zero bytes, so callers
// check that there is something to write.
bool save (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

// A file that can't be read comes back as an empty block, which then fails the comparison with the
// tool's output.
juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A command added to the tool has to be added here too, or its line in the general help and its
// own help go unchecked.
const char* const commandNames[] = { "render", "analyze", "preset", "phrase", "export-phrase", "gallery", "state", "snapshot" };
} // namespace

TEST (CommandLine, VersionAndEveryCommandsHelpStateTheExitStatuses)
{
    const auto version = thudsmith ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (text (version.standardOutput), "thudsmith 1.0.0\n");

    const auto help = thudsmith ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    // The newline and two spaces before the name and the space after it tie the match to a whole
    // entry, so "export-phrase" can't stand in for "phrase".
    for (const auto* name : commandNames)
        EXPECT_TRUE (text (help.standardOutput).contains (juce::String ("\n  ") + name + " ")) << name;

    for (const auto* name : commandNames)
    {
        // The three ways to ask for help must each succeed and print the same kind of page. Help
        // that was asked for goes to standard output and leaves standard error empty.
        for (const auto& form : { juce::StringArray { name, "--help" }, juce::StringArray { "help", name }, juce::StringArray { name, "-h" } })
        {
            SCOPED_TRACE (form.joinIntoString (" "));
            const auto result = thudsmith (form);
            EXPECT_EQ (result.exitCode, 0);
            EXPECT_TRUE (result.standardError.isEmpty()) << result.standardError;
            const auto out = text (result.standardOutput);
            EXPECT_TRUE (out.startsWith (juce::String ("usage: thudsmith ") + name + " ")) << out;
            EXPECT_TRUE (out.contains ("exit status: 0 success, 1 bad input")) << out;
            EXPECT_TRUE (out.contains ("2 internal failure")) << out;
        }
    }
}

TEST (CommandLine, ExitStatusSaysWhoFailedInOneLineAndNothingReachesStandardOutput)
{
    TempFolder temp;
    juce::WavAudioFormat wavFormat;
    const auto wav = toneFile (wavFormat);
    ASSERT_FALSE (wav.isEmpty());
    // The length of 17 leaves out the terminating zero.
    const juce::MemoryBlock notAudio ("this is not audio", 17);

    // One failing run: what the tool is given, the status it must exit with, and a fragment of the
    // message, so the rest of the wording stays free to change.
    struct Case
    {
        juce::StringArray arguments;
        juce::MemoryBlock input;
        std::map<std::string, std::string> environment;
        int status;
        const char* mentions;
    };
    // Status 1 blames the input and 2 the tool or its surroundings. "analyze -" appears with both:
    // text instead of audio gives 1, while a good WAV with TMPDIR pointing to a missing folder
    // gives 2. Many rows direct the output to "-", so a file begun before the error was noticed
    // would show up on standard output.
    const Case cases[] = {
        { { "frobnicate" }, {}, {}, 1, "unknown command 'frobnicate'" },
        { { "render", "--note", "36", "--set", "kick_tune=500", "-o", "-" }, {}, {}, 1, "outside" },
        { { "render", "--midi", "-", "-o", "-" }, notAudio, {}, 1, "not a readable Standard MIDI File" },
        { { "render", "--midi", "-", "--sample", "-", "-o", "-" }, beatMidi(), {}, 1, "standard input can be read only once" },
        { { "render", "--note", "36", "-o", "-", "--trace-hits", "-" }, {}, {}, 1, "standard output can take only one file" },
        { { "analyze", "-" }, notAudio, {}, 1, "not a readable audio file" },
        { { "state", "decode", "-" }, notAudio, {}, 1, "" },
        { { "preset", "decode", "-" }, notAudio, {}, 1, "container code" },
        { { "export-phrase", "--index", "12", "--midi", "-" }, {}, {}, 1, "--index" },
        // The temporary folder is gone: nothing the user typed is wrong.
        { { "analyze", "-" }, wav, { { "TMPDIR", temp.path ("gone").toStdString() } }, 2, "internal failure" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = thudsmith (c.arguments, c.input, c.environment);
        EXPECT_EQ (result.exitCode, c.status);
        EXPECT_EQ (lineCount (result.standardError), 1) << result.standardError;
        EXPECT_TRUE (result.standardError.startsWith ("thudsmith")) << result.standardError;
        EXPECT_TRUE (result.standardError.contains (c.mentions)) << result.standardError;
        // A program reading from the pipe must not receive part of a file, or an error message in
        // place of one.
        EXPECT_EQ (result.standardOutput.getSize(), 0u) << text (result.standardOutput);
    }

    // No command at all: the overview on standard error, as a usage error.
    const auto bare = thudsmith ({});
    EXPECT_EQ (bare.exitCode, 1);
    EXPECT_TRUE (bare.standardError.contains ("usage: thudsmith <command>"));
    EXPECT_EQ (bare.standardOutput.getSize(), 0u);
}

TEST (CommandLine, DashReadsStandardInputWhereAFileIsRead)
{
    TempFolder temp;
    juce::WavAudioFormat wavFormat;
    juce::AiffAudioFormat aiffFormat;
    juce::FlacAudioFormat flacFormat;

    // The same bytes as a file and on standard input give the same answer.
    struct Case
    {
        // The input's path or "-" goes between before and after, because options such as --midi
        // and --sample take the argument that follows them.
        const char* name;
        const char* fileName;
        juce::StringArray before, after;
        juce::MemoryBlock bytes;
    };
    // The state and the preset XML come from one processor with no change in between, so the tool
    // is fed data the plug-in itself produces.
    ThudsmithAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto presetXml = processor.getParameterTree().copyState().createXml()->toString();
    const Case cases[] = {
        { "analyze a WAV", "tone.wav", { "analyze" }, {}, toneFile (wavFormat) },
        { "analyze an AIFF", "tone.aiff", { "analyze" }, { "--start", "5" }, toneFile (aiffFormat) },
        { "analyze a FLAC", "tone.flac", { "analyze" }, {}, toneFile (flacFormat) },
        { "decode a state", "state.bin", { "state", "decode" }, {}, state },
        { "render a MIDI file", "beat.mid", { "render", "--tempo", "100", "--play-from", "0", "--midi" }, { "-o", "-" }, beatMidi() },
        { "render with a sample",
          "tone.wav",
          { "render", "--note", "36", "--seconds", "0.3", "--set", "sample_graft=40", "--sample" },
          { "-o", "-" },
          toneFile (wavFormat) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Empty input would prove nothing here, and saving it would remove the file.
        ASSERT_FALSE (c.bytes.isEmpty());
        const auto file = temp.file (c.fileName);
        ASSERT_TRUE (save (file, c.bytes));
        auto withFile = c.before, withDash = c.before;
        withFile.add (file.getFullPathName());
        withDash.add ("-");
        withFile.addArray (c.after);
        withDash.addArray (c.after);

        const auto fromFile = thudsmith (withFile);
        const auto fromInput = thudsmith (withDash, c.bytes);
        ASSERT_EQ (fromFile.exitCode, 0) << fromFile.standardError;
        ASSERT_EQ (fromInput.exitCode, 0) << fromInput.standardError;
        EXPECT_GT (fromInput.standardOutput.getSize(), 0u);
        // Byte equality also means that the answer can't depend on the input's name, and that two
        // runs with the same input must give the same result. The size check before it rules out
        // two empty outputs passing as equal.
        EXPECT_TRUE (fromInput.standardOutput == fromFile.standardOutput) << text (fromInput.standardOutput).substring (0, 200);
    }

    // A preset sealed from standard input to standard output opens again from standard input.
    const auto sealed = thudsmith ({ "preset", "encode", "-", "-" }, juce::MemoryBlock (presetXml.toRawUTF8(), presetXml.getNumBytesAsUTF8()));
    ASSERT_EQ (sealed.exitCode, 0) << sealed.standardError;
    // The sealed preset takes up standard output, so the message has to go to standard error or it
    // would corrupt the file.
    EXPECT_TRUE (sealed.standardError.contains ("wrote: standard output")) << sealed.standardError;
    EXPECT_EQ (juce::String (static_cast<const char*> (sealed.standardOutput.getData()), 4), "BKPK");
    const auto opened = thudsmith ({ "preset", "decode", "-" }, sealed.standardOutput);
    ASSERT_EQ (opened.exitCode, 0) << opened.standardError;
    auto reopened = juce::parseXML (text (opened.standardOutput));
    ASSERT_NE (reopened, nullptr);
    // The number of children and one parameter's value are compared, not the text, so a different
    // layout of the XML does not fail the test.
    EXPECT_EQ (reopened->getNumChildElements(), juce::parseXML (presetXml)->getNumChildElements());
    EXPECT_EQ (reopened->getChildByAttribute ("id", "kick_tune")->getDoubleAttribute ("value"),
               juce::parseXML (presetXml)->getChildByAttribute ("id", "kick_tune")->getDoubleAttribute ("value"));
}

// Each command runs twice, once into a file and once with "-" in its place, and both runs must
// produce identical bytes. That relies on rendering and phrase export being repeatable from one
// process to the next.
TEST (CommandLine, DashOWritesTheFileToStandardOutputAndMessagesToStandardError)
{
    TempFolder temp;
    struct Case
    {
        const char* name;
        juce::StringArray arguments; ///< with OUT where the output goes
        const char* magic;
    };
    const Case cases[] = {
        { "render", { "render", "--note", "36", "--seconds", "0.4", "--bits", "24", "-o", "OUT" }, "RIFF" },
        { "export-phrase as MIDI", { "export-phrase", "--index", "4", "--seed", "77", "--midi", "OUT" }, "MThd" },
        { "export-phrase as WAV", { "export-phrase", "--index", "1", "--tempo", "140", "--wav", "OUT" }, "RIFF" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto toFile = c.arguments, toOutput = c.arguments;
        // The name has no extension, as in "export-phrase-as-MIDI", so the format has to follow
        // from the command and its options.
        const auto file = temp.file (juce::String (c.name).replace (" ", "-"));
        // Every case must contain OUT as an argument of its own, since the index found here is
        // used without a check.
        toFile.set (toFile.indexOf ("OUT"), file.getFullPathName());
        toOutput.set (toOutput.indexOf ("OUT"), "-");

        const auto written = thudsmith (toFile);
        ASSERT_EQ (written.exitCode, 0) << written.standardError;
        const auto piped = thudsmith (toOutput);
        ASSERT_EQ (piped.exitCode, 0) << piped.standardError;

        // The first four bytes identify the format: RIFF opens a WAV file and MThd a Standard MIDI
        // File.
        EXPECT_EQ (juce::String (static_cast<const char*> (piped.standardOutput.getData()), 4), c.magic);
        EXPECT_TRUE (piped.standardOutput == load (file)) << "the bytes on standard output are the file's";
        EXPECT_TRUE (piped.standardError.contains ("wrote")) << "messages moved to standard error: " << piped.standardError;
    }
}

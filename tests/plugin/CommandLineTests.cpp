// The command-line tool as a Unix tool: --version, --help for every command, exit statuses that say
// who failed, "-" for standard input and standard output. Run as a shell runs it, with its streams
// kept apart.
#include "support/ProcessRunner.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"

#include "core/ThudsmithAudioProcessor.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cmath>
#include <numbers>
#include <thread>

namespace
{
using td::test::ProcessResult;
using td::test::TempFolder;

// The tool's path goes first and the arguments follow as separate list entries, so an argument
// with spaces or an empty one needs no quoting here. Leaving out the input gives the tool an empty
// block; leaving out the environment passes an empty map.
ProcessResult thudsmith (const juce::StringArray& arguments, const juce::MemoryBlock& input = {},
                         const std::map<std::string, std::string>& environment = {})
{
    juce::StringArray command { THUDSMITH_CLI_PATH };
    command.addArray (arguments);
    return td::test::runProcess (command, input, environment);
}

// Reads the captured bytes as UTF-8. Use it for text output only; the tests on binary output
// compare the memory blocks themselves.
juce::String text (const juce::MemoryBlock& bytes)
{
    return bytes.toString();
}

// The trailing newline is trimmed first, so "error\n" counts as 1 and not as 2. Empty text counts
// as 0, so a check for exactly one line also demands that there is a message at all.
int lineCount (const juce::String& s)
{
    return juce::StringArray::fromLines (s.trimEnd()).size();
}

/** A short decaying 60 Hz tone, mono at 48 kHz, in the given format. */
juce::MemoryBlock toneFile (juce::AudioFormat& format)
{
    // 9600 samples are 0.2 s at 48 kHz. The envelope falls by a factor of e every 2400 samples (50
    // ms), so it ends near 0.7 * e^-4, about 0.013, and the peak stays below full scale, which
    // 16-bit samples hold without clipping.
    juce::AudioBuffer<float> audio (1, 9600);
    for (int n = 0; n < audio.getNumSamples(); ++n)
        audio.setSample (0, n, static_cast<float> (0.7 * std::exp (-n / 2400.0) * std::sin (2.0 * std::numbers::pi * 60.0 * n / 48000.0)));
    // The inner scope matters: destroying the writer completes the file's header, and destroying
    // its stream trims the block to the bytes really written. Returning from inside the scope
    // would hand out an unfinished file.
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        // An empty block tells the caller that the format could not make a writer, so the tests
        // assert that it is not empty before using it. Up to this point the unique_ptr still owns
        // the stream and deletes it.
        if (writer == nullptr)
            return {};
        // A writer that was created owns the stream from here on, so the unique_ptr has to let go
        // of it or it would be deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

juce::MemoryBlock beatMidi()
{
    // Two note-ons half a quarter note apart: 48 of 96 ticks. There is no tempo event, so a reader
    // falls back on the MIDI default of 120 BPM unless told otherwise. The casts to uint8 choose
    // the overload with a 0 .. 127 velocity over the one with a float.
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

bool save (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

// The result of the read is dropped, so a missing or unreadable file comes back as an empty block
// and shows up in the caller's comparison. On a named pipe this blocks until the writing side has
// closed it.
juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// The help test walks this list, so a command added to the tool is covered only once its name is
// added here. Each name must be exactly what the user types, since it is also passed as an
// argument.
const char* const commandNames[] = { "render", "params", "analyze", "preset", "phrase", "export-phrase", "gallery", "state", "snapshot", "match" };
} // namespace

TEST (CommandLine, VersionAndEveryCommandsHelpStateTheExitStatuses)
{
    const auto version = thudsmith ({ "--version" });
    // The next check compares the whole output, newline included, so a new version number has to
    // be changed here as well.
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (text (version.standardOutput), "thudsmith 1.0.0\n");

    const auto help = thudsmith ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    // The newline, the two spaces before and the space after the name pin it to the start of its
    // own indented row; the name inside another command's description does not count.
    for (const auto* name : commandNames)
        EXPECT_TRUE (text (help.standardOutput).contains (juce::String ("\n  ") + name + " ")) << name;

    // Every command's help at once, as the manual page is made of it.
    const auto all = thudsmith ({ "--help-all" });
    EXPECT_EQ (all.exitCode, 0);
    for (const auto* name : commandNames)
    {
        EXPECT_TRUE (text (all.standardOutput).contains (juce::String ("\n") + name + " command:\n  usage: thudsmith " + name + " ")) << name;
        // The summary is cut out of the command's own help: the text between the first blank line
        // and the next line end. From "usage: ...\n\nSummary\nmore" it takes "Summary", which must
        // stand as an indented line of its own in the combined help, so the two texts cannot drift
        // apart.
        EXPECT_TRUE (text (all.standardOutput)
                         .contains (juce::String ("\n  ")
                                    + text (thudsmith ({ name, "--help" }).standardOutput)
                                          .fromFirstOccurrenceOf ("\n\n", false, false)
                                          .upToFirstOccurrenceOf ("\n", false, false)
                                    + "\n"))
            << name << ": its summary";
    }

    for (const auto* name : commandNames)
    {
        // Three ways to ask for the same help. Help that was asked for is a success: it goes to
        // standard output with status 0 and leaves standard error empty, unlike the call without a
        // command tested further down, which is a usage error.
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
    // The last case needs a good WAV. With an empty one the tool could fail over its input, and
    // the case would no longer show a failure that is not the user's.
    ASSERT_FALSE (wav.isEmpty());
    // 17 is the length of the text without its terminating zero.
    const juce::MemoryBlock notAudio ("this is not audio", 17);

    struct Case
    {
        // One run of the tool: what it is given, the status it must end with and a piece of text
        // its message must contain.
        juce::StringArray arguments;
        juce::MemoryBlock input;
        std::map<std::string, std::string> environment;
        int status;
        const char* mentions;
    };
    // Status 1 stands for a mistake in the arguments or the input, status 2 for a failure the user
    // did not cause. The last case analyzes the same kind of tone that the next test analyzes with
    // status 0; only TMPDIR differs, pointing to a folder that was never made.
    const Case cases[] = {
        { { "frobnicate" }, {}, {}, 1, "unknown command 'frobnicate'" },
        { { "render", "--note", "36", "--set", "kick_tune=500", "-o", "-" }, {}, {}, 1, "outside" },
        { { "render", "--midi", "-", "-o", "-" }, notAudio, {}, 1, "not a readable Standard MIDI File" },
        { { "render", "--midi", "-", "--sample", "-", "-o", "-" }, beatMidi(), {}, 1, "standard input can be read only once" },
        { { "render", "--note", "36", "-o", "-", "--trace-hits", "-" }, {}, {}, 1, "standard output can take only one file" },
        { { "analyze", "-" }, notAudio, {}, 1, "not a readable audio file (not audio any basic format reads, or damaged)" },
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
        // Many of these cases ask for output on "-". A failed run must not write even part of a
        // file there, since the next program in a pipe would take it for data.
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
        const char* name;
        const char* fileName;
        // The arguments on either side of the input: the loop puts the file's path or "-" between
        // them, so both runs differ in that one argument only.
        juce::StringArray before, after;
        juce::MemoryBlock bytes;
    };
    // The state and the preset XML come from a processor living in the test itself, so the tool is
    // tested against what the plugin's own code writes and not against stored files.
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
        // An empty block here means that a format could not write its file; stop before comparing
        // two runs on nothing.
        ASSERT_FALSE (c.bytes.isEmpty());
        const auto file = temp.file (c.fileName);
        ASSERT_TRUE (save (file, c.bytes));
        // Both command lines start as copies of the same arguments. The order of the adds below
        // matters, since the input has to follow the option that takes it, such as --midi or
        // --sample.
        auto withFile = c.before, withDash = c.before;
        withFile.add (file.getFullPathName());
        withDash.add ("-");
        withFile.addArray (c.after);
        withDash.addArray (c.after);

        const auto fromFile = thudsmith (withFile);
        const auto fromInput = thudsmith (withDash, c.bytes);
        ASSERT_EQ (fromFile.exitCode, 0) << fromFile.standardError;
        ASSERT_EQ (fromInput.exitCode, 0) << fromInput.standardError;
        // Without this, two runs that both printed nothing would pass as equal.
        EXPECT_GT (fromInput.standardOutput.getSize(), 0u);
        EXPECT_TRUE (fromInput.standardOutput == fromFile.standardOutput) << text (fromInput.standardOutput).substring (0, 200);
    }

    // A preset sealed from standard input to standard output opens again from standard input.
    const auto sealed = thudsmith ({ "preset", "encode", "-", "-" }, juce::MemoryBlock (presetXml.toRawUTF8(), presetXml.getNumBytesAsUTF8()));
    ASSERT_EQ (sealed.exitCode, 0) << sealed.standardError;
    EXPECT_TRUE (sealed.standardError.contains ("wrote: standard output")) << sealed.standardError;
    // The first four bytes mark the sealed container; comparing them shows that this is no longer
    // the plain XML that went in.
    EXPECT_EQ (juce::String (static_cast<const char*> (sealed.standardOutput.getData()), 4), "BKPK");
    const auto opened = thudsmith ({ "preset", "decode", "-" }, sealed.standardOutput);
    ASSERT_EQ (opened.exitCode, 0) << opened.standardError;
    auto reopened = juce::parseXML (text (opened.standardOutput));
    // Text that does not parse gives a null pointer, which the checks below would dereference.
    ASSERT_NE (reopened, nullptr);
    // The round trip is judged by the number of child elements and one parameter's exact value,
    // not by the XML text, so a different layout of the same tree still passes.
    EXPECT_EQ (reopened->getNumChildElements(), juce::parseXML (presetXml)->getNumChildElements());
    EXPECT_EQ (reopened->getChildByAttribute ("id", "kick_tune")->getDoubleAttribute ("value"),
               juce::parseXML (presetXml)->getChildByAttribute ("id", "kick_tune")->getDoubleAttribute ("value"));
}

TEST (CommandLine, DashOWritesTheFileToStandardOutputAndMessagesToStandardError)
{
    TempFolder temp;
    struct Case
    {
        const char* name;
        juce::StringArray arguments; ///< with OUT where the output goes
        const char* magic;
    };
    // Each argument list holds OUT as an entry of its own, because the loop looks for an entry
    // equal to it and replaces that one. The two runs of a case are compared byte for byte, so a
    // command listed here must give the same output every time for the same arguments.
    const Case cases[] = {
        { "render", { "render", "--note", "36", "--seconds", "0.4", "--bits", "24", "-o", "OUT" }, "RIFF" },
        { "export-phrase as MIDI", { "export-phrase", "--index", "4", "--seed", "77", "--midi", "OUT" }, "MThd" },
        { "export-phrase as WAV", { "export-phrase", "--index", "1", "--tempo", "140", "--wav", "OUT" }, "RIFF" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto toFile = c.arguments, toOutput = c.arguments;
        // The file name is the case's name with dashes for spaces, such as
        // "export-phrase-as-MIDI". It has no extension, so the format has to follow from the
        // option and not from the name.
        const auto file = temp.file (juce::String (c.name).replace (" ", "-"));
        toFile.set (toFile.indexOf ("OUT"), file.getFullPathName());
        toOutput.set (toOutput.indexOf ("OUT"), "-");

        const auto written = thudsmith (toFile);
        ASSERT_EQ (written.exitCode, 0) << written.standardError;
        const auto piped = thudsmith (toOutput);
        ASSERT_EQ (piped.exitCode, 0) << piped.standardError;

        EXPECT_EQ (juce::String (static_cast<const char*> (piped.standardOutput.getData()), 4), c.magic);
        EXPECT_TRUE (piped.standardOutput == load (file)) << "the bytes on standard output are the file's";
        EXPECT_TRUE (piped.standardError.contains ("wrote")) << "messages moved to standard error: " << piped.standardError;
    }
}

namespace
{
/** A MIDI file with a tempo event and a main-foot note on every beat, 96 ticks per quarter. */
juce::MemoryBlock beatsAtTempo (double bpm, int beats)
{
    juce::MidiMessageSequence track;
    // MIDI stores a tempo as whole microseconds per quarter note: 120 BPM is 500000, and 124 BPM
    // is 483870.97, stored as 483871. It is rounded, as cutting it off would make the tempo
    // slightly too fast.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (static_cast<int> (std::lround (60'000'000.0 / bpm))), 0.0);
    for (int beat = 0; beat < beats; ++beat)
        track.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), beat * 96.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    file.addTrack (track);
    juce::MemoryOutputStream stream;
    file.writeTo (stream);
    return stream.getMemoryBlock();
}

juce::AudioBuffer<float> readWav (const juce::MemoryBlock& bytes)
{
    juce::WavAudioFormat wav;
    // The reader owns the stream once it is made; the final true has the stream deleted when
    // opening fails, so nothing leaks either way. The stream reads the caller's bytes without
    // copying them, which works because the reader is gone before this function returns.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** The "key":value numbers of every line of a hit trace. */
std::vector<juce::int64> traceField (const juce::String& trace, const juce::String& key)
{
    // This is a plain text search, not a JSON parser. The opening quote is part of what is
    // searched for, so "time" does not match inside "nominalTime". The number is read up to the
    // first character that is not a digit, and a line without the key adds 0, so the result has
    // one entry for each line.
    std::vector<juce::int64> values;
    for (const auto& line : juce::StringArray::fromLines (trace.trim()))
        values.push_back (line.fromFirstOccurrenceOf ("\"" + key + "\":", false, false).getLargeIntValue());
    return values;
}

// Uses lstat and not stat, so a link reports itself and not its target; the link checks below
// depend on that. A path that does not exist gives 0, which matches none of the S_IS tests.
unsigned modeOf (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<unsigned> (info.st_mode) : 0u;
}

/** The names in a folder, links and special files included. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
        names.add (juce::String (entry.path().filename().string()));
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    // The sort is case-sensitive, and the expected lists below are written in that order.
    names.sort (false);
    return names;
}

/** Every command that writes a file, each given the path as its output. */
struct Writer
{
    const char* name;
    juce::StringArray arguments; ///< OUT stands for the path
    const char* magic;           ///< what the written bytes start with
};

// The tests below run every entry, so a new command that writes a file gets all the path checks by
// being added here. The --trace-hits entry sends its audio to standard output, so the trace is the
// only thing written to the path. In "\x89PNG" the escape ends before the P, which is not a hex
// digit.
std::vector<Writer> writers()
{
    return {
        { "render", { "render", "--note", "36", "--seconds", "0.1", "-o", "OUT" }, "RIFF" },
        { "render --trace-hits", { "render", "--note", "36", "--seconds", "0.1", "-o", "-", "--trace-hits", "OUT" }, "{\"note\":36" },
        { "export-phrase --midi", { "export-phrase", "--index", "0", "--midi", "OUT" }, "MThd" },
        { "gallery", { "gallery", "--scale", "0.25", "-o", "OUT" }, "\x89PNG" },
    };
}

ProcessResult runWriter (const Writer& w, const juce::String& path)
{
    // Works on a copy, since the same entry is run again with other paths.
    auto arguments = w.arguments;
    arguments.set (arguments.indexOf ("OUT"), path);
    return thudsmith (arguments);
}

bool startsWith (const juce::MemoryBlock& bytes, const char* magic)
{
    const auto length = std::strlen (magic);
    // The length is checked first so that output shorter than the magic is a mismatch and not a
    // read past its end. The magic is measured with strlen, so it cannot contain a zero byte.
    return bytes.getSize() >= length && std::memcmp (bytes.getData(), magic, length) == 0;
}
} // namespace

// Every output follows what stands at its path: a link is followed, a pipe or a device is written
// into and stays what it was, a read-only file is refused and kept, a replaced file keeps its
// mode; nothing is left behind in the folder.
TEST (CommandLine, OutputsFollowWhatStandsAtThePath)
{
    for (const auto& w : writers())
    {
        SCOPED_TRACE (w.name);
        // A fresh folder for each writer, so that the listing at the end shows exactly what this
        // one left behind.
        TempFolder temp;

        // A link: its target gets the bytes, the link stays a link.
        ASSERT_TRUE (save (temp.file ("real"), juce::MemoryBlock ("old", 3)));
        // The target is a relative name, which is resolved from the folder the link is in and not
        // from the tool's working directory. A tool that resolves links itself has to do the same.
        ASSERT_TRUE (td::test::makeSymlink (temp.file ("link"), "real"));
        auto result = runWriter (w, temp.path ("link"));
        ASSERT_EQ (result.exitCode, 0) << result.standardError;
        EXPECT_TRUE (S_ISLNK (modeOf (temp.file ("link"))));
        EXPECT_TRUE (startsWith (load (temp.file ("real")), w.magic));

        // A link to a file not yet there: the file is made where the link points.
        ASSERT_TRUE (td::test::makeSymlink (temp.file ("dangling"), "made-by-link"));
        result = runWriter (w, temp.path ("dangling"));
        ASSERT_EQ (result.exitCode, 0) << result.standardError;
        EXPECT_TRUE (S_ISLNK (modeOf (temp.file ("dangling"))));
        EXPECT_TRUE (startsWith (load (temp.file ("made-by-link")), w.magic));

        // A named pipe: its reader gets the bytes; it stays a pipe.
        ASSERT_TRUE (td::test::makeFifo (temp.file ("pipe")));
        juce::MemoryBlock fromPipe;
        {
            // Opening a pipe blocks until the other end is opened too. The reader therefore runs
            // on its own thread, and the watchdog is set up before it, with a limit of 60 seconds,
            // because a tool that never opened the pipe would otherwise leave the join below
            // waiting forever.
            td::test::PipeWatchdog watchdog ({ temp.file ("pipe") }, std::chrono::seconds (60));
            std::thread reader ([&] { fromPipe = load (temp.file ("pipe")); });
            result = runWriter (w, temp.path ("pipe"));
            // The thread fills fromPipe by reference, so it may be looked at only after the join.
            reader.join();
            EXPECT_TRUE (watchdog.finish()) << "nothing opened the pipe";
        }
        ASSERT_EQ (result.exitCode, 0) << result.standardError;
        EXPECT_TRUE (S_ISFIFO (modeOf (temp.file ("pipe"))));
        EXPECT_TRUE (startsWith (fromPipe, w.magic));

        // A file the user may read but not change: refused with the reason, kept as it was.
        ASSERT_TRUE (save (temp.file ("locked"), juce::MemoryBlock ("keep", 4)));
        // Root can open a file for writing whatever its mode says, so when the tests run as root
        // the refusal has to come from looking at the mode, not from a failed open.
        ASSERT_EQ (::chmod (temp.path ("locked").toRawUTF8(), 0444), 0);
        result = runWriter (w, temp.path ("locked"));
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.standardError.contains ("read-only (mode 0444)")) << result.standardError;
        EXPECT_EQ (lineCount (result.standardError), 1);
        EXPECT_EQ (load (temp.file ("locked")).toString(), "keep");
        // The mask drops the file type bits and keeps the permission bits.
        EXPECT_EQ (modeOf (temp.file ("locked")) & 07777, 0444u);

        // A replaced file keeps its mode.
        ASSERT_TRUE (save (temp.file ("private"), juce::MemoryBlock ("old", 3)));
        // Under the usual umask of 022 a new file gets 0644, so a replacement that did not take
        // over the old mode would show up as a difference from 0640.
        ASSERT_EQ (::chmod (temp.path ("private").toRawUTF8(), 0640), 0);
        result = runWriter (w, temp.path ("private"));
        ASSERT_EQ (result.exitCode, 0) << result.standardError;
        EXPECT_EQ (modeOf (temp.file ("private")) & 07777, 0640u);
        EXPECT_TRUE (startsWith (load (temp.file ("private")), w.magic));

        // A device that fails every write: the reason, not a regular file in its place.
        result = runWriter (w, "/dev/full");
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.standardError.contains ("no space left")) << result.standardError;
        EXPECT_TRUE (S_ISCHR (modeOf (juce::File ("/dev/full"))));

        // The whole listing is compared, so a leftover temporary file of any name fails here.
        // "made-by-link" is the one name the tool itself adds; the test made the others.
        EXPECT_EQ (namesIn (temp.folder), (juce::StringArray { "dangling", "link", "locked", "made-by-link", "pipe", "private", "real" }))
            << "no temporary file is left behind";
    }
}

TEST (CommandLine, ACharacterDeviceStaysADevice)
{
    TempFolder temp;
    // A private copy of /dev/null: only root may make one.
    const auto device = temp.file ("null");
    // Major 1, minor 3 is the null device on Linux. A node in the temporary folder can be lost
    // without harm to the system, unlike the real /dev/null. When it cannot be made, the test is
    // skipped and not failed.
    if (::mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) != 0)
        GTEST_SKIP() << "mknod needs root: the character-device case runs only as root (here: /dev/full above covers writing into a device)";

    // All writers use the same node in turn, so each one also starts from what the previous one
    // left.
    for (const auto& w : writers())
    {
        SCOPED_TRACE (w.name);
        const auto result = runWriter (w, device.getFullPathName());
        ASSERT_EQ (result.exitCode, 0) << result.standardError;
        EXPECT_TRUE (S_ISCHR (modeOf (device)));
        EXPECT_EQ (namesIn (temp.folder), juce::StringArray { "null" });
    }
}

// Without --seconds a render lasts as long as its sound: a long kick is not cut off, and the file
// ends with exactly 100 ms below -100 dBFS.
TEST (CommandLine, RenderEndsOnceTheSoundHasDiedAway)
{
    // -100 dBFS as a sample value: 10^(-100/20) = 0.00001.
    const float quiet = std::pow (10.0f, -100.0f / 20.0f);
    const int hold = 4800; // 100 ms at 48 kHz
    struct Case
    {
        const char* name;
        juce::StringArray settings;
        double atLeastSeconds;
    };
    const Case cases[] = {
        { "factory sound", {}, 0.3 },
        { "2 s decay with the room", { "--set", "kick_decay=2000", "--set", "room_mix=40" }, 2.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray arguments { "render", "--note", "C1", "-o", "-" };
        arguments.addArray (c.settings);
        const auto result = thudsmith (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.standardError;
        EXPECT_TRUE (result.standardError.contains ("ended 100 ms below -100 dBFS")) << result.standardError;
        const auto audio = readWav (result.standardOutput);
        const int n = audio.getNumSamples();
        // The checks below look at the last 4800 samples and the one before them, so the file has
        // to be longer than that for their start positions not to be negative.
        ASSERT_GT (n, hold);
        EXPECT_GT (n, c.atLeastSeconds * 48000.0);
        // Shows that the render ended by itself well within 30 s, and did not run on with a tail
        // that never falls below the threshold.
        EXPECT_LT (n, 30 * 48000);
        EXPECT_LT (audio.getMagnitude (n - hold, hold), quiet) << "the last 100 ms are below -100 dBFS";
        // This is the single sample just before the quiet stretch. For n = 20000, samples 15200 to
        // 19999 must be quiet and sample 15199 must not be; if it were, the render could have
        // ended at least one sample earlier.
        EXPECT_GE (audio.getMagnitude (n - hold - 1, 1), quiet) << "and the render stopped as soon as they were";
    }

    // --seconds still sets the length exactly.
    const auto fixed = thudsmith ({ "render", "--note", "36", "--seconds", "0.25", "-o", "-" });
    // 0.25 s at 48 kHz is 12000 samples, with no wait for the sound to die away.
    ASSERT_EQ (fixed.exitCode, 0) << fixed.standardError;
    EXPECT_EQ (readWav (fixed.standardOutput).getNumSamples(), 12000);
}

// A one-shot holds its whole hit. STUDIO's latency lets FLUX move a hit ahead of its note; the
// compensated file starts on the note, or on the hit where that begins earlier, and from there it
// is the file with the latency kept, sample for sample.
TEST (CommandLine, AOneShotStartsWithItsWholeHit)
{
    const int latency = 576; // STUDIO's 12 ms at 48 kHz
    struct Case
    {
        const char* name;
        juce::StringArray settings;
        bool studio;
    };
    // The first two cases depend on where FLUX happens to put the hit for their seeds. The two
    // flags below check that one hit still comes early and one late; if a change to the timing
    // breaks that, choose other seeds and keep the flags.
    const Case cases[] = {
        { "STUDIO, the factory FLUX (this hit ahead of its note)", {}, true },
        { "STUDIO, the hit late (another seed)", { "--set", "global_seed=7" }, true },
        { "STUDIO, no FLUX", { "--set", "flux=0" }, true },
        { "LIVE", { "--set", "timing_mode=live" }, false },
    };
    bool sawEarlyHit = false, sawLateHit = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray arguments { "render", "--note", "36", "--seconds", "0.3", "-o", "-" };
        arguments.addArray (c.settings);
        auto keptArguments = arguments;
        keptArguments.add ("--keep-latency");
        // The same render twice; the one with --keep-latency is the reference in which nothing has
        // been cut from the start.
        const auto compensated = thudsmith (arguments), kept = thudsmith (keptArguments);
        ASSERT_EQ (compensated.exitCode, 0) << compensated.standardError;
        ASSERT_EQ (kept.exitCode, 0) << kept.standardError;
        const auto file = readWav (compensated.standardOutput), reference = readWav (kept.standardOutput);
        ASSERT_EQ (file.getNumSamples(), 14400) << "--seconds still sets the length";
        ASSERT_EQ (reference.getNumSamples(), 14400);

        // Everything before the hit is exactly zero, so the first nonzero sample on the first
        // channel marks its start. In a silent file the count ends at the file's length.
        int hit = 0; // where the hit begins in the file with the latency kept
        while (hit < reference.getNumSamples() && reference.getSample (0, hit) == 0.0f)
            ++hit;
        // In STUDIO the cut is the latency, or less when the hit begins sooner. A hit at sample
        // 500 gives a start of 500, so nothing of it is lost; a hit at 650 gives 576 and keeps 74
        // samples of silence before it. LIVE has nothing to cut.
        const int start = c.studio ? std::min (hit, latency) : 0;
        sawEarlyHit = sawEarlyHit || (c.studio && hit < latency);
        sawLateHit = sawLateHit || (c.studio && hit > latency);
        float largestDifference = 0.0f;
        // Both files are 14400 samples long, but the compensated one begins later in the sound and
        // so ends later too. Only the overlap can be compared: with a start of 576 that is 13824
        // samples.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < reference.getNumSamples() - start; ++i)
                largestDifference = std::max (largestDifference, std::abs (file.getSample (ch, i) - reference.getSample (ch, start + i)));
        EXPECT_EQ (largestDifference, 0.0f) << "the file is the kept-latency render from sample " << start;
        // The note about an early hit must appear exactly when the hit was early; a hit right on
        // the latency counts as neither early nor late.
        EXPECT_EQ (compensated.standardError.contains ("ahead of its note"), c.studio && hit < latency) << compensated.standardError;
    }
    EXPECT_TRUE (sawEarlyHit) << "one case has FLUX move the hit ahead of its note";
    EXPECT_TRUE (sawLateHit) << "and one behind it";
}

// One tempo for the notes of a MIDI file and for the play head: --tempo moves both, as a DAW
// importing the file into a project at that tempo does; without it the file's own tempo holds.
TEST (CommandLine, TempoIsTheSongsTempoForMidiNotesAndPlayHeadAlike)
{
    TempFolder temp;
    ASSERT_TRUE (save (temp.file ("at120.mid"), beatsAtTempo (120.0, 4)));
    ASSERT_TRUE (save (temp.file ("at124.mid"), beatsAtTempo (124.0, 4)));
    // Each call overwrites the same out.wav; only the hit trace on standard output and the
    // messages on standard error are compared.
    const auto render = [&] (const juce::StringArray& extra)
    {
        juce::StringArray arguments { "render", "--play-from", "0", "--trace-hits", "-", "-o", temp.path ("out.wav") };
        arguments.addArray (extra);
        return thudsmith (arguments);
    };

    // The first two should be the same song, reached once by overriding the file's 120 BPM and
    // once from a file that is at 124 BPM. The third shows that the file's own tempo holds when
    // --tempo is not given.
    const auto moved = render ({ "--midi", temp.path ("at120.mid"), "--tempo", "124" });
    const auto native = render ({ "--midi", temp.path ("at124.mid") });
    const auto own = render ({ "--midi", temp.path ("at120.mid") });
    for (const auto* r : { &moved, &native, &own })
        ASSERT_EQ (r->exitCode, 0) << r->standardError;

    const auto movedTimes = traceField (text (moved.standardOutput), "nominalTime");
    ASSERT_EQ (movedTimes.size(), 4u);
    for (int beat = 0; beat < 4; ++beat)
    {
        // Times are in samples at 48 kHz. At 124 BPM beat 1 falls at 23225.8, rounded to 23226,
        // and beat 3 at 69677.4, rounded to 69677. Each beat is computed from the start, so
        // rounding errors do not add up. At 120 BPM a beat is exactly 24000 samples.
        EXPECT_EQ (movedTimes[static_cast<size_t> (beat)], std::llround (beat * 60.0 / 124.0 * 48000.0)) << beat;
        EXPECT_EQ (traceField (text (own.standardOutput), "nominalTime")[static_cast<size_t> (beat)], beat * 24000) << beat;
    }
    // Hits and their variation are those of a song at 124 BPM, whichever way the tempo came.
    EXPECT_EQ (text (moved.standardOutput), text (native.standardOutput));
    EXPECT_TRUE (moved.standardError.contains ("tempo: 124.00 BPM (from --tempo)")) << moved.standardError;
    EXPECT_TRUE (native.standardError.contains ("tempo: 124.00 BPM (the MIDI file's")) << native.standardError;
}

// The parameters can be found from the command line, and --set, --note and --preset take what a
// user reads there or in preset list.
TEST (CommandLine, ParametersNotesAndPresetsByTheirNames)
{
    const auto listed = thudsmith ({ "params" });
    ASSERT_EQ (listed.exitCode, 0) << listed.standardError;
    const auto lines = juce::StringArray::fromLines (text (listed.standardOutput).trim());
    // One row for each parameter and one line above them. The output is trimmed first so that its
    // last newline does not add a line.
    ASSERT_EQ (static_cast<size_t> (lines.size()), td::params::table.size() + 1);
    for (const auto& spec : td::params::table)
    {
        const auto id = juce::String (spec.id.data(), spec.id.size());
        // The space after the id keeps it from matching a longer id that starts with the same
        // letters.
        const auto row = std::find_if (lines.begin(), lines.end(), [&] (const juce::String& l) { return l.startsWith (id + " "); });
        ASSERT_NE (row, lines.end()) << id;
        EXPECT_TRUE (row->contains (juce::String (spec.name.data(), spec.name.size()))) << *row;
    }
    // The result of the search is used without a check, so the id has to be one from the table;
    // the loop above has already found a row for each of those.
    const auto rowOf = [&] (const char* id)
    { return *std::find_if (lines.begin(), lines.end(), [&] (const juce::String& l) { return l.startsWith (juce::String (id) + " "); }); };
    // Splitting at spaces and dropping the empty pieces makes the check independent of the column
    // widths. The name "Kick Tune" comes out as two tokens for the same reason.
    auto kickTune = juce::StringArray::fromTokens (rowOf ("kick_tune"), " ", "");
    kickTune.removeEmptyStrings();
    EXPECT_EQ (kickTune, (juce::StringArray { "kick_tune", "Kick", "Tune", "float", "30", "..", "120", "55", "Hz" }));
    EXPECT_TRUE (rowOf ("timing_mode").endsWith ("STUDIO, LIVE")) << rowOf ("timing_mode");

    // Same bytes out for a number and a name; choices in any case.
    struct Same
    {
        juce::StringArray a, b;
    };
    // C1 is note 36, so C2 is 48, and both Db2 and c#2 are 49. A preset number counts from 0 and
    // the F names from 1, so 5 and F06 are the same preset. LIVE is the second choice, so its
    // number is 1.
    const Same same[] = {
        { { "--note", "36" }, { "--note", "C1" } },
        { { "--note", "35" }, { "--note", "b0" } },
        { { "--note", "49" }, { "--note", "Db2" } },
        { { "--note", "49" }, { "--note", "c#2" } },
        { { "--note", "36", "--set", "timing_mode=1" }, { "--note", "36", "--set", "timing_mode=live" } },
        { { "--note", "36", "--preset", "5" }, { "--note", "36", "--preset", "F06" } },
    };
    for (const auto& c : same)
    {
        SCOPED_TRACE (c.b.joinIntoString (" "));
        auto a = juce::StringArray { "render", "--seconds", "0.2", "-o", "-" }, b = a;
        a.addArray (c.a);
        b.addArray (c.b);
        const auto first = thudsmith (a), second = thudsmith (b);
        ASSERT_EQ (first.exitCode, 0) << first.standardError;
        ASSERT_EQ (second.exitCode, 0) << second.standardError;
        EXPECT_TRUE (first.standardOutput == second.standardOutput);
    }
    // LIVE by name really is LIVE: no 12 ms delay on the hit.
    const auto live = thudsmith (
        { "render", "--note", "36", "--seconds", "0.1", "--set", "flux=0", "--set", "timing_mode=Live", "--trace-hits", "-", "-o", "/dev/null" });
    ASSERT_EQ (live.exitCode, 0) << live.standardError;
    EXPECT_EQ (traceField (text (live.standardOutput), "time"), std::vector<juce::int64> { 0 });
}

// Each mistake gets a message that says what to do, and a failed command leaves no output file.
TEST (CommandLine, MessagesSayWhatToDoAndFailuresLeaveNoFile)
{
    TempFolder temp;
    // An empty folder to stand in for the user's configuration, so that presets saved on the
    // machine running the tests cannot change the answer for U01.
    TempFolder userPresets;
    juce::WavAudioFormat wavFormat;
    ASSERT_TRUE (save (temp.file ("kick.wav"), toneFile (wavFormat)));
    const auto out = temp.path ("out.wav");
    // Root may write anywhere on a writable file system; /proc/self takes no new files even then.
    const auto closedFolder = temp.file ("closed");
    // Mode 0555 lets the folder be entered and listed but not written to. It stays there for the
    // whole test, which is why "closed" is in each expected listing.
    ASSERT_TRUE (closedFolder.createDirectory());
    ::chmod (closedFolder.getFullPathName().toRawUTF8(), 0555);
    const juce::String unwritable = ::geteuid() == 0 ? juce::String ("/proc/self/out.wav") : closedFolder.getChildFile ("out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        juce::MemoryBlock input;
        const char* mentions;
    };
    // The number cases such as "3-6", "1..5" and "50Hz" begin with a valid number, so a parser
    // that stops at the first odd character would accept them. The last --trace-hits case spells
    // the path of -o in another way, so comparing the two as text is not enough to see that they
    // are the same file.
    const Case cases[] = {
        { { "render", "--note", "36", "-o", temp.folder.getFullPathName() }, {}, "is a folder; give a file name" },
        { { "render", "--note", "36", "-o", "" }, {}, "empty output file name" },
        { { "render", "--note", "36", "-o", temp.path ("missing/out.wav") }, {}, "no such folder" },
        { { "render", "--note", "36", "-o", unwritable }, {}, "permission" },
        { { "render", "--note", "35", "--note", "36", "-o", out }, {}, "--note is given more than once" },
        { { "render", "--bits", "8", "-o", out }, {}, "--bits must be 16, 24 or 32" },
        { { "render", "--note", "36.5", "-o", out }, {}, "not a whole number" },
        { { "render", "--note", "H2", "-o", out }, {}, "not a note; give a number 0 .. 127 or a name" },
        { { "render", "--note", "3-6", "-o", out }, {}, "--note: not a number: '3-6'" },
        { { "render", "--note", "36", "--seconds", "1..5", "-o", out }, {}, "--seconds: not a number: '1..5'" },
        { { "render", "--note", "36", "--set", "kick_tune=50Hz", "-o", out }, {}, "kick_tune: not a number: '50Hz'" },
        { { "render", "--velocity", "100.5", "-o", out }, {}, "not a whole number" },
        { { "render", "--set", "kick_tune=500", "-o", out }, {}, "500 is outside 30 .. 120 Hz" },
        { { "render", "--set", "timing_mode=fast", "-o", out }, {}, "none of STUDIO, LIVE" },
        { { "render", "--preset", "U01", "-o", out }, {}, "no preset U01 (there are no user presets;" },
        { { "render", "--midi", "-", "-o", out }, toneFile (wavFormat), "not a readable Standard MIDI File: standard input" },
        { { "render", "--note", "36", "-o", out, "--trace-hits", temp.path ("missing/hits.jsonl") }, {}, "no such folder" },
        { { "render", "--note", "36", "-o", out, "--trace-hits", out }, {}, "-o and --trace-hits name the same file" },
        { { "render", "--note", "36", "-o", out, "--trace-hits", temp.path ("./out.wav") }, {}, "name the same file" },
        { { "snapshot", "-o", temp.path ("out.bmp") }, {}, "name the file .png or .jpg" },
        { { "state" }, {}, "missing action: decode" },
        { { "phrase" }, {}, "missing --index I (0..11) or --all" },
        { { "phrase", "--all", "--index", "3" }, {}, "give either --index or --all, not both" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = thudsmith (c.arguments, c.input, { { "XDG_CONFIG_HOME", userPresets.folder.getFullPathName().toStdString() } });
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_EQ (lineCount (result.standardError), 1) << result.standardError;
        EXPECT_TRUE (result.standardError.contains (c.mentions)) << result.standardError;
        EXPECT_FALSE (result.standardError.contains ("/tmp/") && c.input.getSize() > 0) << "standard input is not a temporary file";
        // The folder is listed after each case, so a file that was opened before the mistake was
        // found shows up at the case that left it.
        EXPECT_EQ (namesIn (temp.folder), (juce::StringArray { "closed", "kick.wav" })) << "no output file";
    }

    // A WAV cut short says so.
    const auto whole = load (temp.file ("kick.wav"));
    // Half of the file still has the whole header, which declares the full length, while the
    // samples stop early. Such a file can be analyzed, so the status is 0 and the cut is reported
    // in the output.
    ASSERT_TRUE (save (temp.file ("cut.wav"), juce::MemoryBlock (whole.getData(), whole.getSize() / 2)));
    const auto cut = thudsmith ({ "analyze", temp.path ("cut.wav") });
    ASSERT_EQ (cut.exitCode, 0) << cut.standardError;
    EXPECT_TRUE (text (cut.standardOutput).contains ("complete: no, the file is cut short")) << text (cut.standardOutput);
    const auto complete = thudsmith ({ "analyze", temp.path ("kick.wav") });
    EXPECT_TRUE (text (complete.standardOutput).contains ("complete: yes\n")) << text (complete.standardOutput);

    // A picture is in the format its name asks for.
    const auto jpeg = thudsmith ({ "gallery", "--scale", "0.25", "-o", temp.path ("kit.jpg") });
    ASSERT_EQ (jpeg.exitCode, 0) << jpeg.standardError;
    // A JPEG starts with the bytes FF D8 FF. The gallery writes a PNG to paths without an
    // extension, as the writers above show, so these bytes prove that the name was taken into
    // account.
    EXPECT_TRUE (startsWith (load (temp.file ("kit.jpg")), "\xff\xd8\xff"));
}

// "-o -" is standard output for the pictures too, and binary data is never poured into a terminal.
TEST (CommandLine, DashIsStandardOutputAndATerminalGetsNoBinary)
{
    // A tool that took "-" for an ordinary name would make a file called that. It must not exist
    // beforehand, or finding it later would prove nothing.
    const auto dashFile = juce::File::getCurrentWorkingDirectory().getChildFile ("-");
    ASSERT_FALSE (dashFile.exists());
    for (const auto& arguments :
         { juce::StringArray { "gallery", "--scale", "0.25", "-o", "-" }, juce::StringArray { "snapshot", "--scale", "0.6", "-o", "-" } })
    {
        SCOPED_TRACE (arguments[0]);
        const auto result = thudsmith (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.standardError;
        EXPECT_TRUE (startsWith (result.standardOutput, "\x89PNG"));
        EXPECT_TRUE (result.standardError.contains ("standard output")) << result.standardError;
        EXPECT_FALSE (dashFile.exists());
    }

    // /dev/stdout is standard output too: the same bytes, the messages on standard error.
    const auto dash = thudsmith ({ "render", "--note", "36", "--seconds", "0.2", "-o", "-" });
    const auto named = thudsmith ({ "render", "--note", "36", "--seconds", "0.2", "-o", "/dev/stdout" });
    ASSERT_EQ (named.exitCode, 0) << named.standardError;
    EXPECT_TRUE (named.standardOutput == dash.standardOutput);
    EXPECT_TRUE (named.standardError.contains ("wrote: standard output")) << named.standardError;

    // Standard output on a terminal (the slave side of a pseudo-terminal).
    const int master = ::posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (master, 0);
    ASSERT_EQ (::grantpt (master), 0);
    ASSERT_EQ (::unlockpt (master), 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
    const juce::String terminal (::ptsname (master));
    for (const auto& arguments : { juce::StringArray { "render", "--note", "36", "--seconds", "0.1", "-o", "-" },
                                   juce::StringArray { "render", "--note", "36", "--seconds", "0.1", "-o", "/dev/stdout" },
                                   juce::StringArray { "gallery", "-o", "-" }, juce::StringArray { "export-phrase", "--index", "0", "--midi", "-" } })
    {
        SCOPED_TRACE (arguments[0]);
        // The shell redirects standard output to the terminal before the tool starts, while
        // standard error still comes back to the test. After -c and its script, the next argument
        // becomes $0, here the tool's path, and the rest become "$@". With exec the tool replaces
        // the shell, so the exit status is the tool's own.
        juce::StringArray command { "/bin/sh", "-c", "exec \"$0\" \"$@\" > " + terminal, THUDSMITH_CLI_PATH };
        command.addArray (arguments);
        const auto result = td::test::runProcess (command);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_EQ (lineCount (result.standardError), 1) << result.standardError;
        EXPECT_TRUE (result.standardError.contains ("not written to a terminal; redirect standard output")) << result.standardError;
    }
    ::fcntl (master, F_SETFL, O_NONBLOCK);
    char buffer[64];
    // Both an end of file (0) and an error (-1) mean that there was nothing to read; a single byte
    // sent to the terminal would give a positive count.
    EXPECT_LE (::read (master, buffer, sizeof (buffer)), 0) << "nothing reached the terminal";
    ::close (master);
}

// Phrase export to real files: MIDI checked byte by byte against the pattern rules, WAV read back,
// and the command-line front end run as a user runs it.
#include "core/OfflineRenderer.h"
#include "core/PhraseExport.h"
#include "core/ThudsmithAudioProcessor.h"
#include "phrase/PhraseGenerator.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

namespace
{
using tdtest::set;

/** A fresh folder that stands in for the user's temporary folder while the test runs. */
struct TemporaryFolderOverride
{
    // The members are initialised before this body runs, so the folder's unique name is known when
    // TMPDIR is pointed at it. Create this object first in a test, before anything looks up the
    // temporary folder.
    TemporaryFolderOverride()
    {
        // The text is copied into a std::string because the pointer from getenv may no longer be
        // valid after setenv changes the variable.
        if (const char* old = std::getenv ("TMPDIR"))
            previous = old;
        folder.createDirectory();
        setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryFolderOverride()
    {
        // The optional tells a variable that was unset from one that was set but empty, so the
        // environment goes back to exactly what it was.
        if (previous)
            setenv ("TMPDIR", previous->c_str(), 1);
        else
            unsetenv ("TMPDIR");
        folder.deleteRecursively();
    }
    // This folder is not created here: the export has to make it, and one test puts a plain file
    // in its place.
    juce::File exportFolder() const { return folder.getChildFile ("THUDSMITH"); }

    juce::File folder = td::test::uniqueTempFolder ("thudsmith-export");
    std::optional<std::string> previous;
};

/** A host that reports only its tempo: no song position, so a stopped transport. */
struct TempoHead final : tdtest::FakePlayHead
{
    TempoHead() { hasPosition = false; }
};

/** Plays one empty block under a play head at bpm, as a host would, and takes the play head away
    again: the export may only use what the block loop read. */
void playOneBlockAt (ThudsmithAudioProcessor& processor, double bpm)
{
    TempoHead head;
    head.bpm = bpm;
    processor.setPlayHead (&head);
    // Preparation must come before the first processBlock. A single block of 64 samples is enough,
    // since the aim is to let the processor read the tempo once.
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // The play head lives on this function's stack, so the processor must let go of it before the
    // function returns.
    processor.setPlayHead (nullptr);
}

// A small Standard MIDI File reader of our own, so the bytes the writer produced are checked
// without going back through the framework.
struct RawEvent
{
    // Counted from the start of the track: the reader adds up the file's delta times.
    int tick;
    std::vector<uint8_t> bytes; // status and data; meta events as FF, type, data
};

struct RawMidi
{
    std::vector<uint8_t> header; // the 14 bytes of "MThd"
    int numTracks = 0;
    std::vector<RawEvent> events;
};

// Walks the file chunk by chunk after the 14-byte header. Problems are reported with EXPECT, so
// reading goes on and the calling test compares whatever was found.
RawMidi readRawMidi (const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    const auto* b = static_cast<const uint8_t*> (data.getData());
    const size_t size = data.getSize();
    RawMidi midi;
    // 14 header bytes and the 8 that open a track chunk are the least a usable file can have.
    // Anything shorter comes back with no header, tracks or events.
    if (size < 22)
        return midi;
    midi.header.assign (b, b + 14);
    size_t p = 14;
    while (p + 8 <= size)
    {
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (b + p), 4), "MTrk");
        // Chunk lengths are stored with the highest byte first: 00 00 01 2C is 256 + 44 = 300
        // bytes.
        const size_t length = (size_t (b[p + 4]) << 24) | (size_t (b[p + 5]) << 16) | (size_t (b[p + 6]) << 8) | b[p + 7];
        const size_t end = p + 8 + length;
        EXPECT_LE (end, size);
        p += 8;
        ++midi.numTracks;
        int tick = 0;
        uint8_t status = 0;
        // Reads a variable-length quantity: seven bits per byte, with the top bit set while more
        // bytes follow. For 83 60 the value is first 3, then 3 * 128 + 96 = 480. The position p is
        // captured by reference, so reading moves it on.
        const auto vlq = [&]
        {
            uint32_t v = 0;
            while (p < end)
            {
                const uint8_t byte = b[p++];
                v = (v << 7) | (byte & 0x7f);
                if ((byte & 0x80) == 0)
                    break;
            }
            return v;
        };
        while (p < end)
        {
            tick += static_cast<int> (vlq());
            // A byte with its top bit set is a new status. Otherwise it is already data, and the
            // previous status stays in force, as MIDI's running status allows.
            if (b[p] & 0x80)
                status = b[p++];
            RawEvent event { tick, { status } };
            if (status == 0xff)
            {
                // The length is read but not kept, so a tempo event becomes five bytes (FF 51 and
                // three of data) and an end of track two (FF 2F). The tests below compare against
                // these sizes.
                event.bytes.push_back (b[p++]);
                const auto n = vlq();
                event.bytes.insert (event.bytes.end(), b + p, b + p + n);
                p += n;
            }
            else
            {
                // Program change (C0) and channel pressure (D0) have one data byte, the other
                // channel messages two. The mask drops the channel, so 91 counts as 90 and takes
                // two.
                const int n = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2;
                event.bytes.insert (event.bytes.end(), b + p, b + p + n);
                p += static_cast<size_t> (n);
            }
            midi.events.push_back (event);
        }
        // The next chunk starts where the declared length says, whatever the events inside added
        // up to.
        p = end;
    }
    return midi;
}

// The comparison lets whole vectors of notes be checked at once, and the stream operator makes
// GoogleTest print the differing notes in readable form.
struct Note
{
    int tick, note, velocity;
    friend bool operator== (const Note&, const Note&) = default;
    friend std::ostream& operator<< (std::ostream& os, const Note& n)
    {
        return os << "{tick " << n.tick << ", note " << n.note << ", velocity " << n.velocity << "}";
    }
};

// A note-on with velocity 0 means note-off in MIDI, so it is left out. The status is tested first,
// which ensures that a third byte exists before it is read.
std::vector<Note> noteOnsOf (const RawMidi& midi)
{
    std::vector<Note> notes;
    for (const auto& e : midi.events)
        if ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0)
            notes.push_back ({ e.tick, e.bytes[1], e.bytes[2] });
    return notes;
}

/** What the file must hold: swing round (swing / 100 * 4) on off-beat sixteenths of swinging
    styles, velocity round ((v - 64) * dynamics / 70 + 64) clamped, no key velocity. */
std::vector<Note> expectedNotes (uint32_t seed, int style, double swing, double dynamics)
{
    // The pattern comes from the same generator the export uses, but the swing and velocity rules
    // are worked out again here, so a mistake in the export's arithmetic shows up as a difference.
    const auto pattern = td::generatePhrase (seed, style);
    const bool swings = td::phraseCatalogue[static_cast<size_t> (style)].swing;
    std::vector<Note> notes;
    for (int i = 0; i < pattern.count; ++i)
    {
        const auto& e = pattern.events[static_cast<size_t> (i)];
        // At 48 ticks per quarter a sixteenth is 12 ticks, so a remainder of 12 out of 24 picks
        // the second and fourth sixteenth of each beat. Swing 50 shifts them by 2 ticks; swing
        // 12.5 gives 0.5, which std::round takes up to 1.
        const int shift = swings && e.tick % 24 == 12 ? static_cast<int> (std::round (swing / 100.0 * 4.0)) : 0;
        // Dynamics 70 leaves a velocity as it is, and 0 flattens all of them to 64. At 100,
        // velocity 100 becomes 36 * 100 / 70 + 64 = 115.4, so 115, while 127 would reach 154 and
        // is held at 127. The lower limit is 1 because 0 would turn the note-on into a note-off.
        const int velocity = static_cast<int> (std::clamp (std::round ((e.velocity - 64) * dynamics / 70.0 + 64), 1.0, 127.0));
        notes.push_back ({ e.tick + shift, e.foot == 0 ? 36 : 35, velocity });
    }
    return notes;
}

// Gives the first tempo event as microseconds per quarter note, highest byte first: 07 A1 20 is
// 458752 + 41216 + 32 = 500000, or 120 BPM. Without such an event the result is empty and equals
// no expected number.
std::optional<int> tempoOf (const RawMidi& midi)
{
    for (const auto& e : midi.events)
        if (e.bytes.size() == 5 && e.bytes[0] == 0xff && e.bytes[1] == 0x51)
            return (e.bytes[2] << 16) | (e.bytes[3] << 8) | e.bytes[4];
    return std::nullopt;
}

// The released stream passes to the reader, and the final argument has it deleted if the file
// cannot be opened as a WAV, so the stream has an owner on both paths.
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

// A file that cannot be opened gives an empty buffer, which the length checks in the tests then
// catch.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    auto reader = openWav (file);
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

// The number in the name is the index plus one, with two digits; spaces become underscores while
// hyphens stay. An index just past the catalogue still gives a file, numbered 13 and with an empty
// name.
TEST (PhraseExport, MidiFileNamesFollowThePhraseAndLandInTheExportFolder)
{
    TemporaryFolderOverride temp;
    ThudsmithAudioProcessor processor;

    struct Case
    {
        int index;
        const char* expected;
    };
    // Here -1 stands for the first phrase, because this processor has not played one yet.
    for (const auto& c : { Case { -1, "THUDSMITH_01_FOUR_ON_FLOOR.mid" }, Case { 7, "THUDSMITH_08_DnB.mid" }, Case { 11, "THUDSMITH_12_BURST.mid" },
                           Case { 5, "THUDSMITH_06_2-STEP.mid" }, Case { 12, "THUDSMITH_13_.mid" } })
    {
        const auto file = td::exportPhraseMidi (processor, c.index);
        EXPECT_EQ (file, temp.exportFolder().getChildFile (c.expected)) << c.index;
        EXPECT_TRUE (file.existsAsFile()) << c.expected;
    }

    // After a phrase has played, -1 means that phrase.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The phrase keys start at 60, so key 69 is index 9, and the exported file carries number 10.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + 9, static_cast<juce::uint8> (100)), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (td::exportPhraseMidi (processor, -1).getFileName(), "THUDSMITH_10_DOUBLE_TRIPLET.mid");
}

// Compares raw bytes with rules computed in this file. The cases cover swing on its rounding edge,
// a style that ignores swing, the extremes of dynamics, and styles that use one foot or both.
TEST (PhraseExport, MidiBytesFollowThePatternSwingAndDynamics)
{
    TemporaryFolderOverride temp;

    struct Case
    {
        const char* what;
        int style;
        float swing, dynamics;
        std::set<int> notes;
    };
    const Case cases[] = {
        { "FOUR ON FLOOR as written", 0, 0.0f, 70.0f, { 36 } },
        { "FUNK 16, swing 50: +2 ticks", 3, 50.0f, 70.0f, { 36 } },
        { "FUNK 16, swing 12.5: +1 tick", 3, 12.5f, 70.0f, { 36 } },
        { "FUNK 16, swing 100, dynamics 0", 3, 100.0f, 0.0f, { 36 } },
        { "ROCK 8 never swings", 1, 100.0f, 70.0f, { 36 } },
        { "GALLOP, both feet", 10, 0.0f, 70.0f, { 35, 36 } },
        { "DOUBLE 16, both feet, dynamics 100", 8, 0.0f, 100.0f, { 35, 36 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each case keeps settings from leaking between them and leaves the
        // phrase seed at its default, which is why the expected notes are computed with seed 0.
        ThudsmithAudioProcessor processor;
        set (processor, "phrase_swing", c.swing);
        set (processor, "phrase_dynamics", c.dynamics);
        const auto midi = readRawMidi (td::exportPhraseMidi (processor, c.style));

        // "MThd", length 6, format 1, one track, 48 ticks per quarter note.
        const std::vector<uint8_t> header { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 48 };
        EXPECT_EQ (midi.header, header);
        EXPECT_EQ (midi.numTracks, 1);
        ASSERT_FALSE (midi.events.empty());
        EXPECT_EQ (midi.events.front().tick, 0);
        EXPECT_EQ (tempoOf (midi), 500000); // no play head: 120 BPM

        const auto expected = expectedNotes (0, c.style, c.swing, c.dynamics);
        EXPECT_EQ (noteOnsOf (midi), expected);

        // Each note-on has a note-off (80 hex, velocity 0) of its note 12 ticks later, and no others.
        std::set<int> notes;
        int noteOffs = 0;
        for (const auto& e : midi.events)
            if (e.bytes[0] == 0x80)
            {
                ++noteOffs;
                EXPECT_EQ (e.bytes[2], 0);
            }
        for (const auto& n : expected)
        {
            notes.insert (n.note);
            const bool found = std::any_of (midi.events.begin(), midi.events.end(),
                                            [&] (const RawEvent& e) { return e.bytes[0] == 0x80 && e.bytes[1] == n.note && e.tick == n.tick + 12; });
            EXPECT_TRUE (found) << n;
        }
        // The search above accepts surplus note-offs, so the total is compared too: with both
        // checks, each note has its ending and nothing is left over.
        EXPECT_EQ (noteOffs, static_cast<int> (expected.size()));
        EXPECT_EQ (notes, c.notes);

        // End of track closes the file at its last note-off.
        const auto& last = midi.events.back();
        EXPECT_EQ (last.bytes, (std::vector<uint8_t> { 0xff, 0x2f }));
        // The end mark may not run on to the end of the bar: if the last hit were at tick 144, the
        // file would have to end at 156.
        EXPECT_EQ (last.tick, expected.back().tick + 12);
    }
}

TEST (PhraseExport, MidiTempoIsTheOneTheBlockLoopLastRead)
{
    TemporaryFolderOverride temp;
    struct Case
    {
        double bpm;
        int microseconds;
    };
    for (const auto& c : { Case { 90.0, 666667 }, Case { 120.0, 500000 }, Case { 174.0, 344828 }, Case { 0.0, 500000 } })
    {
        ThudsmithAudioProcessor processor;
        playOneBlockAt (processor, c.bpm);
        const auto midi = readRawMidi (td::exportPhraseMidi (processor, 0));
        EXPECT_EQ (tempoOf (midi), c.microseconds) << c.bpm;
    }

    // Before any block: 120.
    ThudsmithAudioProcessor fresh;
    EXPECT_EQ (tempoOf (readRawMidi (td::exportPhraseMidi (fresh, 0))), 500000);
}

TEST (PhraseExport, NeverAsksThePlayHeadOutsideTheBlockLoop)
{
    // The framework allows the play head only inside processBlock; the export runs on the
    // message thread while a host may be playing.
    TemporaryFolderOverride temp;
    ThudsmithAudioProcessor processor;
    // The processor has read 100 BPM, which is 600000 microseconds. The head attached next says
    // 160, or 375000, so an export that asked it would give a visibly different number.
    playOneBlockAt (processor, 100.0);
    TempoHead head;
    head.bpm = 160.0;
    processor.setPlayHead (&head);
    EXPECT_EQ (tempoOf (readRawMidi (td::exportPhraseMidi (processor, 0))), 600000);
    juce::Array<juce::File> written;
    ASSERT_TRUE (td::exportPhraseWav (processor, 0, temp.folder, &written));
    // Both exports ran with this head attached, so a single question from either would show in the
    // count.
    EXPECT_EQ (head.reads, 0);
    processor.setPlayHead (nullptr);
}

// One processor meets two different obstacles and then a clear path. A failed export must return
// an empty File, so a caller cannot hand on something that was not written, and must tell the two
// reasons apart.
TEST (PhraseExport, MidiExportThatWritesNothingOffersNoFile)
{
    TemporaryFolderOverride temp;
    ThudsmithAudioProcessor processor;

    // A file where the export folder should be.
    ASSERT_TRUE (temp.exportFolder().replaceWithText ("in the way"));
    td::ExportFailure why = td::ExportFailure::none;
    const auto file = td::exportPhraseMidi (processor, 0, &why);
    EXPECT_EQ (file, juce::File());
    EXPECT_EQ (why, td::ExportFailure::folderUnavailable);

    // A folder (not empty, so it cannot be cleared away) in place of the file: the write fails,
    // and what is there is not offered.
    ASSERT_TRUE (temp.exportFolder().deleteFile());
    // Creating "inside" also creates its parent, so the name meant for the MIDI file now belongs
    // to a folder.
    ASSERT_TRUE (temp.exportFolder().getChildFile ("THUDSMITH_01_FOUR_ON_FLOOR.mid").getChildFile ("inside").createDirectory().wasOk());
    EXPECT_EQ (td::exportPhraseMidi (processor, 0, &why), juce::File());
    EXPECT_EQ (why, td::ExportFailure::notWritten);

    // Once the way is clear the same call writes and says so.
    ASSERT_TRUE (temp.exportFolder().getChildFile ("THUDSMITH_01_FOUR_ON_FLOOR.mid").deleteRecursively());
    EXPECT_TRUE (td::exportPhraseMidi (processor, 0, &why).existsAsFile());
    // The variable still held the earlier failure before this call, so success has to reset it
    // rather than leave it alone.
    EXPECT_EQ (why, td::ExportFailure::none);
}

// Three exports of one phrase go to the same name, each with a different seed in force. Reading
// the file back after each shows that the old contents, including the text placed there first, are
// replaced and not added to.
TEST (PhraseExport, MidiUsesTheCurrentSeedOrLockAndReplacesTheEarlierFile)
{
    TemporaryFolderOverride temp;
    ThudsmithAudioProcessor processor;
    const auto target = temp.exportFolder().getChildFile ("THUDSMITH_04_FUNK_16.mid");
    temp.exportFolder().createDirectory();
    ASSERT_TRUE (target.replaceWithText ("stale"));

    ASSERT_NE (td::generatePhrase (0, 3), td::generatePhrase (77, 3)); // so the files must differ
    EXPECT_EQ (noteOnsOf (readRawMidi (td::exportPhraseMidi (processor, 3))), expectedNotes (0, 3, 0.0, 70.0));

    set (processor, "phrase_seed", 77.0f);
    EXPECT_EQ (noteOnsOf (readRawMidi (td::exportPhraseMidi (processor, 3))), expectedNotes (77, 3, 0.0, 70.0));

    // The lock gives phrase 3 its own seed 5, which must win over the phrase_seed parameter, still
    // at 77.
    processor.setPhraseLock (3, 5);
    EXPECT_EQ (noteOnsOf (readRawMidi (td::exportPhraseMidi (processor, 3))), expectedNotes (5, 3, 0.0, 70.0));
    EXPECT_EQ (temp.exportFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// Valid indices run from 0 to 11, so 12 has no pattern. The file must still be well formed: a
// tempo, an end of track and no notes.
TEST (PhraseExport, MidiOfAnIndexBeyondTheCatalogueHoldsOnlyTheTempo)
{
    TemporaryFolderOverride temp;
    ThudsmithAudioProcessor processor;
    const auto midi = readRawMidi (td::exportPhraseMidi (processor, 12));
    ASSERT_EQ (midi.events.size(), 2u);
    EXPECT_EQ (tempoOf (midi), 500000);
    EXPECT_EQ (midi.events.back().bytes, (std::vector<uint8_t> { 0xff, 0x2f }));
}

// Two tempos are used because the grid is a whole number of samples at 120 BPM but not at 90,
// which also tests the rounding of hit positions.
TEST (PhraseExport, WavHoldsOneCycleAndTheTailOnTheGrid)
{
    TemporaryFolderOverride temp;
    constexpr double rate = 48000.0;
    struct Case
    {
        int style;
        double bpm;
        const char* name;
    };
    for (const auto& c : { Case { 0, 120.0, "THUDSMITH_01_FOUR_ON_FLOOR.wav" }, Case { 2, 90.0, "THUDSMITH_03_HALF_TIME.wav" } })
    {
        SCOPED_TRACE (c.name);
        ThudsmithAudioProcessor processor;
        set (processor, "flux", 0.0f); // no timing variation: hits exactly on the grid
        // This leaves the tempo in the processor for the export to use, with no play head attached
        // any more.
        playOneBlockAt (processor, c.bpm);
        juce::Array<juce::File> written;
        ASSERT_TRUE (td::exportPhraseWav (processor, c.style, temp.folder, &written));

        const auto file = temp.folder.getChildFile (c.name);
        ASSERT_EQ (written.size(), 1);
        EXPECT_EQ (written[0], file);
        auto reader = openWav (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 24u);

        const auto audio = readWav (file);
        const auto pattern = td::generatePhrase (0, c.style);
        // At 120 BPM a tick is 48000 * 60 / 120 / 48 = 500 samples; at 90 BPM it is 666.67, so
        // positions are multiplied out first and rounded once instead of adding up rounded ticks.
        const double samplesPerTick = rate * 60.0 / c.bpm / 48.0;
        const auto cycle = static_cast<int> (std::llround (td::phraseCatalogue[static_cast<size_t> (c.style)].lengthTicks * samplesPerTick));
        const int silentRun = 2400; // 50 ms
        EXPECT_GE (audio.getNumSamples(), cycle + silentRun);
        // The tail after the cycle may last at most 4.5 seconds, 216000 samples, so a sound that
        // never dies away cannot make the file grow without end.
        EXPECT_LE (audio.getNumSamples(), cycle + static_cast<int> (4.5 * rate));

        // The last 50 ms are below -90 dBFS, and they are the first such 50 ms after the cycle:
        // the sample before them is louder, unless the cycle itself ended in silence.
        const float silence = std::pow (10.0f, -90.0f / 20.0f);
        const int n = audio.getNumSamples();
        EXPECT_LT (audio.getMagnitude (n - silentRun, silentRun), silence);
        // With 110000 samples, the quiet run would be 107600 to 109999 and the sample tested here
        // 107599. If that one were quiet too, the file could have ended a sample earlier.
        EXPECT_TRUE (n == cycle + silentRun || audio.getMagnitude (n - silentRun - 1, 1) >= silence);

        // Every hit sounds within a millisecond of its place on the grid; the first one opens the
        // file, so the instrument's 12 ms latency has been compensated.
        for (int i = 0; i < pattern.count; ++i)
        {
            // A hit at tick 48 and 120 BPM belongs at sample 24000, and the next 48 samples, one
            // millisecond, must contain something audible.
            const auto at = static_cast<int> (std::llround (pattern.events[static_cast<size_t> (i)].tick * samplesPerTick));
            EXPECT_GT (audio.getMagnitude (0, at, 48), 0.01f) << "hit at tick " << pattern.events[static_cast<size_t> (i)].tick;
        }

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (audio.getSample (0, i), audio.getSample (1, i)) << i;
    }
}

// Compares two routes to the same sound: the export, and a phrase key held in an offline render
// whose transport starts at quarter 0. They must agree whether the instrument reports a latency or
// not.
TEST (PhraseExport, WavSoundsLikeThePhraseKeyInAHostThatCompensatesTheLatency)
{
    // Full variation without its timing part: a hit given the wrong place on the grid (12 ms off,
    // say) would take another bar's or beat's variation and sound different.
    TemporaryFolderOverride temp;
    for (const float mode : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mode == 0.0f ? "STUDIO" : "LIVE");
        ThudsmithAudioProcessor processor;
        set (processor, "timing_mode", mode);
        set (processor, "flux", 100.0f);
        set (processor, "flux_drift", 0.0f);
        set (processor, "repeat_mode", 1.0f);
        set (processor, "phrase_enable", 1.0f);
        set (processor, "phrase_zone", 0.0f);
        set (processor, "phrase_swing", 0.0f);
        set (processor, "phrase_dynamics", 70.0f);
        const auto file = temp.folder.getChildFile ("export.wav");
        ASSERT_TRUE (td::exportPhraseWav (processor, 0, file));
        const auto exported = readWav (file);

        juce::MidiBuffer key;
        // No note-off follows, so the phrase key stays down for the whole of the compared cycle.
        key.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
        td::RenderSettings settings;
        settings.numSamples = 4 * 24000; // one cycle of FOUR ON FLOOR at 120 BPM
        settings.playFromQuarters = 0.0;
        const auto played = td::renderOffline (processor, key, settings);

        ASSERT_GE (exported.getNumSamples(), settings.numSamples);
        float largest = 0.0f;
        for (int i = 0; i < settings.numSamples; ++i)
            largest = std::max (largest, std::abs (exported.getSample (0, i) - played.getSample (0, i)));
        // One step of a 24-bit sample is 1 / 8388608. The rendered audio is floating point while
        // the exported audio went through the file, so a difference of up to one and a half steps
        // is allowed.
        EXPECT_LE (largest, 1.5f / 8388608.0f) << "no more than the 24-bit rounding";
        // Guards the comparison above, which two silent signals would also pass.
        EXPECT_GT (played.getMagnitude (0, 0, settings.numSamples), 0.1f);
    }
}

// The twin gets the same blocks but never exports, so it shows what the exporting instance would
// have played undisturbed. Settings, play head and playing phrase are checked as well as the
// audio.
TEST (PhraseExport, WavUsesTheLiveSoundAndLeavesTheLiveInstanceUntouched)
{
    TemporaryFolderOverride temp;
    struct LiveHead final : tdtest::FakePlayHead
    {
        LiveHead()
        {
            // The transport runs and starts at the fourth quarter of the song, so playback is not
            // at the start of the timeline when the phrase begins.
            playing = true;
            quarters = 3.0;
        }
    };

    // Two identical live instances play the same phrase; one exports in the middle of it.
    ThudsmithAudioProcessor exporting, twin;
    LiveHead head;
    std::vector<std::vector<float>> outputs (2);
    for (auto* p : { &exporting, &twin })
    {
        set (*p, "out_level", -12.0f);
        p->setPlayHead (&head);
        p->prepareToPlay (48000.0, 512);
    }
    // Runs both instances in step. They share one play head, which moves on after both have
    // processed the block; advancing it between them would give them different positions and make
    // the outputs differ for that reason alone.
    const auto run = [&] (int blocks, bool press)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t k = 0; k < 2; ++k)
            {
                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;
                if (press && b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + 8, static_cast<juce::uint8> (100)), 0);
                (k == 0 ? exporting : twin).processBlock (buffer, midi);
                outputs[k].insert (outputs[k].end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            }
            // At 120 BPM and 48 kHz a quarter is 24000 samples, so a block of 512 moves the song
            // by about 0.0213 quarters.
            head.quarters += 512.0 / 24000.0;
        }
    };
    // 40 blocks are 20480 samples, about 0.43 seconds, so the export below comes while the phrase
    // is still sounding.
    run (40, true);
    const auto stateBefore = exporting.getParameterTree().copyState().toXmlString();
    // The index -1 means the phrase now playing, started by key 68 and so index 8. That is why the
    // file read back below is numbered 09.
    ASSERT_TRUE (td::exportPhraseWav (exporting, -1, temp.folder));
    run (40, false);

    // The samples must be equal to the bit: an export that touched a voice, a counter or the tempo
    // of the live instance would change the second half.
    EXPECT_EQ (outputs[0], outputs[1]);
    EXPECT_GT (*std::max_element (outputs[0].begin(), outputs[0].end()), 0.01f);
    EXPECT_EQ (exporting.getParameterTree().copyState().toXmlString(), stateBefore);
    EXPECT_EQ (exporting.getPlayHead(), &head);
    EXPECT_EQ (exporting.published().playingPhraseKey.load (std::memory_order_relaxed), 68);

    // The file carries the live level: the same phrase from a default instance is 12 dB louder.
    ThudsmithAudioProcessor reference;
    const auto louder = temp.folder.getChildFile ("reference.wav");
    // This instance has not played anything, so the phrase is named by its index and not by -1.
    ASSERT_TRUE (td::exportPhraseWav (reference, 8, louder));
    const auto quiet = readWav (temp.folder.getChildFile ("THUDSMITH_09_DOUBLE_16.wav"));
    const auto loud = readWav (louder);
    ASSERT_GT (loud.getNumSamples(), 0);
    // The level of -12 dB is a factor of 10 to the power -0.6, about 0.251. Taking the ratio of
    // the two peaks leaves the loudness of the phrase itself out of the result.
    EXPECT_NEAR (quiet.getMagnitude (0, 0, 96000) / loud.getMagnitude (0, 0, 96000), std::pow (10.0f, -12.0f / 20.0f), 0.005f);

    for (auto* p : { &exporting, &twin })
        p->setPlayHead (nullptr);
}

// The two instances differ in the loaded sample alone, so a clear difference between their files
// must come from it.
TEST (PhraseExport, WavCarriesTheLiveGraftSample)
{
    TemporaryFolderOverride temp;
    // A loud 2 kHz tone as the graft sample: the kick's head becomes that tone.
    const auto sampleFile = temp.folder.getChildFile ("tone.wav");
    {
        juce::AudioBuffer<float> tone (1, 14400);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.9f * std::sin (2.0f * juce::MathConstants<float>::pi * 2000.0f * static_cast<float> (i) / 48000.0f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (sampleFile.createOutputStream().release(), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The inner block ends right after this, which destroys the writer and completes the
        // file's header. The sample has to be loaded after that, or it would be read from an
        // unfinished file.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
    }

    ThudsmithAudioProcessor withSample, without;
    ASSERT_TRUE (withSample.loadSampleFile (sampleFile));
    const auto a = temp.folder.getChildFile ("a.wav");
    const auto b = temp.folder.getChildFile ("b.wav");
    ASSERT_TRUE (td::exportPhraseWav (withSample, 0, a));
    ASSERT_TRUE (td::exportPhraseWav (without, 0, b));
    const auto grafted = readWav (a);
    const auto plain = readWav (b);

    // The first 20 ms of the first hit differ clearly; the live instance keeps its sample.
    double difference = 0.0;
    for (int i = 0; i < 960; ++i)
        difference = std::max (difference, static_cast<double> (std::abs (grafted.getSample (0, i) - plain.getSample (0, i))));
    EXPECT_GT (difference, 0.1);
    // The export works for the live instance without taking its sample away.
    EXPECT_NE (withSample.getLoadedSample(), nullptr);
}

// The export may not create missing parent folders for a file the caller names: it reports
// failure, lists nothing as written and leaves nothing behind.
TEST (PhraseExport, WavReportsFailureWhenNothingCanBeWritten)
{
    TemporaryFolderOverride temp;
    ThudsmithAudioProcessor processor;
    juce::Array<juce::File> written;
    const auto target = temp.folder.getChildFile ("missing/folder/out.wav");
    EXPECT_FALSE (td::exportPhraseWav (processor, 0, target, &written));
    EXPECT_TRUE (written.isEmpty());
    EXPECT_FALSE (target.exists());
}

//==============================================================================================
namespace
{
struct Result
{
    // This stays at -1 if the program could not be started, which matches neither of the exit
    // codes the tests expect.
    int exitCode = -1;
    juce::String output;
};

// The child process inherits the current folder, so tests can pass bare file names that land in
// their own temporary folder. That folder is shared by the whole test process and is therefore put
// back afterwards.
Result runCli (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    juce::StringArray command { THUDSMITH_CLI_PATH };
    command.addArray (arguments);
    const auto previous = juce::File::getCurrentWorkingDirectory();
    workingFolder.setAsCurrentWorkingDirectory();
    juce::ChildProcess process;
    Result result;
    if (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        // The output is read to its end before waiting. Waiting first could block for good if the
        // child filled the pipe and stopped until someone read it.
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        result.exitCode = static_cast<int> (process.getExitCode());
    }
    previous.setAsCurrentWorkingDirectory();
    return result;
}
} // namespace

// Standard output and standard error arrive together in these results, so an exact match also
// means that no warning was printed.
TEST (PhraseTool, PrintsPatternsOneHitPerLine)
{
    TemporaryFolderOverride temp;
    const auto result = runCli ({ "phrase", "--seed", "1234", "--index", "2" }, temp.folder);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    juce::StringArray expected;
    const auto pattern = td::generatePhrase (1234, 2);
    for (int i = 0; i < pattern.count; ++i)
    {
        const auto& e = pattern.events[static_cast<size_t> (i)];
        expected.add (juce::String (e.tick) + " " + juce::String (e.foot) + " " + juce::String (e.velocity));
    }
    EXPECT_EQ (juce::StringArray::fromLines (result.output.trimEnd()), expected);

    const auto all = runCli ({ "phrase", "--seed", "7", "--all" }, temp.folder);
    ASSERT_EQ (all.exitCode, 0) << all.output;
    int hitLines = 0, headers = 0;
    // Lines starting with # are the headings of the phrases and the rest are hits; the conditional
    // picks which counter goes up.
    for (const auto& line : juce::StringArray::fromLines (all.output.trimEnd()))
        (line.startsWith ("#") ? headers : hitLines) += 1;
    EXPECT_EQ (headers, 12);
    int totalHits = 0;
    for (int i = 0; i < 12; ++i)
        totalHits += td::generatePhrase (7, i).count;
    EXPECT_EQ (hitLines, totalHits);

    // An index just past the last phrase, a seed that is not a number, and a command that names no
    // phrase at all.
    for (const auto& bad : { juce::StringArray { "phrase", "--index", "12" }, juce::StringArray { "phrase", "--seed", "x", "--index", "1" },
                             juce::StringArray { "phrase" } })
    {
        const auto error = runCli (bad, temp.folder);
        EXPECT_EQ (error.exitCode, 1) << bad.joinIntoString (" ");
        EXPECT_EQ (juce::StringArray::fromLines (error.output.trimEnd()).size(), 1) << error.output;
    }
}

// Checks that the options reach the export: tempo, seed and a parameter set by name each change
// something that can be read back from the file.
TEST (PhraseTool, ExportsMidiAndWav)
{
    TemporaryFolderOverride temp;
    const auto midiResult =
        runCli ({ "export-phrase", "--index", "3", "--seed", "77", "--tempo", "90", "--set", "phrase_swing=50", "--midi", "funk.mid" }, temp.folder);
    ASSERT_EQ (midiResult.exitCode, 0) << midiResult.output;
    const auto midi = readRawMidi (temp.folder.getChildFile ("funk.mid"));
    EXPECT_EQ (tempoOf (midi), 666667);
    // Swing 50 moves the off-beat sixteenths by 2 ticks, so a setting that was ignored would show
    // here.
    EXPECT_EQ (noteOnsOf (midi), expectedNotes (77, 3, 50.0, 70.0));

    const auto wavResult = runCli ({ "export-phrase", "--index", "0", "--wav", "four.wav" }, temp.folder);
    ASSERT_EQ (wavResult.exitCode, 0) << wavResult.output;
    const auto audio = readWav (temp.folder.getChildFile ("four.wav"));
    // One cycle of phrase 0 at the default 120 BPM is four quarters of 24000 samples; the tail
    // comes on top.
    EXPECT_GE (audio.getNumSamples(), 96000);
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.05f);

    // Into a folder: the file written there is named, not the folder.
    ASSERT_TRUE (temp.folder.getChildFile ("out").createDirectory().wasOk());
    const auto intoFolder = runCli ({ "export-phrase", "--index", "2", "--wav", "out" }, temp.folder);
    ASSERT_EQ (intoFolder.exitCode, 0) << intoFolder.output;
    const auto written = temp.folder.getChildFile ("out").getChildFile ("THUDSMITH_03_HALF_TIME.wav");
    EXPECT_TRUE (written.existsAsFile());
    // The whole output is compared, so this must be the single line printed.
    EXPECT_EQ (intoFolder.output.trim(), "wrote: " + written.getFullPathName());

    ASSERT_TRUE (temp.folder.getChildFile ("blocked").replaceWithText ("a file, not a folder"));
    // In order: no output named, both kinds at once, a folder that does not exist, and a plain
    // file where a folder is needed, the last tried for MIDI and for WAV.
    for (const auto& bad : { juce::StringArray { "export-phrase", "--index", "0" },
                             juce::StringArray { "export-phrase", "--index", "0", "--midi", "a.mid", "--wav", "a.wav" },
                             juce::StringArray { "export-phrase", "--index", "0", "--midi", "no/such/folder/a.mid" },
                             juce::StringArray { "export-phrase", "--index", "0", "--midi", "blocked/a.mid" },
                             juce::StringArray { "export-phrase", "--index", "0", "--wav", "blocked/a.wav" } })
    {
        const auto error = runCli (bad, temp.folder);
        EXPECT_EQ (error.exitCode, 1) << bad.joinIntoString (" ");
        EXPECT_EQ (juce::StringArray::fromLines (error.output.trimEnd()).size(), 1) << error.output;
    }
}

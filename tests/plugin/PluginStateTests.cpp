// The saved state as the host keeps it: the block's layout, the sample and lock attributes, what
// restoring does with them, and that blocks which are not a state change nothing. Expected values
// come from the block format and the rules for the attributes, read back with the framework's own
// XML, Base64 and WAV readers; samples are real WAV files on disk.
#include "core/PluginState.h"
#include "core/ThudsmithAudioProcessor.h"
#include "params/InputBudgets.h"
#include "params/ParameterTable.h"
#include "platform/Platform.h"
#include "presets/PresetFile.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

namespace
{
using td::PluginState;
using Locks = td::PhraseLockValues;

// Rate and frame limit the embedded WAV is checked against. They are written out here instead of
// being taken from the code under test, so a change of the saved format shows up as a failing
// test.
constexpr double embeddedRate = 48000.0;
constexpr int embeddedFrameLimit = 144000; // 3 s at 48 kHz
// The distance between two neighbouring 16-bit sample values. Audio that was written to 16 bits
// and read back without resampling may differ from its source by at most this much, so it is the
// tolerance wherever rates match.
constexpr float sixteenBitStep = 1.0f / 32768.0f;

// A folder that exists as long as this object does. Tests declare it before the processors that
// use its files, so it is destroyed after them, and the recursive delete also removes files a
// failed assertion left behind.
struct TempFolder
{
    juce::File folder = td::test::uniqueTempFolder ("thudsmith-state");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    // Builds a path without touching the disk. A test that wants the file must write it, and one
    // that wants a missing file can use the path as it is.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
};

using tdtest::set;

// Reads a parameter in its own units, by converting the normalised value back through the
// parameter's range. The id must exist, because the looked-up pointer is used unchecked.
float plainValue (ThudsmithAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// The parameter's own default in its own units. Tests compare with this and not with a literal, so
// a changed default in the parameter table does not break them.
float defaultValue (ThudsmithAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

Locks locksOf (const ThudsmithAudioProcessor& processor)
{
    Locks locks {};
    for (size_t i = 0; i < locks.size(); ++i)
        locks[i] = processor.getPhraseLock (static_cast<int> (i));
    return locks;
}

// Makes the given pairs the complete set of locks: every slot is unlocked first, then the listed
// ones are set. An empty list therefore unlocks everything, and { { 4, 321 } } leaves slot 4 as
// the one lock whatever was set before.
void setLocks (ThudsmithAudioProcessor& processor, std::initializer_list<std::pair<int, int>> locks)
{
    for (int i = 0; i < td::phraseStyleCount; ++i)
        processor.setPhraseLock (i, td::PhraseLocks::unlocked);
    for (const auto& [index, seed] : locks)
        processor.setPhraseLock (index, seed);
}

// The expected counterpart of setLocks, as a plain array to compare with locksOf. The fill is
// needed because seed 0 is a real lock: a zero-initialised array would mean every slot locked to
// seed 0, not unlocked.
Locks lockValues (std::initializer_list<std::pair<int, int>> locks)
{
    Locks values;
    values.fill (td::PhraseLocks::unlocked);
    for (const auto& [index, seed] : locks)
        values[static_cast<size_t> (index)] = seed;
    return values;
}

// Saves through the entry point a host calls, so the tests see the bytes a project file would
// hold.
juce::MemoryBlock save (ThudsmithAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Restores through the host's entry point, which reports nothing back. Tests that need to know
// whether a block was accepted call PluginState::restore or PluginState::unwrap directly.
void restore (ThudsmithAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** The root of a block as the framework itself reads it. */
std::unique_ptr<juce::XmlElement> rootOf (const juce::MemoryBlock& block)
{
    // Reading with the framework and not with PluginState keeps the check independent: an error
    // made the same way in saving and restoring would otherwise cancel out. The result is null
    // when the block holds no readable XML, so callers assert on it before use.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

/** A block holding xml, written by the framework. */
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** Header, then the given text bytes and a zero byte; the length field as given. */
juce::MemoryBlock rawBlock (uint32_t magic, uint32_t length, const std::string& text)
{
    // writeInt stores the low byte first, which is the order the block format uses. The length is
    // written as given and never compared with the text, so a test can claim 0 or 0xffffffff. The
    // block is always 8 + text.size() + 1 bytes.
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (magic));
    out.writeInt (static_cast<int> (length));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A valid state block of exactly totalBytes: kick_tune 41, padded with a comment after the root. */
juce::MemoryBlock paddedState (std::size_t totalBytes)
{
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><Parameters><PARAM id="kick_tune" value="41"/></Parameters><!--)";
    const std::string tail = "-->";
    // What is left for text after the header and the closing zero byte. The padding then fills
    // textBytes minus head and tail, so totalBytes must be large enough for both; the sizes are
    // unsigned and a smaller total would wrap to a huge count. The padding is plain x characters
    // because "--" is not allowed inside an XML comment.
    const auto textBytes = totalBytes - PluginState::headerSize - 1;
    std::string text = head;
    text.append (textBytes - head.size() - tail.size(), 'x');
    text.append (tail);
    return rawBlock (PluginState::magic, static_cast<uint32_t> (text.size()), text);
}

/** A decaying 55 Hz tone with a click, the kind of sound a graft sample is. */
juce::AudioBuffer<float> kickSound (int frames, double rate)
{
    juce::AudioBuffer<float> audio (1, frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / rate;
        // The click lasts 48 frames at any rate: 1 ms at 48 kHz, 0.5 ms at 96 kHz. The tone stays
        // within 0.7, so the sum stays within 1.0 and nothing clips when written as 16 bits, which
        // would spoil the one-step comparison.
        const double click = n < 48 ? 0.3 : 0.0;
        audio.setSample (0, n, static_cast<float> (0.7 * std::exp (-t * 6.0) * std::sin (2.0 * std::numbers::pi * 55.0 * t) + click));
    }
    return audio;
}

// Writes mono 16-bit. It returns void because the ASSERT macros need that; a failed assertion
// leaves this function but not the test that called it.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // An output stream on an existing file appends to it, so an old file has to go first or the
    // new WAV would land behind the old bytes.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created, so the pointer is let go only after the
    // null check. Released earlier, the stream would leak on failure; not released at all, it
    // would be deleted twice.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::MemoryBlock wavBytes (const juce::AudioBuffer<float>& audio, double rate)
{
    juce::MemoryBlock bytes;
    {
        // The inner scope matters: the writer completes the WAV header and the stream trims the
        // block to its real size when they are destroyed. Both must be gone before bytes is
        // returned. On failure the result is an empty block, since a function with a return value
        // cannot use ASSERT.
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

/** What an embedded "sampleData" holds, read with the framework's Base64 and WAV readers. */
struct EmbeddedWav
{
    // Stays false when the text is not Base64 or the bytes are not a WAV. The other fields mean
    // something only when this is true.
    bool valid = false;
    double rate = 0.0;
    unsigned int channels = 0;
    unsigned int bits = 0;
    juce::AudioBuffer<float> audio;
};

EmbeddedWav readEmbedded (const juce::String& base64)
{
    EmbeddedWav result;
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, base64))
        return result;
    juce::WavAudioFormat wav;
    // The decoded block is a temporary, so the input stream is told to keep its own copy. The last
    // argument makes the format delete the stream if it cannot open it; otherwise the reader owns
    // it. Either way the raw new has an owner.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (decoded.getMemoryBlock(), true), true));
    if (reader == nullptr)
        return result;
    result.valid = true;
    result.rate = reader->sampleRate;
    result.channels = reader->numChannels;
    result.bits = reader->bitsPerSample;
    result.audio.setSize (1, static_cast<int> (reader->lengthInSamples));
    // Reads the left channel alone into the mono buffer. The channel count is reported separately,
    // so a stereo file would be caught by that check and not by this read.
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, false);
    return result;
}

// Builds a record by hand, without a decoder or a file, so path can name something that does not
// exist. The pitch 55.5 is exact in binary, which lets tests compare it for equality and look for
// the text "55.5".
std::shared_ptr<td::LoadedSample> recordOf (const juce::AudioBuffer<float>& audio, double rate, const juce::String& path)
{
    auto record = std::make_shared<td::LoadedSample>();
    record->audio.makeCopyOf (audio);
    record->sampleRate = rate;
    record->path = path;
    record->detectedPitchHz = 55.5f;
    return record;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers of different length count as hugely different, so a comparison with any sensible
    // tolerance fails instead of quietly comparing the shared part.
    if (a.getNumSamples() != b.getNumSamples())
        return 1.0e9f;
    float largest = 0.0f;
    for (int n = 0; n < a.getNumSamples(); ++n)
        largest = std::max (largest, std::abs (a.getSample (0, n) - b.getSample (0, n)));
    return largest;
}

/** Every parameter's normalised value, in host order. */
std::vector<float> parameterValues (ThudsmithAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
} // namespace

//==================================================================================================
TEST (PluginState, BlockIsTheFrameworksXmlInBinaryFormWithEveryParameter)
{
    ThudsmithAudioProcessor processor;
    set (processor, "kick_tune", 66.5f);
    set (processor, "phrase_zone", 2.0f);
    const auto block = save (processor);

    // Nine is the 8-byte header plus the closing zero byte. The size is asserted first because the
    // lines below read fixed positions in the block.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    const uint32_t length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The length field counts the XML text alone, without header or closing zero, hence the block
    // size minus 9.
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), length);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the declaration.
    EXPECT_EQ (text.rfind ("<?xml", 0), 0u);
    EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos) << "single-line form";
    EXPECT_NE (text.find ("?> <Parameters"), std::string::npos) << "the framework's declaration, then the root";

    const auto root = rootOf (block);
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("Parameters"));
    EXPECT_EQ (root->getNumChildElements(), static_cast<int> (td::params::count));
    for (const auto* param : root->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        SCOPED_TRACE (id);
        const double plain = plainValue (processor, id.toRawUTF8());
        // The tolerance grows with the value because parameters are floats and the text is read as
        // a double: it is 1.0e-6 up to a magnitude of 1 and about 6.7e-5 for 66.5.
        EXPECT_NEAR (param->getDoubleAttribute ("value"), plain, 1.0e-6 * std::max (1.0, std::abs (plain)));
    }
    EXPECT_NEAR (root->getChildByAttribute ("id", "kick_tune")->getDoubleAttribute ("value"), 66.5, 1.0e-6);
}

TEST (PluginState, RootCarriesOnlyTheAttributesThatApply)
{
    ThudsmithAudioProcessor processor;

    // A new instance has factory preset 0 current, and the marker is all the root carries.
    auto root = rootOf (save (processor));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumAttributes(), 1);
    EXPECT_EQ (root->getStringAttribute ("bkPresetFactory"), "0");

    // No sample, no locks, no current preset: nothing at all.
    processor.getParameterTree().state.removeProperty (TdPresetManager::factoryMarker, nullptr);
    root = rootOf (save (processor));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumAttributes(), 0);

    // Stale attachments on the live tree are not saved for a sample or locks that are gone.
    for (const auto* name : { "sampleData", "samplePath", "sampleName", "sampleHz", "phraseLocks" })
        processor.getParameterTree().state.setProperty (name, "stale", nullptr);
    // Saving has to take these attributes from the loaded sample and the current locks, and drop
    // what the tree happens to hold. If the tree's own properties were copied, "stale" would
    // reappear in the project.
    root = rootOf (save (processor));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumAttributes(), 0);
}

TEST (PluginState, CurrentPresetMarkersTravelWithTheState)
{
    ThudsmithAudioProcessor saved;
    saved.getPresetManager().loadPreset (9);
    ThudsmithAudioProcessor restored;
    // The target starts from a different preset, so index 9 and the matching values can only have
    // come from the block.
    restored.getPresetManager().loadPreset (3);

    restore (restored, save (saved));
    EXPECT_EQ (restored.getPresetManager().getCurrentIndex(), 9);
    EXPECT_EQ (restored.getPresetManager().getCurrentPresetName(), "POP / TIGHT");
    EXPECT_EQ (parameterValues (restored), parameterValues (saved));
}

TEST (PluginState, SampleIsEmbeddedOrReferencedAndComesBack)
{
    TempFolder temp;
    const auto file = temp.file ("deep kick.wav");
    writeWav (file, kickSound (24000, 48000.0), 48000.0);

    ThudsmithAudioProcessor source;
    ASSERT_TRUE (source.loadSampleFile (file));
    const auto loaded = source.getLoadedSample();
    ASSERT_NE (loaded, nullptr);

    for (const bool embed : { true, false })
    {
        SCOPED_TRACE (embed ? "embed on" : "embed off");
        // The same loaded sample is saved twice with nothing but this switch changed, so
        // differences between the two blocks come from it alone.
        set (source, "sample_embed", embed ? 1.0f : 0.0f);
        const auto block = save (source);
        const auto root = rootOf (block);
        ASSERT_NE (root, nullptr);

        // One of the two attributes is present and never both: embedded audio makes the path
        // unnecessary, and a path makes the audio unnecessary.
        EXPECT_EQ (root->hasAttribute ("sampleData"), embed);
        EXPECT_EQ (root->hasAttribute ("samplePath"), ! embed);
        EXPECT_EQ (root->getStringAttribute ("sampleName"), "deep kick.wav");
        // Compared without tolerance: the pitch is a float written as text by way of a double, and
        // narrowing it again must give back the very same float.
        EXPECT_EQ (static_cast<float> (root->getDoubleAttribute ("sampleHz")), loaded->detectedPitchHz);
        if (embed)
        {
            const auto data = root->getStringAttribute ("sampleData");
            EXPECT_FALSE (data.containsAnyOf ("\r\n"));
            const auto wav = readEmbedded (data);
            ASSERT_TRUE (wav.valid);
            EXPECT_LE (largestDifference (wav.audio, loaded->audio), sixteenBitStep);
        }
        else
        {
            EXPECT_EQ (root->getStringAttribute ("samplePath"), file.getFullPathName());
        }

        // Into an instance running at another rate, which had a sample of its own.
        ThudsmithAudioProcessor restored;
        // The rate is set before restoring, so the sample has to arrive converted to it. The old
        // 44.1 kHz record below is there to be replaced.
        restored.prepareToPlay (44100.0, 512);
        restored.setLoadedSample (recordOf (kickSound (100, 44100.0), 44100.0, "old.wav"));
        restore (restored, block);

        const auto record = restored.getLoadedSample();
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->sampleRate, 44100.0);
        // Half a second at 48 kHz becomes 24000 * 44100 / 48000 = 22050 frames. The rule is to
        // round up, so a fractional result would gain a frame and not lose one.
        EXPECT_EQ (record->getNumFrames(), static_cast<int> (std::ceil (24000.0 * 44100.0 / 48000.0)));
        EXPECT_EQ (record->detectedPitchHz, loaded->detectedPitchHz);
        // Embedded audio comes back with the bare file name as its path, while a reference keeps
        // the full path. The next test shows what that difference means for a later save.
        EXPECT_EQ (record->path, embed ? juce::String ("deep kick.wav") : file.getFullPathName());
    }
}

TEST (PluginState, ASampleThatCannotBeReloadedFromItsPathIsEmbeddedWhateverEmbedSays)
{
    TempFolder temp;
    const auto file = temp.file ("ring.wav");
    writeWav (file, kickSound (12000, 48000.0), 48000.0);

    ThudsmithAudioProcessor source;
    ASSERT_TRUE (source.loadSampleFile (file));
    const auto block = save (source); // sample_embed is on by default

    // Restored from embedded audio, the record knows only the file's name.
    ThudsmithAudioProcessor restored;
    restore (restored, block);
    ASSERT_NE (restored.getLoadedSample(), nullptr);
    EXPECT_EQ (restored.getLoadedSample()->path, "ring.wav");

    // A name is no reference: with embed off the audio still goes into the state...
    set (restored, "sample_embed", 0.0f);
    const auto resaved = save (restored);
    const auto root = rootOf (resaved);
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasAttribute ("sampleData"));
    EXPECT_FALSE (root->hasAttribute ("samplePath"));
    EXPECT_EQ (root->getStringAttribute ("sampleName"), "ring.wav");

    // ... so the next open still has the sample, with embed still off.
    ThudsmithAudioProcessor again;
    restore (again, resaved);
    ASSERT_NE (again.getLoadedSample(), nullptr);
    // The second trip through the state must not shorten or stretch the audio: both restored
    // samples have the same number of frames.
    EXPECT_EQ (again.getLoadedSample()->getNumFrames(), restored.getLoadedSample()->getNumFrames());
    EXPECT_EQ (plainValue (again, "sample_embed"), 0.0f);

    // A referenced file that has gone by the time of the save is embedded too; one that is still
    // there is referenced by its full path.
    ThudsmithAudioProcessor referencing;
    set (referencing, "sample_embed", 0.0f);
    ASSERT_TRUE (referencing.loadSampleFile (file));
    EXPECT_EQ (rootOf (save (referencing))->getStringAttribute ("samplePath"), file.getFullPathName());
    // Only the file goes; the record in memory still holds the audio, which is why the next save
    // can embed what it could reference a moment ago.
    ASSERT_TRUE (file.deleteFile());
    const auto afterDelete = rootOf (save (referencing));
    EXPECT_TRUE (afterDelete->hasAttribute ("sampleData"));
    EXPECT_FALSE (afterDelete->hasAttribute ("samplePath"));

    // A file whose name holds a character XML cannot carry would be saved under an altered name
    // that finds nothing: it is embedded, and comes back.
    const auto oddFile = temp.file (juce::String ("odd") + juce::String::charToString (1) + "kick.wav");
    writeWav (oddFile, kickSound (12000, 48000.0), 48000.0);
    ThudsmithAudioProcessor odd;
    set (odd, "sample_embed", 0.0f);
    ASSERT_TRUE (odd.loadSampleFile (oddFile));
    const auto oddBlock = save (odd);
    EXPECT_TRUE (rootOf (oddBlock)->hasAttribute ("sampleData"));
    EXPECT_FALSE (rootOf (oddBlock)->hasAttribute ("samplePath"));
    ThudsmithAudioProcessor oddRestored;
    restore (oddRestored, oddBlock);
    ASSERT_NE (oddRestored.getLoadedSample(), nullptr);
    EXPECT_EQ (oddRestored.getLoadedSample()->getNumFrames(), odd.getLoadedSample()->getNumFrames());
}

TEST (PluginState, ReferencedFileMovedAwayRestoresEverythingButTheSample)
{
    TempFolder temp;
    const auto file = temp.file ("kick.wav");
    writeWav (file, kickSound (12000, 48000.0), 48000.0);

    ThudsmithAudioProcessor source;
    ASSERT_TRUE (source.loadSampleFile (file));
    set (source, "sample_embed", 0.0f);
    set (source, "drive", 61.0f);
    // The lock and the drive value stand for the rest of the state. They must come back even
    // though the sample cannot.
    setLocks (source, { { 4, 321 } });
    const auto block = save (source);
    // Moved after saving, so the block refers to a path where nothing is left. The audio still
    // exists under another name, but nothing in the state leads there.
    ASSERT_TRUE (file.moveFileTo (temp.file ("moved.wav")));

    ThudsmithAudioProcessor restored;
    // A sample that was loaded before the restore must not survive it. Leaving it in place would
    // play a sound the project never had.
    restored.setLoadedSample (recordOf (kickSound (100, 48000.0), 48000.0, "old.wav"));
    restore (restored, block);
    EXPECT_EQ (restored.getLoadedSample(), nullptr);
    EXPECT_NEAR (plainValue (restored, "drive"), 61.0f, 1.0e-4f);
    EXPECT_EQ (locksOf (restored), lockValues ({ { 4, 321 } }));
}

TEST (PluginState, SampleNameIsThePartAfterTheLastSeparator)
{
    // Both kinds of separator count on every system, because a project saved on Windows may be
    // opened elsewhere. "C:\Kicks\Deep\boom.wav" gives "boom.wav", a network path works the same
    // way, and a text without any separator is the name itself.
    const struct
    {
        const char* path;
        const char* name;
    } rows[] = {
        { "C:\\Kicks\\Deep\\boom.wav", "boom.wav" },
        { "\\\\server\\share\\thump.aif", "thump.aif" },
        { "/home/drummer/kicks/ring.flac", "ring.flac" },
        { "just a name.wav", "just a name.wav" },
        { "", "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        juce::ValueTree copy { PluginState::stateType };
        const auto record = recordOf (kickSound (10, 48000.0), 48000.0, row.path);
        PluginState::attach (copy, record.get(), false, lockValues ({}));
        // None of these names a file here, so the audio travels with the name.
        EXPECT_TRUE (copy.hasProperty (PluginState::sampleDataId));
        EXPECT_EQ (copy.getProperty (PluginState::sampleNameId).toString(), row.name);
        EXPECT_EQ (static_cast<double> (copy.getProperty (PluginState::sampleHzId)), 55.5);
    }

    // A record without audio has nothing to embed: its path is kept rather than empty data.
    td::LoadedSample silent;
    silent.path = "/kicks/silent.wav";
    juce::ValueTree copy { PluginState::stateType };
    PluginState::attach (copy, &silent, true, lockValues ({}));
    EXPECT_FALSE (copy.hasProperty (PluginState::sampleDataId));
    EXPECT_EQ (copy.getProperty (PluginState::samplePathId).toString(), "/kicks/silent.wav");
    EXPECT_EQ (copy.getProperty (PluginState::sampleNameId).toString(), "silent.wav");
}

TEST (PluginState, EmbeddingWrites16BitMonoAt48kHzOfAtMostThreeSeconds)
{
    const struct
    {
        double rate;
        int frames;
    } rows[] = {
        { 44100.0, 88200 },  // two seconds: ceil (88200 / (44100 / 48000)) = 96000 frames
        { 48000.0, 30000 },  // frame for frame
        { 48000.05, 30000 }, // within 0.1 Hz: frame for frame
        { 96000.0, 288000 }, // three seconds at twice the rate: 144000 frames
        { 22050.0, 70000 },  // longer than three seconds once at 48 kHz: cut to 144000
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        ThudsmithAudioProcessor processor;
        const auto source = kickSound (row.frames, row.rate);
        // The path names no file, so the audio in the state has to be taken from the record
        // itself.
        const auto record = recordOf (source, row.rate, "/nowhere/kick.wav");
        processor.setLoadedSample (record);

        const auto root = rootOf (save (processor));
        ASSERT_NE (root, nullptr);
        const auto data = root->getStringAttribute ("sampleData");
        const auto wav = readEmbedded (data);
        ASSERT_TRUE (wav.valid);
        EXPECT_EQ (wav.rate, embeddedRate);
        EXPECT_EQ (wav.channels, 1u);
        EXPECT_EQ (wav.bits, 16u);

        const bool sameRate = std::abs (row.rate - embeddedRate) <= 0.1;
        const double wanted = sameRate ? row.frames : std::ceil (row.frames * embeddedRate / row.rate);
        // The expected length follows the source rate, then the limit. For 70000 frames at 22050
        // Hz, 70000 * 48000 / 22050 is about 152380.95, rounded up to 152381 and cut to 144000.
        EXPECT_EQ (wav.audio.getNumSamples(), static_cast<int> (std::min (wanted, static_cast<double> (embeddedFrameLimit))));
        // This row is also pinned to a literal. Because the length is rounded up, a quotient that
        // lands a hair above 96000 would give 96001, and a formula with the same rounding error
        // would agree with it.
        if (row.rate == 44100.0)
        {
            EXPECT_EQ (wav.audio.getNumSamples(), 96000);
        }
        // At 48000.05 Hz the length cannot tell copying from resampling: 30000 * 48000 / 48000.05
        // is about 29999.97 and rounds up to 30000 as well. Comparing the samples shows that the
        // frames were taken over unchanged.
        if (sameRate)
        {
            EXPECT_LE (largestDifference (wav.audio, source), sixteenBitStep);
        }

        // Encoded once: the record keeps the text and the next save writes the same.
        EXPECT_EQ (record->encodedData.get(), data);
        EXPECT_EQ (rootOf (save (processor))->getStringAttribute ("sampleData"), data);
    }
}

//==================================================================================================
TEST (PluginState, LockListIsWrittenInAscendingOrder)
{
    // The pairs are given with 7 before 0, and the list comes out by slot index, not in the order
    // the locks were set.
    EXPECT_EQ (PluginState::formatLocks (lockValues ({ { 7, 42 }, { 0, 1234 } })), "0:1234,7:42");
    // Seed 0 is written like any other seed. What is left out is the unlocked value, so a reader
    // can tell the two apart.
    EXPECT_EQ (PluginState::formatLocks (lockValues ({ { 11, 0 } })), "11:0");
    EXPECT_EQ (PluginState::formatLocks (lockValues ({})), "");

    ThudsmithAudioProcessor processor;
    setLocks (processor, { { 7, 42 }, { 0, 1234 } });
    EXPECT_EQ (rootOf (save (processor))->getStringAttribute ("phraseLocks"), "0:1234,7:42");
    setLocks (processor, {});
    // With nothing locked the attribute is absent, not present and empty.
    EXPECT_FALSE (rootOf (save (processor))->hasAttribute ("phraseLocks"));
}

TEST (PluginState, LockListIsReadTolerantly)
{
    constexpr int intMax = std::numeric_limits<int>::max();
    const struct
    {
        const char* text;
        Locks expected;
    } rows[] = {
        { "3:77,12:5,:9,4", lockValues ({ { 3, 77 } }) }, // 12 out of range, ":9" starts with the colon, "4" has none
        { "0:1234,7:42", lockValues ({ { 0, 1234 }, { 7, 42 } }) },
        { "", lockValues ({}) },
        { "11:0,-1:5,5:-3", lockValues ({ { 11, 0 } }) },       // seed 0 locks; negative index or seed does not
        { " 2:9, +6: 8", lockValues ({ { 2, 9 }, { 6, 8 } }) }, // blanks and a plus sign before the digits
        { "2:9x,8x:4", lockValues ({ { 2, 9 }, { 8, 4 } }) },   // digits up to the first other character
        { "x:9", lockValues ({ { 0, 9 } }) },                   // no digits before the colon read as index 0
        { "5:y", lockValues ({ { 5, 0 } }) },                   // and after it as seed 0
        { "1:2:3", lockValues ({ { 1, 2 } }) },                 // the first colon splits
        { "3:77,3:5", lockValues ({ { 3, 5 } }) },              // the later piece wins
        { "4:99999999999", lockValues ({ { 4, intMax } }) },    // saturates instead of wrapping
        { "99999999999:1,,,:,::", lockValues ({}) },
        { "\xe2\x98\x83:1,9\xe2\x98\x83:2", lockValues ({ { 0, 1 }, { 9, 2 } }) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // The snowman rows have a character but no digit before the first colon, so that piece
        // locks index 0, whereas ":9" starts with the colon and is skipped. In "9☃:2" the digits
        // end at the snowman and give index 9. An index as large as 99999999999 saturates far
        // above the last slot and is skipped too.
        EXPECT_EQ (PluginState::parseLocks (juce::String::fromUTF8 (row.text)), row.expected);
    }
}

TEST (PluginState, RestoreLeavesExactlyTheSavedLocks)
{
    ThudsmithAudioProcessor saved;
    setLocks (saved, { { 1, 10 }, { 4, 0 }, { 11, 9999 } });
    ThudsmithAudioProcessor restored;
    // The two sets overlap on purpose. Slots 0 and 6 must be unlocked, slot 4 must change from
    // seed 7 to seed 0, and 1 and 11 must be added; merging the saved locks into the present ones
    // would leave 0 and 6 behind.
    setLocks (restored, { { 0, 5 }, { 4, 7 }, { 6, 1 } });
    restore (restored, save (saved));
    EXPECT_EQ (locksOf (restored), lockValues ({ { 1, 10 }, { 4, 0 }, { 11, 9999 } }));

    // A state without locks unlocks everything.
    setLocks (saved, {});
    restore (restored, save (saved));
    EXPECT_EQ (locksOf (restored), lockValues ({}));

    // The example list through a whole restore.
    auto root = rootOf (save (saved));
    root->setAttribute ("phraseLocks", "3:77,12:5,:9,4");
    // Slot 3 must change from 3 to 77. Slots 2 and 9 must be cleared, 9 in particular, since the
    // ":9" in the list is not a lock.
    setLocks (restored, { { 2, 2 }, { 3, 3 }, { 9, 9 } });
    restore (restored, blockOf (*root));
    EXPECT_EQ (locksOf (restored), lockValues ({ { 3, 77 } }));
}

TEST (PluginState, ParametersMissingOrNotFiniteTakeTheirDefaults)
{
    ThudsmithAudioProcessor processor;
    set (processor, "kick_tune", 70.0f);
    set (processor, "drive", 50.0f);
    set (processor, "room_mix", 40.0f);

    // A tree with three parameters out of all of them. The values are set as text, so that "nan"
    // and "-inf" reach the restore exactly as a damaged project would hold them.
    juce::XmlElement root ("Parameters");
    auto* tune = root.createNewChildElement ("PARAM");
    tune->setAttribute ("id", "kick_tune");
    tune->setAttribute ("value", "62.25");
    auto* drive = root.createNewChildElement ("PARAM");
    drive->setAttribute ("id", "drive");
    drive->setAttribute ("value", "nan");
    auto* room = root.createNewChildElement ("PARAM");
    room->setAttribute ("id", "room_mix");
    room->setAttribute ("value", "-inf");
    restore (processor, blockOf (root));

    EXPECT_NEAR (plainValue (processor, "kick_tune"), 62.25f, 1.0e-4f);
    // A value that cannot be used gives the default, not the 50 or 40 the parameter held before.
    // The outcome of a restore thus depends on the state and not on what was loaded earlier;
    // eq_tilt, missing from the tree, follows the same rule.
    EXPECT_EQ (plainValue (processor, "drive"), defaultValue (processor, "drive"));
    EXPECT_EQ (plainValue (processor, "room_mix"), defaultValue (processor, "room_mix"));
    EXPECT_EQ (plainValue (processor, "eq_tilt"), defaultValue (processor, "eq_tilt"));
    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);

    // The next save still holds every value, including the ones the state lacked.
    const auto saved = rootOf (save (processor));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getNumChildElements(), static_cast<int> (td::params::count));
    for (const auto* param : saved->getChildWithTagNameIterator ("PARAM"))
        EXPECT_TRUE (param->hasAttribute ("value")) << param->getStringAttribute ("id");
    EXPECT_NEAR (saved->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), defaultValue (processor, "drive"), 1.0e-6);
}

TEST (PluginState, OnlyOneFiniteParamPerParameterReachesTheFramework)
{
    // The framework binds a parameter to the first child of any tag with its id and passes the
    // value on unchecked. Each row is a hostile or damaged tree; "default" rows must leave the
    // parameter at its default. The same trees come in as preset files.
    constexpr float byDefault = -12345.0f;
    const struct
    {
        const char* name;
        const char* children;
        const char* id;
        float expected;
    } rows[] = {
        { "duplicate, the second not a number", R"(<PARAM id="out_level" value="-3"/><PARAM id="out_level" value="nan"/>)", "out_level", -3.0f },
        { "duplicate, the first not a number", R"(<PARAM id="kick_tune" value="nan"/><PARAM id="kick_tune" value="70"/>)", "kick_tune", byDefault },
        { "duplicate, both finite: the first", R"(<PARAM id="kick_tune" value="66"/><PARAM id="kick_tune" value="90"/>)", "kick_tune", 66.0f },
        { "other tag before the parameter", R"(<X id="kick_tune" value="nan"/><PARAM id="kick_tune" value="70"/>)", "kick_tune", 70.0f },
        { "other tag alone, not a number", R"(<X id="out_level" value="nan"/>)", "out_level", byDefault },
        { "other tag alone, finite", R"(<X id="kick_tune" value="90"/>)", "kick_tune", byDefault },
        { "infinite", R"(<PARAM id="out_level" value="inf"/>)", "out_level", byDefault },
        { "beyond a float", R"(<PARAM id="kick_tune" value="1e300"/>)", "kick_tune", byDefault },
        { "nested inside the parameter", R"(<PARAM id="kick_tune" value="70"><PARAM id="kick_tune" value="nan"/></PARAM>)", "kick_tune", 70.0f },
    };

    TempFolder temp;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto xml = juce::parseXML (juce::String ("<Parameters>") + row.children + "</Parameters>");
        ASSERT_NE (xml, nullptr);

        // The same checks run for both ways in, the host's block and an imported preset file,
        // because both end in the same parameter tree.
        const auto check = [&] (ThudsmithAudioProcessor& processor)
        {
            const float expected = row.expected == byDefault ? defaultValue (processor, row.id) : row.expected;
            EXPECT_NEAR (plainValue (processor, row.id), expected, 1.0e-4f);
            for (auto* parameter : processor.getParameters())
                EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);

            // The tree the framework now holds: one PARAM per parameter and nothing else.
            const auto saved = rootOf (save (processor));
            ASSERT_NE (saved, nullptr);
            // Two counts together prove the tree's shape. The total number of children equals the
            // number of parameters, and so does the number of PARAM children with a value, so
            // there is no room for a child with another tag or without a value.
            EXPECT_EQ (saved->getNumChildElements(), static_cast<int> (td::params::count));
            int params = 0;
            for (const auto* child : saved->getChildWithTagNameIterator ("PARAM"))
                params += child->hasAttribute ("value") ? 1 : 0;
            EXPECT_EQ (params, static_cast<int> (td::params::count));

            // A kick played through it is sound, with nothing for the output guard to catch.
            processor.prepareToPlay (48000.0, 512);
            float peak = 0.0f;
            int nonFinite = 0;
            // 94 blocks of 512 frames are 48128 frames, just over a second at 48 kHz. The note
            // starts in the first block and the rest lets it sound, so a bad value that shows up
            // late is still heard.
            for (int b = 0; b < 94; ++b)
            {
                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (110)), 0);
                processor.processBlock (buffer, midi);
                for (int i = 0; i < 512; ++i)
                {
                    // Counted separately because the peak would hide it: std::max keeps its first
                    // argument when the second is not a number, so a NaN leaves the peak as it
                    // was.
                    nonFinite += std::isfinite (buffer.getSample (0, i)) ? 0 : 1;
                    peak = std::max (peak, std::abs (buffer.getSample (0, i)));
                }
            }
            EXPECT_EQ (nonFinite, 0);
            // Finite output alone is not enough, since the processor's own guard may have replaced
            // bad samples before they got here. Its counter must still be at zero.
            EXPECT_EQ (processor.published().nonFiniteBlocks.load (std::memory_order_relaxed), 0u);
            // Keeps silence from passing: a processor that put out nothing at all would meet both
            // checks above.
            EXPECT_GT (peak, 0.01f);
        };

        ThudsmithAudioProcessor restored;
        restore (restored, blockOf (*xml));
        check (restored);

        const auto presetFile = temp.file ("hostile.thudsmith");
        // The damaged tree is packed as a preset without going through a processor, which would
        // have repaired it first. The one file is overwritten for every row.
        const auto bytes = td::presets::writePresetBytes (juce::ValueTree::fromXml (*xml));
        ASSERT_TRUE (presetFile.replaceWithData (bytes.getData(), bytes.getSize()));
        ThudsmithAudioProcessor imported;
        ASSERT_TRUE (imported.getPresetManager().importPresetFile (presetFile));
        check (imported);
    }
}

//==================================================================================================
TEST (PluginState, BlocksThatAreNotAStateChangeNothing)
{
    using Status = PluginState::BlockStatus;
    // A good state with kick_tune at 41, while the processors below start at 66. Rows that take
    // this text spoil the header or the length, so an unwanted restore would show as 41.
    const std::string state = R"(<?xml version="1.0" encoding="UTF-8"?><Parameters><PARAM id="kick_tune" value="41.0"/></Parameters>)";
    const auto length = static_cast<uint32_t> (state.size());

    // Writes the true length, so that in these rows the text itself is the one thing wrong with
    // the block.
    const auto textBlock = [] (const std::string& text) { return rawBlock (PluginState::magic, static_cast<uint32_t> (text.size()), text); };
    std::string entityHeavy = R"(<Parameters bkPresetFile=")";
    // A million entities of five characters make about 5 MB of text. The row expects a refusal as
    // XML, not as too large, so it is the number of entities that is being tested and not the
    // block's size.
    for (int i = 0; i < 1000000; ++i)
        entityHeavy += "&amp;";
    entityHeavy += R"("><PARAM id="kick_tune" value="41"/></Parameters>)";

    std::string deep = R"(<Parameters>)";
    // A hundred thousand elements, each opened inside the one before and none closed. A parser
    // that calls itself for every level without a limit could run out of stack here; the expected
    // outcome is an ordinary refusal.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    // Each row is meant to fail for one reason. The wrong magic 0x21324357 is stored as the bytes
    // "WC2!", one letter away from the real "VC2!". The row cut inside the root claims 20 bytes
    // fewer than the text has, which ends it right after value=" and before 41.0.
    const struct
    {
        const char* name;
        juce::MemoryBlock block;
        Status status;
    } rows[] = {
        { "empty", {}, Status::tooShort },
        { "header only", juce::MemoryBlock (rawBlock (PluginState::magic, 1, "").getData(), PluginState::headerSize), Status::tooShort },
        { "wrong magic", rawBlock (0x21324357, length, state), Status::wrongMagic },
        { "zero length", rawBlock (PluginState::magic, 0, state), Status::badLength },
        { "top bit length", rawBlock (PluginState::magic, 0x80000000u | length, state), Status::badLength },
        { "all ones length", rawBlock (PluginState::magic, 0xffffffffu, state), Status::badLength },
        { "not xml", rawBlock (PluginState::magic, 12, "kick drum!!!"), Status::notXml },
        { "cut inside the root", rawBlock (PluginState::magic, length - 20, state), Status::notXml },
        { "other root", rawBlock (PluginState::magic, 9, "<Other />"), Status::otherRoot },
        { "broken utf-8", rawBlock (PluginState::magic, 32, "<Parameters a=\"\xc3\x28\"></Parameters>"), Status::notXml },
        { "lead byte at the end", rawBlock (PluginState::magic, 16, "<Parameters a=\"\xc9"), Status::notXml },
        { "self-referring entity", rawBlock (PluginState::magic, 200, R"(<!DOCTYPE P [<!ENTITY q "1"> <!ENTITY a "&xxxxa;">]><Parameters v="&a;"/>)"),
          Status::notXml },
        { "instruction inside the root",
          rawBlock (PluginState::magic, 30,
                    "<Parameters><?"
                    "?>o</Parameters>"),
          Status::notXml },
        { "repeated attribute", rawBlock (PluginState::magic, 60, R"(<Parameters><PARAM id="drive" value="3" value="9"/></Parameters>)"),
          Status::notXml },
        { "deep nesting", rawBlock (PluginState::magic, static_cast<uint32_t> (deep.size()), deep), Status::notXml },
        { "mismatched close tag", textBlock (R"(<Parameters><PARAM id="kick_tune" value="41"></PARAMS></Parameters>)"), Status::notXml },
        { "two roots", textBlock (R"(<Parameters><PARAM id="kick_tune" value="41"/></Parameters><Parameters/>)"), Status::notXml },
        { "garbage after the root", textBlock (R"(<Parameters><PARAM id="kick_tune" value="41"/></Parameters>kick)"), Status::notXml },
        { "raw control character", textBlock ("<Parameters bkPresetFile=\"a\x01b\"><PARAM id=\"kick_tune\" value=\"41\"/></Parameters>"),
          Status::notXml },
        { "root in capitals", textBlock (R"(<PARAMETERS><PARAM id="kick_tune" value="41"/></PARAMETERS>)"), Status::otherRoot },
        { "root in lower case", textBlock (R"(<parameters><PARAM id="kick_tune" value="41"/></parameters>)"), Status::otherRoot },
        { "a million entities", textBlock (entityHeavy), Status::notXml },
        { "one byte over the block budget", paddedState (td::budget::stateBlockBytes + 1), Status::tooLarge },
    };

    TempFolder temp;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The status names the reason. The calls below then show that a refusal for any of these
        // reasons has the same effect on the processor, which is none.
        EXPECT_EQ (PluginState::unwrap (row.block.getData(), row.block.getSize()).status, row.status);

        ThudsmithAudioProcessor processor;
        set (processor, "kick_tune", 66.0f);
        setLocks (processor, { { 5, 55 } });
        processor.setLoadedSample (recordOf (kickSound (480, 48000.0), 48000.0, "/kicks/a.wav"));
        const auto sampleBefore = processor.getLoadedSample();
        // Taken after the setup is complete, so it covers parameters, locks and sample together.
        // Comparing the saved bytes at the end also catches changes the single checks do not look
        // for.
        const auto before = save (processor);

        EXPECT_FALSE (PluginState::restore (processor, row.block.getData(), row.block.getSize()));
        processor.setStateInformation (row.block.getData(), static_cast<int> (row.block.getSize()));
        // Compares pointers: the processor must still hold the very same record, not an equal one
        // that was loaded again.
        EXPECT_EQ (processor.getLoadedSample(), sampleBefore);
        EXPECT_EQ (locksOf (processor), lockValues ({ { 5, 55 } }));
        EXPECT_NEAR (plainValue (processor, "kick_tune"), 66.0f, 1.0e-4f);
        EXPECT_EQ (save (processor), before);
    }

    // A length beyond the end of the block only means the text runs to the end.
    ThudsmithAudioProcessor processor;
    // 0x7fffffff is the largest length without the top bit, so it is accepted and cut to what is
    // there, while the rows above with the top bit set are refused. The size passed here stops
    // short of the closing zero byte, so the text must be readable without it.
    EXPECT_TRUE (PluginState::restore (processor, rawBlock (PluginState::magic, 0x7fffffffu, state).getData(), 8 + state.size()));
    EXPECT_NEAR (plainValue (processor, "kick_tune"), 41.0f, 1.0e-4f);
    // A null pointer is refused even when the size beside it claims 100 bytes.
    EXPECT_FALSE (PluginState::restore (processor, nullptr, 100));
}

TEST (PluginState, BlockBudgetHoldsJustUnderAndRefusesJustOver)
{
    for (const auto size : { td::budget::stateBlockBytes, td::budget::stateBlockBytes + 1 })
    {
        SCOPED_TRACE (size);
        const auto block = paddedState (size);
        ASSERT_EQ (block.getSize(), size);
        // The budget is inclusive: a block of exactly stateBlockBytes is accepted and one byte
        // more is refused. The padded block carries 41 and the processor holds 66, so the value
        // afterwards shows which of the two happened.
        const bool within = size <= td::budget::stateBlockBytes;
        EXPECT_EQ (PluginState::unwrap (block.getData(), block.getSize()).status,
                   within ? PluginState::BlockStatus::accepted : PluginState::BlockStatus::tooLarge);

        ThudsmithAudioProcessor processor;
        set (processor, "kick_tune", 66.0f);
        restore (processor, block);
        EXPECT_NEAR (plainValue (processor, "kick_tune"), within ? 41.0f : 66.0f, 1.0e-4f);
    }
}

TEST (PluginState, AValueCountsOnlyWhenTheWholeTextIsOneFiniteNumber)
{
    const struct
    {
        const char* text;
        std::optional<float> value; ///< empty: the default
    } rows[] = {
        { "57", 57.0f }, { "57.25", 57.25f }, { "5.7e1", 57.0f }, { "-0", std::nullopt /* below the range: clamped */ },
        { "57abc", {} }, { "57,5", {} },      { "", {} },         { "0x10", {} },
        { "-", {} },     { "abc", {} },       { " 57", {} },      { "57 ", {} },
        { "+57", {} },   { "inf", {} },       { "nan", {} },      { "1e39", {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string ("\"") + row.text + "\"");
        ThudsmithAudioProcessor processor;
        set (processor, "kick_tune", 66.0f);
        auto root = rootOf (save (processor));
        ASSERT_NE (root, nullptr);
        // One attribute is changed in an otherwise genuine state, so the outcome depends on this
        // text alone.
        root->getChildByAttribute ("id", "kick_tune")->setAttribute ("value", row.text);
        restore (processor, blockOf (*root));

        const auto* tune = processor.getParameterTree().getParameter ("kick_tune");
        // "-0" is a complete, finite number and so it counts, but it lies below the range of
        // kick_tune and ends up at the range's start. That start is read from the parameter, which
        // is why the table cannot hold it; every other empty entry means the default.
        const float expected =
            row.text == std::string ("-0") ? tune->getNormalisableRange().start : row.value.value_or (defaultValue (processor, "kick_tune"));
        EXPECT_NEAR (plainValue (processor, "kick_tune"), expected, 1.0e-4f);

        // Re-saved in the framework's own form for that number, whatever the text was.
        const auto saved = rootOf (save (processor));
        ASSERT_NE (saved, nullptr);
        // The framework itself formats the expected number, so the test does not fix how many
        // decimals it writes. "57" and "5.7e1" must both be saved as the same text, since both
        // restore to 57.
        juce::XmlElement canonical ("PARAM");
        canonical.setAttribute ("value", static_cast<double> (expected));
        EXPECT_EQ (saved->getChildByAttribute ("id", "kick_tune")->getStringAttribute ("value"), canonical.getStringAttribute ("value"));
    }
}

TEST (PluginState, AValueTheParameterCannotHoldIsSavedAsTheParameterHoldsIt)
{
    // The framework rewrites a tree value only when its parameter changes: a value beyond the
    // range or between the steps was saved again as it came when the parameter already held its
    // clamped value, and as clamped otherwise (found by fuzzing).
    const struct
    {
        const char* id;
        const char* text;
        // What the parameter holds after restoring the text. A negative entry stands for the end
        // of the range, which is read from the parameter below.
        float held;
    } rows[] = {
        { "sample_embed", "2.0", 1.0f },  // bool
        { "sample_embed", "0.7", 1.0f },  // bool
        { "kick_tune", "1000", -1.0f },   // float, above the range: its end
        { "global_seed", "12.6", 13.0f }, // int
        { "repeat_mode", "7", 2.0f },     // choice
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.id) + " " + row.text);
        // Used only to look up the range. The processors that are tested are made afresh for each
        // case, so neither starts with what the other left.
        ThudsmithAudioProcessor probeProcessor;
        const auto* probe = probeProcessor.getParameterTree().getParameter (row.id);
        const float held = row.held >= 0.0f ? row.held : probe->getNormalisableRange().end;

        std::vector<juce::MemoryBlock> saves;
        // Each text is restored once into a parameter that already holds the final value and once
        // into one at the start of its range. For "12.6" on global_seed the first starts at 13 and
        // sees no change, the second moves to 13, and both must save 13.
        for (const bool alreadyHeld : { true, false })
        {
            ThudsmithAudioProcessor processor;
            set (processor, row.id, alreadyHeld ? held : probe->getNormalisableRange().start);
            auto root = rootOf (save (processor));
            ASSERT_NE (root, nullptr);
            root->getChildByAttribute ("id", row.id)->setAttribute ("value", row.text);
            restore (processor, blockOf (*root));
            EXPECT_EQ (plainValue (processor, row.id), held);
            const auto saved = rootOf (save (processor));
            EXPECT_DOUBLE_EQ (saved->getChildByAttribute ("id", row.id)->getDoubleAttribute ("value"), held);
            saves.push_back (save (processor));
        }
        EXPECT_EQ (saves[0], saves[1]) << "the same state saves the same bytes whatever the parameter held before";
    }
}

TEST (PluginState, OnlyTheAttributesTheStateDefinesStayOnTheLiveTree)
{
    ThudsmithAudioProcessor source;
    source.getPresetManager().loadPreset (4);
    auto root = rootOf (save (source));
    ASSERT_NE (root, nullptr);
    // The source's root has one attribute, the preset marker, so this loop brings it to exactly
    // the number the budget allows. The block is still accepted; the junk is dropped while
    // restoring, not a reason to refuse.
    for (int i = 0; i < td::budget::xmlAttributesPerElement - 1; ++i)
        root->setAttribute ("junk" + juce::String (i), "x");

    ThudsmithAudioProcessor restored;
    restore (restored, blockOf (*root));
    const auto& live = restored.getParameterTree().state;
    // The marker for preset 4 is all that is left. Junk that stayed on the live tree would be
    // written into each later save of the project.
    EXPECT_EQ (live.getNumProperties(), 1);
    EXPECT_EQ (live.getProperty (TdPresetManager::factoryMarker).toString(), "4");
    EXPECT_EQ (rootOf (save (restored))->getNumAttributes(), 1);
    EXPECT_EQ (save (restored), save (source));

    // Beyond the budget the block is refused as a whole, before any tree is built.
    root->setAttribute ("oneTooMany", "x");
    root->setAttribute ("twoTooMany", "x");
    EXPECT_EQ (PluginState::unwrap (blockOf (*root).getData(), blockOf (*root).getSize()).status, PluginState::BlockStatus::notXml);
}

TEST (PluginState, AStateWithAControlCharacterInAPathStillReadsBack)
{
    // File names may hold control characters; the framework would write them as "&#1;", which no
    // XML reader accepts, and the whole project would no longer open.
    ThudsmithAudioProcessor source;
    set (source, "kick_tune", 61.0f);
    const auto path = juce::String ("/presets/odd") + juce::String::charToString (1) + "name.thudsmith";
    source.getParameterTree().state.setProperty (TdPresetManager::fileMarker, path, nullptr);
    // A new instance starts with the marker for factory preset 0. It is removed so that the file
    // marker is the one marker in this state.
    source.getParameterTree().state.removeProperty (TdPresetManager::factoryMarker, nullptr);
    const auto block = save (source);
    ASSERT_TRUE (PluginState::unwrap (block.getData(), block.getSize()).isAccepted());

    ThudsmithAudioProcessor restored;
    EXPECT_TRUE (PluginState::restore (restored, block.getData(), block.getSize()));
    EXPECT_NEAR (plainValue (restored, "kick_tune"), 61.0f, 1.0e-4f);
    // The control character comes back as U+FFFD, the Unicode replacement character. The path is
    // no longer the one that was set, but the project opens with all its other values.
    EXPECT_EQ (restored.getParameterTree().state.getProperty (TdPresetManager::fileMarker).toString(),
               path.replaceCharacter (1, static_cast<juce::juce_wchar> (0xfffd)));
}

TEST (PluginState, SaveRestoreSaveGivesTheSameBytes)
{
    ThudsmithAudioProcessor fresh;
    const auto first = save (fresh);
    ThudsmithAudioProcessor restored;
    restore (restored, first);
    EXPECT_EQ (save (restored), first) << "a fresh save and the save after restoring it are the same bytes";
    // Restoring an instance's own state into it must be as neutral as restoring it into a new one.
    restore (fresh, first);
    EXPECT_EQ (save (fresh), first);

    // The PARAM children in the parameters' order.
    const auto root = rootOf (first);
    ASSERT_NE (root, nullptr);
    int index = 0;
    for (const auto* param : root->getChildWithTagNameIterator ("PARAM"))
    {
        // The expected order is that of the parameter table. The id is turned into a string with
        // its explicit size, which does not depend on a closing zero behind the characters.
        const auto id = td::params::Handle::at (static_cast<size_t> (index++)).id();
        EXPECT_EQ (param->getStringAttribute ("id"), juce::String (id.data(), id.size()));
    }

    // A state saved with the children in the framework's former (alphabetical) order restores
    // every value.
    ThudsmithAudioProcessor edited;
    set (edited, "kick_tune", 61.0f);
    set (edited, "drive", 12.5f);
    set (edited, "room_mix", 30.0f);
    auto alphabetical = rootOf (save (edited));
    ASSERT_NE (alphabetical, nullptr);
    // sortChildElements takes an object with a compareElements function, which is all this local
    // type is for.
    struct ById
    {
        static int compareElements (const juce::XmlElement* a, const juce::XmlElement* b)
        {
            return a->getStringAttribute ("id").compare (b->getStringAttribute ("id"));
        }
    } byId;
    alphabetical->sortChildElements (byId);
    // Checks that sorting really changed the order. If the first child were the same, the rest of
    // the test might restore the order it already had and prove nothing.
    ASSERT_NE (alphabetical->getFirstChildElement()->getStringAttribute ("id"), root->getFirstChildElement()->getStringAttribute ("id"));
    ThudsmithAudioProcessor reopened;
    restore (reopened, blockOf (*alphabetical));
    EXPECT_EQ (parameterValues (reopened), parameterValues (edited));
    EXPECT_EQ (save (reopened), save (edited));
}

TEST (PluginState, AbsurdAttributesRestoreWhatTheTextSays)
{
    TempFolder temp;
    // The name ends in .wav but the content is plain text, so a loader that trusts the extension
    // finds nothing to decode.
    const auto notAudio = temp.file ("notes.wav");
    notAudio.replaceWithText ("this is not a wave file");
    const auto goodWav = wavBytes (kickSound (4800, 48000.0), 48000.0);
    const auto goodData = juce::Base64::toBase64 (goodWav.getData(), goodWav.getSize());
    const auto audioFile = temp.file ("kick.wav");
    audioFile.replaceWithData (goodWav.getData(), goodWav.getSize());

    juce::MemoryBlock noise (4 * 1024 * 1024);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (7);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const struct
    {
        const char* name;
        // Applied to the XML of a genuine save. The other columns say what must be there after
        // restoring: whether a sample is loaded, its pitch, and the locks.
        std::function<void (juce::XmlElement&)> edit;
        bool sample;
        float pitch;
        Locks locks;
    } rows[] = {
        { "4 MB of Base64 that is no audio",
          [&] (auto& r) { r.setAttribute ("sampleData", juce::Base64::toBase64 (noise.getData(), noise.getSize())); }, false, 0.0f,
          lockValues ({ { 2, 5 } }) },
        { "text that is no Base64", [] (auto& r) { r.setAttribute ("sampleData", "%%% not base64 %%%"); }, false, 0.0f, lockValues ({ { 2, 5 } }) },
        { "Base64 of text", [] (auto& r) { r.setAttribute ("sampleData", juce::Base64::toBase64 ("RIFF but not really")); }, false, 0.0f,
          lockValues ({ { 2, 5 } }) },
        { "data wins over a path",
          [&] (auto& r)
          {
              // "AAAA" is correct Base64 for three zero bytes, which are no WAV. The path beside
              // it names a good file, and still no sample is expected: once sampleData is present,
              // samplePath is not tried as a fallback.
              r.setAttribute ("sampleData", "AAAA");
              r.setAttribute ("samplePath", audioFile.getFullPathName());
          },
          false, 0.0f, lockValues ({ { 2, 5 } }) },
        { "relative path", [] (auto& r) { r.setAttribute ("samplePath", "kick.wav"); }, false, 0.0f, lockValues ({ { 2, 5 } }) },
        { "folder", [&] (auto& r) { r.setAttribute ("samplePath", temp.folder.getFullPathName()); }, false, 0.0f, lockValues ({ { 2, 5 } }) },
        { "another system's path", [] (auto& r) { r.setAttribute ("samplePath", "C:\\Kicks\\deep.wav"); }, false, 0.0f, lockValues ({ { 2, 5 } }) },
        { "file that is no audio", [&] (auto& r) { r.setAttribute ("samplePath", notAudio.getFullPathName()); }, false, 0.0f,
          lockValues ({ { 2, 5 } }) },
        { "pitch not a number",
          [&] (auto& r)
          {
              r.setAttribute ("sampleData", goodData);
              // A pitch that is not a number costs only the pitch, which becomes 0. The audio
              // beside it is still loaded, and the same goes for the word in the next row.
              r.setAttribute ("sampleHz", "nan");
          },
          true, 0.0f, lockValues ({ { 2, 5 } }) },
        { "pitch text",
          [&] (auto& r)
          {
              r.setAttribute ("sampleData", goodData);
              r.setAttribute ("sampleHz", "deep");
          },
          true, 0.0f, lockValues ({ { 2, 5 } }) },
        { "pitch kept",
          [&] (auto& r)
          {
              r.setAttribute ("sampleData", goodData);
              r.setAttribute ("sampleHz", "61.75");
          },
          true, 61.75f, lockValues ({ { 2, 5 } }) },
        // "<snowman>:::" reads as index 0 (no digits), seed 0 (no digits); the rest is skipped.
        { "garbage locks", [] (auto& r) { r.setAttribute ("phraseLocks", juce::String::fromUTF8 ("\xe2\x98\x83:::,,,-:-,12:1")); }, false, 0.0f,
          lockValues ({ { 0, 0 } }) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ThudsmithAudioProcessor source;
        set (source, "kick_tune", 70.0f);
        setLocks (source, { { 2, 5 } });
        auto root = rootOf (save (source));
        ASSERT_NE (root, nullptr);
        row.edit (*root);

        ThudsmithAudioProcessor processor;
        // A lock and a sample that are not in the state, so that each row also shows the old ones
        // being removed, including where the new sample cannot be read.
        setLocks (processor, { { 9, 9 } });
        processor.setLoadedSample (recordOf (kickSound (480, 48000.0), 48000.0, "/kicks/a.wav"));
        const auto block = blockOf (*root);
        // Unusable attributes do not make the restore fail. The block is a state, so it is
        // accepted and the parameter below is restored; only the damaged part is missing.
        EXPECT_TRUE (PluginState::restore (processor, block.getData(), block.getSize()));

        EXPECT_NEAR (plainValue (processor, "kick_tune"), 70.0f, 1.0e-4f);
        EXPECT_EQ (locksOf (processor), row.locks);
        const auto sample = processor.getLoadedSample();
        ASSERT_EQ (sample != nullptr, row.sample);
        if (sample != nullptr)
        {
            EXPECT_EQ (sample->getNumFrames(), 4800);
            EXPECT_EQ (sample->detectedPitchHz, row.pitch);
        }
    }
}

//==================================================================================================
namespace
{
const auto runTool = [] (const juce::StringArray& arguments) { return td::test::runCli (arguments, 60000); };
} // namespace

TEST (StateTool, DecodePrintsTheRootAttributesAndParameters)
{
    TempFolder temp;
    ThudsmithAudioProcessor processor;
    set (processor, "kick_tune", 61.5f);
    setLocks (processor, { { 3, 77 }, { 10, 4 } });
    // The path names no file, so the audio is embedded and the tool has Base64 to describe. The
    // name has a space in it, which must survive in the printed line.
    processor.setLoadedSample (recordOf (kickSound (4800, 48000.0), 48000.0, "/kicks/low one.wav"));
    const auto block = save (processor);
    const auto file = temp.file ("project.state");
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    const auto result = runTool ({ "state", "decode", file.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Whole lines are compared, so the two leading spaces in the texts below are part of what is
    // expected.
    const auto lines = juce::StringArray::fromLines (result.output);
    EXPECT_TRUE (lines.contains ("  phraseLocks = 3:77,10:4")) << result.output;
    EXPECT_TRUE (lines.contains ("  sampleName = low one.wav"));
    EXPECT_TRUE (lines.contains ("  sampleHz = 55.5"));
    EXPECT_TRUE (lines.contains ("  bkPresetFactory = 0"));
    EXPECT_TRUE (lines.contains ("  kick_tune = 61.5"));
    EXPECT_TRUE (lines.contains ("parameters (" + juce::String (static_cast<int> (td::params::count)) + ")"));

    const auto data = rootOf (block)->getStringAttribute ("sampleData");
    // The length is taken from the block itself, because the test has no other source for the
    // number of characters the encoder produced.
    EXPECT_TRUE (lines.contains ("  sampleData = <Base64 WAV, " + juce::String (data.length()) + " characters>"));
    // The embedded audio is far longer than 64 characters, 4800 frames being 9600 bytes before
    // encoding, so its first 64 are enough to recognise it in the output.
    EXPECT_FALSE (result.output.contains (data.substring (0, 64))) << "the Base64 itself is not printed";
}

TEST (StateTool, DecodeRefusesWhatIsNotAStateInOneLine)
{
    TempFolder temp;
    const struct
    {
        const char* name;
        juce::MemoryBlock content;
        // A part of the message and not the whole, so the wording around it can change without
        // breaking the test.
        const char* reason;
    } rows[] = {
        { "short", juce::MemoryBlock ("VC2!", 4), "too short" },
        { "magic", rawBlock (0x11111111, 4, "<a/>"), "wrong magic" },
        { "length", rawBlock (PluginState::magic, 0, "<a/>"), "length" },
        { "root", rawBlock (PluginState::magic, 9, "<Other />"), "not Parameters" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = temp.file (row.name);
        ASSERT_TRUE (file.replaceWithData (row.content.getData(), row.content.getSize()));
        const auto result = runTool ({ "state", "decode", file.getFullPathName() });
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.contains (row.reason)) << result.output;
        // Trimming takes off the line break at the end, which would otherwise count as a second,
        // empty line.
        EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
    }

    // No file is ever written under this name, so the tool fails at reading, before there is any
    // block to judge. It reports that with the same exit code as a refused block.
    const auto missing = runTool ({ "state", "decode", temp.file ("none").getFullPathName() });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.output.contains ("cannot read"));
}

// Sample files and embedded sample data from outside: every path that reads them (a drop, a
// state's samplePath and sampleData, re-preparation, the command-line tool) keeps to the budgets,
// and nothing the user's project held is lost. Small fixtures are built here; large ones are sparse
// files made at run time.
#include "core/PluginState.h"
#include "core/ThudsmithAudioProcessor.h"
#include "params/InputBudgets.h"
#include "sample/SampleEncoder.h"
#include "sample/SampleLoader.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#if ! JUCE_WINDOWS
    #include <sys/resource.h>
#endif

namespace
{
namespace budget = td::budget;
using td::SampleRefusal;

// Every channel gets the same wave, starting at phase zero. The phase is computed from the frame
// index rather than accumulated, so rounding does not build up over long buffers.
juce::AudioBuffer<float> sine (int channels, int frames, double rate, double hz, float amplitude)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < frames; ++n)
            audio.setSample (c, n, amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * n / rate)));
    return audio;
}

/** The bytes one of the framework's writers makes of the audio. */
juce::MemoryBlock encoded (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // Ownership of the stream moves in two steps. createWriterFor takes it over only if it
    // succeeds, so until then the unique_ptr must be able to delete it.
    juce::MemoryBlock bytes;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    // A format that does not support the rate, channel count or bit depth gives no writer; the
    // caller gets an empty block and the stream is freed here.
    if (writer == nullptr)
        return {};
    // The writer now owns the stream; without this release it would be deleted twice.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer completes the header with the final length and closes the stream,
    // which trims the block to the bytes written. Both must happen before the block is returned.
    writer.reset();
    return bytes;
}

// With 32 bits the framework writes floating-point samples, so values above full scale survive;
// the float rows further down depend on that.
juce::MemoryBlock wavBytes (const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::WavAudioFormat wav;
    return encoded (wav, audio, rate, bits);
}

// Standard Base64 with padding and no line breaks. MemoryBlock::toBase64Encoding uses a different
// format and cannot replace it.
juce::String base64 (const juce::MemoryBlock& bytes)
{
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// WAV length fields are little-endian, so the value is swapped on a big-endian host before its
// bytes are copied.
void appendLe32 (juce::MemoryBlock& b, uint32_t v)
{
    const uint32_t le = juce::ByteOrder::swapIfBigEndian (v);
    b.append (&le, 4);
}

/** A WAV of the given chunks, laid out by hand: "RIFF", length, "WAVE", then the chunks. */
juce::MemoryBlock riff (std::initializer_list<juce::MemoryBlock> chunks)
{
    juce::MemoryBlock body;
    body.append ("WAVE", 4);
    for (const auto& c : chunks)
        body.append (c.getData(), c.getSize());
    juce::MemoryBlock file;
    file.append ("RIFF", 4);
    // The length counts "WAVE" and the chunks but not the 8 bytes of "RIFF" and the length itself,
    // so it is the file size minus 8. No padding byte is added after an odd chunk, so callers pass
    // chunks of even size.
    appendLe32 (file, static_cast<uint32_t> (body.getSize()));
    file.append (body.getData(), body.getSize());
    return file;
}

// The length written in the header is independent of the bytes that follow, which is how a fixture
// can lie: 10000 body bytes with a claim of 0x80000000 make a block of 10008 bytes that announces
// 2 GB.
juce::MemoryBlock chunk (const char* id, size_t bodyBytes, uint32_t claimedLength, uint8_t fill = 0)
{
    juce::MemoryBlock b;
    b.append (id, 4);
    appendLe32 (b, claimedLength);
    if (bodyBytes > 0) // the framework's append hands a null pointer to memcpy for an empty block
    {
        juce::MemoryBlock body (bodyBytes, false);
        body.fillWith (fill);
        b.append (body.getData(), body.getSize());
    }
    return b;
}

// In a WAV header format 1 is integer PCM and 3 is floating point. The 16 body bytes are format,
// channels, rate, bytes per second, block size and bits.
juce::MemoryBlock formatChunk (uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits)
{
    juce::MemoryBlock b;
    b.append ("fmt ", 4);
    appendLe32 (b, 16);
    // Bytes in one frame over all channels: mono 16-bit gives 1 * 16 / 8 = 2, and the byte rate
    // below becomes 48000 * 2 = 96000.
    const uint32_t blockAlign = channels * bits / 8;
    const uint16_t fields[] = { static_cast<uint16_t> (format), static_cast<uint16_t> (channels) };
    b.append (fields, 4);
    appendLe32 (b, rate);
    appendLe32 (b, rate * blockAlign);
    const uint16_t tail[] = { static_cast<uint16_t> (blockAlign), static_cast<uint16_t> (bits) };
    b.append (tail, 4);
    return b;
}

/** A 16-bit PCM data chunk of frames x channels, every sample value the same. */
juce::MemoryBlock pcm16Data (int frames, int channels, int16_t value)
{
    // The block begins with 8 bytes of id and length; a caller that wants the bare samples has to
    // step over them.
    juce::MemoryBlock b;
    b.append ("data", 4);
    appendLe32 (b, static_cast<uint32_t> (frames * channels * 2));
    std::vector<int16_t> samples (static_cast<size_t> (frames * channels), value);
    b.append (samples.data(), samples.size() * 2);
    return b;
}

// Replaces whatever the file held, so one path can serve several rows, and returns the file so
// that the call can initialise a variable.
juce::File writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

/** Extends a file with zeros the file system does not store. */
void extendSparse (const juce::File& file, std::uint64_t size)
{
    std::filesystem::resize_file (file.getFullPathName().toStdString(), size);
}

#if defined(__SANITIZE_ADDRESS__)
    // GCC announces the sanitizer with a macro and Clang through __has_feature. The Clang test is
    // nested because a compiler without __has_feature could not parse the call in the same
    // condition.
    #define THUDSMITH_TEST_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define THUDSMITH_TEST_SANITIZED 1
    #endif
#endif

/** Caps the process's address space at what it uses now plus headroom, as a host with less memory
    to spare would, so that a reader allocating gigabytes fails here instead of being granted pages
    it never touches. Not under the address sanitizer, which reserves terabytes of shadow memory. */
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap (std::uint64_t headroomBytes)
    {
#if ! JUCE_WINDOWS && ! defined(THUDSMITH_TEST_SANITIZED)
        // On Linux the first number in this file is the process's total virtual size in pages.
        // Where the file does not exist the read fails and no cap is set.
        std::ifstream statm ("/proc/self/statm");
        std::uint64_t pages = 0;
        if (statm >> pages && ::getrlimit (RLIMIT_AS, &previous) == 0)
        {
            rlimit capped = previous;
            // Current size in bytes plus the headroom: 50000 pages of 4096 bytes are 204.8 MB, to
            // which a headroom of 1 << 30 adds 1 GiB.
            capped.rlim_cur = pages * static_cast<std::uint64_t> (::sysconf (_SC_PAGESIZE)) + headroomBytes;
            // A soft limit above the hard one would make setrlimit fail, so it is lowered to the
            // hard limit if there is one.
            if (previous.rlim_max != RLIM_INFINITY)
                capped.rlim_cur = std::min<rlim_t> (capped.rlim_cur, previous.rlim_max);
            // Records whether the limit really changed, so that the destructor restores only what
            // was set.
            active = ::setrlimit (RLIMIT_AS, &capped) == 0;
        }
#else
        juce::ignoreUnused (headroomBytes);
#endif
    }

    // Runs on every way out of the scope, including the early return of a failed ASSERT. Only the
    // soft limit was lowered, so an unprivileged process may raise it again.
    ~AddressSpaceCap()
    {
#if ! JUCE_WINDOWS && ! defined(THUDSMITH_TEST_SANITIZED)
        if (active)
            ::setrlimit (RLIMIT_AS, &previous);
#endif
    }

    // A copy would restore the old limit when it died, lifting the cap while the original was
    // still in use.
    AddressSpaceCap (const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator= (const AddressSpaceCap&) = delete;

private:
#if ! JUCE_WINDOWS && ! defined(THUDSMITH_TEST_SANITIZED)
    rlimit previous {};
    bool active = false;
#endif
};

/** A 0.25 s, 16-bit mono WAV at 48 kHz: the shape the instrument itself embeds. */
juce::MemoryBlock ownShapeWav()
{
    return wavBytes (sine (1, 12000, 48000.0, 110.0, 0.5f), 48000.0, 16);
}

/** A saved state of a fresh processor with the given sample attributes set on its root. */
juce::MemoryBlock stateWith (const juce::String& sampleData, const juce::String& sampleName, double sampleHz)
{
    // Starts from a real saved state and edits its tree, so everything except the three sample
    // attributes is what save itself writes.
    ThudsmithAudioProcessor source;
    const auto saved = td::PluginState::save (source);
    auto decoded = td::PluginState::unwrap (saved.getData(), saved.getSize());
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE (decoded.isAccepted());
    decoded.tree.setProperty (td::PluginState::sampleDataId, sampleData, nullptr);
    decoded.tree.setProperty (td::PluginState::sampleNameId, sampleName, nullptr);
    decoded.tree.setProperty (td::PluginState::sampleHzId, sampleHz, nullptr);
    return td::PluginState::wrap (decoded.tree);
}

/** The saved copy's root, as a later session would read it. */
juce::ValueTree savedTree (ThudsmithAudioProcessor& processor)
{
    // Goes through save and unwrap instead of asking the processor, so the tests see what was
    // written and not what is held in memory.
    const auto block = td::PluginState::save (processor);
    auto decoded = td::PluginState::unwrap (block.getData(), block.getSize());
    EXPECT_TRUE (decoded.isAccepted());
    return decoded.tree;
}

// Looks at channel 0 alone and stops at the first NaN or infinity; an empty buffer counts as
// finite.
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int n = 0; n < audio.getNumSamples(); ++n)
        if (! std::isfinite (audio.getSample (0, n)))
            return false;
    return true;
}
} // namespace

// A chunk claiming gigabytes ------------------------------------------------------------------------

TEST (BoundedSample, AChunkClaimingGigabytesCostsNothingOnAnyPath)
{
    td::test::TempFolder temp ("thudsmith-bounded");
    const auto format = formatChunk (1, 1, 48000, 16);
    const auto sound = pcm16Data (4800, 1, 8000);

    struct Row
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool readable; ///< the audio comes before the lying chunk
    };
    // A chunk is stepped over by its claimed length. After the audio a false claim costs nothing
    // that matters; before it, the claim leads past the end of the file and the sound is not
    // reached.
    const Row rows[] = {
        { "bext claiming 2 GB after the audio", riff ({ format, sound, chunk ("bext", 10000, 0x80000000u) }), true },
        { "bext claiming 4 GB after the audio", riff ({ format, sound, chunk ("bext", 10000, 0xfffffff0u) }), true },
        { "LIST claiming 2 GB after the audio", riff ({ format, sound, chunk ("LIST", 10000, 0x80000000u) }), true },
        { "smpl claiming 4 GB before the audio", riff ({ format, chunk ("smpl", 10000, 0xfffffff0u), sound }), false },
        { "cue claiming 2 GB before the audio", riff ({ format, chunk ("cue ", 10000, 0x80000000u), sound }), false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = writeFile (temp.file ("claim.wav"), row.bytes);
        ThudsmithAudioProcessor processor;
        const auto state = stateWith (base64 (row.bytes), "claim.wav", 0.0);
        // Set after the processor and the state are built, so their memory counts as already in
        // use. It lasts to the end of this row and is lifted before the next processor is created.
        const AddressSpaceCap cap (1ull << 30); // a gigabyte to spare, not the four the chunk claims

        // The same bytes go in four ways: a direct file load, embedded text, a dropped file and a
        // restored state. All four must agree on whether the sample can be read.
        SampleRefusal why = SampleRefusal::none;
        const auto fromFile = td::SampleLoader::loadFromFile (file, 48000.0, 0.0f, &why);
        const auto fromData = td::SampleLoader::loadFromData (base64 (row.bytes), 48000.0, 0.0f);
        const bool dropped = processor.loadSampleFile (file);
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        EXPECT_EQ (fromFile != nullptr, row.readable);
        EXPECT_EQ (fromData != nullptr, row.readable);
        EXPECT_EQ (dropped, row.readable);
        EXPECT_EQ (processor.getLoadedSample() != nullptr, row.readable);
        if (row.readable)
        {
            ASSERT_EQ (fromFile->getNumFrames(), 4800);
            // 16-bit values are scaled by 32768, so 8000 comes out as about 0.244.
            EXPECT_FLOAT_EQ (fromFile->audio.getSample (0, 100), 8000.0f / 32768.0f);
            EXPECT_EQ (fromData->getNumFrames(), 4800);
        }
        else
        {
            // The refusal must name the unreadable content and not the size, since the file itself
            // is only some 20 kB.
            EXPECT_EQ (why, SampleRefusal::unreadable);
        }

#ifdef THUDSMITH_CLI_PATH
        // Runs while the cap still stands; on Linux a child process inherits its parent's resource
        // limits, so the tool works under the same one.
        const auto analysed = td::test::runCli ({ "analyze", file.getFullPathName() });
        EXPECT_EQ (analysed.exitCode, row.readable ? 0 : 1) << analysed.output;
        if (row.readable)
        {
            EXPECT_TRUE (analysed.output.contains ("frames: 4800\n")) << analysed.output;
        }
#endif
    }
}

// Size budgets --------------------------------------------------------------------------------------

TEST (BoundedSample, FilesUpToTheByteBudgetLoadTheirHeadAndLargerOnesAreRefused)
{
    td::test::TempFolder temp ("thudsmith-bounded");
    // The budget itself and one byte more, so the test pins the limit as inclusive.
    for (const auto size : { budget::maxSampleFileBytes, budget::maxSampleFileBytes + 1 })
    {
        // A 16-bit mono WAV whose audio fills the file, sparse: zeros after the first 0.1 s.
        const auto frames = static_cast<uint32_t> ((size - 44) / 2);
        auto bytes = riff ({ formatChunk (1, 1, 48000, 16), chunk ("data", 0, frames * 2) });
        // The data chunk's header, with the long length, is already in place, so the 8 header
        // bytes of this block are skipped and its samples alone are appended.
        bytes.append (pcm16Data (4800, 1, 4000).begin() + 8, 4800 * 2);
        const auto file = writeFile (temp.file ("long.wav"), bytes);
        // Must follow writeFile, which would replace the extended file. It grows from 44 + 9600 =
        // 9644 bytes to the full size.
        extendSparse (file, size);

        SampleRefusal why = SampleRefusal::none;
        const auto record = td::SampleLoader::loadFromFile (file, 48000.0, 0.0f, &why);
        if (size <= budget::maxSampleFileBytes)
        {
            ASSERT_NE (record, nullptr);
            EXPECT_TRUE (record->truncated);
            // 144000 frames are 3 s at 48 kHz: the loader keeps that much and marks the record as
            // truncated.
            EXPECT_EQ (record->getNumFrames(), 144000);
            EXPECT_FLOAT_EQ (record->audio.getSample (0, 10), 4000.0f / 32768.0f);
        }
        else
        {
            EXPECT_EQ (record, nullptr);
            EXPECT_EQ (why, SampleRefusal::tooLarge);
        }
    }
}

TEST (BoundedSample, EmbeddedTextUpToItsBudgetDecodesAndLongerTextIsKeptUnread)
{
    // A silent 16-bit mono WAV of exactly the bytes that many Base64 characters hold.
    const auto bytesAtBudget = budget::maxSampleDataChars / 4 * 3;
    // Three extra bytes make one more group of 4 characters, the smallest step beyond the budget
    // for unpadded text.
    for (const auto extra : { std::size_t { 0 }, std::size_t { 3 } })
    {
        const auto total = bytesAtBudget + extra;
        auto bytes = riff ({ formatChunk (1, 1, 48000, 16), chunk ("data", 0, static_cast<uint32_t> (total - 44)) });
        // Grows the block with zeroed bytes, which become the silent samples that the data chunk's
        // length has already announced.
        bytes.setSize (total, true);
        const auto text = base64 (bytes);
        // Checks that the fixture really sits on the limit: 0 extra bytes give the budget itself,
        // and 3 give 3 / 3 * 4 = 4 characters more.
        ASSERT_EQ (static_cast<std::size_t> (text.length()), budget::maxSampleDataChars + extra / 3 * 4);

        SampleRefusal why = SampleRefusal::none;
        const auto record = td::SampleLoader::loadFromData (text, 48000.0, 0.0f, &why);
        if (extra == 0)
        {
            ASSERT_NE (record, nullptr);
            EXPECT_TRUE (record->truncated);
        }
        else
        {
            EXPECT_EQ (record, nullptr);
            EXPECT_EQ (why, SampleRefusal::tooLarge);
        }
    }
}

TEST (BoundedSample, ChannelsAndRatesAtTheirBudgetsLoadAndBeyondThemDoNot)
{
    struct Row
    {
        uint32_t channels, rate;
        bool loads;
    };
    // Each upper limit is paired with the value one above it, which must be refused. The lowest
    // rate is paired with 0, a rate for which no length in seconds can be computed.
    const Row rows[] = {
        { static_cast<uint32_t> (budget::maxSampleChannels), 48000, true }, { static_cast<uint32_t> (budget::maxSampleChannels) + 1, 48000, false },
        { 1, static_cast<uint32_t> (budget::maxSampleRate), true },         { 1, static_cast<uint32_t> (budget::maxSampleRate) + 1, false },
        { 1, static_cast<uint32_t> (budget::minSampleRate), true },         { 1, 0, false },
    };
    for (const auto& row : rows)
    {
        const auto bytes = riff ({ formatChunk (1, row.channels, row.rate, 16), pcm16Data (96, static_cast<int> (row.channels), 1000) });
        const auto record = td::SampleLoader::loadFromData (base64 (bytes), 48000.0, 0.0f);
        EXPECT_EQ (record != nullptr, row.loads) << row.channels << " channels at " << row.rate << " Hz";
        if (record != nullptr)
        {
            EXPECT_TRUE (allFinite (record->audio));
        }
    }
}

// Streams that run on into nothing ------------------------------------------------------------------

TEST (BoundedSample, CompressedHeadsFollowedByZerosReadOnlyTheirHead)
{
    td::test::TempFolder temp ("thudsmith-bounded");
    juce::OggVorbisAudioFormat ogg;
    juce::FlacAudioFormat flac;
    // Half a second at 44.1 kHz, well below the 3 s a record may hold, so the truncated flag stays
    // clear unless the trailing zeros are taken for audio.
    const auto tone = sine (1, 22050, 44100.0, 55.0, 0.5f);

    struct Row
    {
        const char* name;
        juce::AudioFormat* format;
        int bits;
        std::uint64_t size;
        bool loads;
    };
    const Row rows[] = {
        { "head.ogg", &ogg, 16, 100ull << 20, true },
        { "head.flac", &flac, 16, 200ull << 20, true },
        { "huge.flac", &flac, 16, 2ull << 30, false },       // over the byte budget: refused unread
        { "no-length.flac", &flac, 16, 200ull << 20, true }, // no length in its header: the decoder scans for it
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto bytes = encoded (*row.format, tone, 44100.0, row.bits);
        ASSERT_GT (bytes.getSize(), 0u);
        if (juce::String (row.name).startsWith ("no-length"))
        {
            // The 36-bit sample count of the STREAMINFO block that follows "fLaC" and its header.
            auto* info = static_cast<uint8_t*> (bytes.getData()) + 8;
            // Confirms the layout before bytes at fixed offsets are changed; in a block with
            // another start the edit would damage something else.
            ASSERT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), 4), "fLaC");
            // The count starts in the low half of byte 13, after 10 bytes of block and frame sizes
            // and 28 bits of rate, channels and depth. The mask keeps the high half, which belongs
            // to the depth. A count of zero means "unknown" in FLAC.
            info[13] &= 0xf0;
            std::fill (info + 14, info + 18, uint8_t { 0 });
        }
        const auto file = writeFile (temp.file (row.name), bytes);
        extendSparse (file, row.size);

        SampleRefusal why = SampleRefusal::none;
        const auto record = td::SampleLoader::loadFromFile (file, 44100.0, 0.0f, &why);
        if (! row.loads)
        {
            EXPECT_EQ (record, nullptr);
            EXPECT_EQ (why, SampleRefusal::tooLarge);
            // There is no record to inspect for a refused file, so the row ends here.
            continue;
        }
        ASSERT_NE (record, nullptr) << td::describe (why);
        EXPECT_TRUE (allFinite (record->audio));
        // The tone, and nothing the decoder made of the zeros after it.
        EXPECT_FALSE (record->truncated);
        // Allows 2048 frames, about 46 ms, on either side of the tone's length, while the zeros
        // behind the head would add far more than that.
        EXPECT_GE (record->getNumFrames(), 22050 - 2048);
        EXPECT_LE (record->getNumFrames(), 22050 + 2048);
        double toneEnergy = 0.0;
        for (int n = 0; n < record->getNumFrames(); ++n)
            toneEnergy += std::pow (record->audio.getSample (0, n), 2.0f);
        // A sine of amplitude 0.5 has a mean square of 0.125. Even with 2048 silent frames at the
        // end it stays near 0.114, so a result under 0.1 means that part of the tone is missing.
        EXPECT_GT (toneEnergy / record->getNumFrames(), 0.1);
    }
}

// Values far beyond full scale ----------------------------------------------------------------------

TEST (BoundedSample, ValuesFarBeyondFullScaleAreRefusedAndTheRestStaysFinite)
{
    struct Row
    {
        float peak;
        bool loads;
    };
    // nextafter gives the nearest float above the limit, towards 100, so the refused and the
    // accepted value differ by the smallest possible step.
    const Row rows[] = {
        { 3.0e38f, false }, { 1.0e6f, false }, { std::nextafter (budget::maxSampleMagnitude, 100.0f), false }, { budget::maxSampleMagnitude, true },
        { 0.9f, true },
    };
    for (const double rate : { 48000.0, 44100.0 }) // the second through the resampler
    {
        for (const auto& row : rows)
        {
            // A tone at half the peak, and the peak itself in one frame of both channels.
            auto audio = sine (2, 4800, rate, 100.0, 0.5f * row.peak);
            // The peak goes into the same frame of both channels, so an average of the two still
            // contains it in full.
            audio.setSample (0, 1000, row.peak);
            audio.setSample (1, 1000, row.peak);
            // Written as 32-bit float, because an integer format could not hold values beyond full
            // scale.
            const auto bytes = wavBytes (audio, rate, 32);
            SampleRefusal why = SampleRefusal::none;
            const auto record = td::SampleLoader::loadFromData (base64 (bytes), 48000.0, 0.0f, &why);
            EXPECT_EQ (record != nullptr, row.loads) << row.peak << " at " << rate;
            if (record != nullptr)
            {
                EXPECT_TRUE (allFinite (record->audio));
                // A peak one frame long can overshoot when it is resampled, so the result may
                // exceed the input limit, but by no more than a factor of two.
                EXPECT_LE (record->audio.getMagnitude (0, 0, record->getNumFrames()), 2.0f * budget::maxSampleMagnitude);
            }
            else
            {
                EXPECT_EQ (why, SampleRefusal::outOfRange);
            }
        }
    }

    // Full-scale 32-bit integers in a file whose header says float: bits, not audio.
    juce::MemoryBlock integers;
    integers.append ("data", 4);
    appendLe32 (integers, 4800 * 4);
    for (int n = 0; n < 4800; ++n)
    {
        // Near the crest the integer is about 2.126e9, or 0x7EB851EB. Read as a float, those bits
        // are roughly 1.2e38, far outside the accepted range.
        const auto value = static_cast<int32_t> (0.99 * 2147483647.0 * std::sin (2.0 * std::numbers::pi * 100.0 * n / 48000.0));
        integers.append (&value, 4);
    }
    SampleRefusal why = SampleRefusal::none;
    EXPECT_EQ (td::SampleLoader::loadFromData (base64 (riff ({ formatChunk (3, 1, 48000, 32), integers })), 48000.0, 0.0f, &why), nullptr);
    EXPECT_EQ (why, SampleRefusal::outOfRange);
}

// Embedded text ---------------------------------------------------------------------------------------

TEST (BoundedSample, EmbeddedTextWithBreaksBlanksOrWithoutPaddingStillReads)
{
    auto wav = ownShapeWav();
    // One byte left over after the groups of three is what produces two padding characters. The
    // added bytes lie behind the RIFF data, and the reference is decoded from the same extended
    // block.
    while (wav.getSize() % 3 != 1) // so that the text ends in "=="
        wav.append ("x", 1);
    const auto clean = base64 (wav);
    ASSERT_TRUE (clean.endsWith ("="));
    const auto reference = td::SampleLoader::loadFromData (clean, 48000.0, 0.0f);
    ASSERT_NE (reference, nullptr);

    juce::String lines, spaced;
    // Lines of 76 characters ended by CR and LF, the layout that MIME uses for Base64.
    for (int i = 0; i < clean.length(); i += 76)
        lines << clean.substring (i, i + 76) << "\r\n";
    // Puts a blank after every group of 4 characters, a space and a tab in turn: a space after the
    // group at 0, a tab after the one at 4.
    for (int i = 0; i < clean.length(); i += 4)
        spaced << clean.substring (i, i + 4) << (i % 8 == 0 ? " " : "\t");

    // Covers breaks, blanks, missing padding, breaks together with missing padding, and blank
    // lines around otherwise unchanged text.
    for (const auto& text : { lines, spaced, clean.trimCharactersAtEnd ("="), lines.replace ("=", ""), "\n" + clean + "\n" })
    {
        const auto record = td::SampleLoader::loadFromData (text, 48000.0, 0.0f);
        ASSERT_NE (record, nullptr) << text.substring (0, 40);
        ASSERT_EQ (record->getNumFrames(), reference->getNumFrames());
        // Every 97th frame is compared, and exactly: the decoded bytes must be the same, so no
        // tolerance is needed.
        for (int n = 0; n < record->getNumFrames(); n += 97)
            ASSERT_EQ (record->audio.getSample (0, n), reference->audio.getSample (0, n));
    }

    // Not Base64: other characters, padding in the middle, an impossible length.
    for (const auto& text : { clean.replaceSection (100, 1, "*"), clean.replaceSection (100, 1, "="), clean.substring (0, 4 * 100 + 1) })
        EXPECT_FALSE (td::SampleLoader::decodeBase64 (text).has_value());
}

TEST (BoundedSample, EmbeddedDataThatDoesNotReadIsKeptAndWrittenBackAsItCame)
{
    const auto good = base64 (ownShapeWav());
    auto flipped = ownShapeWav();
    static_cast<uint8_t*> (flipped.getData())[1] ^= 0x04; // "RIFF" becomes "RBFF"
    juce::String broken;
    for (int i = 0; i < good.length(); i += 64)
        broken << good.substring (i, i + 64) << "\n";

    struct Row
    {
        const char* name;
        juce::String text;
        SampleRefusal reason;
    };
    // The last row combines line breaks with a bad character, so it also shows that the text is
    // kept with its breaks and not in a tidied form.
    const Row rows[] = {
        { "a character outside the alphabet", good.replaceSection (200, 1, "!"), SampleRefusal::badText },
        { "a bit flipped in the header", base64 (flipped), SampleRefusal::unreadable },
        { "line breaks and a bad character", broken.replaceSection (10, 1, "#"), SampleRefusal::badText },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ThudsmithAudioProcessor processor;
        // The name and the frequency of 61.5 are given with the unreadable text because they have
        // to come back with it in each save.
        const auto state = stateWith (row.text, "kick.wav", 61.5);
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        EXPECT_EQ (processor.getLoadedSample(), nullptr); // plays without the sample
        const auto unread = processor.getUnreadSample();
        ASSERT_TRUE (unread.has_value());
        EXPECT_EQ (unread->reason, row.reason);

        // Saved again (twice, as hosts do), the text is exactly what came.
        for (int save = 0; save < 2; ++save)
        {
            // Nothing is loaded between the two saves, so writing the kept text must not use it
            // up.
            const auto tree = savedTree (processor);
            EXPECT_EQ (tree.getProperty (td::PluginState::sampleDataId).toString(), row.text);
            EXPECT_EQ (tree.getProperty (td::PluginState::sampleNameId).toString(), "kick.wav");
            EXPECT_EQ (static_cast<double> (tree.getProperty (td::PluginState::sampleHzId)), 61.5);
            // The name must not turn into a path when saved, as nothing was ever read from a file.
            EXPECT_FALSE (tree.hasProperty (td::PluginState::samplePathId));
        }

        // The user's next sample replaces it, and only then is it gone.
        const auto next = stateWith (good, "next.wav", 0.0);
        processor.setStateInformation (next.getData(), static_cast<int> (next.getSize()));
        ASSERT_NE (processor.getLoadedSample(), nullptr);
        EXPECT_FALSE (processor.getUnreadSample().has_value());
        EXPECT_EQ (savedTree (processor).getProperty (td::PluginState::sampleDataId).toString(), good);
        // After the sample is removed the saved state must hold no data at all; the unreadable
        // text from the first load must not come back.
        processor.setLoadedSample (nullptr);
        EXPECT_FALSE (savedTree (processor).hasProperty (td::PluginState::sampleDataId));
    }
}

// Names and paths --------------------------------------------------------------------------------------

TEST (BoundedSample, ASampleFromDataIsKnownByItsBareNameNeverByAPathTheStateNamed)
{
    td::test::TempFolder temp ("thudsmith-bounded");
    // Another file, longer and louder, at the path the state names.
    const auto other = writeFile (temp.file ("other.wav"), wavBytes (sine (1, 96000, 48000.0, 70.0, 0.9f), 48000.0, 16));
    // The lengths tell the two sounds apart: 12000 frames here against 96000 in the file on disk.
    const auto embedded = ownShapeWav(); // 12000 frames at 48 kHz

    // A real absolute path, a name with a bare drive prefix and a full Windows path with
    // backslashes. Each must shrink to the same file name, whichever system runs the test.
    for (const auto& name : { other.getFullPathName(), "C:" + other.getFileName(), "C:\\Samples\\" + other.getFileName() })
    {
        SCOPED_TRACE (name);
        ThudsmithAudioProcessor processor;
        const auto state = stateWith (base64 (embedded), name, 0.0);
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        // Embedding is switched off, yet the save below must still contain the data: the sample
        // has no file behind it, so leaving the data out would lose it.
        tdtest::set (processor, "sample_embed", 0.0f);

        const auto restored = processor.getLoadedSample();
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->path, "other.wav");

        const auto tree = savedTree (processor);
        EXPECT_FALSE (tree.hasProperty (td::PluginState::samplePathId));
        EXPECT_EQ (tree.getProperty (td::PluginState::sampleDataId).toString(), base64 (embedded));
        EXPECT_EQ (tree.getProperty (td::PluginState::sampleNameId).toString(), "other.wav");

        // A new rate rebuilds it from its own audio, not from the file the name pointed at.
        processor.prepareToPlay (44100.0, 512);
        const auto rebuilt = processor.getLoadedSample();
        ASSERT_NE (rebuilt, nullptr);
        EXPECT_EQ (rebuilt->sampleRate, 44100.0);
        // 12000 * 44100 / 48000 = 11025 frames. Had the file on disk been read instead, its 96000
        // frames would have given 88200.
        EXPECT_EQ (rebuilt->getNumFrames(), static_cast<int> (std::ceil (12000.0 * 44100.0 / 48000.0)));
        EXPECT_EQ (rebuilt->path, "other.wav");
        processor.releaseResources();
    }
}

// Foreign embedded data ---------------------------------------------------------------------------------

TEST (BoundedSample, ForeignEmbeddedDataIsSavedAsTheRecordsOwnSixteenBitMonoWav)
{
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    struct Row
    {
        const char* name;
        juce::MemoryBlock bytes;
        int framesAt48k; ///< what the saved WAV holds
        bool keptAsItCame;
    };
    // The expected lengths are durations at 48 kHz: 384000 / 768000 = 0.5 s gives 24000 frames,
    // and 9600 / 96000 = 0.1 s gives 4800. The 5 s row is cut to 3 s, or 144000 frames.
    const Row rows[] = {
        { "768 kHz stereo float, 0.5 s", wavBytes (sine (2, 384000, 768000.0, 80.0, 0.5f), 768000.0, 32), 24000, false },
        { "96 kHz stereo 24-bit", wavBytes (sine (2, 9600, 96000.0, 80.0, 0.5f), 96000.0, 24), 4800, false },
        { "48 kHz mono float", wavBytes (sine (1, 4800, 48000.0, 80.0, 0.5f), 48000.0, 32), 4800, false },
        { "48 kHz stereo 16-bit", wavBytes (sine (2, 4800, 48000.0, 80.0, 0.5f), 48000.0, 16), 4800, false },
        { "44.1 kHz mono 16-bit", wavBytes (sine (1, 4410, 44100.0, 80.0, 0.5f), 44100.0, 16), 4800, false },
        { "48 kHz mono 16-bit FLAC", encoded (flac, sine (1, 4800, 48000.0, 80.0, 0.5f), 48000.0, 16), 4800, false },
        { "48 kHz mono 16-bit AIFF", encoded (aiff, sine (1, 4800, 48000.0, 80.0, 0.5f), 48000.0, 16), 4800, false },
        { "48 kHz mono 16-bit, 5 s", wavBytes (sine (1, 240000, 48000.0, 80.0, 0.5f), 48000.0, 16), 144000, false },
        { "48 kHz mono 16-bit, metadata besides", riff ({ formatChunk (1, 1, 48000, 16), pcm16Data (4800, 1, 100), chunk ("JUNK", 4096, 4096) }),
          4800, false },
        { "the instrument's own", ownShapeWav(), 12000, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto text = base64 (row.bytes);
        ThudsmithAudioProcessor processor;
        const auto state = stateWith (text, "foreign.wav", 0.0);
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        ASSERT_NE (processor.getLoadedSample(), nullptr);

        const auto saved = savedTree (processor).getProperty (td::PluginState::sampleDataId).toString();
        // Checks both directions: the instrument's own form must return character for character,
        // and every other row must have been rewritten.
        EXPECT_EQ (saved == text, row.keptAsItCame);

        const auto decoded = td::SampleLoader::decodeBase64 (saved);
        ASSERT_TRUE (decoded.has_value());
        juce::WavAudioFormat wav;
        // The input stream does not copy the bytes, so the decoded block has to outlive the
        // reader; it does, being declared first. The last argument makes the format delete the
        // stream if no reader can be opened.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (*decoded, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        EXPECT_FALSE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->lengthInSamples, row.framesAt48k);
        // Two bytes for each mono frame plus 128 for headers. For the metadata row that is 9728
        // bytes, which the 4096-byte extra chunk would exceed if it were carried along.
        EXPECT_LE (decoded->getSize(), static_cast<size_t> (row.framesAt48k) * 2 + 128);
    }
}

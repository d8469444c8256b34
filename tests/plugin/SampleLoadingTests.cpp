// Loading, analysing, encoding and publishing the graft sample, on real files written here by the
// framework's own writers; and the promise that the audio thread never frees a sample.
#include "core/OfflineRenderer.h"
#include "core/ThudsmithAudioProcessor.h"
#include "platform/Platform.h"
#include "sample/PitchDetector.h"
#include "sample/SampleEncoder.h"
#include "sample/SampleLoader.h"
#include "sample/SamplePaths.h"
#include "support/ProcessorTestSupport.h"
#include "support/RealtimeGuard.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

namespace
{
// The test tones are built from this in double precision, so the phase stays accurate over long
// files such as the ten-minute one; only the finished sample is rounded to float.
constexpr double twoPi = 2.0 * std::numbers::pi;

struct TempFolder : td::test::TempFolder
{
    TempFolder()
        : td::test::TempFolder ("thudsmith-samples")
    {
    }
};

/** channels x frames of a sine per channel (amplitudes per channel), plus an offset per channel. */
juce::AudioBuffer<float> tone (int channels, int frames, double rate, double frequency, std::vector<float> amplitudes = {},
                               std::vector<float> offsets = {})
{
    // Channels without an entry in the lists get amplitude 0.5 and offset 0, which is why a plain
    // tone is later expected to have an RMS of 0.5 / sqrt (2). Each channel starts at phase 0, so
    // mixing channels adds their amplitudes without any cancelling.
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
    {
        const float a = c < static_cast<int> (amplitudes.size()) ? amplitudes[static_cast<size_t> (c)] : 0.5f;
        const float o = c < static_cast<int> (offsets.size()) ? offsets[static_cast<size_t> (c)] : 0.0f;
        for (int n = 0; n < frames; ++n)
            audio.setSample (c, n, o + a * static_cast<float> (std::sin (twoPi * frequency * n / rate)));
    }
    return audio;
}

// Uniform noise in [-amplitude, amplitude): nextFloat gives [0, 1), which is doubled and shifted
// by 1. The caller's seed fixes the sequence, so a failing run can be repeated with the same
// samples.
juce::AudioBuffer<float> noise (int frames, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (1, frames);
    for (int n = 0; n < frames; ++n)
        audio.setSample (0, n, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}

/** Writes audio with one of the framework's writers; bits as the format allows. */
void writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits, int quality = 0)
{
    // An output stream opened on an existing file continues at its end, so without this a file
    // written twice under one name would keep its old contents in front.
    file.deleteFile();
    auto stream = file.createOutputStream();
    // The ASSERT macros return only from this helper, which must therefore return void. The
    // calling test carries on after a failed write and shows further failures of its own.
    ASSERT_NE (stream, nullptr) << file.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, quality));
    ASSERT_NE (writer, nullptr) << format.getFormatName() << " at " << rate << " Hz, " << bits << " bits";
    // Once created, the writer owns the stream, so the unique_ptr has to let go or the stream
    // would be deleted twice. The release comes after the null check because a failed creation
    // leaves ownership here. The file is finished when the writer is destroyed at the end of this
    // function.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// The default of 32 bits makes the framework store floats, so samples come back bit for bit. The
// tests that compare loaded frames with ASSERT_EQ against the generated tone depend on this; at 16
// bits they would need a tolerance.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 32)
{
    juce::WavAudioFormat wav;
    writeAudio (wav, file, audio, rate, bits);
}

// Sums in double, so adding up to 280000 small squares does not lose precision. With n = 0 the
// loop is skipped and the divisor becomes 1, which gives 0 rather than NaN.
double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / std::max (n, 1));
}

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            if (! std::isfinite (audio.getSample (c, n)))
                return false;
    return true;
}

/** Frames a record at rate r holds for frames F read at rate R: F itself, or ceil (F x r / R). */
int expectedFrames (juce::int64 sourceFrames, double sourceRate, double targetRate)
{
    // Worked through: 220500 frames at 44100 Hz last 5 s, are limited to 3 s and so to 132300
    // frames, and at 48000 Hz become 144000. An uneven case is 24000 frames at 44100 Hz: 26122.45
    // at 48000 Hz, rounded up to 26123. The llround removes the error left by dividing and
    // multiplying by the rate.
    const double seconds = std::min (static_cast<double> (sourceFrames) / sourceRate, 3.0);
    const auto read = static_cast<double> (std::llround (seconds * sourceRate));
    // Rates closer than 0.1 Hz count as equal, and the count is then returned without going
    // through the ceil.
    if (std::abs (sourceRate - targetRate) < 0.1)
        return static_cast<int> (read);
    return static_cast<int> (std::ceil (read * targetRate / sourceRate));
}

using tdtest::set;

/** Runs one piece of audio-thread work on a thread of its own and waits for it. */
template <typename Work>
void onAudioThread (Work&& work)
{
    // The separate thread gives the work a thread id other than the test's, which is what the
    // destruction log compares. The join makes everything the work wrote visible to the test
    // afterwards, so no further locking is needed for what it did.
    std::thread audio (std::forward<Work> (work));
    audio.join();
}

// Runs one stereo block and discards the output; callers care about what the block does to the
// published samples. With withNote set, note 36 at velocity 120 starts on the block's first frame.
// The buffers are allocated here, so this helper does not suit a test that counts allocations.
void playBlock (ThudsmithAudioProcessor& processor, int numSamples, bool withNote)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;
    if (withNote)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (120)), 0);
    processor.processBlock (buffer, midi);
}

/** Records on which thread each traced sample record was destroyed. */
struct DestructionLog
{
    // Records can be destroyed on the test's thread or on an audio thread, so both writing and
    // reading the list go through this lock.
    std::mutex mutex;
    std::vector<std::thread::id> threads;

    void add (std::thread::id id)
    {
        const std::scoped_lock lock (mutex);
        threads.push_back (id);
    }

    // Returns a copy, so the caller can count and compare the ids without holding the lock while
    // other threads may still add to the list.
    std::vector<std::thread::id> snapshot()
    {
        const std::scoped_lock lock (mutex);
        return threads;
    }
};

// Wraps a sample so that its end can be observed: the destructor runs when the last reference goes
// and logs the thread that dropped it. The log pointer must be set before that happens, and the
// log must outlive the record.
struct TracedRecord
{
    td::LoadedSample sample;
    DestructionLog* log = nullptr;
    ~TracedRecord() { log->add (std::this_thread::get_id()); }
};

/** A sample record whose destruction is logged: a 60 Hz tone of 1 s at 48 kHz. */
std::shared_ptr<const td::LoadedSample> tracedSample (DestructionLog& log)
{
    auto holder = std::make_shared<TracedRecord>();
    holder->log = &log;
    holder->sample.audio = tone (1, 48000, 48000.0, 60.0);
    holder->sample.sampleRate = 48000.0;
    holder->sample.path = "traced";
    // This shared_ptr points at the inner sample but shares ownership of the whole holder, so
    // releasing the last reference destroys the TracedRecord and logs it. The local holder goes on
    // return, which leaves the caller with a use count of 1.
    return std::shared_ptr<const td::LoadedSample> (holder, &holder->sample);
}
} // namespace

// Loading ------------------------------------------------------------------------------------------

TEST (SampleLoading, FiveSecondStereoAt44100IsCutToThreeSecondsMixedAndResampled)
{
    TempFolder temp;
    const auto file = temp.file ("long stereo.wav");
    // The channels differ in both level and offset, so a loader that kept one channel, or summed
    // without halving, would give a different result. Halving the sum gives an offset of 0.1 and a
    // sine of amplitude 0.3.
    writeWav (file, tone (2, 5 * 44100, 44100.0, 55.0, { 0.5f, 0.1f }, { 0.0f, 0.2f }), 44100.0);

    const auto record = td::loadSampleFromFile (file, 48000.0, 0.0f);
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (record->truncated);
    EXPECT_EQ (record->getNumFrames(), 144000); // ceil (132300 / 0.91875)
    EXPECT_EQ (record->sampleRate, 48000.0);
    EXPECT_EQ (record->path, file.getFullPathName());
    EXPECT_EQ (record->audio.getNumChannels(), 1);
    EXPECT_NEAR (record->detectedPitchHz, 55.0f, 0.3f);

    // At the file's own rate nothing is resampled: the frames are exactly (L + R) / 2.
    const auto same = td::loadSampleFromFile (file, 44100.0, 0.0f);
    ASSERT_NE (same, nullptr);
    ASSERT_EQ (same->getNumFrames(), 132300);
    const auto source = tone (2, 132300, 44100.0, 55.0, { 0.5f, 0.1f }, { 0.0f, 0.2f });
    // The reference tone has only the first 132300 frames, so a match also shows that the cut
    // keeps the beginning of the file. A stride of 17 limits this to 7783 comparisons spread over
    // the whole length.
    for (int n = 0; n < 132300; n += 17)
        ASSERT_EQ (same->audio.getSample (0, n), (source.getSample (0, n) + source.getSample (1, n)) * 0.5f) << n;

    // The resampled copy keeps the mix's level: mean 0.1, sine amplitude (0.5 + 0.1) / 2.
    const float* x = record->audio.getReadPointer (0);
    double mean = 0.0;
    // A thousand frames at each end are left out, away from the edges of the resampled audio. The
    // 142000 in between hold about 162.7 periods of 55 Hz; the incomplete one can shift the mean
    // by no more than about 0.0006, which is inside the tolerance of 0.001.
    for (int n = 1000; n < 143000; ++n)
        mean += x[n];
    mean /= 142000.0;
    EXPECT_NEAR (mean, 0.1, 1.0e-3);
    EXPECT_NEAR (rms (x + 1000, 142000), std::sqrt (0.1 * 0.1 + 0.3 * 0.3 / 2.0), 1.0e-3);
}

TEST (SampleLoading, OneSecondMonoAtTheEngineRateIsKeptFrameForFrame)
{
    TempFolder temp;
    const auto file = temp.file ("one second.wav");
    const auto source = tone (1, 48000, 48000.0, 55.0);
    writeWav (file, source, 48000.0);

    const auto record = td::loadSampleFromFile (file, 48000.0, 0.0f);
    ASSERT_NE (record, nullptr);
    EXPECT_FALSE (record->truncated);
    ASSERT_EQ (record->getNumFrames(), 48000);
    // Exact equality is possible because the file stores floats, has a single channel and is
    // already at the target rate, so neither the mix nor a resampler may alter a value.
    for (int n = 0; n < 48000; ++n)
        ASSERT_EQ (record->audio.getSample (0, n), source.getSample (0, n)) << n;
    EXPECT_NEAR (record->detectedPitchHz, 55.0f, 0.3f);
    EXPECT_TRUE (record->encodedData.get().isEmpty()); // a file load encodes nothing yet
}

TEST (SampleLoading, EveryBasicFormatChannelCountAndRate)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    // Each row names a file, the writer for it and the rate to load it at. The extension in the
    // name has to fit the writer, and the bit depth and rate have to be ones that writer accepts,
    // or writeAudio fails before the loader is reached.
    struct Row
    {
        const char* name;
        juce::AudioFormat* format;
        int channels;
        double fileRate;
        double seconds;
        int bits;
        double targetRate;
    };
    // The rows cover both directions of rate change, up to a factor of 48 down (384 kHz to 8 kHz,
    // 192000 frames to 4000). Only the ten-minute row exceeds 3 s: of its 4800000 frames 24000 are
    // used, giving 144000 at 48 kHz.
    const Row rows[] = {
        { "a.wav", &wav, 1, 48000.0, 0.5, 16, 48000.0 },
        { "b.wav", &wav, 2, 44100.0, 1.0, 24, 48000.0 },
        { "c.aif", &aiff, 2, 44100.0, 0.5, 24, 48000.0 },
        { "d.aiff", &aiff, 1, 96000.0, 0.5, 16, 44100.0 },
        { "e.flac", &flac, 2, 96000.0, 0.5, 16, 48000.0 },
        { "f.ogg", &ogg, 1, 44100.0, 0.5, 16, 48000.0 },
        { "eight channels.wav", &wav, 8, 48000.0, 0.5, 16, 48000.0 },
        { "8k.wav", &wav, 1, 8000.0, 1.0, 16, 48000.0 },
        { "384k.wav", &wav, 1, 384000.0, 0.5, 24, 48000.0 },
        { "to 192k.wav", &wav, 1, 48000.0, 0.5, 16, 192000.0 },
        { "to 8k.wav", &wav, 1, 384000.0, 0.5, 16, 8000.0 },
        { "ten minutes.wav", &wav, 1, 8000.0, 600.0, 8, 48000.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto frames = static_cast<int> (std::llround (row.seconds * row.fileRate));
        const auto file = temp.file (row.name);
        // All channels carry the same tone at 0.5, so their average is again 0.5 whatever the
        // channel count. That lets one RMS check serve the mono, stereo and eight-channel rows.
        writeAudio (*row.format, file, tone (row.channels, frames, row.fileRate, 55.0), row.fileRate, row.bits);

        const auto record = td::loadSampleFromFile (file, row.targetRate, 0.0f);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->truncated, row.seconds > 3.0);
        EXPECT_EQ (record->sampleRate, row.targetRate);
        if (row.format != &ogg) // a lossy codec may pad its last page
        {
            EXPECT_EQ (record->getNumFrames(), expectedFrames (frames, row.fileRate, row.targetRate));
        }
        EXPECT_TRUE (allFinite (record->audio));
        // The RMS below covers the frames from 32 up to 64 before the end, so the edges of the
        // resampled audio do not count. In the shortest record, 4000 frames, that still leaves
        // 3904.
        const int body = record->getNumFrames() - 64;
        EXPECT_NEAR (rms (record->audio.getReadPointer (0) + 32, body - 32), 0.5 / std::sqrt (2.0), 0.01);
        EXPECT_NEAR (record->detectedPitchHz, 55.0f, 0.5f);
    }
}

TEST (SampleLoading, Mp3FramesAreDecoded)
{
    // The framework has no MP3 writer, so the file is built by hand: 100 silent MPEG-1 Layer III
    // frames (128 kbit/s, 44.1 kHz, mono; 417 bytes each, all-zero side information), 1152
    // samples per frame.
    constexpr int frameBytes = 417;
    // A frame's size is 144 x 128000 / 44100 = 417.96 bytes, cut to 417 when the padding bit is
    // clear. A hundred frames make 41700 bytes.
    constexpr int numFrames = 100;
    // The second argument zero-fills the block. The loop then sets only the four header bytes of
    // each frame; everything else relies on being zero to decode as silence.
    juce::MemoryBlock bytes (static_cast<size_t> (frameBytes * numFrames), true);
    for (int f = 0; f < numFrames; ++f)
    {
        // Headers sit exactly one frame apart, so the decoder finds the next sync where the
        // previous header says it should be. A wrong spacing would lose frames and break the exact
        // count below.
        auto* header = static_cast<juce::uint8*> (bytes.getData()) + f * frameBytes;
        header[0] = 0xff; // sync
        header[1] = 0xfb; // MPEG-1, Layer III, no CRC
        header[2] = 0x90; // 128 kbit/s, 44.1 kHz, no padding
        header[3] = 0xc0; // mono
    }
    TempFolder temp;
    const auto file = temp.file ("silent.mp3");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto record = td::loadSampleFromFile (file, 44100.0, 0.0f);
    ASSERT_NE (record, nullptr);
    // 115200 frames are about 2.61 s, under the 3 s limit, so the whole file must arrive. At 48
    // kHz the same length gives 125387.76, which is rounded up to 125388 in the second load.
    EXPECT_EQ (record->getNumFrames(), numFrames * 1152);
    EXPECT_EQ (record->audio.getMagnitude (0, record->getNumFrames()), 0.0f);
    EXPECT_EQ (record->detectedPitchHz, 0.0f);
    const auto resampled = td::loadSampleFromFile (file, 48000.0, 0.0f);
    ASSERT_NE (resampled, nullptr);
    EXPECT_EQ (resampled->getNumFrames(), expectedFrames (numFrames * 1152, 44100.0, 48000.0));
}

TEST (SampleLoading, BadFilesGiveNoRecordAndKeepTheCurrentSample)
{
    TempFolder temp;
    ThudsmithAudioProcessor processor;
    const auto good = temp.file ("good.wav");
    writeWav (good, tone (1, 24000, 48000.0, 55.0), 48000.0, 16);
    ASSERT_TRUE (processor.loadSampleFile (good));
    // Holding this pointer keeps the record alive, so its address cannot be reused by another one.
    // Comparing pointers after each failed load then proves that the very same record is still
    // published, not an equal copy.
    const auto current = processor.getLoadedSample();
    ASSERT_NE (current, nullptr);

    juce::MemoryBlock validWav;
    good.loadFileAsData (validWav);
    juce::MemoryBlock garbage (4096);
    // The fixed seed makes the garbage the same on each run, and all four noise files below share
    // the same bytes under different extensions.
    juce::Random random (17);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    // Puts the given bytes in the temp folder under the given name and returns the file, so the
    // table of cases can be written as a plain list of calls.
    const auto writeBytes = [&] (const char* name, const void* data, size_t size)
    {
        const auto f = temp.file (name);
        f.deleteFile();
        if (size == 0)
            f.create(); // replaceWithData would delete a file it is asked to empty
        else
            f.replaceWithData (data, size);
        return f;
    };
    // Chunk offsets in the file the framework wrote, wherever its writer put them.
    const auto chunkAt = [&] (const char* id)
    {
        return static_cast<size_t> (
            juce::String::fromUTF8 (static_cast<const char*> (validWav.getData()), static_cast<int> (validWav.getSize())).indexOf (id));
    };
    const auto patched = [&] (const char* name, size_t offset, uint32_t value)
    {
        juce::MemoryBlock bytes (validWav);
        bytes.copyFrom (&value, static_cast<int> (offset), sizeof (value));
        return writeBytes (name, bytes.getData(), bytes.getSize());
    };
    constexpr size_t rateInFormatChunk = 12; // "fmt ", size, format tag, channels, then the rate
    constexpr size_t chunkHeader = 8;

    const char text[] = "This is not audio, whatever its name says.\n";
    // A directory whose name ends in .wav exists on disk and has an audio extension, so neither of
    // those two checks alone would turn it away.
    temp.file ("folder.wav").createDirectory();
    // The files are created while this array is initialised; only missing.wav is left unwritten.
    // The .txt case holds the complete valid file, so it has to be refused for its name and not
    // its contents.
    const juce::File cases[] = {
        temp.file ("missing.wav"),
        writeBytes ("empty.wav", "", 0),
        writeBytes ("text.wav", text, sizeof (text)),
        writeBytes ("text.aiff", text, sizeof (text)),
        writeBytes ("noise.wav", garbage.getData(), garbage.getSize()),
        writeBytes ("noise.flac", garbage.getData(), garbage.getSize()),
        writeBytes ("noise.ogg", garbage.getData(), garbage.getSize()),
        writeBytes ("noise.mp3", garbage.getData(), garbage.getSize()),
        writeBytes ("header only.wav", validWav.getData(), chunkAt ("data") + chunkHeader),
        writeBytes ("wav named.txt", validWav.getData(), validWav.getSize()),
        patched ("zero rate.wav", chunkAt ("fmt ") + rateInFormatChunk, 0u),
        patched ("absurd rate.wav", chunkAt ("fmt ") + rateInFormatChunk, 0xFFFFFFFFu),
        temp.file ("folder.wav"),
    };
    // One processor goes through all the cases with the good sample still loaded, so a failed load
    // that disturbed the published record would be noticed at that file.
    for (const auto& file : cases)
    {
        EXPECT_FALSE (processor.loadSampleFile (file)) << file.getFileName();
        EXPECT_EQ (processor.getLoadedSample(), current) << file.getFileName();
    }

    // A file cut short gives either nothing or a record of what is there; never garbage.
    const auto cut = writeBytes ("cut short.wav", validWav.getData(), validWav.getSize() / 2);
    if (const auto record = td::loadSampleFromFile (cut, 48000.0, 0.0f))
    {
        EXPECT_TRUE (allFinite (record->audio));
        EXPECT_LE (record->getNumFrames(), 24000);
        const auto reference = td::loadSampleFromFile (good, 48000.0, 0.0f);
        for (int n = 0; n < 4000; ++n)
            ASSERT_EQ (record->audio.getSample (0, n), reference->audio.getSample (0, n)) << n;
    }
}

TEST (SampleLoading, SilenceDcAndFullScaleNoiseGiveWellFormedRecords)
{
    TempFolder temp;
    juce::AudioBuffer<float> silence (1, 24000);
    // A new AudioBuffer does not clear its memory, so without this the silent file would hold
    // whatever was there before.
    silence.clear();
    juce::AudioBuffer<float> dc (1, 24000);
    juce::FloatVectorOperations::fill (dc.getWritePointer (0), 0.5f, 24000);
    const juce::AudioBuffer<float> buffers[] = { silence, dc, noise (24000, 1.0f, 5) };
    const char* names[] = { "silence.wav", "dc.wav", "noise.wav" };
    for (int i = 0; i < 3; ++i)
    {
        const auto file = temp.file (names[i]);
        // The files are written at 44.1 kHz and loaded at 48 kHz so that each signal passes
        // through the resampler; 24000 frames become 26123.
        writeWav (file, buffers[i], 44100.0);
        const auto record = td::loadSampleFromFile (file, 48000.0, 0.0f);
        ASSERT_NE (record, nullptr) << names[i];
        EXPECT_EQ (record->getNumFrames(), expectedFrames (24000, 44100.0, 48000.0)) << names[i];
        EXPECT_TRUE (allFinite (record->audio)) << names[i];
        EXPECT_LE (record->audio.getMagnitude (0, record->getNumFrames()), 1.5f) << names[i]; // interpolation may overshoot a little
    }
    EXPECT_EQ (td::loadSampleFromFile (temp.file ("silence.wav"), 48000.0, 0.0f)->detectedPitchHz, 0.0f);
    EXPECT_EQ (td::loadSampleFromFile (temp.file ("noise.wav"), 48000.0, 0.0f)->detectedPitchHz, 0.0f);
}

// Pitch detection ------------------------------------------------------------------------------------

TEST (PitchDetector, FindsAClearPitchBetween30And200Hz)
{
    constexpr double rate = 48000.0;
    // Each row gives a signal, the start offset in milliseconds and the pitch to expect. Rows that
    // expect no pitch have a tolerance of 0, so only an exact 0 passes for them.
    struct Row
    {
        const char* what;
        juce::AudioBuffer<float> audio;
        float startMs;
        float expected; ///< Hz, 0 for none
        float tolerance;
    };
    // In frames at 48 kHz the range of 30 to 200 Hz means lags of 1600 down to 240. A 400 Hz
    // period is 120 frames, too short, but two periods are 240 and read as 200 Hz. A 25 Hz period
    // is 1920 frames, beyond the longest lag, so nothing is reported.
    const Row rows[] = {
        { "55 Hz sine", tone (1, 24000, rate, 55.0), 0.0f, 55.0f, 0.3f },
        { "110 Hz sine from 100 ms", tone (1, 24000, rate, 110.0), 100.0f, 110.0f, 0.5f },
        { "400 Hz: its 200 Hz sub-harmonic lag", tone (1, 24000, rate, 400.0), 0.0f, 200.0f, 1.0f },
        { "25 Hz: below the range", tone (1, 24000, rate, 25.0), 0.0f, 0.0f, 0.0f },
        { "white noise", noise (24000, 0.8f, 3), 0.0f, 0.0f, 0.0f },
        { "start 500 ms on a 400 ms sample", tone (1, 19200, rate, 55.0), 500.0f, 0.0f, 0.0f },
        { "shorter than the skipped attack", tone (1, 1000, rate, 55.0), 0.0f, 0.0f, 0.0f },
    };
    for (const auto& row : rows)
        EXPECT_NEAR (td::detectPitch (row.audio, rate, row.startMs), row.expected, row.tolerance) << row.what;

    // Silence is no pitch, at any rate.
    juce::AudioBuffer<float> silence (1, 24000);
    silence.clear();
    EXPECT_EQ (td::detectPitch (silence, rate, 0.0f), 0.0f);
    // A 47 Hz period is about 4085 frames here but only 1021 at 48 kHz, so this holds only if the
    // searched lags grow with the sample rate.
    EXPECT_NEAR (td::detectPitch (tone (1, 96000, 192000.0, 47.0), 192000.0, 0.0f), 47.0f, 0.3f);
}

/** A short kick-like file as the loader hands it to the detector: a decaying sine with a quieter
    second partial, followed by the loader's 16 zero frames. */
juce::AudioBuffer<float> shortKick (double rate, double milliseconds, double frequency)
{
    // The sound's length is rounded to whole frames and 16 more are added for the tail: 65 ms at
    // 48 kHz gives 3120 + 16 = 3136.
    const int frames = static_cast<int> (std::lround (milliseconds * 0.001 * rate));
    juce::AudioBuffer<float> audio (1, frames + 16);
    // The loop below fills only the sounding frames, so the tail is zero because of this call.
    audio.clear();
    for (int n = 0; n < frames; ++n)
    {
        // Time in seconds drives both the sines and the decay. The level falls by a factor of e
        // every 0.1 s, from 0.8 to about 0.42 after 65 ms, so neighbouring periods are similar but
        // not equal.
        const double t = n / rate;
        audio.setSample (
            0, n, static_cast<float> (0.8 * std::exp (-t / 0.1) * (std::sin (twoPi * frequency * t) + 0.2 * std::sin (twoPi * 2.0 * frequency * t))));
    }
    return audio;
}

TEST (PitchDetector, ShortFilesGiveNoPitchOrTheTrueOneNeverTheEdgeOfTheirLags)
{
    // Lags longer than the file's window have no correlation; the last lag that still has one
    // must not pass for a peak.
    constexpr double trueHz = 112.5;
    struct Row
    {
        double rate;
        double milliseconds;
        float startMs;
    };
    const Row rows[] = {
        { 48000.0, 65.0, 20.0f }, // the reported file: it used to read 130.6 Hz
        { 44100.0, 65.0, 20.0f },  { 48000.0, 55.0, 10.0f }, { 48000.0, 75.0, 30.0f },
        { 44100.0, 60.0, 10.0f },  { 48000.0, 100.0, 0.0f }, // long enough for the true pitch
        { 48000.0, 150.0, 20.0f },
    };
    // Either answer passes, since a very short file may not hold enough periods to decide. A wrong
    // pitch is the only failure, as it would retune the sample by a wrong ratio.
    for (const auto& row : rows)
    {
        const float pitch = td::detectPitch (shortKick (row.rate, row.milliseconds, trueHz), row.rate, row.startMs);
        const bool none = pitch == 0.0f;
        const bool truePitch = std::abs (pitch - trueHz) <= 0.01 * trueHz;
        EXPECT_TRUE (none || truePitch) << row.rate << " Hz, " << row.milliseconds << " ms from " << row.startMs << " ms: " << pitch;
    }
    // The long ones must still find it.
    EXPECT_NEAR (td::detectPitch (shortKick (48000.0, 150.0, trueHz), 48000.0, 20.0f), trueHz, 0.01 * trueHz);
}

TEST (PitchDetector, ConstantAndSilentFilesHaveNoPitch)
{
    constexpr double rate = 48000.0;
    // A constant equals itself shifted by any lag, so similarity alone would make every lag look
    // like a period. The levels include zero, a negative full-scale one and one near silence.
    for (const float level : { 0.0f, 0.25f, -1.0f, 1.0e-3f })
    {
        juce::AudioBuffer<float> audio (1, 24000);
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample (0, n, level);
        EXPECT_EQ (td::detectPitch (audio, rate, 0.0f), 0.0f) << level;
    }
    // A tone on a large offset still has a pitch.
    EXPECT_NEAR (td::detectPitch (tone (1, 24000, rate, 55.0, { 0.1f }, { 0.5f }), rate, 0.0f), 55.0f, 0.3f);
}

TEST (PitchDetector, AnOctaveAboveTheKickIsRetunedWhateverItsStartingPhase)
{
    // A 110 Hz sine reads a hair above 110 Hz and a cosine a hair below: both are an octave above a
    // 55 Hz kick and must be retuned alike.
    constexpr double rate = 48000.0;
    constexpr double kickHz = 55.0;
    // The phase of pi / 2 turns the sine into a cosine, so the two passes cover both cases named
    // above.
    for (const double phase : { 0.0, std::numbers::pi / 2.0 })
    {
        juce::AudioBuffer<float> audio (1, 24000);
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample (0, n, static_cast<float> (0.5 * std::sin (twoPi * 110.0 * n / rate + phase)));
        const float pitch = td::detectPitch (audio, rate, 0.0f);
        EXPECT_NEAR (pitch, 110.0f, 0.01f) << phase;
        // This limit is much tighter than the one on the pitch: 55 / 110.01 is 0.49995 and would
        // already miss 0.5 by 4.5e-5. A detector reading that passes the line above is therefore
        // not enough by itself for the ratio to pass here.
        EXPECT_NEAR (td::KickEngine::autoTuneRatio (kickHz, pitch, true), 0.5, 1.0e-6) << phase;
    }
}

// Encoding for the saved state ---------------------------------------------------------------------

TEST (SampleEncoding, SixteenBitMonoWavAt48kHzCachedOnce)
{
    // Turns the saved text back into a reader. The stream keeps its own copy of the bytes because
    // the local block is gone when the lambda returns, and the reader takes ownership of the
    // stream. EXPECT is used since ASSERT cannot return from a function with a result.
    const auto decode = [] (const juce::String& text)
    {
        juce::MemoryOutputStream bytes;
        EXPECT_TRUE (juce::Base64::convertFromBase64 (bytes, text));
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::MemoryInputStream (bytes.getMemoryBlock(), true), true));
    };

    // 2 s at 44.1 kHz become 96000 frames at 48 kHz.
    td::LoadedSample slow;
    slow.audio = tone (1, 88200, 44100.0, 55.0);
    slow.sampleRate = 44100.0;
    const auto text = td::encodeSampleData (slow);
    ASSERT_TRUE (text.isNotEmpty());
    // The first call leaves its text in the record's encodedData, and a second call must return
    // that same text.
    EXPECT_EQ (slow.encodedData.get(), text);
    EXPECT_EQ (td::encodeSampleData (slow), text);
    auto reader = decode (text);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->lengthInSamples, 96000);

    // At 48 kHz frame for frame, to 16-bit resolution.
    td::LoadedSample exact;
    exact.audio = noise (30000, 0.9f, 11);
    exact.sampleRate = 48000.0;
    reader = decode (td::encodeSampleData (exact));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 30000);
    juce::AudioBuffer<float> back (1, 30000);
    reader->read (&back, 0, 30000, 0, true, false);
    // Two steps of 16-bit resolution, about 6.1e-5, leave room for rounding on the way in and for
    // scaling on the way out.
    for (int n = 0; n < 30000; ++n)
        ASSERT_NEAR (back.getSample (0, n), exact.audio.getSample (0, n), 2.0 / 32768.0) << n;

    // Decoding keeps the text as the new record's cache, unless the audio had to be cut.
    const auto restored = td::loadSampleFromData (text, 48000.0, 61.5f);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getNumFrames(), 96000);
    EXPECT_EQ (restored->detectedPitchHz, 61.5f);
    EXPECT_EQ (restored->encodedData.get(), text);

    TempFolder temp;
    const auto longFile = temp.file ("four seconds.wav");
    writeWav (longFile, tone (1, 4 * 48000, 48000.0, 55.0), 48000.0, 16);
    juce::MemoryBlock longBytes;
    longFile.loadFileAsData (longBytes);
    const auto longText = juce::Base64::toBase64 (longBytes.getData(), longBytes.getSize());
    const auto cut = td::loadSampleFromData (longText, 48000.0, 0.0f);
    ASSERT_NE (cut, nullptr);
    EXPECT_TRUE (cut->truncated);
    // The text describes 4 s of audio while the record now holds 3 s. Keeping it as the cache
    // would make a later save write out the part that was cut off.
    EXPECT_TRUE (cut->encodedData.get().isEmpty());

    // This is valid Base64, so decoding succeeds and the refusal has to come from opening the
    // bytes as audio. The empty text and the empty record below cover the other ways to have
    // nothing to work with.
    EXPECT_EQ (td::loadSampleFromData ("bm90IGF1ZGlv", 48000.0, 0.0f), nullptr); // "not audio"
    EXPECT_EQ (td::loadSampleFromData ({}, 48000.0, 0.0f), nullptr);
    EXPECT_TRUE (td::encodeSampleData (td::LoadedSample {}).isEmpty());
}

// Paths ------------------------------------------------------------------------------------------------

TEST (SamplePaths, WindowsAndPosixSpellings)
{
    struct Row
    {
        const char* path;
        bool absolute;
        const char* name;
    };
    // The table has no platform condition: a drive letter, a network share and a leading slash
    // must count as absolute, and both separators must split off the name, on whichever system the
    // test runs.
    const Row rows[] = {
        { "C:\\Samples\\Kicks\\deep.wav", true, "deep.wav" },
        { "\\\\server\\share\\k.wav", true, "k.wav" },
        { "/home/user/kicks/deep.wav", true, "deep.wav" },
        { "deep.wav", false, "deep.wav" },
        { "kicks/deep.wav", false, "deep.wav" },
        { "kicks\\deep.wav", false, "deep.wav" },
        { "", false, "" },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (td::SamplePaths::isAbsolute (row.path), row.absolute) << row.path;
        EXPECT_EQ (td::SamplePaths::fileName (row.path), juce::String (row.name)) << row.path;
    }

    TempFolder temp;
    const auto file = temp.file ("here.wav");
    file.replaceWithText ("x");
    // A full path to a file that exists is the only one of the four accepted. A folder, an
    // absolute path to nothing and a bare name without a folder each give an empty optional.
    EXPECT_TRUE (td::SamplePaths::existingFile (file.getFullPathName()).has_value());
    EXPECT_FALSE (td::SamplePaths::existingFile (temp.folder.getFullPathName()).has_value()); // a folder
    EXPECT_FALSE (td::SamplePaths::existingFile ("C:\\nowhere\\here.wav").has_value());
    EXPECT_FALSE (td::SamplePaths::existingFile ("here.wav").has_value());
}

#if ! JUCE_WINDOWS
TEST (SamplePaths, OnlyRegularFilesAreOpenedAsSamples)
{
    TempFolder temp;
    // Every case gets a folder of its own and the same name, kick.wav. Since the extension is that
    // of a valid sample, a refusal must come from the kind of file found there.
    const auto in = [&] (const char* folder)
    {
        temp.file (folder).createDirectory();
        return temp.file (folder).getChildFile ("kick.wav");
    };
    const auto regular = in ("regular"), fifo = in ("fifo"), socketFile = in ("socket"), device = in ("device"), fileLink = in ("file link"),
               fifoLink = in ("fifo link"), folder = in ("folder");
    writeWav (regular, tone (1, 4800, 48000.0, 55.0), 48000.0, 16);
    ASSERT_TRUE (td::test::makeFifo (fifo));
    ASSERT_TRUE (td::test::makeSocket (socketFile));
    // This device delivers zeros without end, so a loader that opened it and read until the end of
    // the file would not come back.
    ASSERT_TRUE (td::test::makeSymlink (device, "/dev/zero"));
    ASSERT_TRUE (td::test::makeSymlink (fileLink, regular.getFullPathName()));
    ASSERT_TRUE (td::test::makeSymlink (fifoLink, fifo.getFullPathName()));
    ASSERT_TRUE (folder.createDirectory());

    struct Row
    {
        const char* name;
        juce::File file;
        bool opened;
    };
    const Row rows[] = {
        { "regular file", regular, true }, { "link to a regular file", fileLink, true }, { "named pipe", fifo, false },
        { "socket", socketFile, false },   { "link to a device", device, false },        { "link to a named pipe", fifoLink, false },
        { "folder", folder, false },       { "missing", in ("missing"), false },
    };

    ThudsmithAudioProcessor processor;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (td::SamplePaths::isRegularFile (row.file), row.opened);
        EXPECT_EQ (td::SamplePaths::existingFile (row.file.getFullPathName()).has_value(), row.opened);

        // Loading it, as a dropped file is loaded, never opens anything else.
        processor.setLoadedSample (nullptr);
        // Opening a pipe for reading waits until someone opens it for writing, which nobody does
        // here. The watchdog watches over the load for up to 10 s, so a blocking open becomes a
        // failed expectation and not a hanging test run.
        td::test::PipeWatchdog watchdog ({ fifo }, std::chrono::seconds (10));
        EXPECT_EQ (processor.loadSampleFile (row.file), row.opened);
        EXPECT_TRUE (watchdog.finish()) << "loading blocked on the pipe";
        EXPECT_EQ (processor.getLoadedSample() != nullptr, row.opened);
    }
}
#endif

// The processor's sample ---------------------------------------------------------------------------------

TEST (ProcessorSample, LoadsAtTheEngineRateWithTheCurrentStart)
{
    TempFolder temp;
    const auto file = temp.file ("400 ms.wav");
    // 19200 frames at 48 kHz are 400 ms, shorter than the 500 ms start set further down. That
    // makes the same file give a pitch on the first load and none on the second.
    writeWav (file, tone (1, 19200, 48000.0, 55.0), 48000.0);

    ThudsmithAudioProcessor processor;
    ASSERT_TRUE (processor.loadSampleFile (file));
    EXPECT_EQ (processor.getLoadedSample()->sampleRate, 48000.0); // unprepared: 48 kHz
    EXPECT_NEAR (processor.getLoadedSample()->detectedPitchHz, 55.0f, 0.3f);

    // The start must be set before the second load, since the pitch is worked out while loading.
    // At 44.1 kHz the same file gives 17640 frames.
    set (processor, "sample_start", 500.0f);
    onAudioThread ([&] { processor.prepareToPlay (44100.0, 512); });
    ASSERT_TRUE (processor.loadSampleFile (file));
    EXPECT_EQ (processor.getLoadedSample()->sampleRate, 44100.0);
    EXPECT_EQ (processor.getLoadedSample()->getNumFrames(), expectedFrames (19200, 48000.0, 44100.0));
    EXPECT_EQ (processor.getLoadedSample()->detectedPitchHz, 0.0f); // the window starts past the end
}

TEST (ProcessorSample, RatechangeRebuildsFromTheFileOrFromItsEncodedAudio)
{
    TempFolder temp;
    const auto file = temp.file ("five seconds.wav");
    writeWav (file, tone (2, 5 * 44100, 44100.0, 55.0), 44100.0);

    ThudsmithAudioProcessor processor;
    onAudioThread ([&] { processor.prepareToPlay (44100.0, 512); });
    ASSERT_TRUE (processor.loadSampleFile (file));
    // Keeping the first record alive lets the checks below tell by address whether a rate change
    // kept it or made a new one, and gives the pitch and path the later records must carry.
    const auto original = processor.getLoadedSample();
    ASSERT_EQ (original->getNumFrames(), 132300);
    ASSERT_TRUE (original->truncated);

    // A change of less than half a hertz keeps the record.
    onAudioThread ([&] { processor.prepareToPlay (44100.4, 512); });
    EXPECT_EQ (processor.getLoadedSample(), original);

    // The file is still there: read again at the new rate; the analysis stays.
    onAudioThread ([&] { processor.prepareToPlay (48000.0, 512); });
    const auto fromFile = processor.getLoadedSample();
    ASSERT_NE (fromFile, original);
    EXPECT_EQ (fromFile->sampleRate, 48000.0);
    EXPECT_EQ (fromFile->getNumFrames(), 144000);
    EXPECT_EQ (fromFile->path, original->path);
    EXPECT_EQ (fromFile->detectedPitchHz, original->detectedPitchHz);
    EXPECT_TRUE (fromFile->truncated);

    // The file is gone: rebuilt from the encoded 48 kHz audio; path, pitch and flag kept.
    onAudioThread ([&] { processor.prepareToPlay (44100.0, 512); });
    // Taken while the file still exists, so this record has 132300 frames at 44.1 kHz. The file is
    // deleted only afterwards, which leaves the next rate change nothing to read from disk.
    const auto back = processor.getLoadedSample();
    ASSERT_TRUE (file.deleteFile());
    onAudioThread ([&] { processor.prepareToPlay (96000.0, 512); });
    const auto fromData = processor.getLoadedSample();
    ASSERT_NE (fromData, back);
    EXPECT_EQ (fromData->sampleRate, 96000.0);
    EXPECT_EQ (fromData->getNumFrames(), 288000); // 144000 stored frames at 48 kHz, doubled
    EXPECT_EQ (fromData->path, file.getFullPathName());
    EXPECT_EQ (fromData->detectedPitchHz, original->detectedPitchHz);
    EXPECT_TRUE (fromData->truncated);
    // Both channels hold the same tone, so the mix is still at 0.5 after two resamplings, to 48
    // kHz for storage and then to 96 kHz. The first 1000 and last 7000 frames are left out.
    EXPECT_NEAR (rms (fromData->audio.getReadPointer (0) + 1000, 280000), 0.5 / std::sqrt (2.0), 0.01);
}

TEST (ProcessorSample, ReplacedSamplesWaitInTheGraveyardUntilTheAudioThreadIsPastThem)
{
    ThudsmithAudioProcessor processor;
    auto& publisher = processor.getSamplePublisher();
    DestructionLog log;
    onAudioThread ([&] { processor.prepareToPlay (48000.0, 512); });

    auto first = tracedSample (log);
    // A raw pointer, because another shared_ptr would raise the use count checked below and keep
    // the record alive. It is only compared, not followed.
    const auto* firstRaw = first.get();
    processor.setLoadedSample (first);
    processor.setLoadedSample (first); // publishing the current record again buries nothing
    onAudioThread ([&] { playBlock (processor, 512, false); });
    processor.getSamplePublisher().collect();
    EXPECT_EQ (publisher.getGraveyardSize(), 0u); // the empty start slot is gone, the first is current
    EXPECT_EQ (first.use_count(), 2);             // this test and the publisher: blocks take no reference

    // Publishing a second record buries the first one, which the audio thread might still be
    // reading. From here on the publisher reports that it has something to collect.
    processor.setLoadedSample (tracedSample (log));
    EXPECT_EQ (publisher.getGraveyardSize(), 1u);
    EXPECT_TRUE (publisher.isCollecting());
    // The test drops its own reference first, so the one in the graveyard is the last. If collect
    // released the record too early, the log would show it at once.
    first.reset();
    publisher.collect();
    EXPECT_EQ (log.snapshot().size(), 0u) << "no block has shown that it is past the first";
    EXPECT_EQ (publisher.getGraveyardSize(), 1u);

    // A block that runs after the second record was published is the evidence collect waits for:
    // the audio thread has moved on and the first can go.
    onAudioThread ([&] { playBlock (processor, 512, false); });
    publisher.collect();
    EXPECT_EQ (publisher.getGraveyardSize(), 0u);
    EXPECT_FALSE (publisher.isCollecting());
    EXPECT_EQ (log.snapshot().size(), 1u);
    EXPECT_NE (processor.getLoadedSample().get(), firstRaw);

    // Someone else's copy outlives the graveyard: the record dies with that copy, not before.
    auto kept = processor.getLoadedSample();
    processor.setLoadedSample (nullptr);
    EXPECT_EQ (processor.getLoadedSample(), nullptr);
    onAudioThread ([&] { playBlock (processor, 512, false); });
    publisher.collect();
    EXPECT_EQ (publisher.getGraveyardSize(), 0u);
    EXPECT_EQ (log.snapshot().size(), 1u);
    // The graveyard gave up its reference two steps earlier without a new entry in the log. The
    // record is destroyed here, when this copy is dropped, which brings the count to 2.
    kept.reset();
    EXPECT_EQ (log.snapshot().size(), 2u);
}

TEST (ProcessorSample, TheAudioThreadNeverReleasesTheLastReference)
{
    // This thread stays alive for the whole test, so its id cannot be given to one of the
    // short-lived audio threads.
    const auto messageThread = std::this_thread::get_id();
    // Declared outside the inner block so that it outlives the processor: records destroyed with
    // the processor would still need a log to write to.
    DestructionLog log;
    {
        ThudsmithAudioProcessor processor;
        set (processor, "sample_graft", 24.0f);
        set (processor, "timing_mode", 1.0f); // live, and no variation: every hit starts at its note
        set (processor, "flux", 0.0f);
        auto& publisher = processor.getSamplePublisher();
        onAudioThread ([&] { processor.prepareToPlay (48000.0, 512); });

        processor.setLoadedSample (tracedSample (log));
        onAudioThread ([&] { playBlock (processor, 512, true); }); // a voice plays the first sample

        // Two things can hold a sample: the block that reads the published one, and a voice that
        // started with it. The next block moves only the first of these on, so the record must
        // stay buried.
        processor.setLoadedSample (tracedSample (log));
        onAudioThread ([&] { playBlock (processor, 512, false); }); // the block now reads the second
        publisher.collect();
        EXPECT_TRUE (log.snapshot().empty()) << "the voice slot still reads the first sample";
        EXPECT_EQ (publisher.getGraveyardSize(), 1u);

        // New hits take the slot over and the old voice fades out; the next block says so.
        for (int i = 0; i < 4; ++i)
            onAudioThread ([&] { playBlock (processor, 512, true); });
        EXPECT_TRUE (log.snapshot().empty());
        publisher.collect();
        ASSERT_EQ (log.snapshot().size(), 1u);
        EXPECT_EQ (log.snapshot()[0], messageThread);
        EXPECT_FALSE (publisher.isCollecting());

        // Free-running: the audio thread plays hits on its own thread while samples change.
        std::atomic<bool> running { true };
        std::thread audio (
            [&]
            {
                // A note every seventh block of 64 frames starts a hit each 448 frames, so voices
                // keep taking up samples while the loop below replaces them.
                for (int block = 0; running.load(); ++block)
                    playBlock (processor, 64, block % 7 == 0);
            });
        // Sixty records are published about 2 ms apart, and collect runs on each fifth pass, 12
        // times in all. In between, replaced records may pile up, so collect meets both samples
        // still in use and ones already left behind.
        for (int i = 0; i < 60; ++i)
        {
            processor.setLoadedSample (tracedSample (log));
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            if (i % 5 == 0)
                publisher.collect();
        }
        // The flag is cleared and the thread joined before the processor is touched again, so
        // prepareToPlay below cannot run alongside a block.
        running.store (false);
        audio.join();

        processor.setLoadedSample (nullptr);
        onAudioThread ([&] { processor.prepareToPlay (48000.0, 512); }); // slots let go, on the audio thread
        publisher.collect();
        EXPECT_EQ (publisher.getGraveyardSize(), 0u);
        // Two records from the first part and sixty from the loop make 62. With none published and
        // the graveyard empty, the destruction of the processor at the end of this block adds no
        // more.
        EXPECT_EQ (log.snapshot().size(), 62u);
    }
    const auto threads = log.snapshot();
    EXPECT_EQ (threads.size(), 62u);
    for (const auto& id : threads)
        EXPECT_EQ (id, messageThread);
}

TEST (ProcessorSample, LongestSeamSearchStaysAllocationAndLockFree)
{
    TempFolder temp;
    // The middle curve's sweep sum and the other curves' (a power per sample).
    struct Case
    {
        float curve;
        double rate;
    };
    // Each curve value runs at 48 and 192 kHz. The higher rate gives the same block size a graft
    // four times as long in frames, 38400 against 9600.
    for (const auto& row : { Case { 0.5f, 48000.0 }, Case { 0.5f, 192000.0 }, Case { 0.0f, 48000.0 }, Case { 0.0f, 192000.0 } })
    {
        const double rate = row.rate;
        SCOPED_TRACE (testing::Message() << rate << " Hz, curve " << row.curve);
        ThudsmithAudioProcessor processor;
        set (processor, "body_curve", row.curve);
        set (processor, "sample_graft", 200.0f);
        set (processor, "sample_align", 1.0f);
        set (processor, "sample_tone", 0.2f);
        set (processor, "sample_attack", 5.0f);
        set (processor, "timing_mode", 1.0f);
        set (processor, "flux", 0.0f);
        // The rate in the name keeps the two rates apart. The second curve at a rate writes the
        // same file again with the same contents.
        const auto file = temp.file ("tone" + juce::String (rate) + ".wav");
        writeWav (file, tone (1, static_cast<int> (rate / 2), rate, 55.0), rate);
        // Preparing before loading makes the record come out at this rate. The file was written at
        // the same one, so nothing is resampled.
        processor.prepareToPlay (rate, 512);
        ASSERT_TRUE (processor.loadSampleFile (file));

        // The buffers and the note event are set up before any guard exists, because they allocate
        // memory themselves and would be counted.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi, none;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (110)), 100);
        td::test::RealtimeCounts counts;
        float peak = 0.0f;
        for (int block = 0; block < 4; ++block)
        {
            // A new guard for each block limits the count to what happens inside the loop body.
            // The expectations stand after the loop since a failing one builds a message, which
            // allocates.
            td::test::ScopedRealtimeGuard guard;
            // Choosing between two existing buffers passes one by reference without copying it; a
            // copy would allocate within the guard. The note falls in the first block, and the
            // others let the voice continue.
            processor.processBlock (buffer, block == 0 ? midi : none);
            const auto c = guard.counts();
            // Releases are added to allocations, and waits to locks, so a single zero check covers
            // both sides of each.
            counts.allocations += c.allocations + c.deallocations;
            counts.locks += c.locks + c.waits;
            peak = std::max (peak, buffer.getMagnitude (0, 0, 512));
        }
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.locks, 0);
        // Without sound the counts of zero would say nothing, so this and the voice's mode confirm
        // that the graft was really being played.
        EXPECT_GT (peak, 0.01f);
        EXPECT_EQ (processor.getEngine().getVoice (0).getMode(), td::KickVoice::graft);
        EXPECT_EQ (processor.getEngine().getVoice (0).getGraftIndex(), static_cast<int> (0.2 * rate));
    }
}

TEST (ProcessorSample, AlignedGraftSoundsTheSameAtEveryBlockSize)
{
    // The seam's sweep sum is worked out a share per block, so how far it has got when a hit comes
    // depends on the blocks; the hits must still start their bodies at the same phase, bit for bit.
    TempFolder temp;
    const auto file = temp.file ("tone.wav");
    writeWav (file, tone (1, 24000, 48000.0, 55.0), 48000.0);
    // The hits are 14900 and 11000 frames apart, more than the 9600 frames of a 200 ms graft at 48
    // kHz. Each of the first two therefore gets past its graft before the next hit arrives.
    juce::MidiBuffer events;
    for (const auto& [note, position] : { std::pair { 36, 100 }, { 36, 15000 }, { 40, 26000 } })
        events.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (110)), position);

    std::optional<juce::AudioBuffer<float>> reference;
    // The largest block comes first and becomes the reference. Sizes 1 and 17 put block borders at
    // very different places from the others, which varies how much of the sweep sum is ready at
    // each hit.
    for (const int blockSize : { 5000, 1, 17, 64, 512 })
    {
        // A new processor for each size, so no progress on the sweep sum or voice state carries
        // over from the previous render.
        ThudsmithAudioProcessor processor;
        set (processor, "body_curve", 0.0f);
        set (processor, "sample_graft", 200.0f);
        set (processor, "sample_align", 1.0f);
        processor.prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (processor.loadSampleFile (file));
        td::RenderSettings settings;
        settings.blockSize = blockSize;
        settings.numSamples = 36000;
        const auto out = td::renderOffline (processor, events, settings);
        EXPECT_EQ (processor.getEngine().getVoice (0).getMode(), td::KickVoice::graft);
        if (! reference)
        {
            reference = out;
            // Checked once on the reference: if it were silent, equally silent renders would pass
            // the comparison below.
            EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.05f);
            continue;
        }
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), reference->getSample (0, i)) << "block size " << blockSize << ", sample " << i;
    }
}

// Command line -----------------------------------------------------------------------------------------

namespace
{
const auto runCli = [] (const juce::StringArray& arguments) { return td::test::runCli (arguments, 60000); };
} // namespace

TEST (AnalyzeTool, PrintsTheAnalysisOrOneLineOfError)
{
    TempFolder temp;
    // No options are given for this file, so the printed rate of 48000 is the tool's default. Five
    // seconds are cut to three, hence 144000 frames.
    const auto kick = temp.file ("kick.wav");
    writeWav (kick, tone (2, 5 * 44100, 44100.0, 55.0), 44100.0, 16);
    const auto result = runCli ({ "analyze", kick.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto lines = juce::StringArray::fromLines (result.output.trim());
    ASSERT_EQ (lines.size(), 5) << result.output;
    EXPECT_EQ (lines[0], "frames: 144000");
    EXPECT_EQ (lines[1], "rate: 48000");
    EXPECT_EQ (lines[2], "truncated: yes");
    ASSERT_TRUE (lines[3].startsWith ("pitch: ") && lines[3].endsWith (" Hz")) << lines[3];
    // The number is read from after the label, and parsing stops at the unit that follows it.
    EXPECT_NEAR (lines[3].fromFirstOccurrenceOf ("pitch: ", false, false).getFloatValue(), 55.0f, 0.3f);
    EXPECT_EQ (lines[4], "complete: yes");

    const auto noisy = temp.file ("noise.wav");
    writeWav (noisy, noise (4800, 0.8f, 9), 48000.0);
    const auto none = runCli ({ "analyze", noisy.getFullPathName(), "--rate", "44100", "--start", "0" });
    ASSERT_EQ (none.exitCode, 0) << none.output;
    // The line break belongs to the search text: without it, a count that merely begins with 4410,
    // such as 44100, would match too. At 44.1 kHz the 4800 frames are exactly 4410.
    EXPECT_TRUE (none.output.contains ("frames: 4410\n")) << none.output;
    EXPECT_TRUE (none.output.contains ("truncated: no\n"));
    EXPECT_TRUE (none.output.contains ("pitch: 0\n"));

    const auto text = temp.file ("notes.wav");
    text.replaceWithText ("not audio");
    // One file has an audio name but text inside, the other does not exist. Both must end with
    // exit code 1 and a single line of output.
    for (const auto& bad : { text.getFullPathName(), temp.file ("missing.wav").getFullPathName() })
    {
        const auto failed = runCli ({ "analyze", bad });
        EXPECT_EQ (failed.exitCode, 1) << bad;
        EXPECT_EQ (juce::StringArray::fromLines (failed.output.trim()).size(), 1) << failed.output;
    }
}

TEST (SampleRenderTool, RenderGraftsTheGivenSample)
{
    TempFolder temp;
    const auto sample = temp.file ("click.wav");
    writeWav (sample, noise (4800, 0.9f, 21), 48000.0);
    const auto plainOut = temp.file ("plain.wav");
    const auto graftOut = temp.file ("graft.wav");
    // Both renders share these arguments, including the graft length, so only the sample option
    // tells them apart. Setting flux to 0 removes the variation between hits, which would
    // otherwise cause a difference of its own.
    const juce::StringArray common { "render", "--note", "36", "--seconds", "0.2", "--set", "flux=0", "--set", "sample_graft=50" };

    auto plainArgs = common;
    plainArgs.addArray ({ "-o", plainOut.getFullPathName() });
    auto graftArgs = common;
    graftArgs.addArray ({ "--sample", sample.getFullPathName(), "-o", graftOut.getFullPathName() });
    ASSERT_EQ (runCli (plainArgs).exitCode, 0);
    const auto grafted = runCli (graftArgs);
    ASSERT_EQ (grafted.exitCode, 0) << grafted.output;

    juce::WavAudioFormat wav;
    // Ownership of the input stream passes to the reader. Only the left channel is read, as the
    // buffer has a single one.
    const auto read = [&] (const juce::File& f)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
        juce::AudioBuffer<float> audio (1, static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
        return audio;
    };
    const auto a = read (plainOut);
    const auto b = read (graftOut);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    // At 48 kHz the 12 ms delay is 576 frames and 50 ms are 2400, so the window holds 1800 frames.
    // A sum above 1 asks for an average difference of only about 0.0006, far below noise of this
    // level but clear of two equal files.
    double difference = 0.0;
    for (int n = 600; n < 2400; ++n) // the noise head, inside the 50 ms graft and after the 12 ms delay
        difference += std::abs (a.getSample (0, n) - b.getSample (0, n));
    EXPECT_GT (difference, 1.0);

    auto badArgs = common;
    // A sample that cannot be read must fail the whole render with a message, not fall back to a
    // kick without it.
    badArgs.addArray ({ "--sample", temp.file ("missing.wav").getFullPathName(), "-o", temp.file ("x.wav").getFullPathName() });
    const auto failed = runCli (badArgs);
    EXPECT_EQ (failed.exitCode, 1);
    EXPECT_TRUE (failed.output.contains ("cannot read audio file")) << failed.output;
}

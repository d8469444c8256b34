#include "SampleLoader.h"

#include "PitchDetector.h"
#include "SampleEncoder.h"
#include "SamplePaths.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace td
{
namespace
{
constexpr double sameRateTolerance = 0.1; ///< Hz; closer rates are not resampled
constexpr int readChunkSamples = 1 << 20; ///< interleaved-equivalent samples per read, bounds memory for many channels

/** Header room beyond the audio in the WAV the encoder writes (the framework's writer reserves
    space for a 64-bit header); data with more than this besides its audio carries something else. */
constexpr size_t ownWavHeaderBytes = 128;

bool usableRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= budget::minSampleRate && rate <= budget::maxSampleRate;
}

/** A file read at offsets, for the pre-scan. */
class FileByteSource final : public SampleByteSource
{
public:
    explicit FileByteSource (juce::FileInputStream& fileStream)
        : stream (fileStream),
          total (static_cast<std::uint64_t> (std::max<juce::int64> (0, fileStream.getTotalLength())))
    {
    }

    std::uint64_t size() const override { return total; }

    bool read (std::uint64_t offset, void* destination, std::size_t count) override
    {
        if (offset > total || count > total - offset || count > static_cast<std::size_t> (std::numeric_limits<int>::max()))
            return false;
        return stream.setPosition (static_cast<juce::int64> (offset))
               && stream.read (destination, static_cast<int> (count)) == static_cast<int> (count);
    }

private:
    juce::FileInputStream& stream;
    std::uint64_t total;
};

enum class ReadResult
{
    read,
    failed,
    outOfRange
};

/** Whether a finite value of the source is beyond the budget (non-finite ones read as silence). */
bool outOfRange (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (std::isfinite (samples[i]) && std::abs (samples[i]) > budget::maxSampleMagnitude)
            return true;
    return false;
}

/** Reads frames [0, numFrames) of every channel and mixes them to mono: the sum times 1 / C for two
    or more channels. Reads in chunks so an unusual channel count never sizes one huge buffer. */
ReadResult readMono (juce::AudioFormatReader& reader, int numFrames, float* mono)
{
    const int channels = std::max (1, static_cast<int> (reader.numChannels));
    const int chunkFrames = std::max (1, readChunkSamples / channels);
    juce::AudioBuffer<float> chunk (channels, std::min (chunkFrames, numFrames));
    const float scale = 1.0f / static_cast<float> (channels);

    for (int done = 0; done < numFrames;)
    {
        const int count = std::min (chunk.getNumSamples(), numFrames - done);
        chunk.clear();
        if (! reader.read (chunk.getArrayOfWritePointers(), channels, done, count))
            return ReadResult::failed;
        for (int c = 0; c < channels; ++c)
            if (outOfRange (chunk.getReadPointer (c), count))
                return ReadResult::outOfRange;

        if (channels == 1)
        {
            juce::FloatVectorOperations::copy (mono + done, chunk.getReadPointer (0), count);
        }
        else
        {
            const auto* const* source = chunk.getArrayOfReadPointers();
            for (int i = 0; i < count; ++i)
            {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += source[c][i];
                mono[done + i] = sum * scale;
            }
        }
        done += count;
    }
    return ReadResult::read;
}

/** A reader for the part of a file the pre-scan lets the framework see, from the first format
    that accepts the file's extension; visibleBytes is set to that part's size. */
std::unique_ptr<juce::AudioFormatReader> openFile (const juce::File& file, juce::int64& visibleBytes, SampleRefusal& why)
{
    why = SampleRefusal::unreadable;
    // A pipe, device or socket with an audio file's name would block the open or never end.
    if (! SamplePaths::isRegularFile (file))
        return nullptr;
    if (static_cast<std::uint64_t> (std::max<juce::int64> (0, file.getSize())) > budget::maxSampleFileBytes)
    {
        why = SampleRefusal::tooLarge;
        return nullptr;
    }

    SampleScan scan;
    {
        juce::FileInputStream stream (file);
        if (! stream.openedOk())
            return nullptr;
        FileByteSource source (stream);
        scan = scanSampleBytes (source);
    }
    if (! scan.isAccepted())
    {
        why = scan.refusal;
        return nullptr;
    }
    visibleBytes = static_cast<juce::int64> (scan.visibleBytes);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
            continue;
        auto visiblePart = std::make_unique<juce::SubregionStream> (stream.release(), 0, visibleBytes, true);
        // The format deletes the stream when it cannot read it and owns it when it can.
        if (auto* reader = format->createReaderFor (visiblePart.release(), true))
        {
            why = SampleRefusal::none;
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }
    return nullptr;
}

/** Whether decoded data already is what the encoder writes: a 16-bit integer mono WAV at 48 kHz
    of at most 3 s with nothing but its audio, every frame present. */
bool isOwnEncoding (const juce::AudioFormatReader& reader, size_t byteCount)
{
    const auto frames = reader.lengthInSamples;
    return reader.getFormatName() == juce::WavAudioFormat().getFormatName() && reader.numChannels == 1 && reader.bitsPerSample == 16
           && ! reader.usesFloatingPointData && std::abs (reader.sampleRate - SampleEncoder::storedRate) < sameRateTolerance && frames > 0
           && frames <= SampleEncoder::maxStoredFrames && static_cast<size_t> (frames) * 2 <= byteCount
           && byteCount <= static_cast<size_t> (frames) * 2 + ownWavHeaderBytes;
}

/** Runs a loading step; a failure to allocate or any other exception gives no record (and why),
    so nothing the framework's readers throw ever leaves the loader. */
template <typename Load>
std::shared_ptr<LoadedSample> guarded (SampleRefusal* why, Load&& load) noexcept
{
    SampleRefusal reason = SampleRefusal::unreadable;
    std::shared_ptr<LoadedSample> record;
    try
    {
        record = load (reason);
    }
    catch (const std::bad_alloc&)
    {
        record = nullptr;
        reason = SampleRefusal::tooLarge;
    }
    catch (...)
    {
        record = nullptr;
        reason = SampleRefusal::unreadable;
    }
    if (why != nullptr)
        *why = record != nullptr ? SampleRefusal::none : reason;
    return record;
}
void silenceNonFinite (juce::AudioBuffer<float>& audio) noexcept
{
    for (auto *sample = audio.getWritePointer (0), *end = sample + audio.getNumSamples(); sample != end; ++sample)
        if (! std::isfinite (*sample))
            *sample = 0.0f;
}
} // namespace

juce::AudioBuffer<float> SampleLoader::resample (const float* source, int numFrames, double fromRate, double toRate, int maxOutputFrames)
{
    const double ratio = fromRate / toRate;
    // ceil (F / (from / to)) written as F x to / from, which stays exact for whole-number rates.
    const double wanted = std::ceil (static_cast<double> (numFrames) * toRate / fromRate);
    const int outputFrames = static_cast<int> (std::clamp (wanted, 0.0, static_cast<double> (maxOutputFrames)));

    juce::AudioBuffer<float> padded (1, numFrames + resampleTailFrames);
    padded.clear();
    juce::FloatVectorOperations::copy (padded.getWritePointer (0), source, numFrames);

    juce::AudioBuffer<float> output (1, outputFrames);
    output.clear();
    juce::LagrangeInterpolator interpolator;
    // With the available count given, reads past the padded source give zeros instead of running
    // off the buffer when the ratio is large.
    interpolator.process (ratio, padded.getReadPointer (0), output.getWritePointer (0), outputFrames, padded.getNumSamples(), 0);
    return output;
}

std::shared_ptr<LoadedSample> SampleLoader::makeFromReader (juce::AudioFormatReader& reader, double targetRate, juce::int64 sourceBytes,
                                                            SampleRefusal* why)
{
    if (why != nullptr)
        *why = SampleRefusal::unreadable;
    const double sourceRate = reader.sampleRate;
    juce::int64 sourceLength = reader.lengthInSamples;
    if (! usableRate (sourceRate) || ! usableRate (targetRate) || sourceLength <= 0)
        return nullptr;
    if (reader.numChannels == 0 || reader.numChannels > static_cast<unsigned int> (maxChannels))
        return nullptr;

    // Uncompressed formats hold bits per sample for every channel of every frame: frames a header
    // claims beyond the end of the bytes would only be read as zeros.
    const bool uncompressed = reader.getFormatName().containsIgnoreCase ("WAV") || reader.getFormatName().containsIgnoreCase ("AIFF");
    if (uncompressed && sourceBytes >= 0 && reader.bitsPerSample > 0)
        sourceLength = std::min (sourceLength, sourceBytes * 8 / (static_cast<juce::int64> (reader.bitsPerSample) * reader.numChannels));
    if (sourceLength <= 0)
        return nullptr;

    auto record = std::make_shared<LoadedSample>();
    double seconds = static_cast<double> (sourceLength) / sourceRate;
    if (seconds > LoadedSample::maxSeconds)
    {
        record->truncated = true;
        seconds = LoadedSample::maxSeconds;
    }
    const auto frames = std::llround (seconds * sourceRate);
    if (frames <= 0 || frames > std::numeric_limits<int>::max() - resampleTailFrames)
        return nullptr;
    const auto numFrames = static_cast<int> (frames);

    juce::AudioBuffer<float> mono (1, numFrames);
    if (const auto result = readMono (reader, numFrames, mono.getWritePointer (0)); result != ReadResult::read)
    {
        if (why != nullptr && result == ReadResult::outOfRange)
            *why = SampleRefusal::outOfRange;
        return nullptr;
    }
    // A float file may hold NaN or infinities; they would poison every hit that plays the graft.
    silenceNonFinite (mono);

    if (std::abs (sourceRate - targetRate) < sameRateTolerance)
    {
        record->audio = std::move (mono);
    }
    else
    {
        record->audio = resample (mono.getReadPointer (0), numFrames, sourceRate, targetRate, std::numeric_limits<int>::max());
        silenceNonFinite (record->audio); // what no bounded input can make, the interpolator must not either
    }

    if (record->audio.getNumSamples() <= 0)
        return nullptr;
    record->sampleRate = targetRate;
    if (why != nullptr)
        *why = SampleRefusal::none;
    return record;
}

std::shared_ptr<LoadedSample> SampleLoader::readFile (const juce::File& file, double targetRate, SampleRefusal& why)
{
    juce::int64 visibleBytes = 0;
    const auto reader = openFile (file, visibleBytes, why);
    if (reader == nullptr)
        return nullptr;

    auto record = makeFromReader (*reader, targetRate, visibleBytes, &why);
    if (record != nullptr)
        record->path = file.getFullPathName();
    return record;
}

std::shared_ptr<LoadedSample> SampleLoader::loadFromFile (const juce::File& file, double targetRate, float startMs, SampleRefusal* why)
{
    return guarded (why,
                    [&] (SampleRefusal& reason)
                    {
                        auto record = readFile (file, targetRate, reason);
                        if (record != nullptr)
                            record->detectedPitchHz = detectPitch (record->audio, targetRate, startMs);
                        return record;
                    });
}

std::optional<juce::MemoryBlock> SampleLoader::decodeBase64 (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto length = std::strlen (utf8);
    if (length > budget::maxSampleDataChars)
        return std::nullopt;

    std::string compact;
    compact.reserve (length + 3);
    for (const auto* c = utf8; *c != 0; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r')
            compact.push_back (*c);

    // Padding only at the end, at most two; then as much as the length needs.
    auto dataLength = compact.size();
    while (dataLength > 0 && compact[dataLength - 1] == '=')
        --dataLength;
    if (dataLength == 0 || compact.size() - dataLength > 2 || dataLength % 4 == 1 || compact.find ('=') < dataLength)
        return std::nullopt;
    compact.resize (dataLength);
    compact.append ((4 - dataLength % 4) % 4, '=');

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, compact.c_str()) || decoded.getDataSize() == 0)
        return std::nullopt;
    return decoded.getMemoryBlock();
}

std::shared_ptr<LoadedSample> SampleLoader::loadFromData (const juce::String& base64, double targetRate, float detectedPitchHz, SampleRefusal* why)
{
    return guarded (why, [&] (SampleRefusal& reason) { return readData (base64, targetRate, detectedPitchHz, reason); });
}

std::shared_ptr<LoadedSample> SampleLoader::readData (const juce::String& base64, double targetRate, float detectedPitchHz, SampleRefusal& why)
{
    why = SampleRefusal::badText;
    if (static_cast<size_t> (base64.length()) > budget::maxSampleDataChars)
    {
        why = SampleRefusal::tooLarge;
        return nullptr;
    }
    const auto decoded = decodeBase64 (base64);
    if (! decoded.has_value())
        return nullptr;
    const juce::MemoryBlock& bytes = *decoded;

    MemoryByteSource source (bytes.getData(), bytes.getSize());
    const auto scan = scanSampleBytes (source);
    why = scan.refusal;
    if (! scan.isAccepted())
        return nullptr;
    const auto visibleBytes = static_cast<size_t> (scan.visibleBytes);

    why = SampleRefusal::unreadable;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes.getData(), visibleBytes, false);
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        // Each format gets the stream from its start; a format that declines leaves it with us.
        stream->setPosition (0);
        reader.reset (formats.getKnownFormat (i)->createReaderFor (stream.get(), false));
        if (reader != nullptr)
            stream.release(); // now owned by the reader
    }
    if (reader == nullptr)
        return nullptr;

    auto record = makeFromReader (*reader, targetRate, static_cast<juce::int64> (visibleBytes), &why);
    if (record == nullptr)
        return nullptr;
    record->detectedPitchHz = detectedPitchHz;
    // Foreign data (another rate, channel count, format or length) is not carried into the next
    // save as it came: the encoder then writes the record's own audio, at most 3 s of it.
    if (! record->truncated && isOwnEncoding (*reader, bytes.getSize()))
        record->encodedData.set (juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
    return record;
}

std::shared_ptr<LoadedSample> SampleLoader::prepareForRate (const LoadedSample& record, double targetRate)
{
    return guarded (nullptr,
                    [&] (SampleRefusal& reason)
                    {
                        std::shared_ptr<LoadedSample> fresh;
                        // The detected pitch is carried over below, so a file is read without measuring it again
                        // (the measurement is the costly part at high rates). A record restored from a state's data
                        // is known by its bare name, which never names a file here.
                        if (const auto file = SamplePaths::existingFile (record.path))
                            fresh = readFile (*file, targetRate, reason);
                        else
                            fresh = readData (encodeSampleData (record), targetRate, record.detectedPitchHz, reason);

                        if (fresh == nullptr)
                            return fresh;
                        fresh->path = record.path;
                        fresh->detectedPitchHz = record.detectedPitchHz;
                        fresh->truncated = record.truncated;
                        return fresh;
                    });
}
} // namespace td

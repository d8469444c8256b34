#include "SampleLoader.h"

#include "PitchDetector.h"
#include "SampleEncoder.h"
#include "SamplePaths.h"

#include <cmath>
#include <limits>

namespace td
{
namespace
{
constexpr double sameRateTolerance = 0.1; ///< Hz; closer rates are not resampled
constexpr int readChunkSamples = 1 << 20; ///< interleaved-equivalent samples per read, bounds memory for many channels

bool usableRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= 1.0 && rate <= SampleLoader::maxSampleRate;
}

/** Reads frames [0, numFrames) of every channel and mixes them to mono: the sum times 1 / C for two
    or more channels. Reads in chunks so an unusual channel count never sizes one huge buffer. */
bool readMono (juce::AudioFormatReader& reader, int numFrames, float* mono)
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
            return false;

        if (channels == 1)
        {
            juce::FloatVectorOperations::copy (mono + done, chunk.getReadPointer (0), count);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += chunk.getSample (c, i);
                mono[done + i] = sum * scale;
            }
        }
        done += count;
    }
    return true;
}

std::unique_ptr<juce::AudioFormatReader> openFile (const juce::File& file)
{
    // A pipe, device or socket with an audio file's name would block the open or never end.
    if (! SamplePaths::isRegularFile (file))
        return nullptr;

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
        // The format deletes the stream when it cannot read it and owns it when it can.
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }
    return nullptr;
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

std::shared_ptr<LoadedSample> SampleLoader::makeFromReader (juce::AudioFormatReader& reader, double targetRate, juce::int64 sourceBytes)
{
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
    if (! readMono (reader, numFrames, mono.getWritePointer (0)))
        return nullptr;
    // A float file may hold NaN or infinities; they would poison every hit that plays the graft.
    for (auto *sample = mono.getWritePointer (0), *end = sample + numFrames; sample != end; ++sample)
        if (! std::isfinite (*sample))
            *sample = 0.0f;

    if (std::abs (sourceRate - targetRate) < sameRateTolerance)
        record->audio = std::move (mono);
    else
        record->audio = resample (mono.getReadPointer (0), numFrames, sourceRate, targetRate, std::numeric_limits<int>::max());

    if (record->audio.getNumSamples() <= 0)
        return nullptr;
    record->sampleRate = targetRate;
    return record;
}

std::shared_ptr<LoadedSample> SampleLoader::readFile (const juce::File& file, double targetRate)
{
    const auto reader = openFile (file);
    if (reader == nullptr)
        return nullptr;

    auto record = makeFromReader (*reader, targetRate, file.getSize());
    if (record != nullptr)
        record->path = file.getFullPathName();
    return record;
}

std::shared_ptr<LoadedSample> SampleLoader::loadFromFile (const juce::File& file, double targetRate, float startMs)
{
    auto record = readFile (file, targetRate);
    if (record != nullptr)
        record->detectedPitchHz = detectPitch (record->audio, targetRate, startMs);
    return record;
}

std::shared_ptr<LoadedSample> SampleLoader::loadFromData (const juce::String& base64, double targetRate, float detectedPitchHz)
{
    juce::MemoryOutputStream decoded;
    if (base64.isEmpty() || ! juce::Base64::convertFromBase64 (decoded, base64) || decoded.getDataSize() == 0)
        return nullptr;
    const juce::MemoryBlock bytes = decoded.getMemoryBlock();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes, false);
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

    auto record = makeFromReader (*reader, targetRate, static_cast<juce::int64> (bytes.getSize()));
    if (record == nullptr)
        return nullptr;
    record->detectedPitchHz = detectedPitchHz;
    if (! record->truncated)
        record->encodedData.set (base64);
    return record;
}

std::shared_ptr<LoadedSample> SampleLoader::prepareForRate (const LoadedSample& record, double targetRate)
{
    std::shared_ptr<LoadedSample> fresh;
    // The detected pitch is carried over below, so a file is read without measuring it again (the
    // measurement is the costly part at high rates).
    if (const auto file = SamplePaths::existingFile (record.path))
        fresh = readFile (*file, targetRate);
    else
        fresh = loadFromData (encodeSampleData (record), targetRate, record.detectedPitchHz);

    if (fresh == nullptr)
        return nullptr;
    fresh->path = record.path;
    fresh->detectedPitchHz = record.detectedPitchHz;
    fresh->truncated = record.truncated;
    return fresh;
}
} // namespace td

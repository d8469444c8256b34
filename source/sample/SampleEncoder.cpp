/*
 * Builds Base64 WAV text from a sample record, converting to the stored rate first, and caches it
 * so later calls return early.
 */
#include "SampleEncoder.h"

#include "SampleLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace td
{
namespace
{
constexpr double sameRateTolerance = 0.1; ///< Hz
} // namespace

juce::String SampleEncoder::encode (const LoadedSample& record)
{
    const int frames = record.getNumFrames();
    if (frames <= 0 || ! (record.sampleRate > 0.0))
        return {};
    // This may be the file data the record was loaded from, in another format or rate than the WAV
    // below.
    if (auto cached = record.encodedData.get(); cached.isNotEmpty())
        return cached;

    juce::AudioBuffer<float> stored;
    if (std::abs (record.sampleRate - storedRate) > sameRateTolerance)
    {
        // For example, 132300 frames at 44100 Hz become 132300 x 48000 / 44100 = 144000, exactly
        // the cap.
        stored = SampleLoader::resample (record.audio.getReadPointer (0), frames, record.sampleRate, storedRate, maxStoredFrames);
    }
    else
    {
        stored.setSize (1, std::min (frames, maxStoredFrames));
        stored.copyFrom (0, 0, record.audio, 0, 0, stored.getNumSamples());
    }

    juce::MemoryBlock wavBytes;
    {
        // The bytes are complete only once this scope destroys the writer and its stream, so
        // encoding must follow it.
        auto stream = std::make_unique<juce::MemoryOutputStream> (wavBytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), storedRate, 1, storedBits, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it and finishes the file when it is deleted
        if (! writer->writeFromAudioSampleBuffer (stored, 0, stored.getNumSamples()))
            return {};
    }

    auto text = juce::Base64::toBase64 (wavBytes.getData(), wavBytes.getSize());
    record.encodedData.set (text);
    return text;
}
} // namespace td

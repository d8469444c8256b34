// What loading a sample from outside costs: a good file against the shapes that once took seconds
// or gigabytes (a chunk claiming 4 GB, an Ogg or a length-less FLAC head running on into 100-200 MB
// of zeros).
// Each hostile file must now cost about what a good file of its audio costs. The large files are
// sparse, made once in the temp folder and removed at the end.
#include "sample/SampleLoader.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace
{
enum SampleCase
{
    goodWav,        ///< 1 s of 44.1 kHz stereo 16-bit WAV
    chunkClaims4GB, ///< the same with a bext chunk after the audio claiming 4 GB
    oggThenZeros,   ///< 0.5 s of Ogg Vorbis, then 100 MB of zeros
    flacThenZeros,  ///< 0.5 s of FLAC, then 200 MB of zeros
    numSampleCases
};

juce::MemoryBlock encode (juce::AudioFormat& format, double seconds, int channels)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> audio (channels, static_cast<int> (seconds * rate));
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample (c, n, 0.5f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 55.0 * n / rate)));
    juce::MemoryBlock bytes;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), 16, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return bytes;
}

/** The files of every case, made on first use. */
struct SampleFiles
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("thudsmith-bench-samples", {});
    juce::File files[numSampleCases];

    SampleFiles()
    {
        folder.createDirectory();
        juce::WavAudioFormat wav;
        juce::OggVorbisAudioFormat ogg;
        juce::FlacAudioFormat flac;

        const auto good = encode (wav, 1.0, 2);
        write (goodWav, "good.wav", good, 0);

        auto claim = good;
        claim.append ("bext\xf0\xff\xff\xff", 8);
        claim.append (juce::MemoryBlock (10000, true).getData(), 10000);
        const auto riffLength = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (claim.getSize() - 8));
        claim.copyFrom (&riffLength, 4, 4);
        write (chunkClaims4GB, "claim.wav", claim, 0);

        write (oggThenZeros, "head.ogg", encode (ogg, 0.5, 1), 100ull << 20);
        // Without a length the decoder scans the whole stream for one.
        auto flacHead = encode (flac, 0.5, 1);
        auto* streamInfo = static_cast<juce::uint8*> (flacHead.getData()) + 8;
        streamInfo[13] &= 0xf0;
        std::fill (streamInfo + 14, streamInfo + 18, juce::uint8 { 0 });
        write (flacThenZeros, "head.flac", flacHead, 200ull << 20);
    }

    ~SampleFiles() { folder.deleteRecursively(); }

    void write (SampleCase which, const char* name, const juce::MemoryBlock& bytes, std::uint64_t sparseSize)
    {
        files[which] = folder.getChildFile (name);
        files[which].replaceWithData (bytes.getData(), bytes.getSize());
        if (sparseSize > bytes.getSize())
            std::filesystem::resize_file (files[which].getFullPathName().toStdString(), sparseSize);
    }
};

void loadSample (benchmark::State& state)
{
    static SampleFiles samples;
    const auto& file = samples.files[state.range (0)];
    for (auto _ : state)
    {
        auto record = td::loadSampleFromFile (file, 48000.0, 0.0f);
        if (record == nullptr)
            state.SkipWithError ("did not load");
        benchmark::DoNotOptimize (record);
    }
}

BENCHMARK (loadSample)
    ->Arg (goodWav)
    ->Arg (chunkClaims4GB)
    ->Arg (oggThenZeros)
    ->Arg (flacThenZeros)
    ->ArgName ("case")
    ->Unit (benchmark::kMillisecond);
} // namespace

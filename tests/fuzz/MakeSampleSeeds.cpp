// Writes the seed corpus of the sample-load fuzzer into the folder given: small files of each format
// a drop accepts, from the framework's own writers (WAV, AIFF, FLAC) or built by hand (MP3, which
// the framework cannot write), plus truncated copies and one file that is no audio at all.
// Deterministic: the same files on every run.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
/** A sine (one per channel, a fifth apart) at about half scale; long seeds carry a pitch the
    loader's detector can find (it looks from 30 ms on for 30 .. 200 Hz). */
juce::AudioBuffer<float> tone (int channels, int frames, double rate, double hz)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < frames; ++n)
            audio.setSample (c, n, 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz * (1.0 + 0.5 * c) * n / rate)));
    return audio;
}

juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream, rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset(); // finishes the header and flushes into bytes
    return bytes;
}

/** MSB-first bit writer for the hand-made MP3 side information. */
struct Bits
{
    std::vector<juce::uint8>& out;
    size_t start;
    int bit = 0;

    void put (unsigned value, int count)
    {
        for (int i = count - 1; i >= 0; --i, ++bit)
            if ((value >> i) & 1u)
                out[start + static_cast<size_t> (bit / 8)] |= static_cast<juce::uint8> (0x80 >> (bit % 8));
    }
};

/** MPEG-1 Layer III, 32 kbit/s, 32 kHz, mono: 144-byte frames of 1152 samples, no CRC. Silent
    frames have all-zero side information; busy ones declare Huffman data for both granules and
    carry fixed pseudo-random bytes as that data, which the decoder turns into some signal. */
std::vector<juce::uint8> mp3Frames (int count, bool busy)
{
    constexpr size_t frameBytes = 144, headerBytes = 4, sideBytes = 17;
    std::vector<juce::uint8> out (frameBytes * static_cast<size_t> (count), 0);
    juce::uint32 noise = 0x2545f491u;
    for (int f = 0; f < count; ++f)
    {
        const size_t at = frameBytes * static_cast<size_t> (f);
        out[at + 0] = 0xff; // sync
        out[at + 1] = 0xfb; // MPEG-1, Layer III, no CRC
        out[at + 2] = 0x18; // 32 kbit/s, 32 kHz, no padding
        out[at + 3] = 0xc0; // mono
        if (! busy)
            continue;

        Bits side { out, at + headerBytes };
        side.put (0, 9); // main data begins in this frame
        side.put (0, 5); // private bits
        side.put (0, 4); // scale factor sharing
        for (int granule = 0; granule < 2; ++granule)
        {
            side.put (400, 12); // bits of Huffman data
            side.put (60, 9);   // big values
            side.put (150, 8);  // global gain
            side.put (0, 4);    // scale factor lengths: none
            side.put (0, 1);    // long blocks
            side.put (1, 5);    // Huffman tables of the three regions
            side.put (7, 5);
            side.put (13, 5);
            side.put (7, 4); // region sizes
            side.put (7, 3);
            side.put (0, 3); // no pre-emphasis, scale, count1 table A
        }
        for (size_t i = at + headerBytes + sideBytes; i < at + frameBytes; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            out[i] = static_cast<juce::uint8> (noise >> 24);
        }
    }
    return out;
}

juce::MemoryBlock toBlock (const std::vector<juce::uint8>& bytes)
{
    return { bytes.data(), bytes.size() };
}

juce::MemoryBlock cut (const juce::MemoryBlock& whole, size_t size)
{
    return { whole.getData(), std::min (size, whole.getSize()) };
}

/** A small ID3v2.3 tag (one title frame) in front of the frames, as many MP3 files start. */
juce::MemoryBlock withId3 (const std::vector<juce::uint8>& frames)
{
    const char title[] = "kick";
    juce::MemoryOutputStream out;
    out.write ("ID3\x03\x00\x00", 6);
    const int frameSize = 1 + static_cast<int> (sizeof (title) - 1);
    const int tagSize = 10 + frameSize;
    for (int shift : { 21, 14, 7, 0 }) // sync-safe size
        out.writeByte (static_cast<char> ((tagSize >> shift) & 0x7f));
    out.write ("TIT2", 4);
    out.writeIntBigEndian (frameSize);
    out.writeShort (0);
    out.writeByte (0); // ISO-8859-1
    out.write (title, sizeof (title) - 1);
    out.write (frames.data(), frames.size());
    return out.getMemoryBlock();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
        return 1;

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    const auto wavPitched = encode (wav, tone (1, 640, 8000.0, 110.0), 8000.0, 16);
    const auto aiffPitched = encode (aiff, tone (1, 1764, 22050.0, 110.0), 22050.0, 8);
    const auto flacPitched = encode (flac, tone (1, 640, 8000.0, 110.0), 8000.0, 16);
    const auto mp3Busy = mp3Frames (6, true);
    const auto oggPitched = encode (ogg, tone (1, 2205, 22050.0, 110.0), 22050.0, 16);

    // Headers that lie: a chunk after the audio claiming 2 GB, values far beyond full scale, an Ogg
    // head running on into zeros.
    auto bextClaim = wavPitched;
    bextClaim.append ("bext\x00\x00\x00\x80", 8);
    bextClaim.append (juce::MemoryBlock (64, true).getData(), 64);
    const auto riffLength = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (bextClaim.getSize() - 8));
    bextClaim.copyFrom (&riffLength, 4, 4); // the RIFF length covers the lying chunk
    auto hugeValues = encode (wav, tone (1, 64, 48000.0, 440.0), 48000.0, 32);
    for (auto* value = reinterpret_cast<float*> (static_cast<char*> (hugeValues.getData()) + hugeValues.getSize() - 64 * 4);
         value != reinterpret_cast<float*> (static_cast<char*> (hugeValues.getData()) + hugeValues.getSize()); ++value)
        *value *= 6.0e37f;
    auto oggThenZeros = oggPitched;
    oggThenZeros.append (juce::MemoryBlock (8192, true).getData(), 8192);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> seeds {
        { "wav-16bit-mono-8k-110hz", wavPitched },
        { "wav-24bit-stereo-44k", encode (wav, tone (2, 64, 44100.0, 440.0), 44100.0, 24) },
        { "wav-float-mono-48k", encode (wav, tone (1, 128, 48000.0, 440.0), 48000.0, 32) },
        { "wav-8bit-mono-11k", encode (wav, tone (1, 200, 11025.0, 440.0), 11025.0, 8) },
        { "wav-16bit-3ch-22k", encode (wav, tone (3, 48, 22050.0, 440.0), 22050.0, 16) },
        { "aiff-8bit-mono-22k-110hz", aiffPitched },
        { "aiff-24bit-stereo-44k", encode (aiff, tone (2, 64, 44100.0, 440.0), 44100.0, 24) },
        { "flac-16bit-mono-8k-110hz", flacPitched },
        { "flac-24bit-stereo-96k", encode (flac, tone (2, 256, 96000.0, 440.0), 96000.0, 24) },
        { "mp3-silent-32k", toBlock (mp3Frames (8, false)) },
        { "mp3-busy-32k", toBlock (mp3Busy) },
        { "mp3-id3-tag", withId3 (mp3Frames (3, true)) },
        { "truncated-wav-data", cut (wavPitched, wavPitched.getSize() / 2 + 1) },
        { "truncated-wav-header", cut (wavPitched, 30) },
        { "truncated-aiff-data", cut (aiffPitched, aiffPitched.getSize() / 2 + 1) },
        { "truncated-flac-frame", cut (flacPitched, flacPitched.getSize() - 40) },
        { "truncated-mp3-frame", toBlock (std::vector<juce::uint8> (mp3Busy.begin(), mp3Busy.begin() + 144 * 2 + 60)) },
        { "not-audio", juce::MemoryBlock ("kick drum\n", 10) },
        { "ogg-vorbis-mono-22k-110hz", oggPitched },
        { "truncated-ogg-page", cut (oggPitched, oggPitched.getSize() - 30) },
        { "ogg-head-then-zeros", oggThenZeros },
        { "wav-bext-after-audio-claims-2gb", bextClaim },
        { "wav-float-values-near-3e38", hugeValues },
    };

    for (const auto& [name, bytes] : seeds)
    {
        if (bytes.isEmpty() || ! folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::fprintf (stderr, "could not make %s\n", name);
            return 1;
        }
        std::printf ("%s %zu\n", name, bytes.getSize());
    }
    return 0;
}

/*
 * Loads one audio file through the sample loader and prints its frames, rate, truncation and
 * pitch, then says whether the file holds all the audio its header declares. analyzeCommand hands
 * runAnalyze to the caller inside a Command. runAnalyze takes its words, resolves the path with
 * inputFile and loads the sample. Only after a successful load does declaredLength open the same
 * file again and walk its chunks.
 */
#include "Commands.h"

#include "sample/SampleLoader.h"

#include <cstring>
#include <iostream>
#include <optional>

namespace td::cli
{
namespace
{
// The bounds are inclusive: --rate 8000 and --rate 384000 both pass, while 7999 is refused with a
// UsageError.
constexpr double defaultRate = 48000.0;
constexpr double minRate = 8000.0;
constexpr double maxRate = 384000.0;
constexpr double maxStartMs = 500.0; ///< the range of sample_start

/** Frames a WAV or AIFF header declares and frames the file really holds; none for other
    formats or a header that states no length (a streamed WAV). The framework's readers quietly
    shorten a file that was cut off, so the command looks at the header itself. */
struct DeclaredLength
{
    // Both count frames, one sample for each channel, not bytes; present below declared means the
    // file was cut short.
    juce::int64 declared = 0, present = 0;
};

std::optional<DeclaredLength> declaredLength (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;
    const auto fileSize = in.getTotalLength();
    char magic[12] {};
    // Reading the 12 bytes also leaves the stream at the first chunk, where the walk below starts.
    if (in.read (magic, 12) != 12)
        return std::nullopt;

    const bool wav = std::memcmp (magic, "RIFF", 4) == 0 && std::memcmp (magic + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp (magic, "FORM", 4) == 0 && (std::memcmp (magic + 8, "AIFF", 4) == 0 || std::memcmp (magic + 8, "AIFC", 4) == 0);
    if (! wav && ! aiff)
        return std::nullopt;

    juce::int64 frameBytes = 0, declaredFrames = -1, dataStart = -1, dataBytes = -1;
    while (! in.isExhausted())
    {
        char id[4];
        if (in.read (id, 4) != 4)
            break;
        // Sizes are little-endian in WAV and big-endian in AIFF. Passing through uint32 before
        // widening keeps a size above 2 GiB positive.
        const auto size =
            static_cast<juce::int64> (wav ? static_cast<juce::uint32> (in.readInt()) : static_cast<juce::uint32> (in.readIntBigEndian()));
        const auto start = in.getPosition();
        if (wav && std::memcmp (id, "fmt ", 4) == 0 && size >= 16)
        {
            // Format tag, channel count, sample rate and byte rate take 2 + 2 + 4 + 4 bytes and
            // stand before the block align.
            in.skipNextBytes (12);
            frameBytes = static_cast<juce::uint16> (in.readShort()); // block align
        }
        else if (wav && std::memcmp (id, "data", 4) == 0)
        {
            if (size == 0 || size == 0xffffffffLL)
                return std::nullopt; // a stream that never wrote its length
            dataStart = start;
            dataBytes = size;
            break;
        }
        else if (aiff && std::memcmp (id, "COMM", 4) == 0 && size >= 8)
        {
            const int channels = in.readShortBigEndian();
            declaredFrames = static_cast<juce::uint32> (in.readIntBigEndian());
            const int bits = in.readShortBigEndian();
            // Sample sizes round up to whole bytes: 12 bits take 2 bytes, so a stereo frame takes
            // 4.
            frameBytes = static_cast<juce::int64> (channels) * ((bits + 7) / 8);
        }
        else if (aiff && std::memcmp (id, "SSND", 4) == 0 && size >= 8)
        {
            const auto offset = static_cast<juce::uint32> (in.readIntBigEndian());
            // Two 4-byte fields open this chunk, and offset more bytes may precede the first
            // frame; neither counts as sample data.
            dataStart = start + 8 + offset;
            dataBytes = size - 8 - offset;
            break;
        }
        // Chunks are padded to an even length, so one of 5 bytes is followed by the next at start
        // + 6.
        if (! in.setPosition (start + size + (size & 1)))
            break;
    }
    if (frameBytes <= 0 || dataStart < 0)
        return std::nullopt;

    DeclaredLength length;
    length.declared = wav ? dataBytes / frameBytes : declaredFrames;
    // With 4-byte frames, 4000 declared data bytes and 2000 bytes left in the file, declared is
    // 1000 and present is 500.
    length.present = std::max<juce::int64> (0, std::min (dataBytes, fileSize - dataStart)) / frameBytes;
    if (length.declared < 0)
        return std::nullopt;
    return length;
}

int runAnalyze (Arguments& args)
{
    const double rate = args.number ("--rate", defaultRate, minRate, maxRate);
    const double startMs = args.number ("--start", 0.0, 0.0, maxStartMs);
    const auto path = args.next ("FILE");
    // Options must be taken before this point, because next returns whatever word is first, even
    // an option name.
    args.expectEmpty();

    const auto file = inputFile (path);
    if (! file.existsAsFile())
        throw UsageError ("no file at " + describeInput (file).toStdString());

    // Exactly what the instrument does with a dropped file.
    SampleRefusal why = SampleRefusal::none;
    const auto record = SampleLoader::loadFromFile (file, rate, static_cast<float> (startMs), &why);
    if (record == nullptr)
        throw UsageError ("not a readable audio file (" + std::string (describe (why)) + "): " + describeInput (file).toStdString());

    std::cout << "frames: " << record->getNumFrames() << "\n"
              << "rate: " << record->sampleRate << "\n"
              << "truncated: " << (record->truncated ? "yes" : "no") << "\n"
              << "pitch: " << (record->detectedPitchHz > 0.0f ? juce::String (record->detectedPitchHz, 2) + " Hz" : juce::String ("0")) << "\n";
    if (const auto length = declaredLength (file))
    {
        if (length->present < length->declared)
            std::cout << "complete: no, the file is cut short: it holds " << length->present << " of the " << length->declared
                      << " frames its header declares (damaged or still being written)\n";
        else
            std::cout << "complete: yes\n";
    }
    else
        std::cout << "complete: not checked (only WAV and AIFF headers state their length)\n";
    // A file that is cut short still counts as analysed, so the status is 0 for it too.
    return 0;
}
} // namespace

Command analyzeCommand()
{
    return { "analyze", "load an audio file as the graft sample and print its analysis",
             "FILE [--rate R] [--start MS]\n\n"
             "Prints frames, rate, truncated (yes: longer than the 3 s the graft keeps, and cut there), the\n"
             "detected pitch (0 when none is clear), and complete (no: the file ends before the length its\n"
             "header declares).",
             runAnalyze };
}
} // namespace td::cli

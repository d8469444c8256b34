/*
 * Works out from container headers alone how many leading bytes of a sample file a decoder may be
 * shown, or why the file is refused. scanSampleBytes checks the total size, recognises the
 * container from its first bytes and passes control to one scanner per format, which pulls small
 * pieces through the SampleByteSource and decodes no audio. The WAV and AIFF scanners walk the
 * chunk list and cut the view in front of a chunk that does not fit, while the FLAC and Ogg
 * scanners limit the view to about the first 3 s. Each result is a SampleScan built by refused or
 * visible. Offsets are 64-bit, so adding a 32-bit length from the file to a position cannot wrap.
 */
#include "SampleFileScan.h"

#include "params/InputBudgets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace td
{
namespace
{
using Bytes4 = std::array<std::uint8_t, 4>;

// The array reference takes only four-letter literals (five with the terminator), so a tag of the
// wrong length does not compile. The caller must supply at least four readable bytes.
bool isTag (const std::uint8_t* bytes, const char (&tag)[5]) noexcept
{
    return std::memcmp (bytes, tag, 4) == 0;
}

// Assembled byte by byte, so neither the host's byte order nor the alignment of b matters. Each
// byte is widened before its shift, because a shift of a promoted int by 24 could reach the sign
// bit.
std::uint32_t littleEndian32 (const std::uint8_t* b) noexcept
{
    return static_cast<std::uint32_t> (b[0]) | static_cast<std::uint32_t> (b[1]) << 8 | static_cast<std::uint32_t> (b[2]) << 16
           | static_cast<std::uint32_t> (b[3]) << 24;
}

std::uint64_t littleEndian64 (const std::uint8_t* b) noexcept
{
    return static_cast<std::uint64_t> (littleEndian32 (b)) | static_cast<std::uint64_t> (littleEndian32 (b + 4)) << 32;
}

std::uint32_t bigEndian32 (const std::uint8_t* b) noexcept
{
    return static_cast<std::uint32_t> (b[0]) << 24 | static_cast<std::uint32_t> (b[1]) << 16 | static_cast<std::uint32_t> (b[2]) << 8
           | static_cast<std::uint32_t> (b[3]);
}

std::uint32_t bigEndian16 (const std::uint8_t* b) noexcept
{
    return static_cast<std::uint32_t> (b[0]) << 8 | static_cast<std::uint32_t> (b[1]);
}

SampleScan refused (SampleRefusal why, SampleContainer container = SampleContainer::other) noexcept
{
    SampleScan scan;
    scan.refusal = why;
    scan.container = container;
    return scan;
}

SampleScan visible (SampleContainer container, std::uint64_t bytes) noexcept
{
    SampleScan scan;
    scan.container = container;
    scan.visibleBytes = bytes;
    return scan;
}

/** Whether a LIST chunk's "adtl" entries (labels, notes, regions) each fit inside it, as the
    framework reads them: a label shorter than its identifier, or a region shorter than its fixed
    fields, makes it read "the rest of the stream" as text. */
bool adtlEntriesFit (SampleByteSource& source, std::uint64_t begin, std::uint64_t end, int& chunks)
{
    // Entries are padded to even length: one of length 5 advances 8 + 5 + 1 = 14 bytes. The pad
    // byte is not part of the fit test, so a last entry whose pad lies beyond the chunk still
    // passes and simply ends the loop.
    for (auto position = begin; position < end;)
    {
        std::uint8_t header[8];
        if (position + 8 > end || ! source.read (position, header, 8))
            return false;
        const auto length = littleEndian32 (header + 4);
        const std::uint64_t minimum = isTag (header, "ltxt") ? 20u : (isTag (header, "labl") || isTag (header, "note")) ? 4u : 0u;
        // The count is the caller's own, so nested entries and top-level chunks draw on one
        // budget, and a list of many empty entries cannot keep the scan going.
        if (length < minimum || position + 8 + length > end || ++chunks > budget::maxChunks)
            return false;
        position += 8 + length + (length & 1u);
    }
    return true;
}

SampleScan scanWav (SampleByteSource& source, bool rf64)
{
    const auto total = source.size();
    std::uint8_t header[12];
    if (! source.read (0, header, 12))
        return refused (SampleRefusal::unreadable, SampleContainer::wav);

    // The RIFF length leaves out its own 8-byte header, hence the 8 added. For RF64 this is
    // provisional, and the ds64 chunk supplies the real end below.
    std::uint64_t end = rf64 ? total : std::min<std::uint64_t> (total, 8ull + littleEndian32 (header + 4));
    std::uint64_t position = 12;
    std::uint64_t rf64DataLength = 0;
    if (rf64)
    {
        // The 64-bit sizes live in a "ds64" chunk that must come first.
        std::uint8_t ds64[36];
        if (! source.read (12, ds64, sizeof (ds64)) || ! isTag (ds64, "ds64"))
            return refused (SampleRefusal::unreadable, SampleContainer::wav);
        const auto length = littleEndian32 (ds64 + 4);
        // 28 bytes are the fixed ds64 fields, which with the 8-byte chunk header fill the 36-byte
        // buffer. 20 is the 12-byte file header plus that chunk header, so the chunk's body starts
        // there.
        if (length < 28 || length > budget::maxChunkBytes || 20ull + length > total)
            return refused (SampleRefusal::unreadable, SampleContainer::wav);
        end = std::min<std::uint64_t> (total, littleEndian64 (ds64 + 8) + 8ull);
        rf64DataLength = littleEndian64 (ds64 + 16);
        position = 20ull + length + (length & 1u);
    }

    bool audio = false;
    int chunks = 0;
    while (position < end && position + 8 <= total)
    {
        // Eight bytes hold the chunk header; the last four are room for a LIST chunk's type, read
        // only when needed.
        std::uint8_t chunk[12] {};
        if (! source.read (position, chunk, 8))
            break;
        const std::uint64_t length = littleEndian32 (chunk + 4);

        if (isTag (chunk, "data"))
        {
            // The audio may claim more than is there: frames past the end are never asked for.
            audio = true;
            // RF64 keeps the true audio length in ds64, as the chunk's own field has only 32 bits.
            // A ds64 value of 0 falls back to that field, and so does one of 2^62 or more, which
            // keeps the addition to position from wrapping.
            const auto dataLength = rf64 && rf64DataLength > 0 && rf64DataLength < (1ull << 62) ? rf64DataLength : length;
            position += 8 + dataLength + (dataLength & 1u);
            continue;
        }

        bool fits = ++chunks <= budget::maxChunks && length <= budget::maxChunkBytes && position + 8 + length <= total;
        if (fits && isTag (chunk, "LIST") && length >= 4 && source.read (position + 8, chunk + 8, 4) && isTag (chunk + 8, "adtl"))
            fits = adtlEntriesFit (source, position + 12, position + 8 + length, chunks);
        // Once audio has been seen, a bad chunk only shortens the view. With a 16-byte format
        // chunk at 12 and 1000 bytes of audio in a chunk at 36, the next chunk starts at 1044; if
        // it does not fit, the view is 1044 bytes and the reader never meets it. Without audio
        // before it there is nothing worth keeping, so the file is refused.
        if (! fits)
            return audio ? visible (SampleContainer::wav, position) : refused (SampleRefusal::unreadable, SampleContainer::wav);
        position += 8 + length + (length & 1u);
    }
    return audio ? visible (SampleContainer::wav, total) : refused (SampleRefusal::unreadable, SampleContainer::wav);
}

/** Whether the entries of an AIFF "MARK" (markers) or "COMT" (comments) chunk fit inside it. The
    framework reads as many as the count says, through whatever follows the chunk. */
bool aiffEntriesFit (SampleByteSource& source, std::uint64_t begin, std::uint64_t end, bool comments)
{
    std::uint8_t count[2];
    if (begin + 2 > end || ! source.read (begin, count, 2))
        return false;
    const auto entries = bigEndian16 (count);
    const std::uint64_t fixedSize = comments ? 8u : 7u; // before each entry's text
    // Rejects an impossible count before any entry is read: 1000 markers need at least 7000 bytes
    // after the count.
    if (begin + 2 + entries * fixedSize > end)
        return false;

    auto position = begin + 2;
    for (std::uint32_t i = 0; i < entries; ++i)
    {
        std::uint8_t fixed[8];
        if (position + fixedSize > end || ! source.read (position, fixed, fixedSize))
            return false;
        std::uint64_t text = comments ? bigEndian16 (fixed + 6) : fixed[6];
        // A marker's length byte and text together must be even. Text of 4 bytes makes 5 and gets
        // a pad byte; text of 5 makes 6 and gets none. A comment's fixed part is already even, so
        // there only odd text is padded.
        text += comments ? (text & 1u) : ((text & 1u) == 0 ? 1u : 0u); // padded to even, counting a marker's length byte
        position += fixedSize + text;
    }
    // The loop tests an entry's text only through the start of the next one, so the last text,
    // with its padding, is tested here.
    return position <= end;
}

SampleScan scanAiff (SampleByteSource& source)
{
    const auto total = source.size();
    std::uint8_t header[12];
    if (! source.read (0, header, 12))
        return refused (SampleRefusal::unreadable, SampleContainer::aiff);
    const auto formLength = bigEndian32 (header + 4);
    if ((formLength & 0x80000000u) != 0) // read as a signed length: nothing would be walked
        return refused (SampleRefusal::unreadable, SampleContainer::aiff);

    const auto end = std::min<std::uint64_t> (total, 8ull + formLength);
    std::uint64_t position = 12;
    bool audio = false;
    int chunks = 0;
    while (position < end && position + 8 <= total)
    {
        std::uint8_t chunk[8];
        if (! source.read (position, chunk, 8))
            break;
        const std::uint64_t length = bigEndian32 (chunk + 4);
        const auto chunkEnd = position + 8 + length;

        if (isTag (chunk, "SSND"))
        {
            audio = true;
            // A length running past the file puts position beyond total. That ends the walk with
            // the audio accepted and the whole file visible.
            position = chunkEnd + (chunkEnd & 1u);
            continue;
        }

        bool fits = ++chunks <= budget::maxChunks && length <= budget::maxChunkBytes && chunkEnd <= total;
        if (fits && (isTag (chunk, "MARK") || isTag (chunk, "COMT")))
            fits = aiffEntriesFit (source, position + 8, chunkEnd, isTag (chunk, "COMT"));
        if (! fits)
            return audio ? visible (SampleContainer::aiff, position) : refused (SampleRefusal::unreadable, SampleContainer::aiff);
        position = chunkEnd + (chunkEnd & 1u); // chunks start at even offsets
    }
    return audio ? visible (SampleContainer::aiff, total) : refused (SampleRefusal::unreadable, SampleContainer::aiff);
}

SampleScan scanFlac (SampleByteSource& source, std::uint64_t start)
{
    const auto total = source.size();
    auto position = start + 4; // after "fLaC"
    double rate = 0.0;
    std::uint64_t channels = 0, bits = 0, minBlock = 0, maxBlock = 0;

    for (int blocks = 0;; ++blocks)
    {
        std::uint8_t header[4];
        // Metadata blocks may be empty, so the block limit, not the file size, bounds this loop.
        // Running out of file before the last-block flag refuses the stream.
        if (blocks >= budget::maxChunks || ! source.read (position, header, 4))
            return refused (SampleRefusal::unreadable, SampleContainer::flac);
        const std::uint64_t length = static_cast<std::uint64_t> (header[1]) << 16 | static_cast<std::uint64_t> (header[2]) << 8 | header[3];
        if (position + 4 + length > total)
            return refused (SampleRefusal::unreadable, SampleContainer::flac);

        if ((header[0] & 0x7f) == 0 && length >= 18) // STREAMINFO
        {
            std::uint8_t info[18];
            if (! source.read (position + 4, info, sizeof (info)))
                return refused (SampleRefusal::unreadable, SampleContainer::flac);
            minBlock = bigEndian16 (info);
            maxBlock = bigEndian16 (info + 2);
            // The rate is 20 bits across two bytes and a nibble: 0x0A, 0xC4 and 4 give 40960 +
            // 3136 + 4 = 44100 Hz. Channels and bits are stored less one, so a stored 1 means
            // stereo and a stored 15 means 16 bits.
            rate = static_cast<double> (static_cast<std::uint32_t> (info[10]) << 12 | static_cast<std::uint32_t> (info[11]) << 4 | info[12] >> 4);
            channels = ((info[12] >> 1) & 7u) + 1;
            bits = ((info[12] & 1u) << 4 | info[13] >> 4) + 1;
        }
        position += 4 + length;
        if ((header[0] & 0x80) != 0) // the last metadata block
            break;
    }
    // The rate is still 0 when no usable STREAMINFO was met, and without it 3 s cannot be turned
    // into bytes.
    if (! (rate > 0.0))
        return refused (SampleRefusal::unreadable, SampleContainer::flac);

    // 3 s and one more block of the stream at its own rate, as if every frame were stored verbatim
    // (one extra bit per sample for a side channel), with a frame header for every smallest block.
    const auto frames = static_cast<std::uint64_t> (std::ceil (budget::maxSampleSeconds * rate)) + (maxBlock > 0 ? maxBlock : 65535u);
    // For 44.1 kHz, 16-bit stereo with 4096-frame blocks, frames is 132300 + 4096 = 136396. That
    // gives 136396 * 2 * 17 / 8 = 579683 bytes of samples and 34 * 32 = 1088 of headers. The floor
    // of 16 also prevents division by zero when the stream states no smallest block.
    const auto audioBytes = frames * channels * (bits + 1) / 8 + (frames / std::max<std::uint64_t> (minBlock, 16u) + 1) * 32u;
    const auto head = std::min<std::uint64_t> (audioBytes + (64u << 10), budget::maxStreamHeadBytes);
    return visible (SampleContainer::flac, std::min (total, position + head));
}

SampleScan scanOgg (SampleByteSource& source)
{
    const auto total = source.size();
    std::uint64_t position = 0;
    double rate = 0.0;
    bool pastThreeSeconds = false;
    int pages = 0;

    while (pages < budget::maxOggPages && position < budget::maxStreamHeadBytes)
    {
        std::uint8_t header[27];
        // A damaged or cut-off page ends the walk without an error, so the view stops after the
        // last whole page.
        if (position + 27 > total || ! source.read (position, header, 27) || ! isTag (header, "OggS") || header[4] != 0)
            break;
        const int segments = header[26];
        std::uint8_t lacing[255];
        if (! source.read (position + 27, lacing, static_cast<std::size_t> (segments)))
            break;
        std::uint64_t body = 0;
        for (int i = 0; i < segments; ++i)
            body += lacing[i];
        const auto bodyStart = position + 27 + static_cast<std::uint64_t> (segments);
        if (bodyStart + body > total)
            break;

        if (pages == 0 && body >= 16)
        {
            std::uint8_t identification[16];
            // The rate is taken from the Vorbis identification packet on the first page. For
            // another codec it stays 0, the 3 s test never succeeds, and only the page and byte
            // limits or the end of the pages stop the walk.
            if (source.read (bodyStart, identification, sizeof (identification)) && identification[0] == 1
                && std::memcmp (identification + 1, "vorbis", 6) == 0)
                rate = littleEndian32 (identification + 12);
        }

        position = bodyStart + body;
        ++pages;
        if (pastThreeSeconds)
            break; // one page beyond the 3 s, for the decoder's overlap

        // The granule position is the sample count at the end of the page; -1 when no packet ends.
        const auto granule = static_cast<std::int64_t> (littleEndian64 (header + 6));
        // Set after the page is counted and acted on during the next pass. At 44100 Hz a page
        // ending at sample 133120 passes 132300, so the page after it is the last one included.
        pastThreeSeconds = rate > 0.0 && granule >= 0 && static_cast<double> (granule) >= budget::maxSampleSeconds * rate;
    }
    if (pages == 0)
        return refused (SampleRefusal::unreadable, SampleContainer::ogg);
    return visible (SampleContainer::ogg, position);
}
} // namespace

const char* describe (SampleRefusal refusal) noexcept
{
    switch (refusal)
    {
        case SampleRefusal::none:
            return "read";
        case SampleRefusal::tooLarge:
            return "too large for a sample";
        case SampleRefusal::badText:
            return "the embedded data is not Base64 text";
        case SampleRefusal::unreadable:
            return "not audio any basic format reads, or damaged";
        case SampleRefusal::outOfRange:
            return "its sample values are far outside full scale";
    }
    // Reached only by a value that matches no case, so the caller gets printable text even then.
    return "unknown";
}

bool MemoryByteSource::read (std::uint64_t offset, void* destination, std::size_t count)
{
    // Comparing count with the remainder avoids the wrap that offset + count could suffer; the
    // first test keeps the subtraction from going below zero. With 100 bytes, reading 8 at 96
    // fails because only 4 remain, and nothing is copied.
    if (offset > byteCount || count > byteCount - offset)
        return false;
    // memcpy needs valid pointers even for zero bytes, and an empty source may have none.
    if (count > 0)
        std::memcpy (destination, bytes + offset, count);
    return true;
}

SampleScan scanSampleBytes (SampleByteSource& source)
{
    const auto total = source.size();
    if (total > budget::maxSampleFileBytes)
        return refused (SampleRefusal::tooLarge);

    // Files of 4 to 11 bytes fill only part of this buffer; the zeros keep the rest defined, and
    // the later tests check total before relying on those bytes.
    std::uint8_t head[12] {};
    if (total < 4 || ! source.read (0, head, static_cast<std::size_t> (std::min<std::uint64_t> (total, sizeof (head)))))
        return refused (SampleRefusal::unreadable);

    if (total >= 12 && (isTag (head, "RIFF") || isTag (head, "RF64")) && isTag (head + 8, "WAVE"))
        return scanWav (source, isTag (head, "RF64"));
    if (total >= 12 && isTag (head, "FORM") && (isTag (head + 8, "AIFF") || isTag (head + 8, "AIFC")))
        return scanAiff (source);
    if (isTag (head, "OggS"))
        return scanOgg (source);

    // An ID3 tag may stand in front of MPEG frames or of a FLAC stream.
    std::uint64_t start = 0;
    if (total >= 10 && head[0] == 'I' && head[1] == 'D' && head[2] == '3' && head[3] != 0xff && ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0)
    {
        // Each length byte carries 7 bits, which is why a set top bit was ruled out above. Bytes
        // 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so without a footer the audio starts at 267.
        const std::uint64_t tagLength = static_cast<std::uint64_t> (head[6]) << 21 | static_cast<std::uint64_t> (head[7]) << 14
                                        | static_cast<std::uint64_t> (head[8]) << 7 | head[9];
        start = 10 + tagLength + ((head[5] & 0x10) != 0 ? 10 : 0); // a footer repeats the header
        if (start >= total)
            return refused (SampleRefusal::unreadable);
    }

    Bytes4 magic {};
    if (start + 4 <= total && source.read (start, magic.data(), 4) && std::memcmp (magic.data(), "fLaC", 4) == 0)
        return scanFlac (source, start);
    // Unrecognised data is not refused here. It is passed on as other, with a limited view counted
    // from behind the tag so that a large tag does not use up the allowance.
    return visible (SampleContainer::other, std::min (total, start + budget::maxMpegHeadBytes));
}
} // namespace td

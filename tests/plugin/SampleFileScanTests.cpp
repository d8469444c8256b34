// The pre-scan every sample's bytes pass before a framework reader sees them: plain byte fixtures
// built here, large ones as a head followed by bytes made up on demand (nothing is allocated for
// them), each budget just under and just over its limit.
#include "params/InputBudgets.h"
#include "sample/SampleFileScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using td::SampleContainer;
using td::SampleRefusal;
namespace budget = td::budget;

// Writes exactly four characters, with no terminator and no length, so a tag must be at least four
// characters long; short ids are padded with a space, as in "fmt ".
void put (Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back (static_cast<std::uint8_t> (tag[i]));
}

// Low byte first, as RIFF, WAV and Ogg store numbers: 0x1234 becomes 34 12. Bits above the lowest
// 16 are dropped, which le32 relies on for its upper half.
void le16 (Bytes& b, std::uint32_t v)
{
    b.push_back (static_cast<std::uint8_t> (v));
    b.push_back (static_cast<std::uint8_t> (v >> 8));
}

void le32 (Bytes& b, std::uint32_t v)
{
    le16 (b, v & 0xffffu);
    le16 (b, v >> 16);
}

// The low half goes first, so the byte order stays little-endian over all eight bytes. Used for
// the Ogg granule position.
void le64 (Bytes& b, std::uint64_t v)
{
    le32 (b, static_cast<std::uint32_t> (v));
    le32 (b, static_cast<std::uint32_t> (v >> 32));
}

// High byte first, as AIFF and FLAC store numbers: 0x1234 becomes 12 34.
void be16 (Bytes& b, std::uint32_t v)
{
    b.push_back (static_cast<std::uint8_t> (v >> 8));
    b.push_back (static_cast<std::uint8_t> (v));
}

void be32 (Bytes& b, std::uint32_t v)
{
    be16 (b, v >> 16);
    be16 (b, v & 0xffffu);
}

// The left side is taken by value and extended, so neither operand changes and fixtures such as
// head can be reused in many rows.
Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** A WAV chunk: id, length (the body's, or a claimed one), body, pad byte. */
Bytes wavChunk (const char* id, const Bytes& body, std::int64_t claimed = -1)
{
    Bytes b;
    put (b, id);
    // A negative claim means the true size. Any other value goes into the length field alone and
    // leaves the body as it is, which is how the rows build chunks that lie about their size.
    le32 (b, claimed >= 0 ? static_cast<std::uint32_t> (claimed) : static_cast<std::uint32_t> (body.size()));
    b.insert (b.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets. The pad follows the real body size, not the claimed one,
    // and is not counted in the length field: a body of 5 bytes gives 8 + 5 + 1 = 14.
    if (body.size() % 2 != 0)
        b.push_back (0);
    return b;
}

Bytes riff (const Bytes& chunks, const char* magic = "RIFF")
{
    Bytes b;
    put (b, magic);
    // The RIFF length counts the four bytes of "WAVE" and the chunks, but not the 8 bytes before
    // them. Anything a caller appends to the result therefore lies past that length.
    le32 (b, static_cast<std::uint32_t> (chunks.size() + 4));
    put (b, "WAVE");
    return b + chunks;
}

// A plain PCM format chunk (format tag 1) of 16-bit samples: 8 bytes of header and 16 of body, 24
// in all. Byte rate and frame size are derived from rate and channels, so they stay consistent.
Bytes format16 (std::uint32_t rate = 48000, std::uint32_t channels = 1)
{
    Bytes body;
    le16 (body, 1);
    le16 (body, channels);
    le32 (body, rate);
    le32 (body, rate * channels * 2);
    le16 (body, channels * 2);
    le16 (body, 16);
    return wavChunk ("fmt ", body);
}

// Silence in a data chunk; the default makes 8 + 200 = 208 bytes. As in wavChunk, a claim changes
// only the length field.
Bytes audio (std::size_t bytes = 200, std::int64_t claimed = -1)
{
    return wavChunk ("data", Bytes (bytes, 0), claimed);
}

// Each chunk is a bare 8-byte header, so a row can reach the limit on the number of chunks with
// very few bytes.
Bytes emptyChunks (const char* id, int count)
{
    Bytes b;
    for (int i = 0; i < count; ++i)
        b = b + wavChunk (id, {});
    return b;
}

// A LIST chunk holding one label entry. The outer length is always true; what varies is the
// entry's own length. A label starts with a four-byte identifier, so 4 is the smallest length that
// can be valid and 2 is too short.
Bytes adtlList (std::uint32_t labelLength)
{
    Bytes entry;
    put (entry, "labl");
    le32 (entry, labelLength);
    entry.resize (entry.size() + labelLength, 'x');
    if (labelLength % 2 != 0)
        entry.push_back (0);
    Bytes body;
    put (body, "adtl");
    return wavChunk ("LIST", body + entry);
}

/** Bytes made up on demand: a head, then a pattern repeated (zeros when empty) up to total. */
class MadeUpSource final : public td::SampleByteSource
{
public:
    // The total is independent of the head's size, so a file of hundreds of megabytes costs only
    // the memory of its head and its pattern.
    MadeUpSource (Bytes headBytes, std::uint64_t totalBytes, Bytes repeatedBytes = {})
        : head (std::move (headBytes)),
          repeated (std::move (repeatedBytes)),
          total (totalBytes)
    {
    }

    std::uint64_t size() const override { return total; }

    bool read (std::uint64_t offset, void* destination, std::size_t count) override
    {
        // A read is all or nothing: one that reaches past the end fails and writes nothing. The
        // count is compared with total - offset, which cannot wrap because the offset was checked
        // first; offset + count could overflow.
        if (offset > total || count > total - offset)
            return false;
        auto* out = static_cast<std::uint8_t*> (destination);
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto at = offset + i;
            // The pattern starts where the head ends, not at a multiple of its own size. With an
            // empty head and a pattern of 29 bytes, offset 58 is the first byte of the third
            // repetition.
            out[i] = at < head.size() ? head[at] : repeated.empty() ? 0 : repeated[(at - head.size()) % repeated.size()];
        }
        return true;
    }

private:
    Bytes head, repeated;
    std::uint64_t total;
};

td::SampleScan scan (const Bytes& bytes)
{
    td::MemoryByteSource source (bytes.data(), bytes.size());
    return td::scanSampleBytes (source);
}

// Taken by value so that a temporary can be passed in and still be a modifiable object here, which
// the non-const read needs.
td::SampleScan scan (MadeUpSource source)
{
    return td::scanSampleBytes (source);
}

/** What a scan should say: accepted with this many visible bytes, or refused for this reason. */
struct Expected
{
    SampleRefusal refusal;
    std::uint64_t visibleBytes; ///< when accepted
};

// The 0 is a filler, since expectScan does not look at the visible bytes of a refusal.
constexpr Expected refusedAs (SampleRefusal why)
{
    return { why, 0 };
}

constexpr Expected accepted (std::uint64_t visible)
{
    return { SampleRefusal::none, visible };
}

// Container and visible bytes are compared only when acceptance is expected. For a refusal the
// container argument has no effect, so the refused rows say nothing about which format was
// recognised.
void expectScan (const td::SampleScan& result, SampleContainer container, Expected expected, const std::string& name)
{
    EXPECT_EQ (result.refusal, expected.refusal) << name;
    if (expected.refusal == SampleRefusal::none)
    {
        EXPECT_EQ (result.container, container) << name;
        EXPECT_EQ (result.visibleBytes, expected.visibleBytes) << name;
    }
}

// Ogg pages ------------------------------------------------------------------------------------------

Bytes oggPage (std::int64_t granule, const Bytes& body)
{
    Bytes b;
    put (b, "OggS");
    b.push_back (0); // version
    b.push_back (0); // header type
    // A granule of -1 turns into eight 0xff bytes, Ogg's mark for a page on which no packet ends.
    le64 (b, static_cast<std::uint64_t> (granule));
    le32 (b, 1); // serial
    le32 (b, 0); // sequence
    le32 (b, 0); // checksum (the decoder checks it, the scan does not need to)
    Bytes lacing;
    // Each entry covers up to 255 body bytes, and an entry below 255 ends the packet: 300 bytes
    // give 255, 45, and 255 bytes give 255, 0. The check comes before the subtraction, so the
    // unsigned count never wraps.
    for (auto left = body.size();; left -= 255)
    {
        lacing.push_back (static_cast<std::uint8_t> (std::min<std::size_t> (left, 255)));
        if (left < 255)
            break;
    }
    // The entry count is a single byte, so a body may have at most 65024 bytes: 254 entries of 255
    // and a last one of 254.
    b.push_back (static_cast<std::uint8_t> (lacing.size()));
    return b + lacing + body;
}

Bytes vorbisIdentification (std::uint32_t rate)
{
    Bytes b { 1, 'v', 'o', 'r', 'b', 'i', 's' };
    le32 (b, 0);     // version
    b.push_back (2); // channels
    le32 (b, rate);
    // The three bitrates in order: maximum (unset), nominal, minimum (unset). The packet comes to
    // 30 bytes, which oggPage turns into a page of 27 + 1 + 30 = 58.
    le32 (b, 0);
    le32 (b, 128000);
    le32 (b, 0);
    b.push_back (0xb8); // block sizes
    b.push_back (1);    // framing
    return b;
}

// FLAC -----------------------------------------------------------------------------------------------

Bytes flacHead (std::uint32_t rate, std::uint32_t channels, std::uint32_t bits, std::uint32_t blockSize = 4096, std::int64_t claimedLength = -1)
{
    Bytes b;
    put (b, "fLaC");
    b.push_back (0x80); // the last metadata block, STREAMINFO
    // A claim changes only the block's length field; the 34 bytes of STREAMINFO are written in any
    // case, so the head is always 4 + 4 + 34 = 42 bytes.
    const std::uint32_t length = claimedLength >= 0 ? static_cast<std::uint32_t> (claimedLength) : 34u;
    b.push_back (static_cast<std::uint8_t> (length >> 16));
    b.push_back (static_cast<std::uint8_t> (length >> 8));
    b.push_back (static_cast<std::uint8_t> (length));
    be16 (b, blockSize);
    be16 (b, blockSize);
    b.insert (b.end(), 6, 0); // frame sizes unknown
    // Packs 20 bits of rate, 3 bits of channels - 1 and 5 bits of bits - 1 across byte borders.
    // For 44100 Hz (0xAC44), 2 channels and 16 bits the four bytes are 0A C4 42 F0; the last four
    // bits already belong to the total sample count.
    b.push_back (static_cast<std::uint8_t> (rate >> 12));
    b.push_back (static_cast<std::uint8_t> (rate >> 4));
    b.push_back (static_cast<std::uint8_t> ((rate & 0xf) << 4 | (channels - 1) << 1 | ((bits - 1) >> 4)));
    b.push_back (static_cast<std::uint8_t> (((bits - 1) & 0xf) << 4));
    b.insert (b.end(), 4 + 16, 0); // total samples (rest), MD5
    return b;
}

/** The bytes the scan lets a FLAC decoder see after its metadata, as its rule says. */
std::uint64_t flacHeadBytes (double rate, std::uint64_t channels, std::uint64_t bits, std::uint64_t blockSize)
{
    // For 44100 Hz, 2 channels, 16 bits and blocks of 4096 this gives 132300 + 4096 = 136396
    // frames. They make 579683 bytes, plus 34 x 32 = 1088 for the blocks and 65536 on top: 646307.
    // Divisions truncate, so the order of the factors matters.
    const auto frames = static_cast<std::uint64_t> (std::ceil (3.0 * rate)) + blockSize;
    const auto bytes = frames * channels * (bits + 1) / 8 + (frames / blockSize + 1) * 32 + (64u << 10);
    return std::min<std::uint64_t> (bytes, budget::maxStreamHeadBytes);
}
} // namespace

TEST (SampleFileScan, WavChunksAreCheckedAgainstTheBytesPresentAndTheBudgets)
{
    const auto head = format16() + audio();
    const auto plain = riff (head);
    const auto bextAfter = riff (head + wavChunk ("bext", Bytes (100, 0), 0x80000000ll));
    const auto listAfter = [&] (std::uint32_t labelLength) { return riff (head + adtlList (labelLength)); };
    // The 12 bytes are "RIFF", its length and "WAVE". With 24 bytes of format and 208 of audio
    // this is 244, the place where a bad chunk after the audio is cut off.
    const auto offsetAfterHead = 12 + head.size();

    struct Row
    {
        const char* name;
        Bytes bytes;
        Expected expected;
    };
    // The rows turn on where a bad length stands. After the audio, the file is accepted but ends
    // before the offending chunk; before the audio, it is refused, as the data cannot be reached.
    // The data chunk itself may claim too much and is shown as far as it goes. For the chunk
    // limit, the format chunk counts too: with maxChunks - 1 empty ones it makes exactly maxChunks
    // ahead of the audio.
    const Row rows[] = {
        { "fmt and data", plain, accepted (plain.size()) },
        { "data claiming more than is there", riff (format16() + audio (200, 2000000000)), accepted (12 + format16().size() + 208) },
        { "bext claiming 2 GB after the audio: cut there", bextAfter, accepted (offsetAfterHead) },
        { "bext claiming 4 GB before the audio", riff (format16() + wavChunk ("bext", Bytes (100, 0), 0xfffffff0ll) + audio()),
          refusedAs (SampleRefusal::unreadable) },
        { "smpl one byte longer than the file", riff (head + wavChunk ("smpl", Bytes (36, 0), 37)), accepted (offsetAfterHead) },
        { "a label that fits its list", listAfter (4), accepted (listAfter (4).size()) },
        { "a label shorter than its identifier", listAfter (2), accepted (offsetAfterHead) },
        { "no audio chunk", riff (format16()), refusedAs (SampleRefusal::unreadable) },
        { "RF64 without its ds64 chunk", riff (head, "RF64"), refusedAs (SampleRefusal::unreadable) },
        { "chunks past the RIFF length are not walked", plain + wavChunk ("bext", {}, 0xfffffff0ll), accepted (plain.size() + 8) },
        { "maxChunks empty chunks, then the audio", riff (format16() + emptyChunks ("JUNK", budget::maxChunks - 1) + audio()),
          accepted (riff (format16() + emptyChunks ("JUNK", budget::maxChunks - 1) + audio()).size()) },
        { "one chunk more than maxChunks before the audio", riff (format16() + emptyChunks ("JUNK", budget::maxChunks) + audio()),
          refusedAs (SampleRefusal::unreadable) },
    };
    for (const auto& row : rows)
        expectScan (scan (row.bytes), SampleContainer::wav, row.expected, row.name);

    // A chunk of exactly maxChunkBytes is read; one byte more is cut off (the bytes are there).
    for (const std::uint64_t length : { budget::maxChunkBytes, budget::maxChunkBytes + 1 })
    {
        // Only the iXML header is put into memory; its body is the zeros that MadeUpSource
        // supplies up to total, so the chunk really is as long as it claims.
        auto bytes = riff (head);
        put (bytes, "iXML");
        le32 (bytes, static_cast<std::uint32_t> (length));
        const auto total = bytes.size() + length;
        // Little-endian 0x7fffffff. Without it the chunk would lie past the RIFF length, where
        // chunks are not walked, and the size limit would not be tested.
        bytes[4] = 0xff, bytes[5] = 0xff, bytes[6] = 0xff, bytes[7] = 0x7f; // RIFF length covers it
        const auto result = scan (MadeUpSource (bytes, total));
        expectScan (result, SampleContainer::wav, accepted (length <= budget::maxChunkBytes ? total : offsetAfterHead),
                    "iXML of " + std::to_string (length) + " bytes");
    }
}

TEST (SampleFileScan, AiffChunksAndTheirEntryListsMustFit)
{
    Bytes common;
    be16 (common, 1);
    be32 (common, 100);
    be16 (common, 16);
    // The rate as an 80-bit extended float: exponent 0x400e stands for 2 to the 15th, and the
    // mantissa's top 16 bits, 0xac44, are 44100.
    const Bytes rate44100 { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    common = common + rate44100;
    // Like wavChunk but with a big-endian length, and with no way to claim a false one: the bad
    // rows lie inside the body or write their header by hand.
    const auto aiffChunk = [] (const char* id, const Bytes& body)
    {
        Bytes b;
        put (b, id);
        be32 (b, static_cast<std::uint32_t> (body.size()));
        b = b + body;
        if (body.size() % 2 != 0)
            b.push_back (0);
        return b;
    };
    const auto form = [] (const Bytes& chunks)
    {
        Bytes b;
        put (b, "FORM");
        be32 (b, static_cast<std::uint32_t> (chunks.size() + 4));
        put (b, "AIFF");
        return b + chunks;
    };
    // The 208 bytes of SSND are 8 for its offset and block size fields and 200 for the 100 mono
    // 16-bit frames that COMM announces.
    const auto head = aiffChunk ("COMM", common) + aiffChunk ("SSND", Bytes (208, 0));
    // The chunk's own length stays true while the number of entries and the text length may lie,
    // so only a scan that looks inside the chunk can notice.
    const auto comments = [&] (std::uint32_t count, std::uint32_t textLength)
    {
        Bytes body;
        be16 (body, count);
        be32 (body, 0);
        be16 (body, 1);
        be16 (body, textLength);
        body.resize (body.size() + 4, 'x'); // four bytes of text, whatever the entry claims
        return aiffChunk ("COMT", body);
    };
    // One marker is written whatever the count says. Its name takes a length byte and three
    // letters, an even four bytes, so no pad is needed within the entry.
    const auto markers = [&] (std::uint32_t count)
    {
        Bytes body;
        be16 (body, count);
        be16 (body, 1);
        be32 (body, 0);
        body.push_back (3);
        body.insert (body.end(), { 'a', 'b', 'c' });
        return aiffChunk ("MARK", body);
    };

    struct Row
    {
        const char* name;
        Bytes bytes;
        Expected expected;
    };
    // As with WAV, a list that does not fit hides its chunk when the sound is already found, while
    // a chunk that bars the way to the sound, or no sound at all, is a refusal.
    const Row rows[] = {
        { "COMM and SSND", form (head), accepted (form (head).size()) },
        { "one comment of four bytes", form (head + comments (1, 4)), accepted (form (head + comments (1, 4)).size()) },
        { "65535 comments in a chunk holding one", form (head + comments (65535, 4)), accepted (12 + head.size()) },
        { "a comment claiming more text than its chunk", form (head + comments (1, 6)), accepted (12 + head.size()) },
        { "one marker", form (head + markers (1)), accepted (form (head + markers (1)).size()) },
        { "two markers in a chunk holding one", form (head + markers (2)), accepted (12 + head.size()) },
        { "a chunk claiming 2 GB before the sound", form (aiffChunk ("COMM", common) + Bytes { 'A', 'P', 'P', 'L', 0x7f, 0, 0, 0 }),
          refusedAs (SampleRefusal::unreadable) },
        { "no sound chunk", form (aiffChunk ("COMM", common)), refusedAs (SampleRefusal::unreadable) },
    };
    for (const auto& row : rows)
        expectScan (scan (row.bytes), SampleContainer::aiff, row.expected, row.name);
}

TEST (SampleFileScan, FlacDecodersSeeTheMetadataAndAtMostThreeSecondsOfFrames)
{
    constexpr std::uint64_t big = 200ull << 20; // zeros after the metadata, as in a sparse file
    const auto cd = flacHead (44100, 2, 16);
    expectScan (scan (MadeUpSource (cd, big)), SampleContainer::flac, accepted (cd.size() + flacHeadBytes (44100, 2, 16, 4096)),
                "CD audio, then zeros");
    // 646307 bytes against 1048576: checks the helper's own result, on which the expected value
    // above rests.
    EXPECT_LT (flacHeadBytes (44100, 2, 16, 4096), 1u << 20);

    // The largest stream FLAC can describe is shown maxStreamHeadBytes.
    const auto widest = flacHead (655350, 8, 32, 65535);
    EXPECT_EQ (flacHeadBytes (655350, 8, 32, 65535), budget::maxStreamHeadBytes);
    expectScan (scan (MadeUpSource (widest, big)), SampleContainer::flac, accepted (widest.size() + budget::maxStreamHeadBytes),
                "655 kHz, 8 x 32 bits");
    // Only 1042 bytes in all, far below the computed limit, so the visible size has to stop at the
    // end of the file.
    const auto small = flacHead (44100, 1, 16) + Bytes (1000, 0);
    expectScan (scan (small), SampleContainer::flac, accepted (small.size()), "a file shorter than its 3 s");

    expectScan (scan (MadeUpSource (flacHead (44100, 2, 16, 4096, 0xffffff), 1000)), SampleContainer::flac, refusedAs (SampleRefusal::unreadable),
                "a metadata block longer than the file");
    expectScan (scan (MadeUpSource (flacHead (0, 2, 16), big)), SampleContainer::flac, refusedAs (SampleRefusal::unreadable), "a rate of 0");

    Bytes id3 { 'I', 'D', '3', 4, 0, 0, 0, 0, 0x07, 0x76 }; // 1014 bytes of tag
    id3.resize (10 + 1014, 0);
    // The tag must not use up the frames' allowance: its 1024 bytes, header included, are added to
    // the metadata and the frame bytes, and the container is still FLAC.
    expectScan (scan (MadeUpSource (id3 + cd, big)), SampleContainer::flac, accepted (id3.size() + cd.size() + flacHeadBytes (44100, 2, 16, 4096)),
                "an ID3 tag in front");
}

TEST (SampleFileScan, OggDecodersSeeWholePagesUpToOnePagePastThreeSeconds)
{
    constexpr std::uint32_t rate = 44100;
    const auto identification = oggPage (0, vorbisIdentification (rate));
    // Zeros do not start with "OggS", so the walk has to end at the first page's end, 58 bytes in.
    constexpr std::uint64_t zeros = 100ull << 20;
    expectScan (scan (MadeUpSource (identification, identification.size() + zeros)), SampleContainer::ogg, accepted (identification.size()),
                "a head followed by 100 MB of zeros");

    // Pages half a second apart: the 3 s page is the seventh (index 6); one more is shown.
    Bytes pages = identification;
    std::vector<std::uint64_t> ends;
    for (int k = 1; k <= 12; ++k)
    {
        // Page k ends k half-seconds into the stream, 22050 samples each, and takes 27 + 2 + 300 =
        // 329 bytes. Its end is stored at ends[k - 1], so ends[5] belongs to the 3 s page and
        // ends[6], at 58 + 7 x 329 = 2361, to the extra one.
        pages = pages + oggPage (static_cast<std::int64_t> (k) * rate / 2, Bytes (300, static_cast<std::uint8_t> (k)));
        ends.push_back (pages.size());
    }
    expectScan (scan (pages), SampleContainer::ogg, accepted (ends[6]), "pages every 0.5 s");
    const Bytes shortStream (pages.begin(), pages.begin() + static_cast<std::ptrdiff_t> (ends[3]));
    expectScan (scan (shortStream), SampleContainer::ogg, accepted (shortStream.size()), "2 s in all");
    // Ten bytes are less than a page header, so the visible part has to fall back to the end of
    // the last whole page.
    const Bytes cutInAPage (pages.begin(), pages.begin() + static_cast<std::ptrdiff_t> (ends[3] + 10));
    expectScan (scan (cutInAPage), SampleContainer::ogg, accepted (ends[3]), "the last page cut short");

    // Pages on which no packet ends (granule -1) are walked up to maxOggPages.
    const auto emptyPage = oggPage (-1, Bytes (1, 0));
    // Both counts expect the same result: at the limit the whole source is visible, and one page
    // more is left out. The head is empty, so the 29-byte page repeats from offset 0.
    for (const int count : { budget::maxOggPages, budget::maxOggPages + 1 })
    {
        const auto total = emptyPage.size() * static_cast<std::uint64_t> (count);
        expectScan (scan (MadeUpSource ({}, total, emptyPage)), SampleContainer::ogg,
                    accepted (emptyPage.size() * static_cast<std::uint64_t> (budget::maxOggPages)), std::to_string (count) + " pages");
    }

    // Big pages end the walk once maxStreamHeadBytes have been passed.
    const auto bigPage = oggPage (-1, Bytes (65024, 0));
    // The page that crosses the limit is still shown whole. The division gives the pages that fit
    // within it and the + 1 adds the one that goes beyond, also when the limit is an exact
    // multiple of the page size.
    const auto pageCount = budget::maxStreamHeadBytes / bigPage.size() + 1;
    expectScan (scan (MadeUpSource ({}, 200ull << 20, bigPage)), SampleContainer::ogg, accepted (pageCount * bigPage.size()), "pages of 64 kB");

    expectScan (scan (Bytes { 'O', 'g', 'g', 'S', 0, 0 }), SampleContainer::ogg, refusedAs (SampleRefusal::unreadable), "no whole page");
}

TEST (SampleFileScan, OtherBytesAreShownTheirIdTagAndOneMegabyteOfFrames)
{
    const auto mpeg = budget::maxMpegHeadBytes;
    // Only the first four bytes are given and the rest are zeros; acceptance here depends on the
    // size, not on valid frames.
    expectScan (scan (MadeUpSource ({ 0xff, 0xfb, 0x90, 0x64 }, 2 * mpeg)), SampleContainer::other, accepted (mpeg), "2 MB of frames");
    expectScan (scan (MadeUpSource ({ 0xff, 0xfb, 0x90, 0x64 }, mpeg)), SampleContainer::other, accepted (mpeg), "exactly 1 MB");
    expectScan (scan (MadeUpSource ({ 0xff, 0xfb, 0x90, 0x64 }, mpeg - 1)), SampleContainer::other, accepted (mpeg - 1), "1 MB less one byte");

    const Bytes id3 { 'I', 'D', '3', 3, 0, 0, 0, 0, 0x7f, 0x7f }; // 16383 bytes of tag
    // The tag's size field holds 7 bits per byte and leaves out its own 10-byte header, hence 10 +
    // 16383 before the frames' full allowance begins.
    expectScan (scan (MadeUpSource (id3, 4 * mpeg)), SampleContainer::other, accepted (10 + 16383 + mpeg), "an ID3 tag, then frames");
    // The same tag with nothing behind it: there are no frames to show, so this is a refusal and
    // not an acceptance of 16393 bytes.
    expectScan (scan (MadeUpSource (id3, 10 + 16383)), SampleContainer::other, refusedAs (SampleRefusal::unreadable), "a tag up to the end");
    expectScan (scan (Bytes { 'a', 'b', 'c' }), SampleContainer::other, refusedAs (SampleRefusal::unreadable), "three bytes");
    expectScan (scan (Bytes {}), SampleContainer::other, refusedAs (SampleRefusal::unreadable), "nothing");
}

TEST (SampleFileScan, FilesAboveTheByteBudgetAreRefusedUnread)
{
    // The data chunk has no body of its own but claims 0x7fffffff bytes, so everything
    // MadeUpSource adds after the header counts as audio and the visible size can equal the file
    // size.
    const auto wav = riff (format16() + audio (0, 0x7fffffff));
    for (const auto size : { budget::maxSampleFileBytes, budget::maxSampleFileBytes + 1 })
    {
        // The source differs only in its total, so the one byte above the budget is all that can
        // turn acceptance into tooLarge.
        const auto result = scan (MadeUpSource (wav, size));
        if (size <= budget::maxSampleFileBytes)
            expectScan (result, SampleContainer::wav, accepted (size), "at the budget");
        else
            EXPECT_EQ (result.refusal, SampleRefusal::tooLarge);
    }
}

#pragma once

#include <cstddef>
#include <cstdint>

namespace td
{
/** Why the bytes of a sample were not made into a record. */
enum class SampleRefusal
{
    none,
    tooLarge,   ///< the file or the embedded text is over its budget
    badText,    ///< embedded text that is not Base64
    unreadable, ///< not a file any basic format reads, or its structure is damaged
    outOfRange  ///< sample values far outside full scale: misread bits, not audio
};

/** One line for a refusal, in English, for the command-line tool and the info bar. Any thread. */
const char* describe (SampleRefusal refusal) noexcept;

/** Random access to the bytes of a sample file or of decoded embedded data. */
class SampleByteSource
{
public:
    virtual ~SampleByteSource() = default;

    virtual std::uint64_t size() const = 0;

    /** Copies count bytes from offset into destination; false unless all of them are there. */
    virtual bool read (std::uint64_t offset, void* destination, std::size_t count) = 0;
};

/** Bytes already in memory. */
class MemoryByteSource final : public SampleByteSource
{
public:
    MemoryByteSource (const void* data, std::size_t size) noexcept
        : bytes (static_cast<const std::uint8_t*> (data)),
          byteCount (size)
    {
    }

    std::uint64_t size() const override { return byteCount; }
    bool read (std::uint64_t offset, void* destination, std::size_t count) override;

private:
    const std::uint8_t* bytes;
    std::size_t byteCount;
};

/** The containers the scan knows; everything else (MP3 frames, garbage) is "other". */
enum class SampleContainer
{
    other,
    wav,
    aiff,
    flac,
    ogg
};

/** What the framework's readers may be shown of a sample's bytes. */
struct SampleScan
{
    SampleRefusal refusal = SampleRefusal::none;
    SampleContainer container = SampleContainer::other;
    std::uint64_t visibleBytes = 0; ///< the prefix a reader may see; the rest is cut off

    bool isAccepted() const noexcept { return refusal == SampleRefusal::none; }
};

/** The pre-scan every sample's bytes go through before a framework reader sees them. The
    framework's readers trust the sizes in a file's headers: a chunk claiming gigabytes is
    allocated, a stream of zeros after a valid head is searched to its end (quadratically, for
    Ogg). This walks the structure the readers will walk, against the bytes actually present and
    the budgets of params/InputBudgets.h, and says how much of the bytes the readers may see:

    - Over maxSampleFileBytes: refused.
    - WAV (RIFF, RF64) and AIFF: the chunk list as the framework walks it. The audio chunk may claim
      more than is there (its frames beyond the end are never read); any other chunk that does not
      fit in the bytes, is over maxChunkBytes, or is past the maxChunks-th ends the visible bytes
      at its start, as does a chunk list inside one (LIST/adtl, MARK, COMT) that overruns its
      chunk. Without an audio chunk before that point the file is refused.
    - FLAC: every metadata block must fit (else refused); the visible bytes end after the frames
      3 s of audio can fill at the stream's rate, channels and bits, at most maxStreamHeadBytes.
    - Ogg: the visible bytes end after the first page past 3 s (by granule position), at the first
      byte that is not a whole page, after maxOggPages pages or maxStreamHeadBytes.
    - Anything else: an ID3 tag (which must fit) and maxMpegHeadBytes after it.

    Plain C++, any thread; reads at most a few hundred bytes per chunk or page. */
SampleScan scanSampleBytes (SampleByteSource& source);
} // namespace td

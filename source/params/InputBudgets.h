#pragma once

#include <cstddef>
#include <cstdint>

// Every byte that comes from outside the program — a host's state block, a preset file, a dropped
// or referenced sample, an embedded sample — is measured against these budgets before any
// framework reader sees it. One place, so a reader never invents its own limit and every limit
// has a test just under and just over it.
namespace td::budget
{
// ---- Saved state and presets (XML) -------------------------------------------------------------

/** A host's state block, header included. The largest state the instrument writes is about
    400 kB (3 s of embedded 16-bit mono audio as Base64, plus some 5 kB of parameters); 8 MiB
    also takes the bigger embedded data earlier versions kept as it came, and still decodes in
    tens of milliseconds. */
inline constexpr std::size_t stateBlockBytes = 8 * 1024 * 1024;

/** A preset file on disk. The instrument writes about 2 kB (gzip of some 5 kB of XML); 256 KiB
    is a hundredfold margin. Every read stops here before reading a byte, the folder scan too,
    so no file makes a scan read more than this. */
inline constexpr std::size_t presetFileBytes = 256 * 1024;

/** The unpacked XML text of a preset. Zeros or repeated entities squeeze a thousandfold, so the
    unpacked size is bounded on its own; a preset tree holds only parameters (some 5 kB). */
inline constexpr std::size_t presetTextBytes = 1024 * 1024;

/** User preset files the folder scan lists, in sorted order; the rest are left out. A real
    library holds hundreds; each file costs a read, a decryption and a parse at every
    instantiation. */
inline constexpr std::size_t presetFolderFiles = 2048;

/** Element nesting. The tree nests two levels (the root and its PARAM children); the rest is
    room for later versions. */
inline constexpr int xmlDepth = 16;

/** Elements in one document. The tree has the root and one PARAM per parameter (80 today). */
inline constexpr int xmlElements = 1024;

/** Attributes on one element. The root carries at most seven, a PARAM two. */
inline constexpr int xmlAttributesPerElement = 64;

/** Bytes of one tag or attribute name. The longest the tree uses is 15 ("bkPresetFactory"). */
inline constexpr std::size_t xmlNameBytes = 128;

/** Entity and character references in one document. The framework writes every character
    outside ASCII as a reference, so three paths (sample path, sample name, preset file) of the
    longest a system allows (32 767 characters) need about 98 000. */
inline constexpr std::size_t xmlEntities = 128 * 1024;

/** Decoded UTF-8 bytes of one attribute value: a 32 767-character path at four bytes each. The
    embedded sample ("sampleData") is the one exception, bounded by the state block alone. */
inline constexpr std::size_t xmlAttributeBytes = 128 * 1024;

// ---- Sample files and embedded sample data ------------------------------------------------------

/// A dropped or referenced file above this is refused unopened: an hour of CD-quality stereo, far
/// past any drum hit's source, while the graft keeps only 3 s whatever the size.
inline constexpr std::uint64_t maxSampleFileBytes = 256ull << 20;

/// Embedded "sampleData" longer than this (Base64 characters) is not decoded (it is kept as text):
/// the state block that carries it bounds it anyway, and our own embedding writes about 384 kB.
inline constexpr std::size_t maxSampleDataChars = stateBlockBytes;

/// Any chunk of a WAV or AIFF file other than its audio, whose header the framework's reader
/// trusts to size a buffer: the largest in real files (cover art in an id3 chunk) are a few MB.
inline constexpr std::uint64_t maxChunkBytes = 16u << 20;

/// Chunks (WAV, AIFF) or metadata blocks (FLAC) walked before the rest of a file is cut off:
/// real files hold a dozen; every one costs the framework's reader a seek and a read.
inline constexpr int maxChunks = 1024;

/// Ogg pages looked at for the first 3 s: a Vorbis stream fills them in well under a hundred.
inline constexpr int maxOggPages = 4096;

/// The most of a FLAC or Ogg stream a decoder is shown: 3 s of 8-channel 32-bit FLAC at its
/// highest rate (655 kHz) fits, and no decoder can be kept searching through more.
inline constexpr std::uint64_t maxStreamHeadBytes = 64u << 20;

/// The most of an MPEG (MP3) stream after its ID3 tag a decoder is shown: 3 s at 640 kbit/s, the
/// highest rate MPEG audio allows, is 240 kB; the rest leaves room for junk between frames.
inline constexpr std::uint64_t maxMpegHeadBytes = 1u << 20;

/// Channels a sample may have: no drum sample has more, and each one costs a pass over the audio.
inline constexpr int maxSampleChannels = 64;

/// Source and engine rates outside 1 Hz .. 768 kHz are not audio the loader can hold; a header
/// claiming one is unreadable rather than a size for buffers.
inline constexpr double minSampleRate = 1.0;
inline constexpr double maxSampleRate = 768000.0;

/// Seconds of source audio ever read: the graft keeps 3 s, so frames read are at most
/// 3 s x maxSampleRate whatever length a header claims.
inline constexpr double maxSampleSeconds = 3.0;

/// A sample value beyond +-16 (+24 dBFS) is not audio but misread bits (integers read as float,
/// or a header's scale gone wrong); such a file is refused rather than played at +768 dBFS.
inline constexpr float maxSampleMagnitude = 16.0f;

} // namespace td::budget

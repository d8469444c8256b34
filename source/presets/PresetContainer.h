#pragma once

#include "PresetKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

/** The sealed container of a preset file: a 34-byte header, the payload encrypted with
    XChaCha20-Poly1305 (IETF AEAD, the header as associated data) and the 16-byte tag.

        offset  size  field
        0       4     magic "BKPK"
        4       2     version, little-endian, 1
        6       4     product identifier ("TDSM" for this instrument)
        10      24    nonce, fresh from the system generator for every file
        34      n     ciphertext
        34 + n  16    Poly1305 tag

    Plain C++ over libsodium; no JUCE. */
namespace td::presets
{
using ProductId = std::array<char, 4>;

inline constexpr std::array<unsigned char, 4> containerMagic { 'B', 'K', 'P', 'K' };
inline constexpr std::uint16_t containerVersion = 1;
inline constexpr std::size_t versionOffset = 4;
inline constexpr std::size_t productOffset = 6;
inline constexpr std::size_t nonceOffset = 10;
inline constexpr std::size_t nonceSize = 24;
inline constexpr std::size_t headerSize = nonceOffset + nonceSize; // 34
inline constexpr std::size_t tagSize = 16;
inline constexpr std::size_t containerOverhead = headerSize + tagSize; // 50

/** Result of opening a container, checked in this order. */
enum class ContainerCode : int
{
    opened = 0,               ///< the plaintext is returned
    notAContainer = 1,        ///< shorter than 50 bytes, or the magic is not "BKPK"
    otherProduct = 2,         ///< the product identifier differs
    otherVersion = 3,         ///< the version is not 1
    authenticationFailed = 4, ///< the tag does not match: damaged, altered or foreign; nothing was decrypted
};

/** One line describing a code, for tools. */
const char* describe (ContainerCode code) noexcept;

/** Fills a buffer from a cryptographic generator; false when it fails. */
using RandomSource = std::function<bool (void* destination, std::size_t numBytes)>;

/** The operating system's generator (td::platform::osRandomBytes). */
RandomSource systemRandom();

/** Raised by sealing when the random generator fails: a file with a weak nonce is never written. */
struct RandomGeneratorError final : std::runtime_error
{
    RandomGeneratorError();
};

/** XChaCha20-Poly1305 (IETF): returns ciphertext followed by the 16-byte tag. */
std::vector<unsigned char> aeadSeal (const PresetKey& key, std::span<const unsigned char, nonceSize> nonce,
                                     std::span<const unsigned char> associatedData, std::span<const unsigned char> plaintext);

/** The inverse of aeadSeal: the tag is verified in constant time before anything is decrypted.
    False (and an empty plaintext) when it does not match. */
bool aeadOpen (const PresetKey& key, std::span<const unsigned char, nonceSize> nonce, std::span<const unsigned char> associatedData,
               std::span<const unsigned char> sealed, std::vector<unsigned char>& plaintext);

/** Draws a nonce from random, writes the header, encrypts and appends the tag.
    Throws RandomGeneratorError when random fails. Threads: message thread or a tool's thread. */
std::vector<unsigned char> sealPresetContainer (const ProductId& product, const PresetKey& key, std::span<const unsigned char> plaintext,
                                                const RandomSource& random = systemRandom());

struct OpenedContainer
{
    ContainerCode code = ContainerCode::notAContainer;
    std::vector<unsigned char> plaintext; ///< only for ContainerCode::opened
};

/** Checks size and magic, product, version, then the tag, and only then decrypts.
    Threads: message thread or a tool's thread. */
OpenedContainer openPresetContainer (const ProductId& product, const PresetKey& key, std::span<const unsigned char> container);
} // namespace td::presets

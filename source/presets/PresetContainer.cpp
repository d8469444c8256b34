/*
 * Seals preset data into an encrypted, authenticated container and opens it again.
 * sealPresetContainer writes a header of magic, version, product and a new random nonce, then
 * appends what aeadSeal returns; openPresetContainer checks the same header fields and hands the
 * rest to aeadOpen. The header is passed to both as associated data, so the two sides must agree
 * on its exact bytes. Sealing reports failure by exception, opening by a result code.
 */
#include "PresetContainer.h"

#include "platform/Platform.h"

#include <sodium.h>

#include <algorithm>

namespace td::presets
{
namespace
{
#if defined(_WIN32)
constexpr const char* randomFailureMessage = "BCryptGenRandom failed";
#else
constexpr const char* randomFailureMessage = "getrandom failed";
#endif

bool sodiumReady() noexcept
{
    // sodium_init is safe to call repeatedly; the first successful call picks the implementations.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

/** Wipes a buffer of nonce or key material when it goes out of scope, also on an exception. */
template <typename Buffer>
struct ScopedWipe
{
    // Held by reference, so the wiper must be declared after its buffer: it is then destroyed
    // first, while the buffer still exists.
    Buffer& buffer;
    // sodium_memzero is not optimised away, as a plain memset before the end of a lifetime could
    // be.
    ~ScopedWipe() { sodium_memzero (buffer.data(), buffer.size()); }
};

template <typename Buffer>
ScopedWipe (Buffer&) -> ScopedWipe<Buffer>;

constexpr unsigned long long aeadLength (std::size_t n) noexcept
{
    return static_cast<unsigned long long> (n);
}
} // namespace

const char* describe (ContainerCode code) noexcept
{
    // There is no default case, so a compiler can warn when a new code has no text here.
    switch (code)
    {
        case ContainerCode::opened:
            return "opened";
        case ContainerCode::notAContainer:
            return "not a preset container (shorter than 50 bytes or no BKPK magic)";
        case ContainerCode::otherProduct:
            return "a preset container of another product";
        case ContainerCode::otherVersion:
            return "a preset container of another version";
        case ContainerCode::authenticationFailed:
            return "damaged, altered or sealed with another key (tag mismatch)";
    }
    return "unknown";
}

RandomSource systemRandom()
{
    return [] (void* destination, std::size_t numBytes) { return td::platform::osRandomBytes (destination, numBytes); };
}

RandomGeneratorError::RandomGeneratorError()
    : std::runtime_error (randomFailureMessage)
{
}

std::vector<unsigned char> aeadSeal (const PresetKey& key, std::span<const unsigned char, nonceSize> nonce,
                                     std::span<const unsigned char> associatedData, std::span<const unsigned char> plaintext)
{
    if (! sodiumReady())
        throw std::runtime_error ("libsodium could not be initialised");

    // The cipher keeps the length of its input, and the tag follows it: 100 bytes of plaintext
    // give 116.
    std::vector<unsigned char> sealed (plaintext.size() + tagSize);
    unsigned long long tagLength = 0;
    // libsodium clears its HChaCha20 subkey, the Poly1305 key and the keystream block it came from.
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached (sealed.data(), sealed.data() + plaintext.size(), &tagLength, plaintext.data(),
                                                         aeadLength (plaintext.size()), associatedData.data(), aeadLength (associatedData.size()),
                                                         nullptr, nonce.data(), key.data());
    return sealed;
}

bool aeadOpen (const PresetKey& key, std::span<const unsigned char, nonceSize> nonce, std::span<const unsigned char> associatedData,
               std::span<const unsigned char> sealed, std::vector<unsigned char>& plaintext)
{
    // Cleared before anything can fail, so a false return leaves it empty. For the same reason
    // sealed must not be a view into plaintext.
    plaintext.clear();
    // The size test has to come before the subtraction below, which would wrap around for input
    // shorter than a tag.
    if (sealed.size() < tagSize || ! sodiumReady())
        return false;

    const auto cipherLength = sealed.size() - tagSize;
    std::vector<unsigned char> output (cipherLength);
    // Computes the tag and compares all 16 bytes in constant time; only a match decrypts.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt_detached (output.data(), nullptr, sealed.data(), aeadLength (cipherLength),
                                                             sealed.data() + cipherLength, associatedData.data(), aeadLength (associatedData.size()),
                                                             nonce.data(), key.data())
        != 0)
        return false;

    plaintext = std::move (output);
    return true;
}

std::vector<unsigned char> sealPresetContainer (const ProductId& product, const PresetKey& key, std::span<const unsigned char> plaintext,
                                                const RandomSource& random)
{
    std::array<unsigned char, nonceSize> nonce {};
    const ScopedWipe wipeNonce { nonce };
    // Each container needs its own nonce, since repeating one under the same key breaks the
    // encryption. Without random bytes nothing is sealed.
    if (! random || ! random (nonce.data(), nonce.size()))
        throw RandomGeneratorError();

    std::vector<unsigned char> container (headerSize);
    std::copy (containerMagic.begin(), containerMagic.end(), container.begin());
    // Low byte first, whatever the machine's byte order: version 0x0102 is stored as 02 01.
    container[versionOffset] = static_cast<unsigned char> (containerVersion & 0xffu);
    container[versionOffset + 1] = static_cast<unsigned char> (containerVersion >> 8);
    std::transform (product.begin(), product.end(), container.begin() + productOffset, [] (char c) { return static_cast<unsigned char> (c); });
    std::copy (nonce.begin(), nonce.end(), container.begin() + nonceOffset);

    // The header must be complete by now, since the tag covers it: a later change to any of its
    // bytes makes opening fail.
    const auto sealed = aeadSeal (key, nonce, std::span<const unsigned char> (container.data(), headerSize), plaintext);
    container.insert (container.end(), sealed.begin(), sealed.end());
    return container;
}

OpenedContainer openPresetContainer (const ProductId& product, const PresetKey& key, std::span<const unsigned char> container)
{
    OpenedContainer result;
    // The size test comes first, because the reads at fixed offsets below rely on a full header
    // being present.
    if (container.size() < containerOverhead || ! std::equal (containerMagic.begin(), containerMagic.end(), container.begin()))
        return result;

    // The product is compared before the version, so a container that differs in both is reported
    // as another product's.
    if (! std::equal (product.begin(), product.end(), container.begin() + productOffset,
                      [] (char expected, unsigned char actual) { return static_cast<unsigned char> (expected) == actual; }))
    {
        result.code = ContainerCode::otherProduct;
        return result;
    }

    // Reassembles the low byte first: bytes 01 02 give 1 + 2 * 256 = 513.
    const auto version = static_cast<std::uint16_t> (container[versionOffset] | (container[versionOffset + 1] << 8));
    if (version != containerVersion)
    {
        result.code = ContainerCode::otherVersion;
        return result;
    }

    std::array<unsigned char, nonceSize> nonce {};
    const ScopedWipe wipeNonce { nonce };
    std::copy_n (container.begin() + nonceOffset, nonceSize, nonce.begin());

    // The same header bytes that were sealed go in as associated data, so an altered nonce or
    // header ends here as well as altered content or a wrong key.
    if (! aeadOpen (key, nonce, container.first (headerSize), container.subspan (headerSize), result.plaintext))
    {
        result.code = ContainerCode::authenticationFailed;
        return result;
    }
    result.code = ContainerCode::opened;
    return result;
}
} // namespace td::presets

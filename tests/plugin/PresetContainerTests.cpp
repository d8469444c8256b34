// The sealed preset file format: the cipher against its published test vector, the container
// layout rebuilt independently from libsodium's primitives, every rejection code, and preset files
// on disk, good and bad.
#include "params/InputBudgets.h"
#include "presets/PresetFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/stat.h>

namespace
{
namespace tp = td::presets;

using Bytes = std::vector<unsigned char>;

// Reads two digits at a time, so "c3a9" gives c3 and a9. A lone last digit is dropped, and
// `std::stoi` throws on a pair that does not start with a hex digit.
Bytes fromHex (std::string_view hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back (static_cast<unsigned char> (std::stoi (std::string (hex.substr (i, 2)), nullptr, 16)));
    return bytes;
}

// Counts up from `first`, wrapping after 0xff: `series (0x80, 32)` is 80, 81 and so on up to 9f.
Bytes series (unsigned char first, size_t count)
{
    Bytes bytes (count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char> (first + i);
    return bytes;
}

// The span has a fixed length that is not checked against the vector, so `bytes` must hold at
// least `PresetKey::size` bytes.
tp::PresetKey keyOf (const Bytes& bytes)
{
    return tp::PresetKey (std::span<const unsigned char, tp::PresetKey::size> (bytes.data(), tp::PresetKey::size));
}

// Copies the bytes, so the result stays valid when the block passed in is a temporary, as it is in
// most calls below.
Bytes asVector (const juce::MemoryBlock& block)
{
    const auto span = tp::asBytes (block);
    return { span.begin(), span.end() };
}

/** A generator that hands out the given bytes, as a fixed nonce. */
tp::RandomSource fixedNonce (Bytes nonce)
{
    // Captures the nonce by value, because the returned function outlives this call's parameter.
    return [nonce] (void* destination, size_t numBytes)
    {
        // Copies no more than the smaller of the two sizes, so neither buffer is overrun.
        std::copy_n (nonce.begin(), std::min (numBytes, nonce.size()), static_cast<unsigned char*> (destination));
        // A request for any other size reports failure, and sealing then raises instead of going
        // on with a partly filled nonce.
        return numBytes == nonce.size();
    };
}

// draft-irtf-cfrg-xchacha-03, appendix A.3.1 (AEAD_XChaCha20_Poly1305).
const auto vectorKey = series (0x80, 32);
// 24 bytes, 40 to 57 in hex. The layout test below splits them into 16 for the subkey and 8 for
// the inner nonce.
const auto vectorNonce = series (0x40, 24);
const auto vectorAd = fromHex ("50515253c0c1c2c3c4c5c6c7");
const std::string vectorText = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
// 114 bytes, as long as the text: the stream cipher adds no padding, and the tag is kept apart in
// the next constant.
const auto vectorCipher = fromHex ("bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb"
                                   "731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b452"
                                   "2f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
                                   "21f9664c97637da9768812f615c68b13b52e");
const auto vectorTag = fromHex ("c0875924c1c7987947deafd8780acf49");

Bytes vectorPlaintext()
{
    return { vectorText.begin(), vectorText.end() };
}

/** The header a container of this build starts with, written out from the layout. */
Bytes expectedHeader (const Bytes& nonce)
{
    // Four magic bytes, two version bytes and four identifier bytes. The 24-byte nonce appended
    // next brings the header to 34 bytes.
    Bytes header { 'B', 'K', 'P', 'K', 1, 0, 'T', 'D', 'S', 'M' };
    header.insert (header.end(), nonce.begin(), nonce.end());
    return header;
}

/** A parameter tree like the processor's, with a few values. */
juce::ValueTree sampleTree (const char* type = "Parameters")
{
    juce::ValueTree tree (type);
    // The values are text, not numbers, because a tree read back from XML holds its properties as
    // strings and is compared with this one.
    for (const auto& [id, value] : { std::pair { "kick_tune", "52.0" }, { "drive", "33.5" }, { "sample_level", "-3.0" } })
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", value, nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}

/** A container sealed with the build's key around any payload, as only a key holder could make. */
juce::MemoryBlock sealedAround (const juce::MemoryBlock& payload)
{
    // Going straight to the sealing step skips compression and XML, so a test can put a malformed
    // payload behind a valid tag and reach the checks that come after decryption.
    const auto key = tp::PresetKey::fromBuildSetting();
    const auto sealed = tp::sealPresetContainer (tp::thudsmithProduct, key, tp::asBytes (payload));
    return { sealed.data(), sealed.size() };
}

// The member initialiser picks a unique path, the constructor creates the folder, and the
// destructor removes it with its contents, also when a failed assertion leaves the test early.
struct TempFolder
{
    juce::File folder = td::test::uniqueTempFolder ("thudsmith-container");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
};
} // namespace

TEST (PresetContainer, CipherMatchesThePublishedXChaChaVector)
{
    const auto key = keyOf (vectorKey);
    // The result is the ciphertext with the tag straight after it, which is why the expected bytes
    // join the two constants.
    const auto sealed = tp::aeadSeal (key, std::span<const unsigned char, 24> (vectorNonce.data(), 24), vectorAd, vectorPlaintext());

    Bytes expected = vectorCipher;
    expected.insert (expected.end(), vectorTag.begin(), vectorTag.end());
    EXPECT_EQ (sealed, expected);

    Bytes opened;
    ASSERT_TRUE (tp::aeadOpen (key, std::span<const unsigned char, 24> (vectorNonce.data(), 24), vectorAd, expected, opened));
    EXPECT_EQ (opened, vectorPlaintext());

    auto otherAd = vectorAd;
    // One changed bit in the associated data, with ciphertext and tag left as they were, must be
    // enough to fail the tag.
    otherAd[0] ^= 1u;
    EXPECT_FALSE (tp::aeadOpen (key, std::span<const unsigned char, 24> (vectorNonce.data(), 24), otherAd, expected, opened));
    // `opened` still held the plaintext of the successful call above, so this shows that a failed
    // open clears its output.
    EXPECT_TRUE (opened.empty());
}

TEST (PresetContainer, LayoutIsHeaderThenXChaChaCiphertextThenTag)
{
    const auto key = keyOf (vectorKey);
    // The fixed nonce makes the container reproducible. With a random one, neither the header nor
    // the ciphertext could be compared with known bytes.
    const auto container = tp::sealPresetContainer (tp::thudsmithProduct, key, vectorPlaintext(), fixedNonce (vectorNonce));
    // 34 header bytes and 16 tag bytes around 114 bytes of text make 164.
    ASSERT_EQ (container.size(), vectorText.size() + 50);

    const auto header = expectedHeader (vectorNonce);
    EXPECT_EQ (Bytes (container.begin(), container.begin() + 34), header);
    // The keystream does not depend on the associated data: same key, nonce and text give the
    // published ciphertext whatever the header is.
    EXPECT_EQ (Bytes (container.begin() + 34, container.end() - 16), vectorCipher);

    // The tag rebuilt step by step: subkey = HChaCha20 (key, nonce 0..15), then the IETF
    // ChaCha20-Poly1305 with the nonce 00 00 00 00 || nonce 16..23 and the header as associated data.
    std::array<unsigned char, 32> subkey {};
    // HChaCha20 reads 16 bytes of input, so the 24-byte nonce can be passed whole and its last 8
    // are left for the next step. The null argument selects the standard constants.
    crypto_core_hchacha20 (subkey.data(), vectorNonce.data(), vectorKey.data(), nullptr);
    std::array<unsigned char, 12> ietfNonce {};
    // The array starts as zeros, so filling places 4 to 11 leaves the four leading zero bytes that
    // the inner nonce needs.
    std::copy (vectorNonce.begin() + 16, vectorNonce.end(), ietfNonce.begin() + 4);
    // libsodium writes the tag behind the ciphertext, so the buffer needs 16 bytes more than the
    // text: 130 here.
    Bytes rebuilt (vectorText.size() + 16);
    unsigned long long rebuiltLength = 0;
    const auto text = vectorPlaintext();
    crypto_aead_chacha20poly1305_ietf_encrypt (rebuilt.data(), &rebuiltLength, text.data(), text.size(), header.data(), header.size(), nullptr,
                                               ietfNonce.data(), subkey.data());
    // Covers ciphertext and tag together. `vectorTag` cannot serve here, since the header has
    // taken the place of the published associated data and the tag depends on it.
    EXPECT_EQ (Bytes (container.begin() + 34, container.end()), rebuilt);

    const auto opened = tp::openPresetContainer (tp::thudsmithProduct, key, container);
    EXPECT_EQ (opened.code, tp::ContainerCode::opened);
    EXPECT_EQ (opened.plaintext, vectorPlaintext());
}

TEST (PresetContainer, HChaChaStepMatchesItsPublishedVector)
{
    // The published XChaCha20-Poly1305 AEAD test vector (draft-irtf-cfrg-xchacha-03): guards the
    // independent rebuild above.
    const auto key = series (0x00, 32);
    // 16 bytes, the full input of the HChaCha20 step.
    const auto input = fromHex ("000000090000004a0000000031415927");
    std::array<unsigned char, 32> subkey {};
    crypto_core_hchacha20 (subkey.data(), input.data(), key.data(), nullptr);
    EXPECT_EQ (Bytes (subkey.begin(), subkey.end()), fromHex ("82413b4227b27bfed30e42508a877d73a0f9e4d58a74a853c12ec41326d3ecdc"));
}

TEST (PresetContainer, TwoSealsDifferAndBothOpen)
{
    const auto key = tp::PresetKey::fromBuildSetting();
    const Bytes text { 'k', 'i', 'c', 'k' };
    const auto a = tp::sealPresetContainer (tp::thudsmithProduct, key, text);
    const auto b = tp::sealPresetContainer (tp::thudsmithProduct, key, text);
    // Bytes 10 to 33 are the nonce. Sealing the same text under the same key must not repeat it,
    // since a repeated nonce would repeat the keystream.
    EXPECT_NE (Bytes (a.begin() + 10, a.begin() + 34), Bytes (b.begin() + 10, b.begin() + 34)) << "a fresh nonce per file";
    EXPECT_NE (a, b);
    for (const auto* container : { &a, &b })
    {
        const auto opened = tp::openPresetContainer (tp::thudsmithProduct, key, *container);
        EXPECT_EQ (opened.code, tp::ContainerCode::opened);
        EXPECT_EQ (opened.plaintext, text);
    }
}

TEST (PresetContainer, EverySingleBitFlipIsRejectedWithTheCodeOfItsField)
{
    const auto key = tp::PresetKey::fromBuildSetting();
    // 11 bytes of text make a 61-byte container: header 0 to 33, ciphertext 34 to 44, tag 45 to
    // 60. The loop below therefore tries 488 flips.
    const Bytes text { 'P', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's', '!' };
    const auto container = tp::sealPresetContainer (tp::thudsmithProduct, key, text);

    // Offsets 0-3 magic, 4-5 version, 6-9 identifier; nonce, ciphertext and tag fail the tag.
    const auto codeFor = [] (size_t offset)
    {
        if (offset < 4)
            return tp::ContainerCode::notAContainer;
        if (offset < 6)
            return tp::ContainerCode::otherVersion;
        if (offset < 10)
            return tp::ContainerCode::otherProduct;
        return tp::ContainerCode::authenticationFailed;
    };

    for (size_t offset = 0; offset < container.size(); ++offset)
        for (int bit = 0; bit < 8; ++bit)
        {
            // Starts from the intact container each time, so flips never add up.
            auto flipped = container;
            flipped[offset] ^= static_cast<unsigned char> (1u << bit);
            const auto opened = tp::openPresetContainer (tp::thudsmithProduct, key, flipped);
            ASSERT_EQ (opened.code, codeFor (offset)) << "byte " << offset << " bit " << bit;
            // A rejected container must not hand out plaintext, whichever check refused it.
            ASSERT_TRUE (opened.plaintext.empty());
        }
}

TEST (PresetContainer, HeaderChecksRunInTableOrderBeforeAnyCryptography)
{
    const auto key = tp::PresetKey::fromBuildSetting();
    const auto good = tp::sealPresetContainer (tp::thudsmithProduct, key, Bytes { 1, 2, 3 });

    // One damaged copy of the good container, with the code it must give. `what` names the case in
    // a failure message.
    struct Case
    {
        const char* what;
        std::function<void (Bytes&)> change;
        tp::ContainerCode expected;
    };
    // Inverting the last byte always changes the tag, so a case that adds this to a header fault
    // shows that the header check answers first.
    const auto breakTag = [] (Bytes& c) { c.back() ^= 0xffu; };
    // Where a case breaks two fields, the code tells which check came first. Together they fix the
    // order: length and magic, then identifier, then version, then the tag.
    const std::vector<Case> cases {
        { "49 bytes", [] (Bytes& c) { c.resize (49); }, tp::ContainerCode::notAContainer },
        { "empty", [] (Bytes& c) { c.clear(); }, tp::ContainerCode::notAContainer },
        { "magic and identifier wrong",
          [] (Bytes& c)
          {
              c[0] = 'X';
              c[6] = 'X';
          },
          tp::ContainerCode::notAContainer },
        { "identifier wrong, tag broken",
          [&] (Bytes& c)
          {
              // The last identifier byte, where other cases change the first: the whole identifier
              // has to match.
              c[9] = 'X';
              breakTag (c);
          },
          tp::ContainerCode::otherProduct },
        { "identifier and version wrong",
          [] (Bytes& c)
          {
              // The identifier is checked before the version, although the version bytes come
              // earlier in the file.
              c[6] = 'X';
              c[4] = 2;
          },
          tp::ContainerCode::otherProduct },
        { "version 2, tag broken",
          [&] (Bytes& c)
          {
              c[4] = 2;
              breakTag (c);
          },
          tp::ContainerCode::otherVersion },
        { "version 256", [] (Bytes& c) { c[5] = 1; }, tp::ContainerCode::otherVersion },
        { "tag broken", breakTag, tp::ContainerCode::authenticationFailed },
        { "one byte cut off", [] (Bytes& c) { c.pop_back(); }, tp::ContainerCode::authenticationFailed },
        { "one byte appended", [] (Bytes& c) { c.push_back (0); }, tp::ContainerCode::authenticationFailed },
    };
    for (const auto& c : cases)
    {
        // The good container is 53 bytes long. With one byte cut off it is still above the 50-byte
        // minimum, so that case passes the length check and fails on the tag.
        auto bytes = good;
        c.change (bytes);
        EXPECT_EQ (tp::openPresetContainer (tp::thudsmithProduct, key, bytes).code, c.expected) << c.what;
    }

    // Another product's container and a container under another key.
    EXPECT_EQ (tp::openPresetContainer (tp::ProductId { 'O', 'T', 'H', 'R' }, key, good).code, tp::ContainerCode::otherProduct);
    // A wrong key gives the same code as damaged data, because the tag fails either way.
    EXPECT_EQ (tp::openPresetContainer (tp::thudsmithProduct, keyOf (series (1, 32)), good).code, tp::ContainerCode::authenticationFailed);
}

TEST (PresetContainer, FiftyByteContainerHoldsAnEmptyPayloadThatIsNoPreset)
{
    const auto key = tp::PresetKey::fromBuildSetting();
    const auto container = tp::sealPresetContainer (tp::thudsmithProduct, key, {});
    // A header and a tag with nothing between them: the smallest container that opens, one byte
    // above the refused 49-byte case.
    ASSERT_EQ (container.size(), 50u);
    const auto opened = tp::openPresetContainer (tp::thudsmithProduct, key, container);
    EXPECT_EQ (opened.code, tp::ContainerCode::opened);
    EXPECT_TRUE (opened.plaintext.empty());
    // Opening the container and reading a preset are separate steps. The tag is good here, and it
    // is the payload check that refuses.
    EXPECT_FALSE (tp::readPresetBytes (container, tp::presetTreeType).isValid()) << "an empty payload is no gzip stream";
}

TEST (PresetContainer, GeneratorFailureRaisesAndProducesNothing)
{
    const auto key = tp::PresetKey::fromBuildSetting();
    // Reports failure without touching the buffer, as a system generator would when it has no
    // bytes to give.
    const tp::RandomSource failing = [] (void*, size_t) { return false; };
    try
    {
        tp::sealPresetContainer (tp::thudsmithProduct, key, Bytes { 1 }, failing);
        FAIL() << "sealing went on without a nonce";
    }
    catch (const tp::RandomGeneratorError& e)
    {
#if defined(_WIN32)
        EXPECT_STREQ (e.what(), "BCryptGenRandom failed");
#else
        // The message names the platform's own generator even though the failure came from the
        // injected one.
        EXPECT_STREQ (e.what(), "getrandom failed");
#endif
    }
    // The same failure must pass through the whole writing path as an exception, not come back as
    // an empty or partial file image.
    EXPECT_THROW (tp::writePresetBytes (sampleTree(), failing), tp::RandomGeneratorError);
}

TEST (PresetContainer, BuildKeyIsTheConfiguredSetting)
{
    const auto key = tp::PresetKey::fromBuildSetting();
    // The build passes the key as hex digits, and 64 of them are needed for 32 bytes. Decoding
    // them here compares the key with the setting itself.
    const auto configured = fromHex (THUDSMITH_PRESET_KEY_HEX);
    ASSERT_EQ (configured.size(), 32u);
    EXPECT_EQ (Bytes (key.data(), key.data() + 32), configured);
}

TEST (PresetFile, PayloadIsLevelNineGzipOfTheFrameworkXmlAndAZero)
{
    const auto tree = sampleTree();
    const auto bytes = tp::writePresetBytes (tree);
    const auto opened = tp::openPresetContainer (tp::thudsmithProduct, tp::PresetKey::fromBuildSetting(), tp::asBytes (bytes));
    ASSERT_EQ (opened.code, tp::ContainerCode::opened);
    // Encryption keeps the payload's length, so the container adds exactly 50 bytes to it.
    EXPECT_EQ (bytes.getSize(), opened.plaintext.size() + 50);

    // RFC 1952: 1f 8b, method 8 (deflate); XFL 2 is what zlib writes for its slowest level, 9.
    ASSERT_GT (opened.plaintext.size(), 10u);
    EXPECT_EQ (opened.plaintext[0], 0x1f);
    EXPECT_EQ (opened.plaintext[1], 0x8b);
    EXPECT_EQ (opened.plaintext[2], 8);
    EXPECT_EQ (opened.plaintext[8], 2);

    juce::MemoryInputStream compressed (opened.plaintext.data(), opened.plaintext.size(), false);
    // The false argument leaves `compressed` with the caller, so it has to outlive this stream.
    // The gzip format has to be named, as a plain zlib stream has a different header.
    juce::GZIPDecompressorInputStream gunzip (&compressed, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryBlock text;
    gunzip.readIntoMemoryBlock (text);

    const auto xml = tree.createXml()->toString();
    ASSERT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // `getNumBytesAsUTF8` does not count the terminator, so one more byte is taken to include it.
    juce::MemoryBlock expected (xml.toRawUTF8(), xml.getNumBytesAsUTF8() + 1); // with its zero byte
    EXPECT_EQ (text, expected);
}

TEST (PresetFile, WrittenTreesReadBackAndOnlyWithTheirType)
{
    TempFolder temp;
    const auto tree = sampleTree();
    const auto file = temp.file ("a.thudsmith");
    ASSERT_TRUE (tp::replaceFileWithBytes (file, tp::writePresetBytes (tree)));

    const auto read = tp::readPresetFile (file, tp::presetTreeType);
    ASSERT_TRUE (read.isValid());
    // Compares type, properties and children by value. The two trees are separate objects, so `==`
    // would not do.
    EXPECT_TRUE (read.isEquivalentTo (tree));

    const auto other = temp.file ("other.thudsmith");
    ASSERT_TRUE (tp::replaceFileWithBytes (other, tp::writePresetBytes (sampleTree ("Other"))));
    // The caller's type decides, not the container: the same file is refused as Parameters and
    // accepted as Other on the next line.
    EXPECT_FALSE (tp::readPresetFile (other, tp::presetTreeType).isValid()) << "it decrypts, but the root is not Parameters";
    EXPECT_TRUE (tp::readPresetFile (other, juce::Identifier ("Other")).isValid());
}

TEST (PresetFile, BadFilesGiveNothing)
{
    TempFolder temp;
    // The base for the damaged files. Copies are changed, so each bad file differs from a readable
    // one by a single known fault.
    const auto good = asVector (tp::writePresetBytes (sampleTree()));

    const auto write = [&] (const char* name, const Bytes& bytes)
    {
        const auto file = temp.file (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };
    const auto changed = [&] (std::function<void (Bytes&)> change)
    {
        auto bytes = good;
        change (bytes);
        return bytes;
    };
    // Puts bad text inside valid gzip and a valid seal, so the refusal has to come from the checks
    // on the text.
    const auto sealedText = [] (const juce::String& text) { return asVector (sealedAround (tp::compressPresetText (text))); };

    const auto deep = juce::String::repeatedString ("<Parameters>", 100000);

    // XML whose last byte opens a three-byte UTF-8 sequence that never comes.
    juce::MemoryOutputStream malformed;
    {
        // The gzip stream writes its last block and trailer when it is destroyed, so the inner
        // scope has to close before `malformed` is read.
        juce::GZIPCompressorOutputStream gzip (malformed, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gzip.writeText ("<Parameters><PARAM id=\"drive\" value=\"3\"/></Parameters>", false, false, nullptr);
        // 0xe3 announces two continuation bytes, but the closing zero follows at once. The XML
        // before it is complete, so the encoding is all that is wrong.
        gzip.writeByte (static_cast<char> (0xe3));
        gzip.writeByte (0);
    }

    // More than the reader unpacks: zeros squeeze to almost nothing.
    juce::MemoryOutputStream bomb;
    {
        juce::GZIPCompressorOutputStream gzip (bomb, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        const juce::HeapBlock<char> zeros (1 << 20, true);
        // 17 blocks of 1 MiB each. The same zeroed buffer is written every time, so the test never
        // holds 17 MiB itself.
        for (int i = 0; i < 17; ++i)
            gzip.write (zeros.getData(), 1 << 20);
    }

    // The files from "empty" to "other version" fail in the container checks. From "payload not
    // gzip" on, the seal is valid and the payload or its text must be refused. "50 bytes" keeps
    // the whole header, so it passes the length check, and its last 16 bytes are taken for a tag
    // that does not match.
    const std::vector<std::pair<const char*, juce::File>> cases {
        { "missing", temp.file ("missing.thudsmith") },
        { "empty", write ("empty.thudsmith", {}) },
        { "50 bytes", write ("fifty.thudsmith", changed ([] (Bytes& b) { b.resize (50); })) },
        { "truncated", write ("truncated.thudsmith", changed ([] (Bytes& b) { b.pop_back(); })) },
        { "bit flipped", write ("flipped.thudsmith", changed ([] (Bytes& b) { b[40] ^= 4u; })) },
        { "other identifier", write ("foreign.thudsmith", changed ([] (Bytes& b) { b[6] = 'X'; })) },
        { "other version", write ("version.thudsmith", changed ([] (Bytes& b) { b[4] = 2; })) },
        { "payload not gzip", write ("notgzip.thudsmith", asVector (sealedAround (juce::MemoryBlock ("plain text", 10)))) },
        { "payload not XML", write ("notxml.thudsmith", sealedText ("this is no XML")) },
        { "XML nested 100000 deep", write ("deep.thudsmith", sealedText (deep)) },
        { "text not UTF-8", write ("malformed.thudsmith", asVector (sealedAround (malformed.getMemoryBlock()))) },
        { "mismatched close tag", write ("mismatch.thudsmith", sealedText ("<Parameters><PARAM id=\"drive\" value=\"3\"></X></Parameters>")) },
        { "root in capitals", write ("capitals.thudsmith", sealedText ("<PARAMETERS><PARAM id=\"drive\" value=\"3\"/></PARAMETERS>")) },
        { "root in lower case", write ("lower.thudsmith", sealedText ("<parameters><PARAM id=\"drive\" value=\"3\"/></parameters>")) },
        { "two roots", write ("tworoots.thudsmith", sealedText ("<Parameters/><Parameters/>")) },
        { "self-referring entity", write ("entity.thudsmith", sealedText ("<!DOCTYPE P [<!ENTITY x \"a&x;\">]><Parameters>&x;</Parameters>")) },
        { "payload unpacks to 17 MB", write ("bomb.thudsmith", asVector (sealedAround (bomb.getMemoryBlock()))) },
    };
    for (const auto& [what, file] : cases)
        EXPECT_FALSE (tp::readPresetFile (file, tp::presetTreeType).isValid()) << what;

    // A folder where a file should be, a 100 MB file, and a named pipe (opening it would block).
    const auto folder = temp.file ("folder.thudsmith");
    folder.createDirectory();
    EXPECT_FALSE (tp::readPresetFile (folder, tp::presetTreeType).isValid());

    const auto huge = temp.file ("huge.thudsmith");
    {
        juce::FileOutputStream out (huge);
        out.write (good.data(), good.size());
        // Seeking to the last position and writing one byte gives a file of 104857600 bytes
        // without writing them all. It starts with a good container, so its header looks right.
        out.setPosition (100 * 1024 * 1024 - 1);
        out.writeByte (0);
    }
    EXPECT_EQ (huge.getSize(), 100 * 1024 * 1024);
    EXPECT_FALSE (tp::readPresetFile (huge, tp::presetTreeType).isValid());

#if ! defined(_WIN32)
    const auto pipe = temp.file ("pipe.thudsmith");
    // Asserted because without the pipe the next line would pass merely for a missing file.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (tp::readPresetFile (pipe, tp::presetTreeType).isValid());
#endif
}

TEST (PresetFile, PayloadMustBeOneWholeGzipStreamWithItsTrailer)
{
    const auto payload = asVector (tp::compressPresetText (sampleTree().createXml()->toString()));
    // A gzip header takes 10 bytes and the trailer 8, so anything longer has compressed data
    // between them and the offsets used below are valid.
    ASSERT_GT (payload.size(), 18u);
    const auto edited = [&] (std::function<void (Bytes&)> change)
    {
        auto bytes = payload;
        change (bytes);
        return bytes;
    };
    const auto trailer = payload.size() - 8; // CRC-32, then the unpacked size (ISIZE)

    // Rows that change the trailer leave the compressed data whole, so it still inflates to the
    // right text. They are refused only if the reader compares the CRC and size, and finds the
    // stream ending where the payload ends.
    const struct
    {
        const char* name;
        Bytes bytes;
        bool readable;
    } rows[] = {
        { "as written", payload, true },
        { "no trailer", edited ([] (Bytes& b) { b.erase (b.end() - 8, b.end()); }), false },
        { "no size", edited ([] (Bytes& b) { b.erase (b.end() - 4, b.end()); }), false },
        { "CRC changed", edited ([&] (Bytes& b) { b[trailer] ^= 1u; }), false },
        { "size changed", edited ([&] (Bytes& b) { b[trailer + 4] ^= 1u; }), false },
        { "a byte after the stream", edited ([] (Bytes& b) { b.push_back (0); }), false },
        { "a second stream after it", edited ([&] (Bytes& b) { b.insert (b.end(), payload.begin(), payload.end()); }), false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Checks the unpacking step alone, then the same bytes sealed and read as a preset, so the
        // refusal must also reach the caller of the full path.
        EXPECT_EQ (tp::unpackPresetPayload (row.bytes).has_value(), row.readable);
        const auto sealed = asVector (sealedAround (juce::MemoryBlock (row.bytes.data(), row.bytes.size())));
        EXPECT_EQ (tp::readPresetBytes (sealed, tp::presetTreeType).isValid(), row.readable);
    }
}

TEST (PresetFile, FileAndUnpackedTextBudgetsHoldJustUnderAndRefuseJustOver)
{
    namespace budget = td::budget;
    // A preset whose XML, with its closing zero byte, unpacks to exactly `bytes`.
    const auto textOf = [] (std::size_t bytes)
    {
        // Adds an empty XML comment after the root element. Filling it changes the size of the
        // text without changing the tree it describes.
        const auto shell = sampleTree().createXml()->toString (juce::XmlElement::TextFormat().singleLine()) + "<!---->";
        // The shell already counts the 7 bytes of the empty comment. With a shell of 200 bytes and
        // 1000 wanted, 799 fillers give 999 bytes, and the closing zero makes 1000. `bytes` must
        // be larger than the shell, or the unsigned subtraction wraps.
        return shell.replace (
            "<!---->",
            "<!--" + juce::String::repeatedString ("x", static_cast<int> (bytes - 1 - static_cast<std::size_t> (shell.getNumBytesAsUTF8()))) + "-->");
    };
    for (const auto bytes : { budget::presetTextBytes, budget::presetTextBytes + 1 })
    {
        const auto text = textOf (bytes);
        // Checks the helper itself, since a text off by one byte would test the wrong side of the
        // limit.
        ASSERT_EQ (static_cast<std::size_t> (text.getNumBytesAsUTF8()) + 1, bytes);
        const auto sealed = asVector (sealedAround (tp::compressPresetText (text)));
        EXPECT_EQ (tp::readPresetBytes (sealed, tp::presetTreeType).isValid(), bytes <= budget::presetTextBytes) << bytes;
    }

    // A file of exactly the budget, and one byte more: stored (level 0) gzip grows with its text,
    // so the text is lengthened until the sealed file has the size wanted.
    TempFolder temp;
    const auto fileOf = [&] (std::size_t size)
    {
        // Stored gzip comes out slightly larger than its text, so the search starts 2048 bytes
        // below the wanted size and goes up one byte at a time. That margin has to cover the gzip
        // framing and the container's own bytes.
        for (std::size_t padding = size - 2048; padding < size; ++padding)
        {
            juce::MemoryOutputStream payload;
            {
                juce::GZIPCompressorOutputStream gzip (payload, 0, juce::GZIPCompressorOutputStream::windowBitsGZIP);
                const auto text = textOf (padding);
                // `textOf` counts the closing zero in its size but returns text without it, so the
                // zero is written separately on the next line.
                gzip.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
                gzip.writeByte (0);
            }
            // Sealing adds a fixed number of bytes, so the final size is known here and only the
            // matching payload gets sealed.
            if (payload.getDataSize() + tp::containerOverhead == size)
            {
                const auto file = temp.file (size > td::budget::presetFileBytes ? "over.thudsmith" : "under.thudsmith");
                const auto sealed = sealedAround (payload.getMemoryBlock());
                file.replaceWithData (sealed.getData(), sealed.getSize());
                return file;
            }
        }
        // No padding gave the wanted size. This empty file has size 0, so the size assertion in
        // the loop below stops the test.
        return juce::File();
    };
    for (const auto size : { budget::presetFileBytes, budget::presetFileBytes + 1 })
    {
        const auto file = fileOf (size);
        ASSERT_EQ (static_cast<std::size_t> (file.getSize()), size);
        EXPECT_EQ (tp::readPresetFile (file, tp::presetTreeType).isValid(), size <= budget::presetFileBytes) << size;
    }
}

TEST (PresetFile, EntityHeavyPresetIsRefusedByItsCount)
{
    // 2.5 million "&amp;" in one attribute pack into a small file; the framework's parser took
    // half a minute over it. The reference count is over budget before any parser runs.
    const auto xml = "<Parameters note=\"" + juce::String::repeatedString ("&amp;", 2500000) + "\"><PARAM id=\"drive\" value=\"3\"/></Parameters>";
    const auto sealed = asVector (sealedAround (tp::compressPresetText (xml)));
    // 12.5 MB of text packs into less than 64 KiB, so the size of a file says little about the
    // work of parsing it.
    EXPECT_LT (sealed.size(), 64u * 1024u);
    EXPECT_FALSE (tp::readPresetBytes (sealed, tp::presetTreeType).isValid());

    // Within the budgets, entity-heavy text reads, and each reference counts once.
    const auto within = "<Parameters note=\"" + juce::String::repeatedString ("&amp;", 60000) + "\"><PARAM id=\"drive\" value=\"3\"/></Parameters>";
    const auto tree = tp::readPresetBytes (asVector (sealedAround (tp::compressPresetText (within))), tp::presetTreeType);
    ASSERT_TRUE (tree.isValid());
    // Every five-character reference must come back as a single "&", so 300000 characters of
    // markup become 60000.
    EXPECT_EQ (tree.getProperty ("note").toString().length(), 60000);
}

TEST (PresetFile, ReplacingAFileGoesThroughAHiddenTemporary)
{
    TempFolder temp;
    // Neither `sub` nor `folder` exists yet, so the first write has to create both.
    const auto target = temp.file ("sub/folder/x.thudsmith");
    ASSERT_TRUE (tp::replaceFileWithBytes (target, juce::MemoryBlock ("first", 5))) << "parent folders are created";
    // The second write meets an existing file, and the content check below shows that it replaces
    // the text instead of adding to it.
    ASSERT_TRUE (tp::replaceFileWithBytes (target, juce::MemoryBlock ("second", 6)));
    EXPECT_EQ (target.loadFileAsString(), "second");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1)
        << "no temporary left behind";
    // Counts hidden entries too, which the line above leaves out, so a temporary left under a
    // hidden name would show up here.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder in the way is not replaced.
    const auto folder = temp.file ("taken.thudsmith");
    folder.createDirectory();
    // The call must report failure and leave the folder where it was.
    EXPECT_FALSE (tp::replaceFileWithBytes (folder, juce::MemoryBlock ("x", 1)));
    EXPECT_TRUE (folder.isDirectory());
}

TEST (PresetFile, OnlyWellFormedUtf8IsText)
{
    // The refused sequences follow the UTF-8 bit pattern but break its rules. By plain decoding,
    // c0 af gives 2f, which has a one-byte form, ed a0 80 gives U+D800, and f4 90 80 80 gives
    // U+110000, one past the highest code point.
    const std::vector<std::pair<Bytes, bool>> cases {
        { { 'a', 'b' }, true },          { fromHex ("c3a9"), true }, // U+00E9
        { fromHex ("e3818b"), true },                                // U+304B
        { fromHex ("f09f8e89"), true },                              // U+1F389
        { fromHex ("e5e5e5"), false },                               // lead bytes where continuations belong
        { fromHex ("3ce3"), false },                                 // a sequence cut off at the end
        { fromHex ("c0af"), false },                                 // overlong "/"
        { fromHex ("e080af"), false },                               // overlong, three bytes
        { fromHex ("eda080"), false },                               // surrogate
        { fromHex ("f4908080"), false },                             // above U+10FFFF
        { fromHex ("80"), false },                                   // continuation without a lead
    };
    // A failure prints the bytes as hex, since the refused ones cannot be shown as text.
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ (tp::isValidUtf8 (bytes), valid) << juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size()));
}

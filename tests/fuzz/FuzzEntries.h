#pragma once

#include <cstddef>
#include <cstdint>

/** The code paths that read outside input, as the fuzzers and the corpus replay test drive them.
    Each returns what it saw; invariantsHeld is false when the code under test broke a promise
    (the fuzzers then crash on purpose, the replay test fails). */
namespace td::fuzz
{
struct Outcome
{
    bool accepted = false; ///< the input opened or read somewhere on the way
    bool invariantsHeld = true;
    const char* broken = nullptr; ///< the first promise that failed, for the report

    /** Records a promise's result; the first one that fails is the one reported. */
    void check (bool held, const char* promise) noexcept
    {
        if (! held && invariantsHeld)
            broken = promise;
        invariantsHeld = invariantsHeld && held;
    }
};

/** Opens the bytes as a preset container, with the build's key and with testContainerKey(). */
Outcome containerOpen (const std::uint8_t* data, std::size_t size);

/** Reads the bytes as a preset file, as the unpacked payload of one and as its XML text; a tree
    that reads is applied to a processor through the preset manager. */
Outcome presetRead (const std::uint8_t* data, std::size_t size);

/** Restores the bytes as a plug-in state block, and as the XML text inside a well-formed block,
    into a processor with parameters, locks and a sample of its own (StateRestoreEntry.cpp). */
Outcome stateRestore (const std::uint8_t* data, std::size_t size);

/** Drops the bytes on the instrument as a file named .wav, .aiff, .flac and .mp3 in turn: the
    processor's file load, as the editor's drop calls it (SampleLoadEntry.cpp). */
Outcome sampleLoad (const std::uint8_t* data, std::size_t size);

/** Destroys the processors and scratch files the entries keep between inputs. Only for a caller
    that outlives them within the framework's runtime (the replay test); the fuzzers never call it. */
void releaseReusedState();

/** The fixed key that the committed container corpus is sealed with (the draft test-vector key
    0x80 .. 0x9f), so that it keeps reaching the decryption whatever key a build is set to. */
const unsigned char* testContainerKey() noexcept;
} // namespace td::fuzz

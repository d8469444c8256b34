#pragma once

#include "phrase/PhraseGenerator.h"
#include "sample/LoadedSample.h"
#include "sample/UnreadSample.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <memory>

class ThudsmithAudioProcessor;

namespace td
{
/** The twelve phrase locks by value: -1 unlocked, otherwise the seed the phrase is locked to. */
using PhraseLockValues = std::array<int32_t, phraseStyleCount>;

/** The instrument's saved state, as the host keeps it in a project.

    The block is the framework's XML-in-binary form: the magic "VC2!" (0x21324356, little-endian),
    the byte length n of the XML text (little-endian, total size - 9), n bytes of single-line UTF-8
    XML, one zero byte. The XML is the parameter tree ("Parameters" with one "PARAM" child per
    parameter); its root also carries the current-preset markers of the preset manager and, in the
    saved copy only, the attachments: the grafted sample ("sampleData" Base64 WAV, or
    "samplePath"; "sampleName"; "sampleHz") and the phrase locks ("phraseLocks" as "3:77,7:42").

    Everything except save(), restore() and the file checks of attach() and restoreSample() is a
    pure function of its arguments, so the format can be checked, fuzzed and decoded without a
    processor or a host. None of it may run on the audio
    thread: it allocates, parses and reads files. */
class PluginState
{
public:
    static inline const juce::Identifier stateType { "Parameters" };
    static inline const juce::Identifier sampleDataId { "sampleData" };
    static inline const juce::Identifier samplePathId { "samplePath" };
    static inline const juce::Identifier sampleNameId { "sampleName" };
    static inline const juce::Identifier sampleHzId { "sampleHz" };
    static inline const juce::Identifier phraseLocksId { "phraseLocks" };

    static constexpr uint32_t magic = 0x21324356; ///< "VC2!" read as a little-endian word
    static constexpr size_t headerSize = 8;       ///< magic and length

    /** What became of a block handed to unwrap(). */
    enum class BlockStatus
    {
        accepted,
        tooShort, ///< 8 bytes or fewer
        tooLarge, ///< more than budget::stateBlockBytes
        wrongMagic,
        badLength, ///< zero, or the top bit set
        notXml,    ///< not well-formed UTF-8 XML within the budgets (see unwrap)
        otherRoot  ///< XML whose root is not "Parameters"
    };

    /** One line for a status, for the command-line tool. Any thread. */
    static const char* describe (BlockStatus status) noexcept;

    /** The saved-copy attributes, read from a restored tree. Strings are empty when absent;
        sampleHz is 0 when absent or not a finite number. */
    struct Attachments
    {
        juce::String sampleData;
        juce::String samplePath;
        juce::String sampleName;
        juce::String phraseLocks;
        double sampleHz = 0.0;
    };

    /** A block taken apart: the status, and for an accepted block the whole root as saved. */
    struct Decoded
    {
        BlockStatus status = BlockStatus::tooShort;
        juce::ValueTree tree;

        bool isAccepted() const noexcept { return status == BlockStatus::accepted; }
    };

    //==============================================================================================
    /** The lock list: every locked phrase in ascending order as "index:seed", joined by ",";
        empty when none is locked. */
    static juce::String formatLocks (const PhraseLockValues& locks);

    /** The tolerant reading of a lock list. Every lock starts unlocked; then each ","-separated
        piece with a ":" that is not its first character sets lock [index] = seed, where index and
        seed are the leading integers before and after the first ":" (read as atoi reads them:
        leading blanks and a sign allowed, the digits up to the first other character, no digits
        0, and out-of-range numbers saturated), when 0 <= index <= 11 and seed >= 0. Everything
        else is skipped. */
    static PhraseLockValues parseLocks (const juce::String& text);

    /** Adds the attachments to a copy of the parameter tree: the sample's attributes when there is
        a sample (its Base64 WAV when embed is on or when its path no longer names a readable
        regular file, else its path), and the lock list when any phrase is locked. Stale
        attachments on the copy are removed first. Without a sample, an unread one is written back
        as it was restored: its data text unchanged, its name and pitch. Message thread (looks at
        the file system). */
    static void attach (juce::ValueTree& copy, const LoadedSample* sample, bool embed, const PhraseLockValues& locks,
                        const UnreadSample* unread = nullptr);

    /** Reads and removes the attachments from a restored tree; the preset markers stay. */
    static Attachments detach (juce::ValueTree& tree);

    /** The block for a tree (the framework's XML-in-binary writer). Root attribute characters
        that XML cannot carry become U+FFFD (presets::withCharactersXmlCarries), so that every
        block written reads back. */
    static juce::MemoryBlock wrap (const juce::ValueTree& tree);

    /** Unwraps and parses a block of at most budget::stateBlockBytes. The text is the first
        min (length, size - 8) bytes after the header, up to a zero byte; it must be well-formed
        UTF-8 XML within the state's budgets (presets::parseBoundedXml: one root, no document type
        declaration, no attribute twice on an element), with the root exactly "Parameters". */
    static Decoded unwrap (const void* data, size_t sizeInBytes);

    /** The sample the attachments describe, at sampleRate: decoded from "sampleData" when that is
        not empty (its path then being the bare file name of "sampleName", so a name that is the
        path of some other file never makes it reloadable from there), else loaded from
        "samplePath" when that is an absolute path of an existing regular file (its pitch measured
        from sampleStartMs, then replaced by sampleHz); nothing otherwise, or when the data or file
        is not audio (why then says why). A path naming a folder, pipe, device or socket counts as
        a missing file and is never opened. */
    static std::shared_ptr<LoadedSample> restoreSample (const Attachments& attachments, double sampleRate, float sampleStartMs,
                                                        SampleRefusal* why = nullptr);

    //==============================================================================================
    /** The processor's state: the parameter tree copied under its lock, the current sample and
        the twelve locks. Message thread (the host's getStateInformation). */
    static juce::MemoryBlock save (ThudsmithAudioProcessor& processor);

    /** Applies a block to the processor: parameters (presets::canonicalParameterTree: the first
        "PARAM" per id counts, missing or non-finite values take their defaults, other elements are
        ignored), then the locks (all twelve, each one atomic exchange), then the sample (installed
        or removed; embedded data that does not read is kept as an unread sample, to be saved
        again). A block that is not accepted changes nothing and returns false. Message thread
        (the host's setStateInformation). */
    static bool restore (ThudsmithAudioProcessor& processor, const void* data, size_t sizeInBytes);
};
} // namespace td

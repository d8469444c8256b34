#include "PluginState.h"

#include "ThudsmithAudioProcessor.h"
#include "phrase/PhraseSequencer.h"
#include "presets/BoundedXml.h"
#include "presets/CanonicalTree.h"
#include "sample/SampleEncoder.h"
#include "sample/SampleLoader.h"
#include "sample/SamplePaths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace td
{
namespace
{
constexpr uint32_t lengthTopBit = 0x80000000u;

/** The leading integer of text as atoi reads it; out-of-range values saturate (as the C runtime
    of the instrument's first platform does) instead of being undefined. */
int leadingInteger (const juce::String& text) noexcept
{
    const long long value = std::strtoll (text.toRawUTF8(), nullptr, 10);
    return static_cast<int> (std::clamp<long long> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/** Whether a sample's path still names a regular file this process may read. */
bool isReloadableFile (const juce::String& path)
{
    // A path holding a character XML cannot carry is saved altered and would not find the file
    // again, so such a sample is embedded instead.
    for (const auto c : path)
        if (c < 0x20)
            return false;
    const auto file = SamplePaths::existingFile (path);
    return file.has_value() && file->hasReadAccess();
}

/** A pitch read from a state: a finite number within float range, else 0 (no pitch). */
double usablePitch (double hz) noexcept
{
    if (! std::isfinite (hz))
        return 0.0;
    constexpr double largest = std::numeric_limits<float>::max();
    return std::clamp (hz, -largest, largest);
}
} // namespace

const char* PluginState::describe (BlockStatus status) noexcept
{
    switch (status)
    {
        case BlockStatus::accepted:
            return "a saved state";
        case BlockStatus::tooShort:
            return "too short for a saved state";
        case BlockStatus::wrongMagic:
            return "not a saved state (wrong magic)";
        case BlockStatus::badLength:
            return "the length field is zero or has its top bit set";
        case BlockStatus::tooLarge:
            return "larger than a saved state may be";
        case BlockStatus::notXml:
            return "the state's text is not XML this instrument reads";
        case BlockStatus::otherRoot:
            return "the state's XML root is not Parameters";
    }
    return "unknown";
}

juce::String PluginState::formatLocks (const PhraseLockValues& locks)
{
    juce::StringArray pieces;
    for (size_t i = 0; i < locks.size(); ++i)
        if (locks[i] >= 0)
            pieces.add (juce::String (static_cast<int> (i)) + ":" + juce::String (locks[i]));
    return pieces.joinIntoString (",");
}

PhraseLockValues PluginState::parseLocks (const juce::String& text)
{
    PhraseLockValues locks;
    locks.fill (PhraseLocks::unlocked);

    for (const auto& piece : juce::StringArray::fromTokens (text, ",", ""))
    {
        const int colon = piece.indexOfChar (':');
        if (colon <= 0) // no colon, or nothing before it
            continue;
        const int index = leadingInteger (piece.substring (0, colon));
        const int seed = leadingInteger (piece.substring (colon + 1));
        if (isValidPhraseIndex (index) && seed >= 0)
            locks[static_cast<size_t> (index)] = seed;
    }
    return locks;
}

void PluginState::attach (juce::ValueTree& copy, const LoadedSample* sample, bool embed, const PhraseLockValues& locks, const UnreadSample* unread)
{
    for (const auto* id : { &sampleDataId, &samplePathId, &sampleNameId, &sampleHzId, &phraseLocksId })
        copy.removeProperty (*id, nullptr);

    if (sample != nullptr)
    {
        // A reference is kept only while it can be reloaded. A sample whose file has gone, or one
        // restored from embedded audio and known only by its name, is embedded whatever embed
        // says: otherwise the next open would lose it. A record without audio encodes to nothing;
        // its path is then the better thing to keep.
        const bool reloadable = isReloadableFile (sample->path);
        const auto data = embed || ! reloadable ? encodeSampleData (*sample) : juce::String();
        if (data.isNotEmpty())
            copy.setProperty (sampleDataId, data, nullptr);
        else
            copy.setProperty (samplePathId, sample->path, nullptr);
        copy.setProperty (sampleNameId, SamplePaths::fileName (sample->path), nullptr);
        copy.setProperty (sampleHzId, static_cast<double> (sample->detectedPitchHz), nullptr);
    }
    else if (unread != nullptr && unread->data.isNotEmpty())
    {
        // Audio this build could not read is still the user's: it goes back exactly as it came.
        copy.setProperty (sampleDataId, unread->data, nullptr);
        copy.setProperty (sampleNameId, unread->name, nullptr);
        copy.setProperty (sampleHzId, unread->pitchHz, nullptr);
    }

    if (const auto lockList = formatLocks (locks); lockList.isNotEmpty())
        copy.setProperty (phraseLocksId, lockList, nullptr);
}

PluginState::Attachments PluginState::detach (juce::ValueTree& tree)
{
    Attachments a;
    a.sampleData = tree.getProperty (sampleDataId).toString();
    a.samplePath = tree.getProperty (samplePathId).toString();
    a.sampleName = tree.getProperty (sampleNameId).toString();
    a.phraseLocks = tree.getProperty (phraseLocksId).toString();
    a.sampleHz = usablePitch (static_cast<double> (tree.getProperty (sampleHzId, 0.0)));

    for (const auto* id : { &sampleDataId, &samplePathId, &sampleNameId, &sampleHzId, &phraseLocksId })
        tree.removeProperty (*id, nullptr);
    return a;
}

juce::MemoryBlock PluginState::wrap (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    if (const auto xml = tree.createXml())
    {
        // A path may hold a control character; written as a reference it would make the whole
        // state unreadable, so it is carried as U+FFFD instead (only the tree's root has text).
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            if (const auto& value = xml->getAttributeValue (i); presets::withCharactersXmlCarries (value) != value)
                xml->setAttribute (xml->getAttributeName (i), presets::withCharactersXmlCarries (value));
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    }
    return block;
}

PluginState::Decoded PluginState::unwrap (const void* data, size_t sizeInBytes)
{
    Decoded decoded;
    if (data == nullptr || sizeInBytes <= headerSize)
        return decoded; // tooShort
    if (sizeInBytes > budget::stateBlockBytes)
    {
        decoded.status = BlockStatus::tooLarge;
        return decoded;
    }

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
    {
        decoded.status = BlockStatus::wrongMagic;
        return decoded;
    }

    const uint32_t length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || (length & lengthTopBit) != 0)
    {
        decoded.status = BlockStatus::badLength;
        return decoded;
    }

    // The text ends at the length, the end of the block, or a zero byte, whichever comes first.
    const auto* text = reinterpret_cast<const char*> (bytes + headerSize);
    auto textSize = std::min (static_cast<size_t> (length), sizeInBytes - headerSize);
    textSize = static_cast<size_t> (std::find (text, text + textSize, '\0') - text);

    // Strict, bounded and linear: never the framework's parser (see presets::parseBoundedXml).
    auto tree = presets::parseBoundedXml ({ text, textSize }, presets::stateXmlLimits);
    if (! tree.isValid())
    {
        decoded.status = BlockStatus::notXml;
        return decoded;
    }
    if (tree.getType() != stateType) // exactly: "parameters" is another tag
    {
        decoded.status = BlockStatus::otherRoot;
        return decoded;
    }
    decoded.tree = std::move (tree);
    decoded.status = BlockStatus::accepted;
    return decoded;
}

std::shared_ptr<LoadedSample> PluginState::restoreSample (const Attachments& attachments, double sampleRate, float sampleStartMs, SampleRefusal* why)
{
    const auto pitch = static_cast<float> (attachments.sampleHz);
    if (why != nullptr)
        *why = SampleRefusal::unreadable;

    if (attachments.sampleData.isNotEmpty())
    {
        auto record = SampleLoader::loadFromData (attachments.sampleData, sampleRate, pitch, why);
        if (record != nullptr)
            record->path = SamplePaths::bareName (attachments.sampleName);
        return record;
    }

    if (const auto file = SamplePaths::existingFile (attachments.samplePath))
    {
        auto record = SampleLoader::loadFromFile (*file, sampleRate, sampleStartMs, why);
        if (record != nullptr)
            record->detectedPitchHz = pitch;
        return record;
    }
    return nullptr;
}

juce::MemoryBlock PluginState::save (ThudsmithAudioProcessor& processor)
{
    auto& parameters = processor.getParameterTree();
    auto copy = parameters.copyState(); // flushes the current values, under the tree's lock

    PhraseLockValues locks {};
    for (size_t i = 0; i < locks.size(); ++i)
        locks[i] = processor.getPhraseLock (static_cast<int> (i));

    const bool embed = processor.getParameterValue ("sample_embed"_param) > 0.5f;
    const auto sample = processor.getLoadedSample();
    const auto unread = processor.getUnreadSample();
    attach (copy, sample.get(), embed, locks, unread.has_value() ? &*unread : nullptr);
    return wrap (copy);
}

bool PluginState::restore (ThudsmithAudioProcessor& processor, const void* data, size_t sizeInBytes)
{
    auto decoded = unwrap (data, sizeInBytes);
    if (! decoded.isAccepted())
        return false;

    auto& tree = decoded.tree;
    const auto attachments = detach (tree);

    // Only what the framework can bind safely: one finite PARAM per parameter, nothing else.
    auto& parameters = processor.getParameterTree();
    parameters.replaceState (presets::canonicalParameterTree (tree, processor.getParameters()));

    const auto locks = parseLocks (attachments.phraseLocks);
    for (size_t i = 0; i < locks.size(); ++i)
        processor.setPhraseLock (static_cast<int> (i), locks[i]);

    const float sampleStartMs = processor.getParameterValue ("sample_start"_param);
    auto why = SampleRefusal::none;
    auto record = restoreSample (attachments, processor.getEngineSampleRate(), sampleStartMs, &why);
    const bool unread = record == nullptr && attachments.sampleData.isNotEmpty();
    processor.setLoadedSample (std::move (record));
    if (unread)
        processor.keepUnreadSample ({ attachments.sampleData, SamplePaths::bareName (attachments.sampleName), attachments.sampleHz, why });
    return true;
}
} // namespace td

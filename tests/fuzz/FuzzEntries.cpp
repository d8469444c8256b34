#include "FuzzEntries.h"
#include "ReusedState.h"

#include "core/ThudsmithAudioProcessor.h"
#include "presets/PresetFile.h"

#include <array>
#include <cmath>
#include <vector>

namespace td::fuzz
{
namespace
{
namespace tp = td::presets;

constexpr std::array<unsigned char, tp::PresetKey::size> testKeyBytes {
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x8b, 0x8c, 0x8d, 0x8e, 0x8f,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0x9b, 0x9c, 0x9d, 0x9e, 0x9f,
};

/** A deterministic "generator", so that a fuzz input always produces the same file. */
bool countingNonce (void* destination, std::size_t numBytes)
{
    auto* out = static_cast<unsigned char*> (destination);
    for (std::size_t i = 0; i < numBytes; ++i)
        out[i] = static_cast<unsigned char> (i);
    return true;
}

bool openedConsistently (const tp::OpenedContainer& opened, std::size_t size)
{
    if (opened.code == tp::ContainerCode::opened)
        return size >= tp::containerOverhead && opened.plaintext.size() == size - tp::containerOverhead;
    return opened.plaintext.empty();
}

/** Applies a tree that read through the manager's import, as the preset bar would, and checks
    that every parameter holds a finite normalised value afterwards. */
bool applyKeepsParametersSane (const juce::ValueTree& tree)
{
    static const juce::File file =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("thudsmith-fuzz-" + juce::String (juce::Time::getCurrentTime().toMilliseconds()) + ".thudsmith");
    const auto bytes = tp::writePresetBytes (tree, countingNonce);
    if (bytes.isEmpty() || ! file.replaceWithData (bytes.getData(), bytes.getSize()))
        return true; // nothing to apply; not a fault of the reader

    // A fresh processor per tree: trees that read are rare while fuzzing, and nothing outlives
    // the framework's runtime.
    ThudsmithAudioProcessor processor;
    const bool imported = processor.getPresetManager().importPresetFile (file);
    file.deleteFile();
    if (! imported)
        return false; // it read once, it must read again

    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            return false;
    }
    return true;
}

/** Reads sealed bytes and checks what comes back. */
void readSealed (const juce::MemoryBlock& sealed, Outcome& outcome)
{
    const auto tree = tp::readPresetBytes (tp::asBytes (sealed), tp::presetTreeType);
    if (! tree.isValid())
        return;
    outcome.accepted = true;
    outcome.check (tree.hasType (tp::presetTreeType), "a preset reads as a preset tree");
    if (tree.hasType (tp::presetTreeType))
        outcome.check (applyKeepsParametersSane (tree), "a preset that reads applies, with every parameter finite and in range");
}

juce::MemoryBlock sealWithBuildKey (std::span<const unsigned char> payload)
{
    const tp::PresetKey key = tp::PresetKey::fromBuildSetting();
    const auto sealed = tp::sealPresetContainer (tp::thudsmithProduct, key, payload, countingNonce);
    return { sealed.data(), sealed.size() };
}
} // namespace

namespace detail
{
namespace
{
std::vector<std::function<void()>>& destroyers()
{
    static auto* list = new std::vector<std::function<void()>>(); // outlives every kept object
    return *list;
}
} // namespace

void destroyOnRelease (std::function<void()> destroy)
{
    destroyers().push_back (std::move (destroy));
}
} // namespace detail

void releaseReusedState()
{
    auto& list = detail::destroyers();
    while (! list.empty())
    {
        const auto destroy = std::move (list.back());
        list.pop_back();
        destroy();
    }
}

const unsigned char* testContainerKey() noexcept
{
    return testKeyBytes.data();
}

Outcome containerOpen (const std::uint8_t* data, std::size_t size)
{
    Outcome outcome;
    const std::span<const unsigned char> bytes (data, size);
    for (const bool buildKey : { true, false })
    {
        const auto opened = buildKey ? tp::openPresetContainer (tp::thudsmithProduct, tp::PresetKey::fromBuildSetting(), bytes)
                                     : tp::openPresetContainer (tp::thudsmithProduct, tp::PresetKey (testKeyBytes), bytes);
        outcome.accepted = outcome.accepted || opened.code == tp::ContainerCode::opened;
        outcome.check (openedConsistently (opened, size), "an opened container's plaintext is the input less the overhead, else empty");
    }
    return outcome;
}

Outcome presetRead (const std::uint8_t* data, std::size_t size)
{
    Outcome outcome;
    const std::span<const unsigned char> bytes (data, size);

    // As the bytes of a file.
    readSealed (juce::MemoryBlock (data, size), outcome);
    // As the payload inside a correctly sealed file: reaches gunzip, the XML parser and apply.
    readSealed (sealWithBuildKey (bytes), outcome);
    // As the XML text inside a correctly packed and sealed file: reaches the parser directly.
    // The bytes are packed as they are, malformed UTF-8 included, as a key holder could write them.
    juce::MemoryOutputStream payload;
    {
        juce::GZIPCompressorOutputStream gzip (payload, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        const char zero = 0;
        gzip.write (data, size);
        gzip.write (&zero, 1);
    }
    readSealed (sealWithBuildKey (tp::asBytes (payload.getMemoryBlock())), outcome);
    return outcome;
}
} // namespace td::fuzz

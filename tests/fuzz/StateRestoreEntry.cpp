// The state-restore entry of the fuzz harnesses: the bytes as a whole state block, and as the XML
// text inside a well-formed one, applied to a processor that already has parameters, locks and a
// sample of its own.
#include "FuzzEntries.h"

#include "core/PluginState.h"
#include "core/ThudsmithAudioProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace td::fuzz
{
namespace
{
constexpr float primedTune = 66.0f;          ///< Hz, away from the default
constexpr int primedLockIndex = 5;
constexpr int primedLockSeed = 55;
constexpr int primedSampleFrames = 480;      ///< 10 ms at 48 kHz

std::unique_ptr<ThudsmithAudioProcessor> primedProcessor()
{
    auto processor = std::make_unique<ThudsmithAudioProcessor>();
    auto* tune = processor->getParameterTree().getParameter ("kick_tune");
    tune->setValueNotifyingHost (tune->convertTo0to1 (primedTune));
    processor->setPhraseLock (primedLockIndex, primedLockSeed);

    auto record = std::make_shared<LoadedSample>();
    record->audio.setSize (1, primedSampleFrames);
    for (int n = 0; n < primedSampleFrames; ++n)
        record->audio.setSample (0, n, std::sin (0.02f * static_cast<float> (n)));
    record->path = "/primed/kick.wav";
    processor->setLoadedSample (std::move (record));
    return processor;
}

juce::MemoryBlock saveOf (ThudsmithAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restoreInto (ThudsmithAudioProcessor& processor, const void* data, std::size_t size)
{
    processor.setStateInformation (data, static_cast<int> (std::min<std::size_t> (size, INT_MAX)));
}

PhraseLockValues locksOf (const ThudsmithAudioProcessor& processor)
{
    PhraseLockValues locks {};
    for (std::size_t i = 0; i < locks.size(); ++i)
        locks[i] = processor.getPhraseLock (static_cast<int> (i));
    return locks;
}

std::vector<float> parameterValues (ThudsmithAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

bool parametersSane (ThudsmithAudioProcessor& processor)
{
    return std::ranges::all_of (parameterValues (processor), [] (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; });
}

/** A restored sample is audio at the processor's rate of at most 3 s (plus a frame of rounding). */
bool sampleSane (const ThudsmithAudioProcessor& processor)
{
    const auto sample = processor.getLoadedSample();
    if (sample == nullptr)
        return true;
    const double rate = processor.getEngineSampleRate();
    return sample->sampleRate == rate && sample->getNumFrames() > 0
           && sample->getNumFrames() <= static_cast<int> (std::ceil (LoadedSample::maxSeconds * rate)) + 1
           && std::isfinite (sample->detectedPitchHz);
}

/** The saved root without the sample's attributes, which may legitimately change on the way:
    a restored name is not a path a second restore can load. */
std::unique_ptr<juce::XmlElement> rootWithoutSample (const juce::MemoryBlock& block)
{
    auto root = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    if (root != nullptr)
        for (const auto* id : { &PluginState::sampleDataId, &PluginState::samplePathId, &PluginState::sampleNameId, &PluginState::sampleHzId })
            root->removeAttribute (*id);
    return root;
}

void restoreBlock (const void* data, std::size_t size, Outcome& outcome)
{
    auto processor = primedProcessor();
    const auto before = saveOf (*processor);
    const auto sampleBefore = processor->getLoadedSample();
    const auto decoded = PluginState::unwrap (data, size);
    restoreInto (*processor, data, size);

    if (! decoded.isAccepted())
    {
        // Ignored as a whole: parameters, locks and sample as they were.
        outcome.invariantsHeld = outcome.invariantsHeld && saveOf (*processor) == before && processor->getLoadedSample() == sampleBefore;
        return;
    }
    outcome.accepted = true;

    const auto expectedLocks = PluginState::parseLocks (decoded.tree.getProperty (PluginState::phraseLocksId).toString());
    bool held = parametersSane (*processor) && sampleSane (*processor) && locksOf (*processor) == expectedLocks;

    // What was restored saves, and restores elsewhere into the same instrument.
    const auto saved = saveOf (*processor);
    ThudsmithAudioProcessor other;
    restoreInto (other, saved.getData(), saved.getSize());
    const auto again = saveOf (other);
    const auto first = rootWithoutSample (saved), second = rootWithoutSample (again);
    held = held && first != nullptr && second != nullptr && first->isEquivalentTo (second.get(), false);
    held = held && parameterValues (other) == parameterValues (*processor) && locksOf (other) == locksOf (*processor);

    // An embedded sample comes back with the same length.
    const auto savedRoot = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    if (const auto sample = processor->getLoadedSample(); sample != nullptr && savedRoot != nullptr && savedRoot->hasAttribute (PluginState::sampleDataId.toString()))
        held = held && other.getLoadedSample() != nullptr && other.getLoadedSample()->getNumFrames() == sample->getNumFrames();

    outcome.invariantsHeld = outcome.invariantsHeld && held;
}
} // namespace

Outcome stateRestore (const std::uint8_t* data, std::size_t size)
{
    Outcome outcome;
    // As the block a host hands back.
    restoreBlock (data, size, outcome);

    // As the XML text of a block with a correct header: reaches the parser and the attributes.
    juce::MemoryOutputStream block;
    block.writeInt (static_cast<int> (PluginState::magic));
    block.writeInt (static_cast<int> (size));
    block.write (data, size);
    block.writeByte (0);
    restoreBlock (block.getData(), block.getDataSize(), outcome);
    return outcome;
}
} // namespace td::fuzz

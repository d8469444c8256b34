// The state-restore entry of the fuzz harnesses: the bytes as a whole state block, and as the XML
// text inside a well-formed one, applied to a processor that already has parameters, locks and a
// sample of its own. The processors are built once and reset before each input.
#include "FuzzEntries.h"
#include "ReusedState.h"

#include "core/PluginState.h"
#include "core/ThudsmithAudioProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace td::fuzz
{
namespace
{
constexpr float primedTune = 66.0f; ///< Hz, away from the default
constexpr int primedLockIndex = 5;
constexpr int primedLockSeed = 55;
constexpr int primedSampleFrames = 48; ///< 1 ms at 48 kHz: every save of the primed state embeds it

std::shared_ptr<const LoadedSample> primedSample()
{
    auto record = std::make_shared<LoadedSample>();
    record->audio.setSize (1, primedSampleFrames);
    for (int n = 0; n < primedSampleFrames; ++n)
        record->audio.setSample (0, n, std::sin (0.02f * static_cast<float> (n)));
    record->path = "/primed/kick.wav";
    return record;
}

std::vector<float> parameterValues (ThudsmithAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

PhraseLockValues locksOf (const ThudsmithAudioProcessor& processor)
{
    PhraseLockValues locks {};
    for (std::size_t i = 0; i < locks.size(); ++i)
        locks[i] = processor.getPhraseLock (static_cast<int> (i));
    return locks;
}

/** What a processor is reset to before each input: its parameter tree, locks and sample. */
struct Snapshot
{
    juce::ValueTree tree;
    PhraseLockValues locks {};
    std::shared_ptr<const LoadedSample> sample;
    std::vector<float> values; ///< normalised, in host order
};

Snapshot snapshotOf (ThudsmithAudioProcessor& processor)
{
    return { processor.getParameterTree().copyState(), locksOf (processor), processor.getLoadedSample(), parameterValues (processor) };
}

/** Puts a processor back where the snapshot was taken. A restore changes at most these three
    things, so a reset processor is in the state of a new one that was set up the same way. */
void resetTo (ThudsmithAudioProcessor& processor, const Snapshot& snapshot)
{
    processor.getParameterTree().replaceState (snapshot.tree.createCopy());
    for (std::size_t i = 0; i < snapshot.locks.size(); ++i)
        processor.setPhraseLock (static_cast<int> (i), snapshot.locks[i]);
    processor.setLoadedSample (snapshot.sample);
}

/** Whether the processor is exactly in the snapshot's state: the same tree (values, markers and
    anything else it holds), parameter values, locks and sample record. Compares the live tree
    rather than a flushed copy, so the parameter values are compared on their own. */
bool isIn (ThudsmithAudioProcessor& processor, const Snapshot& snapshot)
{
    return locksOf (processor) == snapshot.locks && processor.getLoadedSample() == snapshot.sample && parameterValues (processor) == snapshot.values
           && processor.getParameterTree().state.isEquivalentTo (snapshot.tree);
}

/** The two processors every input uses, built once (building one costs far more than a restore):
    one primed with parameters, locks and a sample away from the defaults to restore into, and one
    as new to restore the saved result into. */
struct Bench
{
    ThudsmithAudioProcessor primed, other;
    Snapshot primedState, newState;

    Bench()
    {
        newState = snapshotOf (other);

        auto* tune = primed.getParameterTree().getParameter ("kick_tune");
        tune->setValueNotifyingHost (tune->convertTo0to1 (primedTune));
        primed.setPhraseLock (primedLockIndex, primedLockSeed);
        primed.setLoadedSample (primedSample());
        primedState = snapshotOf (primed);
    }
};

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

/** Every parameter finite and in range, as the host sees it (normalised) and as the audio thread
    reads it (the tree's raw plain value, which the normalised one can hide: it clamps infinities). */
bool parametersSane (ThudsmithAudioProcessor& processor)
{
    auto& tree = processor.getParameterTree();
    for (auto* parameter : processor.getParameters())
    {
        const float normalised = parameter->getValue();
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            return false;
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
        {
            const float plain = tree.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            if (! std::isfinite (plain) || plain < range.start || plain > range.end)
                return false;
        }
    }
    return true;
}

/** A restored sample is finite audio at the processor's rate of at most 3 s (plus a frame of
    rounding), with a finite pitch. */
bool sampleSane (const ThudsmithAudioProcessor& processor)
{
    const auto sample = processor.getLoadedSample();
    if (sample == nullptr)
        return true;
    const double rate = processor.getEngineSampleRate();
    if (sample->sampleRate != rate || sample->getNumFrames() <= 0
        || sample->getNumFrames() > static_cast<int> (std::ceil (LoadedSample::maxSeconds * rate)) + 1 || ! std::isfinite (sample->detectedPitchHz))
        return false;
    const float* audio = sample->audio.getReadPointer (0);
    return std::all_of (audio, audio + sample->getNumFrames(), [] (float x) { return std::isfinite (x); });
}

/** Removes the sample's attributes from a saved root; they may legitimately change on the way: a
    restored name is not a path a second restore can load. */
void removeSample (juce::XmlElement& root)
{
    for (const auto* id : { &PluginState::sampleDataId, &PluginState::samplePathId, &PluginState::sampleNameId, &PluginState::sampleHzId })
        root.removeAttribute (*id);
}

/** The checks on an accepted block: the primed processor holds sane values and the block's locks,
    and what it saves restores into the new one as the same instrument. */
void checkRestored (Bench& bench, const PluginState::Decoded& decoded, Outcome& outcome)
{
    auto& processor = bench.primed;
    const auto expectedLocks = PluginState::parseLocks (decoded.tree.getProperty (PluginState::phraseLocksId).toString());
    outcome.check (parametersSane (processor), "every restored parameter is finite and in range");
    outcome.check (sampleSane (processor), "a restored sample is finite audio at the processor's rate, at most 3 s, with a finite pitch");
    outcome.check (locksOf (processor) == expectedLocks, "the restored locks are the block's");

    const auto saved = saveOf (processor);
    auto& other = bench.other;
    restoreInto (other, saved.getData(), saved.getSize());
    const auto again = saveOf (other);
    const auto first = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    const auto second = juce::AudioProcessor::getXmlFromBinary (again.getData(), static_cast<int> (again.getSize()));
    outcome.check (first != nullptr && second != nullptr, "a restored state saves as XML");
    if (first == nullptr || second == nullptr)
        return;

    if (const auto sample = processor.getLoadedSample(); sample != nullptr && first->hasAttribute (PluginState::sampleDataId.toString()))
    {
        const auto back = other.getLoadedSample();
        outcome.check (back != nullptr && back->getNumFrames() == sample->getNumFrames(), "an embedded sample comes back with the same length");
    }

    removeSample (*first);
    removeSample (*second);
    outcome.check (first->toString() == second->toString(), "a restored state saves the same text after a second restore");
    outcome.check (parameterValues (other) == parameterValues (processor) && locksOf (other) == locksOf (processor),
                   "a second restore gives the same parameters and locks");
}

/** Restores a block into the primed processor and checks what became of it. Both processors are
    in their snapshot states before and after: reset at the end rather than the start, each input
    frees what it made, so libFuzzer's leak check (which reruns inputs that allocate more than they
    free) stays quiet, and a failed check in the replay test does not carry over to the next file. */
void restoreBlock (const void* data, std::size_t size, Outcome& outcome)
{
    auto& bench = detail::reused<Bench>();
    auto& processor = bench.primed;
    const auto decoded = PluginState::unwrap (data, size);
    restoreInto (processor, data, size);

    if (! decoded.isAccepted())
    {
        // Ignored as a whole: parameters, locks and sample as they were.
        const bool unchanged = isIn (processor, bench.primedState);
        outcome.check (unchanged, "a rejected block changes nothing");
        if (! unchanged)
            resetTo (processor, bench.primedState);
        return;
    }
    outcome.accepted = true;
    checkRestored (bench, decoded, outcome);
    resetTo (bench.other, bench.newState);
    resetTo (processor, bench.primedState);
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

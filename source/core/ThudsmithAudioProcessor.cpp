#include "ThudsmithAudioProcessor.h"

#include "EngineSnapshot.h"
#include "ParameterLayout.h"
#include "PluginState.h"
#include "presets/CanonicalTree.h"
#include "sample/SampleLoader.h"

#include <bit>
#include <cmath>

namespace
{
using namespace td::params::literals;

constexpr int latencyPollIntervalMs = 20;
constexpr float emberMeterFloor = 0.000001f;
constexpr float emberMeterSilenceDb = -100.0f;

constexpr uint32_t uiNoteOnBit = 1u << 8;
constexpr int uiVelocityShift = 16;
} // namespace

ThudsmithAudioProcessor::ThudsmithAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", td::params::createLayout())
{
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const auto id = td::params::Handle::at (i).id();
        objects[i] = parameters.getParameter (juce::String (id.data(), id.size()));
        raw[i] = parameters.getRawParameterValue (juce::String (id.data(), id.size()));
        jassert (objects[i] != nullptr && raw[i] != nullptr);
    }

    outputChain.prepare (engine.getSampleRate());
    startTimer (latencyPollIntervalMs);

    // The live tree in its one shape from the start: the framework appends the PARAM children in
    // the order of its own lookup table (alphabetical), a restored state has them in the
    // parameters' order; a host comparing a fresh save with the save after a reload must see the
    // same bytes.
    parameters.replaceState (td::presets::canonicalParameterTree (parameters.copyState(), getParameters()));

    // A new instance starts with the first factory preset current, not the bare defaults.
    presetManager.loadPreset (0);
    editHistory.clear(); // the first preset is where the history starts, not a step in it
    // The preset bar names the preset these mark: a load and its undo carry them with the values.
    editHistory.followProperties ([this] { return parameters.state; }, { TdPresetManager::factoryMarker, TdPresetManager::fileMarker });
}

ThudsmithAudioProcessor::~ThudsmithAudioProcessor()
{
    stopTimer();
}

void ThudsmithAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
    samplePublisher.audioThreadReleasedAll(); // the voices have let their samples go
    phraseSequencer.prepare (sampleRate);
    outputChain.prepare (sampleRate);
    outputChain.reset();

    publishedState.heldTunedKey.store (-1);
    publishedState.playingPhraseKey.store (-1);
    publishedState.phrasePhase.store (-1.0f);
    outputPeak = 0.0f;
    publishedState.timingChangePending.store (false);

    applyTimingMode (rounded ("timing_mode"_param) != 0 ? live : studio);
    if (pendingLatency.load() != getLatencySamples())
        setLatencySamples (pendingLatency.load());
    latencyReportWanted.store (false);

    // The graft sample is stored at the engine's rate; rebuild it for a new one.
    constexpr double sampleRateTolerance = 0.5; // Hz
    if (const auto loaded = getLoadedSample(); loaded != nullptr && std::abs (loaded->sampleRate - sampleRate) > sampleRateTolerance)
        if (auto rebuilt = td::SampleLoader::prepareForRate (*loaded, sampleRate))
            samplePublisher.replace (loaded, std::move (rebuilt));
}

bool ThudsmithAudioProcessor::loadSampleFile (const juce::File& file)
{
    // The engine's rate is 48 kHz until the first preparation.
    auto record = td::loadSampleFromFile (file, engine.getSampleRate(), value ("sample_start"_param));
    if (record == nullptr)
        return false;
    setLoadedSample (std::move (record));
    return true;
}

bool ThudsmithAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    if (! layouts.getMainInputChannelSet().isDisabled())
        return false;
    for (int i = 1; i < layouts.outputBuses.size(); ++i)
        if (! layouts.outputBuses[i].isDisabled() && layouts.outputBuses[i] != juce::AudioChannelSet::stereo())
            return false;
    return true;
}

void ThudsmithAudioProcessor::pushUiNote (int note, bool noteOn, int velocity) noexcept
{
    uint32_t word = static_cast<uint32_t> (note) & 0x7fu;
    if (noteOn)
        word |= uiNoteOnBit | ((static_cast<uint32_t> (velocity) & 0x7fu) << uiVelocityShift);

    const auto index = uiNoteWriteIndex.load (std::memory_order_relaxed);
    uiNoteQueue[index % uiNoteQueueSize].store (word, std::memory_order_relaxed);
    uiNoteWriteIndex.store (index + 1, std::memory_order_release);
}

void ThudsmithAudioProcessor::handleAsyncUpdate()
{
    if (! latencyReportWanted.exchange (false))
        return;
    const int latency = pendingLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void ThudsmithAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    auto bus = getBusBuffer (buffer, false, 0);
    const int total = buffer.getNumSamples();
    const int numChannels = std::min (bus.getNumChannels(), 2);
    std::array<float*, 2> channels {};

    // Long blocks are cut into chunks that fit the engine's render buffers; each chunk sees only
    // its own MIDI, which processChunk finds in the untouched buffer (no copy, no allocation).
    for (int start = 0; start < total; start += maxChunkSize)
    {
        const int length = std::min (maxChunkSize, total - start);
        for (int c = 0; c < numChannels; ++c)
            channels[static_cast<size_t> (c)] = bus.getWritePointer (c, start);
        processChunk (channels.data(), numChannels, length, midi, start, total);
    }
}

td::TransportInfo ThudsmithAudioProcessor::readTransport() const
{
    td::TransportInfo transport;
    auto* hostPlayHead = getPlayHead();
    if (hostPlayHead == nullptr)
        return transport;

    const auto position = hostPlayHead->getPosition();
    if (! position.hasValue())
        return transport;

    if (const auto signature = position->getTimeSignature())
        transport.numerator = std::max (1, signature->numerator);
    if (const auto bpm = position->getBpm())
        transport.tempoBpm = *bpm;
    if (const auto quarters = position->getPpqPosition())
    {
        transport.songPositionQuarters = *quarters;
        transport.playing = position->getIsPlaying();
    }
    return transport;
}

void ThudsmithAudioProcessor::applyTimingMode (int mode)
{
    appliedTimingMode = mode;
    studioTiming = mode == studio;
    const int latency = studioTiming ? static_cast<int> (std::lround (engine.getSampleRate() * studioLatencySeconds)) : 0;
    pendingLatency.store (latency);
    latencyReportWanted.store (true);
    publishedState.timingChangePending.store (false);
}

void ThudsmithAudioProcessor::updateTimingMode (bool playing)
{
    const int wanted = rounded ("timing_mode"_param) != 0 ? live : studio;
    if (wanted == appliedTimingMode)
    {
        publishedState.timingChangePending.store (false);
        return;
    }

    // The mode (and with it the latency) never changes under a playing transport or a ringing kick.
    const bool busy = engine.isBusy() || outputPeak > busyOutputLevel;
    if (appliedTimingMode != notApplied && (playing || busy))
    {
        publishedState.timingChangePending.store (true);
        return;
    }
    applyTimingMode (wanted);
}

void ThudsmithAudioProcessor::handleNote (const juce::MidiMessage& message, int offset, const td::TransportInfo& transport)
{
    const int note = message.getNoteNumber();

    // PHRASE keys start and stop phrases; the hits they play reach triggerKick as the feet's notes.
    if (phraseSequencer.ownsNote (note, message.isNoteOn()))
    {
        phraseSequencer.handleKey (note, message.isNoteOn() ? static_cast<int> (message.getVelocity()) : 0, offset);
        return;
    }

    if (message.isNoteOn())
    {
        if (td::keys::isTuned (note))
            publishedState.heldTunedKey.store (note, std::memory_order_relaxed);
        engine.triggerKick (note, std::clamp (static_cast<int> (message.getVelocity()), 1, 127), offset, transport, studioTiming);
    }
    else if (message.isNoteOff())
    {
        if (td::keys::isTuned (note) && publishedState.heldTunedKey.load (std::memory_order_relaxed) == note)
            publishedState.heldTunedKey.store (-1, std::memory_order_relaxed);
    }
}

void ThudsmithAudioProcessor::processChunk (float* const* channels, int numChannels, int numSamples, const juce::MidiBuffer& midi, int chunkStart,
                                            int blockLength)
{
    handOverCurrentSample();

    auto transport = readTransport();
    // Every chunk of a long block reads the same host position: move it to the chunk's own start.
    if (transport.playing && chunkStart > 0)
        transport.moveOn (chunkStart, engine.getSampleRate());

    updateTimingMode (transport.playing);
    // STUDIO reports its latency, and a host that compensates it hands over its notes and its
    // position that much early: what this block plays is heard, and belongs, that far on.
    if (studioTiming && transport.playing)
        transport.moveOn (pendingLatency.load (std::memory_order_relaxed), engine.getSampleRate());
    if (transport.tempoBpm > 0.0 && std::isfinite (transport.tempoBpm))
        publishedState.lastHostTempo.store (transport.tempoBpm, std::memory_order_relaxed);

    td::snapshot::ParameterValues values;
    readParameterValues (values);
    const td::snapshot::ValueSource parameterValue { values };
    engine.getFluxEngine().setControls (td::snapshot::fluxControls (parameterValue, appliedTimingMode == live));
    engine.setParameters (td::snapshot::kickParameters (parameterValue));
    publishedState.noTransport.store (! transport.playing);
    phraseSequencer.beginBlock (transport, td::snapshot::phraseSettings (parameterValue), studioTiming);

    playUiNotes (transport);
    playHostMidi (midi, chunkStart, chunkStart + numSamples, blockLength, transport);

    phraseSequencer.endBlock (numSamples);
    engine.render (numSamples);
    publishedState.playingPhraseKey.store (phraseSequencer.getCurrentKey(), std::memory_order_relaxed);
    publishedState.phrasePhase.store (static_cast<float> (phraseSequencer.getPhaseAtBlockEnd()), std::memory_order_relaxed);

    const float peak = engine.takeEmberPeak();
    publishedState.emberMeterDb.store (peak <= emberMeterFloor ? emberMeterSilenceDb : 20.0f * std::log10 (peak), std::memory_order_relaxed);

    if (numChannels > 0)
        mixToOutput (channels, numChannels, numSamples, td::snapshot::outputChainSettings (parameterValue));
}

void ThudsmithAudioProcessor::handOverCurrentSample() noexcept
{
    // One atomic load for the block's sample and one store telling the message thread which
    // records it may release: no lock, no reference count, no waiting.
    const auto view = samplePublisher.viewForAudio();
    td::SampleHandle sample;
    sample.generation = view.generation;
    if (const auto* record = view.record; record != nullptr && record->getNumFrames() > 0)
    {
        sample.data = record->audio.getReadPointer (0);
        sample.length = record->getNumFrames();
        sample.detectedPitchHz = record->detectedPitchHz;
        sample.sampleRate = record->sampleRate;
    }
    engine.setCurrentSample (sample);
    samplePublisher.usingGenerationsFrom (engine.oldestSampleGenerationInUse());
}

void ThudsmithAudioProcessor::playUiNotes (const td::TransportInfo& transport)
{
    // On-screen keyboard first: its notes count as arriving at the start of the block. After a
    // burst of more than the queue holds, the older words are overwritten: only the newest
    // queue-full are still there, and each of them is read once.
    const auto written = uiNoteWriteIndex.load (std::memory_order_acquire);
    auto firstUnread = uiNoteReadIndex.load (std::memory_order_relaxed);
    if (written - firstUnread > static_cast<uint32_t> (uiNoteQueueSize))
        firstUnread = written - static_cast<uint32_t> (uiNoteQueueSize);
    for (auto read = firstUnread; read != written; ++read)
    {
        const uint32_t word = uiNoteQueue[read % uiNoteQueueSize].load (std::memory_order_relaxed);
        const int note = static_cast<int> (word & 0x7fu);
        const auto message = (word & uiNoteOnBit) != 0 ? juce::MidiMessage::noteOn (
                                 1, note, static_cast<juce::uint8> (std::clamp (static_cast<int> ((word >> uiVelocityShift) & 0x7fu), 1, 127)))
                                                       : juce::MidiMessage::noteOff (1, note, static_cast<juce::uint8> (0));
        phraseSequencer.renderHits (0);
        handleNote (message, 0, transport);
        uiNoteReadIndex.store (read + 1, std::memory_order_release);
    }
}

void ThudsmithAudioProcessor::playHostMidi (const juce::MidiBuffer& midi, int chunkStart, int chunkEnd, int blockLength,
                                            const td::TransportInfo& transport)
{
    // A message outside the block is clamped into it, and so belongs to the first or the last chunk.
    for (const auto metadata : midi)
    {
        const int position = std::clamp (metadata.samplePosition, 0, blockLength - 1);
        if (position < chunkStart || position >= chunkEnd)
            continue;
        const auto message = metadata.getMessage();
        if (message.isNoteOnOrOff())
        {
            phraseSequencer.renderHits (position - chunkStart);
            handleNote (message, position - chunkStart, transport);
        }
    }
}

void ThudsmithAudioProcessor::mixToOutput (float* const* channels, int numChannels, int numSamples,
                                           const td::OutputChainSettings& chainSettings) noexcept
{
    const float* mainMix = engine.getMainBuffer();
    const float* subMix = engine.getSubBuffer();
    float* left = channels[0];
    // Without a voice the mix is zeros, which the cleared buffer already holds; the chain may then
    // sleep once its tail has settled far below audibility.
    const bool silentMix = ! engine.renderedSound();
    if (! silentMix)
        for (int i = 0; i < numSamples; ++i)
            left[i] = subMix[i] + mainMix[i];
    // Dual mono: both channels would run identical chains on identical input, so the chain runs
    // once and the right channel takes a copy of its output (bit-identical, half the cost).
    const bool sleepsThrough = silentMix && outputChain.isAsleep();
    outputChain.processWithSleep (left, nullptr, numSamples, chainSettings, silentMix);
    if (sleepsThrough)
    {
        outputPeak = 0.0f; // both channels hold the cleared zeros
        return;
    }
    if (numChannels > 1)
        std::copy_n (left, numSamples, channels[1]);

    // The right channel is a copy of the left. On the bit patterns of magnitudes integer order is
    // float order, and the infinities and NaNs lie above every finite value: one integer maximum
    // (a loop the compiler vectorises) gives the peak and tells whether anything went wrong.
    constexpr int32_t magnitudeBits = 0x7fffffff;
    constexpr int32_t infinityBits = 0x7f800000;
    int32_t largest = 0;
    for (int i = 0; i < numSamples; ++i)
        largest = std::max (largest, std::bit_cast<int32_t> (left[i]) & magnitudeBits);
    if (largest >= infinityBits)
    {
        discardNonFiniteChunk (channels, numChannels, numSamples);
        return;
    }
    outputPeak = std::bit_cast<float> (largest);
}

void ThudsmithAudioProcessor::discardNonFiniteChunk (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Never hand a host NaN or infinity: it can deafen a whole mix bus and stay in its filters.
    for (int c = 0; c < numChannels; ++c)
        std::fill_n (channels[c], numSamples, 0.0f);
    engine.silence();
    outputChain.reset();
    outputPeak = 0.0f;
    publishedState.nonFiniteBlocks.fetch_add (1, std::memory_order_relaxed);
}

td::PhraseSettings ThudsmithAudioProcessor::getPhraseSettings() const noexcept
{
    td::snapshot::ParameterValues values;
    readParameterValues (values);
    return td::snapshot::phraseSettings ({ values });
}

uint32_t ThudsmithAudioProcessor::getPhraseSeedFor (int index) const noexcept
{
    return phraseSequencer.getLocks().seedFor (index, rounded ("phrase_seed"_param));
}

void ThudsmithAudioProcessor::togglePhraseLock() noexcept
{
    const int phrase = phraseSequencer.getLastPlayed();
    if (! td::isValidPhraseIndex (phrase))
        return;
    const bool locked = phraseSequencer.getLocks().get (phrase) >= 0;
    phraseSequencer.getLocks().set (phrase, locked ? td::PhraseLocks::unlocked : rounded ("phrase_seed"_param));
}

int ThudsmithAudioProcessor::newPhraseSeed()
{
    return newPhraseSeed (juce::Random::getSystemRandom());
}

int ThudsmithAudioProcessor::newPhraseSeed (juce::Random& random)
{
    return rollSeed ("phrase_seed"_param, random);
}

int ThudsmithAudioProcessor::rollSeed (td::params::Handle seedParameter, juce::Random& random)
{
    const int seedCount = static_cast<int> (seedParameter.spec().maximum) + 1; // 0..9999
    int seed = random.nextInt (seedCount);
    if (seed == rounded (seedParameter))
        seed = (seed + 1) % seedCount;

    auto& parameter = getParameterObject (seedParameter);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (seed)));
    parameter.endChangeGesture();
    return seed;
}

void ThudsmithAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData = td::PluginState::save (*this);
}

void ThudsmithAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    td::PluginState::restore (*this, data, static_cast<size_t> (std::max (sizeInBytes, 0)));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ThudsmithAudioProcessor();
}

void ThudsmithAudioProcessor::readParameterValues (std::array<float, td::params::count>& values) const noexcept
{
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = raw[i]->load (std::memory_order_relaxed);
}

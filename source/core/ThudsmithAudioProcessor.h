#pragma once

#include "EditHistory.h"
#include "PublishedState.h"
#include "dsp/KickEngine.h"
#include "dsp/OutputChain.h"
#include "params/ParameterTable.h"
#include "phrase/PhraseSequencer.h"
#include "presets/TdPresetManager.h"
#include "sample/SamplePublisher.h"
#include "sample/UnreadSample.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The plug-in as the host sees it: an adapter between the host's blocks and the plain engine.

    Threads: the constructor, state, editor and latency reports run on the message thread;
    prepareToPlay() and processBlock() on the host's audio thread, never concurrently. The editor
    polls published() from the message thread without locks. */
class ThudsmithAudioProcessor final : public juce::AudioProcessor, private juce::Timer
{
public:
    static constexpr int maxChunkSize = td::KickEngine::maxBlockSize;
    static constexpr int uiNoteQueueSize = 32;
    static constexpr double studioLatencySeconds = td::KickEngine::studioDelaySeconds;
    static constexpr float busyOutputLevel = 0.00001f;

    enum TimingMode
    {
        notApplied = -1,
        studio = 0,
        live = 1
    };

    ThudsmithAudioProcessor();
    ~ThudsmithAudioProcessor() override;

    const juce::String getName() const override { return "THUDSMITH"; }
    double getTailLengthSeconds() const override { return 4.5; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    /** Defined with the editor (editor/ThudsmithAudioProcessorEditor.cpp): the processor's folder
        does not depend on the editor's. */
    juce::AudioProcessorEditor* createEditor() override;

    // One program, named: hosts list it to users, and an empty name fails VST3 conformance checks.
    static constexpr const char* programName = "Default";
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return programName; }
    void changeProgramName (int, const juce::String&) override {}

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Editor-facing (message thread) -----------------------------------------------------------
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& getParameterTree() const noexcept { return parameters; }

    /** A parameter's current plain value, read lock-free from the tree's atomics. Any thread. */
    /** Every parameter's plain value in table order, read lock-free. Any thread. */
    void readParameterValues (std::array<float, td::params::count>& values) const noexcept;

    float getParameterValue (td::params::Handle parameter) const noexcept { return raw[parameter.index()]->load (std::memory_order_relaxed); }

    /** The tree's parameter object of a handle (owned by the tree). Message thread for changes. */
    juce::RangedAudioParameter& getParameterObject (td::params::Handle parameter) const noexcept { return *objects[parameter.index()]; }
    TdPresetManager& getPresetManager() noexcept { return presetManager; }
    /** The undo history of edits made in the window; kept here so it outlives the window. Message thread. */
    td::EditHistory& getEditHistory() noexcept { return editHistory; }
    double getEngineSampleRate() const noexcept { return engine.getSampleRate(); }

    /** Queues an on-screen keyboard note for the next block (one producer: the keyboard). Of
        more than uiNoteQueueSize notes pushed between two blocks only the newest that many play. */
    void pushUiNote (int note, bool noteOn, int velocity) noexcept;

    int64_t getSampleClock() const noexcept { return engine.getSampleClock(); }
    int64_t getNoteOnStamp (int note) const noexcept { return engine.getNoteOnStamp (note); }
    /** The values the block loop publishes for the editor and the tools. Any thread. */
    const td::PublishedState& published() const noexcept { return publishedState; }
    std::atomic<int>& soloMask() noexcept { return engine.soloMask(); }
    bool copyLastHitCapture (td::HitCapture& destination) const { return engine.copyLastHitCapture (destination); }

    /** Changes whenever a hit capture is published. Any thread. */
    int getHitCaptureCount() const noexcept { return engine.getCaptureCount(); }

    /** How far each variation axis may move a hit at a flux amount (0..100 %). Any thread. */
    std::array<float, td::fluxAxisCount> getFluxAxisDepths (float fluxPercent) const noexcept
    {
        return engine.getFluxEngine().axisDepths (fluxPercent);
    }

    /** Counts the hits whose variation was published; with the offset of the newest. Any thread. */
    int getFluxHitCount() const noexcept { return engine.getFluxEngine().publishedHitCount(); }
    float getFluxOffset (td::FluxAxis axis) const noexcept { return engine.getFluxEngine().publishedOffset (axis); }

    /** The applied timing mode (audio thread's value; for tests and the command-line tool). */
    int getAppliedTimingMode() const noexcept { return appliedTimingMode; }

    /** Reports a latency that the audio thread asked for (message thread). The timer calls it;
        tests may call it directly. */
    void handleAsyncUpdate();

    const td::KickEngine& getEngine() const noexcept { return engine; }

    // Graft sample ---------------------------------------------------------------------------------
    /** Message thread: makes record (or none) the current sample; a replaced record is released
        here later, once the audio thread has shown that no block or voice still reads it. Any
        unread sample is forgotten: the user's own choice replaces it. */
    void setLoadedSample (std::shared_ptr<const td::LoadedSample> record)
    {
        unreadSample.set (std::nullopt);
        samplePublisher.publish (std::move (record));
    }

    /** Embedded sample data the last state restore could not read, kept for the next save (and
        for the editor to say why there is no sample); empty when there is none. Message thread. */
    std::optional<td::UnreadSample> getUnreadSample() const { return unreadSample.get(); }
    std::optional<td::SampleRefusal> getUnreadSampleReason() const { return unreadSample.reason(); }
    void keepUnreadSample (td::UnreadSample sample) { unreadSample.set (std::move (sample)); }

    /** Any thread but the audio thread: a copy of the current sample, nullptr when none is
        loaded. Takes the publication lock. */
    std::shared_ptr<const td::LoadedSample> getLoadedSample() const { return samplePublisher.current(); }

    /** Message thread: loads an audio file at the processor's rate (48 kHz before the first
        preparation) with the current sample_start and publishes it. False when the file could not
        be read; the current sample then stays. */
    bool loadSampleFile (const juce::File& file);

    /** The graveyard of replaced samples (message thread; for tests). */
    td::SamplePublisher& getSamplePublisher() noexcept { return samplePublisher; }

    /** Offline tools only: sees every scheduled hit (called on the audio thread). */
    void setHitObserver (td::HitObserver* observer) noexcept { engine.setHitObserver (observer); }

    // Phrases ------------------------------------------------------------------------------------
    /** Lock of a phrase: -1 unlocked, else the seed it plays with. Any thread. */
    int getPhraseLock (int index) const noexcept { return phraseSequencer.getLocks().get (index); }

    /** Message thread (editor, state restore): one atomic exchange; a negative value unlocks. The
        audio thread hears it from the phrase's next start or cycle. */
    void setPhraseLock (int index, int lockSeed) noexcept { phraseSequencer.getLocks().set (index, lockSeed); }

    /** Index of the phrase started last, -1 before any. Any thread. */
    int getLastPlayedPhrase() const noexcept { return phraseSequencer.getLastPlayed(); }

    /** The phrase parameters as the next block will read them. Any thread. */
    td::PhraseSettings getPhraseSettings() const noexcept;

    /** The seed a phrase plays with now: its lock, else phrase_seed rounded. Any thread. */
    uint32_t getPhraseSeedFor (int index) const noexcept;

    /** Message thread: locks the last played phrase to the current phrase_seed, or unlocks it. */
    void togglePhraseLock() noexcept;

    /** Message thread: sets phrase_seed to a new random value 0..9999 (never the current one) as
        one host-notified change, and returns it. */
    int newPhraseSeed();
    int newPhraseSeed (juce::Random& random);

    /** Message thread: the one way a seed parameter (phrase_seed, global_seed) gets a new random
        value 0..9999, never the current one, set as one change gesture; returns it. */
    int rollSeed (td::params::Handle seed, juce::Random& random);

private:
    void timerCallback() override { handleAsyncUpdate(); }

    void processChunk (float* const* channels, int numChannels, int numSamples, const juce::MidiBuffer& midi, int chunkStart, int blockLength);
    // The steps of a chunk, in order.
    void handOverCurrentSample() noexcept;
    void playUiNotes (const td::TransportInfo& transport);
    void playHostMidi (const juce::MidiBuffer& midi, int chunkStart, int chunkEnd, int blockLength, const td::TransportInfo& transport);
    /** Sums the engine's buffers into the left channel, runs the output chain, copies the right. */
    void mixToOutput (float* const* channels, int numChannels, int numSamples, const td::OutputChainSettings& chainSettings) noexcept;
    /** Replaces a chunk whose output is not finite by silence and starts the sound afresh. */
    void discardNonFiniteChunk (float* const* channels, int numChannels, int numSamples) noexcept;
    td::TransportInfo readTransport() const;
    void updateTimingMode (bool playing);
    void applyTimingMode (int mode);
    void handleNote (const juce::MidiMessage& message, int offset, const td::TransportInfo& transport);
    float value (td::params::Handle parameter) const noexcept { return getParameterValue (parameter); }
    int rounded (td::params::Handle parameter) const noexcept { return static_cast<int> (std::lround (value (parameter))); }

    juce::AudioProcessorValueTreeState parameters;
    std::array<std::atomic<float>*, td::params::count> raw {};             ///< by table index
    std::array<juce::RangedAudioParameter*, td::params::count> objects {}; ///< by table index
    TdPresetManager presetManager { *this, parameters };                   ///< message thread; scans the user presets on construction
    td::EditHistory editHistory { *this };                                 ///< message thread; listens to the tree's parameters

    td::KickEngine engine;
    td::OutputChain outputChain;
    td::PhraseSequencer phraseSequencer { engine }; ///< audio thread, except its locks and last played
    td::SamplePublisher samplePublisher;
    td::UnreadSampleSlot unreadSample;

    int appliedTimingMode = notApplied;
    bool studioTiming = true;
    std::atomic<int> pendingLatency { 0 };
    std::atomic<bool> latencyReportWanted { false };
    float outputPeak = 0.0f;

    std::array<std::atomic<uint32_t>, uiNoteQueueSize> uiNoteQueue {};
    std::atomic<uint32_t> uiNoteWriteIndex { 0 };
    std::atomic<uint32_t> uiNoteReadIndex { 0 };

    td::PublishedState publishedState; ///< written by the audio thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThudsmithAudioProcessor)
};

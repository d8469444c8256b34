#pragma once

#include "FluxEngine.h"
#include "HitEvent.h"
#include "KeyMap.h"
#include "KickVoice.h"
#include "SampleHandle.h"
#include "TransportInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace td
{
/** The parameters a hit reads when it starts, in the parameters' own units. The processor fills
    one of these per block from the tree's raw values (audio thread). */
struct KickParameters
{
    float kickTune = 55.0f; ///< Hz
    bool kickKeySnap = true;
    float kickPunch = 24.0f;     ///< semitones
    float kickDecay = 450.0f;    ///< ms
    float bodyPitchTime = 40.0f; ///< ms
    float bodyCurve = 0.5f;
    float bodyShape = 0.1f;
    float bodyDrive = 0.15f;
    float bodyAttack = 0.0f; ///< ms
    float bodyLevel = -6.0f; ///< dB
    float subDecay = 1.33f;  ///< multiple of the kick decay
    float subHarm = 0.2f;
    float subPhase = 0.0f;  ///< degrees
    float subLevel = -8.0f; ///< dB
    float beaterSnap = 0.4f;
    float beaterDecay = 6.0f;  ///< ms
    float beaterLevel = -5.0f; ///< dB
    float sampleGraft = 24.0f; ///< ms; params::wholeSampleGraftMs and above plays the whole sample
    float sampleXfade = 4.0f;  ///< ms
    float sampleStart = 0.0f;  ///< ms
    float samplePitch = 0.0f;  ///< semitones
    float sampleTone = 0.5f;
    float sampleAttack = 0.0f; ///< ms
    float sampleLevel = 0.0f;  ///< dB
    bool sampleReverse = false;
    bool sampleAlign = true;
    bool sampleAutotune = true;
    float resoAmount = 30.0f;  ///< %
    float resoThresh = -24.0f; ///< dB
    float resoTune = 3.0f;     ///< semitones
    float resoPort = 0.4f;
    float lfootLevel = -1.5f;   ///< dB
    float lfootTiming = 2.0f;   ///< ms
    float lfootBeater = -15.0f; ///< %
    float velocityCurve = 0.5f;
    float velToTone = 60.0f;  ///< %
    float velToClick = 70.0f; ///< %

    bool operator== (const KickParameters&) const = default;
};

/** The first 160 ms of a hit, for the editor's graft view. */
struct HitCapture
{
    std::vector<float> samples; ///< capacity reserved up front; never grows on the audio thread
    int length = 0;
    double sampleRate = 48000.0;
    float graftTime = 24.0f; ///< ms, params::wholeSampleGraftMs for the whole sample
    float baseFrequency = 0.0f;
    bool hasSample = false;
    bool wholeSample = false;
};

/** Told of every hit as it is scheduled (audio thread). For offline tools that trace hits; the
    plug-in sets none. */
class HitObserver
{
public:
    virtual ~HitObserver() = default;
    virtual void hitScheduled (const HitEvent& hit) = 0;
};

/** Hit scheduling and the four voices: everything between a note and the two mono render
    buffers. Plain C++, owned by the processor.

    Threads: prepare() and the constructor run while the audio thread is idle; setParameters(),
    triggerKick() and render() run on the audio thread; the published values (sample clock,
    note-on stamps, captures, solo mask) are read from the message thread without locks. */
class KickEngine
{
public:
    static constexpr int maxBlockSize = 2048;
    static constexpr int numVoices = 4;
    static constexpr int queueCapacity = 256;
    static constexpr int maxCaptureSamples = 30720; ///< 0.16 s at 192 kHz
    static constexpr double captureSeconds = 0.16;
    static constexpr double studioDelaySeconds = 0.012;

    KickEngine();

    /** Audio thread idle: silences all voices, empties the queue and zeroes the clocks. */
    void prepare (double sampleRate);

    /** Audio thread: stops every voice and drops every queued hit at once, keeping the clocks,
        the stamps and the samples the voice slots hold (nothing is released here). For output
        that went wrong: whatever a voice held is gone. */
    void silence() noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    /** Audio thread, once per block, before any hit of the block. */
    void setParameters (const KickParameters& p) noexcept { params = p; }

    /** Audio thread, once per block: the current graft sample (an empty handle for none). Hits
        started in this block take it into their voice slot, which reads its frames for as long as
        the voice sounds. The caller keeps the frames alive: see oldestSampleGenerationInUse(). */
    void setCurrentSample (const SampleHandle& sample) noexcept { currentSample = sample; }
    const SampleHandle& getCurrentSample() const noexcept { return currentSample; }
    FluxEngine& getFluxEngine() noexcept { return flux; }
    const FluxEngine& getFluxEngine() const noexcept { return flux; }

    /** Message thread, while the audio thread is idle; nullptr for none. */
    void setHitObserver (HitObserver* observer) noexcept { hitObserver = observer; }

    static bool isPlayableNote (int note) noexcept { return keys::isPlayable (note); }

    /** Audio thread: schedules a hit for a note at a sample offset of the current block. */
    void triggerKick (int note, int velocity, int offset, const TransportInfo& transport, bool studio) noexcept;

    /** Audio thread: starts every queued hit due in the next n samples (n <= maxBlockSize) at its
        exact sample, renders the voices into the two buffers and advances the sample clock. */
    void render (int numSamples) noexcept;

    const float* getMainBuffer() const noexcept { return mainBuffer.data(); }
    const float* getSubBuffer() const noexcept { return subBuffer.data(); }

    /** Audio thread: the largest |ember sum| since the last call, then resets it. */
    float takeEmberPeak() noexcept;

    /** Audio thread: whether the last render() had a voice sounding or starting; when false the
        render buffers hold only zeros. */
    bool renderedSound() const noexcept { return soundInLastRender; }

    /** Audio thread: any queued hit or sounding voice. */
    bool isBusy() const noexcept;
    int getNumQueuedHits() const noexcept { return queueCount; }
    const HitEvent& getQueuedHit (int index) const noexcept { return queue[static_cast<size_t> (index)]; }
    const KickVoice& getVoice (int index) const noexcept { return voices[static_cast<size_t> (index)]; }
    const SweepSum& getSeamSweepSum() const noexcept { return seamCache.sweep; }
    const SampleSeamFit& getSeamSampleFit() const noexcept { return seamCache.sample; }

    /** The note frequency before variation: kick tune (optionally snapped) or a tuned key's pitch. */
    static double noteFrequency (int note, float kickTune, bool keySnap) noexcept;

    /** Velocity fraction shaped by the curve: 0 squares, 0.5 linear, 1 square root. */
    static float shapeVelocity (float velocityFraction, float curve) noexcept;

    /** The layers' settings for a hit; soloMask holds SoloMask bits. */
    SynthSettings makeSynthSettings (const HitEvent& hit, int soloMask) const noexcept;

    /** The graft player's settings for a hit, from the parameters and the current sample; the
        sample pointer itself is set when the hit takes its voice slot. */
    SampleSettings makeSampleSettings (const HitEvent& hit, int soloMask) const noexcept;

    /** Ratio that retunes a sample of the detected pitch to the note frequency (Hz, before the
        hit's cents); 1 when auto-tune is off, no pitch was detected, or the two are more than an
        octave (and a cent) apart. */
    static double autoTuneRatio (double noteFrequencyHz, float detectedPitchHz, bool autoTune) noexcept;

    /** Whether auto-tune retunes by this ratio (note frequency / detected pitch): only within an
        octave either way, one cent of tolerance included (0.5 and 2 themselves are inside). The
        editor's auto-tune message asks the same question. */
    static bool isRetunableRatio (double ratio) noexcept;

    /** The generation of the sample a voice slot's last hit started with. */
    uint64_t getVoiceSampleGeneration (int index) const noexcept { return voiceSampleGenerations[static_cast<size_t> (index)]; }

    /** Audio thread: the oldest sample generation the engine may still read, the block's own and
        those of the voices still sounding; nothing older is read again before the next
        setCurrentSample(). */
    uint64_t oldestSampleGenerationInUse() const noexcept;

    // Published values ------------------------------------------------------------------------
    int64_t getSampleClock() const noexcept { return sampleClock.load (std::memory_order_relaxed); }
    int64_t getNoteOnStamp (int note) const noexcept { return noteOnStamps[static_cast<size_t> (note & 127)].load (std::memory_order_relaxed); }

    /** Audio thread: marks a note as pressed at a sample offset of the current block (sample clock
        + offset + 1), for keys that start something other than a hit, such as a phrase. */
    void stampNoteOn (int note, int offset) noexcept
    {
        noteOnStamps[static_cast<size_t> (note & 127)].store (clock + offset + 1, std::memory_order_relaxed);
    }
    std::atomic<int>& soloMask() noexcept { return solo; }

    /** Message thread: copies the newest complete capture; false when there is none or it kept
        changing during three attempts. */
    bool copyLastHitCapture (HitCapture& destination) const;
    int getCaptureCount() const noexcept { return captureCounter.load (std::memory_order_acquire); }

private:
    void startVoice (const HitEvent& hit) noexcept;
    /** Works on the seam search's sweep sum and sample fit for the current settings ahead of the
        next hit. */
    void prepareSeamSearch (int blockLength) noexcept;
    const HitEvent* nextQueuedHit() const noexcept;
    void renderVoices (int start, int count) noexcept;
    void removeQueued (int index) noexcept;

    double sampleRate = 48000.0;
    KickParameters params;
    FluxEngine flux;
    int freeRunningHitCounter = 0;
    HitObserver* hitObserver = nullptr;

    std::array<HitEvent, queueCapacity> queue {};
    int queueCount = 0;
    uint64_t sequenceCounter = 0;
    std::atomic<int64_t> sampleClock { 0 };
    int64_t clock = 0; ///< audio thread's own copy of the sample clock

    std::array<KickVoice, numVoices> voices {};
    SeamCache seamCache;               ///< shared by the voices' seam searches
    uint64_t seamSampleGeneration = 0; ///< of the sample the fit was worked out for

    /** The seam search worked out ahead: what it is for and its settings. */
    struct AheadSearch
    {
        bool ready = false;
        KickParameters params;
        uint64_t target = 0; ///< the queued hit's sequence, or all ones for a main-foot hit
        int soloMask = 0;
        int graftIndex = 0; ///< 0: nothing to work out
        BodyPitch body;
        double seamFrequency = 0.0;
        SampleRef sample; ///< the current sample, for the player below
        SamplePlayer player;
    };
    AheadSearch ahead;

    // The graft sample: this block's copy, and per slot the generation its voice reads and the
    // frames its player points at.
    SampleHandle currentSample;
    std::array<uint64_t, numVoices> voiceSampleGenerations {};
    std::array<SampleRef, numVoices> voiceSampleRefs {};

    std::vector<float> mainBuffer, subBuffer, emberBuffer;
    float emberPeak = 0.0f;
    bool soundInLastRender = false;

    std::array<std::atomic<int64_t>, 128> noteOnStamps {};
    std::atomic<int> solo { 0 };

    std::array<HitCapture, 2> captures;
    int captureWriteIndex = 0;
    int captureWritePosition = -1;
    std::atomic<int> newestCapture { -1 };
    std::atomic<int> captureCounter { 0 };
};
} // namespace td

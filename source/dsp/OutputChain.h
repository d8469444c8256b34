#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace td
{
/** One block's snapshot of the output parameters, in their own units. The default values leave
    every stage in its neutral position (the chain passes audio through untouched); the processor
    fills every field from the parameter tree at the start of each block. */
struct OutputChainSettings
{
    float drive = 0.0f;             ///< %, 0..100; 0 = off; 100 = 18 dB into the saturator
    float transAttack = 0.0f;       ///< %, -100..100; emphasis of the attack
    float transSustain = 0.0f;      ///< %, -100..100; emphasis of the ring
    float lowCutHz = 20.0f;         ///< Hz, 20..200; 20 (or below) = off
    float tiltDb = 0.0f;            ///< dB, -12..12; half of it above ~700 Hz, minus half below
    float presenceFreqHz = 4000.0f; ///< Hz, 1000..12000; centre of the presence band
    float presenceGainDb = 0.0f;    ///< dB, -12..12; 0 = off
    float roomSize = 0.42f;         ///< 0..1; base time 20..80 ms
    float roomPredelayMs = 8.0f;    ///< ms, 0..80
    float roomMix = 0.0f;           ///< %, 0..100; 0 = off
    float outLevelDb = 0.0f;        ///< dB, -24..12; 0 = off; -60 or below = silence
};

/** Delay lengths of the room, in samples. */
struct RoomDelays
{
    std::array<int, 4> comb {};
    std::array<int, 2> allPass {};
};

/** Drive, transient shaper, low cut, tilt, presence, room and output level, in that order, run
    in place on the voice mix. Both channels get identical, separately stateful chains (dual mono);
    the transient shaper's follower pair is shared by both. A stage in its neutral position is
    skipped entirely and its state stays frozen until it is switched on again.

    prepare() allocates (message thread / prepareToPlay); process() runs on the audio thread and
    never allocates. */
class OutputChain
{
public:
    static constexpr int numCombs = 4;
    static constexpr int numAllPasses = 2;

    /** Ready for 48 kHz until prepared. */
    OutputChain();

    /** Sizes the delay lines for the rate and zeroes every state. */
    void prepare (double sampleRate);

    /** Zeroes every state and delay line; the low cut is redesigned at the next block needing it. */
    void reset() noexcept;

    /** Runs the chain in place over numSamples samples of each channel. right may be null for a
        mono bus. */
    void process (float* left, float* right, int numSamples, const OutputChainSettings& settings) noexcept;

    /** As process(), and sleeps through silence. At fixed points of the chain's own sample count
        (every settleCheckInterval samples, so the same for any block sizes) after at least that
        many silent input samples, it checks whether every state (filters, followers, every delay
        line) lies below settleLevel; if so it zeroes them and sleeps: silent input then passes
        untouched, which is exactly what processing zeros from zero states gives, until input with
        sound wakes it. silentInput is a hint that the whole block is exactly 0 (it saves scanning
        the block); false is always safe. */
    void processWithSleep (float* left, float* right, int numSamples, const OutputChainSettings& settings, bool silentInput) noexcept;

    bool isAsleep() const noexcept { return asleep; }

    /** Far below the 24-bit floor (-138 dBFS): -180 dBFS. */
    static constexpr float settleLevel = 1.0e-9f;
    static constexpr int settleCheckInterval = 4096; ///< samples

    double getSampleRate() const noexcept { return sampleRate; }

    /** The comb delays (pairwise coprime) and all-pass delays for a room size (0..1) at a rate. */
    static RoomDelays computeRoomDelays (double sampleRate, float roomSize) noexcept;

    /** Coefficient of the tilt's one-pole for a frequency (clamped to 10 Hz .. 0.45 x rate). */
    static float onePoleCoefficient (double frequencyHz, double sampleRate) noexcept;

private:
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        void run (float* samples, int numSamples) noexcept;
    };

    struct DelayLine
    {
        std::vector<float> buffer;
        int writePosition = 0;

        void resize (int length);
        void clear() noexcept;

        /** Moves the line on by n samples in stretches that neither wrap nor read what they write:
            for each, process (oldest, write, offset, count) gets count values distance (>= 1)
            samples old at oldest, the count places to write at write, and the stretch's offset
            into the n. Each sample still sees what a sample-by-sample loop would. */
        template <typename Process>
        void runStretches (int distance, int n, Process&& process) noexcept
        {
            float* data = buffer.data();
            const int length = static_cast<int> (buffer.size());
            for (int done = 0; done < n;)
            {
                const int read = writePosition - distance < 0 ? writePosition - distance + length : writePosition - distance;
                const int count = std::min ({ n - done, distance, length - read, length - writePosition });
                process (static_cast<const float*> (data + read), data + writePosition, done, count);
                writePosition += count;
                if (writePosition >= length)
                    writePosition -= length;
                done += count;
            }
        }
    };

    struct Comb
    {
        DelayLine line;
        int delay = 0;
        float feedback = 0.8f;
    };

    struct AllPass
    {
        DelayLine line;
        int delay = 0;
        float gain = 0.5f;
    };

    struct Channel
    {
        Biquad lowCut, presence;
        float tiltState = 0.0f;
        float tiltCoefficient = 0.0f;
        DelayLine predelay;
        std::array<Comb, numCombs> combs;
        std::array<AllPass, numAllPasses> allPasses;
    };

    void updateBlockSettings (const OutputChainSettings&) noexcept;
    bool statesSettled() const noexcept;
    void clearStates() noexcept;
    void runTransientShaper (float* left, float* right, int numSamples) noexcept;
    void runTilt (Channel&, float* samples, int numSamples) const noexcept;
    void runRoom (Channel&, float* samples, int numSamples) const noexcept;

    /** Moves several combs' or all-passes' lines on by n samples together, in stretches that
        neither wrap nor read what they write in any of them: for each, process (oldest, write,
        offset, count) gets each line's values its delay old and its places to write. */
    template <size_t numLines, typename Line, typename Process>
    static void runLines (std::array<Line, numLines>& lines, int n, Process&& process) noexcept;

    double sampleRate = 48000.0;
    double effectiveRate = 48000.0; ///< the rate used for designs; 44100 when the rate is 1 or less

    std::array<Channel, 2> channels;

    float driveGain = 1.0f;
    float driveNormaliser = 1.0f;

    float fastFollower = 0.0f, fastAttack = 0.0f, fastRelease = 0.0f;
    float slowFollower = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
    float attackAmount = 0.0f;
    float sustainAmount = 0.0f;

    /** The settings each stage was last designed for; NaN = none yet (a preparation or reset
        forces a design at the next block that needs one). */
    struct Designed
    {
        float drive = nan, lowCutHz = nan, tiltDb = nan, presenceGainDb = nan, presenceFreqHz = nan, roomSize = nan, roomPredelayMs = nan,
              outLevelDb = nan;

        /** Whether now differs from last (then remembered). */
        static bool changed (float& last, float now) noexcept;

        static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    };
    Designed designed;

    float tiltLowGain = 1.0f;
    float tiltHighGain = 1.0f;

    int predelaySamples = 0;
    float wetMix = 0.0f;

    float outputGain = 1.0f;

    bool asleep = false;
    int silentRun = 0;        ///< input samples exactly 0 up to now, capped at the check interval
    int intervalPosition = 0; ///< samples since the last check point
};
} // namespace td

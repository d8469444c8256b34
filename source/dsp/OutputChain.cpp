/*
 * Shapes a one- or two-channel block in place through saturation, transient gain, filters, a small
 * reverb and a level. Each process() call first turns the settings into gains, coefficients and
 * delay lengths, then runs drive and the transient shaper, and only then takes the channels one
 * after the other through the remaining stages. Designs are cached by the setting that produced
 * them, so a stage must be enabled under the same condition in updateBlockSettings() and in
 * process(). prepare() has to size the delay lines for the rate before audio at that rate runs.
 * processWithSleep() cuts blocks at fixed check points, hands the pieces to process(), and skips
 * silent ones once the states have died away.
 */
#include "OutputChain.h"

#include "FastMath.h"
#include "VectorClones.h"
#include "params/Levels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace td
{
namespace
{
constexpr double defaultSampleRate = 48000.0;
constexpr double fallbackSampleRate = 44100.0;

constexpr float maxDriveDb = 18.0f;
constexpr float maxAttackAmount = 3.0f;
constexpr float maxTransientGain = 8.0f;
constexpr float fastAttackSeconds = 0.001f;
constexpr float fastReleaseSeconds = 0.040f;
constexpr float slowAttackSeconds = 0.030f;
constexpr float slowReleaseSeconds = 0.25f;

constexpr float lowCutOffHz = 20.0f;
constexpr double tiltCrossoverHz = 700.0;
constexpr double minOnePoleHz = 10.0;
// Keeps the tangent in onePoleCoefficient() well away from its pole at half the rate: at 0.45 it
// is about 6.3.
constexpr double maxOnePoleFraction = 0.45;
constexpr float presenceQ = 0.9f;
constexpr float maxPresenceFraction = 0.49f;

// Room: base time 20..80 ms, four combs at fixed ratios of it, two fixed all-passes.
constexpr float roomMinMs = 20.0f;
constexpr float roomRangeMs = 60.0f;
constexpr std::array<float, OutputChain::numCombs> combRatios { 0.773f, 0.881f, 0.967f, 1.0f };
constexpr std::array<double, OutputChain::numAllPasses> allPassSeconds { 0.005, 0.0017 };
constexpr float combFeedback = 0.85f;
constexpr float combOutputScale = (1.0f - combFeedback) * 0.5f; // keeps the summed combs near unity
constexpr float allPassGain = 0.5f;
constexpr float maxPredelayMs = 80.0f;

// Lines hold the longest settings (80 ms) plus room for the coprime adjustment of the combs.
constexpr double maxRoomSeconds = 0.08;
constexpr double maxAllPassSeconds = 0.005;
constexpr int lineSlack = 11;

double usableRate (double sampleRate) noexcept
{
    return sampleRate > 1.0 ? sampleRate : fallbackSampleRate;
}

// The result is the part of the distance to the target that remains after one sample, so a
// follower keeps 1/e of it after the given time. For 1 ms at 48 kHz this is exp (-1/48), about
// 0.979.
float followerCoefficient (double sampleRate, float seconds) noexcept
{
    return std::exp (-1.0f / (static_cast<float> (sampleRate) * seconds));
}

// Rounds up before adding the slack: 80 ms at 48 kHz gives 3840 + 11 = 3851 samples, 5 ms gives
// 251.
int lineLength (double sampleRate, double seconds)
{
    return static_cast<int> (std::ceil (seconds * sampleRate)) + lineSlack;
}

// Zero lengths are left out because gcd (a, 0) is a: with an earlier comb at 0, every candidate
// above 1 would count as a clash and the search in computeRoomDelays() would not end.
bool sharesFactor (int a, int b) noexcept
{
    return a != 0 && b != 0 && std::gcd (a, b) > 1;
}

} // namespace

//==============================================================================
void OutputChain::Biquad::run (float* samples, int numSamples) noexcept
{
    // Transposed direct form II: z1 and z2 carry the partial sums for the next two outputs across
    // calls, so consecutive blocks join without a seam.
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float out = b0 * x + z1;
        // z1 takes the old z2, so it has to be updated before z2 is overwritten.
        z1 = b1 * x - a1 * out + z2;
        z2 = b2 * x - a2 * out;
        samples[i] = out;
    }
}

void OutputChain::DelayLine::resize (int length)
{
    // At least one element: with an empty buffer the stretch loops would compute a count of 0 and
    // never advance.
    buffer.assign (static_cast<size_t> (std::max (1, length)), 0.0f);
    writePosition = 0;
}

void OutputChain::DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writePosition = 0;
}

//==============================================================================
OutputChain::OutputChain()
{
    prepare (defaultSampleRate);
}

void OutputChain::prepare (double newSampleRate)
{
    // The rate is kept as given for getSampleRate(), while every length and coefficient uses
    // effectiveRate, which therefore has to be set before anything below.
    sampleRate = newSampleRate;
    effectiveRate = usableRate (newSampleRate);

    const int roomLength = lineLength (effectiveRate, maxRoomSeconds);
    const int allPassLength = lineLength (effectiveRate, maxAllPassSeconds);

    for (auto& channel : channels)
    {
        // The predelay shares the combs' length because both reach 80 ms at most.
        channel.predelay.resize (roomLength);

        for (auto& comb : channel.combs)
            comb.line.resize (roomLength);

        for (auto& allPass : channel.allPasses)
            allPass.line.resize (allPassLength);

        // The crossover is fixed, so this depends on the rate alone and is not part of
        // updateBlockSettings().
        channel.tiltCoefficient = onePoleCoefficient (tiltCrossoverHz, effectiveRate);
    }

    fastAttack = followerCoefficient (effectiveRate, fastAttackSeconds);
    fastRelease = followerCoefficient (effectiveRate, fastReleaseSeconds);
    slowAttack = followerCoefficient (effectiveRate, slowAttackSeconds);
    slowRelease = followerCoefficient (effectiveRate, slowReleaseSeconds);

    // Besides clearing the states, this forgets the cached designs. Without it, unchanged settings
    // would keep the coefficients and delays computed for the previous rate.
    reset();
}

void OutputChain::reset() noexcept
{
    asleep = false;
    silentRun = 0;
    intervalPosition = 0;
    // Back to NaN in every field, which compares unequal to any setting, so each stage is designed
    // afresh when it is next needed. The old coefficients stay in place until then.
    designed = {};
    clearStates();
}

// Clears only signal memory; coefficients, delay lengths and the cached designs survive. That lets
// processWithSleep() use it in mid-stream without forcing a new design on waking.
void OutputChain::clearStates() noexcept
{
    fastFollower = 0.0f;
    slowFollower = 0.0f;

    for (auto& channel : channels)
    {
        channel.tiltState = 0.0f;
        channel.lowCut.z1 = channel.lowCut.z2 = 0.0f;
        channel.presence.z1 = channel.presence.z2 = 0.0f;
        channel.predelay.clear();

        for (auto& comb : channel.combs)
            comb.line.clear();

        for (auto& allPass : channel.allPasses)
            allPass.line.clear();
    }
}

// Checks both channels and whole buffers, including samples older than the current delay and the
// frozen state of stages that are switched off. A room turned off while it still rings therefore
// keeps the chain awake.
bool OutputChain::statesSettled() const noexcept
{
    // A NaN fails this comparison, so a state holding one never counts as settled.
    const auto quiet = [] (float v) { return std::abs (v) < settleLevel; };
    const auto lineQuiet = [&quiet] (const DelayLine& line) { return std::all_of (line.buffer.begin(), line.buffer.end(), quiet); };

    if (! quiet (fastFollower) || ! quiet (slowFollower))
        return false;

    for (const auto& channel : channels)
    {
        if (! quiet (channel.tiltState) || ! quiet (channel.lowCut.z1) || ! quiet (channel.lowCut.z2) || ! quiet (channel.presence.z1)
            || ! quiet (channel.presence.z2) || ! lineQuiet (channel.predelay))
            return false;
        for (const auto& comb : channel.combs)
            if (! lineQuiet (comb.line))
                return false;
        for (const auto& allPass : channel.allPasses)
            if (! lineQuiet (allPass.line))
                return false;
    }
    return true;
}

// Gives g / (1 + g) with g = tan (pi f / rate), the form runTilt() needs to solve its integrator
// step without a unit delay in the loop. For 700 Hz at 48 kHz, g is about 0.0458 and the result
// about 0.0438.
float OutputChain::onePoleCoefficient (double frequencyHz, double rate) noexcept
{
    const double sr = usableRate (rate);
    const double f = std::clamp (frequencyHz, minOnePoleHz, maxOnePoleFraction * sr);
    const double g = std::tan (std::numbers::pi * f / sr);
    return static_cast<float> (g / (1.0 + g));
}

RoomDelays OutputChain::computeRoomDelays (double rate, float roomSize) noexcept
{
    const double sr = usableRate (rate);
    const float baseMs = std::clamp (roomSize, 0.0f, 1.0f) * roomRangeMs + roomMinMs;

    RoomDelays delays;

    for (size_t i = 0; i < delays.comb.size(); ++i)
    {
        const float seconds = baseMs * combRatios[i] * 0.001f; // single precision on purpose
        int d = static_cast<int> (std::round (static_cast<double> (seconds) * sr));

        // Coprime comb lengths keep their echoes from piling up on common multiples.
        const auto clashes = [&] (int candidate)
        {
            // Compares only with the combs already chosen, those below index i; the later entries
            // are still 0.
            return std::any_of (delays.comb.begin(), delays.comb.begin() + static_cast<std::ptrdiff_t> (i),
                                [candidate] (int other) { return sharesFactor (candidate, other); });
        };

        // Lengths only ever grow here, which is why the lines have slack. At size 1 and 48 kHz the
        // first three are 2968, 3383 and 3713; the last starts at 3840, shares the factor 8 with
        // 2968, and becomes 3841.
        while (clashes (d))
            ++d;

        delays.comb[i] = d;
    }

    // Independent of the room size and not made coprime: 240 and 82 samples at 48 kHz.
    for (size_t i = 0; i < delays.allPass.size(); ++i)
        delays.allPass[i] = static_cast<int> (std::round (allPassSeconds[i] * sr));

    return delays;
}

//==============================================================================
bool OutputChain::Designed::changed (float& last, float now) noexcept
{
    // NaN never equals itself: a stage that saw one is designed again at every block until sound.
    if (last == now)
        return false;
    last = now;
    return true;
}

void OutputChain::updateBlockSettings (const OutputChainSettings& s) noexcept
{
    // Everything here depends only on the settings and the rate: each stage is designed again only
    // when one of its own settings changed since its last design.
    if (s.drive > 0.0f && designed.changed (designed.drive, s.drive))
    {
        // A drive of 100 gives 18 dB, a gain of about 7.94; 50 gives 9 dB, about 2.82. The
        // normaliser divides by the curve's value at an input of 1, so a full-scale sample stays
        // at about full scale whatever the drive.
        driveGain = std::pow (10.0f, s.drive / 100.0f * maxDriveDb / 20.0f);
        driveNormaliser = 1.0f / std::tanh (driveGain);
    }

    // Cheap enough to compute at every block, so these are not cached. The ranges are -3..3 for
    // the attack and -1..1 for the sustain, and process() skips the shaper when both are 0.
    attackAmount = s.transAttack / 100.0f * maxAttackAmount;
    sustainAmount = s.transSustain / 100.0f;

    if (s.lowCutHz > lowCutOffHz && designed.changed (designed.lowCutHz, s.lowCutHz))
    {
        // Butterworth high-pass (Q = 1/sqrt 2).
        const double w = 2.0 * std::numbers::pi * static_cast<double> (s.lowCutHz) / effectiveRate;
        // Worked out in double and rounded only when stored: at such low cuts cosW is very close
        // to 1, about 0.99966 for 200 Hz at 48 kHz, and the response rests on its small distance
        // from 1.
        const double cosW = std::cos (w);
        const double alpha = std::sin (w) / std::numbers::sqrt2;
        const double norm = 1.0 / (1.0 + alpha);

        for (auto& channel : channels)
        {
            // Only the coefficients are replaced. z1 and z2 stay, so a moving cutoff carries on
            // from the running signal.
            auto& bq = channel.lowCut;
            bq.b0 = static_cast<float> ((1.0 + cosW) * 0.5 * norm);
            bq.b1 = static_cast<float> (-(1.0 + cosW) * norm);
            bq.b2 = bq.b0;
            bq.a1 = static_cast<float> (-2.0 * cosW * norm);
            bq.a2 = static_cast<float> ((1.0 - alpha) * norm);
        }
    }

    if (designed.changed (designed.tiltDb, s.tiltDb))
    {
        // The tilt is split evenly: a setting of 6 asks for -3 dB in the lows and +3 dB in the
        // highs.
        tiltLowGain = params::gainForLevel (-s.tiltDb * 0.5f);
        tiltHighGain = params::gainForLevel (s.tiltDb * 0.5f);
    }

    // The single | is needed so that both settings are remembered. With || a changed gain would
    // hide a changed frequency, which would then trigger a second, needless design at the next
    // block.
    if (s.presenceGainDb != 0.0f
        && (designed.changed (designed.presenceGainDb, s.presenceGainDb) | designed.changed (designed.presenceFreqHz, s.presenceFreqHz)))
    {
        // Peaking band, designed in single precision.
        const float sr = static_cast<float> (effectiveRate);
        const float f = std::min (s.presenceFreqHz, maxPresenceFraction * sr);
        // The square root of the linear gain, since boost enters both the numerator and a0: 6 dB
        // gives about 1.41, and the centre of the band is raised by its square, about 2.
        const float a = std::pow (10.0f, s.presenceGainDb / 40.0f);
        const float w = 2.0f * std::numbers::pi_v<float> * f / sr;
        const float alpha = std::sin (w) / (2.0f * presenceQ);
        const float a0 = 1.0f + alpha / a;

        for (auto& channel : channels)
        {
            auto& bq = channel.presence;
            bq.b0 = (1.0f + alpha * a) / a0;
            bq.b1 = -2.0f * std::cos (w) / a0;
            bq.b2 = (1.0f - alpha * a) / a0;
            bq.a1 = bq.b1;
            bq.a2 = (1.0f - alpha / a) / a0;
        }
    }

    if (s.roomMix > 0.0f)
    {
        if (designed.changed (designed.roomSize, s.roomSize))
        {
            const auto delays = computeRoomDelays (effectiveRate, s.roomSize);

            for (auto& channel : channels)
            {
                for (size_t i = 0; i < channel.combs.size(); ++i)
                {
                    auto& comb = channel.combs[i];
                    // runLines() needs a delay no longer than the buffer, or its read position
                    // would fall outside it. The line's contents are kept, so a new size moves the
                    // read point within audio already stored.
                    comb.delay = std::min (delays.comb[i], static_cast<int> (comb.line.buffer.size()));
                    comb.feedback = combFeedback;
                }

                for (size_t i = 0; i < channel.allPasses.size(); ++i)
                {
                    auto& allPass = channel.allPasses[i];
                    allPass.delay = std::min (delays.allPass[i], static_cast<int> (allPass.line.buffer.size()));
                    allPass.gain = allPassGain;
                }
            }
        }

        if (designed.changed (designed.roomPredelayMs, s.roomPredelayMs))
        {
            const float predelayMs = std::clamp (s.roomPredelayMs, 0.0f, maxPredelayMs);
            // One less than the length, so the read position never coincides with the write
            // position. At 48 kHz the limit is 3850, above the 3840 samples of the longest
            // setting; the default 8 ms gives 384.
            const int maxPredelay = static_cast<int> (channels[0].predelay.buffer.size()) - 1;
            predelaySamples = std::min (maxPredelay, static_cast<int> (std::round (static_cast<double> (predelayMs) * 0.001 * effectiveRate)));
        }
        wetMix = s.roomMix / 100.0f;
    }

    if (designed.changed (designed.outLevelDb, s.outLevelDb))
        outputGain = params::gainForLevel (s.outLevelDb);
}

void OutputChain::runTransientShaper (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // One envelope from the mean of both channels, so both get the same gain and the balance
        // between them is kept.
        const float e = right != nullptr ? (std::abs (left[i]) + std::abs (right[i])) * 0.5f : std::abs (left[i]);

        // The coefficient is the part of the old distance that is kept, chosen by whether the
        // level is above or below the follower.
        fastFollower = e + (fastFollower - e) * (e > fastFollower ? fastAttack : fastRelease);
        slowFollower = e + (slowFollower - e) * (e > slowFollower ? slowAttack : slowRelease);

        // At an onset the fast follower runs ahead of the slow one: with 0.5 against 0.1 and an
        // attack amount of 3 the gain is 1 + 0.4 * 3 = 2.2. On a steady level the difference fades
        // and only the sustain term remains; during a decay it turns negative. The lower bound
        // keeps the gain from inverting the signal.
        const float gain = std::clamp (1.0f + (fastFollower - slowFollower) * attackAmount + slowFollower * sustainAmount, 0.0f, maxTransientGain);
        left[i] *= gain;

        if (right != nullptr)
            right[i] *= gain;
    }
}

void OutputChain::runTilt (Channel& channel, float* samples, int numSamples) const noexcept
{
    const float coefficient = channel.tiltCoefficient;
    float s = channel.tiltState;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        // Trapezoidal integrator step: v is half the state's change, so lp lies midway between the
        // old and the new s.
        const float v = (x - s) * coefficient;
        const float lp = v + s;
        s = lp + v;
        // The highs are what the low-pass leaves over, so with both gains at 1 the two parts add
        // up to the input again, apart from rounding.
        samples[i] = (x - lp) * tiltHighGain + lp * tiltLowGain;
    }

    channel.tiltState = s;
}

namespace
{
/** The four combs over count samples that neither wrap nor read what they write: o are the lines'
    values their delays old, w the places to write, p the predelayed input. The sum adds the combs in
    order from 0, as a comb-by-comb loop would (0 + o0 keeps the sign of a zero as it did). */
TD_INLINE_INTO_CLONES inline void runCombs (const float* __restrict o0, const float* __restrict o1, const float* __restrict o2,
                                            const float* __restrict o3, float* __restrict w0, float* __restrict w1, float* __restrict w2,
                                            float* __restrict w3, const float* __restrict p, float* __restrict u,
                                            const std::array<float, OutputChain::numCombs>& feedback, int count) noexcept
{
    // A comb's output is the delayed value, so nothing sounds before its delay has passed. An
    // impulse of 1 comes out of one comb as 0.075 after one delay and, with a feedback of 0.85, as
    // 0.06375 after two.
    const float f0 = feedback[0], f1 = feedback[1], f2 = feedback[2], f3 = feedback[3];
    for (int i = 0; i < count; ++i)
    {
        const float a = o0[i], b = o1[i], c = o2[i], d = o3[i];
        w0[i] = a * f0 + p[i];
        w1[i] = b * f1 + p[i];
        w2[i] = c * f2 + p[i];
        w3[i] = d * f3 + p[i];
        u[i] = ((((0.0f + a) + b) + c) + d) * combOutputScale;
    }
}

/** Both all-passes in series and the wet mix into the dry samples x, over count samples as
    runCombs. */
TD_INLINE_INTO_CLONES inline void runAllPassesAndMix (const float* __restrict o0, const float* __restrict o1, float* __restrict w0,
                                                      float* __restrict w1, const float* __restrict u, float* __restrict x, float gain0, float gain1,
                                                      float wetMix, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float in0 = u[i];
        const float old0 = o0[i];
        w0[i] = in0 + gain0 * old0;
        // The forward path takes the input itself, not the value just written. With a gain of 0.5
        // an impulse of 1 leaves this stage as -0.5 at once, then 1, 0.5 and 0.25 at successive
        // multiples of the delay.
        const float in1 = old0 - gain0 * in0;
        const float old1 = o1[i];
        w1[i] = in1 + gain1 * old1;
        const float wet = old1 - gain1 * in1;
        x[i] = (1.0f - wetMix) * x[i] + wetMix * wet;
    }
}
} // namespace

template <size_t numLines, typename Line, typename Process>
TD_INLINE_INTO_CLONES inline void OutputChain::runLines (std::array<Line, numLines>& lines, int n, Process&& process) noexcept
{
    // Stretches in which no line wraps and none reads what it writes: each line's delay is at least
    // the stretch, so the lines are plain vector operations; each sample still sees the same
    // operations as a sample-by-sample loop.
    for (int done = 0; done < n;)
    {
        int count = n - done;
        std::array<const float*, numLines> oldest {};
        std::array<float*, numLines> write {};
        for (size_t l = 0; l < numLines; ++l)
        {
            auto& line = lines[l].line;
            float* data = line.buffer.data();
            const int length = static_cast<int> (line.buffer.size());
            // A delay of 0 stands for the full length of the line, which also keeps the distance,
            // and so the count, at 1 or more.
            const int distance = lines[l].delay > 0 ? lines[l].delay : length;
            const int read = line.writePosition - distance < 0 ? line.writePosition - distance + length : line.writePosition - distance;
            // The tightest line decides for all. With two lines of 251 samples, both writing at
            // 200, and delays of 240 and 82, the reads start at 211 and 118; the first has 40
            // samples left before its end, so the count is 40.
            count = std::min ({ count, distance, length - read, length - line.writePosition });
            oldest[l] = data + read;
            write[l] = data + line.writePosition;
        }
        process (oldest, write, done, count);
        for (auto& l : lines)
        {
            // The count never passes a line's end, so the position reaches the length at most and
            // one subtraction brings it back to 0.
            l.line.writePosition += count;
            if (l.line.writePosition >= static_cast<int> (l.line.buffer.size()))
                l.line.writePosition -= static_cast<int> (l.line.buffer.size());
        }
        done += count;
    }
}

TD_VECTOR_CLONES void OutputChain::runRoom (Channel& channel, float* samples, int numSamples) const noexcept
{
    // The predelay, the four combs together, then both all-passes with the wet mix, stretch by
    // stretch; the result is bit-identical to a sample-by-sample loop.
    static_assert (numCombs == 4 && numAllPasses == 2, "runCombs and runAllPassesAndMix take exactly these");
    // Bounds the two stack buffers, so a block of any size needs no allocation.
    constexpr int stretch = 256;
    std::array<float, stretch> pre, u; // each written before it is read

    auto& predelay = channel.predelay;
    const int preLength = static_cast<int> (predelay.buffer.size());
    const std::array<float, numCombs> feedback { channel.combs[0].feedback, channel.combs[1].feedback, channel.combs[2].feedback,
                                                 channel.combs[3].feedback };
    const float gain0 = channel.allPasses[0].gain, gain1 = channel.allPasses[1].gain;

    for (int offset = 0; offset < numSamples; offset += stretch)
    {
        const int n = std::min (stretch, numSamples - offset);
        const float* x = samples + offset;

        // The predelay as a line like the combs: each sample reads the input predelaySamples old
        // (at 0 the sample itself, while the line still keeps it).
        if (predelaySamples > 0)
        {
            predelay.runStretches (predelaySamples, n,
                                   [&pre, x] (const float* oldest, float* write, int at, int count)
                                   {
                                       // The old samples have to be copied out before the new ones
                                       // go in, because the ranges can overlap when the predelay
                                       // is close to the buffer length. With 3851 samples and a
                                       // predelay of 3840, a write at 0 goes with a read from 11.
                                       std::copy_n (oldest, count, pre.data() + at);
                                       std::copy_n (x + at, count, write);
                                   });
        }
        else
        {
            std::copy_n (x, n, pre.begin());
            // The full length serves only to get the longest stretches; the old values are
            // ignored. Storing the input anyway means that a predelay turned up later finds real
            // audio in the line.
            predelay.runStretches (preLength, n, [x] (const float*, float* write, int at, int count) { std::copy_n (x + at, count, write); });
        }

        runLines (channel.combs, n,
                  [&pre, &u, &feedback] (const auto& o, const auto& w, int at, int count)
                  { runCombs (o[0], o[1], o[2], o[3], w[0], w[1], w[2], w[3], pre.data() + at, u.data() + at, feedback, count); });

        // The same samples as x. They may be overwritten now because the predelay has already
        // taken its copy of the dry input.
        float* y = samples + offset;
        const float mix = wetMix;
        runLines (channel.allPasses, n,
                  [&u, y, gain0, gain1, mix] (const auto& o, const auto& w, int at, int count)
                  { runAllPassesAndMix (o[0], o[1], w[0], w[1], u.data() + at, y + at, gain0, gain1, mix, count); });
    }
}

TD_VECTOR_CLONES void OutputChain::process (float* left, float* right, int numSamples, const OutputChainSettings& s) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    // Must come before the stages, which read the gains, coefficients and delays it sets.
    updateBlockSettings (s);

    const int numChannels = right != nullptr ? 2 : 1;
    std::array<float*, 2> data { left, right };

    if (s.drive > 0.0f)
    {
        // Locals, so the stores cannot alias them and the loop vectorises.
        const float g = driveGain, normaliser = driveNormaliser;
        // A loop of its own, ahead of the per-channel one below, because the shared shaper needs
        // both channels already driven.
        for (int c = 0; c < numChannels; ++c)
        {
            float* x = data[static_cast<size_t> (c)];
            for (int i = 0; i < numSamples; ++i)
                x[i] = fastmath::tanh (x[i] * g) * normaliser;
        }
    }

    if (attackAmount != 0.0f || sustainAmount != 0.0f)
        runTransientShaper (left, right, numSamples);

    // From here on the channels share no state, so each runs through all its remaining stages in
    // turn. In mono the second channel's states stay as they were.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = channels[static_cast<size_t> (c)];
        float* samples = data[static_cast<size_t> (c)];

        if (s.lowCutHz > lowCutOffHz)
            channel.lowCut.run (samples, numSamples);

        if (s.tiltDb != 0.0f)
            runTilt (channel, samples, numSamples);

        if (s.presenceGainDb != 0.0f)
            channel.presence.run (samples, numSamples);

        if (s.roomMix > 0.0f)
            runRoom (channel, samples, numSamples);

        if (s.outLevelDb != 0.0f)
            for (int i = 0; i < numSamples; ++i)
                samples[i] *= outputGain;
    }
}

void OutputChain::processWithSleep (float* left, float* right, int numSamples, const OutputChainSettings& s, bool silentInput) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    // Zeros at the end of a stretch: the whole stretch when the caller vouches for it.
    const auto trailingZeros = [silentInput] (const float* samples, int n) noexcept
    {
        // A missing channel counts as fully silent, as does any channel when the caller gives the
        // hint.
        if (silentInput || samples == nullptr)
            return n;
        int zeros = 0;
        while (zeros < n && samples[n - 1 - zeros] == 0.0f)
            ++zeros;
        return zeros;
    };

    for (int done = 0; done < numSamples;)
    {
        // Ends the piece at the next check point, so checks fall on the same samples for any block
        // size. Blocks of 3000 are cut into 3000, then 1096 and 1904.
        const int n = std::min (numSamples - done, settleCheckInterval - intervalPosition);
        float* l = left + done;
        float* r = right != nullptr ? right + done : nullptr;

        // The shorter run of the two channels counts: sound in either one keeps the chain working.
        const int zeros = std::min (trailingZeros (l, n), right != nullptr ? trailingZeros (r, n) : n);
        const bool silent = zeros == n;
        // A silent piece extends the run; any other piece restarts it at its own trailing zeros. A
        // piece ending in 200 zeros followed by 1096 silent samples gives 1296.
        silentRun = silent ? std::min (silentRun + n, settleCheckInterval) : zeros;

        // Asleep, silent input stays as it is: processing zeros from zero states gives zeros.
        if (! (silent && asleep))
        {
            // Settings are not looked at while asleep; the first process() call after waking
            // compares them with the cached designs and catches up.
            asleep = false;
            process (l, r, n, s);
        }

        intervalPosition += n;
        if (intervalPosition == settleCheckInterval)
        {
            intervalPosition = 0;
            // The scan of every delay line comes last, so it runs only after a fully silent
            // interval. If sound stops 1000 samples into one, the run is 3096 at its end, and the
            // first scan happens one interval later.
            if (! asleep && silentRun >= settleCheckInterval && statesSettled())
            {
                // Sets the remaining traces to exact zeros; skipping silent input matches
                // processing it only from zero states.
                clearStates();
                asleep = true;
            }
        }
        done += n;
    }
}
} // namespace td

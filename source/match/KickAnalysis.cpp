/*
 * Reduces a hit to level-independent features and measures how far two sets of features lie apart.
 * The analyser scales the audio to RMS 1 first; the band powers, the envelope and the pitch track
 * are all taken from that scaled copy. The distance object turns the reference into decibels once,
 * with floors taken from the reference, and then scores candidates against it. Both sides must
 * come from analysers of the same length and bandwidth, since values are compared index by index.
 */
#include "KickAnalysis.h"

#include "dsp/FastMath.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace td::match
{
namespace
{
/** FFTW's planner is not thread-safe; executing a finished plan is. */
std::mutex& plannerMutex()
{
    // One mutex for the whole process, shared by the Fft objects of all analysers; its first use
    // initialises it thread-safely.
    static std::mutex mutex;
    return mutex;
}

constexpr float tenOverLog2Of10 = 3.0102999566f;
/** Neighbouring periods of a clear pitch differ by less than this ratio: a sweep's do (a few per
    cent), noise's and a beat's do not. */
constexpr double clearPitchSpread = 1.15; // 10 log10 (x) = this * log2 (x)

// Takes a power, so amplitudes need the result doubled. Zero has no logarithm: callers add a
// positive floor first.
float decibels (float power) noexcept
{
    return tenOverLog2Of10 * fastmath::log2 (power);
}

/** A 4th-order Butterworth low-pass as two cookbook sections (Q 0.5412 and 1.3066), in double. */
struct LowPass
{
    struct Section
    {
        double b0, b1, b2, a1, a2;
        double z1 = 0.0, z2 = 0.0;

        double run (double x) noexcept
        {
            const double y = b0 * x + z1;
            // z1 needs the old z2, so it is updated before z2 is overwritten.
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // The coefficients come out divided by a0, so run() needs no division. The gain at 0 Hz is 1:
    // the b's sum to 2 (1 - c) / a0, and so do 1 + a1 + a2.
    static Section design (double frequency, double q) noexcept
    {
        const double w = 2.0 * std::numbers::pi * frequency / analysisRate;
        const double alpha = std::sin (w) / (2.0 * q);
        const double c = std::cos (w);
        const double a0 = 1.0 + alpha;
        return { (1.0 - c) * 0.5 / a0, (1.0 - c) / a0, (1.0 - c) * 0.5 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }

    Section first = design (pitchLowPassHz, 0.54119610);
    Section second = design (pitchLowPassHz, 1.30656296);

    float run (float x) noexcept { return static_cast<float> (second.run (first.run (x))); }
};
} // namespace

// An FFTW plan with the buffers it was planned for and its window. The plan keeps using those two
// buffers, so they live as long as it does; a copy would free them twice, hence no copying. Real
// input needs only n / 2 + 1 output bins.
struct KickAnalyser::Fft
{
    explicit Fft (int size)
        : n (size),
          window (static_cast<size_t> (size))
    {
        const std::scoped_lock lock (plannerMutex());
        input = fftwf_alloc_real (static_cast<size_t> (n));
        output = fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1));
        // FFTW_ESTIMATE chooses the plan without timing anything: the same plan, and so the same
        // arithmetic, on every run.
        plan = fftwf_plan_dft_r2c_1d (n, input, output, FFTW_ESTIMATE);
        // A Hann window sampled half a step in, which makes it symmetric and keeps its end points
        // above zero.
        for (int i = 0; i < n; ++i)
            window[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (i + 0.5) / n));
    }

    ~Fft()
    {
        // Destroying a plan touches the planner's shared state too, so it takes the same lock as
        // planning.
        const std::scoped_lock lock (plannerMutex());
        fftwf_destroy_plan (plan);
        fftwf_free (output);
        fftwf_free (input);
    }

    Fft (const Fft&) = delete;
    Fft& operator= (const Fft&) = delete;

    int n;
    std::vector<float> window;
    float* input = nullptr;
    fftwf_complex* output = nullptr;
    fftwf_plan plan = nullptr;
};

KickAnalyser::KickAnalyser (int analysisLength, double bandwidthHz)
    : length (std::max (analysisLength, 1)),
      normalised (static_cast<size_t> (length)),
      energy (static_cast<size_t> (length) + 1)
{
    const double topHz = std::clamp (bandwidthHz, 1000.0, 0.5 * analysisRate);
    for (size_t r = 0; r < static_cast<size_t> (numResolutions); ++r)
    {
        const int n = spectrogramWindows[r];
        const int hop = n / 4;
        // Frame centres run from 0 to the last multiple of the hop within the length: 9600 samples
        // at hop 256 give 37 + 1 = 38 frames, the last centred on 9472.
        frames[r] = length / hop + 1;
        ffts[r] = std::make_unique<Fft> (n);

        // Bands a sixth of an octave wide, but never narrower than one bin.
        const double binHz = analysisRate / n;
        const int topBin = std::min (n / 2, static_cast<int> (std::floor (topHz / binHz)));
        auto& edges = bandEdges[r];
        // Starts at bin 1 or above, which leaves out DC. The 4096 window has 11.7 Hz bins, so 20
        // Hz rounds up to bin 2.
        int bin = std::max (1, static_cast<int> (std::ceil (lowestBandHz / binHz)));
        edges.push_back (bin);
        while (bin < topBin)
        {
            const double upperHz = bin * binHz * std::exp2 (1.0 / bandsPerOctave);
            // bin + 1 keeps the loop moving where bins are coarse: in the 256 window, bin 1 times
            // 1.122 rounds back to 1 and would repeat forever.
            bin = std::min (topBin, std::max (bin + 1, static_cast<int> (std::lround (upperHz / binHz))));
            edges.push_back (bin);
        }
        if (edges.size() < 2)
            edges.push_back (edges.front() + 1);
    }
    crossings.reserve (static_cast<size_t> (length / 8 + 2));
}

KickAnalyser::~KickAnalyser() = default;

int KickAnalyser::numPitchFrames() const noexcept
{
    // At most 0.4 s, or 19200 samples: 100 frames of 192. A hit of 9600 samples gives 50.
    const int span = std::min (length, static_cast<int> (pitchSpanSeconds * analysisRate));
    return span / pitchFrame;
}

void KickAnalyser::analyse (const float* audio, KickFeatures& features)
{
    double sumSquares = 0.0;
    for (int i = 0; i < length; ++i)
        sumSquares += static_cast<double> (audio[i]) * audio[i];
    features.rms = std::sqrt (sumSquares / length);
    // Silence stays silence: every level then sits on its floor.
    const float scale = features.rms > 1.0e-12 ? static_cast<float> (1.0 / features.rms) : 0.0f;
    for (int i = 0; i < length; ++i)
        normalised[static_cast<size_t> (i)] = audio[i] * scale;

    for (int r = 0; r < numResolutions; ++r)
        analyseSpectrogram (r, features.bandPower[static_cast<size_t> (r)]);

    // With running sums, the energy of a 1152-sample window is one subtraction. They are kept in
    // double because a small difference of two large sums would lose its digits in float.
    energy[0] = 0.0;
    for (int i = 0; i < length; ++i)
        energy[static_cast<size_t> (i) + 1] =
            energy[static_cast<size_t> (i)] + static_cast<double> (normalised[static_cast<size_t> (i)]) * normalised[static_cast<size_t> (i)];
    auto& envelope = features.envelope;
    envelope.resize (static_cast<size_t> (numEnvelopeFrames()));
    for (size_t f = 0; f < envelope.size(); ++f)
    {
        const int centre = static_cast<int> (f) * envelopeHop;
        // At the ends the window is clipped but the sum is still divided by its full length. Frame
        // 0 sees 576 of 1152 samples, so a steady level of 1 reads 0.71 there.
        const int begin = std::clamp (centre - envelopeWindow / 2, 0, length);
        const int end = std::clamp (centre + envelopeWindow / 2, 0, length);
        const double sum = energy[static_cast<size_t> (end)] - energy[static_cast<size_t> (begin)];
        envelope[f] = static_cast<float> (std::sqrt (std::max (sum, 0.0) / envelopeWindow));
    }

    trackPitch (features.pitchHz, features.clearPitch);
}

void KickAnalyser::analyseSpectrogram (int resolution, std::vector<float>& out)
{
    const auto r = static_cast<size_t> (resolution);
    auto& fft = *ffts[r];
    const int n = fft.n;
    const int hop = n / 4;
    const auto& edges = bandEdges[r];
    const int bands = static_cast<int> (edges.size()) - 1;
    // Laid out frame by frame: band b of frame f is at f * bands + b.
    out.resize (static_cast<size_t> (frames[r] * bands));

    for (int f = 0; f < frames[r]; ++f)
    {
        // Frames are centred on multiples of the hop, the first on the onset itself.
        const int start = f * hop - n / 2;
        // For n = 1024, frame 0 starts at -512, so first is 512 and the hit fills the rear half.
        // The parts outside the hit are zeroed because the buffer is reused from frame to frame.
        const int first = std::clamp (-start, 0, n);
        const int last = std::clamp (length - start, first, n);
        std::fill (fft.input, fft.input + first, 0.0f);
        const float* source = normalised.data() + (start + first);
        const float* window = fft.window.data();
        for (int i = first; i < last; ++i)
            fft.input[i] = source[i - first] * window[i];
        std::fill (fft.input + last, fft.input + n, 0.0f);
        fftwf_execute (fft.plan);
        float* row = out.data() + static_cast<size_t> (f * bands);
        for (int b = 0; b < bands; ++b)
        {
            float sum = 0.0f;
            // The upper edge is exclusive, so neighbouring bands share no bin.
            for (int k = edges[static_cast<size_t> (b)]; k < edges[static_cast<size_t> (b) + 1]; ++k)
                sum += fft.output[k][0] * fft.output[k][0] + fft.output[k][1] * fft.output[k][1];
            row[b] = sum;
        }
    }
}

void KickAnalyser::trackPitch (std::vector<float>& out, std::vector<bool>& clear)
{
    // Rising zero crossings of the low-passed hit, with hysteresis against the noise of a click or
    // a room: a crossing counts once the signal has been below -h and then rises above +h, h a
    // tenth of its recent peak.
    LowPass lowPass;
    const int span = std::min (length, static_cast<int> (pitchSpanSeconds * analysisRate));
    // The peak falls to 1/e in 10 ms (480 samples), so the threshold follows a decaying hit down.
    const float release = static_cast<float> (std::exp (-1.0 / (0.01 * analysisRate)));
    crossings.clear();
    float peak = 0.0f;
    // 0 before the first swing past the threshold, -1 once below -h (armed), 1 after a rise above
    // +h.
    int state = 0;
    double lastRise = -1.0;
    float previous = 0.0f;
    for (int i = 0; i < span; ++i)
    {
        const float y = lowPass.run (normalised[static_cast<size_t> (i)]);
        peak = std::max (std::abs (y), peak * release);
        const float h = 0.1f * peak;
        // Interpolates the crossing between two samples: -0.25 at sample 99 and 0.75 at 100 give
        // 99.25. This time is what gets stored, not the later moment of passing +h, so h does not
        // shift the periods.
        if (previous <= 0.0f && y > 0.0f)
            lastRise = i - 1 + static_cast<double> (previous) / (static_cast<double> (previous) - y);
        if (y < -h)
            state = -1;
        else if (y > h && state < 0 && lastRise >= 0.0)
        {
            state = 1;
            crossings.push_back (lastRise);
        }
        else if (y > h && state == 0)
            state = 1;
        previous = y;
    }

    out.assign (static_cast<size_t> (numPitchFrames()), 0.0f);
    clear.assign (out.size(), false);
    size_t k = 0;
    for (size_t f = 0; f < out.size(); ++f)
    {
        const double t = static_cast<double> (f) * pitchFrame;
        // Frame times only rise, so k moves forward through the crossings in a single pass.
        while (k + 1 < crossings.size() && crossings[k + 1] <= t)
            ++k;
        // The frame must lie between two crossings; before the first and after the last the pitch
        // stays 0.
        if (k + 1 < crossings.size() && crossings[k] <= t)
        {
            // The median of this period and its neighbours: one missed or extra crossing (a
            // beat between two layers, noise) does not make an octave jump.
            const auto period = [&] (size_t j) { return crossings[j + 1] - crossings[j]; };
            double p = period (k);
            if (k > 0 && k + 2 < crossings.size())
            {
                const double a = period (k - 1), c = period (k + 1);
                // Periods of 800, 850 and 900 samples are clear (ratio 1.125); 800, 850 and 950
                // are not (1.19). The first and last periods lack a neighbour, so they may give a
                // pitch but stay unclear.
                clear[f] = std::max ({ a, p, c }) <= clearPitchSpread * std::min ({ a, p, c });
                // With a = 800, p = 1700 and c = 850 this gives max (800, 850) = 850, or 56.5 Hz,
                // where p alone would read 28 Hz.
                p = std::max (std::min (a, p), std::min (std::max (a, p), c));
            }
            const double hz = analysisRate / p;
            if (hz >= 15.0 && hz <= 2000.0)
                out[f] = static_cast<float> (hz);
        }
    }
}

double DistanceTerms::total() const noexcept
{
    double sum = envelope + pitch;
    for (const double s : spectrogram)
        sum += s;
    return sum;
}

KickDistance::KickDistance (const KickFeatures& reference)
{
    for (size_t r = 0; r < static_cast<size_t> (numResolutions); ++r)
    {
        const auto& power = reference.bandPower[r];
        const float loudest = power.empty() ? 0.0f : *std::max_element (power.begin(), power.end());
        // -60 dB is a factor of 1e-6 in power. The 1e-30 keeps the logarithm finite when the
        // reference is silent.
        floorPower[r] = std::max (loudest * static_cast<float> (std::pow (10.0, spectralFloorDb / 10.0)), 1.0e-30f);
        referenceDb[r].resize (power.size());
        // The floor is added rather than used as a limit, so levels flatten out smoothly: a power
        // equal to the floor reads 3 dB above it.
        for (size_t i = 0; i < power.size(); ++i)
            referenceDb[r][i] = decibels (power[i] + floorPower[r]);
    }

    const auto& env = reference.envelope;
    const float peak = env.empty() ? 0.0f : *std::max_element (env.begin(), env.end());
    // The envelope is an amplitude, hence the 20: -60 dB is a factor of 0.001 here.
    envelopeFloor = std::max (peak * static_cast<float> (std::pow (10.0, envelopeFloorDb / 20.0)), 1.0e-15f);
    referenceEnvelopeDb.resize (env.size());
    for (size_t i = 0; i < env.size(); ++i)
        referenceEnvelopeDb[i] = 2.0f * decibels (env[i] + envelopeFloor);

    referencePitch = reference.pitchHz;
    const float voicedLevel = peak * static_cast<float> (std::pow (10.0, voicedWithinDb / 20.0));
    for (size_t f = 0; f < referencePitch.size(); ++f)
    {
        // One index serves both tracks because pitch frames and envelope frames share their hop.
        if (referencePitch[f] > 0.0f && reference.clearPitch[f] && f < env.size() && env[f] >= voicedLevel)
            voicedFrames.push_back (static_cast<int> (f));
    }
}

double KickDistance::operator() (const KickFeatures& candidate, DistanceTerms* terms) const
{
    DistanceTerms t;
    for (size_t r = 0; r < static_cast<size_t> (numResolutions); ++r)
    {
        const auto& ref = referenceDb[r];
        const auto& power = candidate.bandPower[r];
        const size_t n = std::min (ref.size(), power.size());
        float sum = 0.0f;
        for (size_t i = 0; i < n; ++i)
            sum += std::abs (decibels (power[i] + floorPower[r]) - ref[i]);
        // Dividing by numResolutions here makes the three entries add up to the mean over
        // resolutions.
        t.spectrogram[r] = n > 0 ? static_cast<double> (sum) / static_cast<double> (n) / numResolutions : 0.0;
    }

    {
        const size_t n = std::min (referenceEnvelopeDb.size(), candidate.envelope.size());
        float sum = 0.0f;
        for (size_t i = 0; i < n; ++i)
            sum += std::abs (2.0f * decibels (candidate.envelope[i] + envelopeFloor) - referenceEnvelopeDb[i]);
        t.envelope = n > 0 ? envelopeWeight * static_cast<double> (sum) / static_cast<double> (n) : 0.0;
    }

    // Without a single voiced reference frame the pitch term stays 0 rather than at its cap.
    if (! voicedFrames.empty())
    {
        double sum = 0.0;
        for (const int f : voicedFrames)
        {
            const auto i = static_cast<size_t> (f);
            const float c = i < candidate.pitchHz.size() ? candidate.pitchHz[i] : 0.0f;
            // 110 Hz against 55 Hz is 12 semitones, already the cap, so a wilder miss costs no
            // more than a missing pitch.
            sum += c > 0.0f ? std::min (std::abs (12.0 * std::log2 (static_cast<double> (c) / referencePitch[i])), pitchCapSemitones)
                            : pitchCapSemitones;
        }
        t.pitch = pitchWeight * sum / static_cast<double> (voicedFrames.size());
    }

    if (terms != nullptr)
        *terms = t;
    return t.total();
}
} // namespace td::match

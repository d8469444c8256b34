#pragma once

#include <array>
#include <memory>
#include <vector>

/** What the matcher compares two kicks by: the audio of one hit, onset at sample 0, reduced to a
    spectrogram at three window lengths, an amplitude envelope and a pitch track. Plain C++; the
    FFTs are FFTW's (single precision). Any thread, one analyser per thread. */
namespace td::match
{
inline constexpr double analysisRate = 48000.0;

/** Window lengths (samples at 48 kHz: 5.3, 21 and 85 ms), so the click, the body's sweep and the
    sub's pitch are each seen at a resolution that suits them. Hop: a quarter window. */
inline constexpr std::array<int, 3> spectrogramWindows { 256, 1024, 4096 };
inline constexpr int numResolutions = static_cast<int> (spectrogramWindows.size());
inline constexpr double bandsPerOctave = 6.0;
inline constexpr double lowestBandHz = 20.0;

/** The envelope is the RMS over 24 ms (at least a period of any kick's pitch, so it follows the
    level rather than the waveform), every 4 ms; the pitch track uses the same frames. */
inline constexpr int envelopeHop = 192;     ///< samples (4 ms)
inline constexpr int envelopeWindow = 1152; ///< samples (24 ms)
inline constexpr int pitchFrame = envelopeHop;
inline constexpr double pitchSpanSeconds = 0.4; ///< the pitch is tracked over the first 400 ms
inline constexpr double pitchLowPassHz = 1000.0;

/** One analysed hit. Band powers are linear, frames times bands, of the audio scaled to an RMS of
    1 over the analysis length (the loudness normalisation); rms is the scale it had before. */
struct KickFeatures
{
    std::array<std::vector<float>, numResolutions> bandPower;
    std::vector<float> envelope;  ///< RMS per envelope frame, centred on multiples of the hop
    std::vector<float> pitchHz;   ///< per pitch frame; 0 where no period was found
    std::vector<bool> clearPitch; ///< per pitch frame: the period and both its neighbours agree within 15 %
    double rms = 0.0;
};

/** Analyses hits of one length and bandwidth. Construction plans the FFTs and sizes every buffer;
    analyse() then allocates nothing. */
class KickAnalyser
{
public:
    /** length: samples analysed (at 48 kHz); bandwidthHz: the highest frequency the spectrogram
        compares (the reference's own bandwidth, so a file recorded at a low rate is not blamed
        for the highs it never had). */
    KickAnalyser (int length, double bandwidthHz);
    ~KickAnalyser();
    KickAnalyser (const KickAnalyser&) = delete;
    KickAnalyser& operator= (const KickAnalyser&) = delete;

    int getLength() const noexcept { return length; }
    int numFrames (int resolution) const noexcept { return frames[static_cast<size_t> (resolution)]; }
    int numBands (int resolution) const noexcept { return static_cast<int> (bandEdges[static_cast<size_t> (resolution)].size()) - 1; }
    int numEnvelopeFrames() const noexcept { return length / envelopeHop + 1; }
    int numPitchFrames() const noexcept;

    /** audio holds getLength() samples; features is resized on first use. */
    void analyse (const float* audio, KickFeatures& features);

private:
    struct Fft;

    void analyseSpectrogram (int resolution, std::vector<float>& out);
    void trackPitch (std::vector<float>& out, std::vector<bool>& clear);

    int length;
    std::vector<float> normalised;
    std::vector<double> energy; ///< running sum of squares, energy[i] = sum of the first i samples
    std::vector<double> crossings;
    std::array<int, numResolutions> frames {};
    std::array<std::vector<int>, numResolutions> bandEdges; ///< first bin of each band, then one past the last
    std::array<std::unique_ptr<Fft>, numResolutions> ffts;
};

/** The distance's parts, each already weighted; the distance is their sum. */
struct DistanceTerms
{
    std::array<double, numResolutions> spectrogram {}; ///< dB, each a third of the spectral term
    double envelope = 0.0;                             ///< dB
    double pitch = 0.0;                                ///< semitones

    double total() const noexcept;
};

/** The distance of candidates from one reference (dB-like units, 0 for identical audio):

        D = 1/3 sum over the three resolutions of mean |Lc - Lr|   (log band power, dB)
          + 0.5 mean |Ec - Er|                                     (envelope, dB)
          + 1.0 mean min (|12 log2 (fc / fr)|, 12)                 (pitch, semitones)

    Levels are floored: band powers 60 dB below the reference's loudest band of that resolution,
    the envelope 60 dB below the reference's peak frame. The pitch mean runs over the frames where
    the reference has a clear pitch (three periods agreeing) and its envelope is within 30 dB of its
    peak; a candidate without a
    pitch there counts 12 semitones. Both sides are loudness-normalised before (RMS 1). */
class KickDistance
{
public:
    static constexpr double spectralFloorDb = -60.0;
    static constexpr double envelopeFloorDb = -60.0;
    static constexpr double voicedWithinDb = -30.0;
    static constexpr double envelopeWeight = 0.5;
    static constexpr double pitchWeight = 1.0;
    static constexpr double pitchCapSemitones = 12.0;

    explicit KickDistance (const KickFeatures& reference);

    double operator() (const KickFeatures& candidate, DistanceTerms* terms = nullptr) const;

private:
    std::array<std::vector<float>, numResolutions> referenceDb;
    std::array<float, numResolutions> floorPower {};
    std::vector<float> referenceEnvelopeDb;
    float envelopeFloor = 0.0f;
    std::vector<int> voicedFrames;
    std::vector<float> referencePitch;
};
} // namespace td::match

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace td
{
/** A play head for rendering without a host: stopped, or playing from a song position at a fixed
    tempo, advanced by the renderer block by block. */
class SimulatedPlayHead final : public juce::AudioPlayHead
{
public:
    double sampleRate = 48000.0;
    double tempoBpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    std::optional<double> playFromQuarters; ///< set: the transport plays from here
    int64_t samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override;
};

/** An end chosen by the sound: a render stops once every channel has stayed below a level for a
    while, so a tail of any length is rendered whole and trailing silence is not. */
struct QuietEnd
{
    double levelDb = -100.0;     ///< quiet: every channel's magnitude below this (dBFS)
    double holdSeconds = 0.1;    ///< ... for this long; the output ends with that quiet stretch
    int64_t notBeforeSample = 0; ///< the quiet stretch counts only from here (the last note, say)
};

/** Follows rendered audio block by block and says where a QuietEnd is reached; for any render
    loop (the command line's, a phrase export's). Message thread; allocates nothing. */
class QuietEndDetector
{
public:
    QuietEndDetector (const QuietEnd& rule, double sampleRate);

    /** Looks at samples [firstSample, firstSample + numSamples) of audio (all its channels), which
        sit at position `position` of the output. Returns the output's length once the rule is
        met (the end of the quiet stretch, inside these samples), nothing before. */
    std::optional<int64_t> feed (const juce::AudioBuffer<float>& audio, int firstSample, int numSamples, int64_t position);

private:
    float threshold;
    int64_t holdSamples;
    int64_t notBefore;
    int64_t quietRun = 0;
};

/** How to render: rate, block size, length and transport. */
struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int64_t numSamples = 96000; ///< the length; with quietEnd, the longest the render may run
    std::optional<QuietEnd> quietEnd;
    double tempoBpm = 120.0;
    int numerator = 4;
    std::optional<double> playFromQuarters;
    /** As a host with delay compensation: the notes and the play head's position run the
        processor's reported latency ahead, and the output is moved back by as much, so a note at
        sample s sounds at sample s of the result. Off: notes at their own time, the output as it
        came, the latency still in it. */
    bool compensateLatency = true;
    /** With compensation: the result also holds the latency's stretch before song sample 0, so a
        hit that plays ahead of a note at sample 0 (STUDIO lets FLUX move hits earlier) is there
        whole; the result then starts at song sample -latency. */
    bool keepLeadIn = false;
};

/** Renders a processor the way a host would: prepare, then blocks with the MIDI events that fall
    in each, under a simulated play head. Events carry absolute sample positions on the song's
    timeline; the result holds settings.numSamples samples from song sample 0 (and the lead-in
    before them, when asked for). Message thread. */
juce::AudioBuffer<float> renderOffline (juce::AudioProcessor& processor, const juce::MidiBuffer& events, const RenderSettings& settings);
} // namespace td

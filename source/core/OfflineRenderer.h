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

/** How to render: rate, block size, length and transport. */
struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int64_t numSamples = 96000;
    double tempoBpm = 120.0;
    int numerator = 4;
    std::optional<double> playFromQuarters;
    /** As a host with delay compensation: the notes and the play head's position run the
        processor's reported latency ahead, and the output is moved back by as much, so a note at
        sample s sounds at sample s of the result. Off: notes at their own time, the output as it
        came, the latency still in it. */
    bool compensateLatency = true;
};

/** Renders a processor the way a host would: prepare, then blocks with the MIDI events that fall
    in each, under a simulated play head. Events carry absolute sample positions on the song's
    timeline; the result holds settings.numSamples samples from song sample 0. Message thread. */
juce::AudioBuffer<float> renderOffline (juce::AudioProcessor& processor, const juce::MidiBuffer& events, const RenderSettings& settings);
} // namespace td

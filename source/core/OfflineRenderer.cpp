#include "OfflineRenderer.h"

namespace td
{
juce::Optional<juce::AudioPlayHead::PositionInfo> SimulatedPlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (tempoBpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
    if (playFromQuarters.has_value())
    {
        const double quarters = *playFromQuarters + static_cast<double> (samplePosition) / sampleRate * tempoBpm / 60.0;
        info.setPpqPosition (quarters);
        info.setIsPlaying (true);
    }
    return info;
}

juce::AudioBuffer<float> renderOffline (juce::AudioProcessor& processor, const juce::MidiBuffer& events, const RenderSettings& settings)
{
    SimulatedPlayHead playHead;
    playHead.sampleRate = settings.sampleRate;
    playHead.tempoBpm = settings.tempoBpm;
    playHead.numerator = settings.numerator;
    playHead.playFromQuarters = settings.playFromQuarters;

    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    processor.prepareToPlay (settings.sampleRate, settings.blockSize);

    // The latency a compensating host reads the processor's output that much later by: it hands over
    // the note of song sample s at rendered sample s, while the play head already stands at song
    // sample s - latency, and rendered sample r becomes song sample r - latency.
    const int64_t latency = settings.compensateLatency ? std::max (0, processor.getLatencySamples()) : 0;
    const int64_t renderedLength = settings.numSamples + latency;

    const int numChannels = std::max (2, processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (2, static_cast<int> (settings.numSamples));
    juce::AudioBuffer<float> block (numChannels, settings.blockSize);
    juce::MidiBuffer blockMidi;

    for (int64_t start = 0; start < renderedLength; start += settings.blockSize)
    {
        const auto length = static_cast<int> (std::min<int64_t> (settings.blockSize, renderedLength - start));
        playHead.samplePosition = start - latency;

        blockMidi.clear();
        for (const auto metadata : events)
            if (metadata.samplePosition >= start && metadata.samplePosition < start + length)
                blockMidi.addEvent (metadata.getMessage(), static_cast<int> (metadata.samplePosition - start));

        block.setSize (numChannels, length, false, false, true);
        processor.processBlock (block, blockMidi);

        const auto skipped = static_cast<int> (std::clamp<int64_t> (latency - start, 0, length));
        if (skipped < length)
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, static_cast<int> (start + skipped - latency), block, std::min (c, numChannels - 1), skipped, length - skipped);
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return output;
}
} // namespace td

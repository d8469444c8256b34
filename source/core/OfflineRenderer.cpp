/*
 * Runs an audio processor over a stretch of song without a host and gathers two channels of its
 * output in one buffer. renderOffline moves the play head, picks the block's events, lets the
 * processor render, drops the latency at the front and appends the rest to the output. A
 * QuietEndDetector, when asked for, reads each stretch just appended and can end the loop early.
 * Its count of quiet samples carries over between calls, so the stretches must arrive in order and
 * without gaps.
 */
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
        // At 48000 Hz and 120 bpm, sample 24000 is 0.5 s and so one quarter past the start. Under
        // latency compensation the first positions are negative and lie before it.
        const double quarters = *playFromQuarters + static_cast<double> (samplePosition) / sampleRate * tempoBpm / 60.0;
        info.setPpqPosition (quarters);
        info.setIsPlaying (true);
    }
    return info;
}

// The floor of -1000 dB matters: with JUCE's default of -100 dB, a level of -100 would become a
// gain of 0, and no magnitude is below 0.
QuietEndDetector::QuietEndDetector (const QuietEnd& rule, double sampleRate)
    : threshold (static_cast<float> (juce::Decibels::decibelsToGain (rule.levelDb, -1000.0))),
      holdSamples (std::max<int64_t> (1, static_cast<int64_t> (std::llround (rule.holdSeconds * sampleRate)))),
      notBefore (std::max<int64_t> (0, rule.notBeforeSample))
{
}

std::optional<int64_t> QuietEndDetector::feed (const juce::AudioBuffer<float>& audio, int firstSample, int numSamples, int64_t position)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const int64_t at = position + i;
        if (at < notBefore)
            continue;
        bool quiet = true;
        for (int c = 0; c < audio.getNumChannels() && quiet; ++c)
            quiet = std::abs (audio.getSample (c, firstSample + i)) < threshold;
        quietRun = quiet ? quietRun + 1 : 0;
        // With notBefore 1000, a hold of 2400 and silence throughout, the run is full at sample
        // 3399 and the length returned is 3400.
        if (quietRun >= holdSamples)
            return at + 1;
    }
    return std::nullopt;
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
    // Output sample o is song sample o - leadIn: the lead-in keeps rendered samples [latency - leadIn, latency).
    const int64_t leadIn = settings.keepLeadIn ? latency : 0;

    const int numChannels = std::max (2, processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (2, static_cast<int> (settings.numSamples + leadIn));
    juce::AudioBuffer<float> block (numChannels, settings.blockSize);
    juce::MidiBuffer blockMidi;
    std::optional<QuietEndDetector> quietEnd;
    if (settings.quietEnd.has_value())
        quietEnd.emplace (*settings.quietEnd, settings.sampleRate);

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

        // With a latency of 700, no lead-in and blocks of 512, the first block is skipped whole,
        // the second loses 188 samples and lands at output sample 0, and later ones lose nothing.
        const auto skipped = static_cast<int> (std::clamp<int64_t> (latency - leadIn - start, 0, length));
        if (skipped < length)
        {
            const auto written = start + skipped - latency + leadIn;
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, static_cast<int> (written), block, std::min (c, numChannels - 1), skipped, length - skipped);

            // The detector works in song samples, as notBeforeSample does, so the lead-in is taken
            // off the position here and added back to the length.
            if (quietEnd.has_value())
                if (const auto end = quietEnd->feed (output, static_cast<int> (written), length - skipped, written - leadIn))
                {
                    output.setSize (2, static_cast<int> (*end + leadIn), true, false, true);
                    break;
                }
        }
    }

    processor.releaseResources();
    // The play head is a local, so the processor must not keep a pointer to it after the return.
    processor.setPlayHead (nullptr);
    return output;
}
} // namespace td

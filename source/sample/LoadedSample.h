#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace td
{
/** The graft sample: a mono, at most 3-second copy of the user's audio at the engine's rate, with
    its analysis. Made on the message thread (or in prepareToPlay), shared by std::shared_ptr and
    never changed once published, except for the encoded-data cache. */
struct LoadedSample
{
    static constexpr double maxSeconds = 3.0;

    juce::AudioBuffer<float> audio; ///< one channel
    double sampleRate = 48000.0;    ///< Hz, the rate the audio is stored at
    float detectedPitchHz = 0.0f;   ///< 0 when no clear pitch was found or none was measured
    juce::String path;              ///< full path of the source file, or the name restored from a state
    bool truncated = false;         ///< the source was longer than 3 s and was cut

    /** Base64 of audio file data: the data the record was decoded from (when not truncated) or
        the WAV made by encodeSampleData. Empty until one exists. Message thread only. */
    mutable juce::String encodedData;

    int getNumFrames() const noexcept { return audio.getNumSamples(); }
};
} // namespace td

#pragma once

#include "params/InputBudgets.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <mutex>

namespace td
{
/** The Base64 audio-file text kept with a sample record so a state save encodes it only once.
    Filled by state saves on the message thread and by re-preparation inside prepareToPlay, which
    a host may run at the same time; hence the lock. Never touched by processBlock. */
class EncodedDataCache
{
public:
    juce::String get() const
    {
        const std::scoped_lock lock (mutex);
        return text;
    }

    void set (const juce::String& newText)
    {
        const std::scoped_lock lock (mutex);
        text = newText;
    }

private:
    mutable std::mutex mutex;
    juce::String text;
};

/** The graft sample: a mono, at most 3-second copy of the user's audio at the engine's rate, with
    its analysis. Made on the message thread (or in prepareToPlay), shared by std::shared_ptr and
    never changed once published, except for the encoded-data cache. */
struct LoadedSample
{
    static constexpr double maxSeconds = budget::maxSampleSeconds;

    juce::AudioBuffer<float> audio; ///< one channel
    double sampleRate = 48000.0;    ///< Hz, the rate the audio is stored at
    float detectedPitchHz = 0.0f;   ///< 0 when no clear pitch was found or none was measured
    juce::String path;              ///< full path of the source file, or the name restored from a state
    bool truncated = false;         ///< the source was longer than 3 s and was cut

    /** Base64 of audio file data: the data the record was decoded from (when not truncated) or
        the WAV made by encodeSampleData. Empty until one exists. */
    mutable EncodedDataCache encodedData;

    int getNumFrames() const noexcept { return audio.getNumChannels() > 0 ? audio.getNumSamples() : 0; }
};
} // namespace td

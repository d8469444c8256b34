#pragma once

#include "LoadedSample.h"

namespace td
{
/** The sample's audio as Base64 text of a 16-bit, 48 kHz mono WAV file (at most 3 s), for saved
    states. The text is cached in the record, so a record is encoded once. Message thread (or
    prepareToPlay); never the audio callback. */
struct SampleEncoder
{
    static constexpr double storedRate = 48000.0;
    static constexpr int storedBits = 16;
    static constexpr int maxStoredFrames = 144000; ///< 3 s at 48 kHz

    /** The record's cached text, or a freshly encoded WAV (then cached); empty when the record has
        no audio or no writer could be made. */
    static juce::String encode (const LoadedSample& record);
};

inline juce::String encodeSampleData (const LoadedSample& record)
{
    return SampleEncoder::encode (record);
}
} // namespace td

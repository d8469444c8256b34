#pragma once

#include "LoadedSample.h"
#include "SampleFileScan.h"
#include "params/InputBudgets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace td
{
/** Turns audio files, or the audio data kept in a saved state, into sample records at a target
    rate. Message thread, or inside prepareToPlay; never the audio callback. Every failure gives no
    record and leaves nothing half-made. */
struct SampleLoader
{
    static constexpr double maxSampleRate = budget::maxSampleRate;

    /** Extra zero frames after the source when resampling, so the interpolator runs out smoothly. */
    static constexpr int resampleTailFrames = 16;

    /** Reads the first 3 s of any format the framework's basic set accepts for the file's extension,
        mixed to mono and resampled to targetRate, and detects its pitch from startMs on. The file's
        bytes pass scanSampleBytes first; the readers see only what it lets them. Never throws;
        why, when given, says why there is no record. */
    static std::shared_ptr<LoadedSample> loadFromFile (const juce::File& file, double targetRate, float startMs, SampleRefusal* why = nullptr);

    /** Decodes Base64 audio-file text (any basic format; blanks and line breaks skipped, missing
        padding supplied: decodeBase64) into a record at targetRate; the pitch is taken as given,
        not measured. The text becomes the record's encoded data only while it already is what
        encodeSampleData would write (a 16-bit mono 48 kHz WAV of at most 3 s, nothing else in
        it); any other data is re-encoded so on the next save. Never throws. */
    static std::shared_ptr<LoadedSample> loadFromData (const juce::String& base64, double targetRate, float detectedPitchHz,
                                                       SampleRefusal* why = nullptr);

    /** The bytes of Base64 text, skipping blanks and line breaks and supplying missing "="
        padding; nothing when any other character is not of the alphabet, or over the budget. */
    static std::optional<juce::MemoryBlock> decodeBase64 (const juce::String& text);

    /** The first 3 s of a reader's audio, mono, at targetRate; path empty, pitch 0. Values that are
        not finite read as silence (also after resampling); a source holding a value beyond
        budget::maxSampleMagnitude is refused (outOfRange). sourceBytes, when known (>= 0), is the
        size of the file or data the reader reads: an uncompressed reader is never asked for more
        frames than those bytes can hold, so a header that claims more costs nothing. Readers of
        more than maxChannels channels are refused. */
    static std::shared_ptr<LoadedSample> makeFromReader (juce::AudioFormatReader& reader, double targetRate, juce::int64 sourceBytes = -1,
                                                         SampleRefusal* why = nullptr);

    static constexpr int maxChannels = budget::maxSampleChannels;

    /** A copy of a record for a new engine rate: from its file when the path names one, else from
        its encoded audio; keeps the path, detected pitch and truncated flag. Nothing on failure;
        never throws. */
    static std::shared_ptr<LoadedSample> prepareForRate (const LoadedSample& record, double targetRate);

    /** Resamples mono frames from one rate to another with a fresh Lagrange interpolator: the
        source followed by resampleTailFrames zeros, ceil (numFrames x to / from) frames out, at
        most maxOutputFrames. */
    static juce::AudioBuffer<float> resample (const float* source, int numFrames, double fromRate, double toRate, int maxOutputFrames);

private:
    /** loadFromFile without the pitch measurement (pitch 0); may throw (std::bad_alloc). */
    static std::shared_ptr<LoadedSample> readFile (const juce::File& file, double targetRate, SampleRefusal& why);

    /** loadFromData; may throw (std::bad_alloc). */
    static std::shared_ptr<LoadedSample> readData (const juce::String& base64, double targetRate, float detectedPitchHz, SampleRefusal& why);
};

// The names the rest of the program uses.
inline std::shared_ptr<LoadedSample> loadSampleFromFile (const juce::File& file, double targetRate, float startMs)
{
    return SampleLoader::loadFromFile (file, targetRate, startMs);
}

inline std::shared_ptr<LoadedSample> loadSampleFromData (const juce::String& base64, double targetRate, float detectedPitchHz)
{
    return SampleLoader::loadFromData (base64, targetRate, detectedPitchHz);
}

inline std::shared_ptr<LoadedSample> makeLoadedSample (juce::AudioFormatReader& reader, double targetRate)
{
    return SampleLoader::makeFromReader (reader, targetRate);
}
} // namespace td

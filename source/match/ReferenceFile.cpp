/*
 * Loads a file through the sample loader, takes channel 0 as the mono signal, then opens the file
 * again just for its header's rate and channel count.
 */
#include "ReferenceFile.h"

#include "KickAnalysis.h"
#include "sample/SampleFileScan.h"
#include "sample/SampleLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace td::match
{
// A 44.1 kHz file gives 22050 Hz; a 96 kHz one stops at 24000 Hz, as samples at 48 kHz hold
// nothing higher.
double ReferenceAudio::bandwidthHz() const noexcept
{
    return std::min (0.5 * sourceRate, 0.5 * analysisRate);
}

std::variant<ReferenceAudio, std::string> readReferenceFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::string ("no file at ") + file.getFullPathName().toStdString();
    SampleRefusal why = SampleRefusal::none;
    const auto record = SampleLoader::loadFromFile (file, analysisRate, 0.0f, &why);
    if (record == nullptr || record->getNumFrames() <= 0)
        return std::string (describe (why)) + ": " + file.getFullPathName().toStdString();

    ReferenceAudio reference;
    reference.truncated = record->truncated;
    const float* mono = record->audio.getReadPointer (0);
    // Copied, because the pointer is good only while record lives.
    reference.samples.assign (mono, mono + record->getNumFrames());

    // The loader has measured the file against its budgets; its header now tells the rate and
    // channels the audio came with.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // If no reader opens, the defaults of 48000 Hz and one channel stay and the read still
    // succeeds.
    if (const std::unique_ptr<juce::AudioFormatReader> header (formats.createReaderFor (file)); header != nullptr)
    {
        reference.sourceRate = header->sampleRate;
        reference.sourceChannels = static_cast<int> (header->numChannels);
    }
    return reference;
}
} // namespace td::match

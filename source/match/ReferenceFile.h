#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <variant>
#include <vector>

/** The JUCE edge of MATCH: a reference kick read from an audio file, the way a graft sample is
    read (the same formats, budgets and 3 s limit), mixed to mono and resampled to 48 kHz. Built
    into the plug-in's library, not the plain matcher. Any thread but the audio thread. */
namespace td::match
{
struct ReferenceAudio
{
    std::vector<float> samples; ///< mono, 48 kHz, at most 3 s
    double sourceRate = 48000.0;
    int sourceChannels = 1;
    bool truncated = false; ///< the file was longer than 3 s

    /** What the file can hold: half its rate, at most half the analysis rate. */
    double bandwidthHz() const noexcept;
};

/** The reference, or the reason the file cannot be one. */
std::variant<ReferenceAudio, std::string> readReferenceFile (const juce::File& file);
} // namespace td::match

#pragma once

#include "core/ThudsmithAudioProcessor.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

/** Helpers the processor-level tests share. Message thread. */
namespace tdtest
{
/** Sets a parameter to a plain value in its own units, as a host automation would. */
inline void set (ThudsmithAudioProcessor& processor, td::params::Handle parameter, float plain)
{
    auto& p = processor.getParameterObject (parameter);
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}

/** The same by an ID read at run time; an ID the table does not know fails the test. */
inline void set (ThudsmithAudioProcessor& processor, const juce::String& id, float plain)
{
    const auto parameter = td::params::find (id.toStdString());
    ASSERT_TRUE (parameter.has_value()) << id;
    set (processor, *parameter, plain);
}

inline void set (ThudsmithAudioProcessor& processor, const char* id, float plain)
{
    set (processor, juce::String (id), plain);
}

/** A host's play head that the test sets up and moves: tempo, time signature, song position and
    whether the transport plays. Without a position the processor sees a stopped transport. */
struct FakePlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    bool playing = false;
    double quarters = 0.0;
    bool hasPosition = true;            ///< false: no song position at all, only the tempo
    int numerator = 0, denominator = 0; ///< 0: no time signature
    mutable int reads = 0;              ///< how often the processor asked

    juce::Optional<PositionInfo> getPosition() const override
    {
        ++reads;
        PositionInfo info;
        info.setBpm (bpm);
        if (numerator > 0)
            info.setTimeSignature (TimeSignature { numerator, denominator });
        if (hasPosition)
        {
            info.setPpqPosition (quarters);
            info.setIsPlaying (playing);
        }
        return info;
    }
};
} // namespace tdtest

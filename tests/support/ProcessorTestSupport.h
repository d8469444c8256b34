#pragma once

#include "core/ThudsmithAudioProcessor.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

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

inline void set (ThudsmithAudioProcessor& processor, const char* id, float plain) { set (processor, juce::String (id), plain); }
} // namespace tdtest

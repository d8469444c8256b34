#pragma once

#include "SampleFileScan.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>

namespace td
{
/** Embedded sample data from a restored state that could not be made into a sample: the text
    exactly as it came, with the name and pitch stored beside it, and why it did not read. The
    instrument plays without a sample, and the next save writes the text back, so a project never
    loses audio this build cannot read. */
struct UnreadSample
{
    juce::String data; ///< the "sampleData" text as restored, never rewritten
    juce::String name; ///< the sample's bare file name
    double pitchHz = 0.0;
    SampleRefusal reason = SampleRefusal::unreadable;
};

/** The processor's one unread sample, if any. Set by a state restore, cleared whenever a sample is
    installed or removed; read by state saves and the editor. Message thread, though a host may save
    the state from another thread; hence the lock. Never touched by processBlock. */
class UnreadSampleSlot
{
public:
    std::optional<UnreadSample> get() const
    {
        const std::scoped_lock lock (mutex);
        return held;
    }

    void set (std::optional<UnreadSample> sample)
    {
        const std::scoped_lock lock (mutex);
        held = std::move (sample);
    }

    /** Why the held sample did not read, without copying its text; nothing when none is held. */
    std::optional<SampleRefusal> reason() const
    {
        const std::scoped_lock lock (mutex);
        return held.has_value() ? std::optional<SampleRefusal> (held->reason) : std::nullopt;
    }

private:
    mutable std::mutex mutex;
    std::optional<UnreadSample> held;
};
} // namespace td

#pragma once

#include "LoadedSample.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace td
{
/** Hands sample records from the message thread to the audio thread and makes sure the audio
    thread never frees one. The current record sits in an atomic shared pointer; a replaced record
    moves to a graveyard that keeps a reference to it until that reference is the last one, and is
    then released here, on the message thread, by publish() or by a 500 ms timer. So whatever
    copies the audio thread holds (its per-block copy, the voices' slots), dropping them only ever
    lowers a count the graveyard still holds. */
class SamplePublisher
{
public:
    static constexpr int collectIntervalMs = 500;

    SamplePublisher();
    ~SamplePublisher();

    /** Message thread (or prepareToPlay): makes record (or none) the current sample. */
    void publish (std::shared_ptr<const LoadedSample> record);

    /** Message thread (or prepareToPlay): publishes replacement only while expected is still the
        current sample, so a record rebuilt from an old one never overwrites a newer choice.
        Returns whether it did. */
    bool replace (const std::shared_ptr<const LoadedSample>& expected, std::shared_ptr<const LoadedSample> replacement);

    /** Any thread, the audio thread included: a copy of the current record. Takes no lock beyond
        the standard library's brief spin on the pointer and never allocates. */
    std::shared_ptr<const LoadedSample> current() const noexcept { return currentRecord.load (std::memory_order_acquire); }

    /** Message thread: releases every replaced record nothing else refers to any more; stops the
        timer once the graveyard is empty. The timer calls this; tests may too. */
    void collect();

    /** Message thread: the number of replaced records still waiting for their last user. */
    size_t getGraveyardSize() const;

    /** Message thread: the release timer is running. */
    bool isCollecting() const { return timer.isTimerRunning(); }

private:
    void retire (std::shared_ptr<const LoadedSample> old);
    void collectLocked();

    struct CollectTimer final : juce::Timer
    {
        explicit CollectTimer (SamplePublisher& p)
            : owner (p)
        {
        }
        void timerCallback() override { owner.collect(); }
        SamplePublisher& owner;
    };

    std::atomic<std::shared_ptr<const LoadedSample>> currentRecord;
    std::vector<std::shared_ptr<const LoadedSample>> graveyard;
    mutable std::mutex graveyardLock; ///< one publication or collection at a time; never the audio thread
    CollectTimer timer { *this };

    JUCE_DECLARE_NON_COPYABLE (SamplePublisher)
};
} // namespace td

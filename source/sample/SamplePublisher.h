#pragma once

#include "LoadedSample.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace td
{
/** Hands sample records from the message thread to the audio thread and makes sure the audio
    thread never frees one, never waits for one and never touches a reference count.

    Every publication is a slot: the record (or none) and a generation number, counting up. The
    current slot sits behind a plain atomic pointer that the audio thread loads once per block. A
    replaced slot moves to a graveyard; the audio thread stores, every block, the oldest generation
    it may still read (its block's own slot and those of the voices still sounding), and the message
    thread frees a buried slot only once that counter has passed it. So a record lives on for as
    long as a block or a voice can read it, and is released here, on the message thread, by
    publish() or by a 500 ms timer. */
class SamplePublisher
{
public:
    static constexpr int collectIntervalMs = 500;

    /** What the audio thread reads for a block: the record (nullptr for none) and its generation. */
    struct AudioView
    {
        const LoadedSample* record = nullptr;
        uint64_t generation = 0;
    };

    SamplePublisher();
    ~SamplePublisher();

    /** Message thread: makes record (or none) the current sample and releases what it may. */
    void publish (std::shared_ptr<const LoadedSample> record);

    /** Message thread (or prepareToPlay): publishes replacement only while expected is still the
        current sample, so a record rebuilt from an old one never overwrites a newer choice.
        Returns whether it did. */
    bool replace (const std::shared_ptr<const LoadedSample>& expected, std::shared_ptr<const LoadedSample> replacement);

    /** Any thread but the audio thread: a counted copy of the current record. Takes the
        publication lock. */
    std::shared_ptr<const LoadedSample> current() const;

    /** Audio thread, once per block: the current slot, with one atomic load. The record stays
        valid at least until the next call of usingGenerationsFrom() with a later generation. */
    AudioView viewForAudio() const noexcept
    {
        const Slot* slot = currentSlot.load (std::memory_order_acquire);
        return { slot->record.get(), slot->generation };
    }

    /** Audio thread, once per block after viewForAudio(): from now on it reads no record of a
        generation below oldest. One atomic store; the reads before it happen before any release
        it allows. */
    void usingGenerationsFrom (uint64_t oldest) noexcept { oldestInUse.store (oldest, std::memory_order_release); }

    /** prepareToPlay, after the engine has let its voices go: the audio thread reads nothing but
        the current sample any more, so everything buried may go at the next collection. */
    void audioThreadReleasedAll() noexcept;

    /** Message thread: releases every replaced record the audio thread has shown it is past; stops
        the timer once the graveyard is empty. The timer calls this; tests may too. */
    void collect();

    /** Message thread: the number of replaced records still waiting for the audio thread. */
    size_t getGraveyardSize() const;

    /** Message thread: the release timer is running. */
    bool isCollecting() const { return timer.isTimerRunning(); }

private:
    struct Slot
    {
        std::shared_ptr<const LoadedSample> record;
        uint64_t generation = 0;
    };

    void publishLocked (std::shared_ptr<const LoadedSample> record);
    void collectLocked();
    void scheduleCollectionLocked();

    struct CollectTimer final : juce::Timer
    {
        explicit CollectTimer (SamplePublisher& p)
            : owner (p)
        {
        }
        void timerCallback() override { owner.collect(); }
        SamplePublisher& owner;
    };

    std::unique_ptr<Slot> currentOwner;      ///< the slot behind currentSlot; message thread
    std::atomic<const Slot*> currentSlot;    ///< read by the audio thread
    std::atomic<uint64_t> oldestInUse { 0 }; ///< written by the audio thread, read here
    std::vector<std::unique_ptr<Slot>> graveyard;
    uint64_t nextGeneration = 1;
    mutable std::mutex publicationLock; ///< one publication or collection at a time; never the audio thread
    CollectTimer timer { *this };

    static_assert (std::atomic<const Slot*>::is_always_lock_free);
    static_assert (std::atomic<uint64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (SamplePublisher)
};
} // namespace td

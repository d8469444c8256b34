#include "SamplePublisher.h"

#include <algorithm>
#include <utility>

namespace td
{
SamplePublisher::SamplePublisher()
    : currentOwner (std::make_unique<Slot>()),
      currentSlot (currentOwner.get())
{
    // Generation 0 is the empty slot the audio thread may read before anything is published.
}

SamplePublisher::~SamplePublisher()
{
    timer.stopTimer();
}

void SamplePublisher::publish (std::shared_ptr<const LoadedSample> record)
{
    const std::scoped_lock lock (publicationLock);
    // Publishing the current record again changes nothing: no second slot, nothing buried.
    if (record != currentOwner->record)
        publishLocked (std::move (record));
    collectLocked();
}

bool SamplePublisher::replace (const std::shared_ptr<const LoadedSample>& expected, std::shared_ptr<const LoadedSample> replacement)
{
    const std::scoped_lock lock (publicationLock);
    if (currentOwner->record != expected)
        return false;
    if (replacement != expected)
        publishLocked (std::move (replacement));
    // Called from prepareToPlay, maybe on the audio thread: the timer releases, not this call.
    scheduleCollectionLocked();
    return true;
}

void SamplePublisher::publishLocked (std::shared_ptr<const LoadedSample> record)
{
    auto slot = std::make_unique<Slot>();
    slot->record = std::move (record);
    slot->generation = nextGeneration++;
    // The release store makes the record's frames visible before the pointer to them.
    currentSlot.store (slot.get(), std::memory_order_release);
    graveyard.push_back (std::exchange (currentOwner, std::move (slot)));
}

std::shared_ptr<const LoadedSample> SamplePublisher::current() const
{
    const std::scoped_lock lock (publicationLock);
    return currentOwner->record;
}

void SamplePublisher::audioThreadReleasedAll() noexcept
{
    // Like a block that holds nothing but the current slot: the next block can only load that one
    // or a newer one. No lock and no release here; the timer or the next publication releases.
    usingGenerationsFrom (viewForAudio().generation);
}

void SamplePublisher::collect()
{
    const std::scoped_lock lock (publicationLock);
    collectLocked();
}

void SamplePublisher::collectLocked()
{
    // The audio thread's counter only rises, and it never stores a generation above one it can
    // still read: a block that loaded a slot stores at most that slot's generation, and until it
    // does, the counter still holds the previous block's, which is lower still.
    const uint64_t oldest = oldestInUse.load (std::memory_order_acquire);
    std::erase_if (graveyard, [oldest] (const std::unique_ptr<Slot>& slot) { return slot->generation < oldest; });
    scheduleCollectionLocked();
}

void SamplePublisher::scheduleCollectionLocked()
{
    if (graveyard.empty())
        timer.stopTimer();
    else if (! timer.isTimerRunning())
        timer.startTimer (collectIntervalMs);
}

size_t SamplePublisher::getGraveyardSize() const
{
    const std::scoped_lock lock (publicationLock);
    return graveyard.size();
}
} // namespace td

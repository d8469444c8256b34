#include "SamplePublisher.h"

#include <algorithm>

namespace td
{
SamplePublisher::SamplePublisher() = default;

SamplePublisher::~SamplePublisher()
{
    timer.stopTimer();
}

void SamplePublisher::publish (std::shared_ptr<const LoadedSample> record)
{
    const std::scoped_lock lock (graveyardLock);
    retire (currentRecord.exchange (std::move (record), std::memory_order_acq_rel));
    collectLocked();
}

bool SamplePublisher::replace (const std::shared_ptr<const LoadedSample>& expected, std::shared_ptr<const LoadedSample> replacement)
{
    const std::scoped_lock lock (graveyardLock);
    auto old = expected;
    if (! currentRecord.compare_exchange_strong (old, std::move (replacement), std::memory_order_acq_rel))
        return false;
    retire (std::move (old));
    collectLocked();
    return true;
}

void SamplePublisher::retire (std::shared_ptr<const LoadedSample> old)
{
    if (old == nullptr)
        return;
    // Publishing the current record again must not bury it: a second graveyard entry would keep
    // its count above one for ever.
    if (old == currentRecord.load (std::memory_order_acquire))
        return;
    if (std::find (graveyard.begin(), graveyard.end(), old) != graveyard.end())
        return;
    graveyard.push_back (std::move (old));
}

void SamplePublisher::collect()
{
    const std::scoped_lock lock (graveyardLock);
    collectLocked();
}

void SamplePublisher::collectLocked()
{
    const auto unused = [] (const std::shared_ptr<const LoadedSample>& record)
    {
        if (record.use_count() != 1)
            return false;
        // Pairs with the release of the last other owner, so its reads of the frames happen before
        // the frames are freed here.
        std::atomic_thread_fence (std::memory_order_acquire);
        return true;
    };
    graveyard.erase (std::remove_if (graveyard.begin(), graveyard.end(), unused), graveyard.end());

    if (graveyard.empty())
        timer.stopTimer();
    else if (! timer.isTimerRunning())
        timer.startTimer (collectIntervalMs);
}

size_t SamplePublisher::getGraveyardSize() const
{
    const std::scoped_lock lock (graveyardLock);
    return graveyard.size();
}
} // namespace td

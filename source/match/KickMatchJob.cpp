/*
 * Runs one file match on a worker thread and hands the result back through a locked slot. start()
 * clears the slot and the flags before it launches the worker; the worker fills the slot and only
 * then clears running, which is what lets takeResult() collect it. A refusal travels the same way
 * as an outcome.
 */
#include "KickMatchJob.h"

#include "ReferenceFile.h"

namespace td::match
{
KickMatchJob::~KickMatchJob()
{
    // Destroying a thread that is still joinable would end the program.
    cancel();
}

bool KickMatchJob::start (const juce::File& file, const snapshot::ParameterValues& base, uint64_t seed)
{
    if (isRunning())
        return false;
    // A worker that has finished stays joinable until joined, and assigning a new thread over it
    // would terminate.
    join();
    {
        const std::scoped_lock lock (resultLock);
        finished.reset();
    }
    // Cleared only after the join, so an earlier cancel() cannot stop the new match.
    cancelRequested.store (false);
    fraction.store (0.0f);
    running.store (true, std::memory_order_release);
    worker = std::thread (
        [this, file, base, seed]
        {
            Result result;
            result.file = file;
            const auto read = readReferenceFile (file);
            if (const auto* problem = std::get_if<std::string> (&read))
                result.refusal = juce::String (*problem);
            else
            {
                const auto& reference = std::get<ReferenceAudio> (read);
                KickMatcher matcher;
                if (const auto refusal = matcher.setReference (reference.samples.data(), static_cast<int> (reference.samples.size()), analysisRate,
                                                               reference.bandwidthHz()))
                    result.refusal = juce::String (*refusal);
                else
                {
                    MatchSettings settings;
                    settings.base = base;
                    settings.seed = seed;
                    result.outcome = matcher.match (
                        settings, [this] (float f) { fraction.store (f, std::memory_order_relaxed); }, &cancelRequested);
                }
            }
            {
                const std::scoped_lock lock (resultLock);
                finished = std::move (result);
            }
            fraction.store (1.0f, std::memory_order_relaxed); // a search may end before its budget
            // Comes last: whoever reads false with acquire also sees the stored result.
            running.store (false, std::memory_order_release);
        });
    return true;
}

std::optional<KickMatchJob::Result> KickMatchJob::takeResult()
{
    if (isRunning())
        return std::nullopt;
    join();
    const std::scoped_lock lock (resultLock);
    auto result = std::move (finished);
    // Moving from an optional leaves it engaged, so without this a second call would return an
    // emptied result.
    finished.reset();
    return result;
}

void KickMatchJob::cancel()
{
    cancelRequested.store (true);
    join();
}

void KickMatchJob::join()
{
    if (worker.joinable())
        worker.join();
}
} // namespace td::match

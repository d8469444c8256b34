#pragma once

#include "KickMatcher.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace td::match
{
/** One match of a reference file against a base sound, on a worker thread of its own, for a user
    interface that must not wait: start() returns at once, progress() and takeResult() are polled
    (by a timer), cancel() or the destructor stop it within one render.

    start(), cancel(), takeResult() and the destructor: message thread. The worker reads the file,
    analyses it and searches; it touches nothing but its own copies. */
class KickMatchJob
{
public:
    struct Result
    {
        juce::File file;
        /** Empty when the match ran; otherwise why it could not (unreadable, silent ...). */
        juce::String refusal;
        MatchOutcome outcome;
    };

    KickMatchJob() = default;
    ~KickMatchJob();
    KickMatchJob (const KickMatchJob&) = delete;
    KickMatchJob& operator= (const KickMatchJob&) = delete;

    /** Starts matching file against base; false (and nothing starts) while another match runs. */
    bool start (const juce::File& file, const snapshot::ParameterValues& base, uint64_t seed = 1);

    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }

    /** 0..1 of the running match's renders. Any thread. */
    float progress() const noexcept { return fraction.load (std::memory_order_relaxed); }

    /** The finished match's result, once; none while it runs or after it was taken. */
    std::optional<Result> takeResult();

    /** Stops the running match (its result says cancelled) and waits for the worker. */
    void cancel();

private:
    void join();

    std::thread worker;
    std::atomic<bool> running { false };
    std::atomic<bool> cancelRequested { false };
    std::atomic<float> fraction { 0.0f };
    std::mutex resultLock;
    std::optional<Result> finished;
};
} // namespace td::match

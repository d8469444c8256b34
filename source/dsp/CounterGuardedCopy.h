#pragma once

namespace td
{
/** How often a reader copies again when the publisher moved the counter during its copy. */
inline constexpr int counterGuardedCopyAttempts = 3;

/** The one retry loop for copying what a publisher may overwrite while it is read, without a
    lock: read the counter, copy, read it again; the copy holds when the counter did not move.
    counterBefore and counterAfter carry the memory orders the caller's publisher needs (the
    publisher bumps the counter after each write). copy returns false when there is nothing to
    copy, which ends the attempts at once. Returns whether a steady copy was made. */
template <typename CounterBefore, typename Copy, typename CounterAfter>
bool copyWhileCounterHolds (CounterBefore&& counterBefore, Copy&& copy, CounterAfter&& counterAfter, int attempts = counterGuardedCopyAttempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto before = counterBefore();
        if (! copy())
            return false;
        if (counterAfter() == before)
            return true;
    }
    return false;
}
} // namespace td

#pragma once

#include <cstdint>

/** Counts heap allocations and lock or wait calls made by the current thread while a guard is
    alive. The interposed allocation and pthread functions live in RealtimeGuard.cpp, which only
    test binaries link. */
namespace td::test
{
struct RealtimeCounts
{
    int64_t allocations = 0;
    int64_t deallocations = 0;
    int64_t locks = 0;
    int64_t waits = 0;
    int64_t yields = 0; ///< sched_yield: the mark of a spin lock that gives way while it waits
};

class ScopedRealtimeGuard
{
public:
    ScopedRealtimeGuard();
    ~ScopedRealtimeGuard();
    ScopedRealtimeGuard (const ScopedRealtimeGuard&) = delete;
    ScopedRealtimeGuard& operator= (const ScopedRealtimeGuard&) = delete;

    RealtimeCounts counts() const;
};
} // namespace td::test

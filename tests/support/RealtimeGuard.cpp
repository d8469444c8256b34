/*
 * Replaces the process's allocation, lock, wait and yield functions with versions that count the
 * call and then forward it to the real implementation. A guard zeroes a per-thread record and sets
 * a per-thread flag; while the flag is set, each replaced function called on that thread adds to
 * the record, which counts() copies out. Lock and wait functions find their real counterpart
 * through dlsym, allocation functions through glibc's internal names. In a sanitizer build the
 * allocation part is left out, and hooks called by the sanitizer's allocator feed the same two
 * counting helpers.
 */
#include "RealtimeGuard.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

// Under AddressSanitizer or ThreadSanitizer every allocation must go through the sanitizer's
// allocator, so the allocation functions are not replaced; its allocation hooks count instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define THUDSMITH_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define THUDSMITH_SANITIZER_ALLOCATOR 1
    #endif
#endif
#ifndef THUDSMITH_SANITIZER_ALLOCATOR
    #define THUDSMITH_SANITIZER_ALLOCATOR 0
#endif

// glibc's own entry points, so the interposed functions below can forward without recursion.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
// Both are thread-local, so work on other threads during a guard is not counted, and counting
// needs no lock or atomic, which would itself disturb what is measured.
thread_local bool counting = false;
thread_local td::test::RealtimeCounts current;

inline void countAllocation() noexcept
{
    if (counting)
        ++current.allocations;
}

// Freeing or deleting null releases nothing, so it does not count.
inline void countDeallocation (const volatile void* p) noexcept
{
    if (counting && p != nullptr)
        ++current.deallocations;
}

template <typename Function>
Function next (const char* name) noexcept
{
    // RTLD_NEXT starts the search after the object that holds this code. A plain lookup would find
    // the replacement itself, and the call would recurse without end.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

namespace td::test
{
ScopedRealtimeGuard::ScopedRealtimeGuard()
{
    // Guards do not nest: a second one on the same thread clears the counts of the first, and its
    // end stops the counting for both.
    current = {};
    counting = true;
}

ScopedRealtimeGuard::~ScopedRealtimeGuard()
{
    counting = false;
}

RealtimeCounts ScopedRealtimeGuard::counts() const
{
    // Reads the calling thread's record, so call it on the thread that made the guard. The result
    // is a copy that later calls do not change.
    return current;
}
} // namespace td::test

#if THUDSMITH_SANITIZER_ALLOCATOR
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t), void (*) (const volatile void*));

namespace
{
void onAllocation (const volatile void*, size_t)
{
    countAllocation();
}
void onFree (const volatile void* p)
{
    countDeallocation (p);
}
// Initialising this constant is what installs the hooks, during static initialisation; the value
// itself is not read.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);
} // namespace
#endif

// C linkage gives the functions the exact symbol names that callers link against. With C++ name
// mangling they would replace nothing.
extern "C"
{
#if ! THUDSMITH_SANITIZER_ALLOCATOR
    void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        // One realloc counts as one allocation, even if the block stays in place or shrinks;
        // giving up the old block is not counted as a deallocation.
        countAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        countDeallocation (p);
        __libc_free (p);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }
#endif

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // Looked up on the first call and kept, so later calls skip dlsym.
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        if (counting)
            ++current.locks;
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        // The attempt counts, whether or not it gets the mutex.
        if (counting)
            ++current.locks;
        return real (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        if (counting)
            ++current.locks;
        return real (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        if (counting)
            ++current.locks;
        return real (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
        if (counting)
            ++current.waits;
        return real (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
    {
        static const auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> ("pthread_cond_timedwait");
        // Counted before the call, so a wait that ends by timeout counts like one that is
        // signalled.
        if (counting)
            ++current.waits;
        return real (condition, mutex, until);
    }

    int sched_yield()
    {
        static const auto real = next<int (*)()> ("sched_yield");
        if (counting)
            ++current.yields;
        return real();
    }

    int sem_wait (sem_t* semaphore)
    {
        static const auto real = next<int (*) (sem_t*)> ("sem_wait");
        if (counting)
            ++current.waits;
        return real (semaphore);
    }
}

#if ! THUDSMITH_SANITIZER_ALLOCATOR
// C++ allocations go through malloc above as well, but a library may bring its own operator new;
// replacing them here makes sure every one is seen.
void* operator new (size_t size)
{
    countAllocation();
    // Calling __libc_malloc rather than malloc keeps one new at one allocation; through the malloc
    // above it would count two. A size of 0 becomes 1, so a null result can only mean failure.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size)
{
    countAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    // Failure returns null here instead of throwing, yet the request has already been counted.
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

// The compiler picks this form for types aligned beyond the default, for example alignas (64)
// where the default is 16.
void* operator new (size_t size, std::align_val_t alignment)
{
    countAllocation();
    if (void* p = __libc_memalign (static_cast<size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size, std::align_val_t alignment)
{
    countAllocation();
    if (void* p = __libc_memalign (static_cast<size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    countDeallocation (p);
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    countDeallocation (p);
    __libc_free (p);
}
// The compiler may call the sized form for an ordinary delete. The size is not needed, as the
// allocator knows its own blocks.
void operator delete (void* p, size_t) noexcept
{
    countDeallocation (p);
    __libc_free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    countDeallocation (p);
    __libc_free (p);
}
// Blocks from __libc_memalign go back through __libc_free like others, so the alignment is
// ignored.
void operator delete (void* p, std::align_val_t) noexcept
{
    countDeallocation (p);
    __libc_free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    countDeallocation (p);
    __libc_free (p);
}
void operator delete (void* p, size_t, std::align_val_t) noexcept
{
    countDeallocation (p);
    __libc_free (p);
}
void operator delete[] (void* p, size_t, std::align_val_t) noexcept
{
    countDeallocation (p);
    __libc_free (p);
}
#endif

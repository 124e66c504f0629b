#pragma once

// Included by exactly one source file of a program (a test or a benchmark),
// which then carries the line
//     // mixora: no-unity-build
// It replaces the C library's allocation functions for the whole program:
// every allocation (operator new, Qt's containers, the C library's own
// callers) is counted for its thread in
// PerThreadCounts<HeapAllocationEvents> before the C library serves it.
// With MIXORA_COUNT_LOCK_EVENTS defined before the include it also replaces
// the C library's lock functions: every mutex and read-write lock
// acquisition that goes through them (CZonThreadMutex, std::mutex and
// std::shared_mutex, from this program and the libraries it loads; Qt's own
// mutexes do not) is counted in PerThreadCounts<LockEvents>, a try only
// when it succeeds. Nothing is replaced in sanitizer builds.

#include "ThreadEventCounts.h"

#include <cerrno>
#include <cstdlib>

#if !MIXORA_SANITIZED_RUNTIME
extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* block, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void __libc_free(void* block);

    void* malloc(size_t size)
    {
        thread_events::PerThreadCounts<thread_events::HeapAllocationEvents>::Count();
        return __libc_malloc(size);
    }
    void* calloc(size_t count, size_t size)
    {
        thread_events::PerThreadCounts<thread_events::HeapAllocationEvents>::Count();
        return __libc_calloc(count, size);
    }
    void* realloc(void* block, size_t size)
    {
        thread_events::PerThreadCounts<thread_events::HeapAllocationEvents>::Count();
        return __libc_realloc(block, size);
    }
    void* memalign(size_t alignment, size_t size)
    {
        thread_events::PerThreadCounts<thread_events::HeapAllocationEvents>::Count();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        thread_events::PerThreadCounts<thread_events::HeapAllocationEvents>::Count();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** block, size_t alignment, size_t size)
    {
        thread_events::PerThreadCounts<thread_events::HeapAllocationEvents>::Count();
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *block = p;
        return 0;
    }
    void free(void* block)
    {
        __libc_free(block);
    }
}

#ifdef MIXORA_COUNT_LOCK_EVENTS
#include <pthread.h>

// The C library's own entry points, under the names that it keeps for
// programs of its first x86-64 version (they are not declared in a header).
__asm__(".symver ThreadEventsMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver ThreadEventsMutexTryLock,__pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver ThreadEventsRwlockRdLock,__pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver ThreadEventsRwlockWrLock,__pthread_rwlock_wrlock@GLIBC_2.2.5");
__asm__(".symver ThreadEventsRwlockTryRdLock,__pthread_rwlock_tryrdlock@GLIBC_2.2.5");
__asm__(".symver ThreadEventsRwlockTryWrLock,__pthread_rwlock_trywrlock@GLIBC_2.2.5");
extern "C"
{
    int ThreadEventsMutexLock(pthread_mutex_t* mutex);
    int ThreadEventsMutexTryLock(pthread_mutex_t* mutex);
    int ThreadEventsRwlockRdLock(pthread_rwlock_t* lock);
    int ThreadEventsRwlockWrLock(pthread_rwlock_t* lock);
    int ThreadEventsRwlockTryRdLock(pthread_rwlock_t* lock);
    int ThreadEventsRwlockTryWrLock(pthread_rwlock_t* lock);

    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        thread_events::PerThreadCounts<thread_events::LockEvents>::Count();
        return ThreadEventsMutexLock(mutex);
    }
    int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
    {
        const int result = ThreadEventsMutexTryLock(mutex);
        if (result == 0)
            thread_events::PerThreadCounts<thread_events::LockEvents>::Count();
        return result;
    }
    int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
    {
        thread_events::PerThreadCounts<thread_events::LockEvents>::Count();
        return ThreadEventsRwlockRdLock(lock);
    }
    int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
    {
        thread_events::PerThreadCounts<thread_events::LockEvents>::Count();
        return ThreadEventsRwlockWrLock(lock);
    }
    int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) noexcept
    {
        const int result = ThreadEventsRwlockTryRdLock(lock);
        if (result == 0)
            thread_events::PerThreadCounts<thread_events::LockEvents>::Count();
        return result;
    }
    int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) noexcept
    {
        const int result = ThreadEventsRwlockTryWrLock(lock);
        if (result == 0)
            thread_events::PerThreadCounts<thread_events::LockEvents>::Count();
        return result;
    }
}
#endif
#endif

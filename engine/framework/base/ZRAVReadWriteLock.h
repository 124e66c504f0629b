#pragma once

// The hold discipline of a media buffer's memory: any number of shared holds
// or one exclusive owner. A shared hold may end on another thread than the
// one that took it, and the exclusive owner may lock again (every lock needs
// its own unlock). Shared holds wait only for an exclusive lock in force,
// never for each other; an exclusive lock waits until every shared hold has
// ended.
//
// Any thread may call any operation. Taking and ending holds that need no
// waiting is a few atomic operations on one word; only a thread that has to
// wait takes the mutex, and an unlock wakes waiters only when there are any.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class ZRAVReadWriteLock
{
public:
    ZRAVReadWriteLock() = default;
    ZRAVReadWriteLock(const ZRAVReadWriteLock&) = delete;
    ZRAVReadWriteLock& operator=(const ZRAVReadWriteLock&) = delete;

    // Takes one shared hold; waits while another thread holds the exclusive
    // lock. The exclusive owner itself is let through, so it cannot
    // deadlock on its own buffer.
    void LockShared();
    // Ends one shared hold, on any thread. An unlock without a hold is
    // ignored.
    void UnlockShared();

    // Takes the exclusive lock, waiting until no shared hold remains and no
    // other thread owns it. Recursive for the owning thread.
    void LockExclusive();
    // Takes the exclusive lock only when that needs no waiting.
    bool TryLockExclusive();
    // Ends one level of the exclusive lock. Ignored on a thread that does
    // not own it.
    void UnlockExclusive();

    // For diagnostics and tests.
    int32_t GetSharedCount() const;
    bool IsLockedExclusive() const;

private:
    // The state word: the exclusive bit and the number of shared holds.
    static constexpr uint32_t kExclusive = 0x80000000u;
    static constexpr uint32_t kSharedMask = 0x7FFFFFFFu;

    bool OwnedBy(std::thread::id self) const
    {
        return (m_state.load(std::memory_order_acquire) & kExclusive) != 0 &&
               m_owner.load(std::memory_order_relaxed) == self;
    }
    bool TryShared(std::thread::id self);
    bool TryExclusive(std::thread::id self);
    void WakeWaiters();

    std::atomic<uint32_t> m_state{0};
    std::atomic<std::thread::id> m_owner{std::thread::id()};
    // Levels of the exclusive lock; written by the owner only.
    int32_t m_depth = 0;
    std::atomic<int32_t> m_waiters{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

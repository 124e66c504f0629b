/*
 * Implements the lock on one 32-bit state word: the top bit marks the exclusive lock and the low
 * 31 bits count shared holds, with the owner's thread id kept beside it. Each operation first
 * tries compare-and-swap on the word; only a thread that has to wait takes the mutex, counts
 * itself in m_waiters and sleeps on the condition variable. Ending the last shared hold or the
 * exclusive lock calls WakeWaiters.
 */
#include "ZRAVReadWriteLock.h"

bool ZRAVReadWriteLock::TryShared(std::thread::id self)
{
    uint32_t state = m_state.load(std::memory_order_relaxed);
    for (;;)
    {
        // The exclusive owner is let through; anyone else waits for it.
        if ((state & kExclusive) != 0 && m_owner.load(std::memory_order_relaxed) != self)
            return false;
        // The owner adds a shared hold even under the exclusive bit: state kExclusive|0 becomes
        // kExclusive|1.
        if (m_state.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
}

bool ZRAVReadWriteLock::TryExclusive(std::thread::id self)
{
    uint32_t expected = 0;
    // Succeeds only from 0, so any shared hold, even one of the caller's own, keeps the exclusive
    // lock out.
    if (!m_state.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
    return true;
}

void ZRAVReadWriteLock::WakeWaiters()
{
    // A waiter counts itself before it looks at the state (both in one
    // total order with the change just made), so it either sees the change
    // or is counted here.
    if (m_waiters.load(std::memory_order_seq_cst) == 0)
        return;
    {
        // Taking and releasing the mutex means a waiter that saw the old state is already inside
        // wait, so the notify cannot fall between its failed try and its sleep.
        std::lock_guard<std::mutex> hold(m_mutex);
    }
    m_changed.notify_all();
}

void ZRAVReadWriteLock::LockShared()
{
    const std::thread::id self = std::this_thread::get_id();
    if (TryShared(self))
        return;
    std::unique_lock<std::mutex> hold(m_mutex);
    m_waiters.fetch_add(1, std::memory_order_seq_cst);
    while (!TryShared(self))
        m_changed.wait(hold);
    m_waiters.fetch_sub(1, std::memory_order_relaxed);
}

void ZRAVReadWriteLock::UnlockShared()
{
    uint32_t state = m_state.load(std::memory_order_relaxed);
    for (;;)
    {
        if ((state & kSharedMask) == 0)
            return;
        if (m_state.compare_exchange_weak(state, state - 1, std::memory_order_seq_cst, std::memory_order_relaxed))
            break;
    }
    // state holds the value from before the decrement, so 1 means this was the last shared hold.
    if ((state & kSharedMask) == 1)
        WakeWaiters();
}

void ZRAVReadWriteLock::LockExclusive()
{
    const std::thread::id self = std::this_thread::get_id();
    if (OwnedBy(self))
    {
        ++m_depth;
        return;
    }
    if (TryExclusive(self))
        return;
    std::unique_lock<std::mutex> hold(m_mutex);
    m_waiters.fetch_add(1, std::memory_order_seq_cst);
    while (!TryExclusive(self))
        m_changed.wait(hold);
    m_waiters.fetch_sub(1, std::memory_order_relaxed);
}

bool ZRAVReadWriteLock::TryLockExclusive()
{
    const std::thread::id self = std::this_thread::get_id();
    if (OwnedBy(self))
    {
        ++m_depth;
        return true;
    }
    return TryExclusive(self);
}

void ZRAVReadWriteLock::UnlockExclusive()
{
    if (!OwnedBy(std::this_thread::get_id()))
        return;
    if (--m_depth > 0)
        return;
    m_owner.store(std::thread::id(), std::memory_order_relaxed);
    // Shared holds the owner took meanwhile stay counted.
    m_state.fetch_and(kSharedMask, std::memory_order_seq_cst);
    WakeWaiters();
}

int32_t ZRAVReadWriteLock::GetSharedCount() const
{
    return static_cast<int32_t>(m_state.load(std::memory_order_acquire) & kSharedMask);
}

bool ZRAVReadWriteLock::IsLockedExclusive() const
{
    return (m_state.load(std::memory_order_acquire) & kExclusive) != 0;
}

#include "ZRAVReadWriteLock.h"

void ZRAVReadWriteLock::LockShared()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return ExclusiveFreeFor(self); });
    ++m_sharedCount;
}

void ZRAVReadWriteLock::UnlockShared()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sharedCount <= 0)
        return;
    if (--m_sharedCount == 0)
        m_changed.notify_all();
}

void ZRAVReadWriteLock::LockExclusive()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_exclusiveDepth > 0 && m_exclusiveOwner == self)
    {
        ++m_exclusiveDepth;
        return;
    }
    m_changed.wait(lock, [&] { return m_exclusiveDepth == 0 && m_sharedCount == 0; });
    m_exclusiveOwner = self;
    m_exclusiveDepth = 1;
}

bool ZRAVReadWriteLock::TryLockExclusive()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_exclusiveDepth > 0 && m_exclusiveOwner == self)
    {
        ++m_exclusiveDepth;
        return true;
    }
    if (m_exclusiveDepth != 0 || m_sharedCount != 0)
        return false;
    m_exclusiveOwner = self;
    m_exclusiveDepth = 1;
    return true;
}

void ZRAVReadWriteLock::UnlockExclusive()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_exclusiveDepth == 0 || m_exclusiveOwner != self)
        return;
    if (--m_exclusiveDepth == 0)
    {
        m_exclusiveOwner = std::thread::id();
        m_changed.notify_all();
    }
}

int32_t ZRAVReadWriteLock::GetSharedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sharedCount;
}

bool ZRAVReadWriteLock::IsLockedExclusive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exclusiveDepth > 0;
}

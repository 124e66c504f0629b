/*
 * Pairs a recursive mutex with a condition variable timed on the monotonic clock, and hands out
 * wake-ups as counted tokens. Wait registers the caller as a waiter and sleeps until a token
 * exists or the deadline passes. Signal adds a token only while waiters outnumber tokens.
 */
#include "ZonThreadSafeObject.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

CZonThreadCondition::CZonThreadCondition()
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (pthread_cond_init(&m_condition, &attr) != 0)
        abort();
    pthread_condattr_destroy(&attr);
}

CZonThreadCondition::~CZonThreadCondition()
{
    pthread_cond_destroy(&m_condition);
}

bool CZonThreadCondition::WaitUntil(pthread_mutex_t* mutex, const struct timespec* deadline)
{
    // Any result other than ETIMEDOUT counts as not timed out, a spurious wake-up included, and
    // the caller's loop then checks for a token.
    return pthread_cond_timedwait(&m_condition, mutex, deadline) != ETIMEDOUT;
}

void CZonThreadCondition::Wait(pthread_mutex_t* mutex)
{
    pthread_cond_wait(&m_condition, mutex);
}

void CZonThreadCondition::SignalOne()
{
    pthread_cond_signal(&m_condition);
}

void CZonThreadSafeObject::Lock()
{
    m_mutex.Lock();
}

void CZonThreadSafeObject::Unlock()
{
    m_mutex.Unlock();
}

bool CZonThreadSafeObject::Wait(const int64_t& milliseconds)
{
    const bool unlimited = milliseconds < 0;
    struct timespec deadline = {};
    if (!unlimited)
    {
        const uint32_t timeout = static_cast<uint32_t>(milliseconds);
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // E.g. 1500 ms adds 1 s and 500,000,000 ns. With tv_nsec at 700,000,000 the sum of
        // 1,200,000,000 carries into tv_sec and leaves 200,000,000, so timedwait gets a valid
        // timespec.
        deadline.tv_sec += static_cast<time_t>(timeout / 1000u);
        deadline.tv_nsec += static_cast<long>(timeout % 1000u) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }

    // Counted before sleeping so that Signal, which runs under the same mutex, sees this thread as
    // a waiter and may hand it a token.
    ++m_waiters;
    bool timedOut = false;
    while (m_wakeTokens == 0 && !timedOut)
    {
        if (unlimited)
            m_condition.Wait(m_mutex.NativeHandle());
        else
            timedOut = !m_condition.WaitUntil(m_mutex.NativeHandle(), &deadline);
    }
    --m_waiters;
    // A signal that arrived together with the time-out still counts.
    if (m_wakeTokens > 0)
    {
        --m_wakeTokens;
        return true;
    }
    return false;
}

void CZonThreadSafeObject::Signal()
{
    CZonThreadMutexLock lock(m_mutex);
    if (m_waiters > m_wakeTokens)
    {
        ++m_wakeTokens;
        m_condition.SignalOne();
    }
}

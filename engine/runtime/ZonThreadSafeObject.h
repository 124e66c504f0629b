#pragma once

// A recursive mutex paired with a condition variable.

#include "ZonThreadMutex.h"

#include <cstdint>
#include <pthread.h>

// The platform condition variable, timed on the monotonic clock so that a
// step of the wall clock neither stretches nor cuts a wait.
class CZonThreadCondition
{
public:
    CZonThreadCondition();
    virtual ~CZonThreadCondition();

    CZonThreadCondition(const CZonThreadCondition&) = delete;
    CZonThreadCondition& operator=(const CZonThreadCondition&) = delete;

    // Waits on the condition with the mutex locked once by the caller. Returns
    // false when the deadline (monotonic clock) passed; may wake spuriously.
    bool WaitUntil(pthread_mutex_t* mutex, const struct timespec* deadline);
    void Wait(pthread_mutex_t* mutex);
    void SignalOne();

private:
    pthread_cond_t m_condition;
};

class CZonThreadSafeObject
{
public:
    CZonThreadSafeObject() = default;
    virtual ~CZonThreadSafeObject() = default;

    CZonThreadSafeObject(const CZonThreadSafeObject&) = delete;
    CZonThreadSafeObject& operator=(const CZonThreadSafeObject&) = delete;

    virtual void Lock();
    virtual void Unlock();
    // Call with the mutex locked exactly once. Releases it, sleeps until
    // Signal wakes this thread or the time-out passes, and takes it again.
    // A negative count waits without limit; 0 and above are milliseconds
    // (as an unsigned 32-bit count). True when woken, false on time-out.
    virtual bool Wait(const int64_t& milliseconds);
    // Wakes one waiting thread; a signal with no waiter is lost. Any thread
    // may call, with or without the mutex.
    virtual void Signal();

private:
    CZonThreadMutex m_mutex;
    CZonThreadCondition m_condition;
    // Guarded by m_mutex. Signals are handed to waiters as tokens so that a
    // spurious wake-up is not taken for a signal, and a signal without a
    // waiter is dropped.
    int64_t m_waiters = 0;
    int64_t m_wakeTokens = 0;
};

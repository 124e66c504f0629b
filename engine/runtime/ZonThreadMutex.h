#pragma once

// The runtime's recursive mutex and its scoped holder. Every engine object
// that needs a lock holds one or more CZonThreadMutex members.

#include <pthread.h>

class CZonThreadMutex
{
public:
    CZonThreadMutex();
    virtual ~CZonThreadMutex();

    CZonThreadMutex(const CZonThreadMutex&) = delete;
    CZonThreadMutex& operator=(const CZonThreadMutex&) = delete;

    // Blocks until the calling thread owns the mutex. The owner may lock
    // again; every Lock needs its own Unlock.
    virtual void Lock();
    // Releases one level of ownership.
    virtual void Unlock();
    // Takes the mutex only when that needs no waiting (also when the calling
    // thread already owns it); never blocks.
    virtual bool TryLock();

    // The platform lock, for the condition variable of CZonThreadSafeObject.
    pthread_mutex_t* NativeHandle() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

// Locks a mutex for the lifetime of the holder.
class CZonThreadMutexLock
{
public:
    explicit CZonThreadMutexLock(CZonThreadMutex* mutex);
    explicit CZonThreadMutexLock(CZonThreadMutex& mutex) : CZonThreadMutexLock(&mutex) {}
    virtual ~CZonThreadMutexLock();

    CZonThreadMutexLock(const CZonThreadMutexLock&) = delete;
    CZonThreadMutexLock& operator=(const CZonThreadMutexLock&) = delete;

private:
    CZonThreadMutex* m_mutex;
    bool held;
};

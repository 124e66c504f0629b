/*
 * Wraps a recursive pthread mutex, which is made in the constructor and destroyed in the
 * destructor, together with a scoped holder that locks it when built and unlocks it when
 * destroyed. The holder's flag records whether it took the lock, so a holder given a null mutex
 * does nothing.
 */
#include "ZonThreadMutex.h"

#include <cstdlib>

CZonThreadMutex::CZonThreadMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(&m_mutex, &attr) != 0)
        abort(); // only fails for lack of resources; a lock that does not lock is worse
    pthread_mutexattr_destroy(&attr);
}

CZonThreadMutex::~CZonThreadMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void CZonThreadMutex::Lock()
{
    pthread_mutex_lock(&m_mutex);
}

void CZonThreadMutex::Unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

bool CZonThreadMutex::TryLock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

CZonThreadMutexLock::CZonThreadMutexLock(CZonThreadMutex* mutex) : m_mutex(mutex), held(false)
{
    if (m_mutex != nullptr)
    {
        m_mutex->Lock();
        held = true;
    }
}

CZonThreadMutexLock::~CZonThreadMutexLock()
{
    if (held)
    {
        m_mutex->Unlock();
        held = false;
    }
}

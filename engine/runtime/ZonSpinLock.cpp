/*
 * Each holder takes the shared word by compare-and-swap from 0 to 1 and frees it from 1 back to 0.
 * The held flag lets repeated Lock and Unlock calls return at once, and it makes the destructor
 * free only a word that this holder took.
 */
#include "ZonSpinLock.h"

#include "ZonSystem.h"

CZonSpinLock::CZonSpinLock(int32_t* word, bool acquire) : m_word(word), held(false)
{
    if (acquire)
        Lock(true);
}

CZonSpinLock::~CZonSpinLock()
{
    Unlock();
}

bool CZonSpinLock::TryTake()
{
    int32_t expected = 0;
    return __atomic_compare_exchange_n(m_word, &expected, 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

bool CZonSpinLock::Lock(bool wait)
{
    if (held)
        return true;
    if (m_word != nullptr)
    {
        while (!TryTake())
        {
            if (!wait)
                return false;
            ZonThread_Sleep(1);
        }
    }
    held = true;
    return true;
}

bool CZonSpinLock::Unlock()
{
    if (!held)
        return true;
    if (m_word != nullptr)
    {
        int32_t expected = 1;
        // A word that is not at 1 is left as it is, and the holder stays held.
        if (!__atomic_compare_exchange_n(m_word, &expected, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return false;
    }
    held = false;
    return true;
}

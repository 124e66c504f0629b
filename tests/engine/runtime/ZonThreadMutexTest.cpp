/*
 * Checks the recursive mutex and its scoped holder. Ownership is probed from a second thread,
 * because the owner itself can always take the mutex again. The holder is checked for scope,
 * nesting, a null mutex and dispatch through virtual Lock and Unlock, and a four-thread counter
 * checks exclusion.
 */
#include "ZonThreadMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Returns whether a fresh thread could take the mutex. The thread releases it at once, so the
// probe leaves the lock count unchanged.
bool TryLockFromOtherThread(CZonThreadMutex& mutex)
{
    bool taken = false;
    std::thread(
        [&]
        {
            taken = mutex.TryLock();
            if (taken)
                mutex.Unlock();
        })
        .join();
    return taken;
}
} // namespace

TEST(ZonThreadMutex, TryLockFailsWhileAnotherThreadOwnsIt)
{
    CZonThreadMutex mutex;
    mutex.Lock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

// The owner's TryLock and Lock both succeed while it holds the mutex. After three acquisitions two
// unlocks still leave it owned, so each acquisition needs its own unlock.
TEST(ZonThreadMutex, OwnerMayLockAgainAndNeedsOneUnlockPerLock)
{
    CZonThreadMutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Lock();
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex)) << "one level of ownership is still held";
    mutex.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(ZonThreadMutexLock, HoldsTheMutexForItsScope)
{
    CZonThreadMutex mutex;
    {
        CZonThreadMutexLock lock(mutex);
        EXPECT_FALSE(TryLockFromOtherThread(mutex));
        // The holder also accepts a pointer; nesting on the same thread works only because the
        // mutex is recursive.
        CZonThreadMutexLock nested(&mutex);
    }
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
    // A holder built on a null pointer must be accepted even though it has no mutex to lock.
    CZonThreadMutexLock none(static_cast<CZonThreadMutex*>(nullptr));
}

// The holder goes through the virtual interface, so a derived mutex sees
// every call.
TEST(ZonThreadMutexLock, CallsTheMutexThroughItsVirtualInterface)
{
    struct CountingMutex : CZonThreadMutex
    {
        int locks = 0;
        int unlocks = 0;
        void Lock() override
        {
            ++locks;
            CZonThreadMutex::Lock();
        }
        void Unlock() override
        {
            ++unlocks;
            CZonThreadMutex::Unlock();
        }
    } mutex;
    {
        CZonThreadMutexLock lock(mutex);
        EXPECT_EQ(mutex.locks, 1);
    }
    EXPECT_EQ(mutex.unlocks, 1);
}

TEST(ZonThreadMutex, ExcludesOtherThreads)
{
    CZonThreadMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    // Four threads each add 20000 under the holder; any lost update would leave the total below
    // 80000.
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    CZonThreadMutexLock lock(mutex);
                    ++counter;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 4 * 20000);
}

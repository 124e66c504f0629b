/*
 * Checks ZRAVReadWriteLock. Shared holds stack, are counted, and are not tied to the thread that
 * took them, and they block an exclusive lock until the last one ends. The exclusive lock is
 * recursive for its owner, ignores unlocks from other threads, and lets its owner also take a
 * shared hold.
 */
#include "ZRAVReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(ZRAVReadWriteLock, SharedHoldsDoNotWaitForEachOther)
{
    ZRAVReadWriteLock lock;
    lock.LockShared();
    std::thread([&] { lock.LockShared(); }).join();
    EXPECT_EQ(lock.GetSharedCount(), 2);
    // While the two shared holds last, TryLockExclusive fails. It succeeds only once both are
    // released.
    EXPECT_FALSE(lock.TryLockExclusive());
    lock.UnlockShared();
    lock.UnlockShared();
    EXPECT_TRUE(lock.TryLockExclusive());
    lock.UnlockExclusive();
}

TEST(ZRAVReadWriteLock, LastSharedHoldMayEndOnAnotherThread)
{
    ZRAVReadWriteLock lock;
    std::thread([&] { lock.LockShared(); }).join();

    std::atomic<bool> exclusive{false};
    std::thread writer(
        [&]
        {
            lock.LockExclusive();
            exclusive = true;
            lock.UnlockExclusive();
        });
    // The 20 ms sleep gives the writer time to reach LockExclusive and block on the hold left
    // behind by the finished thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(exclusive.load());
    // The hold taken on the finished thread ends here.
    lock.UnlockShared();
    writer.join();
    EXPECT_TRUE(exclusive.load());
}

TEST(ZRAVReadWriteLock, ExclusiveIsRecursiveForItsOwnerOnly)
{
    ZRAVReadWriteLock lock;
    lock.LockExclusive();
    // The owner's second lock succeeds as a nested level, so two owner unlocks are needed to
    // release it.
    EXPECT_TRUE(lock.TryLockExclusive());
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock.TryLockExclusive(); }).join();
    EXPECT_FALSE(otherGotIt);

    // An unlock from a thread that does not own it changes nothing.
    std::thread([&] { lock.UnlockExclusive(); }).join();
    // After the ignored foreign unlock, this first owner unlock still leaves one level held.
    lock.UnlockExclusive();
    EXPECT_TRUE(lock.IsLockedExclusive());
    lock.UnlockExclusive();
    EXPECT_FALSE(lock.IsLockedExclusive());
}

TEST(ZRAVReadWriteLock, SharedHoldWaitsForAnotherThreadsExclusiveLock)
{
    ZRAVReadWriteLock lock;
    lock.LockExclusive();
    std::atomic<bool> shared{false};
    std::thread reader(
        [&]
        {
            lock.LockShared();
            shared = true;
            lock.UnlockShared();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(shared.load());
    lock.UnlockExclusive();
    reader.join();
    EXPECT_TRUE(shared.load());
}

TEST(ZRAVReadWriteLock, ExclusiveOwnerIsLetThroughToASharedHold)
{
    ZRAVReadWriteLock lock;
    lock.LockExclusive();
    lock.LockShared();
    EXPECT_EQ(lock.GetSharedCount(), 1);
    lock.UnlockShared();
    lock.UnlockExclusive();
    // An unmatched shared unlock is ignored.
    lock.UnlockShared();
    EXPECT_EQ(lock.GetSharedCount(), 0);
}

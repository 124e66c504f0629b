/*
 * Tests CZonSpinLock on a plain int32_t word, which reads 1 while held and 0 when free.
 * Constructing with true waits for the word and takes it, Lock(false) tries once, and the
 * destructor frees the word. Unlock reports false while the word is not 1 and keeps the holder
 * held, and a null word is treated as taken without any wait.
 */
#include "ZonSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ZonSpinLock, ExcludesContendingThreads)
{
    int32_t word = 0;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 300; ++i)
                {
                    CZonSpinLock lock(&word, true);
                    const long seen = counter;
                    // Yielding between read and write widens the window, so a lost update would
                    // show as a counter below 1200.
                    std::this_thread::yield();
                    counter = seen + 1;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 4 * 300);
    EXPECT_EQ(word, 0);
}

TEST(ZonSpinLock, LockWithoutWaitFailsWhileAnotherHolderOwnsTheWord)
{
    int32_t word = 0;
    CZonSpinLock owner(&word, true);
    ASSERT_TRUE(owner.IsHeld());
    EXPECT_EQ(word, 1);

    CZonSpinLock other(&word, false);
    EXPECT_FALSE(other.IsHeld());
    EXPECT_FALSE(other.Lock(false));
    EXPECT_FALSE(other.IsHeld());
    EXPECT_TRUE(other.Unlock()) << "a holder that holds nothing unlocks trivially";
    EXPECT_EQ(word, 1);

    EXPECT_TRUE(owner.Unlock());
    EXPECT_TRUE(other.Lock(false));
    EXPECT_TRUE(other.Lock(false)) << "already held";
}

TEST(ZonSpinLock, UnlockFailsWhenTheWordWasNotTaken)
{
    int32_t word = 0;
    CZonSpinLock lock(&word, true);
    word = 0; // someone else freed it behind the holder's back
    EXPECT_FALSE(lock.Unlock());
    EXPECT_TRUE(lock.IsHeld());
    word = 1;
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(word, 0);
}

TEST(ZonSpinLock, NullWordCountsAsHeld)
{
    CZonSpinLock acquired(nullptr, true);
    EXPECT_TRUE(acquired.IsHeld());
    EXPECT_TRUE(acquired.Unlock());
    EXPECT_FALSE(acquired.IsHeld());

    CZonSpinLock later(nullptr, false);
    EXPECT_FALSE(later.IsHeld());
    EXPECT_TRUE(later.Lock(false));
    EXPECT_TRUE(later.IsHeld());
}

TEST(ZonSpinLock, WaitingLockTakesTheWordOnceItIsFreed)
{
    int32_t word = 0;
    std::atomic<bool> taken{false};
    auto owner = std::make_unique<CZonSpinLock>(&word, true);
    std::thread waiter(
        [&]
        {
            CZonSpinLock lock(&word, true);
            taken = true;
        });
    // The 20 ms pause gives the waiter time to block on the held word before the owner releases
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load());
    owner.reset(); // the destructor frees the word
    waiter.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(word, 0);
}

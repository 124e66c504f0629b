/*
 * Checks the signal-and-wait object. Wait is called with the object locked, returns true when
 * signalled and false on time-out, and holds the lock again on return. The tests cover time-outs,
 * a signal sent before anyone waits, an unlimited wait, and that one Signal wakes just one of two
 * waiters. Threads coordinate through atomics and the bounded polling helper.
 */
#include "ZonThreadSafeObject.h"
#include "ZonTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Waits (bounded) until the predicate holds.
template <typename Predicate>
bool Eventually(Predicate predicate)
{
    // Polls every millisecond for up to 20 seconds, so a hung object fails the test instead of
    // blocking it forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST(ZonThreadSafeObject, WaitTimesOutWhenNobodySignals)
{
    CZonThreadSafeObject object;
    // Time-outs are in milliseconds and the elapsed time in microseconds. One millisecond of slack
    // is allowed, so a 60 ms wait must take at least 59000 µs.
    for (int64_t timeout : {int64_t{0}, int64_t{1}, int64_t{60}})
    {
        object.Lock();
        const int64_t start = ZonTime_GetMonotonicUs();
        EXPECT_FALSE(object.Wait(timeout)) << timeout;
        const int64_t elapsedUs = ZonTime_GetMonotonicUs() - start;
        object.Unlock();
        EXPECT_GE(elapsedUs, timeout * 1000 - 1000) << "returned before the time-out of " << timeout << " ms";
    }
}

TEST(ZonThreadSafeObject, SignalBeforeWaitIsNotRemembered)
{
    CZonThreadSafeObject object;
    // The signal comes while nobody waits, so the later 20 ms wait must still time out.
    object.Signal();
    object.Lock();
    EXPECT_FALSE(object.Wait(20));
    object.Unlock();
}

TEST(ZonThreadSafeObject, UnlimitedWaitReturnsOnlyAfterSignal)
{
    CZonThreadSafeObject object;
    std::atomic<bool> signalSent{false};
    std::atomic<bool> done{false};
    bool woken = false;
    bool sawSignal = false;
    std::thread waiter(
        [&]
        {
            object.Lock();
            woken = object.Wait(-1);
            sawSignal = signalSent.load();
            // The mutex is held again on return.
            object.Unlock();
            done = true;
        });
    // Gives the waiter time to block; it must not return before any signal is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load());
    // This is set before the first Signal, so sawSignal being true proves Wait returned only after
    // signalling began.
    signalSent = true;
    // A signal sent before the waiter sleeps is lost, so keep signalling.
    EXPECT_TRUE(Eventually(
        [&]
        {
            object.Signal();
            return done.load();
        }));
    waiter.join();
    EXPECT_TRUE(woken);
    EXPECT_TRUE(sawSignal);
}

TEST(ZonThreadSafeObject, SignalWakesOneWaiterOnly)
{
    CZonThreadSafeObject object;
    int ready = 0; // guarded by the object's mutex
    std::atomic<int> returned{0};
    auto waiter = [&]
    {
        object.Lock();
        ++ready;
        EXPECT_TRUE(object.Wait(-1));
        object.Unlock();
        ++returned;
    };
    std::thread first(waiter);
    std::thread second(waiter);
    // Both have released the mutex inside Wait once it can be taken with
    // ready == 2.
    ASSERT_TRUE(Eventually(
        [&]
        {
            object.Lock();
            const bool both = ready == 2;
            object.Unlock();
            return both;
        }));
    // Only one waiter may return. The 100 ms pause gives a wrong second wake-up time to show, and
    // the next Signal releases the other waiter.
    object.Signal();
    ASSERT_TRUE(Eventually([&] { return returned.load() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(returned.load(), 1);
    object.Signal();
    first.join();
    second.join();
    EXPECT_EQ(returned.load(), 2);
}

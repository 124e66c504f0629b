/*
 * Checks the engine timestamp clock and its arithmetic, both in microseconds. Now() starts near
 * zero at library load, never runs backwards on any of four threads, and advances at least as far
 * as ZonTime_GetMonotonicUs. Adding a duration saturates at the int64 limits instead of wrapping.
 */
#include "ZRAVTimestamp.h"
#include "ZonTime.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Taken while this unit is initialised, i.e. while the library loads.
const ZRAVTimestamp s_atLoad = ZRAVTimestamp::Now();
} // namespace

TEST(ZRAVTimestamp, NowCountsFromLibraryLoad)
{
    EXPECT_GE(s_atLoad.GetUSeconds(), 0);
    const ZRAVTimestamp now = ZRAVTimestamp::Now();
    EXPECT_GE(now, s_atLoad);
    // The process has not run for a day: the engine clock is not the
    // machine's uptime nor the calendar time.
    EXPECT_LT(now.GetUSeconds(), ZRAVDuration::OneDay().GetUSeconds());
}

TEST(ZRAVTimestamp, NowNeverGoesBackOnAnyThread)
{
    std::vector<std::thread> threads;
    // One counter per thread, indexed by the t captured by value, so no two threads write the same
    // element; the counters are read only after every join.
    std::vector<int> backwards(4, 0);
    for (size_t t = 0; t < backwards.size(); ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                ZRAVTimestamp previous = ZRAVTimestamp::Now();
                for (int i = 0; i < 20000; ++i)
                {
                    const ZRAVTimestamp now = ZRAVTimestamp::Now();
                    if (now < previous)
                        ++backwards[t];
                    previous = now;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    for (int count : backwards)
        EXPECT_EQ(count, 0);
}

TEST(ZRAVTimestamp, NowAdvancesWithTheMonotonicClock)
{
    const ZRAVTimestamp before = ZRAVTimestamp::Now();
    const int64_t monotonicBefore = ZonTime_GetMonotonicUs();
    // Both monotonic readings lie between the two Now() calls, so the engine span encloses the
    // monotonic span and must be at least as long.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t monotonicAfter = ZonTime_GetMonotonicUs();
    const ZRAVTimestamp after = ZRAVTimestamp::Now();
    EXPECT_GE((after - before).GetUSeconds(), monotonicAfter - monotonicBefore);
    EXPECT_GE(after - before, ZRAVDuration::OneMillisecond() * 20.0);
}

TEST(ZRAVTimestamp, ArithmeticAndComparisons)
{
    ZRAVTimestamp t(1000);
    EXPECT_EQ((t + ZRAVDuration::OneSecond()).GetUSeconds(), 1001000);
    // += returns the same object, which the address check confirms, and a negative duration moves
    // it back: 1000 - 500 = 500.
    ZRAVTimestamp& same = (t += ZRAVDuration(-500));
    EXPECT_EQ(&same, &t);
    EXPECT_EQ(t.GetUSeconds(), 500);
    EXPECT_EQ((ZRAVTimestamp(10) - ZRAVTimestamp(25)).GetUSeconds(), -15);
    // A deadline "forever from now" is the latest time, not a wrapped one.
    const ZRAVTimestamp never = ZRAVTimestamp::Now() + ZRAVDuration::Forever();
    EXPECT_EQ(never.GetUSeconds(), INT64_MAX);
    EXPECT_GT(never, ZRAVTimestamp::Now());
    // Going below the minimum clamps as well: INT64_MIN + 5 - 10 stops at INT64_MIN.
    EXPECT_EQ((ZRAVTimestamp(INT64_MIN + 5) + ZRAVDuration(-10)).GetUSeconds(), INT64_MIN);
    EXPECT_LT(ZRAVTimestamp(-1), ZRAVTimestamp());
    EXPECT_LE(ZRAVTimestamp(3), ZRAVTimestamp(3));
    EXPECT_NE(ZRAVTimestamp(3), ZRAVTimestamp(4));
    EXPECT_EQ(ZRAVTimestamp().GetUSeconds(), 0);
}

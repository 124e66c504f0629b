/*
 * Checks the time helpers: formatting the time of day into a caller's buffer, UTC and local clocks
 * under forced time zones, agreement with the system clock, monotonic readings, and calibration of
 * the counter-based time base. ScopedTimeZone sets TZ for one case and then restores or removes
 * it, calling tzset each time so the C library rereads it.
 */
#include "ZonTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

TEST(ZonTime, FormatTimeOfDay)
{
    // A null buffer gives a fixed placeholder instead of a time.
    EXPECT_STREQ(ZonTime_FormatTimeOfDay(nullptr, 64), "---");

    // A 10-byte buffer keeps nine characters and the terminator, which cuts the full 13-character
    // "HH:MM:SS.mmm " form short.
    char small[10];
    EXPECT_EQ(ZonTime_FormatTimeOfDay(small, sizeof(small)), small);
    EXPECT_EQ(std::string(small).size(), 9u);
    EXPECT_EQ(small[2], ':');

    char full[32];
    ZonTime_FormatTimeOfDay(full, sizeof(full));
    EXPECT_EQ(std::string(full).size(), 13u);
    EXPECT_EQ(full[12], ' ');
}

TEST(ZonTime, FormatTimeOfDayAtAGivenTime)
{
    const int64_t day = 86400LL * 1000000;
    // Microseconds are cut, not rounded, to milliseconds, so 7999 µs shows as .007. Whole days are
    // dropped, so day 20000 still shows only its time of day, and -1000 µs wraps to the last
    // millisecond of the previous day.
    const struct
    {
        int64_t localUs;
        const char* expected;
    } cases[] = {
        {((9 * 60 + 5) * 60 + 3) * 1000000LL + 7999, "09:05:03.007 "},
        {20000 * day + ((23 * 60 + 59) * 60 + 59) * 1000000LL + 999999, "23:59:59.999 "},
        {0, "00:00:00.000 "},
        {-1000, "23:59:59.999 "},
    };
    for (const auto& c : cases)
    {
        char buffer[32];
        EXPECT_STREQ(ZonTime_FormatTimeOfDayAt(buffer, sizeof(buffer), c.localUs), c.expected) << c.localUs;
    }
    // A one-byte buffer holds only the terminator, so the result is empty.
    char one[1] = {'x'};
    EXPECT_STREQ(ZonTime_FormatTimeOfDayAt(one, sizeof(one), 0), "");
}

namespace
{
class ScopedTimeZone
{
public:
    // Remembers whether TZ was set and its old value, so the destructor can put it back or unset
    // it.
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = getenv("TZ");
        m_hadOld = old != nullptr;
        if (m_hadOld)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};
} // namespace

TEST(ZonTime, LocalAndUtcDifferByTheZoneOffset)
{
    // POSIX zone strings count the offset west of UTC. So "XST-5:30" is 5.5 hours ahead, +19800 s,
    // and "YST5" is five hours behind, -18000 s.
    const struct
    {
        const char* zone;
        int64_t offsetSeconds;
    } cases[] = {{"UTC0", 0}, {"XST-5:30", 19800}, {"YST5", -18000}, {"ZST-14", 50400}};
    for (const auto& c : cases)
    {
        ScopedTimeZone zone(c.zone);
        const int64_t utc = ZonTime_GetUtcTimeUs();
        const int64_t local = ZonTime_GetLocalTimeUs();
        // Taking away the expected offset leaves only the time between the two reads, which must
        // be under five seconds.
        const int64_t gapUs = local - utc - c.offsetSeconds * 1000000;
        // The two readings are taken one after the other.
        EXPECT_GE(gapUs, 0) << c.zone;
        EXPECT_LT(gapUs, 5000000) << c.zone;
    }
}

TEST(ZonTime, UtcClockIsTheSystemTime)
{
    const int64_t before = static_cast<int64_t>(time(nullptr));
    const int64_t utcSeconds = ZonTime_GetUtcTimeUs() / 1000000;
    const int64_t after = static_cast<int64_t>(time(nullptr));
    // time() reads the coarse clock, which may lag a tick behind at a
    // second boundary: allow one second either way.
    EXPECT_GE(utcSeconds, before - 1);
    EXPECT_LE(utcSeconds, after + 1);
    // The system-time reading in 100-ns units since 1601 agrees with it.
    const int64_t systemUs = (ZonTime_GetPreciseSystemTime() - kZonTimeUnitsFrom1601To1970) / 10;
    EXPECT_LT(std::llabs(systemUs - ZonTime_GetUtcTimeUs()), 5000000);
}

TEST(ZonTime, MonotonicClockNeverGoesBack)
{
    int64_t previous = ZonTime_GetMonotonicUs();
    for (int i = 0; i < 10000; ++i)
    {
        const int64_t now = ZonTime_GetMonotonicUs();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(ZonWindowsTimeBase, CalibrationPairsTheCounterWithTheSystemTime)
{
    ZonWindowsTimeBase timeBase;
    const int64_t start = ZonTime_GetMonotonicUs();
    ZonWindowsTimeBase_Calibrate(&timeBase);
    const int64_t calibrationUs = ZonTime_GetMonotonicUs() - start;

    // After calibration on this platform the time base reports a counter of one nanosecond per
    // tick and a 100-ns system-time unit.
    EXPECT_TRUE(timeBase.hasPerformanceCounter);
    EXPECT_DOUBLE_EQ(timeBase.nanosecondsPerTick, 1.0);
    EXPECT_EQ(timeBase.systemTimeUnit, 100);
    EXPECT_GT(timeBase.calibrationSpinCount, 0);
    EXPECT_EQ(timeBase.calibrationSpinCount % 1185, 0);

    const int64_t counterNs = ZonWindowsTimeBase_CounterNs(&timeBase);
    // The precise system time is moved back by the rebase constant and turned from 100-ns units
    // into nanoseconds; it should match the counter less its calibrated offset.
    const int64_t rebasedNs = (ZonTime_GetPreciseSystemTime() - kZonTimeBaseRebaseUnits) * 100;
    const int64_t errorNs = std::llabs(counterNs - timeBase.counterOffset - rebasedNs);
    // Within the calibration's own duration, plus the gap between the two
    // readings above; generous so that a loaded machine does not fail it.
    EXPECT_LT(errorNs, calibrationUs * 1000 + 50000000);
}

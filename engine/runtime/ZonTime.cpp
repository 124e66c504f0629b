/*
 * Reads the realtime and monotonic clocks and converts them to microseconds since 1970, 100-ns
 * units since 1601 or nanoseconds, and formats a time of day. Calibration pairs counter readings
 * with a system-time change and stores their difference in the record.
 */
#include "ZonTime.h"

#include <cstdio>
#include <ctime>

namespace
{
int64_t ToUs(const struct timespec& ts)
{
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t ZoneOffsetSeconds(time_t when)
{
    struct tm local;
    if (localtime_r(&when, &local) == nullptr)
        return 0;
    // tm_gmtoff is the zone's offset east of UTC in seconds, including any daylight-saving shift.
    // A failed conversion gives offset 0, that is, UTC.
    return local.tm_gmtoff;
}
} // namespace

int64_t ZonTime_GetLocalTimeUs()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return ToUs(now) + ZoneOffsetSeconds(now.tv_sec) * 1000000;
}

int64_t ZonTime_GetUtcTimeUs()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t utc = ToUs(now);
    return utc != 0 ? utc : ZonTime_GetLocalTimeUs();
}

int64_t ZonTime_GetMonotonicUs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return ToUs(now);
}

const char* ZonTime_FormatTimeOfDayAt(char* buffer, size_t size, int64_t localTimeUs)
{
    if (buffer == nullptr)
        return "---";
    if (size == 0)
        return buffer;
    buffer[0] = '\0';
    // Floor division, so that times before 1970 still give a time of day.
    constexpr int64_t kUsPerDay = 86400LL * 1000000;
    // E.g. -1 us gives -1 here, which is lifted to 86,399,999,999 and printed as 23:59:59.999.
    int64_t ofDay = localTimeUs % kUsPerDay;
    if (ofDay < 0)
        ofDay += kUsPerDay;
    const int hours = static_cast<int>(ofDay / 3600000000LL);
    const int minutes = static_cast<int>(ofDay / 60000000LL % 60);
    const int seconds = static_cast<int>(ofDay / 1000000 % 60);
    const int milliseconds = static_cast<int>(ofDay / 1000 % 1000);
    snprintf(buffer, size, "%02d:%02d:%02d.%03d ", hours, minutes, seconds, milliseconds);
    return buffer;
}

const char* ZonTime_FormatTimeOfDay(char* buffer, size_t size)
{
    if (buffer == nullptr)
        return "---";
    if (size != 0)
        buffer[0] = '\0';
    return ZonTime_FormatTimeOfDayAt(buffer, size, ZonTime_GetLocalTimeUs());
}

bool ZonTime_GetCounterFrequency(int64_t* ticksPerSecond)
{
    struct timespec resolution;
    // Only checks that the monotonic clock exists. The counter reads that clock in nanoseconds, so
    // the frequency is then 1e9 and nanosecondsPerTick comes out as 1.0.
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0)
        return false;
    *ticksPerSecond = 1000000000;
    return true;
}

int64_t ZonTime_GetCounterTicks()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t ZonTime_GetPreciseSystemTime()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds times 10,000,000 plus nanoseconds over 100 gives 100-ns units since 1970, and the
    // constant moves the origin to 1601.
    return static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100 + kZonTimeUnitsFrom1601To1970;
}

int64_t ZonWindowsTimeBase_CounterNs(const ZonWindowsTimeBase* timeBase)
{
    if (timeBase->hasPerformanceCounter)
        return static_cast<int64_t>(static_cast<double>(ZonTime_GetCounterTicks()) * timeBase->nanosecondsPerTick);
    // Wrapping product, as the system-time fallback has always been computed.
    return static_cast<int64_t>(static_cast<uint64_t>(ZonTime_GetPreciseSystemTime()) * 100u);
}

void ZonWindowsTimeBase_Calibrate(ZonWindowsTimeBase* timeBase)
{
    // Defaults are set first, so that without a counter CounterNs falls back to system time times
    // 100.
    timeBase->hasPerformanceCounter = false;
    timeBase->nanosecondsPerTick = 1.0;
    timeBase->calibrationSpinCount = 0;
    timeBase->counterOffset = 0;
    timeBase->systemTimeUnit = 100;

    int64_t frequency = 0;
    if (ZonTime_GetCounterFrequency(&frequency) && frequency != 0)
    {
        timeBase->hasPerformanceCounter = true;
        timeBase->nanosecondsPerTick = 1e9 / static_cast<double>(frequency);
    }

    const int64_t c = ZonWindowsTimeBase_CounterNs(timeBase);
    const int64_t d = ZonTime_GetPreciseSystemTime() - kZonTimeBaseRebaseUnits;
    int64_t e = 0;
    // Spins until the system time moves past d. That makes e the first reading after a wall-clock
    // change, and c and f bracket that change on the counter.
    do
    {
        // Counted in unsigned arithmetic: a wall clock stepped back keeps this
        // loop going, and the count must not overflow.
        timeBase->calibrationSpinCount =
            static_cast<int32_t>(static_cast<uint32_t>(timeBase->calibrationSpinCount) + 1185u);
        e = ZonTime_GetPreciseSystemTime() - kZonTimeBaseRebaseUnits;
    } while (e <= d);
    const int64_t f = ZonWindowsTimeBase_CounterNs(timeBase);
    // Subtracts the midpoint of d and e in nanoseconds from the midpoint of the counter readings.
    // 50 * (d + e) equals (d + e) / 2 units times 100 ns.
    timeBase->counterOffset = c + static_cast<int64_t>(static_cast<double>(f - c) / 2.0) - 50 * (d + e);
}

#pragma once

// The runtime's clocks. All readings are signed 64-bit counts; none of these
// functions keeps state, so any thread may call them.

#include <cstddef>
#include <cstdint>

// 100-ns units between 1601-01-01 and 1970-01-01 (the system-time epoch).
constexpr int64_t kZonTimeUnitsFrom1601To1970 = 116444736000000000LL;
// Rebase point of the time base: system-time units since 1601 at
// 2014-11-14 11:41:59.374438 UTC, which keeps nanoseconds within 64 bits.
constexpr int64_t kZonTimeBaseRebaseUnits = 0x01D0000000000000LL;

// Local calendar time as if it were UTC, in microseconds since 1970. Jumps
// by the zone offset change at a daylight-saving switch.
int64_t ZonTime_GetLocalTimeUs();
// UTC in microseconds since 1970 (the local time if that computes to 0).
int64_t ZonTime_GetUtcTimeUs();
// Microseconds on the monotonic clock (arbitrary origin, never steps).
int64_t ZonTime_GetMonotonicUs();

// Writes "HH:MM:SS.mmm " of the current local time into the buffer,
// truncated to size and always terminated, and returns the buffer. With a
// null buffer it returns "---".
const char* ZonTime_FormatTimeOfDay(char* buffer, size_t size);
// The same for a given local time in microseconds since 1970.
const char* ZonTime_FormatTimeOfDayAt(char* buffer, size_t size, int64_t localTimeUs);

// The high-resolution counter (the monotonic clock in nanoseconds) and the
// precise system time (CLOCK_REALTIME in 100-ns units since 1601).
bool ZonTime_GetCounterFrequency(int64_t* ticksPerSecond);
int64_t ZonTime_GetCounterTicks();
int64_t ZonTime_GetPreciseSystemTime();

// The calibrated pairing of the counter with the system time, shared by the
// modules of a process as the application variable "sWindowsTimeBases_apv".
struct ZonWindowsTimeBase
{
    bool hasPerformanceCounter;
    double nanosecondsPerTick;
    int32_t calibrationSpinCount;
    // A counter reading in nanoseconds minus this gives the rebased system
    // time in nanoseconds.
    int64_t counterOffset;
    int64_t systemTimeUnit;
};

// Runs the calibration into the record.
void ZonWindowsTimeBase_Calibrate(ZonWindowsTimeBase* timeBase);
// A counter reading of the time base in nanoseconds.
int64_t ZonWindowsTimeBase_CounterNs(const ZonWindowsTimeBase* timeBase);

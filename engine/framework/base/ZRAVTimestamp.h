#pragma once

// A point on the engine's time line: microseconds since the engine library
// was loaded, counted on the monotonic clock, so that setting the wall clock
// neither stalls nor rushes anything timed with it.

#include "MixoraExport.h"
#include "ZRAVDuration.h"

#include <cstdint>

class MIXORA_API ZRAVTimestamp
{
public:
    constexpr ZRAVTimestamp() : m_uSeconds(0) {}
    constexpr ZRAVTimestamp(int64_t uSeconds) : m_uSeconds(uSeconds) {}

    constexpr int64_t GetUSeconds() const { return m_uSeconds; }

    // The current engine time. Any thread may call, also during static
    // initialisation.
    static ZRAVTimestamp Now();

    // Saturating at the ends of the 64-bit range, so that Now() + Forever
    // is the latest time rather than a wrapped one.
    ZRAVDuration operator-(const ZRAVTimestamp& other) const;
    ZRAVTimestamp operator+(const ZRAVDuration& duration) const;
    ZRAVTimestamp& operator+=(const ZRAVDuration& duration);

    friend constexpr bool operator==(const ZRAVTimestamp& a, const ZRAVTimestamp& b)
    {
        return a.m_uSeconds == b.m_uSeconds;
    }
    friend constexpr bool operator!=(const ZRAVTimestamp& a, const ZRAVTimestamp& b)
    {
        return a.m_uSeconds != b.m_uSeconds;
    }
    friend constexpr bool operator<(const ZRAVTimestamp& a, const ZRAVTimestamp& b)
    {
        return a.m_uSeconds < b.m_uSeconds;
    }
    friend constexpr bool operator<=(const ZRAVTimestamp& a, const ZRAVTimestamp& b)
    {
        return a.m_uSeconds <= b.m_uSeconds;
    }
    friend constexpr bool operator>(const ZRAVTimestamp& a, const ZRAVTimestamp& b)
    {
        return a.m_uSeconds > b.m_uSeconds;
    }
    friend constexpr bool operator>=(const ZRAVTimestamp& a, const ZRAVTimestamp& b)
    {
        return a.m_uSeconds >= b.m_uSeconds;
    }

private:
    int64_t m_uSeconds;
};

#pragma once

// A span of time in whole microseconds (signed; negative spans are allowed).
// Arithmetic saturates at the ends of the 64-bit range instead of wrapping.

#include "MixoraExport.h"

#include <cstdint>
#include <string>

class ZRAVTimestamp;

class MIXORA_API ZRAVDuration
{
public:
    static constexpr int64_t kUSecondsPerSecond = 1000000;

    constexpr ZRAVDuration() : m_uSeconds(0) {}
    constexpr ZRAVDuration(int64_t uSeconds) : m_uSeconds(uSeconds) {}
    // The timestamp's microseconds since the engine library was loaded.
    ZRAVDuration(const ZRAVTimestamp& timestamp);

    constexpr ZRAVDuration(const ZRAVDuration&) = default;
    constexpr ZRAVDuration(ZRAVDuration&&) = default;
    ZRAVDuration& operator=(const ZRAVDuration&) = default;
    ZRAVDuration& operator=(ZRAVDuration&&) = default;

    constexpr int64_t GetUSeconds() const { return m_uSeconds; }

    // Computed in double and truncated toward zero; a result beyond the
    // 64-bit range gives the nearest end, a NaN gives 0.
    ZRAVDuration operator*(double factor) const;
    ZRAVDuration operator/(double divisor) const;
    ZRAVDuration& operator*=(double factor);
    ZRAVDuration& operator/=(double divisor);

    ZRAVDuration operator+(const ZRAVDuration& other) const;
    ZRAVDuration operator-(const ZRAVDuration& other) const;
    ZRAVDuration operator-() const;
    ZRAVDuration& operator+=(const ZRAVDuration& other);
    ZRAVDuration& operator-=(const ZRAVDuration& other);

    friend constexpr bool operator==(const ZRAVDuration& a, const ZRAVDuration& b)
    {
        return a.m_uSeconds == b.m_uSeconds;
    }
    friend constexpr bool operator!=(const ZRAVDuration& a, const ZRAVDuration& b)
    {
        return a.m_uSeconds != b.m_uSeconds;
    }
    friend constexpr bool operator<(const ZRAVDuration& a, const ZRAVDuration& b)
    {
        return a.m_uSeconds < b.m_uSeconds;
    }
    friend constexpr bool operator<=(const ZRAVDuration& a, const ZRAVDuration& b)
    {
        return a.m_uSeconds <= b.m_uSeconds;
    }
    friend constexpr bool operator>(const ZRAVDuration& a, const ZRAVDuration& b)
    {
        return a.m_uSeconds > b.m_uSeconds;
    }
    friend constexpr bool operator>=(const ZRAVDuration& a, const ZRAVDuration& b)
    {
        return a.m_uSeconds >= b.m_uSeconds;
    }

    // Compile-time constants: valid in any static initialiser.
    static constexpr ZRAVDuration OneMillisecond() { return ZRAVDuration(1000); }
    static constexpr ZRAVDuration OneSecond() { return ZRAVDuration(1000000); }
    static constexpr ZRAVDuration TenSeconds() { return ZRAVDuration(10000000); }
    static constexpr ZRAVDuration ThirtySeconds() { return ZRAVDuration(30000000); }
    static constexpr ZRAVDuration OneMinute() { return ZRAVDuration(60000000); }
    static constexpr ZRAVDuration TenMinutes() { return ZRAVDuration(600000000); }
    static constexpr ZRAVDuration OneHour() { return ZRAVDuration(3600000000LL); }
    static constexpr ZRAVDuration OneDay() { return ZRAVDuration(86400000000LL); }
    static constexpr ZRAVDuration Forever() { return ZRAVDuration(INT64_MAX); }

    // first - second.
    static ZRAVDuration Difference(const ZRAVTimestamp& first, const ZRAVTimestamp& second);
    // |first - second|.
    static ZRAVDuration DifferenceAbs(const ZRAVTimestamp& first, const ZRAVTimestamp& second);

    // "[-]HH:MM:SS.mmm" (hours within the day; whole days are not shown).
    std::string ToString() const;
    // "[-]HH:MM:SS".
    std::string ToStringSeconds() const;

private:
    int64_t m_uSeconds;
};

inline ZRAVDuration operator*(double factor, const ZRAVDuration& duration)
{
    return duration * factor;
}

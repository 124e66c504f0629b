/*
 * Implements ZRAVDuration's arithmetic and its string forms on its signed microsecond count.
 * Addition, subtraction, negation and timestamp differences go through two overflow-checked
 * helpers that clamp to INT64_MAX or INT64_MIN. The compound operators reuse the binary ones, so
 * both forms share those limits. Scaling by a double is left to ZonMath_TruncateToInt64. Both
 * string forms share one formatter, which differs only in whether milliseconds are appended.
 */
#include "ZRAVDuration.h"

#include "ZRAVTimestamp.h"
#include "ZonMath.h"

#include <cmath>
#include <cstdio>

namespace
{
// When a + b overflows, it has gone past the end in the direction of b's sign, so b > 0 picks the
// upper end: INT64_MAX + 1 gives INT64_MAX.
int64_t AddSaturating(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// a - b overflows upward only when b is negative, so that case clamps to INT64_MAX; for example 0
// - INT64_MIN, as used by unary minus, gives INT64_MAX.
int64_t SubtractSaturating(int64_t a, int64_t b)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? INT64_MAX : INT64_MIN;
    return difference;
}

std::string Format(int64_t value, bool withMilliseconds)
{
    // The magnitude in unsigned arithmetic, so that the most negative value
    // has one too.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Example: 90061001000 µs is 1 day, 1 h, 1 min, 1 s and 1 ms; the % 24 drops the day, giving
    // "01:01:01.001".
    const int hours = static_cast<int>(magnitude / 3600000000ULL % 24);
    const int minutes = static_cast<int>(magnitude / 60000000ULL % 60);
    const int seconds = static_cast<int>(magnitude / 1000000ULL % 60);
    const int milliseconds = static_cast<int>(magnitude / 1000ULL % 1000);
    const char* sign = value < 0 ? "-" : "";
    char text[128];
    if (withMilliseconds)
        snprintf(text, sizeof(text), "%s%02d:%02d:%02d.%03d", sign, hours, minutes, seconds, milliseconds);
    else
        snprintf(text, sizeof(text), "%s%02d:%02d:%02d", sign, hours, minutes, seconds);
    return text;
}
} // namespace

ZRAVDuration::ZRAVDuration(const ZRAVTimestamp& timestamp) : m_uSeconds(timestamp.GetUSeconds()) {}

ZRAVDuration ZRAVDuration::operator*(double factor) const
{
    return ZRAVDuration(ZonMath_TruncateToInt64(static_cast<double>(m_uSeconds) * factor));
}

ZRAVDuration ZRAVDuration::operator/(double divisor) const
{
    return ZRAVDuration(ZonMath_TruncateToInt64(static_cast<double>(m_uSeconds) / divisor));
}

ZRAVDuration& ZRAVDuration::operator*=(double factor)
{
    *this = *this * factor;
    return *this;
}

ZRAVDuration& ZRAVDuration::operator/=(double divisor)
{
    *this = *this / divisor;
    return *this;
}

ZRAVDuration ZRAVDuration::operator+(const ZRAVDuration& other) const
{
    return ZRAVDuration(AddSaturating(m_uSeconds, other.m_uSeconds));
}

ZRAVDuration ZRAVDuration::operator-(const ZRAVDuration& other) const
{
    return ZRAVDuration(SubtractSaturating(m_uSeconds, other.m_uSeconds));
}

ZRAVDuration ZRAVDuration::operator-() const
{
    return ZRAVDuration(SubtractSaturating(0, m_uSeconds));
}

ZRAVDuration& ZRAVDuration::operator+=(const ZRAVDuration& other)
{
    *this = *this + other;
    return *this;
}

ZRAVDuration& ZRAVDuration::operator-=(const ZRAVDuration& other)
{
    *this = *this - other;
    return *this;
}

ZRAVDuration ZRAVDuration::Difference(const ZRAVTimestamp& first, const ZRAVTimestamp& second)
{
    return ZRAVDuration(SubtractSaturating(first.GetUSeconds(), second.GetUSeconds()));
}

ZRAVDuration ZRAVDuration::DifferenceAbs(const ZRAVTimestamp& first, const ZRAVTimestamp& second)
{
    const int64_t a = first.GetUSeconds();
    const int64_t b = second.GetUSeconds();
    // Subtracting the smaller value from the larger keeps the result non-negative; a gap wider
    // than INT64_MAX still clamps to INT64_MAX.
    return ZRAVDuration(a >= b ? SubtractSaturating(a, b) : SubtractSaturating(b, a));
}

std::string ZRAVDuration::ToString() const
{
    return Format(m_uSeconds, true);
}

std::string ZRAVDuration::ToStringSeconds() const
{
    return Format(m_uSeconds, false);
}

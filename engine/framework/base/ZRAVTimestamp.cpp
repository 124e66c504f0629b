/*
 * Measures engine time as the monotonic clock minus a start reading taken once, by whichever
 * thread asks first, and at the latest by a static object here when the library loads. Adding a
 * duration saturates at the 64-bit ends instead of wrapping.
 */
#include "ZRAVTimestamp.h"

#include "ZonTime.h"

#include <atomic>

namespace
{
constexpr int64_t kNotStarted = INT64_MIN;

// Constant-initialised, so Now() works from any static initialiser; the
// first reading (at the latest this unit's own initialiser, at load) sets it.
std::atomic<int64_t> g_engineStartUs{kNotStarted};

int64_t EngineStartUs()
{
    int64_t start = g_engineStartUs.load(std::memory_order_acquire);
    if (start != kNotStarted)
        return start;
    const int64_t now = ZonTime_GetMonotonicUs();
    // A losing thread gets the winner's reading back in start, so every caller uses the same
    // start.
    if (g_engineStartUs.compare_exchange_strong(start, now, std::memory_order_acq_rel))
        return now;
    return start;
}

struct EngineClockStart
{
    EngineClockStart() { EngineStartUs(); }
} s_engineClockStart;

int64_t AddUSecondsSaturating(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // Overflow can only happen in b's direction, so b's sign picks the end: INT64_MAX - 5 plus 10
    // gives INT64_MAX.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}
} // namespace

ZRAVTimestamp ZRAVTimestamp::Now()
{
    const int64_t start = EngineStartUs();
    return ZRAVTimestamp(ZonTime_GetMonotonicUs() - start);
}

ZRAVDuration ZRAVTimestamp::operator-(const ZRAVTimestamp& other) const
{
    return ZRAVDuration::Difference(*this, other);
}

ZRAVTimestamp ZRAVTimestamp::operator+(const ZRAVDuration& duration) const
{
    return ZRAVTimestamp(AddUSecondsSaturating(m_uSeconds, duration.GetUSeconds()));
}

ZRAVTimestamp& ZRAVTimestamp::operator+=(const ZRAVDuration& duration)
{
    *this = *this + duration;
    return *this;
}

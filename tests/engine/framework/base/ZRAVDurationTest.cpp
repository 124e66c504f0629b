/*
 * Checks ZRAVDuration, a signed count of microseconds. The named constants are usable as
 * constants, scaling by a double truncates toward zero and saturates at the 64-bit limits, and
 * sums and negation saturate as well. The text forms print hours, minutes, seconds and
 * milliseconds, and differences of ZRAVTimestamp values come out as durations.
 */
#include "ZRAVDuration.h"
#include "ZRAVTimestamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The named durations are usable where only constants are.
static_assert(ZRAVDuration::OneMillisecond().GetUSeconds() == 1000, "");
static_assert(ZRAVDuration::OneSecond().GetUSeconds() == ZRAVDuration::kUSecondsPerSecond, "");
static_assert(ZRAVDuration::TenSeconds().GetUSeconds() == 10000000, "");
static_assert(ZRAVDuration::ThirtySeconds().GetUSeconds() == 30000000, "");
static_assert(ZRAVDuration::OneMinute().GetUSeconds() == 60000000, "");
static_assert(ZRAVDuration::TenMinutes().GetUSeconds() == 600000000, "");
static_assert(ZRAVDuration::OneHour().GetUSeconds() == 3600000000LL, "");
static_assert(ZRAVDuration::OneDay().GetUSeconds() == 86400000000LL, "");
// Forever is INT64_MAX microseconds, the same value that saturating results clamp to.
static_assert(ZRAVDuration::Forever().GetUSeconds() == 9223372036854775807LL, "");
// A default-constructed duration is zero.
static_assert(ZRAVDuration().GetUSeconds() == 0, "");

namespace
{
// Read during this unit's static initialisation, before any code of the
// library has run for it.
const ZRAVDuration s_earlyMinute = ZRAVDuration::OneMinute() * 2.0;
} // namespace

// The multiplication by 2.0 runs during dynamic initialisation, so getting 120000000 shows that
// OneMinute needs no setup at run time.
TEST(ZRAVDuration, NamedDurationsAreValidDuringStaticInitialisation)
{
    EXPECT_EQ(s_earlyMinute.GetUSeconds(), 120000000);
}

TEST(ZRAVDuration, ScalingTruncatesTowardZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Worked cases: 1 s / 3 is 333333.33 and truncates to 333333. 1 s * -0.0000015 is -1.5 and
    // gives -1, not -2, and -7 / 2 gives -3. Division by zero saturates toward the value's sign,
    // while zero over zero, like NaN, gives 0.
    const struct
    {
        ZRAVDuration value;
        double factor;
        bool divide;
        int64_t expected;
    } cases[] = {
        {ZRAVDuration::OneMinute(), 2.5, false, 150000000},
        {ZRAVDuration::OneSecond(), 3.0, true, 333333},
        {ZRAVDuration::OneSecond(), -0.0000015, false, -1},
        {ZRAVDuration(-7), 2.0, true, -3},
        {ZRAVDuration(5), 0.0, false, 0},
        // Beyond the 64-bit range the result saturates.
        {ZRAVDuration::Forever(), 2.0, false, INT64_MAX},
        {ZRAVDuration::Forever(), -2.0, false, INT64_MIN},
        {ZRAVDuration::OneSecond(), 0.0, true, INT64_MAX},
        {ZRAVDuration(-1), 0.0, true, INT64_MIN},
        {ZRAVDuration::OneSecond(), inf, false, INT64_MAX},
        {ZRAVDuration::OneSecond(), nan, false, 0},
        {ZRAVDuration(0), 0.0, true, 0},
    };
    for (const auto& c : cases)
    {
        // Each case is checked three ways: the binary operator, the compound operator, which must
        // return the object itself, and, for products, the factor written on the left.
        const ZRAVDuration result = c.divide ? c.value / c.factor : c.value * c.factor;
        EXPECT_EQ(result.GetUSeconds(), c.expected) << c.value.GetUSeconds() << (c.divide ? " / " : " * ") << c.factor;
        ZRAVDuration inPlace = c.value;
        ZRAVDuration& same = c.divide ? (inPlace /= c.factor) : (inPlace *= c.factor);
        EXPECT_EQ(&same, &inPlace);
        EXPECT_EQ(inPlace, result);
        if (!c.divide)
        {
            EXPECT_EQ((c.factor * c.value).GetUSeconds(), c.expected);
        }
    }
}

TEST(ZRAVDuration, SumsAndComparisons)
{
    const ZRAVDuration second = ZRAVDuration::OneSecond();
    EXPECT_EQ((second + ZRAVDuration::OneMillisecond()).GetUSeconds(), 1001000);
    EXPECT_EQ((second - ZRAVDuration::OneMinute()).GetUSeconds(), -59000000);
    EXPECT_EQ((-second).GetUSeconds(), -1000000);
    // Adding to Forever stays at INT64_MAX instead of wrapping.
    EXPECT_EQ((ZRAVDuration::Forever() + second), ZRAVDuration::Forever());
    // INT64_MIN has no positive counterpart, so its negation saturates to INT64_MAX.
    EXPECT_EQ((-ZRAVDuration(INT64_MIN)).GetUSeconds(), INT64_MAX);
    EXPECT_EQ((ZRAVDuration(INT64_MIN) - second).GetUSeconds(), INT64_MIN);
    ZRAVDuration total;
    total += second;
    total -= ZRAVDuration::OneMillisecond();
    EXPECT_EQ(total.GetUSeconds(), 999000);

    EXPECT_LT(ZRAVDuration::OneMillisecond(), second);
    EXPECT_LE(second, ZRAVDuration(1000000));
    EXPECT_GT(ZRAVDuration::Forever(), ZRAVDuration::OneDay());
    EXPECT_GE(second, second);
    EXPECT_NE(second, -second);
    EXPECT_LT(ZRAVDuration(-1), ZRAVDuration());
}

TEST(ZRAVDuration, TextForms)
{
    // Hours are shown modulo 24 and sub-millisecond parts are truncated. For example, 90061001001
    // µs is 25 h 1 min 1.001 s and prints 01:01:01.001, and INT64_MAX is 2562047788 h 0 min 54 s
    // and prints hour 04.
    const struct
    {
        int64_t value;
        const char* text;
        const char* seconds;
    } cases[] = {
        {90061001001LL, "01:01:01.001", "01:01:01"}, {-1500, "-00:00:00.001", "-00:00:00"},
        {59999999, "00:00:59.999", "00:00:59"},      {0, "00:00:00.000", "00:00:00"},
        {86399999999LL, "23:59:59.999", "23:59:59"}, {-3723004000LL, "-01:02:03.004", "-01:02:03"},
        {INT64_MAX, "04:00:54.775", "04:00:54"},     {INT64_MIN, "-04:00:54.775", "-04:00:54"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ZRAVDuration(c.value).ToString(), c.text) << c.value;
        EXPECT_EQ(ZRAVDuration(c.value).ToStringSeconds(), c.seconds) << c.value;
    }
}

TEST(ZRAVDuration, DifferencesOfTimestamps)
{
    // 5000000 µs plus one hour gives the 3605000000 that the conversion of late to a duration is
    // checked against below.
    const ZRAVTimestamp early(5000000);
    const ZRAVTimestamp late = early + ZRAVDuration::OneHour();
    EXPECT_EQ(ZRAVDuration::Difference(late, early), ZRAVDuration::OneHour());
    EXPECT_EQ(ZRAVDuration::Difference(early, late), -ZRAVDuration::OneHour());
    EXPECT_EQ(ZRAVDuration::DifferenceAbs(late, early), ZRAVDuration::OneHour());
    EXPECT_EQ(ZRAVDuration::DifferenceAbs(early, late), ZRAVDuration::OneHour());
    EXPECT_EQ(late - early, ZRAVDuration::OneHour());
    EXPECT_EQ(ZRAVDuration(late).GetUSeconds(), 3605000000LL);
    // Over the full range the difference saturates rather than wraps.
    EXPECT_EQ(ZRAVDuration::DifferenceAbs(ZRAVTimestamp(INT64_MIN), ZRAVTimestamp(INT64_MAX)), ZRAVDuration::Forever());
    // Subtracting 1 from INT64_MIN would wrap to INT64_MAX, so the result stays at INT64_MIN
    // instead.
    EXPECT_EQ(ZRAVDuration::Difference(ZRAVTimestamp(INT64_MIN), ZRAVTimestamp(1)).GetUSeconds(), INT64_MIN);
}

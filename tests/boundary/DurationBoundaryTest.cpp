// The program builds its timing constants from the engine library's
// exported duration type.
#include "ZRAVDuration.h"
#include "ZRAVTimestamp.h"

#include <gtest/gtest.h>

TEST(DurationBoundary, ProgramUsesTheExportedDuration)
{
    const ZRAVDuration interval = ZRAVDuration::OneMinute() * 2.5;
    EXPECT_EQ(interval.GetUSeconds(), 150000000);
    EXPECT_EQ(interval.ToString(), "00:02:30.000");
    EXPECT_EQ(ZRAVDuration::kUSecondsPerSecond, 1000000);
    EXPECT_EQ(ZRAVDuration::DifferenceAbs(ZRAVTimestamp(0), ZRAVTimestamp(ZRAVDuration::OneHour().GetUSeconds())),
              ZRAVDuration::OneHour());
    EXPECT_GE(ZRAVTimestamp::Now().GetUSeconds(), 0);
}

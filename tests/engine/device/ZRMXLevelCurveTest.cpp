/*
 * Checks ZRMXLevelCurve on its output volume curve. The curve maps a position between 0 and 1 to a
 * level value, and PositionOf maps back. The tests cover values at grid points, clamping outside 0
 * to 1, exact hits just past breakpoints, PositionOf as the inverse with its own clamping, and the
 * {0, 1} fallback for rejected value lists. Both named curves give the same value at every tested
 * position.
 */
#include "ZRMXLevelCurve.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

const ZRMXLevelCurve& Curve()
{
    return ZRMXLevelCurve::TesselOutputVolumeCurve();
}

TEST(ZRMXLevelCurveTest, ValuesOnTheGrid)
{
    struct Case
    {
        double position;
        double value;
    };
    // Positions below 0 or above 1 clamp to the ends, -32768 and 0.
    const Case cases[] = {{0.0, -32768}, {1.0, 0},      {-0.5, -32768}, {1.5, 0},
                          {0.1, -12288}, {0.25, -6208}, {0.5, -3008},   {0.75, -1248}};
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(c.value, Curve().ValueAt(c.position)) << c.position;
        EXPECT_DOUBLE_EQ(c.value, ZRMXLevelCurve::TesselProOutputVolumeCurve().ValueAt(c.position));
    }
}

TEST(ZRMXLevelCurveTest, JustAboveABreakpointGivesTheBreakpoint)
{
    // On the 14-point curve the breakpoints lie at multiples of 1/13; a position a hair above one
    // still yields that breakpoint exactly.
    EXPECT_EQ(-8704.0, Curve().ValueAt(2.0 / 13.0 + 0.00005));
    EXPECT_EQ(-13824.0, Curve().ValueAt(1.0 / 13.0 + 0.00009));
}

TEST(ZRMXLevelCurveTest, PositionOfAndRoundTrip)
{
    EXPECT_DOUBLE_EQ(0.5, Curve().PositionOf(-3008));
    EXPECT_DOUBLE_EQ(0.25, Curve().PositionOf(-6208));
    EXPECT_EQ(0.0, Curve().PositionOf(-32768));
    EXPECT_EQ(0.0, Curve().PositionOf(-40000));
    EXPECT_EQ(1.0, Curve().PositionOf(0));
    EXPECT_EQ(1.0, Curve().PositionOf(500));
    for (double p : {0.1, 0.25, 0.5, 0.75})
        EXPECT_NEAR(p, Curve().PositionOf(Curve().ValueAt(p)), 1e-12) << p;
    // Truncating the value shifts it slightly, so its position lands near 0.010001 rather than at
    // 0.01.
    const double truncated = std::trunc(Curve().ValueAt(0.01));
    EXPECT_NEAR(0.010001, Curve().PositionOf(truncated), 5e-7);
}

TEST(ZRMXLevelCurveTest, BadListsFallBackToZeroOne)
{
    const std::vector<double> fallback = {0.0, 1.0};
    EXPECT_EQ(fallback, ZRMXLevelCurve({0.0, 0.5, 1.0}).Values());
    EXPECT_EQ(fallback, ZRMXLevelCurve({5.0}).Values());
    EXPECT_EQ(fallback, ZRMXLevelCurve({}).Values());
    EXPECT_EQ(fallback, ZRMXLevelCurve({3.0, 2.0, 1.0}).Values());
    EXPECT_EQ(fallback, ZRMXLevelCurve({5.0, 5.0}).Values());
    EXPECT_EQ(14u, Curve().Values().size());
    // 0.5 is what the straight {0, 1} line gives at 0.5; a line from 0.2 to 0.7 would give 0.45.
    EXPECT_DOUBLE_EQ(0.5, ZRMXLevelCurve({0.2, 0.7}).ValueAt(0.5));
}

} // namespace

/*
 * Implements the level curve. The constructor keeps or replaces the breakpoints, ValueAt
 * interpolates from a position to a level, and PositionOf inverts that. The output-volume curves
 * are built once from one shared breakpoint table.
 */
#include "ZRMXLevelCurve.h"

#include <cstddef>
#include <cstdint>

ZRMXLevelCurve::ZRMXLevelCurve(const std::vector<double>& values)
{
    if (values.size() >= 2 && IsStrictlyIncreasing(values))
        mValues = values;
    else
        mValues = {0.0, 1.0};
}

bool ZRMXLevelCurve::IsStrictlyIncreasing(const std::vector<double>& values)
{
    for (size_t k = 0; k + 1 < values.size(); ++k)
    {
        if (!(static_cast<int32_t>(values[k]) < static_cast<int32_t>(values[k + 1])))
            return false;
    }
    return true;
}

double ZRMXLevelCurve::ValueAt(double position) const
{
    double p = position;
    if (p < 0.0)
        p = 0.0;
    if (p > 1.0)
        p = 1.0;
    if (p == 1.0)
        return mValues.back();
    if (p == 0.0)
        return mValues.front();

    const size_t n = mValues.size();
    const double step = 1.0 / static_cast<double>(n - 1);
    // The segment bounds are accumulated by repeated addition.
    double lower = 0.0;
    double upper = step;
    size_t k = 0;
    // Example with the fourteen output breakpoints: step is 1/13, and position 0.5 stops at k = 6
    // (lower about 0.4615). It gives -3328 + (-2688 + 3328) * 0.5 = -3008.
    for (; k < n; ++k)
    {
        if (lower <= p && p < upper)
            break;
        lower = upper;
        upper = upper + step;
    }
    // When no segment matched, k is pinned to the last breakpoint and that case returns it
    // directly, so k + 1 is never read past the end.
    if (k >= n)
        k = n - 1;

    // Positions within 0.0001 above a segment's lower bound snap to that breakpoint's value.
    if (k == n - 1 || p - lower < 0.0001)
        return mValues[k];
    return mValues[k] + (mValues[k + 1] - mValues[k]) * ((p - lower) / step);
}

double ZRMXLevelCurve::PositionOf(double x) const
{
    const size_t n = mValues.size();
    if (x <= mValues[0])
        return 0.0;
    size_t i = 1;
    // Finds the first breakpoint at or above x. With -3008, i stops at 7 and the position is (6 +
    // 320 / 640) / 13 = 0.5, which inverts ValueAt.
    while (i < n && !(x <= mValues[i]))
        ++i;
    if (i >= n)
        return 1.0;
    double position = (static_cast<double>(i - 1) + (x - mValues[i - 1]) / (mValues[i] - mValues[i - 1]))
                      / static_cast<double>(n - 1);
    if (position < 0.0)
        position = 0.0;
    if (position > 1.0)
        position = 1.0;
    return position;
}

const std::vector<double>& ZRMXLevelCurve::OutputVolumeBreakpoints()
{
    static const std::vector<double> values = {-32768, -13824, -8704, -6528, -5248, -4224, -3328,
                                               -2688,  -2048,  -1536, -1152, -768,  -384,  0};
    return values;
}

const ZRMXLevelCurve& ZRMXLevelCurve::TesselOutputVolumeCurve()
{
    // Each curve is a function-local static, built on first use and then shared; the two are
    // separate objects with the same breakpoints.
    static const ZRMXLevelCurve curve(OutputVolumeBreakpoints());
    return curve;
}

const ZRMXLevelCurve& ZRMXLevelCurve::TesselProOutputVolumeCurve()
{
    static const ZRMXLevelCurve curve(OutputVolumeBreakpoints());
    return curve;
}

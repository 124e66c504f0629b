#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Double to a 64-bit integer, truncating toward zero, without the undefined
// behaviour of a plain cast: NaN gives 0 and values outside the range give
// its limits (2^63 is exactly representable, so the bounds are exact).
inline int64_t ZonMath_TruncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}
